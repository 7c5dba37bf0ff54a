/*
 * Tests the tab that lists documents changed on disk and lets the user store or drop them. A
 * change goes through ChangedFilesList, which shows the tab in the main form; its buttons then
 * pass the entries to the global IChangedFileStore, here a fake that records paths. The store and
 * the message box answerer are global, so the fixture replaces them for each test and puts the old
 * ones back afterwards.
 */
#include "ChangedFiles.h"
#include "ExtraFilesFrame.h"
#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "ModalResult.h"
#include "TestSupport.h"
#include "Translator.h"
#include "WebPageControl.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stores by recording; one path fails with a message, one reports its row gone.
class FakeStore : public IChangedFileStore
{
public:
    // A failing path throws before it is recorded, while a path whose row is gone is recorded and
    // then answered with false. The tests can so tell an attempt that failed from one that found
    // no row.
    bool StoreFileFromDisk(const TChangedFile &file) override
    {
        if (file.TempFileName == failing)
            throw std::runtime_error("disk full");
        stored << file.TempFileName;
        return file.TempFileName != gone;
    }
    QStringList stored;
    QString failing, gone;
};

class ChangedFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = morvane::test::scratchDir() + u"/changed/"_s;
        // Copies left by an earlier test would upset the checks on which files still exist.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder);
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        previousStore = ChangedFileStore();
        SetChangedFileStore(&store);
        // Answers each message box with OK at once, so no test waits for a user, and keeps the
        // text for comparison.
        previousAnswerer = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes << request.text;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        morvane::controls::setMessageBoxAnswerer(previousAnswerer);
        // The global pointer must stop pointing to the fixture's own store before that member is
        // destroyed.
        SetChangedFileStore(previousStore);
        form.reset();
    }

    // A copy on disk, reported as the files tab reports it.
    QString change(const QString &name, qint64 fileId = 7)
    {
        const QString path = folder + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        ChangedFilesList()->AddChangedFile({path, name, fileId, u"xr_FileInCompany"_s, 3});
        return path;
    }
    // Null until the first change has been reported, so tests call change() before they use it.
    TfmExtraFile *panel() const { return form->fmExtraFile; }
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < panel()->LbFiles->count(); ++i)
            names << panel()->LbFiles->item(i)->text();
        return names;
    }
    // Uses isHidden because the main form is not shown here, and isVisible would be false for any
    // widget in it.
    bool tabShown() const { return panel()->Sheet->TabVisible() && !form->pnlExtra->isHidden(); }

    QString folder;
    std::unique_ptr<TfrmMain> form;
    FakeStore store;
    IChangedFileStore *previousStore = nullptr;
    QStringList boxes;
    morvane::controls::MessageBoxAnswerer previousAnswerer;
};

TEST_F(ChangedFiles, AChangeShowsTheTabAndACopySavedTwiceIsListedOnce)
{
    EXPECT_EQ(form->fmExtraFile, nullptr);
    const QString a = change(u"a.txt"_s, 11);
    change(u"b.txt"_s, 12);
    // The same path as the first call, so the existing entry is kept and the list stays at two.
    change(u"a.txt"_s, 11);
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(tabShown());
    EXPECT_EQ(panel()->Sheet->Caption(), u"Changed files"_s);
    EXPECT_EQ(listed(), (QStringList{u"a.txt"_s, u"b.txt"_s}));
    EXPECT_EQ(panel()->LbFiles->item(0)->data(Qt::UserRole).toLongLong(), 11);
    ASSERT_EQ(panel()->Entries().size(), 2u);
    EXPECT_EQ(panel()->Entries()[0].TempFileName, a);
    EXPECT_EQ(panel()->Entries()[1].LinkTable, u"xr_FileInCompany"_s);
    // The first change selected every entry and made one current; later ones are added unselected.
    ASSERT_EQ(panel()->LbFiles->selectedItems().size(), 1);
    EXPECT_EQ(panel()->LbFiles->selectedItems()[0]->text(), u"a.txt"_s);
    EXPECT_TRUE(panel()->btnSave->isEnabled());
    EXPECT_TRUE(panel()->btnDontSave->isEnabled());
}

