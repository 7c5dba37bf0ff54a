/*
 * Loads, saves and applies the mail settings that live in the registry and in one shared object.
 * Saving only writes; a caller that wants new values to take effect calls ApplyMailOptions, which
 * reads them back and restarts the timers through the callback.
 */
#include "MailOptions.h"

#include "RegistryError.h"
#include "RegistryRoutines.h"
#include "ServiceRoutines.h"

using namespace Qt::StringLiterals;
using morvane::registry::RegistryError;

TMailOptions::TMailOptions() : NewMailAlarmFileName(ProgramFolder() + u"Reminder.wav"_s) {}

bool TMailOptions::LoadMailOptions()
{
    // A value missing from the registry keeps what the member holds now: the default at first,
    // later the last loaded value. If a read throws halfway, the members assigned before it stay
    // changed.
    try {
        TOpenRegistryKey key(ProgramRegistry(), MailOptionsKey);
        CheckInterval = ReadSettingInteger(ProgramRegistry(), u"CheckIntervalSec"_s).value_or(CheckInterval);
        AutoCheck = ReadSettingBool(ProgramRegistry(), u"AutoCheck"_s).value_or(AutoCheck);
        ReadedTime = ReadSettingInteger(ProgramRegistry(), u"MailReadedTimeSec"_s).value_or(ReadedTime);
        UseNewMailAlarmFile =
            ReadSettingBool(ProgramRegistry(), u"UseNewMailAlarmFile"_s).value_or(UseNewMailAlarmFile);
        NewMailAlarmFileName =
            ReadSettingString(ProgramRegistry(), u"NewMailAlarmFileName"_s).value_or(NewMailAlarmFileName);
        UseInternalMailClient =
            ReadSettingBool(ProgramRegistry(), u"UseInternalMailClient"_s).value_or(UseInternalMailClient);
        UseNewMailTrayToolTip =
            ReadSettingBool(ProgramRegistry(), u"UseNewMailTrayToolTip"_s).value_or(UseNewMailTrayToolTip);
        return true;
    } catch (const RegistryError &) {
        return false;
    }
}

bool TMailOptions::SaveMailOptions()
{
    // An exception partway leaves the values already written in the registry.
    try {
        TOpenRegistryKey key(ProgramRegistry(), MailOptionsKey);
        key->writeInteger(u"CheckIntervalSec"_s, CheckInterval);
        key->writeBool(u"AutoCheck"_s, AutoCheck);
        key->writeInteger(u"MailReadedTimeSec"_s, ReadedTime);
        key->writeBool(u"UseNewMailAlarmFile"_s, UseNewMailAlarmFile);
        key->writeString(u"NewMailAlarmFileName"_s, NewMailAlarmFileName);
        key->writeBool(u"UseInternalMailClient"_s, UseInternalMailClient);
        key->writeBool(u"UseNewMailTrayToolTip"_s, UseNewMailTrayToolTip);
        return true;
    } catch (const RegistryError &) {
        return false;
    }
}

bool TMailOptions::ApplyMailOptions()
{
    const bool loaded = LoadMailOptions();
    // Runs even after a failed load, with the values in memory. With AutoCheck on, 15 gives 900000
    // ms and a ReadedTime of 5 gives 5000; a ReadedTime of 0 gives 1 ms, not a stopped timer.
    if (RestartTimers)
        RestartTimers(AutoCheck ? CheckInterval * 60000 : 0, ReadedTime > 0 ? ReadedTime * 1000 : 1);
    return loaded;
}

TMailOptions &MailOptions()
{
    // Built on the first call, which is also when the default sound path is worked out.
    static TMailOptions options;
    return options;
}
