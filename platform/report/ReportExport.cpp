/*
 * Turns a prepared report into the bytes of an export format and puts them in a file. Each
 * text-based writer rebuilds rows from the positions of the page's text objects through cellLines,
 * either page by page or through textLines, and escapes the cells for its own format. exportReport
 * has exportBytes choose the writer and saves the finished bytes atomically, while PDF goes
 * straight to writePdf. Prepared reports are saved and loaded at the end, without any layout work.
 */
#include "ReportExport.h"

#include "AtomicSave.h"
#include "ReportError.h"
#include "ReportRender.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamWriter>

#include <algorithm>
#include <map>

namespace morvane::report {

namespace {

// Indexed by the numeric value of ExportFormat and searched the other way round by
// exportFormatFor, so the order here must stay that of the enum. A format inserted in only one of
// the two shifts the extensions after it.
const char *const Extensions[] = {"rtf", "xls", "html", "txt", "csv", "pdf"};

// Tops closer than this belong to one line.
constexpr double LineTolerance = 0.5;
// Plain text places a cell at its column in characters of this width.
constexpr double CharWidthMm = 2.54;

// The horizontal position stays with the text because cellLines sorts by it and reportToText
// derives the column from it.
struct Cell
{
    double x;
    QString text;
};

// Sorts the text objects by top, cuts them into lines, then sorts each line by left edge. Both
// sorts are stable, so objects at the same position keep the page's order. Objects of other kinds
// are left out, and a page without text gives no lines.
std::vector<std::vector<Cell>> cellLines(const PreparedPage &page)
{
    std::vector<const PreparedItem *> texts;
    for (const PreparedItem &i : page.items)
        if (i.kind == ObjectKind::Text)
            texts.push_back(&i);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const PreparedItem *a, const PreparedItem *b) { return a->rect.y() < b->rect.y(); });
    std::vector<std::vector<Cell>> lines;
    double top = -1e9;
    for (const PreparedItem *t : texts) {
        // The distance is measured from the first object of the line, not from the previous one,
        // so a line cannot creep downwards. With tops 10.0, 10.4 and 10.8 the second joins the
        // first (0.4), and the third starts a new line (0.8).
        if (lines.empty() || t->rect.y() - top > LineTolerance) {
            lines.emplace_back();
            top = t->rect.y();
        }
        lines.back().push_back({t->rect.x(), t->text});
    }
    for (auto &line : lines)
        std::stable_sort(line.begin(), line.end(), [](const Cell &a, const Cell &b) { return a.x < b.x; });
    return lines;
}

// Quotes a cell only when it holds the separator, a quote or a line feed, and doubles the quotes
// inside: 5" pipe becomes "5"" pipe".
QString csvCell(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString rtfText(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\line ");
        else if (c.unicode() < 128)
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
    }
    return out;
}

// XML 1.0 has no place for most control characters.
QString xmlSafe(const QString &text)
{
    // Drops characters below 0x20 other than tab, line feed and carriage return, so "A", 0x0B, "B"
    // comes out as "AB". Escaping would not help, since XML 1.0 forbids them even as character
    // references.
    QString out;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += c;
    return out;
}

} // namespace

QString extensionOf(ExportFormat format)
{
    return QLatin1String(Extensions[int(format)]);
}

// "Sales.XLS" gives Xls and leaves the name alone. "sales.2024" with the Csv filter becomes
// "sales.2024.csv", because "2024" is no known extension and must not be cut off.
ExportFormat exportFormatFor(QString *fileName, ExportFormat filterFormat)
{
    const QString suffix = QFileInfo(*fileName).suffix().toLower();
    for (int i = 0; i < int(std::size(Extensions)); ++i)
        if (suffix == QLatin1String(Extensions[i]))
            return ExportFormat(i);
    *fileName += QLatin1Char('.') + extensionOf(filterFormat);
    return filterFormat;
}

// Page boundaries disappear here, which suits CSV and the spreadsheet. The writers that mark a
// page break call cellLines for each page instead.
std::vector<QStringList> textLines(const PreparedReport &report)
{
    std::vector<QStringList> out;
    for (const PreparedPage &page : report.pages)
        for (const auto &line : cellLines(page)) {
            QStringList cells;
            for (const Cell &c : line)
                cells << c.text;
            out.push_back(cells);
        }
    return out;
}

