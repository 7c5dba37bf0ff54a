#pragma once

#include "PreparedReport.h"

#include <QImage>

#include <memory>

class QPainter;
class QPrinter;

namespace morvane::report {

// Draws a prepared page at the painter's origin; dotsPerMm is the device's resolution. Fonts are
// given in points, so the device's own resolution sizes them.
void drawPage(QPainter &painter, const PreparedPage &page, double dotsPerMm);

// The page as an image at zoom percent of its size on a 96 dpi screen.
QImage renderPage(const PreparedPage &page, int zoomPercent);

// Pages from..to (1-based, inclusive; 0 and 0 for all) on a printer.
void printReport(QPrinter &printer, const PreparedReport &report, int from = 0, int to = 0);

// A PDF file written a page at a time: each page is drawn into the file as it comes, and the
// file takes its name only at commit(), replacing what was there. Without commit() nothing of
// it is left.
class PdfFileWriter
{
public:
    PdfFileWriter(const QString &fileName, const QString &title);
    ~PdfFileWriter();
    PdfFileWriter(const PdfFileWriter &) = delete;
    PdfFileWriter &operator=(const PdfFileWriter &) = delete;

    void addPage(const PreparedPage &page);
    // Throws ReportError naming the file when it cannot be written.
    void commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The prepared report as a PDF file, through the writer above.
void writePdf(const PreparedReport &report, const QString &fileName);

} // namespace morvane::report
