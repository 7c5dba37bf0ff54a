/*
 * Exercises the routines that let a user reorder and hide the pages of a page control and that
 * keep the choice in the registry. The fixture builds real controls, drives the customizing dialog
 * from a timer while it runs modally, and compares the page order afterwards. Layouts are then
 * read back either from what the dialog stored or from values written by hand, and applied to a
 * fresh control. Registry key, message box answerer and user settings are shared by the whole
 * process, so each test starts from a deleted key and ends by putting the globals back.
 */
#include "LocalizedDialogs.h"
#include "Registry.h"
#include "ServicePageControlRoutines.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"\\Software\\Morvane\\CRM\\fmTest\\Pages"_s;

struct PageControlRoutines : ::testing::Test
{
    void SetUp() override
    {
        // TearDown leaves the key in place, so it is removed here; a layout stored by an earlier
        // test would otherwise reorder the pages of the next one.
        registry::Registry().deleteKey(kKey);
        // Message boxes are answered with mrOk at once and only their text is kept, so a warning
        // cannot stop the test waiting for a user.
        previousAnswerer = controls::setMessageBoxAnswerer([this](const controls::MessageBoxRequest &r) {
            warnings << r.text;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        controls::setMessageBoxAnswerer(previousAnswerer);
        SharedSettings = TSharedSettings();
        CurrentUserIsAdmin = false;
        ForceOpenAdditionalInfoOption() = [] { return false; };
    }

    // A control with pages captioned as given, in that order.
    std::unique_ptr<TWebPageControl> control(const QStringList &captions)
    {
        // Each sheet joins the control through its constructor argument, so creation order is page
        // order.
        auto pc = std::make_unique<TWebPageControl>();
        for (const QString &c : captions)
            (new TWebTabSheet(pc.get()))->SetCaption(c);
        return pc;
    }
    // Captions in page order; with visibleOnly the hidden pages are left out, which tells a moved
    // page from a hidden one.
    static QStringList order(const TCustomWebPageControl &pc, bool visibleOnly = false)
    {
        QStringList out;
        for (int i = 0; i < pc.GetPageCount(); ++i) {
            if (!visibleOnly || pc.GetPage(i)->TabVisible())
                out << pc.GetPage(i)->Caption();
        }
        return out;
    }
    // Runs the customizing dialog; act works on it while it shows.
    void customize(TCustomWebPageControl &pc, const std::function<void(TfrmPageControlProperties &)> &act)
    {
        // The timer is set first because CustomizePageControl does not return until the dialog
        // closes; the zero timeout fires inside the dialog's own event loop. act therefore has to
        // close the dialog itself.
        QTimer::singleShot(0, [&] { act(*frmPageControlProperties()); });
        CustomizePageControl(&pc, kKey);
    }

    controls::MessageBoxAnswerer previousAnswerer;
    QStringList warnings;
};

} // namespace

TEST_F(PageControlRoutines, MenuListsVisiblePagesAndCustomizeFollowsTheRight)
{
    auto pc = control({u"Contacts"_s, u"Tasks"_s, u"Files"_s});
    // Hiding Tasks makes menu position and page index differ: Files is the second entry but page
    // 2.
    pc->GetPage(1)->SetTabVisible(false);
    SharedSettings.UserCanCustomizeTabsInHistory = false;
    ShowPageControlMenu(10, 10, pc.get(), kKey);
    QMenu *menu = frmPageControlProperties()->PM;
    // Hiding the popup keeps its actions, so they can still be examined and triggered.
    menu->hide();
    const QList<QAction *> actions = menu->actions();
    // Two visible pages, the separator and the customize entry make four.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), u"Contacts"_s);
    EXPECT_EQ(actions[1]->text(), u"Files"_s);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_FALSE(actions[3]->isEnabled());
    actions[1]->trigger();
    EXPECT_EQ(pc->GetActivePageIndex(), 2);

    // The shared setting is still false here, so the entry is enabled by the administrator flag
    // alone.
    CurrentUserIsAdmin = true;
    ShowPageControlMenu(10, 10, pc.get(), kKey);
    menu->hide();
    EXPECT_TRUE(menu->actions().last()->isEnabled());
}

TEST_F(PageControlRoutines, NoCheckedPageWarnsAndCancelChangesNothing)
{
    auto pc = control({u"A1"_s, u"B1"_s});
    customize(*pc, [&](TfrmPageControlProperties &d) {
        EXPECT_EQ(d.lbPages->currentRow(), 0);
        for (int i = 0; i < d.lbPages->count(); ++i)
            d.lbPages->item(i)->setCheckState(Qt::Unchecked);
        // With nothing checked, OK only warns and the dialog stays open, which is why the test can
        // go on working on it.
        d.btnOKClick();
        EXPECT_TRUE(d.isVisible());
        d.WebStyleButton2Click();
        d.btnCancel->click();
    });
    EXPECT_EQ(warnings, QStringList{u"Необходимо оставить видимой хотя бы одну страницу."_s});
    EXPECT_EQ(order(*pc, true), (QStringList{u"A1"_s, u"B1"_s}));
    // SetUp deleted the key, so its absence shows that neither the refused OK nor Cancel stored
    // anything.
    EXPECT_FALSE(registry::Registry().keyExists(kKey));
}

TEST_F(PageControlRoutines, StoredOrderAndVisibilityComeBack)
{
    auto pc = control({u"Contacts"_s, u"Tasks"_s, u"Files"_s, u"Rights"_s});
    customize(*pc, [](TfrmPageControlProperties &d) {
        // Row 3 is Rights. Each click moves it up one row and the selection goes with it, so the
        // second click needs no new setCurrentRow; Tasks has then slid from row 1 to row 2.
        d.lbPages->setCurrentRow(3);
        d.WebStyleButton1Click();                         // Rights above Files
        d.WebStyleButton1Click();                         // and above Tasks
        d.lbPages->item(2)->setCheckState(Qt::Unchecked); // Tasks hidden
        d.btnOKClick();
    });
    EXPECT_EQ(order(*pc), (QStringList{u"Contacts"_s, u"Rights"_s, u"Tasks"_s, u"Files"_s}));
    EXPECT_FALSE(pc->GetPage(2)->TabVisible());

    registry::Registry reg;
    ASSERT_TRUE(reg.openKey(kKey, false));
    // A value's name gives the position and, by its suffix, a hidden page; its data is the
    // caption. Tasks in third place and hidden becomes C-Unvisible.
    EXPECT_EQ(reg.valueNames(), (QStringList{u"A"_s, u"B"_s, u"C-Unvisible"_s, u"D"_s}));
    EXPECT_EQ(reg.readString(u"C-Unvisible"_s), u"Tasks"_s);

    // "New page" has no stored value, so it must keep its place after the stored ones and stay
    // visible.
    auto fresh = control({u"Contacts"_s, u"Tasks"_s, u"Files"_s, u"Rights"_s, u"New page"_s});
    ApplyPageControlSettings(fresh.get(), kKey);
    EXPECT_EQ(order(*fresh),
              (QStringList{u"Contacts"_s, u"Rights"_s, u"Tasks"_s, u"Files"_s, u"New page"_s}));
    EXPECT_FALSE(fresh->GetPage(2)->TabVisible());
    EXPECT_TRUE(fresh->GetPage(4)->TabVisible());
}

TEST_F(PageControlRoutines, OrderHoldsBeyondTwentySixPages)
{
    QStringList captions;
    for (int i = 0; i < 40; ++i)
        captions << u"Page %1"_s.arg(i);
    auto pc = control(captions);
    customize(*pc, [](TfrmPageControlProperties &d) {
        // Taking the last item and inserting it at i reverses the list in place: 0,1,2 becomes
        // 2,0,1, then 2,1,0. The count is the same again after each step, so the loop bound holds.
        for (int i = 0; i < d.lbPages->count(); ++i) // reverse the list
            d.lbPages->insertItem(i, d.lbPages->takeItem(d.lbPages->count() - 1));
        d.btnOKClick();
    });
    QStringList reversed = captions;
    std::reverse(reversed.begin(), reversed.end());
    ASSERT_EQ(order(*pc), reversed);
    registry::Registry reg;
    reg.openKey(kKey, false);
    EXPECT_EQ(reg.valueNames().size(), 40); // every position has a name of its own

    auto fresh = control(captions);
    ApplyPageControlSettings(fresh.get(), kKey);
    EXPECT_EQ(order(*fresh), reversed);
}

TEST_F(PageControlRoutines, StoredCaptionsMatchAfterALanguageSwitch)
{
    // The stored captions are Russian while the pages carry English ones; the table links the two
    // through their common message key.
    i18n::MessageTable table;
    table.texts.insert(u"tsContacts"_s, {u"Контакты"_s, u"Contacts"_s});
    table.texts.insert(u"tsTasks"_s, {u"Задачи"_s, u"Tasks"_s});
    i18n::translator().setTable(table);
    registry::Registry reg;
    reg.openKey(kKey, true);
    reg.writeString(u"A"_s, u"Задачи"_s);
    reg.writeString(u"B-Unvisible"_s, u"Контакты"_s);
    auto pc = control({u"Contacts"_s, u"Tasks"_s});
    ApplyPageControlSettings(pc.get(), kKey);
    // The translator is shared, so the table is emptied before the checks and cannot reach later
    // tests.
    i18n::translator().setTable({});
    EXPECT_EQ(order(*pc), (QStringList{u"Tasks"_s, u"Contacts"_s}));
    EXPECT_FALSE(pc->GetPage(1)->TabVisible());
}

TEST_F(PageControlRoutines, ProfilePageFirstWhenForced)
{
    registry::Registry reg;
    reg.openKey(kKey, true);
    reg.writeString(u"A"_s, u"Tasks"_s);
    reg.writeString(u"B"_s, u"Profile"_s);
    // A stored caption without a page is skipped and must not disturb the others.
    reg.writeString(u"Z"_s, u"No such page"_s);
    ForceOpenAdditionalInfoOption() = [] { return true; };
    auto pc = control({u"Profile"_s, u"Tasks"_s, u"Files"_s});
    // Starting on Files makes the later active index 0 a result of the forced option, which also
    // overrides the stored order that puts Tasks first.
    pc->SetActivePageIndex(2);
    ApplyPageControlSettings(pc.get(), kKey);
    EXPECT_EQ(order(*pc), (QStringList{u"Profile"_s, u"Tasks"_s, u"Files"_s}));
    EXPECT_EQ(pc->GetActivePageIndex(), 0);
}

TEST(PagePositionNames, RoundTripWithoutClashingLetters)
{
    EXPECT_EQ(PagePositionName(0), u"A"_s);
    EXPECT_EQ(PagePositionName(2), u"C"_s);
    // Names count on from 'A' (65), so 26 gives '[' (91). Plain counting would reach 'a' (97) at
    // 32, which differs from the 'A' of position 0 only in case; the loop compares in upper case
    // to catch that.
    EXPECT_EQ(PagePositionName(26), u"["_s);
    EXPECT_EQ(PagePositionName(27), u"\\"_s);
    QSet<QString> seen;
    for (int p = 0; p < 100; ++p) {
        const QString name = PagePositionName(p);
        EXPECT_EQ(PagePositionOfName(name + u"-Unvisible"_s), p);
        EXPECT_TRUE(!seen.contains(name.toUpper())) << p;
        seen.insert(name.toUpper());
    }
    // An empty name holds no position and answers -1, which cannot be mistaken for position 0.
    EXPECT_EQ(PagePositionOfName(QString()), -1);
}

TEST_F(PageControlRoutines, UsedSettingsApplyAndTheButtonOpensTheMenu)
{
    {
        registry::Registry reg;
        ASSERT_TRUE(reg.openKey(kKey, true));
        reg.writeString(u"A"_s, u"Files"_s);
        reg.writeString(u"B-Unvisible"_s, u"Contacts"_s);
        reg.writeString(u"C"_s, u"Tasks"_s);
    }
    auto pc = control({u"Contacts"_s, u"Tasks"_s, u"Files"_s});
    // Unlike ApplyPageControlSettings alone, this also connects the popup signal, as the emit
    // below finds out through handled.
    UsePageControlSettings(pc.get(), kKey);
    EXPECT_EQ(order(*pc), (QStringList{u"Files"_s, u"Contacts"_s, u"Tasks"_s}));
    EXPECT_EQ(order(*pc, true), (QStringList{u"Files"_s, u"Tasks"_s}));

    bool handled = false;
    emit pc->OnButtonPopup(QPoint(10, 10), handled);
    EXPECT_TRUE(handled);
    QMenu *menu = frmPageControlProperties()->PM;
    menu->hide();
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[0]->text(), u"Files"_s);
    EXPECT_EQ(menu->actions()[1]->text(), u"Tasks"_s);
}
