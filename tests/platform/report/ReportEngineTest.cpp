/*
 * Turns report templates into prepared pages, PDF files and images, and compares the outcome with
 * exact lines, pixels and errors. Tests with data open a sales database from the fixture and pass
 * it, with a template and the input from salesInput(), to prepareReport or reportToPdfFile. The
 * outcome comes back as text through pageLines or pdfText, so expectations read like the printed
 * page. The drawing tests need no database: they build a template or a page by hand and measure
 * the pixels that renderPage gives.
 */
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

// Starting input for the sales template. A MinAmount of 0 keeps all the sales in, and no condition
// is set. Each caller gets its own copy, so a test can change or remove an entry without touching
// the others. Removing MinAmount makes prepareReport throw.
ReportInput salesInput()
{
    ReportInput input;
    input.name = QStringLiteral("Sales by region");
    input.parameters = {{QStringLiteral("ReportTitle"), QStringLiteral("Sales by region")},
                        {QStringLiteral("MinAmount"), 0}};
    return input;
}

// Runs pdftotext, which must be on the path, and takes the text from its standard output. If the
// program cannot start, the result is empty and the callers' checks on the text fail.
QString pdfText(const QString &path)
{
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

// Gives one page as lines, with the pieces of a line joined by a bar, as in "Client|Amount". A
// page number past the end throws from at().
QStringList pageLines(const PreparedReport &report, std::size_t page)
{
    // textLines works on a whole report, so the wanted page is wrapped in a report of its own.
    // Page totals such as "Page 1 of 2" survive this, because they are already plain text in the
    // prepared page.
    PreparedReport one{report.name, {report.pages.at(page)}};
    QStringList lines;
    for (const QStringList &line : textLines(one))
        lines << line.join(QLatin1Char('|'));
    return lines;
}

TEST(ReportEngine, GroupsSummaryAndPageCountReachThePdf)
{
    // 30 sales for each of two regions, with amounts of 1.50 times the client's number. A region's
    // total is 1.50 * (1 + ... + 30) = 1.50 * 465 = 697.50, and both together make 1395.00.
    auto db = fixture::openSales(30);
    const PreparedReport report = prepareReport(*db, fixture::salesTemplate(), salesInput());
    ASSERT_EQ(report.pages.size(), 2u);

    const QStringList first = pageLines(report, 0);
    EXPECT_EQ(first.mid(0, 5), strings({"Sales by region", "Client|Amount", "Region North",
                                        "1. North client 1|1.50", "2. North client 2|3.00"}));
    EXPECT_TRUE(first.contains(QStringLiteral("Total North|697.50")));
    EXPECT_EQ(first.last(), QStringLiteral("Page 1 of 2"));
    const QStringList second = pageLines(report, 1);
    // The column headings come again at the top of the second page, while the report title does
    // not.
    EXPECT_EQ(second.first(), QStringLiteral("Client|Amount"));
    EXPECT_EQ(second.mid(second.size() - 4), strings({"30. South client 30|45.00", "Total South|697.50",
                                                      "Grand total (60 sales)|1395.00", "Page 2 of 2"}));

    // The same report straight into a file, page by page.
    const QString path = QDir(morvane::test::scratchDir()).filePath(QStringLiteral("report.pdf"));
    EXPECT_EQ(reportToPdfFile(*db, fixture::salesTemplate(), salesInput(), path), 2);
    const QString text = pdfText(path);
    // pdftotext ends each page with a form feed, so two of them mean two pages.
    EXPECT_EQ(text.count(QLatin1Char('\f')), 2);
    for (const char *expected : {"Sales by region", "Region North", "Total North", "697.50", "Page 1 of 2",
                                 "Region South", "Grand total (60 sales)", "1395.00", "Page 2 of 2"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

TEST(ReportEngine, APdfThatFailsHalfwayLeavesTheOldFileAndNoPart)
{
    auto db = fixture::openSales(30);
    const QString folder = QDir(morvane::test::scratchDir()).filePath(QStringLiteral("halfway"));
    // A file left by an earlier run would upset the exact folder listing below.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/report.pdf");
    QString error;
    ASSERT_TRUE(files::saveAtomically(path, "old report", &error));

    // The last row fails on the second page, after the first one went to the file.
    ReportTemplate t = fixture::salesTemplate();
    // Only the row of client 30 in the South divides by zero. This relies on the fixture's order:
    // band 3 must be the one printed per sale, and its object 1 the amount.
    t.bands[3].objects[1].text = QStringLiteral("[IIF(Client = 'South client 30', 1 / 0, Amount)]");
    EXPECT_THROW(reportToPdfFile(*db, t, salesInput(), path), ReportError);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old report"));
    // Hidden files are listed too, so a partial file with a leading dot in its name would also be
    // noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.pdf")});

    try {
        // The folder "none" does not exist, so the file cannot be created, and the message must
        // carry both the full path and the system's reason.
        reportToPdfFile(*db, fixture::salesTemplate(), salesInput(), folder + QStringLiteral("/none/r.pdf"));
        ADD_FAILURE() << "written";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The file \"%1/none/r.pdf\" cannot be written: No such file or "
                                              "directory")
                                   .arg(folder));
    }
}

TEST(ReportEngine, ConditionsAndParametersAreBound)
{
    auto db = fixture::openSales(3);
    ReportInput input = salesInput();
    // The condition's text names a placeholder, and its value travels separately under the same
    // name without the colon. With the North filtered out, its group header vanishes too, and the
    // row numbers start at 1 in the South.
    input.conditions.insert(
        QStringLiteral("Filter"),
        {QStringLiteral("Region = :region1"), {{QStringLiteral("region1"), QStringLiteral("South")}}});
    PreparedReport report = prepareReport(*db, fixture::salesTemplate(), input);
    EXPECT_EQ(pageLines(report, 0).mid(2, 2), strings({"Region South", "1. South client 1|1.50"}));

    // A value is a value, never SQL.
    input.conditions.clear();
    // Bound as a single text value, this matches no sale, hence the count of 0. Pasted into the
    // statement, its OR 1=1 would let sales through.
    input.parameters[QStringLiteral("MinAmount")] = QStringLiteral("0 OR 1=1");
    report = prepareReport(*db, fixture::salesTemplate(), input);
    EXPECT_TRUE(pageLines(report, 0).contains(QStringLiteral("Grand total (0 sales)|0.00")));

    // A parameter the template needs but the input lacks is an error, not an empty value.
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
        // This text closes the parenthesis early, adds a second statement and comments out the
        // rest.
        input.conditions.insert(QStringLiteral("Filter"),
                                {QStringLiteral("1=1); DELETE FROM xr_Sale; --"), {}});
        // Only the last statement has a place for the condition. For the others it is removed, so
        // that the refusal comes from the dataset itself and not from a bad condition.
        if (!sql.contains(QLatin1String("{Filter}")))
            input.conditions.clear();
        // Every statement that starts running is counted.
        int started = 0;
        // SQLite takes a plain function pointer, so the lambda captures nothing and reaches the
        // counter through the context pointer.
        sqlite3_trace_v2(
            db->sqliteHandle(), SQLITE_TRACE_STMT,
            [](unsigned, void *count, void *, void *) {
                ++*static_cast<int *>(count);
                return 0;
            },
            &started);
        EXPECT_THROW(prepareReport(*db, t, input), ReportError) << sql.toStdString();
        // The trace holds a pointer to a local of this loop pass, so it must be switched off
        // before the pass ends. That is also why the check above is an EXPECT, which carries on
        // after a failure, where an ASSERT would leave the test with the trace still on.
        sqlite3_trace_v2(db->sqliteHandle(), 0, nullptr, nullptr);
        EXPECT_EQ(started, 0) << sql.toStdString();
    }
    // Two regions with two sales each make 4. The amount is part of the question so that an UPDATE
    // to 0 shows up as well as a DELETE.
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
    // All five objects get the same text, picture and frame, so only the kind decides what is
    // drawn. They stand 30 mm apart and are 20 mm wide; the text "1" is what ticks the check box,
    // item 3.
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
    // The template has no datasets, so this overload needs no database.
    const PreparedReport report = prepareReport(t, {}, {});
    ASSERT_EQ(report.pages.size(), 1u);
    EXPECT_TRUE(report.pages[0].items[3].checked);
    const QImage image = renderPage(report.pages[0], 100);
    // A page of 210 by 297 mm at 96 dots per inch: 210 * 96 / 25.4 = 793.7 and 297 * 96 / 25.4 =
    // 1122.5, both rounded.
    EXPECT_EQ(image.size(), QSize(794, 1123));
    const auto px = [&](double xmm, double ymm) {
        return image.pixel(qRound(xmm * 96 / 25.4), qRound(ymm * 96 / 25.4));
    };
    // Each point is the 10 mm page margin, plus the object's offset, plus half its 20 mm size.
    // Here that is 10 + 3 * 30 + 10 = 110 mm across, or pixel 416.
    EXPECT_EQ(px(10 + 90 + 10, 10 + 10), QColor(Qt::black).rgb()) << "line"; // the check box's cross
    EXPECT_EQ(px(10 + 120 + 10, 10 + 10), QColor(Qt::red).rgb()) << "picture";
    EXPECT_EQ(px(10 + 30 + 10, 10 + 10), QColor(Qt::white).rgb()) << "inside the rectangle";
}

TEST(ReportEngine, TextSitsInItsBoxAsAlignedAndWrapsWhenTooWide)
{
    // The expected ink follows from the widths noted below. Centred text starts at (60 - 16.3) / 2
    // = 21.85 mm and ends at 21.85 + 16.3 = 38.15 mm; left-aligned text runs from the inset at 0.5
    // mm to 16.8 mm.
    const struct
    {
        const char *text;
        TextAlign align;
        double inkLeft, inkRight; // mm from the box's left edge, each within half a mm
        bool twoLines;
    } cases[] = {
        // "MMMM" is 16.3 mm wide; the box 60 mm with an inset of 0.5 mm each side.
        {"MMMM", TextAlign::Left, 0.5, 16.8, false},
        {"MMMM", TextAlign::Right, 42.55, 58.85, false}, // M has a bearing on its right
        {"MMMM", TextAlign::Center, 21.85, 38.15, false},
        {"Съешь же ещё этих мягких французских булок", TextAlign::Left, 0.5, 59.5, true},
        {"שלום MMMM", TextAlign::Left, 0.5, 30, false}, // laid out by the font engine
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        PreparedPage page;
        PreparedItem item;
        // Millimetres from the corner of the page. A page built by hand gets no margin added,
        // unlike one from prepareReport.
        item.rect = QRectF(20, 20, 60, 10);
        item.text = QString::fromUtf8(c.text);
        item.font.size = 14;
        item.align = c.align;
        page.items.push_back(item);
        const QImage image = renderPage(page, 100);
        const double mm = 96 / 25.4;
        // Starting values that any dark pixel replaces. If right is still -1 after the scan, the
        // page is blank and the measurements mean nothing, so the test stops there.
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0);
        EXPECT_GE(left / mm, 20 + 0.5 - 0.1);
        EXPECT_LE(right / mm, 80 - 0.5 + 0.1);
        // Where a wrapped line ends depends on where the words break, so wrapped text is only held
        // to the box's limits above.
        if (!c.twoLines) {
            EXPECT_NEAR(left / mm - 20, c.inkLeft, 0.5);
            EXPECT_NEAR(right / mm - 20, c.inkRight, 0.5);
        }
        // One line of 14 points is about 3.5 mm of ink, centred in the box; two lines twice that.
        EXPECT_NEAR((top + bottom) / 2.0 / mm, 25, 1.0);
        if (c.twoLines)
            EXPECT_GT((bottom - top) / mm, 7.0);
        else
            EXPECT_LT((bottom - top) / mm, 5.0);
    }
}

} // namespace

