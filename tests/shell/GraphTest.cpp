/*
 * Checks the company and sale chart frames by working their combo box, buttons and radio buttons
 * and reading the bars back from the chart. GraphTest loads a few hand-countable rows once the
 * base class has set up the database; its tests then build a frame, pick an entry and compare
 * barsOf with the counts and sums those rows give. GraphExport adds a shown frame with a built
 * chart and swaps the file chooser and the opener for recorders, so an export runs without a
 * dialog. Those hooks are static and outlive a test, so they must be put back when it ends.
 */
#include "CompanyGraphFrame.h"
#include "DataModuleTestSupport.h"
#include "ReportedErrors.h"
#include "SaleGraphFrame.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// One expected or drawn bar. Order matters when two Bars are compared, so the tests check the
// sorting of a chart together with its values.
struct Bar
{
    QString name;
    double value;
    // Compares the double exactly. That works because the fixture's amounts and percentages give
    // whole numbers, such as 100 at 50 % = 50; a fixture with fractions would need a tolerance.
    bool operator==(const Bar &) const = default;
};
using Bars = std::vector<Bar>;

// Lets a failed comparison print names and values. It has to stay in the namespace of Bar, where
// GoogleTest finds it by argument-dependent lookup.
std::ostream &operator<<(std::ostream &out, const Bar &bar)
{
    return out << '(' << bar.name.toStdString() << ", " << bar.value << ')';
}

// The bars of one series: each bar set carries one bar at its own position.
Bars barsOf(QChart *chart, int series)
{
    Bars bars;
    // The cast is unchecked and at() needs a valid index, so callers first make sure that the
    // chart holds that many bar series.
    const auto *bar = static_cast<QAbstractBarSeries *>(chart->series().at(series));
    const auto sets = bar->barSets();
    // Set i is read at position i, not 0: with three sets, the third one's value stands at index
    // 2. Reading position 0 throughout would give the real value for the first bar only.
    for (int i = 0; i < sets.size(); ++i)
        bars.push_back({sets[i]->label(), sets[i]->at(i)});
    return bars;
}

// Six companies and three sales whose groups all differ in size, so every order is fixed.
const char *const kFixture = R"(
CREATE TABLE IF NOT EXISTS xr_CompanySource (id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Company (id), Source_id INTEGER NOT NULL REFERENCES xr_Source (id));
CREATE TABLE IF NOT EXISTS xr_CompanyLoyalty (id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Company (id), Loyalty_id INTEGER REFERENCES xr_LoyaltyType (id));
CREATE TABLE IF NOT EXISTS xr_CompanyProductInterest (id INTEGER PRIMARY KEY AUTOINCREMENT,
  Subj_id INTEGER NOT NULL REFERENCES xr_Company (id), ProductGroup_id INTEGER NOT NULL REFERENCES xr_ProductGroup (id),
  Description TEXT, DateBegin TEXT, DateEnd TEXT);
INSERT INTO xr_Contact (id, Name) VALUES (101, 'Ivanov'), (102, 'Petrov');
INSERT INTO xr_Country (id, Name) VALUES (1, 'Russia'), (2, 'Germany');
INSERT INTO xr_Region (id, Name) VALUES (1, 'North'), (2, 'South');
INSERT INTO xr_City (id, Name, Country_id) VALUES (1, 'Moscow', 1), (2, 'Berlin', 2);
INSERT INTO xr_CompanyType (id, Name) VALUES (1, 'Client'), (2, 'Partner');
INSERT INTO xr_Company (id, Name, Country_id, Region_id, City_id, CompanyType_id, AccountManager_id) VALUES
  (1, 'c1', 1, 1, 1, 1, 101), (2, 'c2', 1, 1, NULL, 1, 101), (3, 'c3', 1, 1, NULL, 1, 101),
  (4, 'c4', 2, 1, 2, 1, 102), (5, 'c5', 2, 2, 2, 2, 102), (6, 'c6', NULL, 2, 2, 2, NULL);
