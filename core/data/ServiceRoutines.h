#pragma once

// Session state of the main program and the small helpers every subsystem uses.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>

// Who is logged in; filled by the login and refreshed when the user saves his own card.
extern int CurrentUserId;
extern bool CurrentUserIsAdmin;
extern QString CurrentUserName;
extern QString CurrentUserEmail;
extern QVariant CurrentUserCompanyId;

int GetCurrentUserId();

// The database kind this program is built for, as the version row of a database names it.
inline constexpr std::uint8_t DatabaseKind = 1;
inline const std::array<QString, 3> DatabaseKindNames = {
    QStringLiteral("MS SQL"), QStringLiteral("MS Access"), QStringLiteral("CACHE")};
// The name of a kind code, with a readable text for codes outside the table.
QString DatabaseKindName(int kind);

extern double ProgramVersion;
extern QString VersionCaption;

// The program's file version: major.minor.release.build.
QString ProgramFileVersion();
// Rebuilds ProgramVersion and VersionCaption; translatedFor is the interface language's word "for".
void BuildVersionCaption(const QString &translatedFor);
QString GetVersionCaption();

// The folder of the running program file, with a trailing separator.
QString ProgramFolder();

// Replaces occurrences one at a time, searching again from the start after each replacement.
void ReplaceAll(QString &text, const QString &pattern, const QString &replacement);
// Copies text for use inside a quoted LIKE pattern: % and _ bracketed, single quotes doubled.
QString EscapeLikePattern(const QString &text);
// False when a '9' position of the mask is missing or unfilled ('_') in the text.
bool PhoneMatchesMask(const QString &text, const QString &mask);

QString FormatShortDate(const QDateTime &value);
QDateTime DateOnly(const QDateTime &value);
QTime TimeOfDayToMinute(const QDateTime &value);

struct HoursAndMinutes
{
    int hours = 0;
    int minutes = 0;
    QString text;
};
HoursAndMinutes MinutesToHoursText(int minutes);
QString MinutesToDurationText(int minutes);

// Names of duration units: minutes, hours, days, weeks, months.
const QStringList &DurationUnitNames();

// The last component of a stored file name: no folder parts, no "." or "..", no control characters.
QString SafeFileNameComponent(const QString &storedName);

// A fresh, empty file (0600) in folder (the default temporary folder when empty) named after the
// last component of fileName; a name already taken gets "[n]" before its extension. Nothing
// existing is deleted. The folder is created (0700, one level) when missing. Throws when no file
// can be created.
QString MakeTempFileName(QString folder, const QString &fileName);

struct FileChecksum
{
    std::uint32_t crc = 0;
    qint64 size = 0;
    bool readError = false;
};
// Standard CRC-32 of a whole file; a missing or unopenable file raises.
FileChecksum FileCrc32(const QString &fileName);
std::uint32_t Crc32(const QByteArray &bytes);