// With nothing selected, Save acts on all entries. They are taken from the end of the list, which
// gives c, b, a.
TEST_F(ChangedFiles, SaveWithNoneSelectedStoresAllLastFirstAndHidesTheTab)
{
    const QString a = change(u"a.txt"_s), b = change(u"b.txt"_s), c = change(u"c.txt"_s);
    panel()->LbFiles->clearSelection();
    panel()->btnSave->click();
    EXPECT_EQ(store.stored, (QStringList{c, b, a}));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(tabShown());
    EXPECT_FALSE(panel()->btnSave->isEnabled());
    EXPECT_FALSE(panel()->btnDontSave->isEnabled());
    // "Save all" stays enabled on the empty list, unlike the two buttons that act on a selection.
    EXPECT_TRUE(panel()->btnSaveAll->isEnabled());
    EXPECT_TRUE(boxes.isEmpty());
    // Stored copies stay on disk: their program may still have them open.
    EXPECT_TRUE(QFile::exists(a));

    // A new change shows the tab again with only the new entry.
    change(u"d.txt"_s);
    EXPECT_TRUE(tabShown());
    EXPECT_EQ(listed(), QStringList{u"d.txt"_s});
}

TEST_F(ChangedFiles, OnlyTheSelectedAreStoredAndAFailingOneStaysWithItsMessage)
{
    const QString a = change(u"a.txt"_s), b = change(u"b.txt"_s), c = change(u"c.txt"_s),
                  d = change(u"d.txt"_s);
    store.failing = c;
    store.gone = b;
    panel()->LbFiles->clearSelection();
    // Rows 1, 2 and 3 are b, c and d. Taken from the end, d is stored, c throws and b comes after
    // it, so one failure does not stop the rest.
    for (int row : {1, 2, 3})
        panel()->LbFiles->item(row)->setSelected(true);
    panel()->btnSave->click();
    // d stored, c failed and kept, b's row was gone: it leaves like a stored one.
    EXPECT_EQ(store.stored, (QStringList{d, b}));
    EXPECT_EQ(boxes, QStringList{u"Cannot open the file %1: disk full"_s.arg(c)});
    EXPECT_EQ(listed(), (QStringList{u"a.txt"_s, u"c.txt"_s}));
    EXPECT_TRUE(tabShown());

    boxes.clear();
    store.failing.clear();
    panel()->btnSaveAll->click();
    // The record goes on from the first round: d and b, then the two entries left, c before a.
    EXPECT_EQ(store.stored, (QStringList{d, b, c, a}));
    EXPECT_FALSE(tabShown());
}

TEST_F(ChangedFiles, DontSaveDropsTheSelectedAndDeletesTheirCopies)
{
    const QString a = change(u"a.txt"_s), b = change(u"b.txt"_s), c = change(u"c.txt"_s);
    panel()->LbFiles->clearSelection();
    panel()->LbFiles->item(0)->setSelected(true);
    panel()->LbFiles->item(2)->setSelected(true);
    // Moves the current row without touching the selection; a plain setCurrentRow would leave only
    // row 2 selected.
    panel()->LbFiles->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    panel()->btnDontSave->click();
    EXPECT_EQ(listed(), QStringList{u"b.txt"_s});
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_FALSE(QFile::exists(c));
    // Rows 0 and 2 are gone, so b has moved up to row 0 and must be the current one.
    EXPECT_EQ(panel()->LbFiles->currentRow(), 0);
    EXPECT_TRUE(store.stored.isEmpty());
    EXPECT_TRUE(tabShown());

    panel()->btnDontSaveAll->click();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_FALSE(tabShown());
}

TEST_F(ChangedFiles, WithoutAFilesTabToStoreThroughTheEntryStays)
{
    SetChangedFileStore(nullptr);
    const QString a = change(u"a.txt"_s);
    panel()->btnSave->click();
    ASSERT_EQ(boxes.size(), 1);
    // Only the start of the message is compared, as the reason after the colon is not fixed by
    // this test.
    EXPECT_TRUE(boxes[0].startsWith(u"Cannot open the file %1: "_s.arg(a))) << boxes[0].toStdString();
    EXPECT_EQ(listed(), QStringList{u"a.txt"_s});
}

} // namespace
