/*
 * Checks the home page: which panels stand in which column, how plug-ins are loaded into panels
 * and refreshed, and what is kept for the next page. The fixture replaces the plug-in hooks with
 * recorders that hand out two plain functions as a plug-in's exports, resets the stored layout and
 * work area, and supplies fixed settings. A test sets PluginsEnabled and listOpen first and then
 * calls make, because the page loads its plug-ins while it is created. TearDown puts back the
 * global hooks, the plug-in switch and the settings provider.
 */
#include "HomeFrame.h"
#include "DataModuleTestSupport.h"
#include "HomeLayout.h"
#include "HomePanelFrames.h"
#include "InterfaceTexts.h"
#include "MainForm.h"
#include "PluginInterface.h"
#include "PluginSwitch.h"
#include "RegistryRoutines.h"
#include "WebLabel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Globals, because the two functions below are handed out as plain pointers and cannot capture the
// fixture. SetUp resets them for each test.
int refreshCalls = 0;
QWidget *shownHost = nullptr;

// Plays the ShowWindow export of a plug-in. Proc passes it on as a void pointer, so the compiler
// cannot check its signature against the one the page calls it with; a change on either side has
// to be made on both.
QWidget *showWindow(QWidget *, QWidget *host)
{
    shownHost = host;
    return new QLabel(u"plug-in panel"_s);
}

void refreshData()
{
    ++refreshCalls;
}

// Holds the answers of the plug-in hooks and the records of their calls. The hooks capture this
// object and read listOpen when called, so a test can change it after SetUp.
class HomeFrame : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // A copy, taken before the reference below changes the same global object.
        previousPlugins = HomePlugins();
        previousEnabled = PluginsEnabled;
        refreshCalls = 0;
        shownHost = nullptr;
        THomePlugins &plugins = HomePlugins();
        plugins.ListOpen = [this] { return listOpen; };
        // The second field decides: the page loads record 3, which has 1 there, and passes over
        // record 4, which has 2.
        plugins.List = [] {
            return std::vector<TPluginRecord>{{3, 1, 0, u"Weather"_s, u"libweather.so"_s, 0},
                                              {4, 2, 0, u"Section"_s, u"libsection.so"_s, 0}};
        };
        plugins.Load = [this](int id) {
            loaded << id;
            // A handle that can be traced back to its plug-in: 700 + 3 = 703 turns up later as the
            // tag of the item and in the lookup record.
            return std::intptr_t(700 + id);
        };
        plugins.Proc = [this](std::intptr_t handle, const char *name) -> void * {
            procs << u"%1 %2"_s.arg(handle).arg(QString::fromLatin1(name));
            // Any name but ShowWindow gets refreshData; the record in procs tells which name was
            // asked for.
            if (qstrcmp(name, "ShowWindow") == 0)
                return reinterpret_cast<void *>(&showWindow);
            return reinterpret_cast<void *>(&refreshData);
        };
        plugins.Log = [this](const QString &line, const QString &section) {
            log << section + u": "_s + line;
        };
        // Every test starts from the designed arrangement and work area.
        TOpenRegistryKey(ProgramRegistry(), u"\\Software\\Morvane\\CRM\\HomePage\\Items"_s)
            ->writeString(u"Layout"_s, {});
        WriteRegistryInteger(u"HomePageFrame"_s, u"WorkAreaWidth"_s, 0);
        WriteRegistryInteger(u"HomePageFrame"_s, u"WorkAreaHeight"_s, 0);
        // Settings of an administrator with id 1; the other fields keep their defaults.
        previousProvider = SetHomeSettingsProvider([] {
            THomeSettings s;
            s.UserId = 1;
            s.IsAdmin = true;
            return s;
        });
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so the old ones return before it is destroyed.
        HomePlugins() = previousPlugins;
        PluginsEnabled = previousEnabled;
        SetHomeSettingsProvider(previousProvider);
        DataModuleDatabaseTest::TearDown();
    }
    // Creates and shows a page of a fixed size. The pending events are processed so that panels
    // and scroll area have been laid out before a test measures them.
    std::unique_ptr<TfmHome> make()
    {
        auto frame = std::make_unique<TfmHome>(nullptr, db());
        frame->resize(1000, 700);
        frame->show();
        QCoreApplication::processEvents();
        return frame;
    }

    THomePlugins previousPlugins;
    bool previousEnabled = false;
    THomeSettingsProvider previousProvider;
    bool listOpen = true;
    QList<int> loaded;
    QStringList procs, log;
};

