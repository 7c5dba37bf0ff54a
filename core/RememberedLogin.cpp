/*
 * Keeps the login form's choices between runs: the save flag and user id in the registry, the
 * password in the vault. Registry access goes through LoginKey, which opens the form's key on the
 * shared registry object and closes it at the end of its scope. Reading prefers a non-empty
 * registry password and asks the vault only when there is none and the save flag is set.
 */
#include "RememberedLogin.h"

#include "PasswordVault.h"
#include "Registry.h"
#include "RegistryRoutines.h"

using morvane::registry::Registry;
using morvane::registry::RegistryError;

namespace {
const QString kSavePassword = QStringLiteral("SavePassword");
const QString kPassword = QStringLiteral("Password");
const QString kUserId = QStringLiteral("UserID");
// The vault's entry of the remembered password.
const QString kVaultAccount = QStringLiteral("LoginForm");

struct LoginKey
{
    Registry &registry = ProgramRegistry();
    LoginKey()
    {
        if (!registry.openKey(LoginFormRegistryKey, true))
            throw RegistryError("Cannot open the registry key " + LoginFormRegistryKey.toStdString());
    }
    // Does not run when the constructor throws, so closeKey follows only a successful openKey.
    ~LoginKey() { registry.closeKey(); }
};
} // namespace

TRememberedLogin ReadRememberedLogin(TPasswordVault &vault)
{
    TRememberedLogin login;
    {
        LoginKey key;
        if (key.registry.valueExists(kSavePassword))
            login.savePassword = key.registry.readBool(kSavePassword);
        if (key.registry.valueExists(kPassword)) {
            const QString plain = key.registry.readString(kPassword);
            if (!plain.isEmpty())
                login.password = plain;
        }
        if (key.registry.valueExists(kUserId))
            login.userId = key.registry.readInteger(kUserId);
    }
    if (!login.password && login.savePassword.value_or(false))
        login.password = vault.ReadPassword(kVaultAccount);
    return login;
}

void WriteRememberedLogin(TPasswordVault &vault, bool savePassword, const QString &password, int userId)
{
    // Turning saving off, or saving an empty password, erases the entry, so an earlier password
    // does not outlive the choice.
    if (savePassword && !password.isEmpty())
        vault.WritePassword(kVaultAccount, password);
    else
        vault.ErasePassword(kVaultAccount);
    LoginKey key;
    key.registry.writeBool(kSavePassword, savePassword);
    key.registry.writeString(kPassword, QString());
    key.registry.writeInteger(kUserId, userId);
}
