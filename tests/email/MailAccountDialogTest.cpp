// The account dictionary and dialog: defaults, the security choice, the login switches, the
// passwords in the keyring and the refusals.
#include "DBEditors.h"
#include "DBImageComboBox.h"
#include "DataGrid.h"
#include "MailAccountDict.h"
#include "MailAccountEdit.h"
#include "MailDialogFixture.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using mailtest::whenShown;
using morvane::db::DataSet;

namespace {

// Puts the account list and its dialog on one data set, so the dialog edits whichever record is
// current in the list, and drives both through key presses and clicks.
class MailAccountDialogTest : public mailtest::MailDialogTest
{
protected:
    void SetUp() override
    {
        MailDialogTest::SetUp();
        // The accounts are opened before the data sources are attached and the window is shown.
        email.OpenAccounts();
        dialog = new TfrmMailAcountEdit(&window);
        dialog->dsMainEdit->setDataSet(email.cdAccount);
        window.EditDialog = dialog;
        window.dsMain->setDataSet(email.cdAccount);
        window.show();
    }

    // Runs the dialog from the window's command; act fills it and presses OK (or leaves it).
    bool run(bool (TdictMailAcount::*command)(), const std::function<void(TfrmMailAcountEdit &)> &act)
    {
        // The action is set up before the command starts, because the command returns only when
        // the dialog is done with.
        whenShown([this, act](QWidget &) {
            act(*dialog);
            // A dialog the action left open is cancelled; otherwise the command would never
            // return. Tests that never press OK, or whose OK is refused, rely on this.
            if (dialog->isVisible())
                dialog->btnCancel->click();
        });
        return (window.*command)();
    }

    // Sends key presses instead of setting the text, so the editors react as they do to a user. It
    // is static so that table lambdas without captures can call it.
    static void type(QWidget *editor, const QString &text)
    {
        editor->setFocus();
        QTest::keyClicks(editor, text);
    }

    // Fills just enough for OK to be accepted without a login for sending. Tests add only the
    // field they are about.
    void fillRequired(TfrmMailAcountEdit &d, const QString &address)
    {
        type(d.edtSenderName, u"Olga"_s);
        type(d.edtSenderAddr, address);
        type(d.edtPOP3Server, u"pop.firm.ru"_s);
        type(d.edtPOP3User, u"olga"_s);
        type(d.edtSMTPServer, u"smtp.firm.ru"_s);
    }

    // Reads the stored row directly, past the open data set, so it shows what was really posted.
    // The column name is joined in because it cannot be bound as a parameter.
    QVariant column(qint64 account, const QString &name)
    {
        return db().scalar(u"SELECT "_s + name + u" FROM xr_MailAccount WHERE id = :id"_s,
                           {{u"id"_s, account}});
    }

    // The accounts window whose commands the tests run; the dialog is attached to it in SetUp.
    TdictMailAcount window;
    TfrmMailAcountEdit *dialog = nullptr;
};

} // namespace

