#pragma once

#include "GridExport.h"

#include <QPageLayout>
#include <QStringList>
#include <QVariant>

#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace morvane::grid {

// The rows to print, read one cell at a time: printing holds one page, never the table.
struct PrintRows
{
    QString title;
    QStringList headers;
    QStringList footer; // summary texts per column; empty when the footer is hidden
    int count = 0;
    std::function<QVariant(int row, int column)> value;
};

// Rows read from a table, which must outlive the result.
PrintRows printRowsOf(const GridTable &table);

// The page orientation for the rows: landscape when their columns, as wide as their contents,
// are wider than a portrait page of the device.
QPageLayout::Orientation fittingOrientation(const PrintRows &rows, QPagedPaintDevice &device);

// Prints the rows page by page: the title and the column headers on every page, the summary
// row and the footer line after the last row. Columns are as wide as their contents within
// the page width; numbers and dates are never broken, text wraps at word boundaries and keeps
// its own line breaks. Columns wider than the page even so are scaled down to fit it, never
// narrower than their widest value or word.
void printRows(const PrintRows &rows, const QString &pageFooter, QPagedPaintDevice &device);
void printTable(const GridTable &table, const QString &pageFooter, QPrinter &printer);

// The print preview dialog for the rows, modal, in the fitting orientation.
void showPrintPreview(const PrintRows &rows, const QString &pageFooter, QWidget *parent);

} // namespace morvane::grid
