// The sound library: the only code that links the multimedia module. It plays WAV files, the kind
// the program ships; the program loads it by its full path the first time a reminder rings.
#include "SoundLibrary.h"

#include <QFile>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {

// Tells the failure from the event loop, as the interface promises.
void failLater(QObject *context, std::function<void(const QString &)> failed, const QString &reason)
{
    if (failed)
        QTimer::singleShot(0, context, [failed = std::move(failed), reason] { failed(reason); });
}

// A file that does not start as a RIFF WAVE is refused here: the effect would wait for it forever.
QString checkWaveFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return QStringLiteral("not a WAV sound file");
    return {};
}

class TSound final : public IReminderSound
{
public:
    TSound()
    {
        QObject::connect(&m_effect, &QSoundEffect::statusChanged, &m_effect, [this] {
            if (m_effect.status() == QSoundEffect::Ready && m_pending) {
                m_pending = false;
                m_effect.play();
            } else if (m_effect.status() == QSoundEffect::Error && m_pending) {
                m_pending = false;
                failLater(&m_effect, std::exchange(m_failed, {}),
                          QStringLiteral("the sound cannot be decoded"));
            }
        });
    }

    void Play(const QString &fileName, std::function<void(const QString &)> failed) override
    {
        if (const QString problem = checkWaveFile(fileName); !problem.isEmpty()) {
            failLater(&m_effect, std::move(failed), problem);
            return;
        }
        m_failed = std::move(failed);
        m_pending = true;
        // Read afresh each time: the same name may hold another sound by now, and the effect
        // ignores a source it already has.
        m_effect.setSource(QUrl());
        m_effect.setSource(QUrl::fromLocalFile(fileName));
    }

private:
    QSoundEffect m_effect;
    std::function<void(const QString &)> m_failed;
    bool m_pending = false;
};

} // namespace

extern "C" Q_DECL_EXPORT IReminderSound *MorvaneCreateSound(int version)
{
    return version == kSoundInterfaceVersion ? new TSound : nullptr;
}
