/*
 * Turns the texts and result codes of mail servers into values the program can store or show. The
 * functions keep no state and do not report failure: what they cannot read becomes a fallback,
 * namely the given time, normal priority or "Unknown error".
 */
#include "MailParsing.h"

#include "Translator.h"
#include "Types.h"

#include <QDebug>

#include <algorithm>
#include <initializer_list>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

QDateTime ParseMailDate(const QString &text, const QDateTime &now)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return now;
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Matches only with a space on both sides and in this letter case; otherwise the month stays a
    // word and the result is now.
    for (int m = 0; m < 12; ++m)
        s.replace(u' ' + QString::fromLatin1(months[m]) + u' ', u".%1."_s.arg(m + 1, 2, 10, QChar(u'0')));
    const qsizetype comma = s.indexOf(u',');
    if (comma >= 0)
        s = s.mid(comma + 1).trimmed();
    // A one-digit day puts the first dot at index 1; the zero moves every later field to its
    // expected place.
    if (s.indexOf(u'.') != 2)
        s.prepend(u'0');
    // 19 characters reach to the end of the seconds; what follows, such as the zone, is not looked
    // at.
    bool ok = s.size() >= 19;
    const auto number = [&](int from, int length) {
        bool good = false;
        const int value = s.mid(from, length).toInt(&good);
        ok = ok && good;
        return value;
    };
    const int day = number(0, 2), month = number(3, 2), year = number(6, 4);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // The validity checks catch numbers that parse but do not exist, such as 31 February.
    if (!ok || !date.isValid() || !time.isValid()) {
        qDebug().noquote() << u"Unable convert mail receiving date: '"_s + text + u'\'';
        return now;
    }
    return morvane::db::wallClock(date, time);
}

int ParseMailPriority(const QString &text)
{
    // Tested first, so a text with both 1 and 5 counts as high. "2", "3" and an empty text fall
    // through to 3.
    if (text.contains(u'1'))
        return 1;
    if (text.contains(u'4') || text.contains(u'5'))
        return 5;
    return 3;
}

namespace {

bool among(int code, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

// Meant for failed results only: 0 is in none of the lists here or in the two functions below, so
// it would read as "Unknown error".
QString Pop3ConnectErrorText(int code)
{
    if (among(code, {1, 6, 11, 12, 13, 32, 128}))
        return msg(u"Connection error"_s);
    if (among(code, {2, 4, 1024}))
        return msg(u"Unrecognized server user"_s);
    if (code == 3)
        return msg(u"Processing error"_s);
    return msg(u"Unknown error"_s);
}

QString Pop3FetchErrorText(int code)
{
    if (among(code, {-1055, -512, -128, -32, -16, -8}))
        return msg(u"Connection error"_s);
    if (among(code, {-256, -5}))
        return msg(u"Message saving error"_s);
    return msg(u"Unknown error"_s);
}

QString SmtpErrorText(int code)
{
    if (among(code, {5, 9, 15, 16, 17, 18, 21, 22, 27}))
        return msg(u"Connection error"_s);
    if (code == 8)
        return msg(u"Incorrect recipient address"_s);
    if (among(code, {24, 25, 26}))
        return msg(u"Unrecognized server user"_s);
    return msg(u"Unknown error"_s);
}