INSERT INTO xr_Industry (id, Name) VALUES (1, 'IT'), (2, 'Retail');
INSERT INTO xr_ActivityType (id, Name) VALUES (1, 'Wholesale'), (2, 'Service');
INSERT INTO xr_CompanyActivity (Company_id, Industry_id, ActivityType_id) VALUES
  (1, 1, 1), (1, 2, 1), (2, 1, 1), (3, 1, 1), (4, 1, 2);
INSERT INTO xr_Source (id, Name) VALUES (1, 'Web'), (2, 'Fair');
INSERT INTO xr_CompanySource (Subj_id, Source_id) VALUES (1, 1), (2, 1), (3, 2);
INSERT INTO xr_CompanyGroup (id, Name, IsPrivate, Owner_id) VALUES
  (11, 'Public', 0, NULL), (12, 'Mine', 1, 1), (13, 'Theirs', 1, 102);
INSERT INTO xr_CompanyInGroup (Company_id, CompanyGroup_id) VALUES (1, 11), (2, 11), (3, 11), (1, 12), (2, 12), (4, 13);
INSERT INTO xr_LoyaltyType (id, Name) VALUES (1, 'High'), (2, 'Low');
INSERT INTO xr_CompanyLoyalty (Subj_id, Loyalty_id) VALUES (1, 1), (2, 1), (3, 1), (4, 2);
INSERT INTO xr_ProductGroup (id, Name) VALUES (1, 'Soft'), (2, 'Hard');
INSERT INTO xr_CompanyProductInterest (Subj_id, ProductGroup_id) VALUES (1, 1), (1, 2), (2, 1);
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Deal'), (2, 'Service');
INSERT INTO xr_SaleState (id, Name) VALUES (1, 'Open'), (2, 'Won');
INSERT INTO xr_Sale (id, Name, StartDate, CurrencyRate, SaleType_id, SaleState_id, Responsible_id, AmountWithTax, Probability)
  VALUES (1, 's1', '2026-01-01', 1, 1, 1, 101, 100, 50), (2, 's2', '2026-01-01', 1, 1, 2, 101, 200, 100),
         (3, 's3', '2026-01-01', 1, 2, 1, 102, 50, NULL);
INSERT INTO xr_Product (id, Name, ProductGroup_id) VALUES (1, 'Widget', 2), (2, 'Licence', 1), (3, 'Manual', 2);
INSERT INTO xr_ProductInSale (Sale_id, Product_id, Units, Price, AmountInCurrency, CurrencyRate, AmountWithTax) VALUES
  (1, 1, 2, 30, 60, 1, 60), (1, 2, 1, 40, 40, 1, 40), (2, 1, 5, 40, 200, 1, 200), (3, 3, 3, 1, 50, 1, 50);
)";

// Base of the tests that need data. The fixture is loaded again for each test, so a test may drop
// a table or change rows.
class GraphTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        // Has to run first: the script inserts into tables such as xr_Contact that it does not
        // create itself.
        DataModuleDatabaseTest::SetUp();
        db().execScript(QString::fromUtf8(kFixture));
    }
};

