// The rule list, the rule dialog, the pattern dialog, the folder picker and the order dialog.
#include "DBEditors.h"
#include "DataGrid.h"
#include "EmailRulesDict.h"
#include "EmailRulesEdit.h"
#include "MailDialogFixture.h"
#include "RuleGroupEdit.h"
#include "RuleOrderEdit.h"
#include "RulePatternEdit.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using mailtest::whenShown;
using morvane::db::DataSet;

namespace {

// Puts the rule list and one rule dialog over the fixture's database. The tests drive the real
// widgets and then read the tables, so they cover the path from a click to the stored row.
class MailRuleDialogsTest : public mailtest::MailDialogTest
{
protected:
    void SetUp() override
    {
        MailDialogTest::SetUp();
        // The account belongs to contact 7, the same owner that addRule gives its rules.
        account = addAccount(7, u"olga@firm.ru"_s, 1);
        email.OpenRules();
        // The window is the parent and deletes the dialog, so the fixture keeps a plain pointer
        // and must not delete it.
        dialog = new TfrmEmailRulesEdit(&window);
        dialog->dsMainEdit->setDataSet(email.cdMailRules);
        // Stands in for the account picker, so a click on the account line opens no further
        // window. The name has angle brackets to show that the line escapes it.
        dialog->PickAccount = [this](qint64 &id, QString &name) {
            id = account;
            name = u"Olga <sales>"_s;
            return true;
        };
        window.EditDialog = dialog;
        // The list and the dialog share one data set, so the dialog edits the row on which the
        // list stands.
        window.dsMain->setDataSet(email.cdMailRules);
        window.show();
    }

    // Runs a command of the rule list and does the test's steps in the dialog that the command
    // opens. The result is the command's own.
    bool run(bool (TdictEmailRules::*command)(), const std::function<void(TfrmEmailRulesEdit &)> &act)
    {
        // Registered before the command starts, because the command comes back only after its
        // dialog has closed.
        whenShown([this, act](QWidget &) {
            act(*dialog);
            // A dialog that refused OK is still open here; without this cancel the command would
            // not return.
            if (dialog->isVisible())
                dialog->btnCancel->click();
        });
        return (window.*command)();
    }

    // Writes a rule past the data set, so a test must refresh the window before it can see the
    // row. With no details the rule counts as entire (isentire 1), with details it gets 0; its
    // action is a move to folder 10.
    qint64 addRule(const QString &name, int order, const std::vector<std::pair<int, QString>> &details = {})
    {
        db().exec(u"INSERT INTO xr_MailRule (name, owner_id, isentire, isaction, folder_id, execorder) "
                  u"VALUES (:n, 7, :e, 1, 10, :o)"_s,
                  {{u"n"_s, name}, {u"e"_s, details.empty() ? 1 : 0}, {u"o"_s, order}});
        // Read before the details are inserted, since those inserts would change the last
        // identity.
        const qint64 id = db().identity();
        for (const auto &[kind, pattern] : details)
            db().exec(u"INSERT INTO xr_MailRuleDetails (rule_id, exectype, pattern) VALUES (:r, :k, :p)"_s,
                      {{u"r"_s, id}, {u"k"_s, kind}, {u"p"_s, pattern}});
        return id;
    }

    QString details(qint64 rule)
    {
        return db()
            .scalar(
                u"SELECT group_concat(exectype || '=' || pattern, '; ') FROM (SELECT exectype, pattern FROM "
                u"xr_MailRuleDetails WHERE rule_id = :r ORDER BY exectype)"_s,
                {{u"r"_s, rule}})
            .toString();
    }

    qint64 account = 0;
    TdictEmailRules window;
    TfrmEmailRulesEdit *dialog = nullptr;
};

} // namespace

