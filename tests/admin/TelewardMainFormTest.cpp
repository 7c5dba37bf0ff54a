/*
 * Runs the administrator's main window against a server host and checks both what the window shows
 * and what the server holds afterwards. A test usually gets its window from open(), changes
 * widgets or calls the window's methods, and then reads the outcome from widgets, CORBA
 * references, ini files or the registry. Message boxes are collected in boxes, where an answer can
 * be set beforehand, and tray output goes to a fake tray. A handler for a modal dialog has to be
 * registered with whenModal before the call that opens the dialog. Notices from the server reach
 * the window as messages, so tests wait for their effect instead of checking it at once.
 */
#include "TelewardMainForm.h"
#include "ConnectionStringForm.h"
#include "RuleEditForm.h"
#include "TelewardFixture.h"
#include "TelewardRoutines.h"
#include "TranslateRuleEditForm.h"
#include "WebPageControl.h"

#include "IniFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <memory>

using namespace teleward_test;

namespace {

// The window is a local variable of the test body, so it is destroyed before these members. That
// matters for the tray, because the window is given its address.
class MainFormTest : public testing::Test
{
protected:
    // An empty server name gives a window that stays disconnected. The settings path is kept in
    // the fixture so that a test can read the file again after an apply.
    std::unique_ptr<TfrmTelewardMain> open(const QString &serverName = u"127.0.0.1"_s)
    {
        // The file has to exist before the window is built, since the window already connects from
        // it during construction.
        settings = writeLocalSettings(local.path(), serverName);
        return std::make_unique<TfrmTelewardMain>(&tray, true, settings);
    }

    // Creates an item directly on the server and names it, bypassing the window. The container
    // hands out a reference as text, which is turned into an object and narrowed to the wanted
    // interface. The returned _var owns its reference. A list that is already filled needs a
    // reload before a test can rely on the new item being there.
    template <class Interface, class Container>
    typename Interface::_var_type add(Container container, const char *name)
    {
        CORBA::String_var reference = container->CreateItemReference(true);
        typename Interface::_var_type item =
            Interface::_narrow(CORBA::Object_var(ReferenceToObject(QString::fromUtf8(reference.in()))));
        item->SetObjectName(name);
        return item;
    }

    // Collects the first column in row order, so one comparison checks names, count and order
    // together.
    static QStringList captions(QTreeWidget *list)
    {
        QStringList result;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            result << list->topLevelItem(row)->text(0);
        return result;
    }

