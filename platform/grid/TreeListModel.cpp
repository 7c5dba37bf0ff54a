/*
 * Presents a flat source model as a tree by giving every source row a node id and keeping parent,
 * position and child lists per id. The build step computes those lists from the key and parent
 * values, and index, parent and rowCount then answer from them without touching the source. Cell
 * data, edits and flags go through to the source row behind the node. The links remembered from
 * the last build tell a plain edit from one that changes the shape of the tree.
 */
#include "TreeListModel.h"

#include "DataSetModel.h"

#include <QHash>

namespace morvane::grid {

TreeListModel::TreeListModel(db::DataSetModel *source, const QString &keyField, const QString &parentField,
                             QObject *parent)
    : QAbstractItemModel(parent), m_source(source), m_keyField(keyField), m_parentField(parentField)
{
    auto rebuildAll = [this] { rebuild(); };
    connect(source, &QAbstractItemModel::modelReset, this, rebuildAll);
    // QPointer is already null when destroyed is emitted, so this rebuild finds no source and
    // leaves an empty tree.
    connect(source, &QObject::destroyed, this, rebuildAll);
    connect(source, &QAbstractItemModel::rowsInserted, this, rebuildAll);
    connect(source, &QAbstractItemModel::rowsRemoved, this, rebuildAll);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // Compares every changed row with its remembered link before anything is emitted.
                // One changed key or parent value rebuilds the whole tree, and the model reset
                // then covers the other changed cells too.
                for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
                    if (r >= 0 && std::size_t(r) < m_links.size() && m_links[std::size_t(r)] != linkOf(r)) {
                        rebuild(); // a row moved to another parent
                        return;
                    }
                }
                // Neighbouring source rows can sit under different parents, and a dataChanged
                // range must have one parent, so each row gets its own signal.
                for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
                    const QModelIndex first = indexOfSourceRow(r, topLeft.column());
                    if (first.isValid())
                        emit dataChanged(first, first.siblingAtColumn(bottomRight.column()));
                }
            });
    build();
}

void TreeListModel::rebuild()
{
    // The lists may change only between these two calls, because views drop their old indexes on
    // the reset.
    beginResetModel();
    build();
    endResetModel();
}

QVariant TreeListModel::builtKey(const QModelIndex &index) const
{
    // Reads the remembered link and not the source, whose rows may already differ from the tree.
    const int row = sourceRow(index);
    return row >= 0 && std::size_t(row) < m_links.size() ? m_links[std::size_t(row)].first : QVariant();
}

std::pair<QVariant, QVariant> TreeListModel::linkOf(int row) const
{
    const db::DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    const db::Field *key = ds ? ds->findField(m_keyField) : nullptr;
    const db::Field *parent = ds ? ds->findField(m_parentField) : nullptr;
    return {key ? ds->valueAt(row, key->index()) : QVariant(),
            parent ? ds->valueAt(row, parent->index()) : QVariant()};
}

