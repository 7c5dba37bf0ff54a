/*
 * Drives the report section, a TfmReport frame, against a test database as different users would.
 * SetUp seeds workers, groups, reports and rights; open() then builds a new frame for a chosen
 * user and hooks recorders in place of the edit dialog, the report run and the designer. Tests
 * move through the group tree and the list, trigger commands, and read the result from the
 * buttons, the recorded calls, the message boxes and the tables. The frame works on data sets
 * owned by the fixture's TdmReport, so these outlive any one frame and have to be closed before
 * the next is built.
 */
#include "AdminDataModule.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataTreeList.h"
#include "GridDrag.h"
#include "MemTableStream.h"
#include "ModifyDataModule.h"
#include "ReportDataModule.h"
#include "ReportFrame.h"
#include "ReportTemplate.h"
#include "ReportedErrors.h"
#include "RightsFrame.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPanel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMimeData>
#include <QScrollArea>
#include <QTreeView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Records how it was shown instead of showing; OK names the new row.
class ReportDialogDouble : public TfrmEditTemplate
{
public:
    // Returns at once, without an event loop. The name is written only on OK, with a data set
    // attached and newName not empty; otherwise the row stays as the caller prepared it.
    int exec() override
    {
        titles << windowTitle();
        if (auto *ds = dsMainEdit->dataSet(); ds && result == mrOk && !newName.isEmpty())
            ds->field(u"Name"_s).setValue(newName);
        return result;
    }
    QStringList titles;
    QString newName;
    int result = mrOk;
};

class ReportSectionTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // These globals point at objects of the fixture, so TearDown has to clear them before
        // those objects go.
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        ann = worker(u"Ann"_s);
        bob = worker(u"Bob"_s);
        // The tree is root (id 1) with Sales and Other below it, and Sub below Sales. Alpha and
        // Beta lie in Sales, Gamma in Sub, and Delta, the only internal report, in Other.
        sales = group(u"Sales"_s, 1);
        sub = group(u"Sub"_s, sales);
        other = group(u"Other"_s, 1);
        alpha = addReport(u"Alpha"_s, u"A1"_s, sales, 0);
        addReport(u"Beta"_s, u"B1"_s, sales, 0);
        addReport(u"Gamma"_s, u"G1"_s, sub, 0);
        delta = addReport(u"Delta"_s, u"D1"_s, other, 1);
        // Ann writes Alpha and reads Delta through her group; Bob only reads Alpha.
        db().exec(u"INSERT INTO xr_Group (Name) VALUES ('Staff')"_s);
        // Read before the next insert, which would make identity() return the id of the membership
        // row.
        const qint64 staff = db().identity();
        db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (:g, :c)"_s,
                  {{u"g"_s, staff}, {u"c"_s, ann}});
        // Each right names either a group or a contact and leaves the other column NULL.
        db().exec(u"INSERT INTO xr_admReportRight (Subj_id, Group_id, Contact_id, CanRead, CanWrite) VALUES "
                  u"(:a, NULL, :ann, 1, 1), (:d, :g, NULL, 1, 0), (:a, NULL, :bob, 1, 0)"_s,
                  {{u"a"_s, alpha}, {u"d"_s, delta}, {u"g"_s, staff}, {u"ann"_s, ann}, {u"bob"_s, bob}});
        // Yes is the default reply to every question. The handler below looks answer up on each
        // call, so a test can change the reply halfway through.
        answer = [](const QString &) { return int(mrYes); };
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return answer(request.text);
        });
    }
    void TearDown() override
    {
        // The frame goes first because it uses the modules and data sets behind the pointers
        // cleared next. The administrator flag is global too and would otherwise carry over into
        // the next test.
        frame.reset();
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    qint64 worker(const QString &name)
    {
        db().exec(u"INSERT INTO xr_Contact (Name, IsWorker, IsAdmin, Passwd) VALUES (:n, 1, 0, 'x')"_s,
                  {{u"n"_s, name}});
        return db().identity();
    }
    qint64 group(const QString &name, qint64 parent)
    {
        db().exec(u"INSERT INTO xr_ReportGroup (Name, parent_id, isroot) VALUES (:n, :p, 0)"_s,
                  {{u"n"_s, name}, {u"p"_s, parent}});
        return db().identity();
    }
    // Every report gets the description 'about' and chapter 2, values the copy test expects to
    // find again.
    qint64 addReport(const QString &name, const QString &code, qint64 groupId, int internal)
    {
        db().exec(u"INSERT INTO xr_report (Name, Code, Description, ReportGroup_id, IsInternal, Chapter, "
                  u"NeedFilterForm) VALUES (:n, :c, 'about', :g, :i, 2, 1)"_s,
                  {{u"n"_s, name}, {u"c"_s, code}, {u"g"_s, groupId}, {u"i"_s, internal}});
        return db().identity();
    }

    // The section as the user sees it, on the group.
    TfmReport &open(bool asAdmin, int user, qint64 groupId = 1)
    {
        // The user has to be set before the frame is built, because the constructor already opens
        // the lists and they depend on who is asking.
        CurrentUserIsAdmin = asAdmin;
        CurrentUserId = user;
        frame.reset();
        // The data sets survive the old frame. Closed here, they are opened afresh for the new
        // user instead of keeping the rows of the previous one.
        report.cdReportGroup->close();
        report.cdReport->close();
        frame = std::make_unique<TfmReport>(nullptr, connection, report, admin);
        frame->resize(900, 600);
        frame->EditDialog = &dialog;
        // Ties the dialog to the report list, so that newName lands in the Name field of the row
        // being edited.
        dialog.dsMainEdit->setDataSet(report.cdReport);
        frame->RunReport = [this](qint64 id) { run << id; };
        frame->Design = [this](const ReportRow &row) { designed << row.name; };
        selectGroup(groupId);
        return *frame;
    }
    void selectGroup(qint64 groupId)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so later failures
        // in a test may stem from here.
        ASSERT_TRUE(frame->tlReportGroup->locate(groupId));
        // Lets the frame react to the new selection before the test looks at the list or the
        // buttons.
        QApplication::processEvents();
    }
    void selectReport(const QString &name)
    {
        // The grid finds rows by id, so the name is first turned into one through the data set.
        ASSERT_TRUE(frame->grdData->locate(report.cdReport->lookup(u"Name"_s, {name}, u"id"_s)));
        QApplication::processEvents();
    }
    // Gives the names in the order of the data set, so comparing with a list also checks the
    // sorting.
    QStringList listed() const
    {
        QStringList names;
        const int name = report.cdReport->field(u"Name"_s).index();
        for (int r = 0; r < report.cdReport->rowCount(); ++r)
            names << report.cdReport->valueAt(r, name).toString();
        return names;
    }

    TdmAdmin admin{connection, modify};
    TdmReport report{connection, modify};
    // Declared after admin and report, which it refers to, so that it would also be destroyed
    // before them.
    std::unique_ptr<TfmReport> frame;
    ReportDialogDouble dialog;
    std::function<int(const QString &)> answer;
    QList<qint64> run;
    QStringList designed;
    qint64 ann = 0, bob = 0, sales = 0, sub = 0, other = 0, alpha = 0, delta = 0;
};

TEST_F(ReportSectionTest, TheListHoldsTheGroupsOwnReportsThatTheUserMayRead)
{
    struct Case
    {
        bool admin;
        const char *user;
        const char *group;
        QStringList names;
    };
    // The root lists the reports of all groups, any other group just those filed directly in it,
    // and both are then cut down to what the user may read. Ann sees Alpha by her own right and
    // Delta through the Staff group. Bob has no right on Delta, so Other is empty for him.
    const Case cases[] = {
        {true, "admin", "root", {u"Alpha"_s, u"Beta"_s, u"Delta"_s, u"Gamma"_s}},
        {true, "admin", "Sales", {u"Alpha"_s, u"Beta"_s}}, // not the sub-group's Gamma
        {false, "Ann", "root", {u"Alpha"_s, u"Delta"_s}},
        {false, "Ann", "Sales", {u"Alpha"_s}},
        {false, "Ann", "Sub", {}},
        {false, "Bob", "Other", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " in " + c.group);
        const QString g = QString::fromLatin1(c.group);
        // The ids exist only once SetUp has run, so the table holds names that are turned into ids
        // here. A name not listed falls through to Other.
        const qint64 groupId = g == u"root"_s ? 1 : g == u"Sales"_s ? sales : g == u"Sub"_s ? sub : other;
        const QString user = QString::fromLatin1(c.user);
        open(c.admin, user == u"Ann"_s ? int(ann) : user == u"Bob"_s ? int(bob) : 1, groupId);
        EXPECT_EQ(listed(), c.names);
    }
}