    // Members are constructed in this order and destroyed in reverse, so the server exists before
    // the rest of the fixture and outlives it.
    ServerHost server;
    QTemporaryDir local;
    QString settings;
    FakeTray tray;
    Boxes boxes;
};

TEST_F(MainFormTest, ConnectsAndShowsTheServersTypeAndLoadsThePages)
{
    auto form = open();
    EXPECT_TRUE(form->IsConnected());
    // The collected texts are printed on failure, so an unexpected box shows its message in the
    // test log.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
    EXPECT_EQ(form->lblServerType->text(), u"[Локальный]"_s);
    EXPECT_EQ(form->edIniFilesPath->text(), server.config);
    EXPECT_EQ(form->mmConnectionString->toPlainText(), server.connectionString);
    EXPECT_EQ(captions(form->lvLines), (QStringList{u"Hall"_s, u"Reception"_s}));
    EXPECT_EQ(form->lvLines->topLevelItem(1)->text(1), u"101"_s);
    // Filling the widgets from the server must not count as an edit, otherwise the window would
    // open with unsaved changes.
    EXPECT_FALSE(form->Modified());
    EXPECT_FALSE(form->btnApply->isEnabled());
    EXPECT_TRUE(tray.visible);
    EXPECT_EQ(tray.hint, u"Администратор Call Centre"_s);
    EXPECT_TRUE(form->edServerName->isEnabled());
    // Compares the two states instead of fixing one, so the check holds whether the server starts
    // with its rules on or off.
    EXPECT_TRUE(form->lvRules->isEnabled() == form->cbRulesEnabled->isChecked());
}

// A missing name is a valid unconfigured state: the window opens without a box, and the controls
// that need a server stay disabled.
TEST_F(MainFormTest, DistributedWithoutNameStaysDisconnectedSilently)
{
    auto form = open(QString());
    EXPECT_FALSE(form->IsConnected());
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(form->lblServerType->text(), QString());
    EXPECT_FALSE(form->lvLines->isEnabled());
    EXPECT_FALSE(form->btnAddTranslateRule->isEnabled());
}

TEST_F(MainFormTest, ChangedServerNameReconnectsWithFreshListeners)
{
    auto form = open();
    // In Qt, setText emits neither textEdited nor editingFinished. The lambda emits both to act
    // like a user who types a name and leaves the field.
    const auto leaveName = [&](const QString &name) {
        form->edServerName->setText(name);
        emit form->edServerName->textEdited(name);
        emit form->edServerName->editingFinished();
    };
    // Clearing the name first drops the connection, so entering the original address afterwards is
    // a real change and has to connect again.
    leaveName(QString());
    EXPECT_FALSE(form->IsConnected());
    EXPECT_EQ(form->lblServerType->text(), QString());
    EXPECT_FALSE(form->lvLines->isEnabled());
    leaveName(u"127.0.0.1"_s);
    ASSERT_TRUE(form->IsConnected());
    EXPECT_EQ(form->lblServerType->text(), u"[Локальный]"_s);
    EXPECT_EQ(form->lvLines->topLevelItemCount(), 2);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
    // The error is raised on the server, so its row in the log shows that a listener was
    // registered again with the new connection.
    CallCenter().environment->DoError("after reconnecting");
    ASSERT_TRUE(waitFor([&] { return form->lvErrorLog->topLevelItemCount() == 1; }));
    EXPECT_EQ(form->lvErrorLog->topLevelItem(0)->text(0), u"after reconnecting"_s);
}

TEST_F(MainFormTest, StoppedHostGivesTheConnectionErrorWithItsReason)
{
    // The host has to stop before the window is built, because the constructor makes the
    // connection attempt.
    server.stop();
    auto form = open();
    EXPECT_FALSE(form->IsConnected());
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith(u"Ошибка соединения с сервером Call Centre:\r\n"_s))
        << boxes.texts[0].toStdString();
    // A text longer than the fixed heading proves that a reason follows, without tying the test to
    // the wording of that reason.
    EXPECT_GT(boxes.texts[0].size(), QString(u"Ошибка соединения с сервером Call Centre:\r\n"_s).size());
    EXPECT_EQ(boxes.types[0], mtError);
}

TEST_F(MainFormTest, ConnectionStringTheServerCannotOpenKeepsTheConnectionPage)
{
    auto form = open();
    // The folder in this path does not exist, so the server cannot open the database. Leaving the
    // connection page triggers the attempt, and its failure cancels the page change.
    form->mmConnectionString->setPlainText(u"Provider=SQLite;Data Source=/no/such/folder/crm.db"_s);
    form->pcMain->SetActivePage(form->tsGeneral);
    EXPECT_EQ(form->pcMain->ActivePage(), form->tsConnection);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith(u"Ошибка соединения с базой данных:\r\n"_s))
        << boxes.texts[0].toStdString();

    // Repeating the same page change with a working string shows that the string alone caused the
    // refusal.
    form->mmConnectionString->setPlainText(server.connectionString);
    form->pcMain->SetActivePage(form->tsGeneral);
    EXPECT_EQ(form->pcMain->ActivePage(), form->tsGeneral);
    // The errors page needs nothing.
    form->pcMain->SetActivePage(form->tsErrors);
    EXPECT_EQ(form->pcMain->ActivePage(), form->tsErrors);
}

TEST_F(MainFormTest, FolderMissingOnTheServerIsNamedAndTheFirstPageReturns)
{
    auto form = open();
    // The window must first be on another page. Otherwise finding the connection page active at
    // the end would not show that the window went back to it.
    form->pcMain->SetActivePage(form->tsGeneral);
    ASSERT_EQ(form->pcMain->ActivePage(), form->tsGeneral);
    const QString missing = server.folder.path() + u"/missing"_s;
    form->edIniFilesPath->setText(missing);
    emit form->edIniFilesPath->textEdited(missing);
    emit form->edIniFilesPath->editingFinished();
    EXPECT_EQ(form->pcMain->ActivePage(), form->tsConnection);
    // The message names the folder with a slash added, so ".../missing" is reported as
    // ".../missing/", while the field keeps exactly what was typed.
    EXPECT_EQ(boxes.texts, QStringList{u"Директория \"%1/\" не существует на сервере."_s.arg(missing)});
    EXPECT_EQ(form->edIniFilesPath->text(), missing);
}

