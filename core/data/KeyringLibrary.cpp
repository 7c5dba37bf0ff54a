// The keyring library: the only code that links the keyring client.
#include "KeyringLibrary.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <type_traits>

namespace {
// Entries are found by this name together with the account, so reading, writing and erasing must
// share it; after a change, passwords stored earlier would no longer be found.
const QString kService = QStringLiteral("Morvane CRM");

// Runs a keyring job to its end or the timeout; true when it finished without an error.
// The job frees itself when it ends, also after a timeout, so a late answer finds it alive.
bool runJob(QKeychain::Job *job, int timeoutMs, const std::function<void(QKeychain::Job &)> &onSuccess = {})
{
    // Without a usable keyring the job has to fail rather than store the password in plain text.
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    bool ok = false;
    // The loop is the connection's context object: when this function returns after a timeout, the
    // loop's destruction cuts the connection, so a late answer cannot touch the locals captured by
    // reference.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        finished = true;
        ok = done->error() == QKeychain::NoError;
        if (ok && onSuccess)
            onSuccess(*done);
        else if (done->error() != QKeychain::EntryNotFound)
            qWarning("Keyring: %s", qUtf8Printable(done->errorString()));
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // The job may finish inside start(). Its quit() then came before exec() and has no effect, so
    // entering the loop would wait out the whole timeout.
    if (!finished)
        loop.exec();
    if (!finished)
        qWarning("The keyring did not answer within %d ms", timeoutMs);
    return ok;
}

class TKeyring final : public TPasswordVault
{
public:
    explicit TKeyring(int timeoutMs) : m_timeoutMs(timeoutMs) {}

    // A missing entry, a keyring error and a timeout all give an empty optional; only a successful
    // job sets the value.
    std::optional<QString> ReadPassword(const QString &account) override
    {
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(account);
        std::optional<QString> password;
        runJob(job, m_timeoutMs, [&](QKeychain::Job &done) {
            password = static_cast<QKeychain::ReadPasswordJob &>(done).textData();
        });
        return password;
    }
    bool WritePassword(const QString &account, const QString &password) override
    {
        auto *job = new QKeychain::WritePasswordJob(kService);
        job->setKey(account);
        job->setTextData(password);
        return runJob(job, m_timeoutMs);
    }
    void ErasePassword(const QString &account) override
    {
        auto *job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(account);
        runJob(job, m_timeoutMs);
    }

private:
    int m_timeoutMs;
};

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up as kKeyringFactoryName; the
// two must stay the same.
extern "C" __attribute__((visibility("default"))) TPasswordVault *MorvaneCreateKeyring(int version,
                                                                                       int timeoutMs)
{
    if (version != kKeyringInterfaceVersion)
        return nullptr;
    return new TKeyring(timeoutMs);
}

// A lookup by name checks no types, so a signature that drifts from the header's is stopped here,
// at compile time.
static_assert(std::is_same_v<decltype(&MorvaneCreateKeyring), TCreateKeyring>);