TEST_F(MailAccountDialogTest, NewAccountWithDefaultsSecurityAndPasswordsInTheKeyring)
{
    const bool posted = run(&TdictMailAcount::AddRecord, [&](TfrmMailAcountEdit &d) {
        // The defaults are checked before anything is typed: ports 110 and 25, deletion switched
        // on, STARTTLS for receiving and the first choice for sending.
        EXPECT_EQ(d.edtPOP3Port->value(), 110);
        EXPECT_EQ(d.edtSMTPPort->value(), 25);
        EXPECT_TRUE(d.chDeleteMessages->isChecked());
        EXPECT_EQ(d.cbPOP3Security->currentText(), u"STARTTLS (encrypted after connecting)"_s);
        EXPECT_EQ(d.cbSMTPSecurity->currentIndex(), 0);
        fillRequired(d, u"olga@firm.ru"_s);
        d.cbPOP3Security->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is sent by hand.
        emit d.cbPOP3Security->activated(2);
        d.cbSMTPSecurity->setCurrentIndex(1);
        emit d.cbSMTPSecurity->activated(1);
        type(d.edtPOP3Password, u"pop-secret"_s);
        // Comes before the user name and password, whose editors are disabled until the login is
        // switched on.
        d.chUseSMTPAuth->click();
        type(d.edtSMTPUser, u"olga-smtp"_s);
        type(d.edtSMTPPassword, u"smtp-secret"_s);
        d.btnOK->click();
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_TRUE(posted);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    // The highest id is the account just added.
    const qint64 id = db().scalar(u"SELECT MAX(id) FROM xr_MailAccount"_s).toLongLong();
    // The position in the combo box is the stored number: 2 for receiving and 1 for sending, as
    // chosen above.
    EXPECT_EQ(column(id, u"pop3security"_s).toInt(), 2);
    EXPECT_EQ(column(id, u"smtpsecurity"_s).toInt(), 1);
    EXPECT_EQ(column(id, u"Contact_id"_s).toInt(), 7);
    // The first account is the default one; the passwords are in the keyring only.
    EXPECT_EQ(column(id, u"isdefault"_s).toInt(), 1);
    // The column holds a marker, not the password: the character U+0001, then "keyring:", then
    // what names the entry. markedKey turns it into the key to look up.
    const QString popMarker = column(id, u"pop3password"_s).toString();
    const QString smtpMarker = column(id, u"smtppassword"_s).toString();
    EXPECT_TRUE(popMarker.startsWith(u"\u0001keyring:"_s)) << popMarker.toStdString();
    EXPECT_TRUE(smtpMarker.startsWith(u"\u0001keyring:"_s)) << smtpMarker.toStdString();
    EXPECT_EQ(entry(markedKey(popMarker, "pop3password")), u"pop-secret"_s);
    EXPECT_EQ(entry(markedKey(smtpMarker, "smtppassword")), u"smtp-secret"_s);
    EXPECT_EQ(vault.entries.size(), 2u); // the probe is gone
    // The list shows the default flag the data module set.
    EXPECT_EQ(email.cdAccount->field(u"isdefault"_s).asInteger(), 1);
}

// The login editors must follow their switch both ways, while an unrelated check box and the
// server editor stay out of it.
TEST_F(MailAccountDialogTest, SmtpLoginControlsFollowTheLoginSwitch)
{
    addAccount(7, u"olga@firm.ru"_s, 1);
    email.OpenAccounts();
    run(&TdictMailAcount::EditRecord, [&](TfrmMailAcountEdit &d) {
        // The steps build on each other in one dialog. "Send at once" comes while the login is on,
        // so a handler that wrongly recalculated the state would be noticed.
        const struct
        {
            const char *step;
            std::function<void()> act;
            bool loginEnabled;
        } steps[] = {
            {"shown without login", [] {}, false},
            {"login switched on", [&] { d.chUseSMTPAuth->click(); }, true},
            {"send at once changes nothing", [&] { d.chQuickSend->click(); }, true},
            {"login switched off", [&] { d.chUseSMTPAuth->click(); }, false},
        };
        for (const auto &s : steps) {
            SCOPED_TRACE(s.step);
            s.act();
            EXPECT_EQ(d.edtSMTPUser->isEnabled(), s.loginEnabled);
            EXPECT_EQ(d.edtSMTPPassword->isEnabled(), s.loginEnabled);
            EXPECT_EQ(d.chMD5Auth->isEnabled(), s.loginEnabled);
            EXPECT_TRUE(d.edtSMTPServer->isEnabled());
        }
    });
}

// Each row starts with a stored password and says what remains in the keyring and in the column
// after OK.
TEST_F(MailAccountDialogTest, KeptPasswordStaysIsReplacedWholeOrIsCleared)
{
    // What the column should hold afterwards: the marker it had, a different marker, or NULL.
    enum TColumn { OldMarker, NewMarker, Null };
    const struct
    {
        const char *name;
        std::function<void(QLineEdit *)> act;
        std::optional<QString> kept; // nullopt: no entry left
        TColumn column;
    } cases[] = {
        {"untouched", [](QLineEdit *) {}, u"old-secret"_s, OldMarker},
        {"typed over", [](QLineEdit *e) { type(e, u"new"_s); }, u"new"_s, NewMarker},
        {"typed at the end",
         [](QLineEdit *e) {
             // The caret is put behind the existing content, yet the expected password is "x" and
             // not "old-secretx": the first key typed replaces the stored password as a whole.
             e->setFocus();
             e->end(false);
             QTest::keyClicks(e, u"x"_s);
         },
         u"x"_s, NewMarker},
        {"erased", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_Backspace); }, std::nullopt, Null},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(u"DELETE FROM xr_MailAccount"_s);
        vault.entries.clear();
        const qint64 id = addAccount(7, u"olga@firm.ru"_s, 1);
        // The entry and the marker written next belong together: without the entry the marker
        // would name nothing, and without the marker the account would have no password.
        vault.entries[vaultKey(id, "pop3password")] = u"old-secret"_s;
        db().exec(u"UPDATE xr_MailAccount SET pop3password = :m WHERE id = :id"_s,
                  {{u"m"_s, legacyMarker(id)}, {u"id"_s, id}});
        // The marker was written straight to the table, so the accounts are opened again for the
        // dialog to see it.
        email.OpenAccounts();
        ASSERT_TRUE(run(&TdictMailAcount::EditRecord, [&](TfrmMailAcountEdit &d) {
            c.act(d.edtPOP3Password);
            d.btnOK->click();
        }));
        const QVariant stored = column(id, u"pop3password"_s);
        switch (c.column) {
        case OldMarker:
            EXPECT_EQ(stored.toString(), legacyMarker(id));
            break;
        case NewMarker:
            // A changed password gets a new marker, so it is stored under a new entry and not
            // written over the old one.
            EXPECT_TRUE(stored.toString().startsWith(u"\u0001keyring:"_s));
            EXPECT_NE(stored.toString(), legacyMarker(id));
            break;
        case Null:
            EXPECT_TRUE(stored.isNull());
            break;
        }
        // The replaced entry is erased; the one left is the one the column names.
        EXPECT_EQ(vault.entries.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(entry(markedKey(stored.toString(), "pop3password")), c.kept);
    }
}

TEST_F(MailAccountDialogTest, WithoutAKeyringATypedPasswordKeepsTheDialogOpen)
{
    // Every attempt to store a password now fails, as on a desktop without a running keyring.
    vault.reachable = false;
    const bool posted = run(&TdictMailAcount::AddRecord, [&](TfrmMailAcountEdit &d) {
        fillRequired(d, u"olga@firm.ru"_s);
        type(d.edtPOP3Password, u"pop-secret"_s);
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        // The user is told once, the typed values stay in the dialog and no row is written, so
        // nothing has to be entered again.
        EXPECT_EQ(boxes,
                  QStringList{u"The password was not stored: the desktop keyring cannot be reached."_s});
        EXPECT_EQ(d.edtSenderAddr->text(), u"olga@firm.ru"_s);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailAccount"_s), 0);
        // Without the password the account is kept.
        QTest::keyClick(d.edtPOP3Password, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(d.edtPOP3Password, Qt::Key_Backspace);
        // Nothing has to go into the keyring any more, so the same button now posts the account
        // with a NULL password.
        d.btnOK->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(posted);
    EXPECT_EQ(
        count(
            u"SELECT COUNT(*) FROM xr_MailAccount WHERE address = 'olga@firm.ru' AND pop3password IS NULL"_s),
        1);
    EXPECT_TRUE(vault.entries.empty());
}

// Only the name is typed, so the refusal names the sender address. The dialog is then cancelled by
// run() and no row may remain.
TEST_F(MailAccountDialogTest, RequiredFieldsKeepTheDialogOpen)
{
    run(&TdictMailAcount::AddRecord, [&](TfrmMailAcountEdit &d) {
        type(d.edtSenderName, u"Olga"_s);
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(boxes, QStringList{u"Please fill in the field \"Sender address\"."_s});
    });
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailAccount"_s), 0);
}

// The copy must have an entry of its own in the keyring. If both accounts shared one, changing or
// erasing the password of either would affect the other.
TEST_F(MailAccountDialogTest, CopyGetsItsOwnPasswordsAndASecondDefaultTakesOver)
{
    const qint64 first = addAccount(7, u"olga@firm.ru"_s, 1);
    vault.entries[vaultKey(first, "smtppassword")] = u"smtp-secret"_s;
    db().exec(u"UPDATE xr_MailAccount SET smtppassword = :m WHERE id = :id"_s,
              {{u"m"_s, legacyMarker(first)}, {u"id"_s, first}});
    email.OpenAccounts();
    ASSERT_TRUE(run(&TdictMailAcount::CopyRecord, [&](TfrmMailAcountEdit &d) {
        EXPECT_EQ(d.windowTitle(), window.CopyPrompt);
        // The dialog opens with the copied address, so it is selected first for the typing to
        // replace it.
        d.edtSenderAddr->selectAll();
        type(d.edtSenderAddr, u"sales@firm.ru"_s);
        d.btnOK->click();
    }));
    const qint64 copy =
        db().scalar(u"SELECT id FROM xr_MailAccount WHERE address = 'sales@firm.ru'"_s).toLongLong();
    ASSERT_GT(copy, first);
    // The secret is the same but the marker is not, and the checks after it show that the first
    // account kept both its marker and its entry.
    const QString copied = column(copy, u"smtppassword"_s).toString();
    EXPECT_TRUE(copied.startsWith(u"\u0001keyring:"_s));
    EXPECT_NE(copied, legacyMarker(first));
    EXPECT_EQ(entry(markedKey(copied, "smtppassword")), u"smtp-secret"_s);
    EXPECT_EQ(column(first, u"smtppassword"_s).toString(), legacyMarker(first));
    EXPECT_EQ(entry(vaultKey(first, "smtppassword")), u"smtp-secret"_s);
    // The copy took the default flag, which the refreshed list shows on both rows.
    ASSERT_TRUE(email.cdAccount->locate(u"id"_s, first));
    EXPECT_EQ(email.cdAccount->field(u"isdefault"_s).asInteger(), 0);
    ASSERT_TRUE(email.cdAccount->locate(u"id"_s, copy));
    EXPECT_EQ(email.cdAccount->field(u"isdefault"_s).asInteger(), 1);
}

TEST_F(MailAccountDialogTest, ThroughTheRealKeyringOrItsRefusal)
{
    // The program's keyring, through its library beside the program.
    TKeychainPasswordVault keyring(3000, QStringLiteral(MORVANE_BIN_DIR));
    // Whether a desktop keyring answers depends on the machine, so a trial entry decides which of
    // the two outcomes is expected. It is erased at once.
    const bool reachable = keyring.WritePassword(u"mail:test-probe"_s, u"x"_s);
    keyring.ErasePassword(u"mail:test-probe"_s);
    // Linux lists the files mapped into the process here, which shows that the keyring library was
    // really loaded, whether or not the keyring answered.
    QFile maps(u"/proc/self/maps"_s);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains("/libMorvaneKeyring.so"));
    email.Vault = nullptr;
    const TPasswordVault *previous = SetProgramPasswordVault(&keyring);
    run(&TdictMailAcount::AddRecord, [&](TfrmMailAcountEdit &d) {
        fillRequired(d, u"olga@firm.ru"_s);
        type(d.edtPOP3Password, u"real-secret"_s);
        d.btnOK->click();
        // The dialog closes only if the password could be stored.
        EXPECT_EQ(d.isVisible(), !reachable);
    });
    if (reachable) {
        const qint64 id = db().scalar(u"SELECT MAX(id) FROM xr_MailAccount"_s).toLongLong();
        EXPECT_EQ(email.AccountPassword(id, u"pop3password"_s), u"real-secret"_s);
        // This is a real keyring that outlives the test, so the entry has to be removed by its own
        // key.
        keyring.ErasePassword(markedKey(column(id, u"pop3password"_s).toString(), "pop3password"));
    } else {
        EXPECT_EQ(boxes,
                  QStringList{u"The password was not stored: the desktop keyring cannot be reached."_s});
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailAccount"_s), 0);
    }
    // The keyring object is local, so the program must not keep pointing to it once the test
    // returns.
    SetProgramPasswordVault(const_cast<TPasswordVault *>(previous));
}

TEST_F(MailAccountDialogTest, SignatureIsChosenFromTheTemplatesAndCleared)
{
    // Two templates of the user and a private one of somebody else, which must not be offered.
    db().exec(
        u"INSERT INTO xr_MailMessageTemplate (id, Name, Owner_id, IsPrivate) VALUES (1, 'Short', 7, 0), "
        u"(2, 'Long', 7, 0), (3, 'Pavel''s own', 8, 1)"_s);
    const qint64 id = addAccount(7, u"olga@firm.ru"_s, 1);
    email.OpenAccounts();
    const struct
    {
        const char *step;
        std::function<void(TfrmMailAcountEdit &)> act;
        QVariant stored;
    } steps[] = {
        {"chosen",
         [](TfrmMailAcountEdit &d) {
             QStringList shown;
             for (int i = 0; i < d.cbSignature->count(); ++i)
                 shown << d.cbSignature->itemText(i);
             // Sorted by name, not by id: "Long" has id 2 but comes first, so choosing index 0
             // must store 2.
             EXPECT_EQ(shown, (QStringList{u"Long"_s, u"Short"_s}));
             d.cbSignature->setCurrentIndex(0);
         },
         2},
        {"kept", [](TfrmMailAcountEdit &d) { EXPECT_EQ(d.cbSignature->currentText(), u"Long"_s); }, 2},
        {"cleared", [](TfrmMailAcountEdit &d) { QTest::keyClick(d.cbSignature, Qt::Key_Delete); },
         QVariant()},
    };
    // The steps share one account and the dialog is reopened for each, so "kept" proves that the
    // choice is read back and survives an OK without changes, and "cleared" starts from a set
    // signature.
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        ASSERT_TRUE(run(&TdictMailAcount::EditRecord, [&](TfrmMailAcountEdit &d) {
            s.act(d);
            d.btnOK->click();
        }));
        EXPECT_EQ(column(id, u"Signature_id"_s), s.stored);
    }
}