TEST_F(MailRuleDialogsTest, PatternDialogSplitsJoinsAndRefusesTheSeparator)
{
    TfrmRulePatternEdit &p = *dialog->frmPattern;
    // The text (...) stands for "no value" in both directions: it loads as an empty list, and an
    // empty list gives it back.
    p.SetPattern(u"(...)"_s);
    EXPECT_EQ(p.lbConditions->count(), 0);
    EXPECT_FALSE(p.btnDeleteEntry->isEnabled());
    EXPECT_EQ(p.Pattern(), u"(...)"_s);

    p.SetPattern(u"sales или info"_s);
    EXPECT_EQ(p.lbConditions->count(), 2);
    // The rows work on one list in turn, so their order matters. AddEntry is called even where the
    // button is disabled, which shows that it refuses blank text and text with the separator by
    // itself.
    const struct
    {
        QString typed;
        bool addable;
        bool hint;
    } entries[] = {
        {u"  "_s, false, false},
        {u"boss или clerk"_s, false, true},
        {u"SALES"_s, true, false}, // already there in another case: not added twice
        {u"  boss@firm.ru "_s, true, false},
    };
    for (const auto &e : entries) {
        SCOPED_TRACE(e.typed.toStdString());
        p.edtCondition->setText(e.typed);
        EXPECT_EQ(p.btnAdd->isEnabled(), e.addable);
        EXPECT_EQ(p.lblSeparatorHint->isVisibleTo(&p), e.hint);
        p.AddEntry();
    }
    // Of the four entries only the last was added, with its outer blanks cut off.
    EXPECT_EQ(p.Pattern(), u"sales или info или boss@firm.ru"_s);
    EXPECT_TRUE(p.edtCondition->text().isEmpty());
    // Row 1 is "info", so the entries on both sides of it remain and are joined again.
    p.lbConditions->setCurrentRow(1);
    p.DeleteEntry();
    EXPECT_EQ(p.Pattern(), u"sales или boss@firm.ru"_s);
}

