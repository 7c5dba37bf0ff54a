#pragma once

// Runs a stored report: finds it, asks for the filter values when wanted, hands the standard
// parameters and the filter conditions to the engine and shows the prepared report.

#include "PreparedReport.h"
#include "ReportEngine.h"
#include "ReportFilters.h"

#include <functional>
#include <optional>
#include <vector>

class TdmConnection;
class TdmReport;
struct ReportRow;

// One page of the filter dialog, from a filter row whose kind this version knows.
struct TFilterPageDef
{
    QString name;
    QString fieldSqlName;
    int group = 1;
    TFilterRec kind;
};

class TReportRunner
{
public:
    TReportRunner(TdmConnection &connection, TdmReport &report);

    // Shows the filter dialog over the pages; nothing on Cancel, else what the marked pages give.
    std::function<std::optional<std::vector<TPageFilter>>(const std::vector<TFilterPageDef> &)> AskFilter;
    // Shows the prepared report in the preview section.
    std::function<void(const QString &reportName, const morvane::report::PreparedReport &)> ShowPrepared;

    // The oldest report of that code; an unknown code is warned about. False when nothing is shown.
    bool RunReportByCode(const QString &code, bool askFilter);
    bool RunReportById(qint64 id, bool askFilter);

    // A template prepared with the standard parameters and no filter (the designer's preview).
    morvane::report::PreparedReport PrepareBody(const QString &name, const QByteArray &body);

    // The pages of a report's filter rows in Order; a row of an unknown kind is reported and skipped.
    static std::vector<TFilterPageDef> FilterPages(const QByteArray &filterSet);
    // What the last run handed to the engine.
    morvane::report::ReportInput LastInput;

private:
    bool run(const ReportRow &row, bool askFilter);
    void setStandardParameters(const QString &reportName);

    TdmConnection &m_connection;
    TdmReport &m_report;
};
