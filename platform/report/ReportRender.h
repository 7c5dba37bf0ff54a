#pragma once

#include "PreparedReport.h"

#include <QImage>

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

// The whole report as a PDF document, built in memory.
QByteArray reportToPdf(const PreparedReport &report);

} // namespace morvane::report
