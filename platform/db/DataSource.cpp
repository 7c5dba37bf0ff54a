/*
 * Keeps itself attached to at most one DataSet and, while enabled, emits dataSetChanged when that
 * dataset is replaced; enabling it again emits the same signal.
 */
#include "DataSource.h"

namespace morvane::db {

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::DataSource(DataSet *dataSet, QObject *parent) : QObject(parent)
{
    setDataSet(dataSet);
}

DataSource::~DataSource()
{
    // A dataset destroyed first has already cleared this QPointer, so detach is not called on it.
    if (m_dataSet)
        m_dataSet->detach(this);
}

void DataSource::setDataSet(DataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->detach(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->attach(this);
    if (m_enabled)
        emit dataSetChanged();
}

void DataSource::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on)
        emit dataSetChanged();
}

DataSetState DataSource::state() const
{
    return m_dataSet ? m_dataSet->state() : DataSetState::Inactive;
}

} // namespace morvane::db
