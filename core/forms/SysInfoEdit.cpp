/*
 * Edits one setting whose value lives in a column chosen by its type, and, in a second dialog, one
 * settings group. The row's FieldDataType decides which of five value editors is visible, and the
 * typed column in use is also written as text into the Value field. Changes arrive in
 * fieldChanged, which refreshes editor and text. The check box has no data binding, so
 * showValueEditor loads it and boolClicked stores it by hand; the other value editors are bound
 * only between FormShow and FormClose.
 */
#include "SysInfoEdit.h"

#include "DBEditors.h"
#include "DBImageComboBox.h"
#include "DataSet.h"
#include "DateFormat.h"
#include "Translator.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// These numbers are what FieldDataType holds, so reordering the list would change the meaning of
// stored rows.
enum ValueType { vtString = 1, vtInteger, vtFloat, vtDate, vtBoolean };

// 0 stands for a closed dataset, a missing column or a null type; valueColumn then returns an
// empty name.
int typeOf(const DataSet &row)
{
    const morvane::db::Field *type = row.isActive() ? row.findField(u"FieldDataType"_s) : nullptr;
    return type && !type->isNull() ? type->asInteger() : 0;
}

// The column that holds a value of the type; empty for an unknown type.
QString valueColumn(int type)
{
    switch (type) {
    case vtString:
        return u"StringValue"_s;
    case vtInteger:
    case vtBoolean:
        return u"IntValue"_s;
    case vtFloat:
        return u"FloatValue"_s;
    case vtDate:
        return u"DateValue"_s;
    default:
        return {};
    }
}

bool editing(const DataSet &ds)
{
    return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert;
}

} // namespace

TfrmSysInfoEdit::TfrmSysInfoEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmSysInfoEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    edtFieldDataType = BoundEditor<TDBImageComboBox>("edtFieldDataType", "FieldDataType");
    edtCode = BoundEditor<TDBTextEdit>("edtCode", "Code");
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");

    // Unlike the three editors above, these get only a field name here; bindValueEditors supplies
    // the data source when the form is shown.
    edtString = new TDBTextEdit(pnlControls);
    edtString->setObjectName(u"edtString"_s);
    edtString->SetDataField(u"StringValue"_s);
    edtInt = new TDBSpinEdit(pnlControls);
    edtInt->setObjectName(u"edtInt"_s);
    edtInt->SetDataField(u"IntValue"_s);
    edtFloat = new TDBSpinEdit(pnlControls);
    edtFloat->setObjectName(u"edtFloat"_s);
    edtFloat->SetDataField(u"FloatValue"_s);
    edtDate = new TDBDateEdit(pnlControls);
    edtDate->setObjectName(u"edtDate"_s);
    edtDate->SetDataField(u"DateValue"_s);
    edtBoolValue = new QCheckBox(pnlControls);
    edtBoolValue->setObjectName(u"edtBoolValue"_s);
    edtBoolValue->setTristate(true);

    QWidget *rows[] = {edtFieldDataType, edtCode, edtDescription};
    for (int row = 0; row < 3; ++row) {
        m_labels[row] = new QLabel(pnlControls);
        m_labels[row]->setBuddy(rows[row]);
        grid->addWidget(m_labels[row], row, 0, Qt::AlignTop);
        grid->addWidget(rows[row], row, 1);
    }
    m_labels[3] = new QLabel(pnlControls);
    grid->addWidget(m_labels[3], 3, 0);
    // The five value editors share one grid cell; showValueEditor leaves at most one visible.
    auto *values = new QVBoxLayout;
    for (QWidget *editor :
         std::initializer_list<QWidget *>{edtString, edtInt, edtFloat, edtDate, edtBoolValue})
        values->addWidget(editor);
    grid->addLayout(values, 3, 1);

    // activated and clicked fire on user action, not when code sets the choice or check state.
    // Filling the check box in showValueEditor therefore does not run boolClicked and write to the
    // row.
    connect(edtFieldDataType, &QComboBox::activated, this, &TfrmSysInfoEdit::showValueEditor);
    connect(edtBoolValue, &QCheckBox::clicked, this, &TfrmSysInfoEdit::boolClicked);
    connect(dsMainEdit, &morvane::db::DataSource::recordChanged, this, &TfrmSysInfoEdit::fieldChanged);
    Retranslate();
}

void TfrmSysInfoEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // Guards a call that comes before the constructor has built the controls.
    if (!edtBoolValue)
        return;
    const char *keys[] = {"eDataType:", "eCode:", "eDescription:", "eValue:"};
    for (int i = 0; i < 4; ++i)
        m_labels[i]->setText(msg(QString::fromLatin1(keys[i])));
    edtFieldDataType->SetChoices({{vtString, msg(u"String"_s)},
                                  {vtInteger, msg(u"Integer number"_s)},
                                  {vtFloat, msg(u"Float number"_s)},
                                  {vtDate, msg(u"Date"_s)},
                                  {vtBoolean, msg(u"Boolean"_s)}});
}

