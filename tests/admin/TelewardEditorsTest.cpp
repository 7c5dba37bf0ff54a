/*
 * Drives the administrator's editors for rules, rule actions, number translation and contact
 * groups, and checks what they show, refuse and store. Most tests create objects on a real server
 * process, open an editor on them, set its widgets directly and call accept or reject, then read
 * the server object again. The group picker tests need no server and work on a database file of
 * their own. Message boxes are answered by a double that records their texts, so a refusal is seen
 * as one recorded text and a dialog that is not accepted.
 */
#include "ContactGroupForm.h"
#include "RuleActionEditForm.h"
#include "RuleEditForm.h"
#include "TelewardFixture.h"
#include "TelewardRoutines.h"
#include "TranslateRuleEditForm.h"

#include "DbError.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace teleward_test;

namespace {

// The server member is built before SetUp runs, so its port is already in CallCenterPorts[1] when
// the connection is made. Members go in reverse order, so the boxes are still answered during the
// test body but not while the server shuts down.
class EditorsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The call centre has to be initialised first, since connectDatabase reaches the server
        // through it.
        InitCallCenter(1, u"127.0.0.1"_s, CallCenter());
        connectDatabase();
    }

    // Creates an item in a server container and names it. The container answers a textual
    // reference, which is resolved to an object and narrowed to the wanted interface. The _var
    // holders release the string and the intermediate object, and the caller owns the returned
    // one.
    template <class Interface, class Container>
    typename Interface::_var_type add(Container container, const char *name)
    {
        CORBA::String_var reference = container->CreateItemReference(true);
        typename Interface::_var_type item =
            Interface::_narrow(CORBA::Object_var(ReferenceToObject(QString::fromUtf8(reference.in()))));
        item->SetObjectName(name);
        return item;
    }

    // The server's line of that name.
    Line_var line(const char *name)
    {
        Lines_var lines = GetLines();
        // Narrowing gives a reference of its own, so the untyped item can be released at the end
        // of the statement.
        return Line::_narrow(ContainerItem_var(lines->GetItemByName(name)));
    }

    ServerHost server;
    Boxes boxes;
};

// Covers the three states of a line in the list: held by another rule, held by the edited rule,
// and free.
TEST_F(EditorsTest, RuleEditorMovesACheckedLineAndFreesAnUncheckedOne)
{
    Rules_var rules = GetRules();
    Rule_var day = add<Rule>(rules, "Day");
    Rule_var night = add<Rule>(rules, "Night");
    // Hall starts with the other rule and Reception with the edited one, so a single accept has to
    // take one line over and let the other go.
    line("Hall")->SetRuleID(night->GetID());
    line("Reception")->SetRuleID(day->GetID());

    TfrmRuleEdit editor(day);
    EXPECT_EQ(editor.windowTitle(), u"Редактировние правила"_s);
    EXPECT_EQ(editor.edName->text(), u"Day"_s);
    ASSERT_EQ(editor.lvLines->topLevelItemCount(), 2);
    // Hall is expected above Reception although the device file lists Reception first.
    QTreeWidgetItem *hall = editor.lvLines->topLevelItem(0);
    QTreeWidgetItem *reception = editor.lvLines->topLevelItem(1);
    EXPECT_EQ(hall->text(0), u"Hall"_s);
    EXPECT_EQ(hall->text(1), u"Night"_s);
    EXPECT_EQ(hall->checkState(0), Qt::Unchecked);
    EXPECT_EQ(hall->foreground(0).color(), QColor(Qt::gray));
    EXPECT_EQ(reception->checkState(0), Qt::Checked);
    EXPECT_EQ(reception->foreground(0).color(), QColor(Qt::blue));

    // Both ticks are swapped before accepting. Hall then leaves Night for Day, and Reception ends
    // with rule id -1, which stands for no rule.
    hall->setCheckState(0, Qt::Checked);
    reception->setCheckState(0, Qt::Unchecked);
    editor.edName->setText(u"Day shift"_s);
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(line("Hall")->GetRuleID(), day->GetID());
    EXPECT_EQ(line("Reception")->GetRuleID(), -1);
    CORBA::String_var name = day->GetObjectName();
    EXPECT_EQ(QString::fromUtf8(name.in()), u"Day shift"_s);

    // A fresh editor reads the lines from the server again, which shows how a freed line looks: a
    // single space in place of a rule name, and dark green.
    TfrmRuleEdit again(day);
    EXPECT_EQ(again.lvLines->topLevelItem(1)->text(1), u" "_s);
    EXPECT_EQ(again.lvLines->topLevelItem(1)->foreground(0).color(), QColor(Qt::darkGreen));
}

