/*
 * Gives the program a mail transport whose library is loaded on demand. The three functions of the
 * returned transport share one TLoadedModule: Ready does the loading, while CreatePop3 and
 * CreateSmtp only pass on to what was loaded. Ready must therefore have succeeded first; until
 * then the other two return null.
 */
#include "MailModule.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <dlfcn.h>

namespace {

// The library's sessions, loaded once; the library stays loaded for the run.
struct TLoadedModule
{
    bool tried = false;
    TMailTransport transport;
};

bool load(TLoadedModule &module, const QString &folder, const morvane::mail::TransportOptions &options)
{
    if (module.tried)
        return bool(module.transport.CreatePop3);
    // Set before the attempt, so that a failure is remembered too and later calls do not try
    // again.
    module.tried = true;
    const QString path = QDir(folder).absoluteFilePath(QString::fromLatin1(kMailLibraryName));
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run.
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qWarning("The mail library cannot be loaded: %s", ::dlerror());
        return false;
    }
    const auto factory = reinterpret_cast<TCreateMailTransport>(::dlsym(library, kMailFactoryName));
    if (!factory || !factory(kMailInterfaceVersion, options, module.transport)) {
        qWarning("The mail library %s is not this program's", qUtf8Printable(path));
        // Drops anything the factory filled in, since a set CreatePop3 is what later calls take
        // for success.
        module.transport = {};
        return false;
    }
    return true;
}

} // namespace

morvane::mail::TransportOptions ReceiverTransportOptions()
{
    morvane::mail::TransportOptions options;
    // Raises a smaller value only: with a batch of 50, 30 would become 100 and 120 would stay.
    options.fetchAhead = std::max(options.fetchAhead, 2 * kReceiveBatchSize);
    return options;
}

TMailTransport MailModuleTransport(const QString &folder, const morvane::mail::TransportOptions &options)
{
    // Shared by the functions below, so copies of the transport also share the single load.
    auto module = std::make_shared<TLoadedModule>();
    TMailTransport transport;
    transport.Ready = [module, folder, options] { return load(*module, folder, options); };
    transport.CreatePop3 =
        [module](const morvane::mail::Pop3Account &account) -> std::unique_ptr<TPop3Client> {
        return module->transport.CreatePop3 ? module->transport.CreatePop3(account) : nullptr;
    };
    transport.CreateSmtp =
        [module](const morvane::mail::SmtpAccount &account) -> std::unique_ptr<TSmtpClient> {
        return module->transport.CreateSmtp ? module->transport.CreateSmtp(account) : nullptr;
    };
    return transport;
}
