/*
 * Tests the grid options dialog on a grid that shows a two-row SQLite query. The fixture puts
 * callbacks in place of the message box and the file chooser: a test sets the path and filter to
 * choose, calls the button handlers directly, then reads back the questions asked and the name
 * proposed. Both callbacks, the shared settings and the administrator flag outlive a single test,
 * so TearDown puts them back.
 */
#include "GridOptionsForm.h"
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "LocalizedDialogs.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "TestSupport.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

struct GridOptions : ::testing::Test
{
    void SetUp() override
    {
        db = std::make_unique<db::Connection>(u"Provider=SQLite;Data Source="_s +
                                              dir.filePath(u"options.db"_s));
        ds.setConnection(db.get());
        // The '<' in the first Name shows whether an export escapes cell text: the written file
        // has to contain a&lt;b.
        ds.setSql(u"SELECT 1 AS id, 'a<b' AS Name UNION ALL SELECT 2, 'c'"_s);
        ds.open();
        grid.setDataSet(&ds);
        // Answers No to every question, so an export neither opens the finished file nor replaces
        // an existing one.
        previousAnswerer = controls::setMessageBoxAnswerer([this](const controls::MessageBoxRequest &r) {
            questions << r.text;
            return int(mrNo);
        });
        // The proposed name is saved before it is overwritten with the test's choice. An empty
        // choice returns false, which stands for a cancelled dialog.
        previousChooser = TfrmGridOptions::setFileChooser([this](TExportSaveDialog &d) {
            proposed = d.FileName;
            d.FileName = chosen;
            d.FilterIndex = filter;
            return !chosen.isEmpty();
        });
        SharedSettings.UserCanExportGrid = true;
    }
    void TearDown() override
    {
        // The installed callbacks capture this, so they must be gone before the fixture is
        // destroyed.
        controls::setMessageBoxAnswerer(previousAnswerer);
        TfrmGridOptions::setFileChooser(previousChooser);
        SharedSettings = TSharedSettings();
        CurrentUserIsAdmin = false;
    }

    QDir dir{morvane::test::scratchDir()};
    // Members are destroyed in reverse order: the grid goes before the data set it shows, and the
    // data set before its connection.
    std::unique_ptr<db::Connection> db;
    db::DataSet ds;
    grid::DataGrid grid;
    controls::MessageBoxAnswerer previousAnswerer;
    TfrmGridOptions::FileChooser previousChooser;
    QStringList questions;
    QString proposed, chosen;
    int filter = 1;
};

} // namespace

TEST_F(GridOptions, SwitchesFollowTheGrid)
{
    // With no Grid set, FormShow has nothing to read or change, so the switches and OK are
    // expected to be disabled.
    TfrmGridOptions form;
    form.FormShow();
    EXPECT_FALSE(form.cbGroupPanel->isEnabled());
    EXPECT_FALSE(form.cbSummaryPanel->isEnabled());
    EXPECT_FALSE(form.btnOK->isEnabled());

    form.Grid = &grid;
    grid.setGroupPanelVisible(false);
    form.show();
    EXPECT_TRUE(form.btnOK->isEnabled());
    EXPECT_FALSE(form.cbGroupPanel->isChecked());
    form.cbGroupPanel->setChecked(true);
    form.cbSummaryPanel->setChecked(true);
    form.btnOKClick();
    EXPECT_TRUE(grid.groupPanelVisible());
    EXPECT_TRUE(grid.summaryFooterVisible());
    EXPECT_EQ(form.result(), int(mrOk));
    EXPECT_FALSE(form.isVisible());
}

TEST_F(GridOptions, ExportWritesTheChosenKindAndAsksOnlyAfterWriting)
{
    TfrmGridOptions form;
    form.Grid = &grid;
    struct Case
    {
        QString chosen;
        int filter;
        QString written;
        bool html;
    };
    // An .xls or .html ending in the chosen name, in whatever letter case, wins over the filter:
    // list.XLS with filter 2 stays a non-HTML export. Other names get the filter's extension
    // added, so list.txt with filter 2 becomes list.txt.html, and list with filter 1 becomes
    // list.xls.
    const Case cases[] = {
        {u"list.XLS"_s, 2, u"list.XLS"_s, false},
        {u"list.Html"_s, 1, u"list.Html"_s, true},
        {u"list.txt"_s, 2, u"list.txt.html"_s, true},
        {u"list"_s, 1, u"list.xls"_s, false},
    };
    for (const Case &c : cases) {
        questions.clear();
        // Set again in each round because the chooser callback has replaced it. The proposal must
        // come without its extension, Companies for Companies.xls.
        form.SaveDialog.FileName = u"Companies.xls"_s;
        chosen = dir.filePath(c.chosen);
        filter = c.filter;
        form.btnExportClick();
        EXPECT_EQ(proposed, u"Companies"_s) << c.chosen.toStdString();
        QFile file(dir.filePath(c.written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes.contains("<!DOCTYPE html>"), c.html) << c.chosen.toStdString();
        EXPECT_TRUE(bytes.contains("a&lt;b")) << c.chosen.toStdString();
        EXPECT_EQ(questions, QStringList{u"msgExportFinishedAndOpen"_s});
        QFile::remove(dir.filePath(c.written));
    }

    // A failed write says so and never that it finished.
    questions.clear();
    // The folder does not exist, so the file cannot be created. Exactly one message means that the
    // question about opening a finished file did not follow.
    chosen = dir.filePath(u"missing/list.xls"_s);
    form.btnExportClick();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().startsWith(u"msgExportFailed"_s));

    // An existing file behind an added extension is kept when the user says No.
    QFile existing(dir.filePath(u"keep.xls"_s));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    questions.clear();
    // The user chose keep, but filter 1 turns it into keep.xls, a name the chooser never showed.
    // The export has to ask about that file itself, and the answer No must leave its bytes alone.
    chosen = dir.filePath(u"keep"_s);
    filter = 1;
    form.btnExportClick();
    EXPECT_EQ(questions.size(), 1);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("mine"));
}

TEST_F(GridOptions, ExportNeedsTheRightAndACancelWritesNothing)
{
    TfrmGridOptions form;
    form.Grid = &grid;
    SharedSettings.UserCanExportGrid = false;
    CurrentUserIsAdmin = false;
    form.btnExportClick();
    EXPECT_EQ(questions, QStringList{u"msgOnlyAdminCanExportGrid"_s});
    // An empty proposal shows that the refusal came before the file chooser was opened.
    EXPECT_TRUE(proposed.isEmpty());

    CurrentUserIsAdmin = true; // administrators may always export
    questions.clear();
    chosen.clear(); // cancelled
    form.btnExportClick();
    EXPECT_TRUE(questions.isEmpty());
}