// Keeps the layout roughly by padding with spaces; a form feed separates the pages.
QByteArray reportToText(const PreparedReport &report)
{
    QString out;
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        if (p > 0)
            out += QLatin1Char('\f');
        for (const auto &line : cellLines(report.pages[p])) {
            QString text;
            for (const Cell &c : line) {
                // A cell at 25.4 mm belongs to column 10, so after 4 characters it gets 6 spaces.
                // Where earlier text already reaches the column, one space still keeps the two
                // cells apart.
                const int column = qRound(c.x / CharWidthMm);
                if (text.size() < column)
                    text += QString(column - text.size(), QLatin1Char(' '));
                else if (!text.isEmpty())
                    text += QLatin1Char(' ');
                // A line feed inside a cell would break the row and shift the cells after it.
                text += QString(c.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
            }
            out += text + QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

QByteArray reportToCsv(const PreparedReport &report)
{
    QString out;
    for (const QStringList &line : textLines(report)) {
        QStringList cells;
        for (const QString &c : line)
            cells << csvCell(c);
        out += cells.join(QLatin1Char(';')) + QLatin1String("\r\n");
    }
    return out.toUtf8();
}

QByteArray reportToHtml(const PreparedReport &report)
{
    QString out = QStringLiteral(
                      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n")
                      .arg(report.name.toHtmlEscaped());
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        if (p > 0)
            out += QLatin1String("<hr>\n");
        out += QLatin1String("<table>\n");
        for (const auto &line : cellLines(report.pages[p])) {
            out += QLatin1String("<tr>");
            // Escaping comes before the line feeds turn into <br>; the other way round the tags
            // themselves would be escaped and shown as text.
            for (const Cell &c : line)
                out += QLatin1String("<td>") +
                       c.text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")) +
                       QLatin1String("</td>");
            out += QLatin1String("</tr>\n");
        }
        out += QLatin1String("</table>\n");
    }
    out += QLatin1String("</body></html>\n");
    return out.toUtf8();
}

QByteArray reportToRtf(const PreparedReport &report)
{
    QString out =
        QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20\n");
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        if (p > 0)
            out += QLatin1String("\\page\n");
        for (const auto &line : cellLines(report.pages[p])) {
            QStringList cells;
            for (const Cell &c : line)
                cells << rtfText(c.text);
            out += cells.join(QLatin1String("\\tab ")) + QLatin1String("\\par\n");
        }
    }
    out += QLatin1String("}\n");
    return out.toLatin1();
}

// Writes the XML spreadsheet form that Excel recognises by the processing instruction, with one
// sheet for all pages.
QByteArray reportToSpreadsheetXml(const PreparedReport &report)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeProcessingInstruction(QStringLiteral("mso-application"),
                                   QStringLiteral("progid=\"Excel.Sheet\""));
    const QString ss = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    // The same namespace is declared twice because a default namespace covers elements only;
    // attributes such as ss:Type need the prefix.
    xml.writeNamespace(ss, QStringLiteral("ss"));
    xml.writeDefaultNamespace(ss);
    xml.writeStartElement(ss, QStringLiteral("Workbook"));
    xml.writeStartElement(ss, QStringLiteral("Worksheet"));
    xml.writeAttribute(ss, QStringLiteral("Name"), QStringLiteral("Report"));
    xml.writeStartElement(ss, QStringLiteral("Table"));
    const QLocale c = QLocale::c();
    for (const QStringList &line : textLines(report)) {
        xml.writeStartElement(ss, QStringLiteral("Row"));
        for (const QString &text : line) {
            xml.writeStartElement(ss, QStringLiteral("Cell"));
            xml.writeStartElement(ss, QStringLiteral("Data"));
            bool number = false;
            // The C locale is used so that the cell type does not depend on the user's settings.
            // It expects a decimal point, as displayText writes it: "12.50" becomes a Number,
            // while "05.03.2024" stays a String.
            c.toDouble(text, &number);
            xml.writeAttribute(ss, QStringLiteral("Type"),
                               number ? QStringLiteral("Number") : QStringLiteral("String"));
            xml.writeCharacters(xmlSafe(text));
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // Also closes the Table, Worksheet and Workbook elements that are still open.
    xml.writeEndDocument();
    return bytes;
}

namespace {

QByteArray exportBytes(const PreparedReport &report, ExportFormat format)
{
    switch (format) {
    case ExportFormat::Rtf:
        return reportToRtf(report);
    case ExportFormat::Xls:
        return reportToSpreadsheetXml(report);
    case ExportFormat::Html:
        return reportToHtml(report);
    case ExportFormat::Txt:
        return reportToText(report);
    case ExportFormat::Csv:
        return reportToCsv(report);
    // PDF has no byte form here and would give an empty array, so exportReport has to branch off
    // before calling this.
    case ExportFormat::Pdf:
        break;
    }
    return {};
}

} // namespace

// The whole export is built in memory before the target is touched.
void exportReport(const PreparedReport &report, const QString &fileName, ExportFormat format)
{
    if (format == ExportFormat::Pdf) {
        writePdf(report, fileName);
        return;
    }
    QString error;
    if (!files::saveAtomically(fileName, exportBytes(report, format), &error))
        throw ReportError(QStringLiteral("The file \"%1\" cannot be written: %2").arg(fileName, error));
}

void savePreparedFile(const PreparedReport &report, const QString &fileName)
{
    QString error;
    if (!files::saveAtomically(fileName, savePrepared(report), &error))
        throw ReportError(QStringLiteral("The file \"%1\" cannot be written: %2").arg(fileName, error));
}

// Reads the whole file before loadPrepared interprets it; a file that cannot be opened is reported
// with the system's reason.
PreparedReport loadPreparedFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(
            QStringLiteral("The file \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
    return loadPrepared(file.readAll());
}

} // namespace morvane::report
