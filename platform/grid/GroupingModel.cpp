/*
 * Turns the flat rows of a source model into a sorted tree of group rows and data rows. build()
 * orders the source row numbers with sortRows and sortKeys, then lays the tree out in m_nodes,
 * where nodes refer to each other by position and node 0 is the root. A model index carries its
 * node's position as internal id, so the lookups go through nodeOf and then read the node or ask
 * the source. Since a rebuild renumbers the nodes, changes after construction go through
 * rebuild(), which wraps build() in a model reset.
 */
#include "GroupingModel.h"

#include "CellText.h"
#include "DataSetModel.h"
#include "TextCollation.h"

#include <QCollator>
#include <QDateTime>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace morvane::grid {

namespace {

// Draws the arrow in the left half of a transparent 22 by 12 picture and the number in the right
// 11 pixels. Since y grows downwards, the triangle with its tip at y = 2 points up and stands for
// ascending order.
QPixmap sortKeyPicture(int number, Qt::SortOrder order)
{
    QPixmap picture(22, 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(96, 96, 96));
    const QPolygonF up{{1, 10}, {9, 10}, {5, 2}};
    const QPolygonF down{{1, 2}, {9, 2}, {5, 10}};
    painter.drawPolygon(order == Qt::AscendingOrder ? up : down);
    painter.setPen(QColor(96, 96, 96));
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.drawText(QRect(11, 0, 11, 12), Qt::AlignCenter, QString::number(number));
    return picture;
}

} // namespace

namespace {

// Collation keys of many texts in one buffer, in the program's text order (the one SQL sorts
// by): computed once per sort and compared bytewise, which is
// cheaper than comparing the texts at every step of the sort.
class CollationKeys
{
public:
    CollationKeys() : m_icu(db::openTextCollator()) {}
    CollationKeys(const CollationKeys &) = delete;
    CollationKeys &operator=(const CollationKeys &) = delete;

    bool usable() const { return m_icu != nullptr; }

    void reserve(std::size_t count)
    {
        m_offsets.reserve(count);
        // The 24 bytes per text are only an estimate that saves reallocations; add() grows the
        // buffer when the keys need more.
        m_bytes.reserve(count * 24);
    }

    // An empty text gets the empty key, so it comes before every other text.
    void add(const QString &text)
    {
        const std::size_t at = m_bytes.size();
        m_offsets.push_back(at);
        if (text.isEmpty()) {
            m_bytes.push_back(0);
            return;
        }
        const auto *chars = reinterpret_cast<const UChar *>(text.utf16());
        // The first try leaves generous room, for example 36 bytes for a text of 5 UTF-16 units.
        // ucol_getSortKey returns the length the key needs, terminating zero included, even when
        // it does not fit, so the next try can use exactly that size. On success the buffer is cut
        // back, so the next key starts right behind this one.
        std::size_t room = std::size_t(text.size()) * 4 + 16;
        for (;;) {
            m_bytes.resize(at + room);
            const int32_t needed =
                ucol_getSortKey(m_icu.get(), chars, int32_t(text.size()), m_bytes.data() + at, int32_t(room));
            if (needed > 0 && std::size_t(needed) <= room) {
                m_bytes.resize(at + std::size_t(needed));
                return;
            }
            room = needed > 0 ? std::size_t(needed) : room * 2;
        }
    }

    // a and b number the texts in the order they were added. strcmp is enough because a sort key
    // ends with a zero byte and has none inside; an empty text is just that zero byte.
    int compare(std::size_t a, std::size_t b) const
    {
        return std::strcmp(reinterpret_cast<const char *>(m_bytes.data() + m_offsets[a]),
                           reinterpret_cast<const char *>(m_bytes.data() + m_offsets[b]));
    }

private:
    db::TextCollator m_icu;
    std::vector<uint8_t> m_bytes;
    // Start of each key in m_bytes. Offsets are kept rather than pointers because m_bytes may move
    // while keys are still being added.
    std::vector<std::size_t> m_offsets;
};

} // namespace

