#pragma once

#include "GridSummary.h"

#include "DataSetModel.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <vector>

namespace morvane::grid {

// The rows of a DataSetModel sorted and grouped: with group columns set, the top level holds
// one group row per distinct value of the first group column, each holding the group rows of
// the next column or, at the last level, the data rows. Text compares by the Russian
// collation without regard to case; numbers and dates by value; nulls first.
// Any change of the source's rows rebuilds the tree (a model reset), and so does a posted edit
// of a grouped or sorted model; edits in progress map through.
class GroupingModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // GroupValueRole: a group row's value of its group column (invalid for data rows).
    enum Role { GroupRowRole = Qt::UserRole + 1, GroupLevelRole, SourceRowRole, GroupValueRole };

    explicit GroupingModel(db::DataSetModel *source, QObject *parent = nullptr);

    db::DataSetModel *sourceModel() const { return m_source; }
    db::DataSet *dataSet() const;

    // Fields, outermost group first; kept by name, so they survive a reopen of the dataset.
    // A field the source does not show is left out until it does.
    void setGroupFields(const QStringList &fields);
    QStringList groupFields() const { return m_groupFields; }
    QList<int> groupColumns() const { return m_activeGroups; }

    // Sorts by one column; -1 keeps the source order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void sortByField(const QString &field, Qt::SortOrder order);
    // Sorts by several fields, the first deciding first; an empty list keeps the source order.
    struct SortField
    {
        QString field;
        Qt::SortOrder order = Qt::AscendingOrder;
        bool operator==(const SortField &) const = default;
    };
    void setSortFields(const QList<SortField> &fields);
    QList<SortField> sortFields() const { return m_sortFields; }
    // The first sort field.
    QString sortField() const { return m_sortFields.isEmpty() ? QString() : m_sortFields.first().field; }
    int sortColumn() const;
    Qt::SortOrder sortOrder() const
    {
        return m_sortFields.isEmpty() ? Qt::AscendingOrder : m_sortFields.first().order;
    }

    // Summaries shown in the group rows, in the cells of their columns.
    void setGroupSummaries(const QList<SummaryItem> &items, const QString &separator);
    void setGroupSummariesVisible(bool on);
    bool groupSummariesVisible() const { return m_groupSummariesVisible; }

    bool isGroupRow(const QModelIndex &index) const;
    int groupLevel(const QModelIndex &index) const; // group rows 0..; data rows: the group depth
    int sourceRow(const QModelIndex &index) const;  // -1 for group rows and invalid indexes
    QModelIndex indexOfSourceRow(int row, int column = 0) const;
    // A data row stands for itself, a group row for every data row below it (in view order).
    std::vector<int> sourceRowsUnder(const QModelIndex &index) const;
    // Every data row in view order.
    std::vector<int> sourceRowsInOrder() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node
    {
        int parent = -1;
        int row = 0;        // position among the parent's children
        int sourceRow = -1; // -1: group row
        int level = 0;
        int firstSourceRow = -1; // group rows: a row of the group, for its value
        std::vector<int> children;
    };

    void rebuild();
    void build();
    std::vector<double> sortKeys(int column) const;
    void sortRows(std::vector<int> &order, int column, bool descending) const;
    void collectRows(int node, std::vector<int> &rows) const;
    int nodeOf(const QModelIndex &index) const;

    QPointer<db::DataSetModel> m_source;
    QStringList m_groupFields;
    QList<int> m_activeGroups; // source columns of the group fields shown now
    QList<SortField> m_sortFields;
    QList<SummaryItem> m_summaries;
    QString m_summarySeparator;
    bool m_groupSummariesVisible = false;

    std::vector<Node> m_nodes;       // 0 is the invisible root
    std::vector<int> m_nodeOfSource; // node of each source row
};

} // namespace morvane::grid
