/*
 * Prints tables to PDF files, reads them back with the pdftotext program and checks what reached
 * the paper. One reader returns the plain laid-out text, for wrapping, repeated headers and the
 * footer; the other returns pages of words with their boxes, for page orientation, overlaps and
 * scaling. The preview test makes no file: it reads the page count and orientation from the open
 * dialog and closes it from a timer.
 */
#include "GridPrint.h"
#include "DataGrid.h"
#include "GridFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace morvane::grid;

namespace {

// The page text as pdftotext lays it out, with no-break spaces as plain ones.
QString pdfText(const QString &path)
{
    // The last argument "-" sends the text to standard output. A failed run returns its error
    // message as the text, so the caller's checks fail and those that print the text show the
    // reason.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Russian number formatting groups digits with a no-break space, wide or narrow, while the
    // expected "1 234 567,89" is written with plain spaces.
    text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    return text;
}

// One word of a PDF page as pdftotext places it, in points.
struct PdfWord
{
    QString text;
    QRectF box;
};

struct PdfPage
{
    QSizeF size;
    std::vector<PdfWord> words;
};

std::vector<PdfPage> pdfWords(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    std::vector<PdfPage> pages;
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << p.readAllStandardError().toStdString();
        return pages;
    }
    // Groups 1 and 2 are filled by a page tag and groups 3 to 7 by a word tag, so a non-empty
    // group 1 tells the two apart. Matches come in document order, which is why a word belongs to
    // the last page begun.
    static const QRegularExpression item(QStringLiteral(
        "<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
        "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = item.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(1).isEmpty()) {
            pages.push_back({QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), {}});
        } else if (!pages.empty()) {
            const QPointF topLeft(m.captured(3).toDouble(), m.captured(4).toDouble());
            const QPointF bottomRight(m.captured(5).toDouble(), m.captured(6).toDouble());
            pages.back().words.push_back({m.captured(7), QRectF(topLeft, bottomRight)});
        }
    }
    return pages;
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
    // The default locale is shared by the whole process, so it is changed for the printing only
    // and restored before the checks.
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
    // The values are wide ones: a full date with time in the year 9999 and the largest 64-bit
    // integer, which must be printed digit by digit and not rounded through a double. 120 rows of
    // wrapped text also need more than one page.
    for (int i = 0; i < 120; ++i)
        table.rows.push_back({QDateTime(QDate(9999, 12, 31), QTime(23, 59, 58)), 1234567.89,
                              qlonglong(9223372036854775807LL), description,
                              QStringLiteral("первая строка\nвторая строка"), QDate(1899, 12, 30)});
    const QString text = printToPdf(table, "payments.pdf");
    QLocale::setDefault(previous);

    for (const char *whole : {"31.12.9999 23:59:58", "1 234 567,89", "9223372036854775807", "30.12.1899"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(whole))) << whole << "\n"
                                                             << text.left(3000).toStdString();
    // A word broken over two printed lines would come out as two pieces here, so finding the whole
    // word in the list proves that wrapping happened between words.
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &word :
         (description + QStringLiteral(" Дата и время платежа Большое целое")).split(u' '))
        EXPECT_TRUE(words.contains(word)) << word.toStdString();

    // The cell's own line break is kept: the two lines never share a printed line.
    const QStringList lines = text.split(u'\n');
    // Gives the index of the first line that contains the part, or -1. The check for at least 0
    // below matters: with the first text missing, the comparison of the two positions could pass
    // on -1.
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
    // pdftotext ends each page with a form feed, so their number is the number of pages, and a
    // column header must occur exactly that often.
    EXPECT_GT(pages, 1);
    EXPECT_EQ(text.count(QStringLiteral("Сумма")), pages);
    EXPECT_EQ(text.count(QStringLiteral("Напечатано пользователем")), 1);
}