GroupingModel::GroupingModel(db::DataSetModel *source, QObject *parent)
    : QAbstractItemModel(parent), m_source(source)
{
    auto rebuildAll = [this] { rebuild(); };
    connect(source, &QAbstractItemModel::modelReset, this, rebuildAll);
    // The QPointer is already null when destroyed is emitted, so this rebuild leaves just the root
    // and the model becomes empty.
    connect(source, &QObject::destroyed, this, rebuildAll);
    connect(source, &QAbstractItemModel::rowsInserted, this, rebuildAll);
    connect(source, &QAbstractItemModel::rowsRemoved, this, rebuildAll);
    connect(source, &QAbstractItemModel::layoutChanged, this, rebuildAll);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // A posted or cancelled change may move rows between groups, reorder them and
                // change group totals; while a row is being edited it stays where it is.
                const db::DataSet *ds = dataSet();
                if ((!m_activeGroups.isEmpty() || sortColumn() >= 0) && ds &&
                    ds->state() == db::DataSetState::Browse) {
                    rebuild();
                    return;
                }
                // Source rows next to each other can lie under different groups here, so the range
                // is announced row by row, each with its position in its own group.
                for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
                    if (r < 0 || std::size_t(r) >= m_nodeOfSource.size())
                        continue;
                    const Node &n = m_nodes[std::size_t(m_nodeOfSource[std::size_t(r)])];
                    const auto node = quintptr(m_nodeOfSource[std::size_t(r)]);
                    emit dataChanged(createIndex(n.row, topLeft.column(), node),
                                     createIndex(n.row, bottomRight.column(), node));
                }
            });
    // No view can be attached during construction, so the tree is built without a model reset.
    build();
}

db::DataSet *GroupingModel::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

void GroupingModel::setGroupFields(const QStringList &fields)
{
    if (fields == m_groupFields)
        return;
    m_groupFields = fields;
    rebuild();
}

// The column is turned into a field name at once, so the sort follows the field if the source's
// columns move. A column without a field gives an empty name, which clears the sort.
void GroupingModel::sort(int column, Qt::SortOrder order)
{
    const db::Field *field = m_source ? m_source->fieldOfColumn(column) : nullptr;
    sortByField(field ? field->fieldName() : QString(), order);
}

void GroupingModel::sortByField(const QString &field, Qt::SortOrder order)
{
    setSortFields(field.isEmpty() ? QList<SortField>() : QList<SortField>{{field, order}});
}

