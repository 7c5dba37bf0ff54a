/*
 * Computes the values of the functions that report templates call: amounts spelled out in three
 * languages, durations, replaced text and month names. callReportFunction picks the function by
 * name and turns its loose argument list into a typed call. amountInWords does the longest job: it
 * rounds the amount to cents, splits the whole part into groups of three digits, has groupWords
 * spell each group and formOf choose the scale word after it. The language only selects which
 * constant WordTables is read, so the calls share no changing state.
 */
#include "ReportFunctions.h"

#include "Money.h"
#include "ReportError.h"

#include <array>
#include <stdexcept>

namespace morvane::report {

namespace {

// The words carry their own trailing space, so groupWords and amountInWords append them without
// separators. A word added without one would run into the next.
struct WordTables
{
    std::array<const char *, 20> units;                // 0 unused
    std::array<const char *, 3> alternative;           // 0 unused, 1 and 2
    std::array<const char *, 10> tens;                 // 2..9
    std::array<const char *, 10> hundreds;             // 1..9
    std::array<std::array<const char *, 3>, 3> scales; // thousand, million, billion; forms 1..3
};

const WordTables English = {
    {"",          "one ",     "two ",     "three ",     "four ",     "five ",    "six ",
     "seven ",    "eight ",   "nine ",    "ten ",       "eleven ",   "twelve ",  "thirteen ",
     "fourteen ", "fifteen ", "sixteen ", "seventeen ", "eighteen ", "nineteen "},
    {"", "one ", "two "},
    {"", "", "twenty ", "thirty ", "forty ", "fifty ", "sixty ", "seventy ", "eighty ", "ninety "},
    {"", "one hundred ", "two hundred ", "three hundred ", "four hundred ", "five hundred ", "six hundred ",
     "seven hundred ", "eight hundred ", "nine hundred "},
    // English counts take the singular scale word: "two thousand".
    {{{"thousand ", "thousand ", "thousand "},
      {"million ", "million ", "million "},
      {"billion ", "billion ", "billion "}}},
};

// The alternative forms are the feminine 1 and 2 that the word for thousand needs: 2000 starts
// with "две тысячи ", not "два ".
const WordTables Russian = {
    {"",
     "один ",
     "два ",
     "три ",
     "четыре ",
     "пять ",
     "шесть ",
     "семь ",
     "восемь ",
     "девять ",
     "десять ",
     "одиннадцать ",
     "двенадцать ",
     "тринадцать ",
     "четырнадцать ",
     "пятнадцать ",
     "шестнадцать ",
     "семнадцать ",
     "восемнадцать ",
     "девятнадцать "},
    {"", "одна ", "две "},
    {"", "", "двадцать ", "тридцать ", "сорок ", "пятьдесят ", "шестьдесят ", "семьдесят ", "восемьдесят ",
     "девяносто "},
    {"", "сто ", "двести ", "триста ", "четыреста ", "пятьсот ", "шестьсот ", "семьсот ", "восемьсот ",
     "девятьсот "},
    {{{"тысяча ", "тысячи ", "тысяч "},
      {"миллион ", "миллиона ", "миллионов "},
      {"миллиард ", "миллиарда ", "миллиардов "}}},
};

const WordTables Ukrainian = {
    {"",
     "один ",
     "два ",
     "три ",
     "чотири ",
     "п'ять ",
     "шість ",
     "сім ",
     "вісім ",
     "дев'ять ",
     "десять ",
     "одинадцять ",
     "дванадцять ",
     "тринадцять ",
     "чотирнадцять ",
     "п'ятнадцять ",
     "шістнадцять ",
     "сімнадцять ",
     "вісімнадцять ",
     "дев'ятнадцять "},
    {"", "одна ", "дві "},
    {"", "", "двадцять ", "тридцять ", "сорок ", "п'ятьдесят ", "шістдесят ", "сімдесят ", "вісімдесят ",
     "дев'яносто "},
    {"", "сто ", "двісті ", "триста ", "чотириста ", "п'ятсот ", "шістсот ", "сімсот ", "вісімсот ",
     "дев'ятсот "},
    {{{"тисяча ", "тисячі ", "тисяч "},
      {"мільйон ", "мільйони ", "мільйонів "},
      {"мільярд ", "мільярди ", "мільярдів "}}},
};

const WordTables &tablesFor(WordsLanguage language)
{
    switch (language) {
    case WordsLanguage::English:
        return English;
    case WordsLanguage::Ukrainian:
        return Ukrainian;
    case WordsLanguage::Russian:
        break;
    }
    return Russian;
}

// Spells a value from 0 to 999, with 0 giving empty text. In English 234 becomes "two hundred
// thirty four ". A larger value would index past the end of hundreds.
QString groupWords(const WordTables &t, int value, bool alternative)
{
    QString words;
    if (value >= 100)
        words += QString::fromUtf8(t.hundreds[value / 100]);
    int rest = value % 100;
    // Numbers below 20 have a word of their own, so tens are split off only from 20 up: 15 reads
    // units[15], while 42 adds "forty " and leaves 2.
    if (rest >= 20) {
        words += QString::fromUtf8(t.tens[rest / 10]);
        rest %= 10;
    }
    // The test looks at what is left after the tens, so 22 takes the alternative word for 2 but 12
    // keeps its own word.
    if (rest > 0)
        words += QString::fromUtf8(alternative && rest <= 2 ? t.alternative[rest] : t.units[rest]);
    return words;
}

// Returns the index of the scale word's plural form: 21 gives 0 (тысяча), 23 gives 1 (тысячи), 5
// and 100 give 2 (тысяч).
int formOf(int value)
{
    // The last two digits are checked before the last one, so that 11 to 14 do not follow the rule
    // for 1 to 4: 112 leaves 12 and gets form 2.
    int r = value % 100;
    if (r >= 20)
        r %= 10;
    if (r == 1)
        return 0;
    if (r >= 2 && r <= 4)
        return 1;
    return 2;
}

} // namespace

QString amountInWords(const QVariant &amount, const QString &unitName, const QVariant &tail,
                      WordsLanguage language)
{
    const std::optional<db::Money> read = db::Money::tryFromVariant(amount);
    if (!read)
        throw ReportError(QStringLiteral("\"%1\" is not an amount.").arg(amount.toString()));
    const db::Money money = *read;
    std::int64_t whole = money.units() / db::Money::Scale;
    // Minor units are cents, rounded half up: 0.125 gives 13.
    std::int64_t cents = (money.units() % db::Money::Scale + 50) / 100;
    // Rounding can fill up a whole unit: 1.995 has the fraction 9950, which rounds to 100 cents
    // and becomes 2 and 0 cents.
    if (cents == 100) {
        ++whole;
        cents = 0;
    }
    if (money.units() < 0 || whole > 2147483647)
        throw ReportError(QStringLiteral("The amount %1 cannot be written in words.").arg(money.toString()));

    const WordTables &t = tablesFor(language);
    // Billions, millions, thousands and ones: 1234567 splits into 0, 1, 234 and 567. The limit
    // checked above keeps the first group at 2 or less.
    const int groups[4] = {int(whole / 1000000000), int(whole / 1000000 % 1000), int(whole / 1000 % 1000),
                           int(whole % 1000)};
    QString words;
    for (int g = 0; g < 4; ++g) {
        const int value = groups[g];
        // An empty group drops its scale word too, so 1000005 says nothing about thousands.
        if (value == 0)
            continue;
        const bool alternative = g >= 2;
        words += groupWords(t, value, alternative);
        // Groups run from billions down while scales run from thousands up, hence 2 - g: the
        // thousands group, g = 2, reads scales[0].
        if (g < 3)
            words += QString::fromUtf8(t.scales[2 - g][formOf(value)]);
        else
            words += unitName;
    }
    return words + QString::number(cents) + tail.toString();
}

QString secondsToHours(qint64 seconds, QChar separator)
{
    // Two digits is a minimum width, not a limit: 3725 seconds give "01:02:05" and 360000 give
    // "100:00:00".
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(seconds / 3600) + separator + two(seconds % 3600 / 60) + separator + two(seconds % 60);
}

QString monthByNumber(int month, const QLocale &locale)
{
    if (month < 1 || month > 12)
        return {};
    // The standalone name is the form used without a day; Russian, for example, has "январь" here
    // but "января" within a date.
    return locale.standaloneMonthName(month, QLocale::LongFormat);
}

bool callReportFunction(const QString &name, const QVariantList &args, QVariant *result)
{
    // A missing argument reads as an invalid QVariant, which converts to 0 or empty text, so a
    // call with too few arguments does not index past the list.
    const auto arg = [&](int i) { return i < args.size() ? args[i] : QVariant(); };
    const QString upper = name.toUpper();
    if (upper == QLatin1String("SECTOHOUR")) {
        *result = secondsToHours(arg(0).toLongLong());
    } else if (upper == QLatin1String("STRINGREPLACE")) {
        // QString::replace with an empty search text would insert the replacement around every
        // character, so the source is returned unchanged instead.
        const QString old = arg(1).toString();
        *result = old.isEmpty() ? arg(0).toString() : arg(0).toString().replace(old, arg(2).toString());
    } else if (upper == QLatin1String("MONTHBYNUMBER")) {
        *result = monthByNumber(arg(0).toInt());
    } else if (upper == QLatin1String("SUMBYSTRING")) {
        *result = amountInWords(arg(0), arg(1).toString(), arg(2), WordsLanguage::Russian);
    } else if (upper == QLatin1String("SUMBYSTRINGENG")) {
        *result = amountInWords(arg(0), arg(1).toString(), arg(2), WordsLanguage::English);
    } else if (upper == QLatin1String("SUMBYSTRINGUKR")) {
        *result = amountInWords(arg(0), arg(1).toString(), arg(2), WordsLanguage::Ukrainian);
    } else {
        // *result is left untouched for an unknown name.
        return false;
    }
    return true;
}

} // namespace morvane::report
