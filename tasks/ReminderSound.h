#pragma once

// The program's reminder sound: the sound library of the program folder, loaded when the first
// sound is played and kept for the run. A library that cannot be loaded is a failure to play.

#include "TaskReminders.h"

#include <QObject>

#include <memory>

class TReminderSound final : public QObject, public IReminderSound
{
public:
    // The library is looked for in folder (the program folder when empty).
    explicit TReminderSound(const QString &folder = {}, QObject *parent = nullptr);
    ~TReminderSound() override;

    void Play(const QString &fileName, std::function<void(const QString &reason)> failed) override;

private:
    QString m_folder;
    std::unique_ptr<IReminderSound> m_player;
};
