#pragma once

#include "PreparedReport.h"
#include "ReportTemplate.h"

#include "Connection.h"

#include <QDateTime>
#include <QMap>

#include <functional>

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

// Receives each page as soon as it is laid out.
using PageSink = std::function<void(PreparedPage &&page)>;

// Lays the template out over the datasets' rows in two passes, so that TOTALPAGES is known: the
// first only counts the pages, the second hands them to the sink one by one. Returns the count.
int layOutReport(const ReportTemplate &report, const std::vector<db::ResultSet> &data,
                 const ReportInput &input, const PageSink &sink);

// All pages at once.
PreparedReport prepareReport(const ReportTemplate &report, const std::vector<db::ResultSet> &data,
                             const ReportInput &input);
PreparedReport prepareReport(db::Connection &connection, const ReportTemplate &report,
                             const ReportInput &input);

// The report straight into a PDF file, each page drawn as it is laid out, so that one page is
// held at a time; the file appears only when complete. Returns the page count.
int reportToPdfFile(db::Connection &connection, const ReportTemplate &report, const ReportInput &input,
                    const QString &fileName);

} // namespace morvane::report