TEST_F(MailRuleDialogsTest, FolderPickerShowsTheTreeAndRefusesRootOutgoingAndSent)
{
    TfrmRuleGroupEdit &picker = *dialog->frmGroup;
    picker.SetFolders(dialog->Folders(), 0);
    ASSERT_EQ(picker.tvGroups->topLevelItemCount(), 1);
    const QTreeWidgetItem *root = picker.tvGroups->topLevelItem(0);
    EXPECT_EQ(root->text(0), u"Почта"_s);
    EXPECT_EQ(root->childCount(),
              6); // the five system folders and Clients; the private folder of Olga below it
    // Folder 1 is the root, 3 the outgoing and 4 the sent folder; the other ids are allowed
    // targets, the private folder 11 among them.
    const struct
    {
        qint64 id;
        bool accepted;
    } cases[] = {{1, false}, {2, true}, {3, false}, {4, false}, {5, true}, {6, true}, {11, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // The list of shown messages belongs to the fixture and would otherwise carry the refusal
        // of an earlier row into this one.
        boxes.clear();
        qint64 id = c.id;
        QString name;
        whenShown([&](QWidget &) {
            // Fully expanded: the private folder two levels down is visible.
            EXPECT_TRUE(picker.tvGroups->visualItemRect(picker.tvGroups->currentItem()).isValid());
            picker.btnOKClick();
            // After a refusal the picker stays open, and Execute would not return without the
            // cancel.
            if (picker.isVisible())
                picker.btnCancel->click();
        });
        EXPECT_EQ(picker.Execute(dialog->Folders(), id, name), c.accepted);
        EXPECT_EQ(boxes, c.accepted ? QStringList{} : QStringList{u"This folder cannot be chosen."_s});
        // A refused choice must leave the caller's id as it was; an accepted one gives back the
        // folder that was preselected.
        EXPECT_EQ(id, c.id);
    }
}

TEST_F(MailRuleDialogsTest, LinesEscapeTheirTextsAndChooseTheirMode)
{
    TfrmEmailRulesEdit &d = *dialog;
    d.ResetParams();
    // The link target is the number of the parameter, so a click on the line can be led back to
    // it: 4 for the subject, 1 for "To", 9 for the account.
    EXPECT_EQ(d.LineHtml(rpSubject), u"Subject contains <a href=\"4\">(...)</a>"_s);
    d.SetParam(rpSubject, u"<b>\"R&D\"</b>"_s);
    EXPECT_EQ(d.LineHtml(rpSubject),
              u"Subject contains <a href=\"4\">&lt;b&gt;&quot;R&amp;D&quot;&lt;/b&gt;</a>"_s);
    EXPECT_EQ(d.LineHtml(rpTo), u"Field &quot;To&quot; contains <a href=\"1\">(...)</a>"_s);
    EXPECT_TRUE(d.rbApplyWhere->isChecked());

    // Goes through the PickAccount function from SetUp, which hands over both the id and the name.
    d.ParamClicked(rpAccount);
    EXPECT_EQ(d.AccountId, account);
    EXPECT_EQ(d.LineHtml(rpAccount), u"Received via account <a href=\"9\">Olga &lt;sales&gt;</a>"_s);
    // Choosing "all messages" drops the conditions, the account included, so a rule cannot apply
    // to everything and still carry a condition.
    d.rbApplyAll->click();
    for (int param : {rpTo, rpCopy, rpFrom, rpSubject, rpText, rpAccount})
        EXPECT_FALSE(d.ParamSet(param)) << param;
    EXPECT_EQ(d.AccountId, 0);

    // Chosen first so that the next call has something to switch: giving an action a value checks
    // that action and moves the mode back to running actions. Choosing this mode again clears
    // both.
    d.rbDoNotDownload->click();
    d.SetParam(rpForward, u"boss@firm.ru"_s);
    EXPECT_TRUE(d.ActionChecked(rpForward));
    EXPECT_TRUE(d.rbRunActions->isChecked());
    d.rbDoNotDownload->click();
    EXPECT_FALSE(d.ActionChecked(rpForward));
    EXPECT_FALSE(d.ParamSet(rpForward));
}

TEST_F(MailRuleDialogsTest, OkRefusesMissingConditionsActionsAndName)
{
    // The rows before the last are refused and cancelled, so they must store nothing. The last row
    // needs no action because it drops the mail.
    const struct
    {
        const char *name;
        std::function<void(TfrmEmailRulesEdit &)> set;
        const char *refusal; // nullptr: the dialog closes
    } cases[] = {
        {"conditions chosen, none set", [](TfrmEmailRulesEdit &d) { d.rbApplyWhere->click(); },
         "Please set at least one condition of the rule."},
        {"no action checked", [](TfrmEmailRulesEdit &) {},
         "Please set at least one action and the value of every checked action."},
        {"a checked action without value",
         [](TfrmEmailRulesEdit &d) {
             // One complete action does not make up for another that is checked but has no value.
             d.SetParam(rpForward, u"a@b.ru"_s);
             d.SetActionChecked(rpTemplate, true);
         },
         "Please set at least one action and the value of every checked action."},
        {"no name",
         [](TfrmEmailRulesEdit &d) {
             // Empties the name that the loop typed before calling this step.
             d.edtRuleName->selectAll();
             QTest::keyClick(d.edtRuleName, Qt::Key_Backspace);
             d.SetParam(rpForward, u"a@b.ru"_s);
         },
         "Please fill in the field \"Rule name\"."},
        {"dropping all mail", [](TfrmEmailRulesEdit &d) { d.rbDoNotDownload->click(); }, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        run(&TdictEmailRules::AddRecord, [&](TfrmEmailRulesEdit &d) {
            QTest::keyClicks(d.edtRuleName, u"Rule"_s);
            c.set(d);
            d.btnOK->click();
            // Visibility tells a refusal from a success: a refusing dialog stays open for
            // correction, and run then cancels it.
            EXPECT_EQ(d.isVisible(), c.refusal != nullptr);
            EXPECT_EQ(boxes, c.refusal ? QStringList{QString::fromUtf8(c.refusal)} : QStringList{});
        });
        // A refused or cancelled dialog leaves no request to write details behind.
        EXPECT_FALSE(email.SaveRuleDetails);
    }
    // The one stored rule is the row that drops mail: no actions (isaction 0) and valid for the
    // entire mail (isentire 1).
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM xr_MailRule WHERE isaction = 0 AND isentire = 1 AND owner_id = 7"_s), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailRule"_s), 1);
}

