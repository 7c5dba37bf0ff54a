/*
 * Shows a view's columns as a checkable list and hides or shows a header section as its box
 * changes. The list is filled from the header, and ticks are written straight back to it.
 */
#include "ColumnChooser.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace morvane::grid {

ColumnChooser::ColumnChooser(QTreeView *view, QWidget *parent)
    : QDialog(parent), m_view(view), m_list(new QListWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        m_view->header()->setSectionHidden(item->data(Qt::UserRole).toInt(),
                                           item->checkState() != Qt::Checked);
    });
    reload();
}

void ColumnChooser::reload()
{
    // Filling the list emits itemChanged as well; unblocked, the rebuild would write to the header
    // it is reading.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    const QHeaderView *header = m_view->header();
    const QAbstractItemModel *model = m_view->model();
    for (int visual = 0; model && visual < header->count(); ++visual) {
        // Items follow the order on screen but keep the logical index, which stays valid when
        // columns are moved.
        const int logical = header->logicalIndex(visual);
        auto *item = new QListWidgetItem(model->headerData(logical, Qt::Horizontal).toString(), m_list);
        item->setData(Qt::UserRole, logical);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(header->isSectionHidden(logical) ? Qt::Unchecked : Qt::Checked);
    }
}

} // namespace morvane::grid
