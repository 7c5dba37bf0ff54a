/*
 * Loads and stores the last login, split between the registry (flag and user id) and the password
 * vault. Reading prefers a non-empty registry password and asks the vault only without one;
 * writing updates the vault first, then the registry.
 */
#include "RememberedLogin.h"

#include "PasswordVault.h"
#include "RegistryRoutines.h"

namespace {
const QString kSavePassword = QStringLiteral("SavePassword");
const QString kPassword = QStringLiteral("Password");
const QString kUserId = QStringLiteral("UserID");
// The vault's entry of the remembered password.
const QString kVaultAccount = QStringLiteral("LoginForm");
} // namespace

TRememberedLogin ReadRememberedLogin(TPasswordVault &vault)
{
    TRememberedLogin login;
    {
        TOpenRegistryKey key(ProgramRegistry(), LoginFormRegistryKey);
        if (key->valueExists(kSavePassword))
            login.savePassword = key->readBool(kSavePassword);
        if (key->valueExists(kPassword)) {
            const QString plain = key->readString(kPassword);
            if (!plain.isEmpty())
                login.password = plain;
        }
        if (key->valueExists(kUserId))
            login.userId = key->readInteger(kUserId);
    }
    // A missing flag counts as false, so the vault is asked only when saving was explicitly
    // chosen.
    if (!login.password && login.savePassword.value_or(false))
        login.password = vault.ReadPassword(kVaultAccount);
    return login;
}

bool WriteRememberedLogin(TPasswordVault &vault, bool savePassword, const QString &password, int userId)
{
    bool kept = true;
    // Choosing not to save, or saving an empty password, also removes an entry left from an
    // earlier login.
    if (savePassword && !password.isEmpty())
        kept = vault.WritePassword(kVaultAccount, password);
    else
        vault.ErasePassword(kVaultAccount);
    TOpenRegistryKey key(ProgramRegistry(), LoginFormRegistryKey);
    key->writeBool(kSavePassword, savePassword);
    key->writeString(kPassword, QString());
    key->writeInteger(kUserId, userId);
    return kept;
}
