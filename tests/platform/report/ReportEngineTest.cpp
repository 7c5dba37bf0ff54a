#include "ReportFixture.h"

#include "ReportEngine.h"
#include "ReportError.h"
#include "ReportExport.h"
#include "ReportRender.h"

#include "AtomicSave.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace morvane;
using namespace morvane::report;

namespace {

ReportInput salesInput()
{
    ReportInput input;
    input.name = QStringLiteral("Sales by region");
    input.parameters = {{QStringLiteral("ReportTitle"), QStringLiteral("Sales by region")},
                        {QStringLiteral("MinAmount"), 0}};
    return input;
}

QString pdfText(const QByteArray &pdf)
{
    const QString path = QDir(morvane::test::scratchDir()).filePath(QStringLiteral("report.pdf"));
    QString error;
    if (!files::saveAtomically(path, pdf, &error))
        return error;
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

QStringList pageLines(const PreparedReport &report, std::size_t page)
{
    PreparedReport one{report.name, {report.pages.at(page)}};
    QStringList lines;
    for (const QStringList &line : textLines(one))
        lines << line.join(QLatin1Char('|'));
    return lines;
}

TEST(ReportEngine, GroupsSummaryAndPageCountReachThePdf)
{
    auto db = fixture::openSales(30);
    const PreparedReport report = prepareReport(*db, fixture::salesTemplate(), salesInput());
    ASSERT_EQ(report.pages.size(), 2u);

    const QStringList first = pageLines(report, 0);
    EXPECT_EQ(first.mid(0, 5), strings({"Sales by region", "Client|Amount", "Region North",
                                        "1. North client 1|1.50", "2. North client 2|3.00"}));
    EXPECT_TRUE(first.contains(QStringLiteral("Total North|697.50")));
    EXPECT_EQ(first.last(), QStringLiteral("Page 1 of 2"));
    const QStringList second = pageLines(report, 1);
    EXPECT_EQ(second.first(), QStringLiteral("Client|Amount"));
    EXPECT_EQ(second.mid(second.size() - 4), strings({"30. South client 30|45.00", "Total South|697.50",
                                                      "Grand total (60 sales)|1395.00", "Page 2 of 2"}));

    const QString text = pdfText(reportToPdf(report));
    for (const char *expected : {"Sales by region", "Region North", "Total North", "697.50", "Page 1 of 2",
                                 "Region South", "Grand total (60 sales)", "1395.00", "Page 2 of 2"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

TEST(ReportEngine, ConditionsAndParametersAreBound)
{
    auto db = fixture::openSales(3);
    ReportInput input = salesInput();
    input.conditions.insert(
        QStringLiteral("Filter"),
        {QStringLiteral("Region = :region1"), {{QStringLiteral("region1"), QStringLiteral("South")}}});
    PreparedReport report = prepareReport(*db, fixture::salesTemplate(), input);
    EXPECT_EQ(pageLines(report, 0).mid(2, 2), strings({"Region South", "1. South client 1|1.50"}));

    // A value is a value, never SQL.
    input.conditions.clear();
    input.parameters[QStringLiteral("MinAmount")] = QStringLiteral("0 OR 1=1");
    report = prepareReport(*db, fixture::salesTemplate(), input);
    EXPECT_TRUE(pageLines(report, 0).contains(QStringLiteral("Grand total (0 sales)|0.00")));

    input.parameters.remove(QStringLiteral("MinAmount"));
    EXPECT_THROW(prepareReport(*db, fixture::salesTemplate(), input), ReportError);
}

TEST(ReportEngine, HostileDatasetsAreRefusedBeforeAnyQueryRuns)
{
    auto db = fixture::openSales(2);
    const QString attached = QDir(morvane::test::scratchDir()).filePath(QStringLiteral("attached.db"));
    const QString hostile[] = {
        QStringLiteral("DELETE FROM xr_Sale"),
        QStringLiteral("UPDATE xr_Sale SET Amount = 0"),
        QStringLiteral("SELECT 1; DELETE FROM xr_Sale"),
        QStringLiteral("SELECT 1 /* ; */ ; DROP TABLE xr_Sale"),
        QStringLiteral("SELECT 1; SELECT 2"), // harmless alone, still two statements
        QStringLiteral("ATTACH DATABASE '%1' AS other").arg(attached),
        QStringLiteral("PRAGMA writable_schema = 1"),
        QStringLiteral("WITH d AS (SELECT 1) DELETE FROM xr_Sale"),
        QStringLiteral("SELECT * FROM xr_Unknown"),
        QStringLiteral("SELECT sql FROM sqlite_master"),
        QStringLiteral("SELECT load_extension('libc.so.6')"),
        QStringLiteral("SELECT * FROM xr_Sale WHERE {Filter}"),
    };
    for (const QString &sql : hostile) {
        ReportTemplate t = fixture::salesTemplate();
        // The hostile dataset comes second: the first one must not have run either.
        t.datasets.push_back({QStringLiteral("Other"), sql});
        ReportInput input = salesInput();
        input.conditions.insert(QStringLiteral("Filter"),
                                {QStringLiteral("1=1); DELETE FROM xr_Sale; --"), {}});
        if (!sql.contains(QLatin1String("{Filter}")))
            input.conditions.clear();
        // Every statement that starts running is counted.
        int started = 0;
        sqlite3_trace_v2(
            db->sqliteHandle(), SQLITE_TRACE_STMT,
            [](unsigned, void *count, void *, void *) {
                ++*static_cast<int *>(count);
                return 0;
            },
            &started);
        EXPECT_THROW(prepareReport(*db, t, input), ReportError) << sql.toStdString();
        sqlite3_trace_v2(db->sqliteHandle(), 0, nullptr, nullptr);
        EXPECT_EQ(started, 0) << sql.toStdString();
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM xr_Sale WHERE Amount > 0")).toInt(), 4);
    EXPECT_FALSE(QFile::exists(attached));
    // The connection writes again once the report is done.
    EXPECT_EQ(db->exec(QStringLiteral("UPDATE xr_Sale SET Amount = 1 WHERE id = 1")), 1);
}

TEST(ReportEngine, ObjectsOfEveryKindAreDrawn)
{
    ReportTemplate t;
    ReportBand band{BandKind::Title, 40, {}, {}, {}};
    const ObjectKind kinds[] = {ObjectKind::Line, ObjectKind::Rectangle, ObjectKind::RoundRectangle,
                                ObjectKind::CheckBox, ObjectKind::Picture};
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    for (int i = 0; i < 5; ++i) {
        ReportObject o;
        o.kind = kinds[i];
        o.rect = QRectF(i * 30, 0, 20, 20);
        o.text = QStringLiteral("1");
        o.picture = png;
        o.frameWidth = 1;
        band.objects.push_back(o);
    }
    t.bands.push_back(band);
    const PreparedReport report = prepareReport(t, {}, {});
    ASSERT_EQ(report.pages.size(), 1u);
    EXPECT_TRUE(report.pages[0].items[3].checked);
    const QImage image = renderPage(report.pages[0], 100);
    EXPECT_EQ(image.size(), QSize(794, 1123));
    const auto px = [&](double xmm, double ymm) {
        return image.pixel(qRound(xmm * 96 / 25.4), qRound(ymm * 96 / 25.4));
    };
    EXPECT_EQ(px(10 + 90 + 10, 10 + 10), QColor(Qt::black).rgb()) << "line"; // the check box's cross
    EXPECT_EQ(px(10 + 120 + 10, 10 + 10), QColor(Qt::red).rgb()) << "picture";
    EXPECT_EQ(px(10 + 30 + 10, 10 + 10), QColor(Qt::white).rgb()) << "inside the rectangle";
}

} // namespace
