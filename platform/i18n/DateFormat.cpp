/*
 * Turns dates into text by a mask, and derives date masks from a locale's short format. The
 * formatter reads the mask from left to right, taking quoted text, separators and runs of one
 * letter in turn. The two format functions return masks with d, M and y parts; the short one falls
 * back on the numeric one when the locale spells out a month or weekday.
 */
#include "DateFormat.h"

#include "Translator.h"

namespace morvane::i18n {

namespace {

// Takes the first character that is not a letter: "dd.MM.yyyy" gives a dot. A format made of
// letters alone gives a slash.
QChar dateSeparator(const QLocale &locale)
{
    for (QChar c : locale.dateFormat(QLocale::ShortFormat))
        if (!c.isLetter())
            return c;
    return u'/';
}

// The locale that names days and months: the C locale has no language of its own and would name
// them in English whatever the interface language, so the interface language names them instead
// (before any is chosen the texts are Russian, and so are the names).
QLocale namesLocale(const QLocale &locale)
{
    if (locale.language() != QLocale::C)
        return locale;
    return translator().language() == Language::English ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                        : QLocale(QLocale::Russian, QLocale::Russia);
}

// Counts the equal letters from the given position, ignoring case, so "Mm" is a run of 2. The
// position must lie inside the mask.
qsizetype runLength(const QString &mask, qsizetype from)
{
    const QChar c = mask[from].toLower();
    qsizetype n = 1;
    while (from + n < mask.size() && mask[from + n].toLower() == c)
        ++n;
    return n;
}

} // namespace

QString formatDate(const QString &mask, QDate date, const QLocale &givenLocale)
{
    // Replaces the given locale for the whole function, so the separator comes from the same
    // locale as the names.
    const QLocale locale = namesLocale(givenLocale);
    QString out;
    if (!date.isValid())
        return out;
    bool dayNumberSeen = false;
    qsizetype i = 0;
    while (i < mask.size()) {
        const QChar c = mask[i];
        const QChar lower = c.toLower();
        if (c == u'\'' || c == u'"') {
            // Quoted text ends at the next quote of the same kind, so the other kind can stand
            // inside it. Without a closing quote the rest of the mask is taken as text.
            const qsizetype end = mask.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? mask.size() : end;
            out += QStringView(mask).mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (c == u'/') {
            out += dateSeparator(locale);
            ++i;
            continue;
        }
        if (lower != u'd' && lower != u'm' && lower != u'y') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype n = runLength(mask, i);
        i += n;
        if (lower == u'd') {
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += QString::number(date.day()).rightJustified(2, u'0');
            else
                out += locale.dayName(date.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            // Only a day number counts here, not a weekday name: "d mmmm" gets the form that
            // follows a day, while "dddd mmmm" keeps the standalone one.
            dayNumberSeen = dayNumberSeen || n <= 2;
        } else if (lower == u'm') {
            if (n == 1)
                out += QString::number(date.month());
            else if (n == 2)
                out += QString::number(date.month()).rightJustified(2, u'0');
            else {
                const auto form = n == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
                out += dayNumberSeen ? locale.monthName(date.month(), form)
                                     : locale.standaloneMonthName(date.month(), form);
            }
        } else {
            // Two digits drop the century and keep the leading zero: 2005 % 100 is 5, written
            // "05". Three or more letters give the full year.
            if (n <= 2)
                out += QString::number(date.year() % 100).rightJustified(2, u'0');
            else
                out += QString::number(date.year()).rightJustified(4, u'0');
        }
    }
    return out;
}

QString numericDateFormat(const QLocale &locale)
{
    const QString fallback = QStringLiteral("dd.MM.yyyy");
    const QString form = locale.dateFormat(QLocale::ShortFormat);
    QString out;
    bool day = false, month = false, year = false;
    // Rewrites the locale's format run by run, so "M/d/yy" becomes "MM/dd/yyyy". Case matters
    // here, unlike in formatDate, since Qt writes months with a capital M.
    for (qsizetype i = 0; i < form.size();) {
        const QChar c = form[i];
        qsizetype n = 1;
        while (i + n < form.size() && form[i + n] == c)
            ++n;
        if (c == u'd' && n <= 2 && !day) {
            out += QStringLiteral("dd");
            day = true;
        } else if (c == u'M' && n <= 2 && !month) {
            out += QStringLiteral("MM");
            month = true;
        } else if (c == u'y' && (n == 2 || n == 4) && !year) {
            out += QStringLiteral("yyyy");
            year = true;
        } else if (c.isLetter() || c == u'\'') {
            // A second day, month or year part also ends here, as its flag is already set and it
            // is still a letter.
            return fallback; // a month or weekday name, an era, quoted text
        } else {
            out += QString(n, c);
        }
        i += n;
    }
    // A format that lacks one of the three parts cannot hold a full date, so it gives way to the
    // fallback.
    return day && month && year ? out : fallback;
}

QString shortDateFormat(const QLocale &locale)
{
    const QString form = locale.dateFormat(QLocale::ShortFormat);
    // The searches also catch the long names, because "MMMM" contains "MMM" and "dddd" contains
    // "ddd".
    if (form.contains(QStringLiteral("MMM")) || form.contains(QStringLiteral("ddd")))
        return numericDateFormat(locale);
    return form;
}

} // namespace morvane::i18n