TEST_F(MainFormTest, ApplyWritesTheServersFilesWithTheEditedValues)
{
    auto form = open();
    // The test does not create this folder, yet the ini files are expected in it after the apply.
    // The path is set without editingFinished, which is the signal that sends the window back to
    // the first page when a folder is missing.
    const QString folder = server.folder.path() + u"/saved"_s;
    form->edIniFilesPath->setText(folder);
    form->edSystemPhoneNumber->setText(u"555-01"_s);
    // The signal is emitted by hand because setText alone does not report a user's edit.
    emit form->edSystemPhoneNumber->textEdited(u"555-01"_s);
    form->rbOrder->setChecked(true);
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(form->btnApply->isEnabled());
    ASSERT_TRUE(form->ApplySettings());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
    EXPECT_FALSE(form->Modified());
    EXPECT_FALSE(form->btnApply->isEnabled());

    // The values are read from the files themselves, so the test covers what was stored and not
    // just what the server has in memory.
    const morvane::ini::IniFile rules(folder + u"/Rules.ini"_s);
    EXPECT_EQ(rules.readString(u"Rules"_s, u"SystemPhoneNumber"_s), u"555-01"_s);
    // The Order choice is stored as 1. The default of -1 would show up if the entry were missing.
    EXPECT_EQ(rules.readInteger(u"Rules"_s, u"CallsDistributionType"_s, -1), 1);
    const morvane::ini::IniFile connection(folder + u"/Settings.ini"_s);
    EXPECT_EQ(connection.readString(u"Connection"_s, u"ConnectionString"_s), server.connectionString);
    EXPECT_TRUE(QFile::exists(folder + u"/Lines.ini"_s));
    CORBA::String_var path = CallCenter().environment->GetIniFilesPath();
    // The server reports the folder with a closing slash although it was entered without one:
    // ".../saved" comes back as ".../saved/".
    EXPECT_EQ(QString::fromUtf8(path.in()), folder + u'/');
    // From here to the end of the test this name hides the fixture's temporary directory, which is
    // also called local.
    const morvane::ini::IniFile local(settings);
    EXPECT_EQ(local.readInteger(u"CallCenter"_s, u"ServerType"_s, -1), 1);
    EXPECT_EQ(local.readString(u"CallCenter"_s, u"ServerName"_s), u"127.0.0.1"_s);
}

TEST_F(MainFormTest, EncryptedStringShowsSecuredAndApplySendsOnlyTheFlag)
{
    auto form = open();
    form->cbCryptConnectionString->setChecked(true);
    // "SECURED" stands in the field for the real string. Applying with it must turn encryption on
    // and leave the stored string as it was; saving the word itself would lose the database
    // connection.
    form->mmConnectionString->setPlainText(u"SECURED"_s);
    ASSERT_TRUE(form->ApplySettings()) << boxes.texts.join(u'\n').toStdString();
    Database_var database = GetDatabase();
    EXPECT_TRUE(database->GetCryptConnectionString());
    CORBA::String_var text = database->GetConnectionString();
    EXPECT_EQ(QString::fromUtf8(text.in()), server.connectionString);
    // Reloading replaces the widgets' contents with the server's state, so the mark and the
    // placeholder now come from the server and not from the lines above.
    form->LoadServerPages();
    EXPECT_TRUE(form->cbCryptConnectionString->isChecked());
    EXPECT_EQ(form->mmConnectionString->toPlainText(), u"SECURED"_s);
}