TEST_F(EditorsTest, RuleEditorRefusesAnEmptyNameAndCancelKeepsADeletedAction)
{
    Rules_var rules = GetRules();
    Rule_var rule = add<Rule>(rules, "Day");
    RuleAction_var action = add<RuleAction>(rule, "");
    action->SetActionType(PhoneNumber);
    action->SetPhoneNumber("200");
    RuleAction_var group = add<RuleAction>(rule, "");
    group->SetActionType(Group);
    // Group 4 is Склад in the fixture's database. The expected text holds that name, so the editor
    // has to look the id up there.
    group->SetGroupID(4);

    TfrmRuleEdit editor(rule);
    ASSERT_EQ(editor.lvActions->topLevelItemCount(), 2);
    EXPECT_EQ(editor.lvActions->topLevelItem(0)->text(0), u"Переводить на номер телефона: \"200\""_s);
    EXPECT_EQ(editor.lvActions->topLevelItem(1)->text(0), u"Переводить в группу операторов: \"Склад\""_s);
    // An empty name stops accept with one message and leaves the dialog unaccepted, so the same
    // editor can be used for the steps below.
    editor.edName->clear();
    editor.accept();
    EXPECT_EQ(boxes.texts, QStringList{u"Необходимо указать наименование правила."_s});
    EXPECT_NE(editor.result(), QDialog::Accepted);

    editor.lvActions->setCurrentItem(editor.lvActions->topLevelItem(0));
    // The first of two actions can move down but not up.
    EXPECT_FALSE(editor.btnUp->isEnabled());
    EXPECT_TRUE(editor.btnDown->isEnabled());
    // Deleting takes effect on the server at once and reject does not bring the action back: the
    // count goes from 2 to 1. The cleared name is different, as it is written by a successful
    // accept, so the rule is still called Day.
    editor.DeleteAction();
    editor.reject();
    EXPECT_EQ(rule->GetItemsCount(), 1);
    CORBA::String_var name = rule->GetObjectName();
    EXPECT_EQ(QString::fromUtf8(name.in()), u"Day"_s);
}