void GroupingModel::setSortFields(const QList<SortField> &fields)
{
    if (fields == m_sortFields)
        return;
    m_sortFields = fields;
    rebuild();
    // The numbered arrows in the header depend on the sort fields, so the header has to be read
    // again. The std::max keeps the range valid when there are no columns.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

int GroupingModel::sortColumn() const
{
    return m_source && !m_sortFields.isEmpty() ? m_source->columnOfField(m_sortFields.first().field) : -1;
}

// In the stored copies a non-empty group format replaces the ordinary one, so that summaryText
// uses it for the group rows. Without active groups nothing shows these summaries, and the tree is
// left alone.
void GroupingModel::setGroupSummaries(const QList<SummaryItem> &items, const QString &separator)
{
    m_summaries = items;
    for (SummaryItem &item : m_summaries)
        if (!item.groupFormat.isEmpty())
            item.format = item.groupFormat;
    m_summarySeparator = separator;
    if (m_groupSummariesVisible && !m_activeGroups.isEmpty())
        rebuild();
}

void GroupingModel::setGroupSummariesVisible(bool on)
{
    if (on == m_groupSummariesVisible)
        return;
    m_groupSummariesVisible = on;
    if (!m_activeGroups.isEmpty())
        rebuild();
}

// Index ids are positions in m_nodes, so an index from before the call could name a different node
// after it. The reset makes views and persistent indexes drop the old ones.
void GroupingModel::rebuild()
{
    beginResetModel();
    build();
    endResetModel();
}

// One number per source row that orders the column: text gets its rank under the collation,
// so equal texts (ignoring case) share a key and rows compare without touching strings again.
std::vector<double> GroupingModel::sortKeys(int column) const
{
    const int n = m_source->rowCount();
    // Nulls keep minus infinity, which puts them below any finite key and makes them equal to one
    // another, so they end up in one group. If the field is unknown all rows stay equal.
    std::vector<double> keys(std::size_t(n), -std::numeric_limits<double>::infinity());
    const db::Field *field = m_source->fieldOfColumn(column);
    const db::DataSet *ds = dataSet();
    if (!field || !ds)
        return keys;
    const int fieldIndex = field->index();
    std::vector<QVariant> values(static_cast<std::size_t>(n));
    bool textual = false;
    for (int r = 0; r < n; ++r) {
        values[std::size_t(r)] = ds->valueAt(r, fieldIndex);
        const QVariant &v = values[std::size_t(r)];
        // A single text value makes the whole column textual, because numeric keys and text ranks
        // could not be compared with each other.
        if (!v.isNull() && v.typeId() == QMetaType::QString)
            textual = true;
    }
    if (!textual) {
        for (int r = 0; r < n; ++r) {
            const QVariant &v = values[std::size_t(r)];
            if (v.isNull())
                continue;
            if (v.typeId() == QMetaType::QDateTime)
                keys[std::size_t(r)] = double(v.toDateTime().toMSecsSinceEpoch());
            else if (v.typeId() == QMetaType::QDate)
                keys[std::size_t(r)] = double(v.toDate().toJulianDay());
            else
                keys[std::size_t(r)] = v.toDouble();
        }
        return keys;
    }
    const QCollator collator = db::textQCollator();
    // Repeated texts are gathered first, so a collation key is computed once per distinct text,
    // however many rows hold it.
    QHash<QString, int> uniqueIndex;
    std::vector<QString> uniques;
    std::vector<int> uniqueOfRow(std::size_t(n), -1);
    for (int r = 0; r < n; ++r) {
        const QVariant &v = values[std::size_t(r)];
        if (v.isNull())
            continue;
        const QString text = v.toString();
        auto it = uniqueIndex.find(text);
        if (it == uniqueIndex.end()) {
            it = uniqueIndex.insert(text, int(uniques.size()));
            uniques.push_back(text);
        }
        uniqueOfRow[std::size_t(r)] = *it;
    }
    std::vector<QCollatorSortKey> sortKeys;
    sortKeys.reserve(uniques.size());
    for (const QString &s : uniques)
        sortKeys.push_back(collator.sortKey(s));
    std::vector<int> order(uniques.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return sortKeys[std::size_t(a)].compare(sortKeys[std::size_t(b)]) < 0; });
    std::vector<double> rank(uniques.size());
    // Ranks grow only where neighbours in sorted order differ under the collation. If "a" and "A"
    // compare equal, the sorted texts "a", "A", "b" get the ranks 0, 0 and 1, so rows with "a" and
    // "A" fall into the same group.
    double current = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && sortKeys[std::size_t(order[i - 1])].compare(sortKeys[std::size_t(order[i])]) != 0)
            ++current;
        rank[std::size_t(order[i])] = current;
    }
    // Null rows have no entry in uniques and keep minus infinity. An empty text that is not null
    // has a rank of 0 or more and so stays apart from them.
    for (int r = 0; r < n; ++r) {
        if (uniqueOfRow[std::size_t(r)] >= 0)
            keys[std::size_t(r)] = rank[std::size_t(uniqueOfRow[std::size_t(r)])];
    }
    return keys;
}

