#pragma once

#include "PreparedReport.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace morvane::report {

enum class ExportFormat { Rtf, Xls, Html, Txt, Csv, Pdf };

// The file extension of a format, without the dot ("rtf").
QString extensionOf(ExportFormat format);

// The format the file name's extension names, in any letter case; a name with no known extension
// gets the extension of filterFormat appended (fileName is changed) and that format.
ExportFormat exportFormatFor(QString *fileName, ExportFormat filterFormat);

// The text objects of a report as lines of cells: objects whose tops lie together form a line,
// left to right; pages follow one another.
std::vector<QStringList> textLines(const PreparedReport &report);

QByteArray reportToText(const PreparedReport &report);
QByteArray reportToCsv(const PreparedReport &report); // ";" between cells
QByteArray reportToHtml(const PreparedReport &report);
QByteArray reportToRtf(const PreparedReport &report);
QByteArray reportToSpreadsheetXml(const PreparedReport &report); // opens as .xls

// Writes the export; an existing file is replaced only once the new content is complete.
// Throws ReportError naming the file when it cannot be written.
void exportReport(const PreparedReport &report, const QString &fileName, ExportFormat format);

// The prepared report saved to and loaded from a file of ours.
void savePreparedFile(const PreparedReport &report, const QString &fileName);
PreparedReport loadPreparedFile(const QString &fileName);

} // namespace morvane::report
