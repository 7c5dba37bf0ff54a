/*
 * Tests the base class of the side panel's tabs: creation on a sheet, showing and hiding, the
 * message strip, delayed release and filling a list by SQL. A frame reports to a global host,
 * which the first fixture replaces with a recorder and some tests remove, to see the frame manage
 * by itself. Release depends on a busy count, so the order of BeginBusy, ReleaseFrame and EndBusy
 * decides when the frame goes.
 */
#include "CoreDatabaseFixture.h"
#include "DbError.h"
#include "ExtraFrameTemplate.h"
#include "WebFlatPanel.h"
#include "WebPageControl.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Counts the calls to its overrides and does nothing else, so a test can tell how often the base
// class calls them.
class TfmSampleTab : public TfmExtraTemplate
{
public:
    explicit TfmSampleTab(TWebTabSheet *sheet) : TfmExtraTemplate(sheet) {}
    void InitTab() override { ++inits; }
    void UpdateControls() override { ++updates; }
    int inits = 0, updates = 0;
};

// Only records. CloseExtraTab does not delete the frame, so the tests can go on using it after its
// release.
class HostDouble : public IExtraPanelHost
{
public:
    void SetExtraPanelVisible(bool visible) override { shown << visible; }
    void CloseExtraTab(TfmExtraTemplate *frame) override { closed << frame; }
    QList<bool> shown;
    QList<TfmExtraTemplate *> closed;
};

class ExtraTabTest : public testing::Test
{
protected:
    // The host is a member of the fixture, so the previous one is put back before it dies and the
    // global never points at a dead object.
    void SetUp() override { previous = SetExtraPanelHost(&host); }
    void TearDown() override { SetExtraPanelHost(previous); }

    // The frame is made through CreateOnSheet and not with a plain new, because that call also
    // runs InitTab. A base constructor could not do so, as a virtual call there does not reach the
    // derived override.
    TfmSampleTab *tab()
    {
        auto *sheet = new TWebTabSheet(&pages);
        return TfmExtraTemplate::CreateOnSheet<TfmSampleTab>(sheet);
    }

    TWebPageControl pages;
    HostDouble host;
    IExtraPanelHost *previous = nullptr;
};

} // namespace

TEST_F(ExtraTabTest, CreationSetsUpOnceAndHidesTheMessage)
{
    TfmSampleTab *t = tab();
    EXPECT_EQ(t->inits, 1);
    EXPECT_EQ(t->parentWidget(), t->Sheet);
    EXPECT_EQ(t->BusyCount, 0);
    EXPECT_FALSE(t->ReleasePending);
    EXPECT_TRUE(t->pnlMessage->isHidden());
}

TEST_F(ExtraTabTest, ReleaseWhileBusyWaitsForTheLastEndBusy)
{
    TfmSampleTab *t = tab();
    t->BeginBusy();
    t->BeginBusy();
    // The busy count is 2 here, so the release is only noted. The first EndBusy leaves 1 and does
    // nothing; the second reaches 0, hands the frame to the host once and clears the note.
    t->ReleaseFrame();
    EXPECT_TRUE(t->ReleasePending);
    t->EndBusy();
    EXPECT_TRUE(host.closed.isEmpty());
    t->EndBusy();
    EXPECT_EQ(host.closed, QList<TfmExtraTemplate *>{t});
    EXPECT_FALSE(t->ReleasePending);

    TfmSampleTab *idle = tab();
    idle->EndBusy(); // without a BeginBusy
    EXPECT_EQ(idle->BusyCount, 0);
    EXPECT_EQ(host.closed.size(), 1);
    // The count is already 0, so this EndBusy has nothing to take off, but it still carries out a
    // pending release.
    idle->ReleasePending = true;
    idle->EndBusy();
    EXPECT_EQ(idle->BusyCount, 0);
    EXPECT_EQ(host.closed, (QList<TfmExtraTemplate *>{t, idle}));
}

