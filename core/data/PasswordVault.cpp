/*
 * Passes password calls to a keyring created by a library that is loaded at the first call needing
 * it. Without that library, reads find nothing, writes report failure and erasing does nothing.
 * Callers go through ProgramPasswordVault, which prefers a vault set in its place.
 */
#include "PasswordVault.h"

#include "KeyringLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <utility>

#include <dlfcn.h>

namespace {
// Returns a reference to the pointer itself, so callers can replace it as well as read it.
TPasswordVault *&overrideVault()
{
    static TPasswordVault *vault = nullptr;
    return vault;
}
} // namespace

TKeychainPasswordVault::TKeychainPasswordVault(int timeoutMs, QString folder)
    : m_timeoutMs(timeoutMs), m_folder(std::move(folder))
{}

TKeychainPasswordVault::~TKeychainPasswordVault() = default;

TPasswordVault *TKeychainPasswordVault::keyring()
{
    if (m_tried)
        return m_keyring.get();
    // Set before loading, so a failed attempt is not repeated and later calls get null at once.
    m_tried = true;
    const QString folder = m_folder.isEmpty() ? QCoreApplication::applicationDirPath() : m_folder;
    const QString path = QDir(folder).absoluteFilePath(QString::fromLatin1(kKeyringLibraryName));
    // Loaded once for the run and never unloaded: the keyring's jobs may still answer late.
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    const auto create =
        library ? reinterpret_cast<TCreateKeyring>(::dlsym(library, kKeyringFactoryName)) : nullptr;
    // The factory receives the interface version and may return null, which is handled like a
    // missing library.
    if (create)
        m_keyring.reset(create(kKeyringInterfaceVersion, m_timeoutMs));
    if (!m_keyring)
        qWarning("The keyring cannot be used: %s", library ? "no keyring in its library" : ::dlerror());
    return m_keyring.get();
}

std::optional<QString> TKeychainPasswordVault::ReadPassword(const QString &account)
{
    TPasswordVault *vault = keyring();
    return vault ? vault->ReadPassword(account) : std::nullopt;
}

bool TKeychainPasswordVault::WritePassword(const QString &account, const QString &password)
{
    TPasswordVault *vault = keyring();
    return vault && vault->WritePassword(account, password);
}

void TKeychainPasswordVault::ErasePassword(const QString &account)
{
    if (TPasswordVault *vault = keyring())
        vault->ErasePassword(account);
}

// The choice is made on each call. Constructing the default vault loads nothing yet.
TPasswordVault &ProgramPasswordVault()
{
    static TKeychainPasswordVault keychain;
    return overrideVault() ? *overrideVault() : keychain;
}

// Null brings the default vault back. The vault is not owned, so it must outlive its use here.
TPasswordVault *SetProgramPasswordVault(TPasswordVault *vault)
{
    return std::exchange(overrideVault(), vault);
}