TEST_F(ReportSectionTest, TheListTextsCarryTheReadClauseForNonAdministrators)
{
    // The first argument stands for an administrator and leaves out the read clause; the second
    // stands for the root and leaves out the group condition. The two calls show one clause each.
    EXPECT_EQ(
        TfmReport::ReportListSql(true, false),
        u"Select id, name, code, Description, ReportGroup_id , isInternal, chapter, NeedFilterForm from "
        u"xr_report where ReportGroup_id = :ReportGroup_id order by name"_s);
    // A right counts when it names the contact or a group the contact belongs to, hence
    // :Contact_id appears twice for a single value.
    EXPECT_EQ(
        TfmReport::ReportListSql(false, true),
        u"Select id, name, code, Description, ReportGroup_id , isInternal, chapter, NeedFilterForm from "
        u"xr_report where ( xr_report.id in ( SELECT Subj_id FROM xr_admReportRight WHERE "
        u"(xr_admReportRight.CanRead = 1) AND ((xr_admReportRight.Contact_id = :Contact_id) OR "
        u"(xr_admReportRight.Group_id in (SELECT xr_ContactInGroup.Group_ID FROM xr_ContactInGroup "
        u"WHERE xr_ContactInGroup.Contact_id = :Contact_id)))) ) order by name"_s);
}