// Walks through the company charts and compares each with a count made by hand from the fixture. A
// "-" bar gathers the companies without a value and is sorted by size like the others: for cities
// it holds c2 and c3 and stands between Berlin with 3 and Moscow with 1.
TEST_F(GraphTest, EveryCompanyChartCountsItsGroupsLargestFirst)
{
    // In the order of the combo box entries, as the loop uses one index for both. Where a company
    // can have several rows, rows are counted: company 1 has two Wholesale activities, so
    // Wholesale is 4 with only three companies behind it. The charts of groups and product
    // interests have no "-" bar, and the groups chart leaves out 'Theirs', the private group of
    // user 102.
    const Bars expected[] = {
        {{u"Russia"_s, 3}, {u"Germany"_s, 2}, {u"-"_s, 1}},
        {{u"North"_s, 4}, {u"South"_s, 2}},
        {{u"Berlin"_s, 3}, {u"-"_s, 2}, {u"Moscow"_s, 1}},
        {{u"IT"_s, 4}, {u"-"_s, 2}, {u"Retail"_s, 1}},
        {{u"Wholesale"_s, 4}, {u"-"_s, 2}, {u"Service"_s, 1}},
        {{u"-"_s, 3}, {u"Web"_s, 2}, {u"Fair"_s, 1}},
        {{u"Public"_s, 3}, {u"Mine"_s, 2}},
        {{u"High"_s, 3}, {u"-"_s, 2}, {u"Low"_s, 1}},
        {{u"Ivanov"_s, 3}, {u"Petrov"_s, 2}, {u"-"_s, 1}},
        {{u"Client"_s, 4}, {u"Partner"_s, 2}},
        {{u"Soft"_s, 2}, {u"Hard"_s, 1}},
    };
    TfmCompanyGraph graph(db(), 1);
    // Guards the loop below: another number of entries would leave the expected array too short or
    // partly unused.
    ASSERT_EQ(graph.dxGraphName->count(), 11);
    EXPECT_EQ(graph.dxGraphName->itemText(0), u"Companies by countries"_s);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(graph.dxGraphName->itemData(i).toString().toStdString());
        graph.dxGraphName->setCurrentIndex(i);
        // Needed for the first pass: entry 0 is already current, so setting it again signals no
        // change and would build nothing.
        graph.btnRefresh->click();
        ASSERT_EQ(graph.Chart->series().size(), 1);
        EXPECT_EQ(barsOf(graph.Chart, 0), expected[i]);
        EXPECT_EQ(graph.ChartTitle(), graph.dxGraphName->itemText(i));
    }
}

// A condition brings its own values, named in the map without the colon. Country 1 leaves c1 to
// c3, hence one bar of 3.
TEST_F(GraphTest, TheConditionWithItsValuesNarrowsTheChartAndAnEmptyOneClearsIt)
{
    TfmCompanyGraph graph(db(), 1);
    graph.SetCondition(u"WHERE xr_Company.Country_id = :Country"_s, {{u"Country"_s, 1}});
    graph.btnRefresh->click();
    EXPECT_EQ(barsOf(graph.Chart, 0), (Bars{{u"Russia"_s, 3}}));

    // Replaces the first condition together with its values. No company has the id -1, so the
    // query returns no rows.
    graph.SetCondition(u"WHERE xr_Company.id = :None"_s, {{u"None"_s, -1}});
    graph.BuildGraph();
    // Without rows the chart holds no series at all, rather than a series without bars; barsOf
    // must not be called on it.
    EXPECT_TRUE(graph.Chart->series().isEmpty());
}