// With plug-ins switched off, neither creating nor refreshing the page may touch the plug-in
// hooks, hence the empty records after RefreshAllPanels.
TEST_F(HomeFrame, PanelsStartInTheirGroupsWithoutPlugins)
{
    PluginsEnabled = false;
    auto home = make();
    EXPECT_EQ(home->dxLayoutControl->ItemsIn(THomeLayout::Left),
              (QStringList{u"fmHPTaskItem"_s, u"fmHPScedItem"_s}));
    EXPECT_EQ(home->dxLayoutControl->ItemsIn(THomeLayout::Middle),
              (QStringList{u"fmHPInvoiceItem"_s, u"fmHPContactDateItem"_s, u"fmHPSalesItem"_s}));
    EXPECT_TRUE(home->dxLayoutControl->ItemsIn(THomeLayout::Right).isEmpty());
    home->RefreshAllPanels();
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(procs.isEmpty());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(home->PluginPanels.empty());
    // Refreshing reaches the built-in panels.
    auto *task = static_cast<TfmHPTask *>(home->dxLayoutControl->ItemPanel(u"fmHPTaskItem"_s));
    EXPECT_TRUE(task->qrMain->isActive());
}

// The C locale's short date names the month in English: the page's date is written in digits.
TEST_F(HomeFrame, TodaysDateIsWrittenInDigits)
{
    PluginsEnabled = false;
    // Holds the current default locale, which is put back before the check below.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    auto home = make();
    const QString shown = home->lblDate->text();
    QLocale::setDefault(previous);
    EXPECT_EQ(shown, QDate::currentDate().toString(u"dd.MM.yyyy"_s));
}

// Follows plug-in 3 from loading to refreshing. Its panel is added at the end of the middle column
// as Item3, and the widget that ShowWindow returns becomes a child of that panel and takes its
// whole size.
TEST_F(HomeFrame, APluginOfTypeOneGetsAPanelThatItsWindowFills)
{
    PluginsEnabled = true;
    auto home = make();
    EXPECT_EQ(loaded, QList<int>{3});
    EXPECT_EQ(home->dxLayoutControl->ItemsIn(THomeLayout::Middle).last(), u"Item3"_s);
    EXPECT_EQ(home->dxLayoutControl->ItemTag(u"Item3"_s), 703);
    ASSERT_EQ(home->PluginPanels.size(), 1u);
    ASSERT_TRUE(home->PluginPanels[0].window);
    EXPECT_EQ(shownHost, home->PluginPanels[0].panel);
    EXPECT_EQ(home->PluginPanels[0].window->parentWidget(), home->PluginPanels[0].panel);
    // The window gets its size through layout events, so these run before the sizes are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(home->PluginPanels[0].window->size(), home->PluginPanels[0].panel->size());
    // Drops the lookups made while loading, so that only the one from the refresh is left.
    procs.clear();
    home->RefreshAllPanels();
    EXPECT_EQ(procs, QStringList{u"703 RefreshData"_s});
    EXPECT_EQ(refreshCalls, 1);
    // Switched off meanwhile: the plug-in is no longer called.
    PluginsEnabled = false;
    home->RefreshAllPanels();
    EXPECT_EQ(refreshCalls, 1);
}

// Plug-ins are switched on here, so the page does ask for the list. Finding it closed, it writes
// one log line and loads nothing; the record joins section and text with a colon.
TEST_F(HomeFrame, AClosedPluginListIsLogged)
{
    PluginsEnabled = true;
    listOpen = false;
    auto home = make();
    EXPECT_EQ(log, QStringList{u"PluginLoader: -ERROR: dmPlugin.dxPluginData.Active closed"_s});
    EXPECT_TRUE(loaded.isEmpty());
}

// The layout is kept outside the page. The inner block destroys the first page before the second
// is made, so the second can know the moves only from what was stored.
TEST_F(HomeFrame, AMovedPanelStaysAfterARestart)
{
    PluginsEnabled = false;
    {
        auto home = make();
        ASSERT_TRUE(home->dxLayoutControl->MoveItem(u"fmHPSalesItem"_s, THomeLayout::Right, 0));
        // Index 0 puts the panel before the one already there, which turns Task, Sced into Sced,
        // Task.
        ASSERT_TRUE(home->dxLayoutControl->MoveItem(u"fmHPScedItem"_s, THomeLayout::Left, 0));
    }
    auto home = make();
    EXPECT_EQ(home->dxLayoutControl->ItemsIn(THomeLayout::Left),
              (QStringList{u"fmHPScedItem"_s, u"fmHPTaskItem"_s}));
    EXPECT_EQ(home->dxLayoutControl->ItemsIn(THomeLayout::Middle),
              (QStringList{u"fmHPInvoiceItem"_s, u"fmHPContactDateItem"_s}));
    EXPECT_EQ(home->dxLayoutControl->ItemsIn(THomeLayout::Right), QStringList{u"fmHPSalesItem"_s});
}