TEST_F(MainFormTest, StringChosenWhileEncryptedIsSentBehindSecured)
{
    auto form = open();
    form->cbCryptConnectionString->setChecked(true);
    form->mmConnectionString->setPlainText(u"SECURED"_s);
    const QString other = server.folder.path() + u"/other.db"_s;
    // SetupConnectionString runs the dialog modally, so the handler that fills and accepts it has
    // to be in place first.
    whenModal<TfrmConnectionString>([&](TfrmConnectionString *dialog) {
        // The dialog starts from the server's own string, not from "SECURED".
        EXPECT_EQ(dialog->edFile->text(), server.database);
        dialog->edFile->setText(other);
        dialog->accept();
        return true;
    });
    form->SetupConnectionString();
    // The field keeps the placeholder even though a new string was chosen. The window therefore
    // has to hold the choice separately until the apply, and the last check finds it on the
    // server.
    EXPECT_EQ(form->mmConnectionString->toPlainText(), u"SECURED"_s);
    EXPECT_TRUE(form->Modified());
    ASSERT_TRUE(form->ApplySettings()) << boxes.texts.join(u'\n').toStdString();
    CORBA::String_var text = Database_var(GetDatabase())->GetConnectionString();
    EXPECT_EQ(QString::fromUtf8(text.in()), u"Provider=SQLite;Data Source="_s + other);
}

TEST_F(MainFormTest, FailedSaveKeepsTheMarkAndShowsTheServersError)
{
    auto form = open();
    // A plain file sits where a parent folder would be needed, so "file/sub" cannot be created
    // whatever rights the process has.
    const QString blocker = server.folder.path() + u"/file"_s;
    writeFile(blocker, "x");
    form->edIniFilesPath->setText(blocker + u"/sub"_s);
    // Changing the routing marks the window as modified, and that mark has to survive the failed
    // save so the user can try again.
    form->rbOrder->setChecked(true);
    EXPECT_FALSE(form->ApplySettings());
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(form->btnApply->isEnabled());
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.types[0], mtError);
    EXPECT_TRUE(boxes.texts[0].contains(u"cannot be made"_s)) << boxes.texts[0].toStdString();
    // The server keeps the folder it had, in memory and stored.
    CORBA::String_var path = CallCenter().environment->GetIniFilesPath();
    EXPECT_EQ(QString::fromUtf8(path.in()), server.config);
    // The getter above covers the folder in memory. The registry is read as well, because a wrong
    // stored value would come to light after a restart.
    morvane::registry::Registry registry;
    ASSERT_TRUE(registry.openKey(u"\\Software\\Morvane\\CRM\\Options\\Televeer"_s, false));
    EXPECT_EQ(registry.readString(u"IniFilesPath"_s), server.config);
}

TEST_F(MainFormTest, ApplyWithoutFolderIsRefusedWithAText)
{
    auto form = open();
    form->edIniFilesPath->clear();
    // This second change travels with the same apply. If routing were sent before the folder is
    // checked, the server would no longer answer Loading at the end.
    form->rbOrder->setChecked(true);
    EXPECT_FALSE(form->ApplySettings());
    EXPECT_EQ(boxes.texts, QStringList{u"Директория \"\" не существует на сервере."_s});
    EXPECT_TRUE(form->Modified());
    // Nothing reached the server: its folder and its routing stay.
    CORBA::String_var path = CallCenter().environment->GetIniFilesPath();
    EXPECT_EQ(QString::fromUtf8(path.in()), server.config);
    EXPECT_EQ(Rules_var(GetRules())->GetCallsDistributionType(), Loading);
}

TEST_F(MainFormTest, CancelWithYesLeavesNoUnsavedRuleOnTheServer)
{
    auto form = open();
    // The window has to be visible, because its visibility is how the test tells a refused cancel
    // from an accepted one.
    form->show();
    whenModal<TfrmRuleEdit>([](TfrmRuleEdit *editor) {
        editor->edName->setText(u"Night"_s);
        editor->accept();
        return true;
    });
    form->AddRule();
    EXPECT_EQ(captions(form->lvRules), QStringList{u"Night"_s});
    EXPECT_TRUE(form->Modified());
    // The new rule is already on the server before any apply, so cancelling has to remove it there
    // and not merely reload the window.
    Rules_var rules = GetRules();
    EXPECT_EQ(rules->GetItemsCount(), 1);

    // One answer is set, and it serves the first cancel. The second cancel gets the default answer
    // of boxes, which counts as a yes.
    boxes.answers = {mrNo};
    form->CancelClick();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(rules->GetItemsCount(), 1);

    form->CancelClick();
    EXPECT_EQ(
        boxes.texts.last(),
        u"Настройки Call Centre были изменены. Вы действительно хотите отменить внесенные изменения?"_s);
    EXPECT_FALSE(form->isVisible());
    // The count goes from 1 back to 0, which shows that the unsaved rule was taken off the server.
    EXPECT_EQ(rules->GetItemsCount(), 0);
    EXPECT_EQ(form->lvRules->topLevelItemCount(), 0);
    EXPECT_FALSE(form->Modified());
}

