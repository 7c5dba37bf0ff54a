/*
 * Builds a small sales database and a report template that reads it. openSales creates and fills
 * xr_Sale and hands the connection to the caller, while salesTemplate describes the layout whose
 * Sales dataset selects from that table. The two are tied only by the table and column names, so a
 * renamed column has to change in both. The query leaves :MinAmount and {Filter} open, and they
 * need values before it can run.
 */
#include "ReportFixture.h"

#include "Fixture.h"

namespace morvane::report::fixture {

std::unique_ptr<db::Connection> openSales(int rowsPerRegion)
{
    auto connection = db::test::openFresh();
    connection->execScript(QStringLiteral("CREATE TABLE xr_Sale (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                          "Region TEXT, Client TEXT, Amount REAL);"));
    db::Transaction transaction(*connection);
    // North goes in before South, so ids rise by region and then by i. With rowsPerRegion 2 each
    // region gets the amounts 1.5 and 3, which makes 4.5 per region and 9 in all. Zero leaves the
    // table empty.
    for (const QString &region : {QStringLiteral("North"), QStringLiteral("South")})
        for (int i = 1; i <= rowsPerRegion; ++i)
            connection->exec(
                QStringLiteral("INSERT INTO xr_Sale (Region, Client, Amount) VALUES (:r, :c, :a)"),
                {{QStringLiteral("r"), region},
                 {QStringLiteral("c"), QStringLiteral("%1 client %2").arg(region).arg(i)},
                 {QStringLiteral("a"), i * 1.5}});
    transaction.commit();
    return connection;
}

ReportObject textObject(double x, double width, const QString &text, double height)
{
    ReportObject o;
    o.kind = ObjectKind::Text;
    // The top is fixed at 0, so a cell starts at the upper edge of its band.
    o.rect = QRectF(x, 0, width, height);
    o.text = text;
    return o;
}

ReportTemplate salesTemplate()
{
    ReportTemplate t;
    // Ordering by Region first keeps the rows of a region next to each other for the group band,
    // and id keeps them in insertion order.
    t.datasets.push_back(
        {QStringLiteral("Sales"),
         QStringLiteral("SELECT Region, Client, Amount FROM xr_Sale WHERE Amount >= :MinAmount "
                        "AND {Filter} ORDER BY Region, id")});
    // The braces fill the members by position. The two empty ones are the places where the data
    // band names its dataset and the group header its field.
    ReportBand title{BandKind::Title, 10, {}, {}, {textObject(0, 190, QStringLiteral("[ReportTitle]"), 10)}};
    title.objects[0].font.size = 16;
    title.objects[0].font.bold = true;
    ReportBand header{
        BandKind::PageHeader,
        6,
        {},
        {},
        {textObject(0, 60, QStringLiteral("Client")), textObject(100, 40, QStringLiteral("Amount"))}};
    ReportObject rule;
    rule.kind = ObjectKind::Line;
    // Zero height makes a horizontal line, just below the header texts, which end at 5.
    rule.rect = QRectF(0, 5.5, 190, 0);
    header.objects.push_back(rule);
    ReportBand group{BandKind::GroupHeader,
                     6,
                     {},
                     QStringLiteral("Region"),
                     {textObject(0, 100, QStringLiteral("Region [Region]"))}};
    ReportBand data{BandKind::MasterData,
                    5,
                    QStringLiteral("Sales"),
                    {},
                    {textObject(0, 90, QStringLiteral("[LINE#]. [Client]")),
                     textObject(100, 40, QStringLiteral("[Amount]"))}};
    // Index 1 is the amount cell, so the order of the objects above matters here and in the two
    // sum bands.
    data.objects[1].decimals = 2;
    data.objects[1].align = TextAlign::Right;
    ReportBand groupFooter{BandKind::GroupFooter,
                           6,
                           {},
                           {},
                           {textObject(0, 90, QStringLiteral("Total [Region]")),
                            textObject(100, 40, QStringLiteral("[SUM(Amount)]"))}};
    groupFooter.objects[1].decimals = 2;
    groupFooter.objects[1].align = TextAlign::Right;
    ReportBand summary{BandKind::Summary,
                       8,
                       {},
                       {},
                       {textObject(0, 90, QStringLiteral("Grand total ([COUNT()] sales)")),
                        textObject(100, 40, QStringLiteral("[SUM(Amount)]"))}};
    summary.objects[1].decimals = 2;
    summary.objects[1].align = TextAlign::Right;
    ReportBand footer{BandKind::PageFooter,
                      6,
                      {},
                      {},
                      {textObject(140, 50, QStringLiteral("Page [PAGE#] of [TOTALPAGES]"))}};
    // The list copies the bands, so changes to the local ones must come before this.
    t.bands = {title, header, group, data, groupFooter, summary, footer};
    return t;
}

} // namespace morvane::report::fixture
