/*
 * Holds the program-wide user and version variables and a set of mostly stateless helpers for
 * text, dates, durations, file names and checksums. BuildVersionCaption fills the version
 * variables from the compiled-in version string and DatabaseKind, so it has to run after the
 * database kind is known and before GetVersionCaption is of use. MakeTempFileName relies on
 * SafeFileNameComponent to reduce a stored name to one path component, then claims a file on disk.
 * FileCrc32 loads a file and passes its bytes to Crc32.
 */
#include "ServiceRoutines.h"

#include "DateFormat.h"
#include "Error.h"
#include "OptionValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MORVANE_FILE_VERSION
// The fallback still has numeric parts, so BuildVersionCaption accepts it and yields a version
// number of 0.
#define MORVANE_FILE_VERSION "0.0.0.0"
#endif

int CurrentUserId = 0;
bool CurrentUserIsAdmin = false;
QString CurrentUserName;
QString CurrentUserEmail;
QVariant CurrentUserCompanyId;

double ProgramVersion = 0;
QString VersionCaption;

int GetCurrentUserId()
{
    return CurrentUserId;
}

QString DatabaseKindName(int kind)
{
    // The range check precedes the unsigned cast, so a negative or unknown kind gives text such as
    // "kind 7" instead of indexing outside the names.
    if (kind >= 0 && kind < int(DatabaseKindNames.size()))
        return DatabaseKindNames[std::size_t(kind)];
    return QStringLiteral("kind %1").arg(kind);
}

QString ProgramFileVersion()
{
    return QString::fromLatin1(MORVANE_FILE_VERSION);
}

void BuildVersionCaption(const QString &translatedFor)
{
    // Cleared first, so a version string that fails the checks below leaves an empty caption;
    // ProgramVersion then keeps its earlier value.
    VersionCaption.clear();
    const QStringList parts = ProgramFileVersion().split(QLatin1Char('.'));
    if (parts.size() < 3)
        return;
    bool ok[3];
    const int major = parts[0].toInt(&ok[0]);
    const int minor = parts[1].toInt(&ok[1]);
    const int release = parts[2].toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2])
        return;
    ProgramVersion = major + minor / 10.0 + release / 100.0;
    VersionCaption = ProgramFileVersion() + QStringLiteral(" RUS ") + translatedFor + QLatin1Char(' ') +
                     DatabaseKindName(DatabaseKind);
}

QString GetVersionCaption()
{
    return VersionCaption;
}

QString ProgramFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void ReplaceAll(QString &text, const QString &pattern, const QString &replacement)
{
    // indexOf finds an empty pattern at position 0 every time, so the loop would not end.
    if (pattern.isEmpty())
        return;
    // Each search restarts at the beginning, so text formed by a replacement is matched again:
    // replacing two spaces with one turns a run of four into a single space. The loop ends only
    // once no replacement brings the pattern back.
    for (qsizetype at = text.indexOf(pattern); at >= 0; at = text.indexOf(pattern))
        text.replace(at, pattern.size(), replacement);
}

// Brackets make % and _ literal in a LIKE pattern, and quotes are doubled for use inside a quoted
// SQL literal: 5%_o'k becomes 5[%][_]o''k.
QString EscapeLikePattern(const QString &text)
{
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
            result += QLatin1Char('[');
            result += c;
            result += QLatin1Char(']');
        } else if (c == QLatin1Char('\'')) {
            result += QStringLiteral("''");
        } else {
            result += c;
        }
    }
    return result;
}

bool PhoneMatchesMask(const QString &text, const QString &mask)
{
    // Only positions holding 9 in the mask are checked, and there an underscore counts as not
    // filled in. With the mask (999), the text (12_) fails and (123) passes; which other character
    // stands there is not examined.
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (mask[i] != QLatin1Char('9'))
            continue;
        if (i >= text.size() || text[i] == QLatin1Char('_'))
            return false;
    }
    return true;
}

QString FormatShortDate(const QDateTime &value)
{
    return QLocale().toString(value.date(), morvane::i18n::shortDateFormat());
}

QDateTime DateOnly(const QDateTime &value)
{
    return QDateTime(value.date(), QTime(0, 0));
}

QTime TimeOfDayToMinute(const QDateTime &value)
{
    const QTime t = value.time();
    // Seconds are dropped, not rounded: 14:05:59 becomes 14:05.
    return QTime(t.hour(), t.minute());
}

const QStringList &DurationUnitNames()
{
    // MinutesToDurationText picks names by position, so this order must stay in step with its
    // unitIndex.
    static const QStringList names = {QStringLiteral("мин."), QStringLiteral("ч."), QStringLiteral("дн."),
                                      QStringLiteral("нед."), QStringLiteral("мес.")};
    return names;
}

