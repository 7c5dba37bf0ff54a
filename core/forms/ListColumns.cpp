/*
 * Applies a layout description to a grid and the fields of its dataset. ShowListColumns first
 * hides keys and inner fields, then shows the listed columns with their formatters, pictures and
 * headings, arranges the header and finally lays the stored layout over it all. HeadListColumns
 * repeats only the headings. TDetailColumns remembers which grids were laid out, so that repeated
 * calls do not undo what the user arranged since.
 */
#include "ListColumns.h"

#include "CellText.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "Field.h"
#include "Money.h"
#include "Translator.h"

#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTreeView>

#include <array>

using namespace Qt::StringLiterals;

namespace {

QString caption(const char16_t *key)
{
    QString text = morvane::i18n::msg(QString::fromUtf16(key));
    // One trailing colon is dropped, so a dialog label "Phone:" heads a column as "Phone".
    if (text.endsWith(u':'))
        text.chop(1);
    return text;
}

// Fixed decimals, rounded as the writer stores cents (halves to even); not an amount as it comes.
QString fixedText(const QVariant &value, int decimals)
{
    if (value.isNull() || !value.isValid())
        return {};
    const std::optional<morvane::db::Money> amount = morvane::db::Money::tryFromVariant(value);
    if (!amount)
        return morvane::grid::cellText(value);
    // The sign is set aside because the whole part is formatted as an integer: "-0.50" would
    // otherwise turn into 0 and lose its minus. With an English locale, -1234.5 at two decimals
    // goes from "-1234.50" to "1,234", ".", "50" and gets its sign back. The split expects a
    // decimal point; the callers ask for 2 or 4 decimals.
    QString digits = amount->roundedToEven(decimals).toString(decimals);
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits.remove(0, 1);
    const qsizetype point = digits.indexOf(u'.');
    const QLocale locale;
    const QString text =
        locale.toString(digits.left(point).toLongLong()) + locale.decimalPoint() + digits.mid(point + 1);
    return negative ? locale.negativeSign() + text : text;
}

QString flagText(const QVariant &value)
{
    return morvane::i18n::msg(!value.isNull() && value.toInt() == 1 ? u"msgFlagYes"_s : u"msgFlagNo"_s);
}

// The point is the top middle of the head, and the figure reaches 0.9 of the size below it. At (8,
// 1.5) with size 15 it ends at y = 15, inside the 16-pixel picture.
void drawPerson(QPainter &p, const QPointF &at, qreal size, const QColor &colour)
{
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(at.x() - size * 0.18, at.y(), size * 0.36, size * 0.36));
    QPainterPath body;
    body.moveTo(at.x() - size * 0.32, at.y() + size * 0.9);
    body.quadTo(at.x() - size * 0.32, at.y() + size * 0.42, at.x(), at.y() + size * 0.42);
    body.quadTo(at.x() + size * 0.32, at.y() + size * 0.42, at.x() + size * 0.32, at.y() + size * 0.9);
    body.closeSubpath();
    p.drawPath(body);
}

QPixmap drawGrantee(int imageIndex)
{
    constexpr int size = 16;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (imageIndex == 2) {
        drawPerson(p, {8, 1.5}, 15, QColor(0, 0, 128));
        return pixmap;
    }
    // Green for a public group, brown for a private one: both stand out on the selection's blue.
    const QColor colour = imageIndex == 1 ? QColor(160, 80, 0) : QColor(0, 120, 40);
    // The lighter figure is drawn first, so the front one covers it where they overlap.
    drawPerson(p, {10.5, 2}, 12, colour.lighter(140));
    drawPerson(p, {5.5, 4}, 12, colour);
    return pixmap;
}

} // namespace

// The underscore matters: "Company_id" is a key, "Paid" is not.
bool IsKeyColumn(const QString &field)
{
    return field.compare(u"id"_s, Qt::CaseInsensitive) == 0 || field.endsWith(u"_id"_s, Qt::CaseInsensitive);
}

std::vector<TListColumn> NumberedColumns(const QString &prefix, const QString &suffix, const char16_t *key,
                                         int count)
{
    std::vector<TListColumn> columns;
    for (int n = 1; n <= count; ++n) {
        columns.emplace_back(QString(prefix + QString::number(n) + suffix), key);
        // The number is kept apart from the key, because the heading is put together anew at each
        // read.
        columns.back().number = n;
    }
    return columns;
}

namespace {

// A field the dataset lacks is skipped, and a column without a key keeps its label. The label
// function copies the key pointer and number, so the layout may be gone later, but the key's text
// must live as long as the field.
void headColumns(morvane::db::DataSet &list, const TListLayout &layout)
{
    for (const TListColumn &column : layout.columns) {
        morvane::db::Field *field = list.findField(column.field);
        if (!field)
            continue;
        if (column.show == TColumnShow::Image)
            field->setDisplayLabel(QString());
        else if (column.key)
            // Worked out at every read, so the heading follows a switch of language.
            field->setTranslatedLabel([key = column.key, number = column.number] {
                return number > 0 ? caption(key) + u' ' + QString::number(number) : caption(key);
            });
    }
}

} // namespace

