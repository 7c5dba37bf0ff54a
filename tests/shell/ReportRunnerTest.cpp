/*
 * Runs reports through a TReportRunner on a test database, with the filter dialog and the preview
 * replaced by callbacks that record what they receive. A test stores a report, decides what the
 * dialog will answer, runs the report by code or id, then checks the message boxes, the pages
 * asked for, the names shown and the parameters left behind. Runner and test share one TdmReport,
 * so parameters set on either side are seen by the other. One test leaves the runner out and
 * checks LookupItems on a small list of its own.
 */
#include "ReportRunner.h"
#include "DataModuleLists.h"
#include "DataModuleTestSupport.h"
#include "MemTableStream.h"
#include "ReportDataModule.h"
#include "ReportError.h"
#include "ReportFilterForm.h"
#include "ReportTemplate.h"

using namespace Qt::StringLiterals;

namespace {

class ReportRunnerTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // Reads answer at the moment the dialog would open, so a test may set it at any time
        // before the run.
        runner.AskFilter = [this](const std::vector<TFilterPageDef> &pages) {
            asked = pages;
            return answer;
        };
        // Keeps the name and drops the prepared pages; a test that needs their content puts its
        // own callback here.
        runner.ShowPrepared = [this](const QString &name, const morvane::report::PreparedReport &) {
            shown << name;
        };
    }

    // Stores a report named 'Sales by city' whatever the code, with one dataset that uses both
    // {Filter} and {Filter2}. The id is read straight after the insert, before another statement
    // can change what identity() gives.
    qint64 addReport(const QString &code, const std::vector<morvane::db::Row> &filterRows)
    {
        db().exec(u"INSERT INTO xr_report (Name, Code, ReportGroup_id) VALUES ('Sales by city', :c, 1)"_s,
                  {{u"c"_s, code}});
        const qint64 id = db().identity();
        morvane::report::ReportTemplate t;
        t.datasets.push_back({u"rows"_s, u"SELECT Name FROM xr_report WHERE {Filter} AND {Filter2}"_s});
        report.WriteBody(id, morvane::report::saveTemplate(t));
        auto filters = TdmReport::NewFilterTable();
        filters.rows = filterRows;
        report.WriteFilterSet(id, filters);
        return id;
    }

    TdmReport report{connection, modify};
    // Built from report, so it has to be declared after it: members are constructed in the order
    // of declaration.
    TReportRunner runner{connection, report};
    // Without a value the dialog counts as cancelled. That is the default, so a test that wants a
    // confirmed dialog must set it.
    std::optional<std::vector<TPageFilter>> answer;
    std::vector<TFilterPageDef> asked;
    QStringList shown;
};

TEST_F(ReportRunnerTest, UnknownCodeWarnsAndSetsNothing)
{
    EXPECT_FALSE(runner.RunReportByCode(u"RPT_NONE"_s, true));
    EXPECT_EQ(boxes, QStringList{u"There is no report with the code \"RPT_NONE\"."_s});
    EXPECT_TRUE(report.ReportParameters().empty());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ReportRunnerTest, CancelInTheFilterDialogSetsAndShowsNothing)
{
    addReport(u"R"_s, {{u"City"_s, u"xr_contact.City_id #SIGN# #VALUE#"_s, 1, 1, u"8"_s}});
    EXPECT_FALSE(runner.RunReportByCode(u"R"_s, true));
    EXPECT_EQ(asked.size(), 1u);
    // Even the parameters that do not depend on a filter, such as User_id, are absent: nothing is
    // set until the dialog has been confirmed.
    EXPECT_TRUE(report.ReportParameters().empty());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ReportRunnerTest, UnknownKindIsSkippedAndTheOthersBecomePagesInOrder)
{
    // The rows are stored out of order on purpose. "Later" has position 3 and group 2, "First" has
    // position 2 and group 1, so "First" must come out as page 0. The kind "99" is not known and
    // costs only its own row.
    addReport(u"R"_s, {{u"Later"_s, u"x.d"_s, 3, 2, u"7"_s},
                       {u"Gone kind"_s, u"x.a #SIGN# #VALUE#"_s, 1, 1, u"99"_s},
                       {u"First"_s, u"x.c #SIGN# #VALUE#"_s, 2, 1, u"13"_s}});
    // The result is ignored because answer is empty and the run ends as cancelled; what counts is
    // the pages handed to the dialog.
    runner.RunReportByCode(u"R"_s, true);
    EXPECT_EQ(boxes,
              QStringList{u"The filter \"Gone kind\" does not exist in this version of the program."_s});
    // Must stop the test on failure, since the lines below index both pages.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].name, u"First"_s);
    EXPECT_EQ(asked[0].kind.kind, 2);
    EXPECT_EQ(asked[1].name, u"Later"_s);
    EXPECT_EQ(asked[1].group, 2);
    EXPECT_EQ(asked[1].kind.kind, 1);
}