HoursAndMinutes MinutesToHoursText(int minutes)
{
    HoursAndMinutes r;
    r.hours = minutes / 60;
    r.minutes = minutes % 60;
    // Hours are left out when zero, minutes are always shown: 45 gives "45 мин.", 120 gives "2 ч.
    // 0 мин.".
    if (r.hours != 0)
        r.text = QString::number(r.hours) + QStringLiteral(" ч. ");
    r.text += QString::number(r.minutes) + QStringLiteral(" мин.");
    return r;
}

QString MinutesToDurationText(int minutes)
{
    // Largest unit that divides the amount exactly: months, weeks, days, hours.
    static constexpr int unitMinutes[] = {43800, 10080, 1440, 60};
    static constexpr int unitIndex[] = {4, 3, 2, 1};
    // Zero divides evenly by every unit and would come out as months, so it goes straight to
    // minutes. Otherwise 2880 gives "2 дн.", while 90 fits no larger unit and stays "90 мин.".
    if (minutes != 0) {
        for (std::size_t i = 0; i < std::size(unitMinutes); ++i) {
            if (minutes % unitMinutes[i] == 0)
                return QString::number(minutes / unitMinutes[i]) + QLatin1Char(' ') +
                       DurationUnitNames()[unitIndex[i]];
        }
    }
    return QString::number(minutes) + QLatin1Char(' ') + DurationUnitNames()[0];
}

QString SafeFileNameComponent(const QString &storedName)
{
    // Stored names may come from other systems: either separator ends a folder part.
    QString name = storedName.mid(
        qMax(storedName.lastIndexOf(QLatin1Char('/')), storedName.lastIndexOf(QLatin1Char('\\'))) + 1);
    for (QChar &c : name) {
        if (c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    // A name ending in a separator is empty by now, and the dot names mean directories, so neither
    // can name a file.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("file");
    return name;
}

QString MakeTempFileName(QString folder, const QString &fileName)
{
    if (folder.isEmpty())
        folder = DefaultTempFolder(nullptr);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    ::mkdir(QFile::encodeName(folder).constData(), 0700);

    const QString name = SafeFileNameComponent(fileName);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden name, not an extension, so ".profile" is all base.
    QString suffix = dot > 0 ? name.mid(dot) : QString();
    if (QFile::encodeName(suffix).size() > 32) // no extension a program would know
        suffix.clear();
    const QString base = name.left(name.size() - suffix.size());
    // A stored name may be longer than the file system allows: the base is shortened, the
    // extension kept, so the copy still opens in its program.
    const auto fitted = [&](const QString &tag) {
        QString b = base;
        // NAME_MAX counts bytes, so the encoded form is measured, with the tag included so that
        // numbering survives shortening. A surrogate pair is removed whole, as half of one is not
        // a valid character.
        while (!b.isEmpty() && QFile::encodeName(b + tag + suffix).size() > NAME_MAX)
            b.chop(b.size() >= 2 && b.back().isLowSurrogate() ? 2 : 1);
        return folder + b + tag + suffix;
    };
    // The name is claimed by creating the file exclusively, so an existing file (or a link placed
    // there) is never reused or deleted.
    QString path = fitted({});
    // The plain name is tried first, then report[1].txt, report[2].txt and so on. Only an existing
    // name leads to another try; any other error ends the loop and throws. On success the empty
    // file stays in place, readable and writable by its owner only.
    for (int counter = 1; counter < 10000; ++counter) {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            break;
        path = fitted(QLatin1Char('[') + QString::number(counter) + QLatin1Char(']'));
    }
    throw std::runtime_error(
        QStringLiteral("Cannot create a temporary file in %1").arg(folder).toStdString());
}

std::uint32_t Crc32(const QByteArray &bytes)
{
    // The table is built once, on the first call, and shared by later ones.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes affect the result. With the final inversion,
    // empty input gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char b : bytes)
        crc = table[(crc ^ std::uint8_t(b)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

FileChecksum FileCrc32(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw morvane::Error(QStringLiteral("Cannot open file %1: %2").arg(fileName, file.errorString()));
    FileChecksum result;
    result.size = file.size();
    const QByteArray bytes = file.readAll();
    // A failed read is reported through this flag instead of an exception, and the checksum then
    // covers only the bytes that were read. Callers need to look at the flag before relying on
    // crc; only a failed open throws.
    result.readError = file.error() == QFileDevice::ReadError;
    result.crc = Crc32(bytes);
    return result;
}
