/*
 * Drives the login dialog through its own widgets and checks what a login leaves behind: the
 * CurrentUser globals, the values under the login registry key and the password in the vault. The
 * dialog is shown without a modal loop, so a click on OK returns to the test at once and result()
 * can be read. A fake vault and a message recorder take the place of the desktop keyring and of
 * real boxes. The last test leaves the dialog out and checks the password functions alone.
 */
#include "LoginForm.h"
#include "CoreFixtures.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "ModalResult.h"
#include "PasswordVault.h"
#include "Passwords.h"
#include "PluginSwitch.h"
#include "Registry.h"
#include "RememberedLogin.h"
#include "ServiceRoutines.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The list holds workers only, sorted by name, and has no password column, so a typed password
// cannot be checked against the list itself.
const QString kUsersSql = QStringLiteral("SELECT Company_id, isAdmin, EMailAddress1, EMailAddress2, ID, Name "
                                         "FROM xr_Contact WHERE IsWorker = 1 ORDER BY Name");

// Keeps passwords in a map by account. With available off, reading finds nothing and writing
// returns false without storing, which is how a missing keyring looks to the dialog. Erasing works
// either way.
class FakeVault : public TPasswordVault
{
public:
    std::optional<QString> ReadPassword(const QString &account) override
    {
        if (!available || !entries.contains(account))
            return std::nullopt;
        return entries.value(account);
    }
    bool WritePassword(const QString &account, const QString &password) override
    {
        if (available)
            entries.insert(account, password);
        return available;
    }
    void ErasePassword(const QString &account) override { entries.remove(account); }

    bool available = true;
    QMap<QString, QString> entries;
};

class LoginTest : public testing::Test
{
protected:
    void SetUp() override
    {
        morvane::test::useEnglishDictionary();
        db = morvane::test::newDatabase();
        db->exec(QStringLiteral("INSERT INTO xr_Company (id, Name) VALUES (5, 'Morvane')"));
        // The mail address is built from the lower-cased name, and the login test derives the
        // address it expects in the same way. The returned id is that of the row just inserted, so
        // it is read before anything else is written.
        const auto addWorker = [this](const QString &name, const QVariant &isAdmin, const QVariant &passwd,
                                      int isWorker = 1) {
            db->exec(
                QStringLiteral(
                    "INSERT INTO xr_Contact (Name, IsWorker, IsAdmin, Passwd, Company_id, EMailAddress1) "
                    "VALUES (:n, :w, :a, :p, 5, :e)"),
                {{QStringLiteral("n"), name},
                 {QStringLiteral("w"), isWorker},
                 {QStringLiteral("a"), isAdmin},
                 {QStringLiteral("p"), passwd},
                 {QStringLiteral("e"), name.toLower() + QStringLiteral("@crm.test")}});
            return int(db->identity());
        };
        // Boris has a hashed copy and isAdmin 2, Anna has plain text, and Vera has NULL for both.
        // Zed is an administrator but no worker, so he stays off the list.
        boris = addWorker(QStringLiteral("Boris"), 2, PasswordCopy(QStringLiteral("Secret")));
        anna = addWorker(QStringLiteral("Anna"), 0, QStringLiteral("Plain1"));
        vera = addWorker(QStringLiteral("Vera"), QVariant(), QVariant());
        zed = addWorker(QStringLiteral("Zed"), 1, QString(), 0);
        users.setConnection(db.get());
        users.setSql(kUsersSql);
        // The current user is a global that outlives a test. Starting from -1 lets a test tell a
        // refused login from an accepted one.
        CurrentUserId = -1;
    }

    std::unique_ptr<TfrmLogin> shownLogin(QStringList arguments = {QStringLiteral("MorvaneCRM")})
    {
        // The dialog is given pointers to the fixture's users and vault, so it must not outlive
        // the test.
        auto dialog = std::make_unique<TfrmLogin>(&users, nullptr, &vault, arguments);
        dialog->show();
        return dialog;
    }

    // Picks the user as the list shows him, types the password and presses OK.
    static void login(TfrmLogin &dialog, const QString &user, const QString &password)
    {
        // findText gives -1 for a name that is not in the list, which would leave no user
        // selected. The password goes in after the user, so whatever a change of user does to that
        // field has already happened.
        dialog.edtUser->setCurrentIndex(dialog.edtUser->findText(user));
        dialog.edtPassword->setText(password);
        dialog.btnOK->click();
    }