// Wide lists: portrait while the columns fit, else landscape; beyond that the page is scaled
// down so that every value and word keeps its width and no two cells overlap.
TEST(GridPrintTest, WideListsTurnTheirPagesAndScaleRatherThanBreakWords)
{
    const struct
    {
        int columns;
        bool landscape;
        bool scaled;
    } cases[] = {{4, false, false}, {12, true, false}, {30, true, true}};
    // Filled by the four-column case, which therefore has to stay first in the table: the later
    // cases compare their text height with it.
    double unscaledHeight = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.columns);
        GridTable table;
        table.title = QStringLiteral("Контакты");
        for (int col = 1; col <= c.columns; ++col)
            table.headers << QStringLiteral("Колонка%1").arg(col);
        for (int row = 1; row <= 20; ++row) {
            std::vector<QVariant> values;
            for (int col = 1; col <= c.columns; ++col)
                values.push_back(QStringLiteral("Знач%1x%2").arg(row).arg(col));
            table.rows.push_back(std::move(values));
        }
        const PrintRows rows = printRowsOf(table);
        const QString path =
            QDir(morvane::test::scratchDir()).filePath(QStringLiteral("wide%1.pdf").arg(c.columns));
        {
            // The page size is set before the orientation is chosen, because the choice depends on
            // what fits that page. The block ends the writer's life, so the file is complete
            // before pdftotext opens it.
            QPdfWriter pdf(path);
            pdf.setPageSize(QPageSize(QPageSize::A4));
            pdf.setPageOrientation(fittingOrientation(rows, pdf));
            printRows(rows, QString(), pdf);
        }
        const std::vector<PdfPage> pages = pdfWords(path);
        ASSERT_FALSE(pages.empty());
        const PdfPage &page = pages.front();
        EXPECT_EQ(page.size.width() > page.size.height(), c.landscape) << page.size.width();

        // Every header and value whole, once.
        QStringList words;
        for (const PdfWord &w : page.words)
            words << w.text;
        for (int col = 1; col <= c.columns; ++col) {
            EXPECT_EQ(words.count(QStringLiteral("Колонка%1").arg(col)), 1) << col;
            // Row 20 is the last one, so finding it on the front page also shows that the whole
            // list fits there, even in portrait. A value cut in two would not be counted, since
            // the words are compared whole.
            EXPECT_EQ(words.count(QStringLiteral("Знач20x%1").arg(col)), 1) << col;
        }
        // Cells of one line do not run into each other, and all lie on the page.
        for (std::size_t i = 0; i < page.words.size(); ++i) {
            const QRectF &a = page.words[i].box;
            EXPECT_LE(a.right(), page.size.width()) << page.words[i].text.toStdString();
            for (std::size_t j = i + 1; j < page.words.size(); ++j) {
                const QRectF &b = page.words[j].box;
                // Words whose tops differ by less than half a point count as one line. One box is
                // then narrowed by 0.1 on both sides, so neighbours that merely touch pass: a box
                // from 10 to 20 becomes 10.1 to 19.9 and doesn't meet one that starts at 20.
                if (std::abs(a.top() - b.top()) < 0.5) {
                    EXPECT_FALSE(a.adjusted(0.1, 0, -0.1, 0).intersects(b))
                        << page.words[i].text.toStdString() << " " << page.words[j].text.toStdString();
                }
            }
        }
        const auto cell = std::find_if(page.words.begin(), page.words.end(),
                                       [](const PdfWord &w) { return w.text == QStringLiteral("Знач1x1"); });
        ASSERT_NE(cell, page.words.end());
        // The unscaled pages print the font at one size; the scaled one smaller.
        if (c.columns == 4)
            unscaledHeight = cell->box.height();
        if (c.scaled) {
            // A scaled page must be clearly smaller, below 90 % of the normal height, while the
            // unscaled landscape page has to match the portrait one within a hundredth of a point.
            EXPECT_LT(cell->box.height(), unscaledHeight * 0.9);
        } else {
            EXPECT_NEAR(cell->box.height(), unscaledHeight, 0.01);
        }
    }
}

// The list's own preview: its visible columns only, on a page turned to fit them.
TEST(GridPrintTest, TheListPreviewShowsItsVisibleColumnsOnATurnedPage)
{
    const QString wide = QStringLiteral("Очень длинное наименование позиции ").repeated(8).trimmed();
    fixture::ItemTable t(QStringLiteral("(1, '%1', 5, 2.5), (2, 'Короткое', 7, 3)").arg(wide));
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setColumnVisible(QStringLiteral("Qty"), false);
    const PrintRows rows = grid.printRows();
    EXPECT_EQ(rows.headers,
              (QStringList{QStringLiteral("id"), QStringLiteral("Name"), QStringLiteral("Price")}));

    // These starting values fail the checks at the end, so a preview that never came up can't pass
    // unnoticed.
    QPageLayout::Orientation shown = QPageLayout::Portrait;
    int pages = 0;
    QTimer timer;
    // printPreview blocks while its modal dialog is open, so the dialog can only be reached from
    // its own event loop. The timer is started beforehand and fires every 10 ms until the dialog
    // is the active modal widget; rejecting it lets the call return.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
            auto *preview = dialog->findChild<QPrintPreviewWidget *>();
            shown = preview->orientation();
            pages = preview->pageCount();
            dialog->reject();
        }
    });
    timer.start(10);
    grid.printPreview();
    EXPECT_EQ(shown, QPageLayout::Landscape);
    EXPECT_EQ(pages, 1);
}