TEST_F(MainFormTest, CheckMarksSetTheObjectsAtOnceAndMarkTheWindow)
{
    auto form = open();
    Rules_var rules = GetRules();
    TranslateRules_var translateRules = GetTranslateRules();
    Rule_var rule = add<Rule>(rules, "Day");
    // The rule starts off and the translation rule starts on, opposite to the states applied
    // later. Setting an item to the state it already has changes nothing and would not reach the
    // server.
    rule->SetEnabled(false);
    TranslateRule_var translate = add<TranslateRule>(translateRules, "City");
    translate->SetEnabled(true);
    rules->SetEnabled(true);
    rules->SetCallsDistributionType(Order);
    // The button must be clear here, so that loading the Order value really changes it and could
    // set off the modified mark.
    ASSERT_FALSE(form->rbOrder->isChecked());
    form->LoadServerPages();
    // Boxes that change while the server's values load mark nothing.
    EXPECT_TRUE(form->rbOrder->isChecked());
    EXPECT_FALSE(form->Modified());
    EXPECT_FALSE(form->btnApply->isEnabled());
    struct Case
    {
        QTreeWidget *list;
        int row;
        Qt::CheckState state;
    };
    const Case cases[] = {{form->lvLines, 0, Qt::Checked},
                          {form->lvRules, 0, Qt::Checked},
                          {form->lvTranslateRules, 0, Qt::Unchecked}};
    // The preconditions are checked in a loop of their own, so a wrong starting state stops the
    // test before a mark is changed.
    for (const Case &c : cases) {
        ASSERT_LT(c.row, c.list->topLevelItemCount()) << c.list->objectName().toStdString();
        ASSERT_NE(c.list->topLevelItem(c.row)->checkState(0), c.state);
    }
    for (const Case &c : cases)
        c.list->topLevelItem(c.row)->setCheckState(0, c.state);
    EXPECT_TRUE(form->Modified());
    // ApplySettings is not called in this test. The three flags are read from the server objects,
    // which shows that a check mark is sent straight away.
    Line_var line = ListItemLine(form->lvLines->topLevelItem(0));
    EXPECT_TRUE(line->GetIsOuter());
    EXPECT_TRUE(rule->GetEnabled());
    EXPECT_FALSE(translate->GetEnabled());
}

TEST_F(MainFormTest, UncheckingTheRulesBoxGreysTheRulesAtOnce)
{
    auto form = open();
    Rules_var rules = GetRules();
    rules->SetEnabled(true);
    add<Rule>(rules, "Day");
    form->LoadServerPages();
    // The delete button needs a selected row. Without this selection it would already be disabled
    // and the later check would prove nothing.
    form->lvRules->setCurrentItem(form->lvRules->topLevelItem(0));
    ASSERT_TRUE(form->btnDeleteRule->isEnabled());
    form->cbRulesEnabled->setChecked(false);
    EXPECT_FALSE(form->lvRules->isEnabled());
    // The list's background takes the colour of a button, which is what makes it look greyed.
    EXPECT_EQ(form->lvRules->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Button));
    EXPECT_FALSE(form->btnAddRule->isEnabled());
    EXPECT_FALSE(form->btnDeleteRule->isEnabled());
    EXPECT_TRUE(form->Modified());
    // Unlike the check marks in the rows, this box changes the window alone. The server still has
    // its rules enabled because nothing was applied.
    EXPECT_TRUE(rules->GetEnabled());
}

// AddRule creates the rule and opens its editor. Rejecting the editor must leave the server and
// the list empty and the window unmarked, as if nothing had been started.
TEST_F(MainFormTest, AddingARuleAndCancellingItsEditorLeavesNoRule)
{
    auto form = open();
    Rules_var(GetRules())->SetEnabled(true);
    form->LoadServerPages();
    whenModal<TfrmRuleEdit>([](TfrmRuleEdit *editor) {
        editor->reject();
        return true;
    });
    form->AddRule();
    EXPECT_EQ(Rules_var(GetRules())->GetItemsCount(), 0);
    EXPECT_EQ(form->lvRules->topLevelItemCount(), 0);
    EXPECT_FALSE(form->Modified());
}

