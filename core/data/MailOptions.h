#pragma once

// The mail options of the e-mail data module, kept under "\Software\Morvane\CRM\Options\Email".
// The general settings dialog copies them into its e-mail page and back.

#include <QString>

#include <functional>

class TMailOptions
{
public:
    TMailOptions();

    int CheckInterval = 15; // minutes
    bool AutoCheck = false;
    int ReadedTime = 5; // seconds
    bool UseNewMailAlarmFile = false;
    QString NewMailAlarmFileName; // the program folder + "Reminder.wav"
    bool UseInternalMailClient = true;
    bool UseNewMailTrayToolTip = true;

    // The e-mail module restarts its check timer (period in ms, 0: stopped) and its read-marking
    // timer (delay in ms) here.
    std::function<void(int checkPeriodMs, int readDelayMs)> RestartTimers;

    // Reads the values that are present; false when the registry cannot be read.
    bool LoadMailOptions();
    // False when the registry cannot be written.
    bool SaveMailOptions();
    // Reads the options again and restarts the timers; the load result.
    bool ApplyMailOptions();
};

inline const QString MailOptionsKey = QStringLiteral("\\Software\\Morvane\\CRM\\Options\\Email");

// The one set of mail options of the program.
TMailOptions &MailOptions();
