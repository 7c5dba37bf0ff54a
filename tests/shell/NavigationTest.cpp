/*
 * Checks how the main window moves between sections, first on the bare history list and then on a
 * real TfrmMain. The fixture registers four sections made of labels whose callbacks append to
 * lists and counters in the fixture, so a test drives the form through ShowSection, the history
 * calls or the actions and then compares the traces. Sections are registered before the form is
 * built, because its actions are enabled by what the registry holds; one added later needs
 * UpdateSectionCommands. The traces print section numbers: 1 contacts, 2 sales, 4 home, 9
 * companies.
 */
#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "SectionRegistry.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each row plays its steps on a fresh history. Push drops a section equal to the entry at the
// index, and otherwise inserts it right after that entry and keeps what follows. In HCH<<F the
// list becomes 4, 1, 4 with index 2; two Backs bring the index to 0, and F goes in at 1, giving 4,
// 9, 1, 4.
TEST(NavigationHistory, KeepsTheEntriesAfterTheOneShownForALaterForward)
{
    // 'H' home, 'C' contacts, 'F' companies; '<' Back, '>' Forward.
    const struct
    {
        const char *steps;
        QList<TSectionId> list;
        int index;
        TSectionId lastShown; // of the last Back or Forward; -1 when it had nowhere to go
    } cases[] = {
        {"HCH<<F", {4, 9, 1, 4}, 1, 4},
        {"HCH<<F>", {4, 9, 1, 4}, 2, 1},
        {"H<", {4}, 0, -1},
        {"H>", {4}, 0, -1},
        {"<", {}, -1, -1},
        {"HHCC", {4, 1}, 1, -1},
        {"HC<C", {4, 1, 1}, 1, 4}, // a different section goes after the entry shown
        {"HC<>>", {4, 1}, 1, -1},
    };
    for (const auto &c : cases) {
        TNavigationHistory history;
        // Starts at the same -1 that Back and Forward return at an end, so rows with neither step
        // also expect -1. Push leaves it alone: HC<C still expects the 4 from its Back.
        TSectionId shown = -1;
        for (const char *p = c.steps; *p; ++p) {
            switch (*p) {
            case 'H':
                history.Push(SectionId::Home);
                break;
            case 'C':
                history.Push(SectionId::Contacts);
                break;
            case 'F':
                history.Push(SectionId::Companies);
                break;
            case '<':
                shown = history.Back();
                break;
            case '>':
                shown = history.Forward();
                break;
            }
        }
        EXPECT_EQ(history.List(), c.list) << c.steps;
        EXPECT_EQ(history.Index(), c.index) << c.steps;
        EXPECT_EQ(shown, c.lastShown) << c.steps;
    }
    TNavigationHistory replaying;
    replaying.Push(SectionId::Home);
    // While Replaying is set, Push leaves the list as it is, so showing an entry out of the
    // history cannot add it a second time.
    replaying.Replaying = true;
    replaying.Push(SectionId::Notes);
    EXPECT_EQ(replaying.List(), QList<TSectionId>{SectionId::Home});
}