TEST_F(ReportSectionTest, CommandsFollowAdministratorWriterAndReader)
{
    struct State
    {
        // The expected values and the state read from the frame are both filled by position, so a
        // new command has to be added at the same place in all of them.
        bool add, edit, remove, copy, designer, filters, save, load, preview, addGroup, deleteGroup, rights;
        bool operator==(const State &) const = default;
    };
    struct Case
    {
        const char *who;
        bool admin;
        State expected;
    };
    // All three look at Alpha, which Ann may write and Bob only read. A reader keeps edit and
    // preview; a writer gains delete and the editing of rights; the rest stays with the
    // administrator.
    const Case cases[] = {
        {"administrator", true, {true, true, true, true, true, true, true, true, true, true, true, true}},
        {"writer", false, {false, true, true, false, false, false, false, false, true, false, false, true}},
        {"reader", false, {false, true, false, false, false, false, false, false, true, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        const QString who = QString::fromLatin1(c.who);
        TfmReport &f = open(c.admin, who == u"reader"_s ? int(bob) : int(ann), sales);
        selectReport(u"Alpha"_s);
        // Stops here on failure because fmRights is dereferenced below.
        ASSERT_NE(f.fmRights, nullptr);
        const State state{
            f.btnNew->isEnabled(),        f.btnEdit->isEnabled(),         f.btnDelete->isEnabled(),
            f.btnCopy->isEnabled(),       f.lblDesigner->isEnabled(),     f.lblFilters->isEnabled(),
            f.lblSaveToFile->isEnabled(), f.lblLoadFromFile->isEnabled(), f.lblPreview->isEnabled(),
            f.miAddGroup->isEnabled(),    f.miDeleteGroup->isEnabled(),   f.fmRights->CanEdit};
        EXPECT_EQ(state, c.expected);
        EXPECT_EQ(f.fmRights->SubjectId(), alpha);
        EXPECT_EQ(f.pnlDetails->caption(), u" History: Alpha"_s);
    }
    // The root group is neither edited, deleted nor loaded into.
    TfmReport &f = open(true, 1, 1);
    EXPECT_FALSE(f.miDeleteGroup->isEnabled());
    EXPECT_FALSE(f.miEditGroup->isEnabled());
    EXPECT_FALSE(f.lblLoadFromFile->isEnabled());
    EXPECT_TRUE(f.miAddGroup->isEnabled());
}

TEST_F(ReportSectionTest, AReportDropsOnlyOnAnotherGroupAndMovesThere)
{
    TfmReport &f = open(true, 1, sales);
    selectReport(u"Alpha"_s);
    EXPECT_FALSE(f.CanDropReport(alpha, sales)); // its own group
    EXPECT_FALSE(f.CanDropReport(alpha, QVariant()));
    EXPECT_FALSE(f.CanDropReport(alpha, 999)); // no such node
    EXPECT_TRUE(f.CanDropReport(alpha, other));
    // Dropped as the mouse would, from the list's rows onto the group's node.
    std::unique_ptr<QMimeData> rows(morvane::grid::keysMimeData(morvane::grid::kGridRowsMimeType, {alpha}));
    // Dropping on the report's own group is refused by the tree itself, not only by CanDropReport.
    EXPECT_FALSE(
        f.tlReportGroup->handleDrop(*rows, f.grdData->view(), f.tlReportGroup->nodeOfKey(sales), true));
    EXPECT_TRUE(
        f.tlReportGroup->handleDrop(*rows, f.grdData->view(), f.tlReportGroup->nodeOfKey(other), true));
    QApplication::processEvents();
    EXPECT_EQ(db().scalar(u"SELECT ReportGroup_id FROM xr_report WHERE id = :id"_s, {{u"id"_s, alpha}}),
              QVariant(other));
    // Sales is still the current group, so the moved report must have left the list without a new
    // selection.
    EXPECT_EQ(listed(), QStringList{u"Beta"_s});

    // A reader may not move what he cannot change.
    TfmReport &reader = open(false, int(bob), other);
    selectReport(u"Alpha"_s);
    EXPECT_FALSE(reader.CanDropReport(alpha, sales));
}

TEST_F(ReportSectionTest, ATemplateFileImportedTwiceGivesTwoEqualReports)
{
    // The report gets a body and a filter set first, so that the file has both to carry.
    morvane::report::ReportTemplate t;
    t.datasets.push_back({u"rows"_s, u"SELECT Name FROM xr_report"_s});
    report.WriteBody(alpha, morvane::report::saveTemplate(t));
    auto filters = TdmReport::NewFilterTable();
    filters.rows = {{u"City"_s, u"xr_contact.City_id #SIGN# #VALUE#"_s, 1, 1, u"8"_s}};
    report.WriteFilterSet(alpha, filters);

    TfmReport &f = open(true, 1, sales);
    selectReport(u"Alpha"_s);
    const QString file = folder + u"/alpha"_s;
    // The report's name is offered as the file name. The path returned has no extension, and the
    // check after saving shows that ".rtp" is added to it.
    f.ChooseSaveFile = [&](const QString &proposed) {
        EXPECT_EQ(proposed, u"Alpha"_s);
        return file;
    };
    f.SaveToFile();
    ASSERT_TRUE(QFile::exists(file + u".rtp"_s));

    selectGroup(other);
    f.ChooseOpenFile = [&] { return file + u".rtp"_s; };
    f.LoadFromFile();
    // The second import does not replace the first or merge with it, although name and code are
    // the same: each load adds a row.
    f.LoadFromFile();
    EXPECT_EQ(listed(), (QStringList{u"Alpha"_s, u"Alpha"_s, u"Delta"_s}));
    const auto original = report.ReportById(alpha);
    ASSERT_TRUE(original);
    const auto rows =
        db().query(u"SELECT id FROM xr_report WHERE Name = 'Alpha' AND id <> :a"_s, {{u"a"_s, alpha}});
    ASSERT_EQ(rows.rows.size(), 2u);
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        auto copy = report.ReportById(rows.value(int(i), u"id"_s).toLongLong());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->reportGroupId, QVariant(other));
        // The id and the group are bound to differ, so they are set equal first and the comparison
        // then covers the remaining fields.
        copy->id = original->id;
        copy->reportGroupId = original->reportGroupId;
        EXPECT_EQ(*copy, *original);
    }

    // A damaged file stores nothing and says why.
    QFile damaged(folder + u"/damaged.rtp"_s);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a template");
    damaged.close();
    // Has to exist before the click, so that the error is collected here.
    morvane::test::ReportedErrors errors;
    f.ChooseOpenFile = [&] { return damaged.fileName(); };
    const qint64 before = count(u"SELECT COUNT(*) FROM xr_report"_s);
    f.lblLoadFromFile->click();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_report"_s), before);
    EXPECT_EQ(errors.texts.size(), 1);
}