TEST_F(MailRuleDialogsTest, NewRuleIsStoredWithItsDetailsAndFolder)
{
    ASSERT_TRUE(run(&TdictEmailRules::AddRecord, [&](TfrmEmailRulesEdit &d) {
        QTest::keyClicks(d.edtRuleName, u"Sales"_s);
        // Each whenShown is set up right before the click that opens the inner dialog, since
        // ParamClicked waits there until that dialog closes.
        whenShown([&](QWidget &) {
            TfrmEmailRulesEdit &rules = *dialog;
            TfrmRulePatternEdit &p = *rules.frmPattern;
            QTest::keyClicks(p.edtCondition, u"sales"_s);
            p.AddEntry();
            QTest::keyClicks(p.edtCondition, u"info"_s);
            p.AddEntry();
            p.btnOK->click();
        });
        d.ParamClicked(rpTo);
        d.ParamClicked(rpAccount);
        whenShown([&](QWidget &) {
            TfrmRuleGroupEdit &picker = *dialog->frmGroup;
            // The search has to be recursive, as the folder lies two levels below the root.
            const auto found =
                picker.tvGroups->findItems(u"Key <clients>"_s, Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1);
            picker.tvGroups->setCurrentItem(found.first());
            picker.btnOK->click();
        });
        d.ParamClicked(rpFolder);
        EXPECT_TRUE(d.ActionChecked(rpFolder));
        d.SetParam(rpForward, u"boss@firm.ru"_s);
        d.chFinal->click();
        d.btnOK->click();
    }));
    const auto rule = db().query(u"SELECT * FROM xr_MailRule"_s);
    ASSERT_EQ(rule.rows.size(), 1u);
    EXPECT_EQ(rule.value(0, u"name"_s).toString(), u"Sales"_s);
    EXPECT_EQ(rule.value(0, u"owner_id"_s).toInt(), 7);
    EXPECT_EQ(rule.value(0, u"isentire"_s).toInt(), 0);
    EXPECT_EQ(rule.value(0, u"isaction"_s).toInt(), 1);
    EXPECT_EQ(rule.value(0, u"isfinal"_s).toInt(), 1);
    EXPECT_EQ(rule.value(0, u"enabled"_s).toInt(), 1);
    // Folder and account live in columns of the rule itself, while the text conditions and the
    // forward address become rows of the details table.
    EXPECT_EQ(rule.value(0, u"folder_id"_s).toInt(), 11);
    EXPECT_EQ(rule.value(0, u"account_id"_s).toLongLong(), account);
    EXPECT_TRUE(rule.value(0, u"template_id"_s).isNull());
    // A new rule gets no place in the order; the order dialog is what numbers rules.
    EXPECT_TRUE(rule.value(0, u"execorder"_s).isNull());
    EXPECT_EQ(details(rule.value(0, u"id"_s).toLongLong()), u"1=sales или info; 8=boss@firm.ru"_s);
}

TEST_F(MailRuleDialogsTest, EditLoadsTheRuleAndRewritesItsDetails)
{
    const qint64 id = addRule(u"Support"_s, 1, {{rdSubject, u"help"_s}, {rdForward, u"desk@firm.ru"_s}});
    // addRule leaves the account empty, so it is added here to show that the dialog loads and
    // keeps it.
    db().exec(u"UPDATE xr_MailRule SET account_id = :a WHERE id = :id"_s, {{u"a"_s, account}, {u"id"_s, id}});
    window.RefreshKeepPosition();
    ASSERT_TRUE(run(&TdictEmailRules::EditRecord, [&](TfrmEmailRulesEdit &d) {
        EXPECT_TRUE(d.rbApplyWhere->isChecked());
        EXPECT_EQ(d.ParamText(rpSubject), u"help"_s);
        // A loaded rule shows the account's address from the database, not the name that the
        // PickAccount function would give.
        EXPECT_EQ(d.ParamText(rpAccount), u"olga@firm.ru"_s);
        EXPECT_EQ(d.ParamText(rpFolder), u"Clients"_s);
        EXPECT_TRUE(d.ActionChecked(rpFolder));
        EXPECT_TRUE(d.ActionChecked(rpForward));
        EXPECT_FALSE(d.ActionChecked(rpTemplate));
        EXPECT_EQ(d.ParamText(rpTemplate), u"(...)"_s);
        d.SetParam(rpFrom, u"client.ru"_s);
        d.SetActionChecked(rpFolder, false);
        d.btnOK->click();
    }));
    // The new condition joins the two loaded ones, so saving an edited rule loses none of the
    // details left untouched.
    EXPECT_EQ(details(id), u"3=client.ru; 4=help; 8=desk@firm.ru"_s);
    // Unchecking the folder action must clear the column, or the rule would go on moving mail.
    EXPECT_TRUE(db().scalar(u"SELECT folder_id FROM xr_MailRule WHERE id = :id"_s, {{u"id"_s, id}}).isNull());
    EXPECT_EQ(
        db().scalar(u"SELECT account_id FROM xr_MailRule WHERE id = :id"_s, {{u"id"_s, id}}).toLongLong(),
        account);
}