    morvane::registry::Registry loginKey()
    {
        morvane::registry::Registry registry;
        registry.openKey(LoginFormRegistryKey, true);
        return registry;
    }

    std::unique_ptr<morvane::db::Connection> db;
    morvane::db::DataSet users;
    FakeVault vault;
    morvane::test::MessageRecorder boxes;
    int boris = 0, anna = 0, vera = 0, zed = 0;
};

TEST_F(LoginTest, AdministratorOfANewDatabaseLogsInWithAnEmptyPassword)
{
    auto dialog = shownLogin();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Morvane CRM"));
    EXPECT_EQ(dialog->edtUser->currentText(), QStringLiteral("Administrator")); // first by name
    EXPECT_EQ(dialog->focusWidget(), dialog->edtPassword);
    EXPECT_EQ(dialog->edtUser->count(), 4); // workers only
    dialog->btnOK->click();
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(CurrentUserName, QStringLiteral("Administrator"));
    EXPECT_TRUE(CurrentUserIsAdmin);
    EXPECT_EQ(CurrentUserCompanyId, QVariant(0)); // no company reads as 0
    auto key = loginKey();
    // The user is stored even though SavePassword is off, and the Password value exists as a
    // string all the same.
    EXPECT_EQ(key.readInteger(QStringLiteral("UserID")), CurrentUserId);
    EXPECT_FALSE(key.readBool(QStringLiteral("SavePassword")));
    EXPECT_EQ(key.valueType(QStringLiteral("Password")), morvane::registry::ValueType::String);
}

TEST_F(LoginTest, WorkersLogInWithTheirOwnPasswordOnly)
{
    struct Case
    {
        const char *user;
        const char *typed;
        bool accepted;
        bool admin;
    };
    const Case cases[] = {
        {"Boris", "secret", false, false},                                  // letter case counts
        {"Boris", "", false, false},       {"Boris", "Secret", true, true}, // isAdmin 2 is an administrator
        {"Anna", "Plain1", true, false}, // kept as plain text by an earlier version
        {"Anna", "plain1", false, false},  {"Vera", "", true, false}, // NULL password and NULL isAdmin
        {"Vera", "x", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user + std::string(" / ") + c.typed);
        // A login accepted in an earlier round leaves its user behind and a refused one its
        // message, so both are reset for each case.
        CurrentUserId = -1;
        boxes.texts.clear();
        auto dialog = shownLogin();
        login(*dialog, QString::fromLatin1(c.user), QString::fromLatin1(c.typed));
        if (c.accepted) {
            EXPECT_EQ(dialog->result(), mrOk);
            EXPECT_EQ(CurrentUserName, QString::fromLatin1(c.user));
            EXPECT_EQ(CurrentUserIsAdmin, c.admin);
            EXPECT_EQ(CurrentUserEmail, QString::fromLatin1(c.user).toLower() + QStringLiteral("@crm.test"));
            EXPECT_EQ(CurrentUserCompanyId, QVariant(5));
            EXPECT_TRUE(boxes.texts.isEmpty());
        } else {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(CurrentUserId, -1);
            EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("The password is incorrect.")});
            EXPECT_EQ(boxes.types.value(0), mtWarning);
            EXPECT_EQ(dialog->edtPassword->text(), QString::fromLatin1(c.typed)); // contents stay
        }
    }
}

TEST_F(LoginTest, AWorkerDroppedSinceTheListLoadedIsRefused)
{
    auto dialog = shownLogin();
    // The loaded list still offers Vera, and the empty password is the right one for her, so only
    // a fresh look at IsWorker in the database can refuse her.
    db->exec(QStringLiteral("UPDATE xr_Contact SET IsWorker = 0 WHERE ID = :id"),
             {{QStringLiteral("id"), vera}});
    login(*dialog, QStringLiteral("Vera"), QString());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(CurrentUserId, -1);
}

