/*
 * Checks how dates and date-times turn into cell text under several locales, both directly through
 * cellText and inside the table cells of the HTML export. The text depends on the process-wide
 * default locale, so a small guard sets it for one scope and restores it afterwards.
 */
#include "CellText.h"
#include "GridExport.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace morvane::grid;

namespace {

// Sets the default locale for one test and puts the previous one back.
struct DefaultLocale
{
    // Initialised before the constructor body runs, so it takes the default that was in force
    // before setDefault changes it.
    QLocale previous;
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
};

} // namespace

TEST(CellTextTest, DatesShowFourDigitYearsAndDateTimesTheirSeconds)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case
    {
        QLocale locale;
        QVariant value;
        const char *expected;
    };
    // A date-time at exact midnight is shown as a bare date: 5 March 2024, 00:00 gives "3/5/2024".
    const Case cases[] = {
        {us, QDate(1899, 12, 31), "12/31/1899"},
        {us, QDate(9999, 12, 31), "12/31/9999"},
        {us, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 58)), "12/31/9999 11:59:58 PM"},
        {us, QDateTime(QDate(2024, 3, 5), QTime(0, 0)), "3/5/2024"},
        {ru, QDateTime(QDate(2024, 3, 31), QTime(2, 30, 7)), "31.03.2024 02:30:07"},
        {ru, QDate(1899, 12, 30), "30.12.1899"},
        {de, QDateTime(QDate(1999, 1, 2), QTime(8, 0, 1)), "02.01.1999 08:00:01"},
        // The C locale's short form names the month in English: the digits of the date boxes.
        {QLocale::c(), QDate(2026, 12, 28), "28.12.2026"},
        {QLocale::c(), QDateTime(QDate(2026, 1, 5), QTime(14, 5, 9)), "05.01.2026 14:05:09"},
    };
    for (const Case &c : cases) {
        // Lives for one pass of the loop, so the previous locale is back before the next case
        // starts.
        DefaultLocale scope(c.locale);
        EXPECT_EQ(cellText(c.value).toStdString(), c.expected) << c.locale.name().toStdString();
    }
}

TEST(CellTextTest, HtmlExportKeepsYearsAndSeconds)
{
    DefaultLocale scope(QLocale(QLocale::English, QLocale::UnitedStates));
    GridTable table;
    table.headers << QStringLiteral("When");
    // Half a minute past noon would hide lost seconds; 59 seconds shows them, as "12:00:59 PM".
    table.rows.push_back({QDateTime(QDate(1899, 12, 31), QTime(12, 0, 59))});
    table.rows.push_back({QDate(9999, 12, 31)});
    const QString html = tableToHtml(table);
    EXPECT_TRUE(html.contains(QStringLiteral("<td>12/31/1899 12:00:59 PM</td>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<td>12/31/9999</td>"))) << html.toStdString();
}