TEST_F(MailRuleDialogsTest, DisabledRuleDisablesTheDialogsOtherControls)
{
    addRule(u"Off"_s, 1, {{rdText, u"spam"_s}});
    // Sets the column to null, as a row might have it that never got a value.
    db().exec(u"UPDATE xr_MailRule SET enabled = NULL"_s);
    window.RefreshKeepPosition();
    run(&TdictEmailRules::EditRecord, [&](TfrmEmailRulesEdit &d) {
        // No value counts as enabled.
        EXPECT_TRUE(d.chEnabled->isChecked());
        EXPECT_TRUE(d.pnlConditions->isEnabled());
        d.chEnabled->click();
        for (QWidget *w : std::initializer_list<QWidget *>{d.edtRuleName, d.rbApplyAll, d.pnlConditions,
                                                           d.pnlActions, d.chFinal, d.mmDescription})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // This box must stay usable, or a disabled rule could not be enabled again.
        EXPECT_TRUE(d.chEnabled->isEnabled());
        d.ParamClicked(rpText); // a disabled dialog opens no picker
        EXPECT_EQ(d.ParamText(rpText), u"spam"_s);
        d.btnOK->click();
    });
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailRule WHERE enabled = 0"_s), 1);
}

TEST_F(MailRuleDialogsTest, CopyWritesItsOwnDetailsAndDeleteTakesThemAlong)
{
    const qint64 source = addRule(u"Support"_s, 1, {{rdSubject, u"help"_s}});
    window.RefreshKeepPosition();
    ASSERT_TRUE(run(&TdictEmailRules::CopyRecord, [&](TfrmEmailRulesEdit &d) {
        d.edtRuleName->selectAll();
        QTest::keyClicks(d.edtRuleName, u"Support copy"_s);
        d.btnOK->click();
    }));
    const qint64 copy = db().scalar(u"SELECT id FROM xr_MailRule WHERE name = 'Support copy'"_s).toLongLong();
    // A failed lookup gives 0, so this also proves that the copy exists before its id is used.
    ASSERT_GT(copy, source);
    EXPECT_EQ(details(copy), u"4=help"_s);
    EXPECT_EQ(details(source), u"4=help"_s);

    // Answers the question that comes before the delete.
    answer = mrYes;
    // DeleteRecord takes the current row, so the list must stand on the copy and not on the
    // source.
    ASSERT_TRUE(email.cdMailRules->locate(u"id"_s, copy));
    EXPECT_TRUE(window.DeleteRecord());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailRuleDetails WHERE rule_id = "_s + QString::number(copy)),
              0);
    EXPECT_EQ(details(source), u"4=help"_s);
}

TEST_F(MailRuleDialogsTest, OrderDialogNumbersTheRulesAndKeepsTheCurrentOne)
{
    const qint64 a = addRule(u"A"_s, 1, {{rdFrom, u"a"_s}});
    window.RefreshKeepPosition();
    EXPECT_FALSE(window.pnlOrder->isVisibleTo(&window)); // one rule: nothing to order
    const qint64 b = addRule(u"B"_s, 2);
    const qint64 c = addRule(u"C"_s, 3);
    window.RefreshKeepPosition();
    EXPECT_TRUE(window.pnlOrder->isVisibleTo(&window));
    ASSERT_TRUE(email.cdMailRules->locate(u"id"_s, c));
    // A rule dialog that asked for details before leaves them alone here.
    email.SaveRuleDetails = true;
    // An empty list together with the request flag would wipe the details of a rule that is
    // posted; the last check sees that rule A still has "3=a".
    email.RuleDetailsToSave = {};
    whenShown([&](QWidget &) {
        TfrmRuleOrderEdit &order = *window.frmOrder;
        // The dialog starts at the first rule, although the list behind it stands on C.
        EXPECT_EQ(order.lbRules->currentRow(), 0);
        order.MoveUp(); // the first stays first
        order.MoveDown();
        // A moved down once changes A, B, C into B, A, C, and the selection goes with the moved
        // rule.
        EXPECT_EQ(order.Order(), (QList<qint64>{b, a, c}));
        EXPECT_EQ(order.lbRules->currentItem()->text(), u"A"_s);
        order.lbRules->setCurrentRow(2);
        order.MoveDown(); // the last stays last
        order.btnOK->click();
    });
    window.ChangeOrder();
    EXPECT_EQ(
        db().scalar(u"SELECT group_concat(name, '') FROM (SELECT name FROM xr_MailRule ORDER BY execorder)"_s)
            .toString(),
        u"BAC"_s);
    // Numbering the rules must not lose the user's place: the list still stands on C afterwards.
    EXPECT_EQ(email.cdMailRules->field(u"id"_s).asLargeInt(), c);
    EXPECT_EQ(details(a), u"3=a"_s);
}