TEST_F(ReportRunnerTest, ConfirmedFiltersFillTheTwentyParametersAndTheConditions)
{
    CurrentUserId = 12;
    addReport(u"OTHER"_s, {});
    addReport(u"R"_s, {{u"Company"_s, u"xr_report.id #SIGN# #VALUE#"_s, 1, 1, u"13"_s}});
    // The leading number is the filter group. The two entries of group 1 end up together in Filter
    // and FilterText, the one of group 2 in Filter2 and FilterText2.
    answer = std::vector<TPageFilter>{
        {1, {u"(xr_report.id = :f1)"_s, {{u"f1"_s, 2}}}, u"(Company: 'A')"_s},
        {1, {u"(xr_report.Name <> :f2)"_s, {{u"f2"_s, u"B"_s}}}, u"(Name: 'B')"_s},
        {2, {u"(xr_report.Code = :f3)"_s, {{u"f3"_s, u"R"_s}}}, u"(Code: 'R')"_s},
    };
    ASSERT_TRUE(runner.RunReportByCode(u"R"_s, true));
    EXPECT_EQ(shown, QStringList{u"Sales by city"_s});
    const auto p = [this](const char *name) { return report.ReportParameter(QString::fromLatin1(name)); };
    EXPECT_EQ(p("User_id"), QVariant(u"12"_s));
    EXPECT_EQ(p("CurrentUserAdmin"), QVariant(0));
    EXPECT_EQ(p("DBVERSION"), QVariant(u"MSACCESS"_s));
    EXPECT_EQ(p("ReportTitle"), QVariant(u"Sales by city"_s));
    EXPECT_EQ(p("FooterTitle"), QVariant(u"Report created by Morvane CRM"_s));
    EXPECT_EQ(p("Filter"), QVariant(u"(xr_report.id = :f1) and (xr_report.Name <> :f2)"_s));
    EXPECT_EQ(p("FilterText"), QVariant(u"(Company: 'A') и (Name: 'B')"_s));
    EXPECT_EQ(p("FilterText2"), QVariant(u"(Code: 'R')"_s));
    // A group with no condition still gets its parameter, as an empty text.
    EXPECT_EQ(p("Filter10"), QVariant(QString()));
    EXPECT_EQ(p("FilterText10"), QVariant(QString()));
    // Five general parameters (User_id, CurrentUserAdmin, DBVERSION, ReportTitle, FooterTitle)
    // plus ten Filter and ten FilterText ones: 5 + 10 + 10 = 25.
    EXPECT_EQ(report.ReportParameters().size(), 25u);
    // The parameter text holds only the placeholder :f3; its value travels beside it in
    // conditions, under the same name.
    EXPECT_EQ(runner.LastInput.conditions.value(u"Filter2"_s).params,
              (morvane::db::Params{{u"f3"_s, u"R"_s}}));
}

TEST_F(ReportRunnerTest, NoFilterRowsMeansNoDialogAndNoFilterParameters)
{
    const qint64 id = addReport(u"R"_s, {});
    ASSERT_TRUE(runner.RunReportById(id, true));
    EXPECT_TRUE(asked.empty());
    // Not valid means never set, which differs from the empty text a confirmed dialog leaves. The
    // runner does not touch Filter here, so a caller can supply its own.
    EXPECT_FALSE(report.ReportParameter(u"Filter"_s).isValid());
    EXPECT_EQ(report.ReportParameters().size(), 5u);

    EXPECT_FALSE(runner.RunReportById(id + 100, false));
    EXPECT_EQ(boxes, QStringList{u"The report was not found: it may have been deleted."_s});
}

TEST_F(ReportRunnerTest, ABodyNotOursIsRefusedNamingTheReport)
{
    const qint64 id = addReport(u"R"_s, {});
    report.WriteBody(id, "TRPTFILE binary");
    // Caught by hand rather than with EXPECT_THROW because the message has to name the report.
    try {
        runner.RunReportByCode(u"R"_s, false);
        ADD_FAILURE() << "ran";
    } catch (const morvane::report::ReportError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  u"The report \"Sales by city\" is not a report of this program."_s);
    }
    EXPECT_TRUE(shown.isEmpty());

    // One not designed yet shows as an empty report.
    report.WriteBody(id, {});
    EXPECT_TRUE(runner.RunReportById(id, false));
    EXPECT_EQ(shown, QStringList{u"Sales by city"_s});
}