void TreeListModel::build()
{
    const int n = m_source ? m_source->rowCount() : 0;
    // One entry more than there are rows, since node 0 is the root: 3 rows give nodes 0 to 3.
    m_parent.assign(static_cast<std::size_t>(n) + 1, -1);
    m_row.assign(static_cast<std::size_t>(n) + 1, 0);
    m_children.assign(static_cast<std::size_t>(n) + 1, {});
    m_links.resize(static_cast<std::size_t>(n));
    QHash<QString, int> nodeOfKey;
    for (int r = 0; r < n; ++r) {
        m_links[std::size_t(r)] = linkOf(r);
        const QVariant &key = m_links[std::size_t(r)].first;
        // Keys are compared as text, so the number 5 and the text "5" match. With duplicate keys
        // the first row takes the children, and null keys take none.
        if (!key.isNull() && !nodeOfKey.contains(key.toString()))
            nodeOfKey.insert(key.toString(), r + 1);
    }
    // Needs the finished key table, because a parent may come after its child in the source. An
    // unknown parent gives 0, the root, and so does a row that names itself.
    for (int r = 0; r < n; ++r) {
        const QVariant &v = m_links[std::size_t(r)].second;
        const int parent = v.isNull() ? 0 : nodeOfKey.value(v.toString(), 0);
        m_parent[std::size_t(r) + 1] = parent == r + 1 ? 0 : parent;
    }
    // A loop of parents has no way up to the root: cut it at the row met first.
    std::vector<char> state(static_cast<std::size_t>(n) + 1, 0); // 0 unseen, 1 on the current path, 2 done
    state[0] = 2;
    // Follows the parents up from each node until it meets one already seen. Ending on state 1
    // means the walk has run into its own path, which is a loop. With parents 1 to 2, 2 to 3 and 3
    // to 2, the walk from 1 marks 1, 2, 3 and returns to 2, so 2 becomes top-level, with 1 and 3
    // as its children. Nodes marked 2 are not walked again.
    for (int start = 1; start <= n; ++start) {
        std::vector<int> path;
        int node = start;
        while (state[std::size_t(node)] == 0) {
            state[std::size_t(node)] = 1;
            path.push_back(node);
            node = m_parent[std::size_t(node)];
        }
        if (state[std::size_t(node)] == 1)
            m_parent[std::size_t(node)] = 0;
        for (int p : path)
            state[std::size_t(p)] = 2;
    }
    // Runs after the loops are cut, so that each node hangs below the root. Ascending ids keep
    // siblings in source order.
    for (int node = 1; node <= n; ++node) {
        auto &siblings = m_children[std::size_t(m_parent[std::size_t(node)])];
        m_row[std::size_t(node)] = int(siblings.size());
        siblings.push_back(node);
    }
}

int TreeListModel::sourceRow(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    // The internal id is the node id, so node 1 is source row 0. Indexes of other models were
    // refused above, as their ids mean something else.
    return int(index.internalId()) - 1;
}

QModelIndex TreeListModel::indexOfSourceRow(int row, int column) const
{
    if (row < 0 || std::size_t(row) + 1 >= m_parent.size() || column < 0 || column >= columnCount())
        return {};
    return createIndex(m_row[std::size_t(row) + 1], column, quintptr(row + 1));
}

QModelIndex TreeListModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only cells in column 0 have children, here and in rowCount, as Qt's tree views expect.
    if (row < 0 || column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
        return {};
    const std::size_t node = parent.isValid() ? std::size_t(parent.internalId()) : 0;
    if (node >= m_children.size() || std::size_t(row) >= m_children[node].size())
        return {};
    return createIndex(row, column, quintptr(m_children[node][std::size_t(row)]));
}

QModelIndex TreeListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int parent = m_parent[std::size_t(child.internalId())];
    if (parent <= 0)
        return {};
    // A parent index is in column 0 whatever the child's column, which matches the rule in index.
    return createIndex(m_row[std::size_t(parent)], 0, quintptr(parent));
}

int TreeListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const std::size_t node = parent.isValid() ? std::size_t(parent.internalId()) : 0;
    return node < m_children.size() ? int(m_children[node].size()) : 0;
}

int TreeListModel::columnCount(const QModelIndex &) const
{
    return m_source ? m_source->columnCount() : 0;
}

QVariant TreeListModel::data(const QModelIndex &index, int role) const
{
    const int row = sourceRow(index);
    return row < 0 ? QVariant() : m_source->data(m_source->index(row, index.column()), role);
}

bool TreeListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int row = sourceRow(index);
    // Emits nothing itself: views learn of the edit through the source's dataChanged, which may
    // also rebuild the tree and make the index passed in stale.
    return row >= 0 && m_source->setData(m_source->index(row, index.column()), value, role);
}

QVariant TreeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers are left empty, because a position in the tree is not a source row number.
    if (!m_source || orientation != Qt::Horizontal)
        return {};
    return m_source->headerData(section, orientation, role);
}

Qt::ItemFlags TreeListModel::flags(const QModelIndex &index) const
{
    const int row = sourceRow(index);
    return row < 0 ? Qt::NoItemFlags : m_source->flags(m_source->index(row, index.column()));
}

} // namespace morvane::grid
