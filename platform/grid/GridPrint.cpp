#include "GridPrint.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace morvane::grid {

void printTable(const GridTable &table, const QString &pageFooter, QPrinter &printer)
{
    QString html = tableToHtml(table);
    const QString heading = QStringLiteral("<h3>%1</h3>").arg(table.title.toHtmlEscaped());
    html.replace(QStringLiteral("<body>\n"), QStringLiteral("<body>\n") + heading);
    if (!pageFooter.isEmpty())
        html.replace(QStringLiteral("</body>"),
                     QStringLiteral("<p>%1</p></body>").arg(pageFooter.toHtmlEscaped()));
    QTextDocument document;
    document.setHtml(html);
    document.print(&printer);
}

void showPrintPreview(const GridTable &table, const QString &pageFooter, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(table.title);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter *p) { printTable(table, pageFooter, *p); });
    preview.exec();
}

} // namespace morvane::grid
