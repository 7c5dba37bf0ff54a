/*
 * Edits one additional-information row of the tab's data set in a dialog whose value editor
 * depends on the row's type. FormShow binds the row and narrows the type list; a change of
 * InfoType_id then runs typeChanged, which copies the type's settings into the row and has
 * ChooseValueEditor show the fitting editor. Plain values go through the bound editors, while
 * dictionary values are written by dictionaryChosen through the tab. The flag m_filling keeps
 * typeChanged and dictionaryChosen from acting while the dictionary box is being filled.
 */
#include "AddInfoEdit.h"

#include "AddInfoFrame.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "ServiceDictionaryRoutines.h"
#include "SystemDictionary.h"
#include "Translator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// The dictionary numbers that pickType and pickDictionaryValue hand to PickDictionaryRecord.
constexpr int kAddInfoTypes = 32;
constexpr int kCustomDictionaryValues = 48;

// True only while the row can take new values; typeChanged and both pick buttons do nothing in
// Browse.
bool editing(const DataSet &ds)
{
    return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert;
}

QToolButton *dots(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(u"..."_s);
    button->setFixedSize(19, 19);
    return button;
}

} // namespace

TfrmAddInfoEdit::TfrmAddInfoEdit(morvane::db::Connection &connection, TfmAddInfo &tab, QWidget *parent)
    : TfrmEditTemplate(parent), m_connection(connection), m_tab(tab)
{
    setObjectName(u"frmAddInfoEdit"_s);
    cdTypes = new DataSet(this);
    cdTypes->setObjectName(u"cdAddInfoType"_s);
    cdTypes->setConnection(&connection);
    // Beyond id and Name for the list, the query brings DataType for the filter in FormShow and
    // the columns typeChanged copies into the row.
    cdTypes->setSql(u"SELECT id, Name, DataType, FieldDataType, SystemDictionary, CustomDictionary_id "
                    u"FROM xr_AddInfoType ORDER BY Name"_s);

    auto *grid = new QGridLayout(pnlControls);
    lblType = new QLabel(pnlControls);
    lblValue = new QLabel(pnlControls);
    edtType = BoundEditor<TDBLookupComboBox>("edtType", "InfoType_id");
    edtType->SetListSource(cdTypes, u"id"_s, u"Name"_s);
    btnType = dots(pnlControls, u"btnType"_s);
    edtString = BoundEditor<TDBTextEdit>("edtString", "StringValue");
    edtString->setMaxLength(250);
    edtInt = BoundEditor<TDBSpinEdit>("edtInt", "IntValue");
    edtFloat = BoundEditor<TDBSpinEdit>("edtFloat", "FloatValue");
    edtDate = BoundEditor<TDBDateEdit>("edtDate", "DateValue");
    edtDict = new QComboBox(pnlControls);
    edtDict->setObjectName(u"edtDict"_s);
    btnDict = dots(pnlControls, u"btnDict"_s);
    cbShowInEdit = BoundEditor<TDBCheckBox>("cbShowInEdit", "ShowInEdit");

    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(edtType, 1);
    typeRow->addWidget(btnType);
    auto *valueRow = new QHBoxLayout;
    // All five value editors share one row of the layout. Hidden widgets take no room there, so
    // the one ChooseValueEditor shows fills the place.
    for (QWidget *editor : std::initializer_list<QWidget *>{edtString, edtInt, edtFloat, edtDate, edtDict})
        valueRow->addWidget(editor, 1);
    valueRow->addWidget(btnDict);
    grid->addWidget(lblType, 0, 0);
    grid->addLayout(typeRow, 0, 1);
    grid->addWidget(lblValue, 1, 0);
    grid->addLayout(valueRow, 1, 1);
    grid->addWidget(cbShowInEdit, 2, 1);
    grid->setColumnMinimumWidth(1, 260);

    // Only a change of the type matters here; a null field, which names no single column, is
    // ignored.
    connect(dsMainEdit, &morvane::db::DataSource::recordChanged, this, [this](morvane::db::Field *field) {
        if (field && field->fieldName().compare(u"InfoType_id"_s, Qt::CaseInsensitive) == 0)
            typeChanged();
    });
    // The activated signal comes from the user's choice alone, not from setCurrentIndex, so code
    // that selects an entry must call dictionaryChosen itself.
    connect(edtDict, &QComboBox::activated, this, &TfrmAddInfoEdit::dictionaryChosen);
    connect(btnType, &QToolButton::clicked, this, &TfrmAddInfoEdit::pickType);
    connect(btnDict, &QToolButton::clicked, this, &TfrmAddInfoEdit::pickDictionaryValue);
    Retranslate();
}

void TfrmAddInfoEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // A call before the labels exist stops after the base's part; the constructor calls this again
    // at its end, when they do.
    if (!lblType)
        return;
    lblType->setText(msg(u"eParamType:"_s));
    lblValue->setText(msg(u"eValue:"_s));
    cbShowInEdit->setText(msg(u"eShowInEditForm"_s));
}

DataSet *TfrmAddInfoEdit::row() const
{
    // May be null, so the slots check it before use.
    return dsMainEdit->dataSet();
}

void TfrmAddInfoEdit::FormShow()
{
    dsMainEdit->setDataSet(m_tab.cdAddInfo);
    TfrmEditTemplate::FormShow();
    if (!cdTypes->isActive())
        cdTypes->open();
    // The list offers only types of the tab's own DataType: for 3 the filter reads "DataType = 3".
    cdTypes->setFilter(u"DataType = "_s + QString::number(m_tab.DataType()));
    cdTypes->setFiltered(true);
    // Opening an existing row need not change InfoType_id, so the editor is chosen here
    // explicitly.
    ChooseValueEditor();
}

void TfrmAddInfoEdit::FormClose()
{
    // Only the filter goes; the data set stays open, and the next FormShow sets a new filter
    // without opening it again.
    cdTypes->setFiltered(false);
    cdTypes->setFilter(QString());
    TfrmEditTemplate::FormClose();
}

void TfrmAddInfoEdit::typeChanged()
{
    DataSet *ds = row();
    if (!ds || !editing(*ds) || m_filling)
        return;
    // A successful locate makes the type the current record, which the reads below depend on. If
    // the type is not in the list, the row keeps its settings and the editor follows those.
    if (cdTypes->isActive() && cdTypes->locate(u"id"_s, ds->field(u"InfoType_id"_s).value())) {
        ds->field(u"Name"_s).setValue(cdTypes->field(u"Name"_s).value());
        ds->field(u"FieldDataType"_s).setValue(cdTypes->field(u"FieldDataType"_s).value());
        ds->field(u"CustomDictionary_id"_s).setValue(cdTypes->field(u"CustomDictionary_id"_s).value());
        // A type without a system dictionary leaves the row's earlier number in place; it is read
        // only when FieldDataType is 6.
        if (!cdTypes->field(u"SystemDictionary"_s).isNull())
            ds->field(u"SystemDictionary"_s).setValue(cdTypes->field(u"SystemDictionary"_s).value());
    }
    ChooseValueEditor();
}

