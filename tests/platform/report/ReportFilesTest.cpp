/*
 * Checks what the report code writes to and reads from bytes and files: templates, exports in five
 * formats, and prepared reports. Templates and prepared reports must come back equal after a round
 * trip, and altered bytes must end in a ReportError. The export and prepared report tests share
 * smallReport(), whose texts are chosen to need escaping in the different formats.
 */
#include "ReportFixture.h"

#include "ReportError.h"
#include "ReportExport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace morvane::report;

namespace {

QString scratch(const QString &name)
{
    return QDir(morvane::test::scratchDir()).filePath(name);
}

// A file that cannot be opened reads as empty, which fails the comparisons with real content
// below.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the message of the ReportError, or an empty string if the template loads. An accepted
// template therefore never matches an expected message.
QString refusal(const QByteArray &bytes)
{
    try {
        loadTemplate(bytes, QStringLiteral("Bill"));
    } catch (const ReportError &e) {
        return e.message();
    }
    return {};
}

TEST(ReportTemplates, RoundTripAndRefuseWhatIsNotOurs)
{
    const ReportTemplate t = fixture::salesTemplate();
    const QByteArray bytes = saveTemplate(t);
    EXPECT_EQ(loadTemplate(bytes, QStringLiteral("Bill")), t);

    const QString notOurs = QStringLiteral("The report \"Bill\" is not a report of this program.");
    // The damaged versions are made by replacing text in a good template. Should the saved
    // spelling change, for example the space after a colon, nothing is replaced, the template
    // loads and the case fails instead of passing unnoticed.
    QByteArray otherSignature = bytes;
    otherSignature.replace("MorvaneCRM report template", "Some other template");
    QByteArray newer = bytes;
    newer.replace("\"version\": 1", "\"version\": 2");
    QByteArray badBand = bytes;
    badBand.replace("\"groupHeader\"", "\"script\"");
    QByteArray badPicture = bytes;
    badPicture.replace("\"kind\": \"line\",", "\"kind\": \"line\", \"picture\": \"!!\",");
    // Three answers, depending on how far the loader gets. Bytes that do not parse or lack the
    // signature are not ours, a higher version is newer, and only bad content under a good
    // signature and version counts as damaged. The first case gives its length, 11, because it
    // starts with a zero byte.
    const struct
    {
        QByteArray bytes;
        QString message;
    } cases[] = {
        {QByteArray("\x00\x01TPLBINARY", 11), notOurs},
        {QByteArray("{\"bands\": []}"), notOurs},
        {QByteArray("[1, 2]"), notOurs},
        {bytes.left(bytes.size() / 2), notOurs},
        {otherSignature, notOurs},
        {newer, QStringLiteral("The report \"Bill\" was made by a newer version of the program.")},
        {badBand, QStringLiteral("The report \"Bill\" is damaged.")},
        {badPicture, QStringLiteral("The report \"Bill\" is damaged.")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.bytes), c.message) << c.bytes.left(60).toStdString();
}

PreparedReport smallReport()
{
    PreparedReport report{QStringLiteral("Small"), {PreparedPage{}, PreparedPage{}}};
    const auto text = [](double x, double y, const QString &s) {
        PreparedItem i;
        i.rect = QRectF(x, y, 40, 5);
        i.text = s;
        return i;
    };
    // "Amount" sits 0.2 mm lower than "Client" but must still land on the same line. The next
    // texts hold a semicolon, quotes, Cyrillic letters, markup and braces.
    report.pages[0].items = {text(10, 10, QStringLiteral("Client")), text(60, 10.2, QStringLiteral("Amount")),
                             text(10, 15, QStringLiteral("Петров; \"Иван\"")),
                             text(60, 15, QStringLiteral("12.5")),
                             text(10, 20, QStringLiteral("A & <b>{x}</b>"))};
    report.pages[1].items = {text(10, 10, QStringLiteral("Total")), text(60, 10, QStringLiteral("12.5"))};
    // The box has no text, so it adds nothing to the text and CSV exports, but the round trip of a
    // prepared report must keep it.
    PreparedItem box;
    box.kind = ObjectKind::CheckBox;
    box.checked = true;
    report.pages[1].items.push_back(box);
    return report;
}

TEST(ReportExports, EachFormat)
{
    const PreparedReport report = smallReport();
    // A known extension in any letter case wins over the chosen filter. Otherwise the filter's
    // extension is appended, so "out.doc" becomes "out.doc.rtf". In plain text one character
    // stands for 2.5 mm: x = 10 gives column 4 and x = 60 gives column 24, counted in letters, not
    // bytes. A form feed separates the pages there, while CSV simply runs on.
    const struct
    {
        const char *name;
        ExportFormat filter;
        const char *writtenAs;
        QByteArray expected;
    } cases[] = {
        {"out.TXT", ExportFormat::Rtf, "out.TXT",
         "    Client              Amount\n    Петров; \"Иван\"      12.5\n    A & <b>{x}</b>\n\f    Total    "
         "           12.5\n"},
        {"out.csv", ExportFormat::Rtf, "out.csv",
         "Client;Amount\r\n\"Петров; \"\"Иван\"\"\";12.5\r\nA & <b>{x}</b>\r\nTotal;12.5\r\n"},
        {"out.doc", ExportFormat::Rtf, "out.doc.rtf", {}},
        {"out", ExportFormat::Html, "out.html", {}},
        {"out.Xls", ExportFormat::Txt, "out.Xls", {}},
    };
    for (const auto &c : cases) {
        QString name = scratch(QLatin1String(c.name));
        // The name may be changed in place, so the export below must use it only after this call.
        const ExportFormat format = exportFormatFor(&name, c.filter);
        EXPECT_EQ(name, scratch(QLatin1String(c.writtenAs)));
        exportReport(report, name, format);
        // An empty expectation means the file is checked in parts after the loop.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(readAll(name), c.expected) << c.name << "\n" << readAll(name).toStdString();
        }
    }
    const QByteArray rtf = readAll(scratch(QStringLiteral("out.doc.rtf")));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // RTF writes letters outside ASCII as decimal code points, 1055 for the first Cyrillic one
    // here, each followed by a "?" for readers without Unicode.
    EXPECT_TRUE(rtf.contains("Client\\tab Amount\\par\n\\u1055?\\u1077?"));
    EXPECT_TRUE(rtf.contains("A & <b>\\{x\\}</b>\\par\n\\page\nTotal\\tab 12.5\\par\n}"));
    const QByteArray html = readAll(scratch(QStringLiteral("out.html")));
    EXPECT_TRUE(html.contains("<tr><td>A &amp; &lt;b&gt;{x}&lt;/b&gt;</td></tr>"));
    EXPECT_TRUE(html.contains("<td>Петров; &quot;Иван&quot;</td><td>12.5</td>"));
    const QByteArray xls = readAll(scratch(QStringLiteral("out.Xls")));
    EXPECT_TRUE(xls.contains("<Data ss:Type=\"String\">Client</Data>")) << xls.toStdString();
    // Text that reads as a number becomes a numeric cell, so a spreadsheet can calculate with it.
    EXPECT_TRUE(xls.contains("<Data ss:Type=\"Number\">12.5</Data>"));