void HeadListColumns(morvane::grid::DataGrid &grid, const TListLayout &layout)
{
    morvane::db::DataSet *list = grid.dataSet();
    if (!list)
        return;
    headColumns(*list, layout);
    QAbstractItemModel *model = grid.view()->model();
    // The headings changed in the fields, unseen by the view; this signal makes the header read
    // them again. With no columns the last index would be -1, so nothing is sent.
    if (model && model->columnCount() > 0)
        emit model->headerDataChanged(Qt::Horizontal, 0, model->columnCount() - 1);
}

void ShowListColumns(morvane::grid::DataGrid &grid, const TListLayout &layout)
{
    morvane::db::DataSet *list = grid.dataSet();
    if (!list)
        return;
    for (int i = 0; i < list->fieldCount(); ++i) {
        morvane::db::Field &field = list->fieldAt(i);
        const QString name = field.fieldName();
        // The sort keys the database layer keeps beside names are no column of the list.
        bool inner = IsKeyColumn(name) || name.endsWith(u"SortKey"_s, Qt::CaseInsensitive);
        for (QStringView other : layout.inner)
            inner = inner || name.compare(other, Qt::CaseInsensitive) == 0;
        field.setVisible(!inner);
    }
    for (const TListColumn &column : layout.columns) {
        morvane::db::Field *field = list->findField(column.field);
        if (!field)
            continue;
        // Listed columns come after the hiding above, so a key or inner field that is listed is
        // shown all the same.
        field->setVisible(true);
        if (column.show == TColumnShow::Flag)
            field->displayText = flagText;
        if (column.show == TColumnShow::Money)
            field->displayText = [](const QVariant &value) { return fixedText(value, 2); };
        if (column.show == TColumnShow::Rate)
            field->displayText = [](const QVariant &value) { return fixedText(value, 4); };
        if (column.show == TColumnShow::Image && column.image) {
            // The empty text leaves only the picture in the cell. The picture function keeps the
            // dataset's pointer, so the dataset must exist as long as the grid asks for pictures.
            field->displayText = [](const QVariant &) { return QString(); };
            grid.setColumnImage(column.field,
                                [list, image = column.image](int row) { return image(*list, row); });
        }
    }
    headColumns(*list, layout);
    // The header steps below look columns up by field, so the model takes in the new visibility
    // first.
    if (grid.dataModel())
        grid.dataModel()->resetColumns();
    if (layout.inListedOrder) {
        QHeaderView *header = grid.view()->header();
        int place = 0;
        for (const TListColumn &column : layout.columns) {
            // The place advances only for columns that were found: with A, B, C listed and B
            // missing, A goes to 0 and C to 1.
            const int logical = grid.columnOfField(column.field);
            if (logical >= 0)
                header->moveSection(header->visualIndex(logical), place++);
        }
    }
    // A picture needs little room; a stored layout may widen it.
    for (const TListColumn &column : layout.columns) {
        const int logical = column.show == TColumnShow::Image ? grid.columnOfField(column.field) : -1;
        if (logical >= 0)
            grid.view()->header()->resizeSection(logical, 26);
    }
    if (layout.shownAtFirst) {
        for (int i = 0; i < list->fieldCount(); ++i) {
            const morvane::db::Field &field = list->fieldAt(i);
            // Only visible fields are considered, so the choice of first columns cannot bring back
            // a hidden key.
            if (field.visible())
                grid.setColumnVisible(field.fieldName(), layout.shownAtFirst(field.fieldName()));
        }
    }
    // This comes last, since the moves, widths and visibility set above would otherwise overwrite
    // the user's own.
    grid.restoreLayout();
}

void TDetailColumns::Show(morvane::grid::DataGrid &grid, const TListLayout &layout)
{
    const morvane::db::DataSet *list = grid.dataSet();
    if (!list)
        return;
    const bool open = list->isActive();
    // A grid is laid out at most twice: at the first call, and once more at the first call that
    // finds its list open if that came later. Calls after that return here.
    if (m_headed.count(&grid) && (!open || m_opened.count(&grid)))
        return;
    m_headed.insert(&grid);
    if (open)
        m_opened.insert(&grid);
    ShowListColumns(grid, layout);
}

// Any index other than 1 or 2 gives the public group's picture. Each picture is drawn at its first
// request and kept; a QPixmap needs the running application object.
QPixmap GranteeImage(int imageIndex)
{
    static std::array<QPixmap, 3> images;
    const int index = imageIndex == 1 || imageIndex == 2 ? imageIndex : 0;
    if (images[std::size_t(index)].isNull())
        images[std::size_t(index)] = drawGrantee(index);
    return images[std::size_t(index)];
}
