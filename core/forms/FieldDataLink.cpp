/*
 * Carries values between one editor and one dataset field. Signals from the data source and
 * changes to the binding end in read, which calls onRead; edited takes the other direction and
 * stores the user's value. The two flags keep these paths from feeding each other: m_reading drops
 * edits raised by a refresh, and m_writing drops refreshes raised by a store.
 */
#include "FieldDataLink.h"

#include "DbError.h"
#include "LocalizedDialogs.h"

#include <QWidget>

using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::DataSource;
using morvane::db::Field;

TFieldDataLink::TFieldDataLink(QWidget *editor) : QObject(editor) {}

void TFieldDataLink::setDataSource(DataSource *source)
{
    if (m_source == source)
        return;
    // Without this the former source would go on refreshing the editor.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &DataSource::dataSetChanged, this, &TFieldDataLink::read);
        connect(m_source, &DataSource::stateChanged, this, &TFieldDataLink::read);
        connect(m_source, &DataSource::scrolled, this, &TFieldDataLink::read);
        connect(m_source, &DataSource::rowChanged, this, [this](int row) {
            if (m_source && m_source->dataSet() && row == m_source->dataSet()->currentRow())
                read();
        });
        // A null field refreshes the editor whichever field it shows; otherwise only a change of
        // its own field does.
        connect(m_source, &DataSource::recordChanged, this, [this](Field *changed) {
            if (!changed || changed == field())
                read();
        });
    }
    read();
}

void TFieldDataLink::setDataField(const QString &name)
{
    m_fieldName = name;
    read();
}

Field *TFieldDataLink::field() const
{
    DataSet *dataSet = m_source ? m_source->dataSet() : nullptr;
    if (!dataSet || !dataSet->isActive() || m_fieldName.isEmpty())
        return nullptr;
    return dataSet->findField(m_fieldName);
}

bool TFieldDataLink::canModify() const
{
    const Field *f = field();
    return !m_locked && f && !f->readOnly() && !f->isCalculated() && !f->dataSet().readOnly();
}

void TFieldDataLink::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    read();
}

void TFieldDataLink::read()
{
    if (m_writing || !onRead)
        return;
    m_reading = true;
    onRead();
    m_reading = false;
}

void TFieldDataLink::edited(const QVariant &value)
{
    if (m_reading || m_writing)
        return;
    Field *f = field();
    if (!f)
        return;
    m_writing = true;
    try {
        DataSet &dataSet = f->dataSet();
        // Only a browsing dataset is switched; one already in edit or insert keeps its state and
        // its other pending values.
        if (dataSet.state() == DataSetState::Browse)
            dataSet.edit();
        f->setValue(value);
    } catch (const morvane::db::Abort &) {
        // A handler refused the change without a message.
        m_writing = false;
        // m_writing has to be cleared first, because read returns at once while it is set.
        read();
        return;
    } catch (const std::exception &e) {
        m_writing = false;
        // The field's value is back in the editor before the message opens.
        read();
        MessageDlgEx(QString::fromUtf8(e.what()), mtError, {mbOK}, 0, mbOK);
        return;
    }
    m_writing = false;
}