TEST_F(MainFormTest, DeleteAsksAndSelectsTheNearestRule)
{
    auto form = open();
    Rules_var rules = GetRules();
    rules->SetEnabled(true);
    add<Rule>(rules, "Day");
    add<Rule>(rules, "Night");
    form->LoadServerPages();
    form->lvRules->setCurrentItem(form->lvRules->topLevelItem(0));
    // The first deletion is answered with no and must change nothing. The second has no preset
    // answer and goes through on the default yes.
    boxes.answers = {mrNo};
    form->DeleteRule();
    EXPECT_EQ(boxes.texts, QStringList{u"Вы действительно хотите удалить правило \"Day\"?"_s});
    EXPECT_EQ(rules->GetItemsCount(), 2);
    EXPECT_FALSE(form->Modified());
    form->DeleteRule();
    EXPECT_EQ(rules->GetItemsCount(), 1);
    EXPECT_EQ(captions(form->lvRules), QStringList{u"Night"_s});
    // "Night" moves from row 1 to row 0 once "Day" is gone, and becomes the current row, so the
    // user can go on without selecting again.
    EXPECT_EQ(form->lvRules->currentItem(), form->lvRules->topLevelItem(0));
    EXPECT_TRUE(form->Modified());

    TranslateRules_var translateRules = GetTranslateRules();
    add<TranslateRule>(translateRules, "City");
    // The rule was added behind the window's back, so its list has to be refilled before the row
    // can be selected.
    form->FillTranslateRulesList();
    form->lvTranslateRules->setCurrentItem(form->lvTranslateRules->topLevelItem(0));
    form->DeleteTranslateRule();
    EXPECT_EQ(boxes.texts.last(), u"Вы действительно хотите удалить правило?"_s);
    EXPECT_EQ(translateRules->GetItemsCount(), 0);
}

