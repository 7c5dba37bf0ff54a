#include "CellText.h"
#include "DataGrid.h"
#include "GridError.h"
#include "GridFixture.h"
#include "GridPrint.h"

#include <QFile>
#include <QPrinter>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <limits>

using namespace morvane;
using namespace morvane::grid;

namespace {

QString scratch(const char *name)
{
    return QDir(morvane::test::scratchDir()).filePath(QString::fromLatin1(name));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(GridExportTest, HtmlHoldsEveryRowEscapedAlsoInCollapsedGroups)
{
    fixture::ItemTable t(QStringLiteral("(1, '<b>&amp;', 1, 1), (2, 'Б \"q\"', 2, 2), (3, 'c', 3, 3)"));
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setGroupFields({QStringLiteral("Name")}); // collapsed groups still export their rows
    grid.setPrintTitle(QStringLiteral("Items <1>"));
    grid.setColumnVisible(QStringLiteral("Price"), false);
    const QString path = scratch("items.html");
    grid.exportToHtml(path);
    const QString html = QString::fromUtf8(readAll(path));
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 4); // header and three rows
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;&amp;amp;")));
    EXPECT_TRUE(html.contains(QStringLiteral("Б &quot;q&quot;")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Items &lt;1&gt;</title>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<th>Price</th>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
}

TEST(GridExportTest, SpreadsheetXmlHasTypedCellsForEveryRow)
{
    fixture::ItemTable t(QStringLiteral("(1, 'a\x01<', 10, 2.5), (2, NULL, NULL, NULL)"));
    DataGrid grid;
    grid.setDataSet(&t.ds);
    const QString path = scratch("items.xls");
    grid.exportToExcel(path);
    QXmlStreamReader xml(readAll(path));
    int rows = 0;
    QStringList types, texts;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"Row")
            ++rows;
        if (xml.name() == u"Data") {
            types << xml.attributes().value(QStringLiteral("ss:Type")).toString();
            texts << xml.readElementText();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(texts.mid(4, 4), (QStringList{QStringLiteral("1"), QStringLiteral("a<"), QStringLiteral("10"),
                                            QStringLiteral("2.5")}));
    EXPECT_EQ(types.mid(4, 4), (QStringList{QStringLiteral("Number"), QStringLiteral("String"),
                                            QStringLiteral("Number"), QStringLiteral("Number")}));
}

TEST(GridExportTest, UnwritableTargetRaises)
{
    GridTable table;
    table.headers << QStringLiteral("a");
    EXPECT_THROW(exportToHtml(table, scratch("missing-folder/x.html")), GridError);
    EXPECT_THROW(exportToExcel(table, scratch("missing-folder/x.xls")), GridError);
}

TEST(GridExportTest, PrintsToAPdf)
{
    GridTable table;
    table.title = QStringLiteral("Title");
    table.headers << QStringLiteral("a");
    table.rows.push_back({QVariant(1)});
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = scratch("print.pdf");
    printer.setOutputFileName(path);
    printTable(table, QStringLiteral("footer"), printer);
    EXPECT_TRUE(readAll(path).startsWith("%PDF"));
}

TEST(GridExportTest, SpreadsheetXmlWritesValuesAsWhatTheyAre)
{
    GridTable table;
    table.headers << QStringLiteral("v");
    const QVariant values[] = {QVariant(std::numeric_limits<quint64>::max()), QVariant(true),
                               QVariant(QStringLiteral("a\rb\r\nc")), db::Money::fromUnits(1).toVariant(),
                               QVariant(1e-7)};
    for (const QVariant &v : values)
        table.rows.push_back({v});
    table.footer << QStringLiteral("SUM=0.0001");
    table.footerValues.push_back(db::Money::fromUnits(1).toVariant());
    const QByteArray bytes = tableToSpreadsheetXml(table);
    EXPECT_TRUE(bytes.contains("a&#13;b&#13;\nc"));
    EXPECT_TRUE(bytes.contains("<Cell ss:StyleID=\"b\"><Data ss:Type=\"Number\">1</Data>"));
    QXmlStreamReader xml(bytes);
    QStringList cells;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Data") {
            const QString type = xml.attributes().value(QStringLiteral("ss:Type")).toString();
            cells << type + u' ' + xml.readElementText();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(cells, (QStringList{QStringLiteral("String v"), QStringLiteral("Number 18446744073709551615"),
                                  QStringLiteral("Number 1"), QStringLiteral("String a\rb\r\nc"),
                                  QStringLiteral("Number 0.0001"), QStringLiteral("Number 1e-07"),
                                  QStringLiteral("Number 0.0001")}));
}

TEST(GridExportTest, CurrencyFootersAreExactPlainAndNumbersInTheSpreadsheet)
{
    QStringList rows;
    for (int i = 1; i <= 1000; ++i)
        rows << QStringLiteral("(%1, 'n', 1, 0.01)").arg(i);
    rows << QStringLiteral("(1001, 'small', 1, NULL)");
    fixture::ItemTable t(rows.join(u','), db::FieldType::Currency);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setSummaries(
        {{QStringLiteral("Price"), SummaryKind::Sum, {}}, {QStringLiteral("Qty"), SummaryKind::Sum, {}}});
    grid.setSummaryFooterVisible(true);
    EXPECT_EQ(grid.footerText(QStringLiteral("Price")), QStringLiteral("SUM=10"));
    grid.setSummaries({{QStringLiteral("Price"), SummaryKind::Average, {}}});
    EXPECT_EQ(grid.footerText(QStringLiteral("Price")), QStringLiteral("AVG=0.01"));
    ASSERT_TRUE(t.ds.locate(QStringLiteral("id"), 7));
    t.ds.edit();
    t.ds.field(QStringLiteral("Price")).setValue(QStringLiteral("-0.0001"));
    t.ds.post();
    grid.setSummaries({{QStringLiteral("Price"), SummaryKind::Min, {}},
                       {QStringLiteral("Price"), SummaryKind::Max, {}},
                       {QStringLiteral("Price"), SummaryKind::Sum, {}}});
    EXPECT_EQ(grid.footerText(QStringLiteral("Price")), QStringLiteral("MIN=-0.0001, MAX=0.01, SUM=9.9899"));

    const QString path = scratch("sums.xls");
    grid.setSummaries({{QStringLiteral("Price"), SummaryKind::Sum, {}},
                       {QStringLiteral("Qty"), SummaryKind::Sum, {}},
                       {QStringLiteral("Qty"), SummaryKind::Count, {}}});
    grid.exportToExcel(path);
    QXmlStreamReader xml(readAll(path));
    QStringList last;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"Row")
            last.clear();
        if (xml.name() == u"Data") {
            const QString type = xml.attributes().value(QStringLiteral("ss:Type")).toString();
            last << type + u' ' + xml.readElementText();
        }
    }
    // id, Name: no summary; Qty: two summaries stay text; Price: one, a number.
    EXPECT_EQ(last,
              (QStringList{QStringLiteral("String "), QStringLiteral("String "),
                           QStringLiteral("String SUM=1001, COUNT=1001"), QStringLiteral("Number 9.9899")}));
}

TEST(CellTextTest, NumbersInPlainNotationAndAmountsExact)
{
    struct Case
    {
        QVariant value;
        QLocale locale;
        const char *text;
    } cases[] = {
        {1e-7, QLocale(QLocale::English, QLocale::UnitedStates), "0.0000001"},
        {1.37172838272014e15, QLocale(QLocale::English, QLocale::UnitedStates), "1,371,728,382,720,140"},
        {0.5, QLocale(QLocale::Russian, QLocale::Russia), "0,5"},
        {db::Money::fromString(u"-1234.5").toVariant(), QLocale(QLocale::English, QLocale::UnitedStates),
         "-1,234.5"},
        {db::Money::fromString(u"1234567.0762").toVariant(), QLocale(QLocale::Russian, QLocale::Russia),
         "1\u00a0234\u00a0567,0762"},
        {db::Money::fromString(u"-0.0001").toVariant(), QLocale(QLocale::Russian, QLocale::Russia),
         "-0,0001"},
        {db::Money::fromInt(3).toVariant(), QLocale(QLocale::English, QLocale::UnitedStates), "3"},
    };
    const QLocale before;
    for (const Case &c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(cellText(c.value), QString::fromUtf8(c.text)) << c.text;
    }
    QLocale::setDefault(before);
}

TEST(GridExportTest, WallClockTimesInADaylightSavingGapExportAsDateTimes)
{
    morvane::test::LocalZone berlin("Europe/Berlin");
    fixture::ItemTable t(QStringLiteral("(1, 'a', 1, 1)"));
    db::DataSet stamps;
    stamps.setConnection(t.db.get());
    stamps.setSql(QStringLiteral("SELECT id, '2024-03-31 02:30:00' AS Stamp FROM xr_Item"));
    stamps.addField(QStringLiteral("Stamp"), db::FieldType::DateTime);
    stamps.open();
    DataGrid grid;
    grid.setDataSet(&stamps);
    const GridTable table = grid.table();
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0][1].typeId(), QMetaType::QDateTime);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(cellText(table.rows[0][1]), QStringLiteral("3/31/2024 2:30:00 AM"));
    QLocale::setDefault(before);

    QXmlStreamReader xml(tableToSpreadsheetXml(table));
    QStringList cells;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Data") {
            const QString type = xml.attributes().value(QStringLiteral("ss:Type")).toString();
            cells << type + u' ' + xml.readElementText();
        }
    }
    EXPECT_EQ(cells.last(), QStringLiteral("DateTime 2024-03-31T02:30:00.000"));
}