// Orders the rows by one column, equal rows keeping their order; nulls come first, or last
// when descending.
void GroupingModel::sortRows(std::vector<int> &order, int column, bool descending) const
{
    const db::Field *field = m_source->fieldOfColumn(column);
    const db::DataSet *ds = dataSet();
    if (!field || !ds)
        return;
    const int n = m_source->rowCount();
    const int fieldIndex = field->index();
    // texts and nulls are indexed by source row number, not by position in order, which may
    // already be rearranged by an earlier pass.
    std::vector<QString> texts(static_cast<std::size_t>(n));
    std::vector<char> nulls(static_cast<std::size_t>(n), 0);
    bool textual = false;
    for (int r = 0; r < n; ++r) {
        const QVariant v = ds->valueAt(r, fieldIndex);
        if (v.isNull()) {
            nulls[std::size_t(r)] = 1;
            continue;
        }
        if (v.typeId() == QMetaType::QString)
            textual = true;
        texts[std::size_t(r)] = v.toString();
    }
    if (!textual) {
        const std::vector<double> keys = sortKeys(column);
        // Descending swaps the operands instead of reversing the result, so equal rows keep their
        // incoming order both ways. The minus infinity of the nulls then puts them last.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const double ka = keys[std::size_t(a)], kb = keys[std::size_t(b)];
            return descending ? kb < ka : ka < kb;
        });
        return;
    }
    // Each text's collation key is computed once; the sort then compares keys, not texts.
    // Equal texts keep the order the rows came in.
    std::vector<int> empty, rows, items;
    // Despite its name, empty receives the null rows; rows with an empty text go to rows and are
    // sorted by their key.
    for (int r : order)
        (nulls[std::size_t(r)] ? empty : rows).push_back(r);
    items.resize(rows.size());
    // items holds positions in rows. Keys are added in the order of rows, so the same position
    // also selects the key.
    std::iota(items.begin(), items.end(), 0);
    CollationKeys keys;
    if (keys.usable()) {
        keys.reserve(rows.size());
        for (int r : rows)
            keys.add(texts[std::size_t(r)]);
        std::sort(items.begin(), items.end(), [&](int a, int b) {
            const int c = descending ? keys.compare(std::size_t(b), std::size_t(a))
                                     : keys.compare(std::size_t(a), std::size_t(b));
            // The position breaks ties, which makes the unstable std::sort keep equal rows in
            // incoming order. With rows 7, 2, 5 holding "b", "a", "b", the items become 1, 0, 2
            // and the result is 2, 7, 5; descending gives 7, 5, 2.
            return c < 0 || (c == 0 && a < b);
        });
    } else {
        const QCollator collator = db::textQCollator();
        std::sort(items.begin(), items.end(), [&](int a, int b) {
            const QString &ta = texts[std::size_t(rows[std::size_t(a)])];
            const QString &tb = texts[std::size_t(rows[std::size_t(b)])];
            const int c = descending ? collator.compare(tb, ta) : collator.compare(ta, tb);
            return c < 0 || (c == 0 && a < b);
        });
    }
    std::vector<int> sorted;
    sorted.reserve(order.size());
    if (!descending)
        sorted = empty;
    for (int i : items)
        sorted.push_back(rows[std::size_t(i)]);
    if (descending)
        sorted.insert(sorted.end(), empty.begin(), empty.end());
    order = std::move(sorted);
}

void GroupingModel::build()
{
    m_nodes.clear();
    m_nodeOfSource.clear();
    // The root is added before the source is checked, so node 0 exists even without a source;
    // nodeOf and the functions that use its result rely on that.
    m_nodes.emplace_back();
    if (!m_source)
        return;
    const int n = m_source->rowCount();
    QList<int> groups;
    for (const QString &name : std::as_const(m_groupFields)) {
        const int c = m_source->columnOfField(name);
        // Fields the source does not show and repeated columns are skipped here, while
        // m_groupFields keeps the full list. A position in groups is also the level of the group
        // rows for that column.
        if (c >= 0 && !groups.contains(c))
            groups << c;
    }
    m_activeGroups = groups;
    struct SortColumn
    {
        int column;
        bool descending;
    };
    std::vector<SortColumn> sorts;
    for (const SortField &f : std::as_const(m_sortFields)) {
        const int c = m_source->columnOfField(f.field);
        const bool known =
            std::any_of(sorts.begin(), sorts.end(), [c](const SortColumn &s) { return s.column == c; });
        if (c >= 0 && !known)
            sorts.push_back({c, f.order == Qt::DescendingOrder});
    }
    // A group column has no direction of its own: it takes that of a sort field on the same column
    // and is ascending otherwise.
    auto descendingColumn = [&](int column) {
        for (const SortColumn &s : sorts) {
            if (s.column == column)
                return s.descending;
        }
        return false;
    };

    // Indexed first by group level and then by source row. These keys serve both to order the rows
    // and to find where a new group starts.
    std::vector<std::vector<double>> groupKeys;
    std::vector<bool> groupDescending;
    for (int c : groups) {
        groupKeys.push_back(sortKeys(c));
        groupDescending.push_back(descendingColumn(c));
    }
    // Stable passes from the least significant key to the most: the sort fields in reverse,
    // then the groups.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Sorting by city and then name runs the name pass first; the city pass then leaves rows of
    // the same city in name order.
    for (auto s = sorts.rbegin(); s != sorts.rend(); ++s)
        sortRows(order, s->column, s->descending);
    if (!groups.isEmpty()) {
        // The groups are the last pass because rows of one group must be adjacent for the loop
        // below to open it only once. Rows equal in all group keys keep the order of the sort
        // fields.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (qsizetype g = 0; g < groups.size(); ++g) {
                const double ka = groupKeys[std::size_t(g)][std::size_t(a)];
                const double kb = groupKeys[std::size_t(g)][std::size_t(b)];
                if (ka != kb)
                    return groupDescending[std::size_t(g)] ? kb < ka : ka < kb;
            }
            return false;
        });
    }

    m_nodes.reserve(std::size_t(n) + 1);
    // Each source row appears once in order, so each -1 is replaced by a node number before
    // build() ends.
    m_nodeOfSource.assign(std::size_t(n), -1);
    std::vector<int> open(std::size_t(groups.size()), -1); // group node per level
    // The parent is looked up again after push_back, since that may move m_nodes and leave an
    // earlier reference dangling. The node's row is the number of children the parent had before
    // it was added.
    auto addChild = [this](int parent, Node node) {
        node.parent = parent;
        node.row = int(m_nodes[std::size_t(parent)].children.size());
        const int id = int(m_nodes.size());
        m_nodes.push_back(std::move(node));
        m_nodes[std::size_t(parent)].children.push_back(id);
        return id;
    };
    int previous = -1;
    for (int r : order) {
        bool changed = previous < 0;
        int parent = 0;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const auto &k = groupKeys[std::size_t(g)];
            // A change at one level forces new groups at all deeper levels. For rows keyed (A, x),
            // (A, y), (B, y), the first opens A and x, the second only y, and the third B and a
            // new y, although its second key did not change. The first row opens a group at each
            // level; without groups the parent stays 0 and data rows hang from the root.
            if (!changed && k[std::size_t(r)] != k[std::size_t(previous)])
                changed = true;
            if (changed) {
                Node group;
                group.level = int(g);
                // The rows of a group share its key, so the first one met serves to read the value
                // shown in the group row.
                group.firstSourceRow = r;
                open[std::size_t(g)] = addChild(parent, std::move(group));
            }
            parent = open[std::size_t(g)];
        }
        Node data;
        data.sourceRow = r;
        data.level = int(groups.size());
        m_nodeOfSource[std::size_t(r)] = addChild(parent, std::move(data));
        previous = r;
    }
}

