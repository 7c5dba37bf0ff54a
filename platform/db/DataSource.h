#pragma once

#include "DataSet.h"

#include <QObject>
#include <QPointer>

namespace morvane::db {

// Tells editors and views what happens to a DataSet: one DataSource per binding.
// Silent while disabled or while the dataset's controls are disabled.
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(DataSet *dataSet, QObject *parent = nullptr);
    ~DataSource() override;

    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }
    // Enabling again resends everything (dataSetChanged).
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    DataSetState state() const;

signals:
    void dataSetChanged();                         // opened, closed, refiltered, reloaded: reread all
    void recordChanged(morvane::db::Field *field); // a value of the current row changed
    void stateChanged(morvane::db::DataSetState state);
    void scrolled(int row); // the current row moved
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);

private:
    friend class DataSet;
    QPointer<DataSet> m_dataSet;
    bool m_enabled = true;
};

} // namespace morvane::db
