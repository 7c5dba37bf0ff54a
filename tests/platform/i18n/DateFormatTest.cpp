#include "DateFormat.h"
#include "Translator.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using morvane::i18n::formatDate;

namespace {

struct DateCase
{
    QLocale::Language language;
    const char16_t *mask;
    QDate date;
    const char16_t *expected;
};

void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.mask).toStdString() << ' ' << c.date.toString(Qt::ISODate).toStdString();
}

class DateFormatTest : public testing::TestWithParam<DateCase>
{
};

TEST_P(DateFormatTest, FormatsMask)
{
    const DateCase &c = GetParam();
    const QLocale locale(c.language,
                         c.language == QLocale::Russian ? QLocale::Russia : QLocale::UnitedKingdom);
    EXPECT_EQ(formatDate(QString::fromUtf16(c.mask), c.date, locale), QString::fromUtf16(c.expected));
}

constexpr auto ru = QLocale::Russian;
constexpr auto en = QLocale::English;

INSTANTIATE_TEST_SUITE_P(
    Masks, DateFormatTest,
    testing::Values(DateCase{ru, u"dddd d mmmm yyyy", QDate(2026, 12, 26), u"суббота 26 декабря 2026"},
                    DateCase{en, u"dddd d mmmm yyyy", QDate(2026, 12, 26), u"Saturday 26 December 2026"},
                    DateCase{ru, u"ddd d mmm yy", QDate(2026, 5, 4), u"пн 4 мая 26"},
                    DateCase{en, u"ddd d mmm yy", QDate(2026, 5, 4), u"Mon 4 May 26"},
                    // "/" is the locale's separator; years of one digit keep two.
                    DateCase{ru, u"dd/mm/yy", QDate(2009, 3, 7), u"07.03.09"},
                    DateCase{en, u"dd/mm/yy", QDate(2009, 3, 7), u"07/03/09"},
                    // Standing alone the month takes its nominative form.
                    DateCase{ru, u"mmmm yyyy", QDate(2026, 12, 1), u"декабрь 2026"},
                    DateCase{en, u"mmmm yyyy", QDate(2026, 12, 1), u"December 2026"},
                    DateCase{ru, u"d.m.yyyy", QDate(2026, 1, 2), u"2.1.2026"},
                    // Quoted text is kept, also letters that would be codes.
                    DateCase{en, u"'day' d \"of\" mmmm", QDate(2026, 1, 2), u"day 2 of January"},
                    DateCase{en, u"DD/MM/YYYY", QDate(2026, 1, 2), u"02/01/2026"},
                    DateCase{en, u"yyyy", QDate(), u""}));

// Dates are typed in digits of fixed width, in the locale's order and with its separators.
TEST(NumericDateFormat, TheLocalesShortFormInDigits)
{
    const struct
    {
        QLocale locale;
        const char *expected;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "dd.MM.yyyy"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "MM/dd/yyyy"}, // M/d/yy
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "dd/MM/yyyy"},
        {QLocale(QLocale::German, QLocale::Germany), "dd.MM.yyyy"}, // dd.MM.yy
        {QLocale::c(), "dd.MM.yyyy"},                               // d MMM yyyy: a month name
    };
    for (const auto &c : cases)
        EXPECT_EQ(morvane::i18n::numericDateFormat(c.locale), QString::fromLatin1(c.expected))
            << c.locale.name().toStdString();
}

// Lists and messages keep the locale's short form unless it would name the month or the weekday.
TEST(ShortDateFormat, TheLocalesShortFormUnlessItNamesTheMonth)
{
    const struct
    {
        QLocale locale;
        const char *expected;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "dd.MM.yyyy"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "M/d/yy"},
        {QLocale::c(), "dd.MM.yyyy"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(morvane::i18n::shortDateFormat(c.locale), QString::fromLatin1(c.expected))
            << c.locale.name().toStdString();
}

} // namespace

namespace {

// The C locale has no language: days and months are named in the interface language.
TEST(FormatDateInTheCLocale, NamesFollowTheInterfaceLanguage)
{
    auto &translator = morvane::i18n::translator();
    const morvane::i18n::Language previous = translator.language();
    const struct
    {
        morvane::i18n::Language language;
        const char16_t *expected;
    } cases[] = {
        {morvane::i18n::Language::Russian, u"понедельник 28 декабря 2026, 28.12.26"},
        {morvane::i18n::Language::English, u"Monday 28 December 2026, 28/12/26"},
        // No language chosen yet (Settings.ini names an unknown one): the texts are Russian.
        {morvane::i18n::Language::Initial, u"понедельник 28 декабря 2026, 28.12.26"},
    };
    for (const auto &c : cases) {
        translator.setLanguage(c.language);
        EXPECT_EQ(formatDate(u"dddd d mmmm yyyy, dd/mm/yy"_s, QDate(2026, 12, 28), QLocale::c()),
                  QString::fromUtf16(c.expected));
    }
    translator.setLanguage(previous);
}

} // namespace