// DropItem takes effect only while customizing and otherwise returns false without moving
// anything. The column captions are visible for the same time, and lblCustomize switches both on
// and off.
TEST_F(HomeFrame, APanelDroppedOnAColumnWhileCustomizingMovesThere)
{
    PluginsEnabled = false;
    auto home = make();
    THomeLayout *layout = home->dxLayoutControl;
    auto drop = [&](THomeLayout::Group group, int y) {
        return layout->DropItem(u"fmHPInvoiceItem"_s, group, y);
    };
    EXPECT_FALSE(drop(THomeLayout::Right, 10));
    EXPECT_TRUE(layout->ItemsIn(THomeLayout::Right).isEmpty());
    EXPECT_FALSE(layout->GroupCaption(THomeLayout::Left)->isVisible());

    home->lblCustomize->click();
    EXPECT_TRUE(layout->Customizing());
    EXPECT_TRUE(layout->GroupCaption(THomeLayout::Left)->isVisible());
    EXPECT_TRUE(drop(THomeLayout::Right, 10));
    EXPECT_EQ(layout->ItemsIn(THomeLayout::Right), QStringList{u"fmHPInvoiceItem"_s});
    // Dropped at the bottom of the left column: after both of its panels.
    EXPECT_TRUE(
        drop(THomeLayout::Left, layout->GroupSplitter(THomeLayout::Left)->parentWidget()->height() - 2));
    EXPECT_EQ(layout->ItemsIn(THomeLayout::Left),
              (QStringList{u"fmHPTaskItem"_s, u"fmHPScedItem"_s, u"fmHPInvoiceItem"_s}));
    home->lblCustomize->click();
    EXPECT_FALSE(layout->GroupCaption(THomeLayout::Left)->isVisible());
}

// A choice multiplies the visible extent by 1.5, 2 or 3, and choice 0 gives no range. The result
// is cut to a whole number: 801 * 1.5 = 1201.5 becomes 1201.
TEST_F(HomeFrame, TheWorkAreaChoicesSetTheScrollRanges)
{
    const struct
    {
        int choice, extent, range;
    } cases[] = {{0, 801, 0}, {1, 801, 1201}, {2, 801, 1602}, {3, 801, 2403}, {1, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TfmHome::WorkAreaRange(c.choice, c.extent), c.range) << c.choice;

    PluginsEnabled = false;
    auto home = make();
    const QSize area = home->sbMain->viewport()->size();
    // Makes sure that the page has been laid out; with an empty viewport the ranges would be 0 for
    // any choice.
    ASSERT_GT(area.width(), 100);
    EXPECT_EQ(home->WorkAreaRanges(), QSize(0, 0));
    EXPECT_EQ(home->sbMain->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(home->sbMain->verticalScrollBar()->maximum(), 0);

    home->cbWorkAreaWidth->setCurrentIndex(2);
    home->cbWorkAreaHeight->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // Measured again, since scroll bars that appear can take room from the viewport and the ranges
    // follow its present size.
    const QSize now = home->sbMain->viewport()->size();
    EXPECT_EQ(home->WorkAreaRanges(), QSize(now.width() * 2, int(now.height() * 1.5)));
    EXPECT_GT(home->sbMain->horizontalScrollBar()->maximum(), 0);
    // The default of -1 is no valid choice, so a value that was never written cannot pass for a
    // stored one.
    EXPECT_EQ(ReadRegistryInteger(u"HomePageFrame"_s, u"WorkAreaWidth"_s, -1), 2);
    EXPECT_EQ(ReadRegistryInteger(u"HomePageFrame"_s, u"WorkAreaHeight"_s, -1), 1);

    // Kept for the next home page.
    home.reset();
    home = make();
    EXPECT_EQ(home->cbWorkAreaWidth->currentIndex(), 2);
    EXPECT_EQ(home->cbWorkAreaHeight->currentIndex(), 1);
}

} // namespace

// Made in Russian, the page and its panels read English after the switch and Russian again after
// the switch back: captions, the settings' choices and the panels' period strips alike.
TEST_F(HomeFrame, FollowsASwitchOfLanguageAndBack)
{
    PluginsEnabled = false;
    // Puts the language file into the folder that is passed to the main window below.
    QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
    // The main window gives the grids their own texts in the interface language.
    TfrmMain main(nullptr, folder);
    auto home = make();
    home->RefreshAllPanels();
    const morvane::test::LanguageSwitch result = morvane::test::switchToEnglishAndBack(home.get());
    // English is the language the other tests expect, so it is set again as soon as the result is
    // there.
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
    EXPECT_TRUE(result.leftovers.isEmpty()) << result.leftovers.join(u'\n').toStdString();
    // A sample of the texts collected while English was on, each written as the name or class of
    // the widget, a colon and its text. Leading spaces belong to the texts.
    for (const QString &text :
         {u"lblFrameCaption: Home"_s, u"QLabel: Welcome,"_s, u"pnlSettings:  Customization"_s,
          u"cbWorkAreaWidth: 1.5 screen width"_s, u"QLabel: Middle group"_s,
          u"QLabel: \u2630 Outstanding invoices"_s, u"wpMain:  Outstanding invoices"_s,
          u"QLabel:  Today's tasks"_s, u"cbScale: 30 minutes"_s, u"QToolButton: Column customizing"_s,
          u"QLabel: Drag a column header here to group by that column"_s})
        EXPECT_TRUE(result.english.contains(text)) << text.toStdString();
    // The strips name their periods in the words of the language.
    EXPECT_EQ(result.english.filter(u"QLabel:  Dates from "_s).size(), 1);
}
