/*
 * Turns a stored report and its filter answers into a prepared report. Both public run methods
 * find the row and pass it to run, which asks for filters, sets the parameters on the shared
 * TdmReport, copies them into a ReportInput and hands that to the engine. Parameters must be set
 * before they are copied, or the report would not see them. Filter conditions come from the dialog
 * or, when it is not shown, from parameters the caller left on TdmReport beforehand.
 */
#include "ReportRunner.h"

#include "ConnectionDataModule.h"
#include "LocalizedDialogs.h"
#include "ReportDataModule.h"
#include "ReportTemplate.h"
#include "ServiceRoutines.h"
#include "Translator.h"

using namespace Qt::StringLiterals;

namespace {

// A report not designed yet has no body: it prepares as an empty report.
morvane::report::ReportTemplate templateOf(const QByteArray &body, const QString &name)
{
    return body.isEmpty() ? morvane::report::ReportTemplate() : morvane::report::loadTemplate(body, name);
}

} // namespace

TReportRunner::TReportRunner(TdmConnection &connection, TdmReport &report)
    : m_connection(connection), m_report(report)
{}

bool TReportRunner::RunReportByCode(const QString &code, bool askFilter)
{
    const auto row = m_report.ReportByCode(code);
    if (!row) {
        MessageDlgEx(morvane::i18n::msgFormat(u"msgReportWithCodeNotFound"_s, code), mtWarning, {mbOK}, 0,
                     mbOK);
        return false;
    }
    return run(*row, askFilter);
}

bool TReportRunner::RunReportById(qint64 id, bool askFilter)
{
    const auto row = m_report.ReportById(id);
    if (!row) {
        MessageDlgEx(morvane::i18n::msg(u"msgReportNotFound"_s), mtWarning, {mbOK}, 0, mbOK);
        return false;
    }
    return run(*row, askFilter);
}

std::vector<TFilterPageDef> TReportRunner::FilterPages(const QByteArray &filterSet)
{
    const morvane::db::MemTable rows = TdmReport::ReadFilterSet(filterSet);
    // A stored set may come from a file or another program: it must be one the program writes.
    TdmReport::CheckFilterSet(rows);
    std::vector<TFilterPageDef> pages;
    if (rows.rows.empty())
        return pages;
    const auto recs = FillFilterRecs();
    // The column positions are looked up once for all rows. CheckFilterSet has to come before
    // this, as the positions are used below without a test.
    const int name = rows.indexOf(u"Name"), sql = rows.indexOf(u"FieldSQLName"),
              group = rows.indexOf(u"Group"), index = rows.indexOf(u"FilterTypeIndex");
    for (const auto &r : rows.rows) {
        const auto kind = FindFilterRec(recs, r[index].toString());
        if (!kind) {
            MessageDlgEx(
                morvane::i18n::msgFormat(u"msgThereIsNoSuchFilterInThisVersion"_s, r[name].toString()),
                mtInformation, {mbOK}, 0, mbOK);
            // One unknown kind costs its own page alone; the remaining rows still get theirs.
            continue;
        }
        // The group is forced into 1 to 10, the groups run() walks through. A stored 0 or a text
        // that is no number becomes 1, and 12 becomes 10.
        pages.push_back({r[name].toString(), r[sql].toString(), std::clamp(r[group].toInt(), 1, 10), *kind});
    }
    return pages;
}

void TReportRunner::setStandardParameters(const QString &reportName)
{
    m_report.SetReportParameter(u"User_id"_s, QString::number(CurrentUserId));
    m_report.SetReportParameter(u"CurrentUserAdmin"_s, CurrentUserIsAdmin ? 1 : 0);
    m_report.SetReportParameter(u"DBVERSION"_s, u"MSACCESS"_s);
    m_report.SetReportParameter(u"ReportTitle"_s, reportName);
    m_report.SetReportParameter(u"FooterTitle"_s, morvane::i18n::msg(u"msgReportFooter"_s));
}

// Leaves input.conditions empty and does not touch LastInput, so a preview from the designer does
// not replace the record of the last real run.
morvane::report::PreparedReport TReportRunner::PrepareBody(const QString &name, const QByteArray &body)
{
    setStandardParameters(name);
    morvane::report::ReportInput input;
    input.name = name;
    for (const auto &[key, value] : m_report.ReportParameters())
        input.parameters.insert(key, value);
    const auto report = templateOf(body, name);
    return morvane::report::prepareReport(m_connection.ADOConnection(), report, input);
}

bool TReportRunner::run(const ReportRow &row, bool askFilter)
{
    // Empty means that no dialog was shown, because none was wanted or the report has no pages. An
    // empty list inside it means that the user accepted the dialog without marking a page. The two
    // take different branches below.
    std::optional<std::vector<TPageFilter>> filters;
    if (askFilter) {
        const auto pages = FilterPages(row.filterSet);
        if (!pages.empty()) {
            // A missing AskFilter counts as Cancel: a report with filter pages is then not run at
            // all, rather than run unfiltered.
            filters = AskFilter ? AskFilter(pages) : std::nullopt;
            if (!filters)
                return false;
        }
    }
    setStandardParameters(row.name);

    morvane::report::ReportInput input;
    input.name = row.name;
    if (filters) {
        input.conditions = JoinFilterConditions(*filters);
        const auto texts = JoinFilterDescriptions(*filters);
        // The condition texts are for showing only: their values stay bound.
        for (int g = 1; g <= 10; ++g) {
            m_report.SetReportParameter(FilterName(g), input.conditions.value(FilterName(g)).sql);
            m_report.SetReportParameter(FilterTextName(g), texts.value(FilterTextName(g)));
        }
    } else {
        // Without the dialog the caller's conditions stand: a section's link gives its chosen
        // records so. The engine still takes each only as one condition.
        for (int g = 1; g <= 10; ++g) {
            const QString sql = m_report.ReportParameter(FilterName(g)).toString();
            // A blank text is left out rather than passed on as an empty condition. These texts
            // come with no bound values, hence the empty second part.
            if (!sql.trimmed().isEmpty())
                input.conditions.insert(FilterName(g), {sql, {}});
        }
    }
    // The copy comes after both branches, so that it includes the filter texts set just above.
    for (const auto &[name, value] : m_report.ReportParameters())
        input.parameters.insert(name, value);
    // Stored before the engine starts, so the input can still be looked at when preparing fails.
    LastInput = input;

    const auto report = templateOf(row.body, row.name);
    const auto prepared = morvane::report::prepareReport(m_connection.ADOConnection(), report, input);
    if (ShowPrepared)
        ShowPrepared(row.name, prepared);
    return true;
}
