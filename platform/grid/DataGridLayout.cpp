// Column layout of a DataGrid kept in the registry.
#include "DataGrid.h"

#include "GroupingModel.h"
#include "Registry.h"

#include <QHeaderView>
#include <QLoggingCategory>
#include <QTreeView>

#include <algorithm>

namespace morvane::grid {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcLayout, "morvane.grid.layout")

const QString kIndex = QStringLiteral("Index");
const QString kWidth = QStringLiteral("Width");
const QString kVisible = QStringLiteral("Visible");
const QString kSortField = QStringLiteral("SortField");
const QString kSortOrder = QStringLiteral("SortOrder");
const QString kGroupFields = QStringLiteral("GroupFields");
const QString kSortFields = QStringLiteral("SortFields"); // "Name,0;Qty,1": every sort key, 1 descending

// Puts a backslash in front unless the path has one, so Grids\Orders and \Grids\Orders end as the
// same key. Both directions append field names to the result and open full paths with it.
QString keyOf(const QString &path)
{
    return path.startsWith(u'\\') ? path : u'\\' + path;
}

} // namespace

void DataGrid::storeLayout() const
{
    // A grid without columns (its dataset gone) has nothing to say and keeps what was stored.
    if (m_registryPath.isEmpty() || !dataModel() || dataModel()->columnCount() == 0)
        return;
    // Frames store their layout as they close, often from a destructor: a registry that cannot be
    // written costs the layout, never the program.
    try {
        storeLayoutTo(keyOf(m_registryPath));
    } catch (const registry::RegistryError &e) {
        qCWarning(lcLayout) << "Grid layout under" << m_registryPath << "not stored:" << e.what();
    }
}

// Each column gets a sub-key named after its field, so the layout survives a change in the order
// of the dataset's fields. Grouping and sorting concern the whole grid and go into the key itself.
void DataGrid::storeLayoutTo(const QString &key) const
{
    registry::Registry reg;
    reg.deleteKey(key); // columns that are gone leave nothing behind
    const QHeaderView *header = view()->header();
    for (int column = 0; column < header->count(); ++column) {
        const QString field = fieldNameOfColumn(column);
        if (field.isEmpty() || !reg.openKey(key + u'\\' + field, true))
            continue;
        // The loop counts logical columns, while the user's order is the visual one: column 2
        // dragged to the front is stored with Index 0.
        reg.writeInteger(kIndex, header->visualIndex(column));
        // Qt gives 0 as the size of a hidden section; restoreLayoutFrom passes over such a width.
        reg.writeInteger(kWidth, header->sectionSize(column));
        reg.writeBool(kVisible, !header->isSectionHidden(column));
    }
    // The loop has left the last column's sub-key open, so the grid's own key must be opened
    // before its values are written.
    if (!reg.openKey(key, true))
        return;
    const int sortColumn = header->sortIndicatorSection();
    // This pair holds just the first sort key, and restoreLayoutFrom reads it only where
    // SortFields is missing.
    reg.writeString(kSortField, sortColumn >= 0 ? fieldNameOfColumn(sortColumn) : QString());
    reg.writeInteger(kSortOrder, header->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0);
    reg.writeString(kGroupFields, groupFields().join(u';'));
    QStringList sorts;
    for (const GroupingModel::SortField &f : sortFields())
        sorts << f.field + (f.order == Qt::DescendingOrder ? u",1"_s : u",0"_s);
    reg.writeString(kSortFields, sorts.join(u';'));
}

void DataGrid::restoreLayout()
{
    if (m_registryPath.isEmpty() || !dataModel())
        return;
    try {
        restoreLayoutFrom(keyOf(m_registryPath));
    } catch (const registry::RegistryError &e) {
        // A damaged layout value: the grid keeps its designed layout.
        qCWarning(lcLayout) << "Grid layout under" << m_registryPath << "not restored:" << e.what();
    }
}

void DataGrid::restoreLayoutFrom(const QString &key)
{
    registry::Registry reg;
    if (!reg.openKey(key, false))
        return;
    QHeaderView *header = view()->header();
    struct Placed
    {
        int column;
        int index;
    };
    std::vector<Placed> placed;
    // The names are fetched once, before the loop body opens other keys with the same object. A
    // stored field the grid no longer has is skipped.
    for (const QString &field : reg.keyNames()) {
        const int column = columnOfField(field);
        if (column < 0 || !reg.openKey(key + u'\\' + field, false))
            continue;
        if (reg.valueExists(kWidth) && reg.readInteger(kWidth) > 0)
            header->resizeSection(column, reg.readInteger(kWidth));
        if (reg.valueExists(kVisible))
            header->setSectionHidden(column, !reg.readBool(kVisible));
        // Positions are only collected here, since moving one section shifts its neighbours.
        if (reg.valueExists(kIndex))
            placed.push_back({column, reg.readInteger(kIndex)});
    }
    std::sort(placed.begin(), placed.end(),
              [](const Placed &a, const Placed &b) { return a.index < b.index; });
    // Going from the lowest position up, a later move leaves the places already filled alone. With
    // A, B, C stored as C 0, A 1, B 2, moving C to 0 gives C, A, B, and the other two already
    // stand right.
    for (const Placed &p : placed) {
        // The stored layout may have had more columns: Index 5 in a grid of four becomes 3.
        const int target = std::clamp(p.index, 0, header->count() - 1);
        header->moveSection(header->visualIndex(p.column), target);
    }
    reg.openKey(key, false);
    if (reg.valueExists(kGroupFields)) {
        const QString groups = reg.readString(kGroupFields);
        // Splitting an empty string would give one empty name, so no groups must be passed as an
        // empty list.
        setGroupFields(groups.isEmpty() ? QStringList() : groups.split(u';'));
    }
    if (reg.valueExists(kSortFields)) {
        QList<GroupingModel::SortField> fields;
        for (const QString &item : reg.readString(kSortFields).split(u';', Qt::SkipEmptyParts)) {
            const QStringList parts = item.split(u',');
            // An item without a comma still has parts[0], and value(1) is then empty, which means
            // ascending.
            fields.append({parts[0], parts.value(1) == u"1"_s ? Qt::DescendingOrder : Qt::AscendingOrder});
        }
        // An empty list is passed on too, which brings back a grid stored unsorted.
        setSortFields(fields);
    } else if (reg.valueExists(kSortField)) {
        const Qt::SortOrder order = reg.valueExists(kSortOrder) && reg.readInteger(kSortOrder) == 1
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        sortBy(reg.readString(kSortField), order);
    }
}

} // namespace morvane::grid