    // An existing file is replaced; one that cannot be written is reported.
    const QString existing = scratch(QStringLiteral("old.csv"));
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content that is longer than the new one................................................");
    old.close();
    exportReport(report, existing, ExportFormat::Csv);
    EXPECT_TRUE(readAll(existing).startsWith("Client;Amount\r\n"));
    EXPECT_THROW(exportReport(report, scratch(QStringLiteral("no/such/folder/out.txt")), ExportFormat::Txt),
                 ReportError);
}

TEST(PreparedReports, RoundTripAndRefuseDamage)
{
    const PreparedReport report = smallReport();
    const QString path = scratch(QStringLiteral("small.mrp"));
    savePreparedFile(report, path);
    EXPECT_EQ(loadPreparedFile(path), report);

    const QByteArray bytes = readAll(path);
    QByteArray flipped = bytes;
    // Flipping one bit guarantees a byte that differs from the original. Writing to the copy
    // detaches it, so bytes stays intact for the shortened case below.
    flipped[bytes.size() / 2] = char(flipped[bytes.size() / 2] ^ 0x20);
    for (const QByteArray &damaged :
         {flipped, bytes.left(bytes.size() - 1), QByteArray("MORVANE"), QByteArray()})
        EXPECT_THROW(loadPrepared(damaged), ReportError);
    EXPECT_THROW(loadPreparedFile(scratch(QStringLiteral("missing.mrp"))), ReportError);
}

} // namespace