void TfrmAddInfoEdit::ChooseValueEditor()
{
    const DataSet *ds = row();
    // The codes are 1 for text, 2 for a whole number, 3 for a fraction, 4 for a date, 5 for a
    // custom dictionary and 6 for a system one. Without an active row the code is 0, which hides
    // every editor.
    const int type = ds && ds->isActive() ? ds->field(u"FieldDataType"_s).asInteger() : 0;
    edtString->setVisible(type == 1);
    edtInt->setVisible(type == 2);
    edtFloat->setVisible(type == 3);
    edtDate->setVisible(type == 4);
    edtDict->setVisible(type == 5 || type == 6);
    btnDict->setVisible(type == 5 || type == 6);
    if (type != 5 && type != 6)
        return;

    // Must be cleared on each way out below, or later type changes and dictionary choices would be
    // ignored.
    m_filling = true;
    edtDict->clear();
    QVariant selected;
    if (type == 5) {
        const auto values = m_connection.query(
            u"SELECT id, DictionaryValue FROM xr_CustomDictionaryValue WHERE CustomDictionary_id = :d "
            u"ORDER BY DictionaryValue"_s,
            {{u"d"_s, ds->field(u"CustomDictionary_id"_s).value()}});
        // Each entry shows the text and carries the id as its data, which is what findData
        // searches and dictionaryChosen stores.
        for (std::size_t i = 0; i < values.rows.size(); ++i)
            edtDict->addItem(values.rows[i][1].toString(), values.rows[i][0]);
        selected = ds->field(u"DictValue_id"_s).value();
    } else {
        const QVariant number = ds->field(u"SystemDictionary"_s).value();
        // A missing number and an unknown one both end as a negative index, which never reaches
        // SystemDictionary; the box then stays empty and the user is told.
        const int index = number.isNull() ? -1 : FindLookupIndex(number.toInt());
        DataSet *list = index < 0 ? nullptr : SystemDictionary(index).dataset;
        if (!list) {
            m_filling = false;
            MessageDlgEx(msg(u"System lookup not found. Possible, you need to upgrade version."_s), mtWarning,
                         {mbOK}, 0, mbOK);
            return;
        }
        if (!list->isActive())
            list->open();
        const morvane::db::Field &id = list->field(u"id"_s);
        const morvane::db::Field &name = list->field(u"Name"_s);
        for (int r = 0; r < list->rowCount(); ++r)
            edtDict->addItem(list->valueAt(r, name.index()).toString(), list->valueAt(r, id.index()));
        // The chosen id is kept in IntValue for a system dictionary, but in DictValue_id for a
        // custom one.
        selected = ds->field(u"IntValue"_s).value();
    }
    // A null value and an id that is not in the list both give -1, so the box shows no choice
    // rather than its first entry.
    edtDict->setCurrentIndex(selected.isNull() ? -1 : edtDict->findData(selected.toLongLong()));
    m_filling = false;
}

void TfrmAddInfoEdit::dictionaryChosen(int index)
{
    DataSet *ds = row();
    if (m_filling || index < 0 || !ds || !ds->isActive())
        return;
    // Unlike the pick buttons, a choice in the box may start the edit itself, and it must do so
    // before the value is written.
    if (ds->state() == DataSetState::Browse)
        ds->edit();
    m_tab.SetDictionaryValue(edtDict->itemData(index), edtDict->itemText(index));
}

void TfrmAddInfoEdit::pickType()
{
    DataSet *ds = row();
    if (!ds || !editing(*ds))
        return;
    const int id =
        PickDictionaryRecord(kAddInfoTypes, ds, u"InfoType_id"_s, u"Name"_s, true, false, false, 0);
    // No type was picked, so the list and the editor stay as they are.
    if (id <= 0)
        return;
    // The pick may have added the type: read the list again.
    cdTypes->close();
    cdTypes->open();
    // Called directly because a type just added was not in the old list, where locate could not
    // have found it; now its settings can be copied.
    typeChanged();
}

void TfrmAddInfoEdit::pickDictionaryValue()
{
    DataSet *ds = row();
    if (!ds || !editing(*ds))
        return;
    const int type = ds->field(u"FieldDataType"_s).asInteger();
    int id = -1;
    if (type == 5) {
        // No data set is passed, so the picker has no row to fill; the value is written below by
        // dictionaryChosen.
        id = PickDictionaryRecord(kCustomDictionaryValues, nullptr, {}, {}, true, false, false, 0);
    } else if (type == 6 && !ds->field(u"SystemDictionary"_s).isNull() &&
               FindLookupIndex(ds->field(u"SystemDictionary"_s).asInteger()) >= 0) {
        id = PickDictionaryRecord(ds->field(u"SystemDictionary"_s).asInteger(), nullptr, {}, {}, true, false,
                                  false, 0);
    }
    // Runs even when nothing was picked, since the dictionary may have changed meanwhile, and must
    // precede findData so that a new value is in the box. A value from a dictionary other than the
    // row's is not found and leaves the row unchanged.
    ChooseValueEditor();
    if (id > 0) {
        const int index = edtDict->findData(id);
        if (index >= 0) {
            edtDict->setCurrentIndex(index);
            dictionaryChosen(index);
        }
    }
}