TEST_F(ExtraTabTest, WithoutAMainWindowTheReleaseHidesTheTabAndFreesFrameAndSheetLater)
{
    SetExtraPanelHost(nullptr);
    // Guarded pointers turn null when their object is deleted, so they can be checked after the
    // release.
    QPointer<TfmSampleTab> t = tab();
    QPointer<TWebTabSheet> sheet = t->Sheet;
    t->ShowTab(true);
    t->ReleaseFrame();
    EXPECT_FALSE(sheet->TabVisible());
    EXPECT_FALSE(t.isNull()) << "not from inside its own handler";
    QEventLoop loop;
    // The quit is queued behind what the release has posted, so the loop runs just long enough for
    // the deferred deletion to happen.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
    EXPECT_TRUE(t.isNull());
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(ExtraTabTest, ThePanelIsShownWhileAnyTabIs)
{
    TfmSampleTab *first = tab();
    TfmSampleTab *second = tab();
    // The second tab is still showing, so the panel is reported visible.
    first->ShowTab(false);
    second->ShowTab(true);
    EXPECT_EQ(pages.ActivePage(), second->Sheet);
    EXPECT_EQ(second->updates, 1);
    first->ShowTab(true);
    EXPECT_EQ(pages.ActivePage(), first->Sheet);
    second->ShowTab(false);
    first->ShowTab(false);
    // One report for each ShowTab call: true as long as either tab is shown, and false only at the
    // last call, when both are hidden.
    EXPECT_EQ(host.shown, (QList<bool>{true, true, true, true, false}));
    EXPECT_EQ(first->updates, 1) << "hiding updates nothing";

    SetExtraPanelHost(nullptr); // until the main window registers, the page control stands for the panel
    // A window counts as hidden until it is first shown, so without this the check below would
    // pass for nothing.
    pages.show();
    first->ShowTab(false);
    EXPECT_TRUE(pages.isHidden());
    second->ShowTab(true);
    EXPECT_FALSE(pages.isHidden());
}

TEST_F(ExtraTabTest, MessageKindPicksItsIconAndZeroHidesTheStrip)
{
    TfmSampleTab *t = tab();
    ASSERT_EQ(t->imgsMessageType.size(), 4);
    // The width check needs a real layout, so the control gets a size and is shown first.
    pages.resize(320, 240);
    pages.show();
    t->ShowTab(true);
    ASSERT_GT(t->width(), 100);
    EXPECT_EQ(t->pnlMessage->width(), t->width() - 8) << "margins of 4 on both sides";
    struct Case
    {
        quint8 kind;
        bool strip;
        int icon; // index into the image list; -1 no picture
    };
    // Kind n takes picture n - 1, so 3 shows icon 2 and 1 shows icon 0. After kind 1, kind 0 must
    // also drop the picture. 9 lies beyond the four pictures: the strip returns without one.
    for (const Case &c : {Case{3, true, 2}, Case{1, true, 0}, Case{0, false, -1}, Case{9, true, -1}}) {
        t->SetMessageKind(c.kind);
        EXPECT_EQ(t->MessageKind, c.kind);
        EXPECT_EQ(!t->pnlMessage->isHidden(), c.strip) << int(c.kind);
        // Pixmaps have no comparison of their own, so the contents are compared as images.
        const QPixmap shown = t->imgMessage->pixmap();
        if (c.icon < 0)
            EXPECT_TRUE(shown.isNull()) << int(c.kind);
        else
            EXPECT_EQ(shown.toImage(), t->imgsMessageType[c.icon].toImage()) << int(c.kind);
    }
    t->SetMessageText(u"Line busy"_s);
    EXPECT_EQ(t->lblMessage->text(), u"Line busy"_s);
    t->SetTabCaption(u"Dial"_s);
    t->SetTabHighlighted(true);
    t->SetTabImageIndex(2);
    EXPECT_EQ(t->Sheet->Caption(), u"Dial"_s);
    EXPECT_TRUE(t->Sheet->Highlighted());
    EXPECT_EQ(t->Sheet->ImageIndex(), 2);
}

class ExtraTabListTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        // FillListFromSql is given no connection, so the global one is pointed at the test
        // database, and TearDown puts the old one back.
        previous = std::exchange(dmConnection, &connection);
        db().exec(u"INSERT INTO xr_Company (id, Name) VALUES (3, 'Alpha'), (4, 'Beta'), (5, 'Alps')"_s);
    }
    void TearDown() override
    {
        dmConnection = previous;
        CoreDatabaseTest::TearDown();
    }
    TdmConnection *previous = nullptr;
    TWebPageControl pages;
};

TEST_F(ExtraTabListTest, FillListFromSqlBindsItsValuesAndKeepsTheListOnError)
{
    auto *t = TfmExtraTemplate::CreateOnSheet<TfmSampleTab>(new TWebTabSheet(&pages));
    QComboBox box;
    box.addItem(u"old"_s, 1);
    const QString sql = u"SELECT id, Name FROM xr_Company WHERE Name LIKE :p ORDER BY Name"_s;
    t->FillListFromSql(&box, sql, {{u"p"_s, u"Al%"_s}}, u"id"_s, u"Name"_s);
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), u"Alpha"_s);
    EXPECT_EQ(box.itemData(0), QVariant(3));
    EXPECT_EQ(box.itemText(1), u"Alps"_s);
    EXPECT_EQ(box.itemData(1), QVariant(5));

    // The quotes arrive as part of the text searched for, which no name matches. Pasted into the
    // statement, they would end the literal and make the condition true for every row.
    t->FillListFromSql(&box, sql, {{u"p"_s, u"x' OR '1'='1"_s}}, u"id"_s, u"Name"_s);
    EXPECT_EQ(box.count(), 0) << "a value never becomes SQL";

    box.addItem(u"kept"_s, 9);
    // "%" matches all three companies, so the query itself works and the failure comes from the
    // absent Title column. The second call fails in the SQL. In both cases the old entry has to
    // survive, so the list may only be emptied once the new rows can be read.
    EXPECT_THROW(t->FillListFromSql(&box, sql, {{u"p"_s, u"%"_s}}, u"id"_s, u"Title"_s),
                 morvane::db::DbError);
    EXPECT_THROW(t->FillListFromSql(&box, u"SELECT nothing FROM"_s, {}, u"id"_s, u"Name"_s),
                 morvane::db::DbError);
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), u"kept"_s);
}