TEST(ReportEngine, AFilterMustBeOneConditionInsideItsParentheses)
{
    auto db = fixture::openSales(2);
    // The condition lands inside parentheses in the dataset. Counting brackets is not enough:
    // "Amount > 0) OR (1=1" has one of each, yet closes the outer pair first. A trailing "--"
    // would swallow the closing parenthesis, and comments are refused even when they are closed.
    const struct
    {
        const char *condition;
        bool accepted;
    } cases[] = {
        {"Amount > :f1_1 AND (Region = 'North' OR Region = 'South')", true},
        {"id IN (SELECT id FROM xr_Sale WHERE Amount > 0)", true},
        {"1=1) UNION SELECT Region, Client, Amount FROM xr_Sale --", false},
        {"Amount > 0) OR (1=1", false},
        {"1=1 -- ", false},
        {"1=1 /* x */", false},
        {"(1=1", false},
    };
    for (const auto &c : cases) {
        ReportTemplate t = fixture::salesTemplate();
        ReportInput input = salesInput();
        input.conditions.insert(QStringLiteral("Filter"),
                                {QString::fromUtf8(c.condition), {{QStringLiteral("f1_1"), 0}}});
        // Only the first condition uses the parameter. The others go without it, so that their
        // text alone decides the result.
        if (!QString::fromUtf8(c.condition).contains(QLatin1String(":f1_1")))
            input.conditions[QStringLiteral("Filter")].params.clear();
        if (c.accepted)
            EXPECT_NO_THROW(prepareReport(*db, t, input)) << c.condition;
        else
            EXPECT_THROW(prepareReport(*db, t, input), ReportError) << c.condition;
    }
}
