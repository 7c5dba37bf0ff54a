#pragma once

#include <QAbstractTableModel>

class TNotesTable;

// The notes as a read-only list of caption and text, for the settings dialog's list page.
class TNotesListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit TNotesListModel(TNotesTable &table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TNotesTable &m_table;
};