TEST_F(EditorsTest, ActionEditorRefusesAPhoneOfSpacesAndStoresTheFieldsOfAManagerAction)
{
    Rules_var rules = GetRules();
    Rule_var rule = add<Rule>(rules, "Day");
    RuleAction_var action = add<RuleAction>(rule, "");
    action->SetActionType(PhoneNumber);
    action->SetGroupID(2);
    action->SetEnabled(true);

    TfrmRuleActionEdit editor(action);
    // Loads the fields directly, so the dialog need not be shown and no waiting is needed.
    editor.LoadFields();
    EXPECT_TRUE(editor.rbPhoneNumber->isChecked());
    EXPECT_EQ(editor.edGroup->text(), u"Продажи"_s);
    // The field that belongs to the chosen type has the normal background, and the group field,
    // not used by a phone action, is grey.
    EXPECT_EQ(editor.edPhoneNumber->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(editor.edGroup->palette().color(QPalette::Base), QColor(0xE4, 0xE4, 0xE4));
    // Three spaces count as no number for a phone action.
    editor.edPhoneNumber->setText(u"   "_s);
    editor.accept();
    EXPECT_EQ(boxes.texts, QStringList{u"Необходимо указать номер телефона."_s});
    EXPECT_NE(editor.result(), QDialog::Accepted);

    // With the manager type the phone and the group are not used, yet both are stored. The phone
    // keeps its outer spaces, so the blank check above does not trim what is saved.
    editor.rbManager->setChecked(true);
    editor.edPhoneNumber->setText(u" 12 "_s);
    editor.cbEnabled->setChecked(false);
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(action->GetActionType(), Manager);
    CORBA::String_var phone = action->GetPhoneNumber();
    EXPECT_EQ(QString::fromUtf8(phone.in()), u" 12 "_s);
    EXPECT_EQ(action->GetGroupID(), 2);
    EXPECT_FALSE(action->GetEnabled());
}

TEST_F(EditorsTest, ActionEditorWantsAGroupForTheGroupType)
{
    Rules_var rules = GetRules();
    Rule_var rule = add<Rule>(rules, "Day");
    RuleAction_var action = add<RuleAction>(rule, "");
    action->SetGroupID(-1);
    TfrmRuleActionEdit editor(action);
    editor.show();
    // A shown editor loads its fields later from the event loop. Setting the radio button before
    // that could be undone by the load.
    ASSERT_TRUE(waitFor([&] { return editor.FieldsLoaded(); }));
    // No type was set on the action, and a new one shows as a manager action.
    EXPECT_TRUE(editor.rbManager->isChecked());
    editor.rbGroup->setChecked(true);
    editor.accept();
    EXPECT_EQ(boxes.texts, QStringList{u"Необходимо указать группу операторов."_s});
    EXPECT_NE(editor.result(), QDialog::Accepted);
}

TEST(TelewardMaskChecks, CodesGiveTheirTextsAndOthersRefuseSilently)
{
    // Codes 1 to 5 have texts. The neighbours 0 and 6 check that both ends of the range give an
    // empty string.
    const std::pair<int, QString> texts[] = {
        {1, u"Маска номера телефона может состоять только из цифр, 'X', '*', 'W', 'P' и 'T'."_s},
        {2, u"Маска номера телефона не может содержать более одного знака '*'."_s},
        {3, u"Маска номера телефона не может одновременно содержать знак 'X' и '*'."_s},
        {4, u"Обе маски телефонов должны содержать одинаковое количество знаков '*'."_s},
        {5, u"Обе маски телефонов должны содержать одинаковое количество знаков 'X'."_s},
        {0, QString()},
        {6, QString()}};
    for (const auto &[code, text] : texts)
        EXPECT_EQ(TranslateRuleCheckErrorText(code), text) << code;
    // This test has no fixture, so it installs its own message box double before the first call
    // that may open a box.
    Boxes boxes;
    EXPECT_TRUE(TranslateRuleCheckPassed(NoError));
    // A code without a text still refuses, but opens no box.
    EXPECT_FALSE(TranslateRuleCheckPassed(static_cast<TranslateRuleCheckError>(7)));
    EXPECT_TRUE(boxes.texts.isEmpty());
    // This error has code 3, as the comparison with the text of 3 shows.
    EXPECT_FALSE(TranslateRuleCheckPassed(IncorrectXMulsMix));
    EXPECT_EQ(boxes.texts, QStringList{TranslateRuleCheckErrorText(3)});
}

TEST_F(EditorsTest, TranslationEditorChecksInOrderAndWritesWhenAllPass)
{
    TranslateRules_var rules = GetTranslateRules();
    TranslateRule_var rule = add<TranslateRule>(rules, "City");
    TfrmTranslateRuleEdit editor(rule);
    editor.show();
    // One refused input: the three fields, the expected message, and the edit that should have the
    // focus afterwards, given as a pointer to member.
    struct Case
    {
        QString name, oldMask, newMask, message;
        QLineEdit *TfrmTranslateRuleEdit::*focus;
    };
    // The order of the checks shows in the rows. With 8X and ** the counts of X differ as well (1
    // and 0), but the second * is reported first, with code 2. With 8XX and X the counts are 2 and
    // 1, which gives code 5.
    const Case cases[] = {
        {u""_s, u"8X"_s, u"X"_s, u"Необходимо указать наименование правила."_s,
         &TfrmTranslateRuleEdit::edName},
        {u"City"_s, u""_s, u"X"_s, u"Необходимо указать шаблон номера телефона."_s,
         &TfrmTranslateRuleEdit::edOldMask},
        {u"City"_s, u"8X"_s, u""_s, u"Необходимо указать применяемое правило."_s,
         &TfrmTranslateRuleEdit::edNewMask},
        {u"City"_s, u"8A"_s, u"X"_s, TranslateRuleCheckErrorText(1), &TfrmTranslateRuleEdit::edOldMask},
        {u"City"_s, u"8X"_s, u"**"_s, TranslateRuleCheckErrorText(2), &TfrmTranslateRuleEdit::edNewMask},
        {u"City"_s, u"8XX"_s, u"X"_s, TranslateRuleCheckErrorText(5), &TfrmTranslateRuleEdit::edName},
    };
    for (const Case &c : cases) {
        boxes.texts.clear();
        editor.edName->setText(c.name);
        editor.edOldMask->setText(c.oldMask);
        editor.edNewMask->setText(c.newMask);
        // The focus starts on the name each time, so a move to a mask field is the editor's doing.
        // A mismatch between the two masks belongs to neither field, and there the focus stays on
        // the name.
        editor.edName->setFocus();
        editor.accept();
        EXPECT_EQ(boxes.texts, QStringList{c.message})
            << c.oldMask.toStdString() << " " << c.newMask.toStdString();
        EXPECT_EQ(editor.focusWidget(), editor.*c.focus) << c.message.toStdString();
        EXPECT_NE(editor.result(), QDialog::Accepted);
    }
    // None of the refused attempts wrote anything: the server's mask is still empty.
    CORBA::String_var unchanged = rule->GetOldMask();
    EXPECT_EQ(QString::fromUtf8(unchanged.in()), QString());

    boxes.texts.clear();
    // The name is still City from the last case. 8X and 7X have one X each and no *, so all checks
    // pass.
    editor.edOldMask->setText(u"8X"_s);
    editor.edNewMask->setText(u"7X"_s);
    editor.cbEnabled->setChecked(true);
    editor.accept();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    CORBA::String_var oldMask = rule->GetOldMask();
    CORBA::String_var newMask = rule->GetNewMask();
    EXPECT_EQ(QString::fromUtf8(oldMask.in()), u"8X"_s);
    EXPECT_EQ(QString::fromUtf8(newMask.in()), u"7X"_s);
    EXPECT_TRUE(rule->GetEnabled());
}

// The picker reads the group table straight from a database file, so a temporary folder is all
// that these tests need.
class PickerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        file = QDir(folder.path()).filePath(u"crm.db"_s);
        writeGroupDatabase(file);
    }

    QTemporaryDir folder;
    QString file;
    Boxes boxes;
};

