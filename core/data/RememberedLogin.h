#pragma once

#include <QString>

#include <optional>

class TPasswordVault;

// The login last chosen, under "\Software\Morvane\CRM\LoginForm": "SavePassword", "UserID"
// and "Password". The password itself lives in the vault; the registry's "Password" is only
// ever written empty, and a value found there (kept in plain text by earlier versions) is
// read as the password until the next login moves it.
struct TRememberedLogin
{
    std::optional<bool> savePassword;
    std::optional<QString> password;
    std::optional<int> userId;
};

inline const QString LoginFormRegistryKey = QStringLiteral("\\Software\\Morvane\\CRM\\LoginForm");

// Registry failures raise RegistryError.
TRememberedLogin ReadRememberedLogin(TPasswordVault &vault);
// False when the password was to be saved but the vault could not keep it.
bool WriteRememberedLogin(TPasswordVault &vault, bool savePassword, const QString &password, int userId);
