#pragma once

#include <QString>

#include <memory>
#include <optional>

// Where the login's remembered password is kept: the desktop keyring, never the registry.
class TPasswordVault
{
public:
    virtual ~TPasswordVault() = default;

    // nullopt when nothing is stored or the keyring cannot be reached.
    virtual std::optional<QString> ReadPassword(const QString &account) = 0;
    // False when the keyring cannot be reached; the password is then not remembered.
    virtual bool WritePassword(const QString &account, const QString &password) = 0;
    virtual void ErasePassword(const QString &account) = 0;
};

// The desktop keyring (Secret Service or KWallet) of the user, under the service "Morvane CRM",
// through the keyring library in folder (the program's folder when empty), loaded at the first
// call; without the library the keyring counts as not reachable. Each call waits for the keyring,
// at most timeoutMs.
class TKeychainPasswordVault : public TPasswordVault
{
public:
    explicit TKeychainPasswordVault(int timeoutMs = 5000, QString folder = {});
    ~TKeychainPasswordVault() override;

    std::optional<QString> ReadPassword(const QString &account) override;
    bool WritePassword(const QString &account, const QString &password) override;
    void ErasePassword(const QString &account) override;

private:
    TPasswordVault *keyring();

    int m_timeoutMs;
    QString m_folder;
    bool m_tried = false;
    std::unique_ptr<TPasswordVault> m_keyring;
};

// The program's vault: the keyring unless a test put another in place.
TPasswordVault &ProgramPasswordVault();
// Returns the previous one; null restores the keyring.
TPasswordVault *SetProgramPasswordVault(TPasswordVault *vault);