// Gives 0, the root, for an invalid index, one of another model or an id out of range. Callers can
// therefore index m_nodes without checking, but must treat 0 as "no row".
int GroupingModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return 0;
    const auto id = std::size_t(index.internalId());
    return id < m_nodes.size() ? int(id) : 0;
}

bool GroupingModel::isGroupRow(const QModelIndex &index) const
{
    const int node = nodeOf(index);
    // The root also has sourceRow -1, so it has to be excluded by its number.
    return node > 0 && m_nodes[std::size_t(node)].sourceRow < 0;
}

int GroupingModel::groupLevel(const QModelIndex &index) const
{
    return m_nodes[std::size_t(nodeOf(index))].level;
}

int GroupingModel::sourceRow(const QModelIndex &index) const
{
    const int node = nodeOf(index);
    return node > 0 ? m_nodes[std::size_t(node)].sourceRow : -1;
}

QModelIndex GroupingModel::indexOfSourceRow(int row, int column) const
{
    if (row < 0 || std::size_t(row) >= m_nodeOfSource.size() || column < 0 || column >= columnCount())
        return {};
    const int node = m_nodeOfSource[std::size_t(row)];
    // The index gets the row's position inside its group, which generally differs from the source
    // row number.
    return createIndex(m_nodes[std::size_t(node)].row, column, quintptr(node));
}

// Walks the subtree depth first in child order, which is the view's order with all groups open. A
// data row adds just itself, and the recursion goes no deeper than the group levels plus one.
void GroupingModel::collectRows(int node, std::vector<int> &rows) const
{
    const Node &n = m_nodes[std::size_t(node)];
    if (n.sourceRow >= 0) {
        rows.push_back(n.sourceRow);
        return;
    }
    for (int child : n.children)
        collectRows(child, rows);
}

std::vector<int> GroupingModel::sourceRowsUnder(const QModelIndex &index) const
{
    std::vector<int> rows;
    const int node = nodeOf(index);
    if (node > 0)
        collectRows(node, rows);
    return rows;
}

std::vector<int> GroupingModel::sourceRowsInOrder() const
{
    std::vector<int> rows;
    rows.reserve(m_nodeOfSource.size());
    collectRows(0, rows);
    return rows;
}

