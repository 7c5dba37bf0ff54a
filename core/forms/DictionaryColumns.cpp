/*
 * Builds a grid style hook that lets another hook style the cell first and then replaces the text
 * of the listed columns. The drawn column is matched by field name, and its value is read from the
 * dataset row behind the cell. Only the text is written here, so colours set by the first hook
 * stay.
 */
#include "DictionaryColumns.h"

#include "DataSet.h"
#include "GridControl.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"

#include <QLocale>

using namespace Qt::StringLiterals;

QVariant CellRowValue(const morvane::grid::CellDrawInfo &cell, const QString &field)
{
    const morvane::db::DataSet *ds = cell.grid ? cell.grid->dataSet() : nullptr;
    const morvane::db::Field *f = ds && cell.sourceRow >= 0 ? ds->findField(field) : nullptr;
    return f ? ds->valueAt(cell.sourceRow, f->index()) : QVariant();
}

morvane::grid::CellStyleHook FormattedColumns(std::vector<TColumnText> columns,
                                              morvane::grid::CellStyleHook then)
{
    if (!then)
        then = GetGridStripeColor;
    return [columns = std::move(columns), then](const morvane::grid::CellDrawInfo &cell,
                                                morvane::grid::CellStyle &style) {
        then(cell, style);
        if (!cell.grid || cell.sourceRow < 0)
            return;
        const QString field = cell.grid->fieldNameOfColumn(cell.node.column());
        for (const TColumnText &column : columns) {
            // The first entry with the field's name decides, without regard to case; later
            // duplicates are not reached.
            if (field.compare(column.field, Qt::CaseInsensitive) != 0)
                continue;
            const QVariant value = CellRowValue(cell, field);
            // The flag wins over decimals, and a null flag reads "No". A null number keeps the
            // text it had; with decimals = 2, 1234.5 reads "1,234.50" in a US English locale.
            if (column.flag)
                style.text = morvane::i18n::msg(!value.isNull() && value.toInt() == 1 ? u"msgFlagYes"_s
                                                                                      : u"msgFlagNo"_s);
            else if (column.decimals >= 0 && !value.isNull())
                style.text = QLocale().toString(value.toDouble(), 'f', column.decimals);
            return;
        }
    };
}
