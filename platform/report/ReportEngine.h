#pragma once

#include "PreparedReport.h"
#include "ReportTemplate.h"

#include "Connection.h"

#include <QDateTime>
#include <QMap>

namespace morvane::report {

// A condition the runner puts where a dataset has its marker ({Filter}, {Filter2}...): SQL of the
// file-database dialect whose values are all `:name` placeholders bound from params.
struct SqlCondition
{
    QString sql;
    db::Params params;
};

// Whether the text is one condition: no statement separator, no comment, parentheses that
// balance and never close more than they opened, and `:name` placeholders only when allowed.
bool isOneCondition(const QString &text, bool placeholdersAllowed);

struct ReportInput
{
    QString name;          // the prepared report's name
    db::Params parameters; // report variables; also bound to `:name` placeholders of the datasets
    QMap<QString, SqlCondition> conditions; // by marker name ("Filter", "Filter2"...)
    QDateTime now;                          // DATE and TIME; the current time when null
};

// Checks every dataset of the template (one SELECT that only reads known tables) before any of
// them runs, then reads them read-only. Throws ReportError for a refused statement.
std::vector<db::ResultSet> readDatasets(db::Connection &connection, const ReportTemplate &report,
                                        const ReportInput &input);

// Lays the template out over the datasets' rows in two passes, so that TOTALPAGES is known.
PreparedReport prepareReport(const ReportTemplate &report, const std::vector<db::ResultSet> &data,
                             const ReportInput &input);
PreparedReport prepareReport(db::Connection &connection, const ReportTemplate &report,
                             const ReportInput &input);

} // namespace morvane::report
