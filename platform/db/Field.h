#pragma once

#include "Money.h"
#include "Types.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace morvane::db {

class DataSet;

enum class FieldKind { Data, Calculated, Lookup };

// One column of a DataSet: its properties and the value of the dataset's current record.
class Field
{
public:
    Field(DataSet &dataSet, const QString &name, FieldType type, FieldKind kind);
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    DataSet &dataSet() const { return m_dataSet; }
    const QString &fieldName() const { return m_name; }
    FieldType dataType() const { return m_type; }
    FieldKind kind() const { return m_kind; }
    bool isCalculated() const { return m_kind == FieldKind::Calculated; }
    bool isLookup() const { return m_kind == FieldKind::Lookup; }
    bool isBlob() const { return m_type == FieldType::Memo || m_type == FieldType::Blob; }
    int index() const; // position among the dataset's fields

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // A label set empty is kept: the column then has no caption (an image column).
    QString displayLabel() const { return m_labelText ? m_labelText() : m_labelSet ? m_label : m_name; }
    void setDisplayLabel(const QString &label)
    {
        m_label = label;
        m_labelSet = true;
        m_labelText = nullptr;
    }
    // A label worked out again at every read, so that it follows the interface language.
    void setTranslatedLabel(std::function<QString()> label)
    {
        m_labelText = std::move(label);
        m_labelSet = true;
    }
    bool hasDisplayLabel() const { return m_labelSet; }
    int size() const { return m_size; } // at most this many characters of text; 0: no limit
    void setSize(int size) { m_size = size; }
    bool required() const { return m_required; }
    void setRequired(bool on) { m_required = on; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool visible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }

    // A lookup field shows resultField of the lookup dataset's row whose lookupKeyFields equal
    // this dataset's keyFields (names separated by ';').
    void setLookup(DataSet *lookupDataSet, const QString &keyFields, const QString &lookupKeyFields,
                   const QString &resultField);

    // Value in the current record; null when the dataset has no current record.
    QVariant value() const;
    // Sets the value in the current record (edit or insert state; calculated fields during
    // OnCalcFields). Converts to the field's type; throws DbError when it cannot.
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }
    bool isNull() const;
    // The value the current record had when its edit began; null while a row is inserted; the
    // value itself in browse state.
    QVariant oldValue() const;

    qint64 asLargeInt() const;
    int asInteger() const;
    double asFloat() const;
    // The exact amount; zero for null. Throws DbError when the value is not a number.
    Money asMoney() const;
    bool asBoolean() const;
    QString asString() const; // dates as "YYYY-MM-DD HH:MM:SS"
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // Called after the value was set through setValue (e.g. to set a dependent field).
    std::function<void(Field &)> onChange;
    // The text views, prints and exports show for a value (a flag's "Yes"); unset, the value is
    // shown as it is. Sorting, grouping and editing keep the value.
    std::function<QString(const QVariant &value)> displayText;

private:
    friend class DataSet;
    QVariant valueIn(int index) const; // in the dataset's storage row index
    QVariant fromStorage(const QVariant &stored) const;
    QVariant convert(const QVariant &value) const;

    DataSet &m_dataSet;
    QString m_name;
    FieldType m_type;
    FieldKind m_kind;
    int m_slot = -1; // index in a record's values; -1 for lookup fields
    bool m_persistent = false;
    int m_tag = 0;
    QString m_label;
    std::function<QString()> m_labelText;
    bool m_labelSet = false;
    int m_size = 0;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    QPointer<DataSet> m_lookupDataSet;
    QString m_keyFields, m_lookupKeyFields, m_lookupResultField;
};

} // namespace morvane::db