// Group 4 lies on the third level, under 2, which is under 1, so finding it current also shows
// that the given id is searched for below the top.
TEST_F(PickerTest, ShowsTheTreeExpandedWithoutFilterGroupsAndTheGivenGroupCurrent)
{
    TfrmContactGroup picker(u"Provider=SQLite;Data Source="_s + file, 4);
    EXPECT_EQ(picker.windowTitle(), u"Выбор группы"_s);
    QTreeWidget *tree = picker.tlGroups;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem *all = tree->topLevelItem(0);
    EXPECT_EQ(all->text(0), u"Все"_s);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), u"Личная"_s);
    // The private group has an image of its own.
    EXPECT_NE(tree->topLevelItem(1)->icon(0).pixmap(16).toImage(), all->icon(0).pixmap(16).toImage());
    ASSERT_EQ(all->childCount(), 1);
    EXPECT_EQ(all->child(0)->text(0), u"Продажи"_s);
    ASSERT_EQ(all->child(0)->childCount(), 1);
    EXPECT_EQ(all->child(0)->child(0)->text(0), u"Склад"_s);
    EXPECT_TRUE(all->isExpanded());
    EXPECT_TRUE(all->child(0)->isExpanded());
    // The search covers all levels, so the filter group is not merely missing from its parent.
    EXPECT_TRUE(tree->findItems(u"Фильтр"_s, Qt::MatchRecursive).isEmpty());
    EXPECT_EQ(picker.CurrentGroupID(), 4);
    picker.accept();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