// The groups chart adds its own filter, which hides other users' private groups, to the condition
// of the section. The cases check that the two are joined as a whole: in "id = 3 OR id = 4" an
// unbracketed OR would let company 4 bring in 'Theirs' for user 1.
TEST_F(GraphTest, TheGroupsChartNeverWidensTheSectionsCondition)
{
    const struct
    {
        int user;
        QString condition;
        Bars bars;
    } cases[] = {
        // Company 4 is only in another user's private group; an OR must not let it in.
        {1, u"WHERE xr_Company.id = 3 OR xr_Company.id = 4"_s, {{u"Public"_s, 1}}},
        // Own private group, but the condition leaves its companies out.
        {1, u"WHERE xr_Company.id = 3"_s, {{u"Public"_s, 1}}},
        {102, u""_s, {{u"Public"_s, 3}, {u"Theirs"_s, 1}}},
        {102, u"WHERE xr_Company.id IN (1, 4)"_s, {{u"Public"_s, 1}, {u"Theirs"_s, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.condition.toStdString());
        TfmCompanyGraph graph(db(), c.user);
        graph.SetCondition(c.condition, {});
        // Entry 6 is the groups chart. Changing the entry builds the chart by itself, so no
        // refresh is clicked here.
        graph.dxGraphName->setCurrentIndex(6);
        Bars bars = barsOf(graph.Chart, 0);
        // Bars of equal size have no fixed order, so a tie of two is sorted by name before the
        // comparison. This concerns the last case, where 'Public' and 'Theirs' hold one company
        // each; a 3 to 1 result keeps the order of the chart.
        if (bars.size() == 2 && bars[0].value == bars[1].value)
            std::sort(bars.begin(), bars.end(), [](const Bar &a, const Bar &b) { return a.name < b.name; });
        EXPECT_EQ(bars, c.bars);
        // The section's own condition is kept for the next chart.
        EXPECT_EQ(graph.ConditionText(), c.condition);
    }
}

// Unlike the company charts these are ordered by name: Open with 150 comes before Won with 200.
// The potential is the amount weighted by the probability, and a missing probability counts as 0:
// Deal gives 100 * 50 % + 200 * 100 % = 250, Service 0. The product charts count units instead of
// sales, so Widget is 2 + 5 = 7 and its potential 60 * 50 % + 200 = 230.
TEST_F(GraphTest, SaleChartsCountOrSumAmountsWithTheirPotentialsByName)
{
    const struct
    {
        Bars count, amount, potential;
    } expected[] = {
        {{{u"Deal"_s, 2}, {u"Service"_s, 1}},
         {{u"Deal"_s, 300}, {u"Service"_s, 50}},
         {{u"Deal"_s, 250}, {u"Service"_s, 0}}},
        {{{u"Open"_s, 2}, {u"Won"_s, 1}},
         {{u"Open"_s, 150}, {u"Won"_s, 200}},
         {{u"Open"_s, 50}, {u"Won"_s, 200}}},
        {{{u"Ivanov"_s, 2}, {u"Petrov"_s, 1}},
         {{u"Ivanov"_s, 300}, {u"Petrov"_s, 50}},
         {{u"Ivanov"_s, 250}, {u"Petrov"_s, 0}}},
        {{{u"Licence"_s, 1}, {u"Manual"_s, 3}, {u"Widget"_s, 7}},
         {{u"Licence"_s, 40}, {u"Manual"_s, 50}, {u"Widget"_s, 260}},
         {{u"Licence"_s, 20}, {u"Manual"_s, 0}, {u"Widget"_s, 230}}},
        {{{u"Hard"_s, 10}, {u"Soft"_s, 1}},
         {{u"Hard"_s, 310}, {u"Soft"_s, 40}},
         {{u"Hard"_s, 230}, {u"Soft"_s, 20}}},
    };
    TfmSaleGraph graph(db());
    ASSERT_EQ(graph.dxGraphName->count(), 5);
    EXPECT_TRUE(graph.rbCount->isChecked());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Amounts are still chosen from the previous pass. Without this click the next entry would
        // be drawn with two series and the size check below would fail.
        graph.rbCount->click();
        graph.dxGraphName->setCurrentIndex(i);
        ASSERT_EQ(graph.Chart->series().size(), 1);
        EXPECT_EQ(barsOf(graph.Chart, 0), expected[i].count);
        graph.rbAmount->click();
        // Amounts bring a second series with the potentials. Both hold the same names in the same
        // order, so bar i of one belongs to bar i of the other.
        ASSERT_EQ(graph.Chart->series().size(), 2);
        EXPECT_EQ(barsOf(graph.Chart, 0), expected[i].amount);
        EXPECT_EQ(barsOf(graph.Chart, 1), expected[i].potential);
    }
}

// The palette has 24 colours and starts again after them: index 24 gives the colour of index 0,
// and 25 that of index 1. With two series each channel drops by 40 and stops at 0, so (1, 123,
// 254) becomes (0, 83, 214).
TEST(GraphColours, TheSecondSeriesIsDrawnDarkerNotBelowZero)
{
    const struct
    {
        int index, seriesCount;
        QColor colour;
    } cases[] = {
        {0, 1, {1, 123, 254}}, {23, 1, {235, 235, 245}}, {24, 1, {1, 123, 254}}, {25, 1, {132, 0, 255}},
        {0, 2, {0, 83, 214}},  {2, 2, {90, 0, 0}},       {5, 3, {195, 105, 0}},  {8, 10, {0, 0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfmGraphTemplate::BarColor(c.index, c.seriesCount), c.colour)
            << c.index << " " << c.seriesCount;
}

// Checks the colours on the drawn bar sets, where the test above only asks BarColor.
TEST_F(GraphTest, EachBarTakesItsPaletteColourAndTheSecondSeriesItsDarkerOne)
{
    TfmSaleGraph graph(db());
    graph.rbAmount->click();
    // Looks the series up on each call, as the chart may have replaced its series since the last
    // one.
    const auto colourOf = [&](int series, int bar) {
        return static_cast<QAbstractBarSeries *>(graph.Chart->series().at(series))
            ->barSets()
            .at(bar)
            ->color();
    };
    EXPECT_EQ(colourOf(0, 0), QColor(1, 123, 254));
    EXPECT_EQ(colourOf(0, 1), QColor(132, 0, 255));
    EXPECT_EQ(colourOf(1, 0), QColor(0, 83, 214));
    // Palette entry 1, (132, 0, 255), less 40 in each channel, with green staying at 0.
    EXPECT_EQ(colourOf(1, 1), QColor(92, 0, 215));
}

// A chart whose query fails must neither keep the bars of the previous one nor stop the frame from
// working.
TEST_F(GraphTest, AFailingChartQueryIsReportedAndLeavesNoBars)
{
    morvane::test::ReportedErrors reported;
    TfmCompanyGraph graph(db(), 1);
    graph.btnRefresh->click();
    // There has to be a chart beforehand, or the empty chart after the failure would prove
    // nothing.
    ASSERT_EQ(graph.Chart->series().size(), 1);
    // Only the chart of sources, entry 5, reads this table, so the other entries stay usable.
    db().exec(u"DROP TABLE xr_CompanySource"_s);
    graph.dxGraphName->setCurrentIndex(5);
    EXPECT_TRUE(graph.Chart->series().isEmpty());
    // One failure gives one report, and its text names the missing table.
    ASSERT_EQ(reported.texts.size(), 1);
    EXPECT_TRUE(reported.texts[0].contains(u"xr_CompanySource"_s)) << reported.texts[0].toStdString();
    // The next chart works again.
    graph.dxGraphName->setCurrentIndex(0);
    EXPECT_EQ(barsOf(graph.Chart, 0), (Bars{{u"Russia"_s, 3}, {u"Germany"_s, 2}, {u"-"_s, 1}}));
}

// The constructor runs no query; the first chart comes with BuildGraph, the refresh button or
// another choice.
TEST_F(GraphTest, CreatingTheFrameBuildsNothingUntilAsked)
{
    TfmCompanyGraph graph(db(), 1);
    EXPECT_TRUE(graph.Chart->series().isEmpty());
    graph.BuildGraph();
    EXPECT_EQ(graph.Chart->series().size(), 1);
}

// Fixture of the export and print tests. The replaced hooks write what they are given into
// proposals and opened, and chosen is the answer of the file dialog; leaving it empty stands for
// Cancel.
class GraphExport : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        graph = std::make_unique<TfmCompanyGraph>(db(), 1);
        graph->resize(500, 400);
        graph->show();
        graph->BuildGraph();
        // Lets the pending show and layout events run, so that the chart view has its final size
        // before a test compares it with a picture.
        QCoreApplication::processEvents();
        // The lambda reads chosen when it is called, so a test may set it after SetUp.
        previousChooser = TfmGraphTemplate::setFileChooser([this](QWidget *, const QString &proposed) {
            proposals << proposed;
            return chosen;
        });
        previousOpener = TfmGraphTemplate::setOpener([this](const QString &file) { opened << file; });
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they must not stay in place once it is destroyed.
        TfmGraphTemplate::setFileChooser(previousChooser);
        TfmGraphTemplate::setOpener(previousOpener);
        // The frame works on db(), so it goes before the base class takes the database down.
        graph.reset();
        GraphTest::TearDown();
    }
    // Returns at most length bytes, fewer for a shorter file and none for a file that cannot be
    // opened, so a missing file fails the comparison instead of crashing.
    QByteArray head(const QString &file, int length)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(length) : QByteArray();
    }

    std::unique_ptr<TfmCompanyGraph> graph;
    QString chosen;
    QStringList proposals, opened;
    TfmGraphTemplate::FileChooser previousChooser;
    TfmGraphTemplate::Opener previousOpener;
};

