#pragma once

#include "DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

// Binds one editor to one field of the dataset that a DataSource points to: tells the editor
// when to reread its value and writes the user's changes back, putting the dataset into edit.
class TFieldDataLink : public QObject
{
    Q_OBJECT
public:
    explicit TFieldDataLink(QWidget *editor);

    void setDataSource(morvane::db::DataSource *source);
    morvane::db::DataSource *dataSource() const { return m_source; }
    void setDataField(const QString &name);
    QString dataField() const { return m_fieldName; }

    // The bound field of an open dataset; null otherwise.
    morvane::db::Field *field() const;
    // The user may change the value: open, writable dataset and field, and not locked.
    bool canModify() const;
    // A locked editor stays read-only however often it rereads its field, until unlocked.
    void setLocked(bool locked);
    bool locked() const { return m_locked; }
    bool reading() const { return m_reading; }

    // A value the user entered; ignored while the editor is rereading. A failure is shown and
    // the editor shows the field's value again.
    void edited(const QVariant &value);

    // Called when the editor must show the field's value again.
    std::function<void()> onRead;

private:
    void read();

    QPointer<morvane::db::DataSource> m_source;
    QString m_fieldName;
    bool m_reading = false;
    bool m_writing = false;
    bool m_locked = false;
};

// What the data-aware editors share: the binding and, for the editor set that field-name focus
// looks at, a data field name.
class TDBEditor
{
public:
    virtual ~TDBEditor() = default;

    TFieldDataLink &DataBinding() { return *m_link; }
    QString DataField() const { return m_link->dataField(); }
    void SetDataSource(morvane::db::DataSource *source) { m_link->setDataSource(source); }
    void SetDataField(const QString &name) { m_link->setDataField(name); }

    // Whether focusing by field name considers this editor.
    virtual bool InFocusEditorSet() const { return true; }

protected:
    explicit TDBEditor(QWidget *editor) : m_link(new TFieldDataLink(editor)) {}

private:
    TFieldDataLink *m_link; // owned by the editor widget
};