TEST_F(MainFormTest, TranslationRulesMoveUpAndDown)
{
    auto form = open();
    TranslateRules_var rules = GetTranslateRules();
    add<TranslateRule>(rules, "A");
    add<TranslateRule>(rules, "B");
    add<TranslateRule>(rules, "C");
    form->LoadServerPages();
    ASSERT_EQ(captions(form->lvTranslateRules), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    form->lvTranslateRules->setCurrentItem(form->lvTranslateRules->topLevelItem(0));
    EXPECT_FALSE(form->btnTranslateRuleUp->isEnabled());
    EXPECT_TRUE(form->btnTranslateRuleDown->isEnabled());
    // False moves the current rule down and true moves it up. A, B, C becomes B, A, C with A still
    // selected; then C, picked from the last row, moves up to give B, C, A.
    form->MoveTranslateRule(false);
    EXPECT_EQ(captions(form->lvTranslateRules), (QStringList{u"B"_s, u"A"_s, u"C"_s}));
    EXPECT_EQ(form->lvTranslateRules->currentItem()->text(0), u"A"_s);
    form->lvTranslateRules->setCurrentItem(form->lvTranslateRules->topLevelItem(2));
    EXPECT_FALSE(form->btnTranslateRuleDown->isEnabled());
    form->MoveTranslateRule(true);
    EXPECT_EQ(captions(form->lvTranslateRules), (QStringList{u"B"_s, u"C"_s, u"A"_s}));
    EXPECT_TRUE(form->Modified());
}

TEST_F(MainFormTest, OperatorsRebuildOnTheirMessageOnlyWithAutomaticRefresh)
{
    auto form = open();
    Operators_var operators = GetOperators();
    form->cbAutoRefreshOperators->setChecked(false);
    Operator_var first = add<Operator>(operators, "Petrova");
    first->SetComputerName("desk-2");
    // The server's notice is handled, and nothing is rebuilt.
    morvane::messages::PostMessage(form->Handle(), WM_CCOPERATORSCHANGED, 0, 0);
    QCoreApplication::sendPostedEvents(form->Handle());
    EXPECT_EQ(form->lvOperators->topLevelItemCount(), 0);

    form->btnRefreshOperators->click();
    ASSERT_EQ(captions(form->lvOperators), QStringList{u"Petrova"_s});
    QTreeWidgetItem *petrova = form->lvOperators->topLevelItem(0);
    EXPECT_EQ(petrova->text(1), u"desk-2"_s);
    EXPECT_EQ(petrova->text(4), u"Готов"_s);

    form->cbAutoRefreshOperators->setChecked(true);
    // With automatic refresh back on, the server's own notice about the deletion has to empty the
    // list without a click.
    operators->DeleteItem(first);
    EXPECT_TRUE(waitFor([&] { return form->lvOperators->topLevelItemCount() == 0; }));
}

TEST_F(MainFormTest, ServerErrorWithoutConnectionAddsASpaceRowAndABalloon)
{
    auto form = open();
    // With the connection cut before the message arrives, the window cannot ask the server for the
    // error text. The row and the balloon then carry a single space in its place.
    DoneCallCenter(CallCenter());
    morvane::messages::PostMessage(form->Handle(), WM_CCSERVERERROR, 0, 0);
    ASSERT_TRUE(waitFor([&] { return form->lvErrorLog->topLevelItemCount() == 1; }));
    QTreeWidgetItem *row = form->lvErrorLog->topLevelItem(0);
    EXPECT_EQ(row->text(0), u" "_s);
    EXPECT_EQ(row->text(1), QDate::currentDate().toString(u"dd.MM.yyyy"_s));
    ASSERT_EQ(tray.balloons.size(), 1);
    EXPECT_TRUE(tray.balloons[0].startsWith(u"Ошибка сервера Call Centre ["_s))
        << tray.balloons[0].toStdString();
    EXPECT_TRUE(tray.balloons[0].endsWith(u"]| |warning|10000"_s)) << tray.balloons[0].toStdString();
    form->btnClearErrors->click();
    EXPECT_EQ(form->lvErrorLog->topLevelItemCount(), 0);
}

TEST_F(MainFormTest, ServersOwnErrorArrivesThroughItsListener)
{
    auto form = open();
    // The counterpart with a live connection: the error is raised on the server itself and the row
    // shows its real text.
    CallCenter().environment->DoError("disk full");
    ASSERT_TRUE(waitFor([&] { return form->lvErrorLog->topLevelItemCount() == 1; }));
    EXPECT_EQ(form->lvErrorLog->topLevelItem(0)->text(0), u"disk full"_s);
}

TEST_F(MainFormTest, WithoutTrayClosingEndsTheProgram)
{
    settings = writeLocalSettings(local.path());
    // Built directly instead of through open(), because that helper creates the window with tray
    // support switched on.
    TfrmTelewardMain form(&tray, false, settings);
    bool ended = false;
    QObject::connect(&form, &TfrmTelewardMain::Terminated, [&] { ended = true; });
    form.show();
    form.close();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(tray.visible);
}

TEST_F(MainFormTest, WithTrayClosingHidesAndTheTrayMenuEndsTheProgram)
{
    auto form = open();
    // Terminated reports the end of the program, so a flag set by that signal tells a real end
    // from a window that was merely hidden.
    bool ended = false;
    QObject::connect(form.get(), &TfrmTelewardMain::Terminated, [&] { ended = true; });
    form->show();
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(ended);
    form->ToggleVisible();
    EXPECT_TRUE(form->isVisible());
    ASSERT_NE(tray.menu, nullptr);
    ASSERT_EQ(tray.menu->actions().size(), 2);
    EXPECT_EQ(tray.menu->defaultAction()->text(), u"Показать/Скрыть"_s);
    // The second menu entry ends the program, and the tray icon has to go with it. The first entry
    // is the default one and shows or hides the window.
    tray.menu->actions()[1]->trigger();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(tray.visible);
}

TEST_F(MainFormTest, HidingStoresThePlacementThatShowingRestores)
{
    auto form = open();
    form->show();
    form->resize(640, 480);
    form->lvRules->setColumnWidth(1, 333);
    form->hide();
    // Size and column width are changed while the window is hidden. Showing it must bring back 640
    // by 480 and 333 in place of 300 by 300 and 50.
    form->resize(300, 300);
    form->lvRules->setColumnWidth(1, 50);
    form->show();
    EXPECT_EQ(form->size(), QSize(640, 480));
    EXPECT_EQ(form->lvRules->columnWidth(1), 333);
}

} // namespace
