/*
 * Turns a GridTable into an HTML page or a spreadsheet workbook and saves it. Each format has one
 * function that builds the whole document in memory and one that hands the result to writeFile, so
 * saving starts only once the content is complete. Both formats ask isNumber which cells are
 * numeric, but HTML shows the text from cellText, while the workbook stores numbers, booleans and
 * dates as values and leaves their look to its styles. A failed save reaches the caller as a
 * GridError.
 */
#include "GridExport.h"

#include "AtomicSave.h"
#include "CellText.h"
#include "GridError.h"
#include "NumberValue.h"

#include <QDateTime>
#include <QLocale>
#include <QXmlStreamWriter>

namespace morvane::grid {

namespace {

void writeFile(const QString &fileName, const QByteArray &bytes)
{
    QString why;
    // Both places are filled in one pass, so a "%2" inside the file name is kept as it is.
    if (!files::saveAtomically(fileName, bytes, &why))
        throw GridError(QStringLiteral("Cannot write %1: %2").arg(fileName, why));
}

// XML 1.0 has no place for most control characters.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Tab, line feed and carriage return are the controls XML 1.0 allows. A vertical tab
        // between "a" and "b" is dropped and gives "ab". Both halves of a surrogate pair lie above
        // 0x20 and pass.
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            out += c;
    }
    return out;
}

// A spreadsheet has no number for infinity or NaN, and shows yes/no as text.
bool isNumber(const QVariant &v)
{
    return db::isNumber(v, {.boolIsNumber = false, .nonFiniteIsNumber = false});
}

// A number as a spreadsheet reads it: every digit, '.' as the point.
QString numberText(const QVariant &v)
{
    // An amount is a type of its own that the switch does not list; the default branch would ask
    // it for a whole number.
    if (db::isMoney(v))
        return v.value<db::Money>().toString();
    switch (v.typeId()) {
    // Unsigned values need their own case: read as signed, 18446744073709551615 would come out as
    // -1.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same double: 0.1 stays "0.1". A float is
        // widened first, so 0.1f gives 0.10000000149011612.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return QString::number(v.toLongLong());
    }
}

} // namespace

QString tableToHtml(const GridTable &table)
{
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                       "<style>table{border-collapse:collapse}th,td{border:1px solid #999;padding:2px 4px}"
                       "th{background:#ddd}</style>\n</head>\n<body>\n<table>\n")
            .arg(table.title.toHtmlEscaped());
    html += QStringLiteral("<tr>");
    for (const QString &h : table.headers)
        html += QStringLiteral("<th>%1</th>").arg(h.toHtmlEscaped());
    html += QStringLiteral("</tr>\n");
    for (const auto &row : table.rows) {
        html += QStringLiteral("<tr>");
        for (const QVariant &v : row) {
            // Decided per value and not per column, so a text or a boolean in a column of numbers
            // stays on the left.
            const QString align = isNumber(v) ? QStringLiteral(" align=\"right\"") : QString();
            // The two-argument arg puts in the attribute and the text together; in two separate
            // calls a "%2" or "%1" in a cell's text could be taken for a placeholder.
            html += QStringLiteral("<td%1>%2</td>").arg(align, cellText(v).toHtmlEscaped());
        }
        html += QStringLiteral("</tr>\n");
    }
    if (!table.footer.isEmpty()) {
        html += QStringLiteral("<tr>");
        for (const QString &f : table.footer)
            html += QStringLiteral("<th>%1</th>").arg(f.toHtmlEscaped());
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    return html;
}

void exportToHtml(const GridTable &table, const QString &fileName)
{
    // UTF-8 has to match the charset the page declares in its head.
    writeFile(fileName, tableToHtml(table).toUtf8());
}