QModelIndex GroupingModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 of a row has children, so a parent in another column yields no index; rowCount
    // keeps to the same rule.
    if (row < 0 || column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
        return {};
    const Node &p = m_nodes[std::size_t(nodeOf(parent))];
    if (std::size_t(row) >= p.children.size())
        return {};
    return createIndex(row, column, quintptr(p.children[std::size_t(row)]));
}

QModelIndex GroupingModel::parent(const QModelIndex &child) const
{
    const int node = nodeOf(child);
    if (node == 0)
        return {};
    const int parent = m_nodes[std::size_t(node)].parent;
    // Views know the root as the invalid index, so a top-level row must report that instead of an
    // index for node 0. Other parents are returned in column 0, where index() accepts them.
    if (parent <= 0)
        return {};
    return createIndex(m_nodes[std::size_t(parent)].row, 0, quintptr(parent));
}

int GroupingModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(m_nodes[std::size_t(nodeOf(parent))].children.size());
}

int GroupingModel::columnCount(const QModelIndex &) const
{
    return m_source ? m_source->columnCount() : 0;
}

bool GroupingModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

// The model's own roles are answered first, from the node. For other roles a data row passes the
// request to the source, while a group row has only display text.
QVariant GroupingModel::data(const QModelIndex &index, int role) const
{
    const int node = nodeOf(index);
    if (node == 0)
        return {};
    const Node &n = m_nodes[std::size_t(node)];
    if (role == GroupRowRole)
        return n.sourceRow < 0;
    if (role == GroupLevelRole)
        return n.level;
    if (role == SourceRowRole)
        return n.sourceRow;
    if (role == GroupValueRole) {
        if (n.sourceRow >= 0)
            return {};
        // The level selects the group column and firstSourceRow a row holding the value, which
        // arrives in its original type rather than as text.
        return m_source->data(m_source->index(n.firstSourceRow, m_activeGroups.value(n.level, -1)));
    }
    if (n.sourceRow >= 0)
        return m_source->data(m_source->index(n.sourceRow, index.column()), role);
    if (role != Qt::DisplayRole)
        return {};
    const db::Field *column = m_source->fieldOfColumn(index.column());
    QString summary;
    // The summary is computed anew on each display request and walks the data rows below the
    // group, so its cost grows with the group's size.
    if (m_groupSummariesVisible && column && dataSet())
        summary = summaryText(*dataSet(), m_summaries, column->fieldName(), sourceRowsUnder(index),
                              m_summarySeparator);
    if (index.column() != 0)
        return summary;
    const int groupColumn = m_activeGroups.value(n.level, -1);
    const QString caption = m_source->headerData(groupColumn, Qt::Horizontal).toString();
    const QString value = cellText(m_source->data(m_source->index(n.firstSourceRow, groupColumn)));
    // A value "Rome" under the caption "City" gives "City: Rome", with the summary of column 0
    // appended after two spaces if there is one. Other columns have already returned their summary
    // alone.
    QString text = caption + QStringLiteral(": ") + value;
    if (!summary.isEmpty())
        text += QStringLiteral("  ") + summary;
    return text;
}

bool GroupingModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int row = sourceRow(index);
    // Group rows and invalid indexes have source row -1 and refuse the edit before the source is
    // asked.
    return row >= 0 && m_source->setData(m_source->index(row, index.column()), value, role);
}

// The numbering starts at the second sort field: index 1 draws a "2". The first field's column,
// and columns not sorted by, get the source's own decoration.
QVariant GroupingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_source || orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DecorationRole) {
        // The header's indicator shows the first sort key; the later ones get a numbered arrow.
        for (qsizetype i = 1; i < m_sortFields.size(); ++i) {
            if (m_source->columnOfField(m_sortFields[i].field) == section)
                return sortKeyPicture(int(i) + 1, m_sortFields[i].order);
        }
    }
    return m_source->headerData(section, orientation, role);
}

Qt::ItemFlags GroupingModel::flags(const QModelIndex &index) const
{
    const int node = nodeOf(index);
    if (node == 0)
        return Qt::NoItemFlags;
    const Node &n = m_nodes[std::size_t(node)];
    if (n.sourceRow < 0) // a group row drags the rows under it
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    // Editability and the like come from the source. ItemNeverHasChildren tells a view that it
    // need not look for rows below a data row.
    return m_source->flags(m_source->index(n.sourceRow, index.column())) | Qt::ItemNeverHasChildren;
}

} // namespace morvane::grid
