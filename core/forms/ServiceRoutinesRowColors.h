#pragma once

// Row colours of the task, sale and invoice lists: stripes, the state's colour, overdue rows,
// running timers in bold. The grids' cell-drawing hooks call these.

#include "CellStyle.h"

#include <QDateTime>

#include <functional>

// What the row colours read from outside: the general settings' overdue highlight
// ("ShowoverdueTaskAndSale") and the clock.
struct TRowColorSettings
{
    std::function<bool()> overdueHighlight = [] { return true; };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};
TRowColorSettings &RowColorSettings();

inline constexpr int clDisabledGridCell = 0xE4E4E4;
inline constexpr int clGridStripe = 0xF2F2F2;
inline constexpr int clOverdueRow = 0xDFDFFF;
inline constexpr int clOverdueRowSelected = 0xEFE5F5;

void GetGridStripeColor(const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style);
// Columns "StartCounter", "color", "EndDateTime", "isFinish"; the column tagged 1 holds a date-time.
void GetTaskRowColor(const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style);
// Columns "color", "CloseByDate", "isFinish".
void GetSaleRowColor(const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style);
// Columns "color", "PaymentDate", "isFinish".
void GetInvoiceRowColor(const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style);