// The extension chooses the format, whatever its case, as chart.GIF shows. The first bytes prove
// that the content has this format too, and reading the file back proves its size.
TEST_F(GraphExport, EachFormatIsWrittenAtTheChartsSize)
{
    const struct
    {
        const char *name;
        QByteArray magic;
    } cases[] = {
        {"chart.jpg", QByteArray("\xFF\xD8\xFF", 3)},
        {"chart.GIF", QByteArray("GIF89a")},
        {"chart.png", QByteArray("\x89PNG", 4)},
        {"chart.bmp", QByteArray("BM")},
    };
    const QSize size = graph->chrtMain->size();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder + u'/' + QString::fromLatin1(c.name);
        QString error;
        ASSERT_TRUE(graph->ExportToFile(file, &error)) << error.toStdString();
        // The length is taken from the expected bytes, so entries of different lengths share one
        // check.
        EXPECT_EQ(head(file, int(c.magic.size())), c.magic);
        const QImage image(file);
        EXPECT_EQ(image.size(), size);
    }
    // The picture is the chart: the first bar's colour is in it.
    const QImage png(folder + u"/chart.png"_s);
    // Looks for one pixel in the exact palette colour of bar 0 and stops at the first hit. PNG
    // keeps colours unchanged; a JPEG could shift them and make the exact comparison fail.
    bool found = false;
    for (int y = 0; y < png.height() && !found; ++y)
        for (int x = 0; x < png.width() && !found; ++x)
            found = png.pixelColor(x, y) == QColor(1, 123, 254);
    EXPECT_TRUE(found);
}