// Three dialogs follow one another, each starting from what the last one left: the first saves the
// password, the second is filled in from the vault and stops saving, and the third finds only the
// user.
TEST_F(LoginTest, RememberedLoginKeepsThePasswordInTheVaultOnly)
{
    {
        auto dialog = shownLogin();
        dialog->chSavePassword->setChecked(true);
        login(*dialog, QStringLiteral("Boris"), QStringLiteral("Secret"));
        ASSERT_EQ(dialog->result(), mrOk);
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    {
        auto key = loginKey();
        EXPECT_TRUE(key.readBool(QStringLiteral("SavePassword")));
        EXPECT_EQ(key.readString(QStringLiteral("Password")), QString());
        EXPECT_EQ(key.readInteger(QStringLiteral("UserID")), boris);
        EXPECT_EQ(vault.entries.values(), QStringList{QStringLiteral("Secret")});
    }
    {
        auto dialog = shownLogin();
        EXPECT_EQ(dialog->edtUser->currentText(), QStringLiteral("Boris"));
        EXPECT_EQ(dialog->edtPassword->text(), QStringLiteral("Secret"));
        EXPECT_TRUE(dialog->chSavePassword->isChecked());
        dialog->chSavePassword->setChecked(false);
        // OK is pressed on the prefilled password, which proves that the vault gave back the right
        // one. With the box unticked, this login also erases the vault entry.
        dialog->btnOK->click();
        ASSERT_EQ(dialog->result(), mrOk);
    }
    EXPECT_TRUE(vault.entries.isEmpty());
    EXPECT_FALSE(loginKey().readBool(QStringLiteral("SavePassword")));
    EXPECT_EQ(loginKey().readInteger(QStringLiteral("UserID")), boris); // the user is still remembered
    auto dialog = shownLogin();
    EXPECT_EQ(dialog->edtUser->currentText(), QStringLiteral("Boris"));
    EXPECT_TRUE(dialog->edtPassword->text().isEmpty());
}

TEST_F(LoginTest, WithoutAKeyringThePasswordIsNotRemembered)
{
    // The vault now refuses the write, so the login itself goes through and only the saving fails,
    // with a warning. The password is not put into the registry instead, and the box is still
    // ticked in the next dialog.
    vault.available = false;
    auto dialog = shownLogin();
    dialog->chSavePassword->setChecked(true);
    login(*dialog, QStringLiteral("Boris"), QStringLiteral("Secret"));
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_EQ(boxes.texts,
              QStringList{QStringLiteral("The password was not saved: the desktop keyring is not "
                                         "available. Enter the password again at the next login.")});
    EXPECT_EQ(boxes.types, QList<TMsgDlgType>{mtWarning});
    EXPECT_EQ(loginKey().readString(QStringLiteral("Password")), QString());
    dialog = shownLogin();
    EXPECT_TRUE(dialog->edtPassword->text().isEmpty());
    EXPECT_TRUE(dialog->chSavePassword->isChecked());
}

TEST_F(LoginTest, PlainRegistryPasswordIsUsedAndAFormerWorkerIsNotPreselected)
{
    {
        auto key = loginKey();
        // A password found in the registry still fills the field. Zed's id is stored with it, but
        // he is not in the list, so the choice falls on the first name.
        key.writeString(QStringLiteral("Password"), QStringLiteral("Plain1"));
        key.writeInteger(QStringLiteral("UserID"), zed);
    }
    auto dialog = shownLogin();
    EXPECT_EQ(dialog->edtUser->currentText(), QStringLiteral("Administrator"));
    EXPECT_EQ(dialog->edtPassword->text(), QStringLiteral("Plain1"));
    // Plain1 is Anna's password, so the text taken from the registry logs her in unchanged. After
    // that the registry value reads as empty.
    login(*dialog, QStringLiteral("Anna"), dialog->edtPassword->text());
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_EQ(loginKey().readString(QStringLiteral("Password")), QString()); // not written back in clear
}

TEST_F(LoginTest, WithoutWorkersOkDoesNothing)
{
    // LIMIT 0 gives a list without rows. With no user to check, OK neither closes the dialog nor
    // shows a message, and Cancel still works.
    users.setSql(kUsersSql + QStringLiteral(" LIMIT 0"));
    auto dialog = shownLogin();
    EXPECT_EQ(dialog->edtUser->count(), 0);
    dialog->btnOK->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(boxes.texts.isEmpty());
    dialog->btnCancel->click();
    EXPECT_EQ(dialog->result(), mrCancel);
}

TEST_F(LoginTest, OnlyTheFirstArgumentCanSwitchPluginsOff)
{
    const QString program = QStringLiteral("MorvaneCRM");
    // Only the argument right after the program name is looked at, so NOPLUGIN in the next place
    // changes nothing. Letter case does not matter, and the word may stand inside a longer one, as
    // in --xNoPluginsx.
    EXPECT_TRUE(PluginsEnabledByArguments({program}));
    EXPECT_TRUE(PluginsEnabledByArguments({program, QStringLiteral("-x"), QStringLiteral("NOPLUGIN")}));
    EXPECT_FALSE(PluginsEnabledByArguments({program, QStringLiteral("/noplugin")}));
    EXPECT_FALSE(PluginsEnabledByArguments({program, QStringLiteral("--xNoPluginsx")}));

    auto dialog = shownLogin({program, QStringLiteral("/noplugin")});
    EXPECT_FALSE(PluginsEnabled);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Morvane CRM (Plugins OFF)"));
    EXPECT_EQ(PluginFolder, ProgramFolder() + QStringLiteral("Plugins/"));
    // Opening a dialog sets PluginsEnabled either way, so a start without the switch turns plugins
    // back on.
    dialog = shownLogin({program});
    EXPECT_TRUE(PluginsEnabled);
}

TEST(PasswordTest, CopiesAreSaltedHashesThatOnlyTheSameTextMatches)
{
    // A copy of this password must have 17 to 50 characters, while an empty password has an empty
    // copy and is not hashed at all.
    const QString copy = PasswordCopy(QStringLiteral("Secret"));
    EXPECT_LE(copy.size(), 50);
    EXPECT_GT(copy.size(), 16); // longer than any password the login takes
    EXPECT_FALSE(copy.contains(QStringLiteral("Secret")));
    EXPECT_NE(copy, PasswordCopy(QStringLiteral("Secret"))); // a fresh salt each time
    EXPECT_EQ(PasswordCopy(QString()), QString());

    struct Case
    {
        QString typed;
        QVariant stored;
        bool matches;
    };
    // Letters outside Latin-1 show that text becomes bytes in the same way on storing and on
    // checking. The fixed copy in the last row would stop matching if that encoding changed.
    const QString cyrillic = QStringLiteral("Пароль");
    // The two fixed copies of Secret differ in their last character alone, N against M, and that
    // one change must be enough to fail. Text such as #1abc starts like a copy but is compared as
    // plain text.
    const Case cases[] = {
        {QStringLiteral("Secret"), copy, true},
        {QStringLiteral("secret"), copy, false},
        {QStringLiteral("Secret "), copy, false},
        {QString(), copy, false},
        {copy, copy, false}, // the stored form itself is no password
        {cyrillic, PasswordCopy(cyrillic), true},
        {QString(), QString(), true},
        {QString(), QVariant(), true}, // NULL reads as empty
        {QStringLiteral("x"), QVariant(), false},
        {QStringLiteral("Plain1"), QStringLiteral("Plain1"), true},
        {QStringLiteral("plain1"), QStringLiteral("Plain1"), false},
        {QStringLiteral("#1abc"), QStringLiteral("#1abc"), true}, // not the hashed form: plain
        // Copies stored by earlier runs: PBKDF2-HMAC-SHA256, 100,000 rounds, over a known salt.
        {QStringLiteral("Secret"), QStringLiteral("#1AQIDBAUGBwgJCgsMxvvgD5LsOM6xUIz0yEbP9Yj4Yf82FsWN"),
         true},
        {QStringLiteral("Secret"), QStringLiteral("#1AQIDBAUGBwgJCgsMxvvgD5LsOM6xUIz0yEbP9Yj4Yf82FsWM"),
         false},
        {cyrillic, QStringLiteral("#1AQIDBAUGBwgJCgsMGTWDSPVhMg63GngmyngyWfx0+Ysu23nh"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PasswordMatches(c.typed, c.stored), c.matches)
            << qPrintable(c.typed) << " / " << qPrintable(c.stored.toString());
}

} // namespace
