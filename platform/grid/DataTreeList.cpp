#include "DataTreeList.h"

#include "TreeListModel.h"

#include <QTreeView>

namespace morvane::grid {

DataTreeList::DataTreeList(QWidget *parent) : GridControl(parent)
{
    view()->setSelectionMode(QAbstractItemView::SingleSelection);
}

QAbstractItemModel *DataTreeList::createViewModel(db::DataSetModel *source)
{
    m_model = new TreeListModel(source, keyField(), m_parentField, this);
    return m_model;
}

int DataTreeList::sourceRowOf(const QModelIndex &index) const
{
    return m_model ? m_model->sourceRow(index) : -1;
}

QModelIndex DataTreeList::indexOfSourceRow(int row, int column) const
{
    return m_model ? m_model->indexOfSourceRow(row, column) : QModelIndex();
}

} // namespace morvane::grid
