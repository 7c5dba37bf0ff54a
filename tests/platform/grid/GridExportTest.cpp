#include "DataGrid.h"
#include "GridError.h"
#include "GridFixture.h"
#include "GridPrint.h"

#include <QFile>
#include <QPrinter>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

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
