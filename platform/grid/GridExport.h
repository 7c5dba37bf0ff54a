#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace morvane::grid {

// The rows of a grid as they are exported or printed: visible columns in view order, every
// data row (also those of collapsed groups) in view order.
struct GridTable
{
    QString title;
    QStringList headers;
    std::vector<std::vector<QVariant>> rows;
    QStringList footer;                 // summary texts per column; empty when the footer is hidden
    std::vector<QVariant> footerValues; // per column: the value of its only summary, or null
};

// An HTML page with one table; every text is escaped.
QString tableToHtml(const GridTable &table);
void exportToHtml(const GridTable &table, const QString &fileName);

// An Excel 2003 XML workbook (SpreadsheetML) with one sheet: numbers as numbers, dates as
// dates; Excel and LibreOffice open it under the ".xls" name.
QByteArray tableToSpreadsheetXml(const GridTable &table);
void exportToExcel(const GridTable &table, const QString &fileName);

} // namespace morvane::grid