// The format is checked before the file is touched: an existing file keeps its content, and the
// user gets a message naming it.
TEST_F(GraphExport, AnUnknownExtensionIsAnErrorAndLeavesTheOldFile)
{
    const QString file = folder + u"/chart.tif"_s;
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    // Closing writes the buffered bytes to disk before the export meets the file.
    old.close();
    chosen = file;
    graph->btnExport->click();
    EXPECT_EQ(proposals, QStringList{u"Companies by countries"_s});
    EXPECT_EQ(
        boxes,
        QStringList{u"The format of the file %1 is unknown: choose .jpg, .gif, .png or .bmp."_s.arg(file)});
    // Asks for ten bytes although three are expected, so anything appended would show as well.
    EXPECT_EQ(head(file, 10), QByteArray("old"));
    EXPECT_TRUE(opened.isEmpty());
}

// The old content must be gone, and the opener gets the path only because the question is answered
// with Yes.
TEST_F(GraphExport, AFinishedExportReplacesTheFileAndOffersToOpenIt)
{
    const QString file = folder + u"/chart.png"_s;
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    chosen = file;
    // Records the question like the other boxes, but answers Yes to it.
    morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrYes);
    });
    graph->btnExport->click();
    EXPECT_EQ(boxes, QStringList{u"The export is finished. Open the file?"_s});
    EXPECT_EQ(head(file, 4), QByteArray("\x89PNG", 4));
    EXPECT_EQ(opened, QStringList{file});

    // Cancel in the dialog writes and asks nothing.
    boxes.clear();
    chosen.clear();
    graph->btnExport->click();
    EXPECT_TRUE(boxes.isEmpty());
}

// ExportToFile creates no folders: a path into a missing one gives false and an error text that
// begins with the path.
TEST_F(GraphExport, AFolderThatCannotTakeTheFileReportsItAndWritesNothing)
{
    const QString file = folder + u"/missing/chart.png"_s;
    QString error;
    EXPECT_FALSE(graph->ExportToFile(file, &error));
    EXPECT_TRUE(error.startsWith(u"Cannot save the file %1 to disk."_s.arg(file))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

// The title exists for the printout only. The previewer is replaced by a recorder that reads
// ChartTitle while the print command runs.
TEST_F(GraphExport, PrintTitlesThePreviewWithTheChosenEntry)
{
    QStringList titles;
    const auto previous =
        TfmGraphTemplate::setPreviewer([&](TfmGraphTemplate *frame) { titles << frame->ChartTitle(); });
    graph->dxGraphName->setCurrentIndex(2);
    graph->btnPrint->click();
    // Put back before titles goes out of scope, since the recorder holds a reference to it.
    TfmGraphTemplate::setPreviewer(previous);
    EXPECT_EQ(titles, QStringList{u"Companies by cities"_s});
    // On screen the chart shows no title.
    EXPECT_TRUE(graph->Chart->title().isEmpty());
}

} // namespace
