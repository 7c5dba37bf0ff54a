/*
 * Connects Qt input widgets to dataset fields in both directions. Each constructor hooks readField
 * to the binding's onRead, which loads the field into the widget, and connects a widget signal
 * that hands the entered value to edited. readField also applies canModify, as read-only or as
 * disabled where the widget has no read-only mode. The lookup box additionally fills its choices
 * from a second dataset and reloads its selection after each rebuild.
 */
#include "DBEditors.h"

#include "DataSet.h"

#include <limits>

using morvane::db::DataSet;
using morvane::db::DataSource;
using morvane::db::Field;
using morvane::db::FieldType;

namespace {
// Dates before this one read as "no date".
const QDate kNoDate(1899, 12, 30);
} // namespace

TDBTextEdit::TDBTextEdit(QWidget *parent) : QLineEdit(parent), TDBEditor(this)
{
    DataBinding().onRead = [this] { readField(); };
    // textEdited fires for typing but not for setText, so loading a field does not write it back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        DataBinding().edited(text.isEmpty() ? QVariant() : QVariant(text));
    });
    readField();
}

void TDBTextEdit::readField()
{
    const Field *f = DataBinding().field();
    // A missing field or a size of 0 falls back to 32767 characters. The limit is set before the
    // text because QLineEdit cuts text to its current maximum length.
    setMaxLength(f && f->size() > 0 ? f->size() : 32767);
    const QString text = f ? f->asString() : QString();
    // Setting equal text again would move the cursor to the end.
    if (text != this->text())
        setText(text);
    setReadOnly(!DataBinding().canModify());
}

TDBDateEdit::TDBDateEdit(QWidget *parent) : QDateEdit(parent), TDBEditor(this)
{
    setCalendarPopup(true);
    setMinimumDate(kNoDate);
    // Qt shows this text in place of the minimum date, which stands for null here. It is a space
    // because an empty string switches the feature off.
    setSpecialValueText(QStringLiteral(" "));
    DataBinding().onRead = [this] { readField(); };
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        // The minimum date itself counts as null; other dates are written with the time midnight.
        DataBinding().edited(date <= kNoDate ? QVariant() : QVariant(QDateTime(date, QTime(0, 0))));
    });
    readField();
}

void TDBDateEdit::readField()
{
    const Field *f = DataBinding().field();
    const QDate date = f && !f->isNull() ? f->asDateTime().date() : QDate();
    // A null field gives an invalid QDate, which is replaced by kNoDate so that the box shows
    // blank.
    setDate(date.isValid() ? date : kNoDate);
    setReadOnly(!DataBinding().canModify());
}

TDBLookupComboBox::TDBLookupComboBox(QWidget *parent)
    : QComboBox(parent), TDBEditor(this), m_listSource(new DataSource(this))
{
    DataBinding().onRead = [this] { readField(); };
    // Any change in the list dataset rebuilds all items, so the choices follow its rows.
    connect(m_listSource, &DataSource::dataSetChanged, this, &TDBLookupComboBox::rebuildList);
    connect(m_listSource, &DataSource::rowInserted, this, &TDBLookupComboBox::rebuildList);
    connect(m_listSource, &DataSource::rowRemoved, this, &TDBLookupComboBox::rebuildList);
    connect(m_listSource, &DataSource::rowChanged, this, &TDBLookupComboBox::rebuildList);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means no selection and is not written, so this box never sets its field to
        // null.
        if (!m_rebuilding && index >= 0)
            DataBinding().edited(itemData(index));
    });
}

void TDBLookupComboBox::SetListSource(DataSet *list, const QString &keyField, const QString &listField)
{
    m_keyField = keyField;
    m_listField = listField;
    m_listSource->setDataSet(list);
    rebuildList();
}

QVariant TDBLookupComboBox::KeyValue() const
{
    return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant();
}