// Sections made of plain widgets that count what the main window asks of them.
class MainFormNavigation : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = morvane::test::scratchDir() + QStringLiteral("/navigation/");
        QDir().mkpath(folder);
        // The folder is the same for each test of the fixture and QFile::copy refuses an existing
        // target, so later calls keep the first copy.
        QFile::copy(morvane::test::binDir() + QStringLiteral("/MorvaneCRM.mld"),
                    folder + QStringLiteral("MorvaneCRM.mld"));
        // Boxes are answered with OK in code, so no modal dialog blocks the run. The returned
        // handler must be put back in TearDown, because this one captures the fixture.
        previous =
            morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
                boxes << r.text;
                return int(mrOk);
            });
        // The history rule governs recording, the current rule a repeated ShowSection: Stop ends
        // the call early, GoOn still looks for the record.
        add(SectionId::Home, THistoryRule::Always, TCurrentRule::Stop);
        add(SectionId::Contacts, THistoryRule::WhenNotCurrent, TCurrentRule::GoOn);
        add(SectionId::Companies, THistoryRule::WhenNotCurrent, TCurrentRule::GoOn);
        add(SectionId::Sales, THistoryRule::Always, TCurrentRule::Stop);
        form = std::make_unique<TfrmMain>(nullptr, folder);
    }

    void TearDown() override
    {
        // The form goes first, while the sections it shows are still registered. The definitions
        // must then be removed too, since their callbacks hold a pointer to this fixture and the
        // registry outlives it.
        form.reset();
        for (TSectionId id : {SectionId::Home, SectionId::Contacts, SectionId::Companies, SectionId::Sales})
            Sections().Unregister(id);
        morvane::controls::setMessageBoxAnswerer(previous);
    }

    void add(TSectionId id, THistoryRule history, TCurrentRule current)
    {
        TSectionDef def;
        def.Id = id;
        def.History = history;
        def.WhenCurrent = current;
        // The count tells a reused frame from one made again. The host becomes the label's parent
        // and deletes it, and the object name is what shownFrame() reads back.
        def.CreateFrame = [this, id](QWidget *host) {
            ++created[id];
            auto *frame = new QLabel(QString::number(id), host);
            frame->setObjectName(QStringLiteral("frame%1").arg(id));
            return frame;
        };
        // Record 7 is always hidden by the filters.
        def.ShowAtRecord = [this, id](QWidget *, const QVariant &record) {
            // Logged before the verdict, so a record that is not found leaves a trace too: 7 in
            // contacts adds 1:7 and then returns false.
            located << QStringLiteral("%1:%2").arg(id).arg(record.toInt());
            return record.toInt() != 7;
        };
        if (id == SectionId::Sales)
            def.PageKeys = [this](QWidget *, int key, Qt::KeyboardModifiers modifiers) {
                pageKeys << QKeySequence(int(modifiers) | key).toString();
            };
        def.EnableData = [this, id](QWidget *, bool on) {
            enabled << QStringLiteral("%1%2").arg(id).arg(on ? '+' : '-');
        };
        // Without a record the variant is empty and toInt() gives 0, so showing sales plainly is
        // logged as 2:0.
        def.Shown = [this, id](QWidget *, const QVariant &record) {
            shown << QStringLiteral("%1:%2").arg(id).arg(record.toInt());
        };
        Sections().Register(def);
    }

    QString shownFrame() const
    {
        // Reads the page actually on top instead of asking CurrentSection(), so the two can be
        // checked against each other. A section must have been shown, as currentWidget() of an
        // empty stack is null.
        return form->findChild<QStackedWidget *>(QStringLiteral("SectionHost"))
            ->currentWidget()
            ->objectName();
    }

    QString folder;
    // Entries stay in call order and are not cleared within a test, so an expected list covers
    // everything since SetUp.
    QStringList boxes, located, enabled, shown, pageKeys;
    QMap<TSectionId, int> created;
    morvane::controls::MessageBoxAnswerer previous;
    std::unique_ptr<TfrmMain> form;
};

// Entering contacts from sales switches the new data on before the old goes off (1+ then 2-), and
// each further call for contacts adds another 1+. The second sales call stops before any callback,
// so neither 2:5 nor a second 2+ appears.
TEST_F(MainFormNavigation, StopAndGoOnDecideWhetherTheCurrentSectionLooksForTheRecord)
{
    int descriptionsStored = 0;
    form->StorePendingDescription = [&descriptionsStored] { ++descriptionsStored; };
    EXPECT_TRUE(form->ShowSection(SectionId::Sales));
    EXPECT_TRUE(form->ShowSection(SectionId::Sales, 5)); // current: stops
    EXPECT_TRUE(form->ShowSection(SectionId::Contacts, 5));
    EXPECT_TRUE(form->ShowSection(SectionId::Contacts, 6)); // current: goes on
    EXPECT_TRUE(form->ShowSection(SectionId::Contacts, 7)); // hidden by the filters
    EXPECT_EQ(located, (QStringList{QStringLiteral("1:5"), QStringLiteral("1:6"), QStringLiteral("1:7")}));
    // A record that is not found costs one box and nothing more: ShowSection still returned true
    // and contacts stays current.
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Запись не найдена: возможно, её скрывает фильтр.")});
    EXPECT_EQ(shownFrame(), QStringLiteral("frame1"));
    EXPECT_EQ(form->CurrentSection(), SectionId::Contacts);
    EXPECT_TRUE(form->SectionAction(SectionId::Contacts)->isChecked());
    EXPECT_FALSE(form->SectionAction(SectionId::Sales)->isChecked());
    // Each frame is made once; the current contacts section was not recorded again.
    EXPECT_EQ(created.value(SectionId::Sales), 1);
    EXPECT_EQ(created.value(SectionId::Contacts), 1);
    EXPECT_EQ(form->History().List(), (QList<TSectionId>{SectionId::Sales, SectionId::Contacts}));
    // The lists of the section shown are on, those of the one hidden off.
    EXPECT_EQ(enabled.join(u' '), QStringLiteral("2+ 1+ 2- 1+ 1+"));
    EXPECT_EQ(descriptionsStored, 1); // when the sales section was left
    // Shown runs for record 7 as well, although it was not found.
    EXPECT_EQ(shown.join(u' '), QStringLiteral("2:0 1:5 1:6 1:7"));
}

