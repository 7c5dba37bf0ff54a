#pragma once

#include "GridExport.h"

class QPrinter;
class QWidget;

namespace morvane::grid {

// Prints the table with its title on top and the footer line after the rows.
void printTable(const GridTable &table, const QString &pageFooter, QPrinter &printer);
// The print preview dialog for the table, modal.
void showPrintPreview(const GridTable &table, const QString &pageFooter, QWidget *parent);

} // namespace morvane::grid