TEST_F(PickerTest, OkWithoutAGroupWarnsAndCancelAlwaysCloses)
{
    // No group has the id 77, so nothing is current at the start.
    TfrmContactGroup picker(u"Provider=SQLite;Data Source="_s + file, 77);
    picker.show();
    // A tree that receives the focus may make its first row current. That must not count as a
    // pick, so the id is checked after the events have run.
    picker.tlGroups->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(picker.CurrentGroupID(), -1);
    picker.accept();
    EXPECT_EQ(boxes.texts, QStringList{u"Необходимо выбрать группу."_s});
    EXPECT_NE(picker.result(), QDialog::Accepted);
    picker.reject();
    EXPECT_EQ(picker.result(), QDialog::Rejected);
}

// SQLite normally creates a file that it is asked to open, so the test looks at the disk as well
// as at the exception. The group passed by reference must keep its value of 3.
TEST_F(PickerTest, MissingFileIsAnErrorAndNoDatabaseIsMade)
{
    const QString missing = QDir(folder.path()).filePath(u"none.db"_s);
    int group = 3;
    EXPECT_THROW(SelectContactGroup(u"Provider=SQLite;Data Source="_s + missing, group),
                 morvane::db::DbError);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(group, 3);
}

TEST_F(EditorsTest, GroupButtonWithADatabaseThatCannotBeOpenedShowsItsErrorAndKeepsTheGroup)
{
    Rules_var rules = GetRules();
    Rule_var rule = add<Rule>(rules, "Day");
    RuleAction_var action = add<RuleAction>(rule, "");
    action->SetGroupID(2);
    TfrmRuleActionEdit editor(action);
    editor.LoadFields();
    const QString missing = server.folder.path() + u"/missing.db"_s;
    // The connection string changes after the fields were loaded, so the group's name was still
    // read from the good database and just the picker meets the missing file.
    Database_var(GetDatabase())
        ->SetConnectionString((u"Provider=SQLite;Data Source="_s + missing).toUtf8().constData());
    editor.SelectGroup();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.types[0], mtError);
    // The message has to name the file that could not be opened.
    EXPECT_TRUE(boxes.texts[0].contains(missing)) << boxes.texts[0].toStdString();
    EXPECT_EQ(editor.GroupID(), 2);
    EXPECT_EQ(editor.edGroup->text(), u"Продажи"_s);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(EditorsTest, GroupButtonTakesThePickedGroup)
{
    Rules_var rules = GetRules();
    Rule_var rule = add<Rule>(rules, "Day");
    RuleAction_var action = add<RuleAction>(rule, "");
    TfrmRuleActionEdit editor(action);
    editor.LoadFields();
    // The handler is set up first because SelectGroup does not return until the dialog closes.
    // Answering false while the group is not in the tree makes the timer try again.
    whenModal<TfrmContactGroup>([](TfrmContactGroup *picker) {
        const auto found = picker->tlGroups->findItems(u"Склад"_s, Qt::MatchRecursive);
        if (found.isEmpty())
            return false;
        picker->tlGroups->setCurrentItem(found.first());
        picker->accept();
        return true;
    });
    editor.SelectGroup();
    EXPECT_EQ(editor.GroupID(), 4);
    EXPECT_EQ(editor.edGroup->text(), u"Склад"_s);
    // Picking a group also switches the action to the group type, so accept stores both without a
    // further click.
    EXPECT_TRUE(editor.rbGroup->isChecked());
    editor.accept();
    EXPECT_EQ(action->GetActionType(), Group);
    EXPECT_EQ(action->GetGroupID(), 4);
}

} // namespace
