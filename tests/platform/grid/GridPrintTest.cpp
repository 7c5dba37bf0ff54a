#include "GridPrint.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace morvane::grid;

namespace {

// The page text as pdftotext lays it out, with no-break spaces as plain ones.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    return text;
}

QString printToPdf(const GridTable &table, const char *name)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QString path = QDir(morvane::test::scratchDir()).filePath(QString::fromLatin1(name));
    printer.setOutputFileName(path);
    printTable(table, QStringLiteral("Напечатано пользователем"), printer);
    return pdfText(path);
}

} // namespace

TEST(GridPrintTest, ColumnsFitTheirValuesAndTextWrapsBetweenWords)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString description =
        QStringLiteral("Поставка оборудования для филиала вместе с монтажом наладкой обучением персонала "
                       "и гарантийным обслуживанием на протяжении трёх календарных лет после подписания");
    GridTable table;
    table.title = QStringLiteral("Платежи");
    table.headers = {QStringLiteral("Дата и время платежа"),
                     QStringLiteral("Сумма"),
                     QStringLiteral("Большое целое"),
                     QStringLiteral("Описание"),
                     QStringLiteral("Заметка"),
                     QStringLiteral("День")};
    for (int i = 0; i < 120; ++i)
        table.rows.push_back({QDateTime(QDate(9999, 12, 31), QTime(23, 59, 58)), 1234567.89,
                              qlonglong(9223372036854775807LL), description,
                              QStringLiteral("первая строка\nвторая строка"), QDate(1899, 12, 30)});
    const QString text = printToPdf(table, "payments.pdf");
    QLocale::setDefault(previous);

    for (const char *whole : {"31.12.9999 23:59:58", "1 234 567,89", "9223372036854775807", "30.12.1899"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(whole))) << whole << "\n"
                                                             << text.left(3000).toStdString();
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &word :
         (description + QStringLiteral(" Дата и время платежа Большое целое")).split(u' '))
        EXPECT_TRUE(words.contains(word)) << word.toStdString();

    // The cell's own line break is kept: the two lines never share a printed line.
    const QStringList lines = text.split(u'\n');
    const auto lineOf = [&](const QString &part) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(part))
                return i;
        }
        return qsizetype(-1);
    };
    EXPECT_GE(lineOf(QStringLiteral("первая строка")), 0);
    EXPECT_GT(lineOf(QStringLiteral("вторая строка")), lineOf(QStringLiteral("первая строка")));

    // Several pages, each with the column headers; the footer line once, after the rows.
    const qsizetype pages = text.count(u'\f');
    EXPECT_GT(pages, 1);
    EXPECT_EQ(text.count(QStringLiteral("Сумма")), pages);
    EXPECT_EQ(text.count(QStringLiteral("Напечатано пользователем")), 1);
}
