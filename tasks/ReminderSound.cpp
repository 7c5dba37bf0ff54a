/*
 * Plays a reminder sound through a player made by a shared library that is loaded at the first
 * Play. Later calls reuse that player. While none could be made, each Play tries the load again
 * and reports the reason through the callback.
 */
#include "ReminderSound.h"

#include "ServiceRoutines.h"
#include "SoundLibrary.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <dlfcn.h>

namespace {

// The factory of the library at a path, resolved once; the library stays loaded for the run.
TCreateSound soundFactory(const QString &path, QString *error)
{
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        *error = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    // The library is closed only when it lacks the factory; after success it has to stay loaded,
    // since the player's code lives in it.
    const auto factory = reinterpret_cast<TCreateSound>(::dlsym(library, kSoundFactoryName));
    if (!factory) {
        *error = QString::fromLocal8Bit(::dlerror());
        ::dlclose(library);
    }
    return factory;
}

} // namespace

TReminderSound::TReminderSound(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder) {}

TReminderSound::~TReminderSound() = default;

void TReminderSound::Play(const QString &fileName, std::function<void(const QString &reason)> failed)
{
    if (!m_player) {
        const QString path = QDir(m_folder.isEmpty() ? ProgramFolder() : m_folder)
                                 .absoluteFilePath(QString::fromLatin1(kSoundLibraryName));
        QString reason;
        if (const TCreateSound factory = soundFactory(path, &reason)) {
            m_player.reset(factory(kSoundInterfaceVersion));
            if (!m_player)
                reason = path + QStringLiteral(": another version");
        }
        if (!m_player) {
            qWarning("The sound library cannot be used: %s", qUtf8Printable(reason));
            // Deferred to the event loop, so the callback runs after Play has returned; with this
            // as the context it is dropped if the object dies first.
            if (failed)
                QTimer::singleShot(0, this, [failed = std::move(failed), reason] { failed(reason); });
            return;
        }
    }
    m_player->Play(fileName, std::move(failed));
}