void TDBLookupComboBox::rebuildList()
{
    // Clearing emits an index change, and so does adding the first item, which Qt selects on its
    // own. The flag keeps these from being written to the field as a choice.
    m_rebuilding = true;
    clear();
    const DataSet *list = m_listSource->dataSet();
    // A closed list or an unknown field name leaves the box empty.
    const Field *key = list && list->isActive() ? list->findField(m_keyField) : nullptr;
    const Field *shown = list && list->isActive() ? list->findField(m_listField) : nullptr;
    if (key && shown) {
        for (int row = 0; row < list->rowCount(); ++row)
            addItem(list->valueAt(row, shown->index()).toString(), list->valueAt(row, key->index()));
    }
    m_rebuilding = false;
    // The rebuild lost the selection, so it is looked up again from the field's value.
    readField();
}

void TDBLookupComboBox::readField()
{
    const Field *f = DataBinding().field();
    // A null value or a key absent from the list leaves -1, which shows no selection while the
    // field keeps its value. With duplicate keys the first row wins.
    int index = -1;
    if (f && !f->isNull()) {
        const QVariant value = f->value();
        for (int i = 0; i < count() && index < 0; ++i) {
            if (itemData(i) == value)
                index = i;
        }
    }
    m_rebuilding = true;
    setCurrentIndex(index);
    m_rebuilding = false;
    setEnabled(DataBinding().canModify());
}

TDBMemo::TDBMemo(QWidget *parent) : QPlainTextEdit(parent), TDBEditor(this)
{
    DataBinding().onRead = [this] { readField(); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = toPlainText();
        DataBinding().edited(text.isEmpty() ? QVariant() : QVariant(text));
    });
    readField();
}

void TDBMemo::readField()
{
    const Field *f = DataBinding().field();
    const QString text = f ? f->asString() : QString();
    // setPlainText resets the cursor and the undo history, so equal text is left alone.
    if (text != toPlainText())
        setPlainText(text);
    setReadOnly(!DataBinding().canModify());
}

TDBSpinEdit::TDBSpinEdit(QWidget *parent) : QDoubleSpinBox(parent), TDBEditor(this)
{
    // The default range of QDoubleSpinBox ends at 99.99 and would clamp larger field values.
    setRange(-1e12, 1e12);
    DataBinding().onRead = [this] { readField(); };
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // The type is looked up at each change because the field can be bound after construction.
        const Field *f = DataBinding().field();
        if (f && f->dataType() == FieldType::Integer)
            DataBinding().edited(QVariant(qRound64(value)));
        else if (f && f->dataType() == FieldType::Currency)
            DataBinding().edited(morvane::db::Money::fromDouble(value).toVariant()); // four decimals shown
        else
            DataBinding().edited(value);
    });
    readField();
}

void TDBSpinEdit::readField()
{
    const Field *f = DataBinding().field();
    const FieldType type = f ? f->dataType() : FieldType::Unknown;
    // Decimals come before the value because setValue rounds to them: 2.3456 set with two decimals
    // would become 2.35.
    setDecimals(type == FieldType::Integer ? 0 : type == FieldType::Currency ? 4 : 2);
    setValue(f && !f->isNull() ? f->asFloat() : 0.0);
    // The box's value is 0 for null, so clearing the text is what tells null from a real zero.
    if (!f || f->isNull())
        lineEdit()->clear();
    setReadOnly(!DataBinding().canModify());
}

TDBCheckBox::TDBCheckBox(QWidget *parent) : QCheckBox(parent), TDBEditor(this)
{
    DataBinding().onRead = [this] { readField(); };
    // clicked fires for the user's clicks but not for setChecked, so loading does not write back.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) { DataBinding().edited(checked ? 1 : 0); });
    readField();
}

void TDBCheckBox::readField()
{
    const Field *f = DataBinding().field();
    // A null field shows as unchecked, the same as 0.
    setChecked(f && !f->isNull() && f->asBoolean());
    setEnabled(DataBinding().canModify());
}