TEST_F(ReportRunnerTest, LookupItemsLeaveOutNonEmployeesAndDynamicGroups)
{
    using namespace list_types;
    // Ann is a worker and not filtered, Bob is filtered and no worker, Cid is both. Each flag
    // therefore removes a different set of names, and a mix-up of the two would show.
    auto *list = CreateList(&connection, "cdProbe",
                            u"SELECT 1 AS id, 'Ann' AS Name, 1 AS IsWorker, 0 AS IsFiltered UNION ALL "
                            u"SELECT 2, 'Bob', 0, 1 UNION ALL SELECT 3, 'Cid', 1, 1 ORDER BY 1"_s,
                            {{"Name", Str, 40}, {"IsWorker", Int}, {"IsFiltered", Int}});
    OpenList(connection, *list);
    struct Case
    {
        TFilterRec kind;
        QStringList names;
    };
    // All cases read the same list; only the kind decides what is left out. "17" drops Bob for
    // IsWorker 0, "0" keeps everyone, and "15" drops Bob and Cid for IsFiltered 1.
    const Case cases[] = {
        {{u"Employee"_s, QString(), u"cdContactLookup"_s, 3, u"17"_s}, {u"Ann"_s, u"Cid"_s}},
        {{u"Contact"_s, QString(), u"cdContactLookup"_s, 2, u"0"_s}, {u"Ann"_s, u"Bob"_s, u"Cid"_s}},
        {{u"Group of contacts"_s, QString(), u"cdGroup"_s, 2, u"15"_s}, {u"Ann"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind.index.toStdString());
        QStringList names;
        for (const TLookupItem &item : LookupItems(*list, c.kind))
            names << item.name;
        EXPECT_EQ(names, c.names);
    }
    // The id comes from the list's own column and not from the position: Cid is second among the
    // employees but keeps id 3.
    EXPECT_EQ(LookupItems(*list, cases[0].kind).back().id, 3);
}

} // namespace

TEST_F(ReportRunnerTest, AStoredFilterThatIsNotOneConditionIsRefusedBeforeAnyDialog)
{
    const qint64 id = addReport(u"R"_s, {});
    auto filters = TdmReport::NewFilterTable();
    filters.rows = {{u"City"_s, u"1=1) UNION SELECT Passwd FROM xr_Contact --"_s, 1, 1, u"8"_s}};
    // Written straight into the column instead of through WriteFilterSet, so that it is the run
    // that meets the stored text.
    db().exec(u"UPDATE xr_report SET FilterSet = :f WHERE id = :id"_s,
              {{u"f"_s, morvane::db::writeMemTable(filters)}, {u"id"_s, id}});
    EXPECT_THROW(runner.RunReportByCode(u"R"_s, true), morvane::db::DbError);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(shown.isEmpty());
}

// A section's report link gives the chosen records as "Filter": without the filter dialog the
// report lists those records only.
TEST_F(ReportRunnerTest, WithoutTheDialogTheCallersFilterChoosesTheRows)
{
    db().exec(
        u"INSERT INTO xr_report (Name, Code, ReportGroup_id) VALUES ('Beta', 'B', 1), ('Gamma', 'G', 1)"_s);
    const qint64 id = addReport(u"R"_s, {});
    morvane::report::ReportTemplate t;
    t.datasets.push_back(
        {u"rows"_s, u"SELECT Name FROM xr_report WHERE {Filter} AND {Filter2} ORDER BY Name"_s});
    // A master data band is printed once for each row of its dataset, so the page items are the
    // selected names in query order.
    morvane::report::ReportBand rows{morvane::report::BandKind::MasterData, 5, u"rows"_s, {}, {}};
    morvane::report::ReportObject name;
    name.rect = QRectF(0, 0, 50, 5);
    name.text = u"[Name]"_s;
    rows.objects.push_back(name);
    t.bands.push_back(rows);
    report.WriteBody(id, morvane::report::saveTemplate(t));
    std::vector<QStringList> printed;
    runner.ShowPrepared = [&printed](const QString &, const morvane::report::PreparedReport &prepared) {
        QStringList names;
        for (const auto &page : prepared.pages)
            for (const auto &item : page.items)
                names << item.text;
        printed.push_back(names);
    };
    const struct
    {
        QString filter;
        QStringList names;
    } cases[] = {
        {u"xr_report.Code in ('B','G')"_s, {u"Beta"_s, u"Gamma"_s}},
        {u"xr_report.Code = 'G'"_s, {u"Gamma"_s}},
        {QString(), {u"Beta"_s, u"Gamma"_s, u"Sales by city"_s}},
    };
    for (const auto &c : cases) {
        report.ClearReportParameters();
        report.SetReportParameter(u"Filter"_s, c.filter);
        // The query names {Filter2} too, and with no stored filter rows the runner does not fill
        // it.
        report.SetReportParameter(u"Filter2"_s, QString());
        ASSERT_TRUE(runner.RunReportById(id, true));
        ASSERT_FALSE(printed.empty());
        // printed grows by one entry per run, so the last one belongs to this case.
        EXPECT_EQ(printed.back(), c.names) << c.filter.toStdString();
    }
    // A text that is more than one condition is refused, not run.
    report.ClearReportParameters();
    report.SetReportParameter(u"Filter"_s, u"1=1) OR (1=1"_s);
    // Drops the runs of the loop, so that an empty list below speaks of this run alone.
    printed.clear();
    EXPECT_ANY_THROW(runner.RunReportById(id, true));
    EXPECT_TRUE(printed.empty());
}
