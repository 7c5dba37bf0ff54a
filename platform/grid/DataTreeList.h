#pragma once

#include "GridControl.h"

namespace morvane::grid {

class TreeListModel;

// A tree list over a dataset whose rows name their parent row (key field and parent field).
class DataTreeList : public GridControl
{
    Q_OBJECT
public:
    explicit DataTreeList(QWidget *parent = nullptr);

    bool isTreeList() const override { return true; }
    // Set before the dataset.
    void setParentField(const QString &name) { m_parentField = name; }
    QString parentField() const { return m_parentField; }
    TreeListModel *viewModel() const { return m_model; }

    int sourceRowOf(const QModelIndex &index) const override;
    QModelIndex indexOfSourceRow(int row, int column = 0) const override;

protected:
    QAbstractItemModel *createViewModel(db::DataSetModel *source) override;

private:
    TreeListModel *m_model = nullptr;
    QString m_parentField = QStringLiteral("parent_id");
};

} // namespace morvane::grid