// The three calls leave 4, 1, 4 with index 2. Both Backs change only the index, which is why the
// list is intact when companies is opened from its first entry.
TEST_F(MainFormNavigation, BackAndForwardReplayWithoutRecording)
{
    form->ShowSection(SectionId::Home);
    form->ShowSection(SectionId::Contacts);
    form->ShowSection(SectionId::Home);
    form->HistoryBack();
    EXPECT_EQ(shownFrame(), QStringLiteral("frame1"));
    form->HistoryBack();
    EXPECT_EQ(shownFrame(), QStringLiteral("frame4"));
    form->HistoryBack(); // at the first entry: nothing
    EXPECT_EQ(shownFrame(), QStringLiteral("frame4"));
    form->ShowSection(SectionId::Companies);
    // Companies goes in at index 1, right after home, and the former forward entries stay behind
    // it. Forward therefore leads to contacts at index 2.
    EXPECT_EQ(form->History().List(), (QList<TSectionId>{SectionId::Home, SectionId::Companies,
                                                         SectionId::Contacts, SectionId::Home}));
    form->HistoryForward();
    EXPECT_EQ(shownFrame(), QStringLiteral("frame1"));
    EXPECT_EQ(form->History().Index(), 2);
}

// Rows are matched to the bar's actions by position, so the table must follow the order on the
// bar.
TEST_F(MainFormNavigation, BarAndMenuCarryEverySectionWithItsShortcutAndOnlyRegisteredOnesWork)
{
    const struct
    {
        const char *name;
        // An empty string makes an empty key sequence, which equals that of an action without a
        // shortcut.
        const char *shortcut;
        bool enabled;
    } cases[] = {
        {"bBack", "Alt+Left", true},     {"bHome", "Ctrl+H", true},     {"bForward", "Alt+Right", true},
        {"bCompany", "Ctrl+1", true},    {"bContact", "Ctrl+2", true},  {"bSales", "Ctrl+3", true},
        {"bMarketing", "Ctrl+4", false}, {"bInvoice", "Ctrl+5", false}, {"bTask", "Ctrl+6", false},
        {"bProcess", "Ctrl+7", false},   {"bReport", "Ctrl+8", false},  {"bNotes", "Ctrl+9", false},
        {"E-mail", "Ctrl+0", false},     {"bSite", "", false},
    };
    auto *bar = form->findChild<QToolBar *>(QStringLiteral("MainToolbar"));
    ASSERT_NE(bar, nullptr);
    QList<QAction *> onBar = bar->actions();
    // The logo closes the bar, hidden without a logo file.
    ASSERT_EQ(onBar.size(), int(std::size(cases)) + 1);
    // Taking the logo off leaves one action for each row, so the fixed indexes below hold: 0 Back,
    // 1 home, 2 Forward, 3 companies, 6 campaigns.
    EXPECT_FALSE(onBar.takeLast()->isVisible());
    for (int i = 0; i < onBar.size(); ++i) {
        EXPECT_EQ(onBar[i]->objectName(), QString::fromLatin1(cases[i].name));
        EXPECT_EQ(onBar[i]->shortcut(), QKeySequence(QString::fromLatin1(cases[i].shortcut)))
            << cases[i].name;
        EXPECT_EQ(onBar[i]->isEnabled(), cases[i].enabled) << cases[i].name;
    }
    auto *part = form->findChild<QMenu *>(QStringLiteral("mnuPart"));
    ASSERT_NE(part, nullptr);
    // The lists hold pointers, so the menu has to carry the very same QAction objects as the bar.
    // The two slices give the bar without Back and Forward.
    EXPECT_EQ(part->actions(), onBar.mid(1, 1) + onBar.mid(3));
    auto *file = form->findChild<QMenu *>(QStringLiteral("mnuFile"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->actions().value(0)->menu()->objectName(), QStringLiteral("mnuNew"));
    // After the submenu come Back, Forward and home, an order that differs from the bar's.
    EXPECT_EQ(file->actions().mid(1, 3), (QList<QAction *>{onBar[0], onBar[2], onBar[1]}));
    EXPECT_EQ(file->actions().last()->objectName(), QStringLiteral("mnuExit"));

    // The commands behind the items; a disabled one does nothing.
    onBar[3]->trigger();
    EXPECT_EQ(form->CurrentSection(), SectionId::Companies);
    onBar[1]->trigger();
    EXPECT_EQ(form->CurrentSection(), SectionId::Home);
    // The history ends in 9, 4 at this point, so Back lands on companies and Forward returns to
    // home.
    onBar[0]->trigger();
    EXPECT_EQ(form->CurrentSection(), SectionId::Companies);
    onBar[2]->trigger();
    EXPECT_EQ(form->CurrentSection(), SectionId::Home);
    onBar[6]->trigger(); // campaigns: not registered
    EXPECT_EQ(form->CurrentSection(), SectionId::Home);
    // Bypassing the disabled action does not help: an id that is not registered makes ShowSection
    // return false.
    EXPECT_FALSE(form->ShowSection(SectionId::Campaigns));
}

TEST_F(MainFormNavigation, PageKeysGoToTheCurrentSectionThatTakesThem)
{
    // Gives null when no action has the sequence. The loop below asserts each sequence used later,
    // so the following calls can dereference the result.
    const auto key = [this](const char *sequence) -> QAction * {
        for (QAction *action : form->actions())
            if (action->shortcut() == QKeySequence(QString::fromLatin1(sequence)))
                return action;
        return nullptr;
    };
    for (const char *sequence : {"PgUp", "PgDown", "Ctrl+PgUp", "Ctrl+PgDown"}) {
        ASSERT_NE(key(sequence), nullptr) << sequence;
        EXPECT_FALSE(key(sequence)->isEnabled()) << sequence;
    }
    // Sales is the one section registered with a PageKeys callback, so showing it enables these
    // actions and leaving it disables them again.
    form->ShowSection(SectionId::Sales);
    EXPECT_TRUE(key("Ctrl+PgDown")->isEnabled());
    key("Ctrl+PgDown")->trigger();
    key("PgUp")->trigger();
    EXPECT_EQ(pageKeys, (QStringList{QStringLiteral("Ctrl+PgDown"), QStringLiteral("PgUp")}));
    // Other sections keep the keys for their own lists.
    form->ShowSection(SectionId::Contacts);
    EXPECT_FALSE(key("PgDown")->isEnabled());
}

TEST_F(MainFormNavigation, SiteButtonOpensTheStartPageOfTheSettings)
{
    QStringList urls;
    TSectionDef site;
    site.Id = SectionId::Site;
    site.CreateFrame = [](QWidget *host) { return new QLabel(host); };
    site.Shown = [&urls](QWidget *, const QVariant &request) {
        urls << request.toMap().value(u"Url"_s).toString();
    };
    Sections().Register(site);
    // Runs at the end of the test body, before urls is destroyed, because the Shown callback
    // refers to that local. TearDown does not unregister this id.
    const auto unregister = qScopeGuard([] { Sections().Unregister(SectionId::Site); });
    // The form was built in SetUp, before this section existed, so its button has to be refreshed
    // before it can be triggered.
    form->UpdateSectionCommands();
    QAction *button = form->SectionAction(SectionId::Site);
    button->trigger(); // unset: the support site
    form->ShowSection(SectionId::Home);
    // Written after the first click, so the second one shows that the setting is read when the
    // button is used and not kept from the form's construction.
    morvane::ini::writeProfileString(folder + u"Settings.ini"_s, u"UserInfo"_s, u"url"_s,
                                     u"https://intra.example/crm"_s);
    button->trigger();
    EXPECT_EQ(urls, (QStringList{u"https://www.morvane.example/"_s, u"https://intra.example/crm"_s}));
    EXPECT_EQ(form->History().List(), (QList<TSectionId>{SectionId::Site, SectionId::Home, SectionId::Site}));
}

} // namespace