TEST_F(ReportSectionTest, TheFilterEditorStoresOnlyWhenConfirmed)
{
    auto filters = TdmReport::NewFilterTable();
    filters.rows = {{u"City"_s, u"xr_contact.City_id #SIGN# #VALUE#"_s, 1, 1, u"8"_s}};
    report.WriteFilterSet(alpha, filters);
    // Kept as raw bytes, so that the check after the cancelled edit notices any rewrite at all.
    const QByteArray stored = report.ReportById(alpha)->filterSet;

    TfmReport &f = open(true, 1, sales);
    selectReport(u"Alpha"_s);
    bool confirm = false;
    QString title;
    // Adds its row in every call and varies only the result, so whether the row is stored depends
    // on the confirmation alone.
    f.EditFilters = [&](const QString &name, morvane::db::MemTable &rows) {
        title = name;
        rows.rows.push_back({u"Added"_s, u"xr_Sale.SaleType_id #SIGN# #VALUE#"_s, 2, 1, u"21"_s});
        return confirm;
    };
    f.CustomizeFilters();
    EXPECT_EQ(title, u"Alpha"_s);
    EXPECT_EQ(report.ReportById(alpha)->filterSet, stored);

    answer = [](const QString &) { return int(mrNo); }; // the warning declined
    // The first call set the title. Emptied, it shows whether the editor was opened again after
    // the warning was declined.
    title.clear();
    f.CustomizeFilters();
    EXPECT_TRUE(title.isEmpty());

    answer = [](const QString &) { return int(mrYes); };
    confirm = true;
    f.CustomizeFilters();
    // One stored row plus one added makes two. Three would mean that the row from the cancelled
    // edit had survived.
    EXPECT_EQ(TdmReport::ReadFilterSet(report.ReportById(alpha)->filterSet).rows.size(), 2u);
}

TEST_F(ReportSectionTest, AnInternalReportIsNotPreviewedAnotherRunsByItsId)
{
    TfmReport &f = open(true, 1, other);
    selectReport(u"Delta"_s);
    boxes.clear();
    f.lblPreview->click();
    EXPECT_EQ(boxes, QStringList{u"This is an internal report: it runs only from its own section."_s});
    EXPECT_TRUE(run.isEmpty());
    // Still designed.
    f.LaunchDesigner();
    EXPECT_EQ(designed, QStringList{u"Delta"_s});

    selectGroup(sales);
    selectReport(u"Alpha"_s);
    // A parameter left over from elsewhere. It must be gone after the preview, or it could reach a
    // report that was started without it.
    report.SetReportParameter(u"Sale_id"_s, 5);
    f.PreviewReport();
    EXPECT_EQ(run, QList<qint64>{alpha});
    EXPECT_TRUE(report.ReportParameters().empty());
}

TEST_F(ReportSectionTest, ASavedNewReportOffersTheDesigner)
{
    TfmReport &f = open(true, 1, sales);
    dialog.newName = u"Fresh"_s;
    boxes.clear();
    ASSERT_TRUE(f.AddRecord());
    // The order matters: first the offer, then the warning. Both get the default Yes, so the
    // designer opens for the new report.
    EXPECT_EQ(boxes, (QStringList{u"Do you want to launch the report designer?"_s,
                                  u"Changes to the report are seen by every user at once. Continue?"_s}));
    EXPECT_EQ(designed, QStringList{u"Fresh"_s});
    EXPECT_EQ(dialog.titles, QStringList{u"New report"_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_report WHERE Name = 'Fresh' AND ReportGroup_id = "_s +
                    QString::number(sales)),
              1);

    // A cancelled dialog asks nothing.
    dialog.result = mrCancel;
    boxes.clear();
    EXPECT_FALSE(f.AddRecord());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ReportSectionTest, AGroupIsAddedUnderTheCurrentOneAndAGroupInUseStays)
{
    TfmReport &f = open(true, 1, sales);
    ReportDialogDouble groupDialog;
    // Group commands edit another data set than the report commands, so they get a dialog of their
    // own, tied to the groups.
    groupDialog.dsMainEdit->setDataSet(report.cdReportGroup);
    groupDialog.newName = u"Quarterly"_s;
    f.GroupEdit = &groupDialog;
    f.miAddGroup->trigger();
    EXPECT_EQ(groupDialog.titles, QStringList{u"Add group"_s});
    EXPECT_EQ(db().scalar(u"SELECT parent_id FROM xr_ReportGroup WHERE Name = 'Quarterly'"_s),
              QVariant(sales));
    // The new group is current: its empty list, and a file may be loaded into it.
    EXPECT_EQ(report.cdReportGroup->field(u"Name"_s).asString(), u"Quarterly"_s);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(f.lblLoadFromFile->isEnabled());
    EXPECT_TRUE(f.miDeleteGroup->isEnabled());

    selectGroup(sales);
    boxes.clear();
    f.miDeleteGroup->trigger();
    // Entry 0 is the question before deleting, answered Yes, and entry 1 the refusal. value()
    // gives an empty text if there is no second box, so the test fails instead of crashing.
    EXPECT_EQ(boxes.value(1).toStdString(),
              "The report group could not be deleted: it still holds reports or groups.\n"
              "It is still referred to by: reports (2), report groups (2).");
    // The counts in the message cover direct children only: Alpha and Beta are the two reports,
    // Sub and the new Quarterly the two groups. Gamma, one level down in Sub, is not counted.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ReportGroup WHERE id = "_s + QString::number(sales)), 1);
    EXPECT_EQ(listed(), (QStringList{u"Alpha"_s, u"Beta"_s}));
}