// Builds the workbook in one pass: styles first, then one sheet with a header row, the data rows
// and an optional footer row. Cells refer to the styles by the IDs "h", "d", "t" and "b", so a
// renamed style must be renamed at each use too.
QByteArray tableToSpreadsheetXml(const GridTable &table)
{
    const QString ns = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument();
    xml.writeProcessingInstruction(QStringLiteral("mso-application"),
                                   QStringLiteral("progid=\"Excel.Sheet\""));
    // Both declarations go to the next element started, Workbook. The prefix is needed for the
    // attributes, as a default namespace does not apply to attributes in XML.
    xml.writeNamespace(ns, QStringLiteral("ss"));
    xml.writeDefaultNamespace(ns);
    xml.writeStartElement(ns, QStringLiteral("Workbook"));
    xml.writeStartElement(ns, QStringLiteral("Styles"));
    // Writes a style with a single formatting element and a single attribute; call it only while
    // Styles is open.
    auto style = [&](const QString &id, const QString &element, const QString &attribute,
                     const QString &value) {
        xml.writeStartElement(ns, QStringLiteral("Style"));
        xml.writeAttribute(ns, QStringLiteral("ID"), id);
        xml.writeStartElement(ns, element);
        xml.writeAttribute(ns, attribute, value);
        xml.writeEndElement();
        xml.writeEndElement();
    };
    style(QStringLiteral("h"), QStringLiteral("Font"), QStringLiteral("Bold"), QStringLiteral("1"));
    style(QStringLiteral("d"), QStringLiteral("NumberFormat"), QStringLiteral("Format"),
          QStringLiteral("Short Date"));
    style(QStringLiteral("t"), QStringLiteral("NumberFormat"), QStringLiteral("Format"),
          QStringLiteral("General Date"));
    // A boolean is 1 or 0 shown as TRUE or FALSE: LibreOffice reads this as a boolean, while it
    // drops cells of the Boolean type.
    style(QStringLiteral("b"), QStringLiteral("NumberFormat"), QStringLiteral("Format"),
          QStringLiteral("\"TRUE\";\"TRUE\";\"FALSE\""));
    xml.writeEndElement(); // Styles

    xml.writeStartElement(ns, QStringLiteral("Worksheet"));
    // Excel refuses these characters in a sheet name and any name over 31 characters. "Sales: 1/2"
    // becomes "Sales 12"; a title with nothing left becomes "Sheet1".
    QString sheet = xmlSafe(table.title);
    for (QChar bad : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
        sheet.remove(bad);
    sheet = sheet.trimmed().left(31);
    xml.writeAttribute(ns, QStringLiteral("Name"), sheet.isEmpty() ? QStringLiteral("Sheet1") : sheet);
    xml.writeStartElement(ns, QStringLiteral("Table"));

    // Writes one cell into the open Row. The text must already be free of forbidden controls, so
    // free text goes through xmlSafe first.
    auto cell = [&](const QString &type, const QString &text, const QString &styleId) {
        xml.writeStartElement(ns, QStringLiteral("Cell"));
        if (!styleId.isEmpty())
            xml.writeAttribute(ns, QStringLiteral("StyleID"), styleId);
        xml.writeStartElement(ns, QStringLiteral("Data"));
        xml.writeAttribute(ns, QStringLiteral("Type"), type);
        // A raw carriage return is read back as a line feed or lost; a reference keeps it.
        const QStringList parts = text.split(u'\r');
        // "a\r\nb" splits into "a" and "\nb" with the reference written between them; a text
        // without a carriage return is a single part and is written whole.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                xml.writeEntityReference(QStringLiteral("#13"));
            xml.writeCharacters(parts[i]);
        }
        xml.writeEndElement();
        xml.writeEndElement();
    };
    const QString string = QStringLiteral("String");
    xml.writeStartElement(ns, QStringLiteral("Row"));
    for (const QString &h : table.headers)
        cell(string, xmlSafe(h), QStringLiteral("h"));
    xml.writeEndElement();
    for (const auto &row : table.rows) {
        xml.writeStartElement(ns, QStringLiteral("Row"));
        for (const QVariant &v : row) {
            // Cells carry no column number and are placed by their order, so a null still needs an
            // empty Cell to keep the later values under their headers.
            if (v.isNull()) {
                xml.writeEmptyElement(ns, QStringLiteral("Cell"));
            } else if (isNumber(v)) {
                cell(QStringLiteral("Number"), numberText(v), {});
            } else if (v.typeId() == QMetaType::Bool) {
                cell(QStringLiteral("Number"), v.toBool() ? QStringLiteral("1") : QStringLiteral("0"),
                     QStringLiteral("b"));
            } else if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
                // A QDate becomes midnight of its day and takes the date-only style. A QDateTime
                // at exactly midnight is shown without its time as well, while 14:30 takes the
                // style with the time.
                const QDateTime dt = v.toDateTime();
                cell(QStringLiteral("DateTime"), dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                     dt.time() == QTime(0, 0) ? QStringLiteral("d") : QStringLiteral("t"));
            } else {
                cell(string, xmlSafe(cellText(v)), {});
            }
        }
        xml.writeEndElement();
    }
    if (!table.footer.isEmpty()) {
        xml.writeStartElement(ns, QStringLiteral("Row"));
        for (qsizetype c = 0; c < table.footer.size(); ++c) {
            // footerValues may be shorter than the footer; a column past its end counts as having
            // no value and falls back to the footer's text.
            const QVariant value =
                std::size_t(c) < table.footerValues.size() ? table.footerValues[std::size_t(c)] : QVariant();
            if (isNumber(value))
                cell(QStringLiteral("Number"), numberText(value), QStringLiteral("h"));
            else
                cell(string, xmlSafe(table.footer[c]), QStringLiteral("h"));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement(); // Table
    xml.writeEndElement(); // Worksheet
    xml.writeEndElement(); // Workbook
    xml.writeEndDocument();
    return bytes;
}

void exportToExcel(const GridTable &table, const QString &fileName)
{
    // The XML writer has already encoded the bytes, so they are saved as they are.
    writeFile(fileName, tableToSpreadsheetXml(table));
}

} // namespace morvane::grid
