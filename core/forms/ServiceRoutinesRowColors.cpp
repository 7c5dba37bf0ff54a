/*
 * Decides the text colour, background and font of one cell while a task, sale or invoice list is
 * drawn. The three row routines first lay down a base background through GetGridStripeColor and
 * then let stateAndOverdue paint over it, so the order of the two calls decides which colour wins.
 * Values are read from the dataset by the cell's source row, and a column the grid lacks counts as
 * null. The overdue switch and the clock come from the one settings object behind
 * RowColorSettings.
 */
#include "ServiceRoutinesRowColors.h"

#include "Colors.h"
#include "DataSet.h"
#include "DateFormat.h"
#include "GridControl.h"

#include <QLocale>

using namespace Qt::StringLiterals;
using morvane::controls::colorFromBgr;
using morvane::grid::CellDrawInfo;
using morvane::grid::CellStyle;

namespace {

// The row's value of a grid column; null when the grid has no such column or for group rows.
QVariant rowValue(const CellDrawInfo &cell, const QString &field)
{
    const morvane::db::DataSet *ds = cell.grid ? cell.grid->dataSet() : nullptr;
    if (!ds || cell.sourceRow < 0 || cell.grid->columnOfField(field) < 0)
        return {};
    return ds->valueAt(cell.sourceRow, ds->field(field).index());
}

// A missing or null isFinish counts as not finished, so such a row can still turn overdue.
bool finished(const CellDrawInfo &cell)
{
    const QVariant v = rowValue(cell, u"isFinish"_s);
    return !v.isNull() && v.toInt() == 1;
}

// The state's colour as the text colour and the overdue background, for every row routine.
void stateAndOverdue(const CellDrawInfo &cell, CellStyle &style, const QString &dateField,
                     qint64 graceSeconds)
{
    if (cell.groupRow)
        return;
    const QVariant color = rowValue(cell, u"color"_s);
    if (!color.isNull())
        style.textColor = colorFromBgr(color.toInt());
    const TRowColorSettings &settings = RowColorSettings();
    if (!settings.overdueHighlight())
        return;
    const QVariant due = rowValue(cell, dateField);
    if (due.isNull() || finished(cell))
        return;
    // Strictly earlier than now minus the grace: with 86400 seconds a sale due on 10 March at
    // 00:00 is marked only once 11 March 00:00 has passed. The colour replaces the stripe,
    // selection or disabled background set before.
    if (morvane::db::wallClock(due.toDateTime()) <
        morvane::db::wallClock(settings.now().addSecs(-graceSeconds)))
        style.background = colorFromBgr(
            (cell.selected || cell.focused) && cell.gridFocused ? clOverdueRowSelected : clOverdueRow);
}

} // namespace

TRowColorSettings &RowColorSettings()
{
    static TRowColorSettings settings;
    return settings;
}

void GetGridStripeColor(const CellDrawInfo &cell, CellStyle &style)
{
    if (cell.grid && !cell.grid->isEnabled()) {
        style.background = colorFromBgr(clDisabledGridCell);
        return;
    }
    if (cell.selected || cell.focused) {
        if (cell.grid)
            style.background =
                cell.gridFocused ? cell.grid->highlightColor() : cell.grid->hideSelectionColor();
        return;
    }
    // Counted within the parent, so striping restarts in each group: rows 0, 2 and 4 get the
    // stripe, 1 and 3 keep the style they came with.
    if (!cell.groupRow && cell.indexInParent % 2 == 0)
        style.background = colorFromBgr(clGridStripe);
}

void GetTaskRowColor(const CellDrawInfo &cell, CellStyle &style)
{
    GetGridStripeColor(cell, style);
    if (cell.grid) {
        const QString dateField = cell.grid->fieldOfColumnTag(1);
        // Only the cell in the column tagged 1 gets its text rewritten; a null date keeps the text
        // it had.
        if (!dateField.isEmpty() && cell.node.column() == cell.grid->columnOfField(dateField)) {
            const QVariant v = rowValue(cell, dateField);
            if (!v.isNull()) {
                const QDateTime dt = v.toDateTime();
                const QLocale locale;
                style.text = locale.toString(dt.date(), morvane::i18n::shortDateFormat(locale)) + u' ' +
                             locale.toString(dt.time(), QLocale::ShortFormat);
            }
        }
    }
    if (!cell.groupRow && !rowValue(cell, u"StartCounter"_s).isNull())
        style.font.setBold(true);
    stateAndOverdue(cell, style, u"EndDateTime"_s, 0);
}

void GetSaleRowColor(const CellDrawInfo &cell, CellStyle &style)
{
    GetGridStripeColor(cell, style);
    stateAndOverdue(cell, style, u"CloseByDate"_s, 24 * 3600);
}

void GetInvoiceRowColor(const CellDrawInfo &cell, CellStyle &style)
{
    GetGridStripeColor(cell, style);
    stateAndOverdue(cell, style, u"PaymentDate"_s, 24 * 3600);
}
