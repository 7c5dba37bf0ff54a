#pragma once

#include "DataSetModel.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <utility>
#include <vector>

namespace morvane::grid {

// The rows of a DataSetModel as a tree: a row is a child of the row whose key field equals
// its parent field. Rows without a parent value, with a parent that is not in the list, or in
// a loop of parents are top-level rows. Any change of the source's rows rebuilds the tree.
class TreeListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    TreeListModel(db::DataSetModel *source, const QString &keyField, const QString &parentField,
                  QObject *parent = nullptr);

    db::DataSetModel *sourceModel() const { return m_source; }
    int sourceRow(const QModelIndex &index) const;
    QModelIndex indexOfSourceRow(int row, int column = 0) const;
    // The key of the node as the tree was built: still the node's own while the source is
    // being reset under it.
    QVariant builtKey(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void rebuild();
    void build();
    std::pair<QVariant, QVariant> linkOf(int row) const; // key and parent values
    // Node ids: 0 is the invisible root, n + 1 is source row n.
    QPointer<db::DataSetModel> m_source;
    QString m_keyField, m_parentField;
    std::vector<int> m_parent;                          // per node
    std::vector<int> m_row;                             // position among the parent's children, per node
    std::vector<std::vector<int>> m_children;           // per node
    std::vector<std::pair<QVariant, QVariant>> m_links; // per source row, as last built
};

} // namespace morvane::grid