QString TfrmSysInfoEdit::ValueText(const DataSet &row)
{
    const int type = typeOf(row);
    const QString column = valueColumn(type);
    if (column.isEmpty())
        return {};
    const morvane::db::Field &value = row.field(column);
    if (value.isNull())
        return {};
    switch (type) {
    case vtString:
        return value.asString();
    case vtInteger:
    case vtBoolean:
        return QString::number(value.asInteger());
    case vtFloat:
        // 15 significant digits drop binary rounding noise: 0.30000000000000004 is shown as 0.3,
        // with the locale's decimal sign.
        return QLocale().toString(value.asFloat(), 'g', 15);
    case vtDate:
        return QLocale().toString(value.asDateTime().date(), morvane::i18n::shortDateFormat());
    }
    return {};
}

void TfrmSysInfoEdit::bindValueEditors(bool on)
{
    morvane::db::DataSource *source = on ? dsMainEdit : nullptr;
    edtString->SetDataSource(source);
    edtInt->SetDataSource(source);
    edtFloat->SetDataSource(source);
    edtDate->SetDataSource(source);
}

void TfrmSysInfoEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    bindValueEditors(true);
    showValueEditor();
    // Brings Value in line with the typed column on opening, but only if the row is already being
    // edited.
    setValueText();
}

void TfrmSysInfoEdit::FormClose()
{
    bindValueEditors(false);
    TfrmEditTemplate::FormClose();
}

void TfrmSysInfoEdit::showValueEditor()
{
    const DataSet *row = dsMainEdit->dataSet();
    const int type = row ? typeOf(*row) : 0;
    edtString->setVisible(type == vtString);
    edtInt->setVisible(type == vtInteger);
    edtFloat->setVisible(type == vtFloat);
    edtDate->setVisible(type == vtDate);
    edtBoolValue->setVisible(type == vtBoolean);
    if (type == vtBoolean) {
        // row cannot be null here: typeOf gives vtBoolean only for an existing row. Null reads as
        // -1, which shows as partially checked, like any value other than 0 and 1.
        const morvane::db::Field &value = row->field(u"IntValue"_s);
        const int v = value.isNull() ? -1 : value.asInteger();
        edtBoolValue->setCheckState(v == 1 ? Qt::Checked : v == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
    }
}

void TfrmSysInfoEdit::boolClicked()
{
    DataSet *row = dsMainEdit->dataSet();
    if (!row || !row->isActive() || typeOf(*row) != vtBoolean)
        return;
    // Taken before edit(), so nothing that edit() sets off can replace the user's choice before it
    // is stored.
    const Qt::CheckState state = edtBoolValue->checkState();
    if (row->state() == DataSetState::Browse)
        row->edit();
    row->field(u"IntValue"_s).setValue(state == Qt::Checked ? 1 : state == Qt::Unchecked ? 0 : -1);
}

// Writing Value in setValueText changes a field too, but Value is neither FieldDataType nor a
// typed column, so that change matches no branch and the calls end there. With an unknown type the
// column name is empty and matches no field.
void TfrmSysInfoEdit::fieldChanged(morvane::db::Field *field)
{
    DataSet *row = dsMainEdit->dataSet();
    if (!row || !field)
        return;
    if (field->fieldName().compare(u"FieldDataType"_s, Qt::CaseInsensitive) == 0) {
        // The other types' columns keep their values.
        showValueEditor();
        setValueText();
        return;
    }
    if (field->fieldName().compare(valueColumn(typeOf(*row)), Qt::CaseInsensitive) == 0)
        setValueText();
}

void TfrmSysInfoEdit::setValueText()
{
    DataSet *row = dsMainEdit->dataSet();
    // Outside edit and insert the row is left alone, so viewing a setting does not alter it.
    if (!row || !row->isActive() || !editing(*row))
        return;
    row->field(u"Value"_s).setValue(ValueText(*row));
}

TfrmSysInfoGroupEdit::TfrmSysInfoGroupEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmSysInfoGroupEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    QWidget *rows[] = {edtName, edtDescription};
    for (int row = 0; row < 2; ++row) {
        m_labels[row] = new QLabel(pnlControls);
        m_labels[row]->setBuddy(rows[row]);
        grid->addWidget(m_labels[row], row, 0, Qt::AlignTop);
        grid->addWidget(rows[row], row, 1);
    }
    // Retranslate writes to both labels, so it has to come after the loop that creates them.
    Retranslate();
}

void TfrmSysInfoGroupEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    if (!edtName)
        return;
    m_labels[0]->setText(msg(u"eName:"_s));
    m_labels[1]->setText(msg(u"eDescription:"_s));
}