TEST_F(ReportSectionTest, ASectionOpenedWithoutTheDatabaseIsEmptyAndSaysWhy)
{
    // Closed before the frame is built, so the constructor itself meets the error. It has to
    // report it once and still leave a frame that can be used, with its commands disabled.
    connection.Close();
    morvane::test::ReportedErrors errors;
    CurrentUserIsAdmin = true;
    TfmReport f(nullptr, connection, report, admin);
    EXPECT_EQ(errors.texts.size(), 1);
    EXPECT_FALSE(report.cdReport->isActive());
    EXPECT_FALSE(f.lblPreview->isEnabled());
    EXPECT_FALSE(f.miAddGroup->isEnabled());
}

TEST_F(ReportSectionTest, ACopyTakesTheListColumnsAndKeepsTheCode)
{
    // Alpha needs a body of its own here. Without one, the empty Body of the copy would not prove
    // that a copy leaves it out.
    morvane::report::ReportTemplate t;
    t.datasets.push_back({u"rows"_s, u"SELECT 1"_s});
    report.WriteBody(alpha, morvane::report::saveTemplate(t));
    TfmReport &f = open(true, 1, sales);
    selectReport(u"Alpha"_s);
    dialog.newName = u"Alpha copy"_s;
    answer = [](const QString &) { return int(mrNo); }; // no designer afterwards
    ASSERT_TRUE(f.CopyRecord());
    EXPECT_EQ(dialog.titles, QStringList{u"Copy of the report"_s});
    const auto rows = db().query(u"SELECT Code, Description, Chapter, ReportGroup_id, Body FROM xr_report "
                                 u"WHERE Name = 'Alpha copy'"_s);
    ASSERT_EQ(rows.rows.size(), 1u);
    // The code is taken over unchanged, so afterwards two reports share "A1".
    EXPECT_EQ(rows.value(0, u"Code"_s), QVariant(u"A1"_s));
    EXPECT_EQ(rows.value(0, u"Description"_s), QVariant(u"about"_s));
    EXPECT_EQ(rows.value(0, u"Chapter"_s).toInt(), 2);
    EXPECT_EQ(rows.value(0, u"ReportGroup_id"_s).toLongLong(), sales);
    EXPECT_TRUE(rows.value(0, u"Body"_s).toByteArray().isEmpty());
    EXPECT_TRUE(designed.isEmpty());
}

} // namespace

TEST_F(ReportSectionTest, TheCommandsShowTheirWholeCaptions)
{
    // Set before open(), so that the captions are already in this language when the frame is
    // built.
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
    TfmReport &f = open(true, 1);
    // Widths are final only after the frame has been shown and its layout events have run.
    f.show();
    QApplication::processEvents();
    for (TWebStyleLabel *label :
         {f.lblDesigner, f.lblFilters, f.lblSaveToFile, f.lblLoadFromFile, f.lblPreview}) {
        // The width in pixels that the caption takes in the label's own font.
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_GE(label->width(), needed) << label->text().toStdString();
        QWidget *area = label->parentWidget();
        // Climbs the parents up to the enclosing scroll area and ends with null if there is none.
        while (area && !qobject_cast<QScrollArea *>(area))
            area = area->parentWidget();
        ASSERT_NE(area, nullptr);
        QWidget *view = static_cast<QScrollArea *>(area)->viewport();
        // A label may be wide enough and still be cut off by the visible area, so the end of its
        // text is checked in viewport coordinates. A label at x 10 with a text of 120 pixels needs
        // a viewport at least 130 wide.
        EXPECT_LE(label->mapTo(view, QPoint(needed, 0)).x(), view->width()) << label->text().toStdString();
    }
}
