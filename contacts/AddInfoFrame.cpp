/*
 * Lists the stored additional-information values of one record in a grid and lets the user add,
 * copy, edit and delete them. The host calls SetSubjectTable to put the section's table into the
 * query, then sets CanEdit, then calls ShowSubject, which opens the data set and binds the grid
 * the first time. Hooks on the data set stamp the record id on its rows and pass saves and deletes
 * to TdmModify. UpdateButtons sets the enabled state of the buttons, and the commands obey that
 * state whether they come from a click, a double click, a key or a direct call.
 */
#include "AddInfoFrame.h"

#include "AddInfoEdit.h"
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateFormat.h"
#include "DbError.h"
#include "Error.h"
#include "Field.h"
#include "ModifyDataModule.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "SystemDictionary.h"
#include "TabControls.h"
#include "Translator.h"
#include "WebButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::FieldType;

namespace {

// A table name can't be bound as an SQL parameter, so SetSubjectTable checks it against this list
// before it goes into the query text.
const QStringList infoTables = {u"xr_CompanyInfo"_s, u"xr_ContactInfo"_s, u"xr_TaskInfo"_s,
                                u"xr_SaleInfo"_s,    u"xr_InvoiceInfo"_s, u"xr_MarketingEventInfo"_s,
                                u"xr_ProductInfo"_s};

// The left join keeps values without a custom dictionary entry; an inner join there would drop
// every text, number and date.
const QString listSql =
    u"SELECT i.id, i.Subj_id, i.InfoType_id, i.StringValue, i.FloatValue, i.IntValue, i.DateValue, "
    u"i.DictValue_id, i.ShowInEdit, t.Name, t.SystemDictionary, t.Code, t.FieldDataType, "
    u"t.CustomDictionary_id, "
    u"v.DictionaryValue, t.DataType FROM #TABLE_NAME# i INNER JOIN xr_AddInfoType t ON i.InfoType_id = t.id "
    u"LEFT JOIN xr_CustomDictionaryValue v ON i.DictValue_id = v.id WHERE i.Subj_id = :Subj_id ORDER BY t.Name"_s;

// Turns the column that fits the row's data type into the text of the calculated AValue field. An
// unknown data type gives empty text.
QString valueText(const DataSet &ds)
{
    const auto value = [&](QStringView name) { return ds.field(name.toString()).value(); };
    switch (value(u"FieldDataType").toInt()) {
    case 1:
        return value(u"StringValue").toString();
    case 2:
        // Null is tested first, because it converts to 0 and would show as a real zero.
        return value(u"IntValue").isNull() ? QString() : QString::number(value(u"IntValue").toLongLong());
    case 3:
        return value(u"FloatValue").isNull() ? QString() : QString::number(value(u"FloatValue").toDouble());
    case 4: {
        const QVariant date = value(u"DateValue");
        return date.isNull() ? QString()
                             : QLocale().toString(date.toDateTime().date(), morvane::i18n::shortDateFormat());
    }
    case 5:
        return value(u"DictionaryValue").toString();
    case 6: {
        if (value(u"SystemDictionary").isNull())
            return {};
        const int index = FindLookupIndex(value(u"SystemDictionary").toInt());
        DataSet *list = index < 0 ? nullptr : SystemDictionary(index).dataset;
        // Without a registered list the value has no text.
        if (!list)
            return {};
        if (!list->isActive())
            list->open();
        // IntValue holds a key of the system list here, so the text is looked up instead of joined
        // in the query. The list is opened on first need and stays open.
        return list->lookup(u"id"_s, {value(u"IntValue")}, u"Name"_s).toString();
    }
    default:
        return {};
    }
}

} // namespace

TfmAddInfo::TfmAddInfo(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent)
    : QWidget(parent), cdAddInfo(new DataSet(this)), m_connection(connection), m_modify(modify)
{
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    setObjectName(u"fmAddInfo"_s);
    cdAddInfo->setObjectName(u"cdAddInfo"_s);
    cdAddInfo->setConnection(&connection);
    cdAddInfo->setKeyField(u"id"_s);
    cdAddInfo->addField(u"AValue"_s, FieldType::String, morvane::db::FieldKind::Calculated);
    cdAddInfo->onCalcFields = [](DataSet &ds) { ds.field(u"AValue"_s).setValue(valueText(ds)); };
    cdAddInfo->afterInsert = [this](DataSet &ds) {
        ds.field(u"ShowInEdit"_s).setValue(1);
        ds.field(u"Subj_id"_s).setValue(m_subjectId);
    };
    // The subject id is set again at the post, so whatever the row carried before, it is saved
    // under the record last given to ShowSubject.
    cdAddInfo->beforePost = [this](DataSet &ds) {
        ds.field(u"Subj_id"_s).setValue(m_subjectId);
        m_modify.SaveRecordSql(m_table, ds);
    };
    cdAddInfo->beforeDelete = [this](DataSet &ds) {
        m_modify.DeleteRecordSql(m_table, ds, morvane::i18n::msg(u"msgDeleteAddInfo"_s));
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grdInfo = new morvane::grid::DataGrid(this);
    grdInfo->setObjectName(u"grdInfo"_s);
    grdInfo->setKeyField(u"id"_s);
    grdInfo->setGroupPanelVisible(false);
    grdInfo->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A key of its own: a layout of the rights grid, whose columns differ, would not fit.
    grdInfo->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmAddInfo\\grdInfo"_s);
    // The flag column shows words for its number. Any text but 0 reads as yes, which agrees with
    // the inner frame's query, where a null ShowInEdit counts as shown.
    grdInfo->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        if (cell.grid->fieldNameOfColumn(cell.node.column()) == u"ShowInEdit" && cell.sourceRow >= 0)
            style.text =
                style.text == u"0" ? morvane::i18n::msg(u"msgFlagNo"_s) : morvane::i18n::msg(u"msgFlagYes"_s);
    });
    grdInfo->view()->installEventFilter(this);
    layout->addWidget(grdInfo, 1);

    pnlButtons = new QWidget(this);
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    AddTabButton(buttons, pnlButtons, this, btnAdd, u"btnAdd"_s, &TfmAddInfo::AddValue);
    AddTabButton(buttons, pnlButtons, this, btnCopy, u"btnCopy"_s, &TfmAddInfo::CopyValue);
    AddTabButton(buttons, pnlButtons, this, btnEdit, u"btnEdit"_s, &TfmAddInfo::EditValue);
    AddTabButton(buttons, pnlButtons, this, btnDelete, u"btnDelete"_s, &TfmAddInfo::DeleteValues);
    buttons->addStretch(1);
    layout->addWidget(pnlButtons);

    connect(grdInfo, &morvane::grid::GridControl::nodeDoubleClicked, this, [this] {
        if (btnEdit->isEnabled())
            btnEdit->click();
    });
    connect(grdInfo, &morvane::grid::GridControl::focusedRowChanged, this, &TfmAddInfo::UpdateButtons);
    Retranslate();
    UpdateButtons();
}

TfmAddInfo::~TfmAddInfo()
{
    // A tab that never showed a subject has no bound grid, and skipping the store then leaves the
    // saved layout alone.
    if (grdInfo->dataSet())
        grdInfo->storeLayout();
}

void TfmAddInfo::Retranslate()
{
    btnAdd->setText(morvane::i18n::msg(u"Add..."_s));
    btnCopy->setText(morvane::i18n::msg(u"Copy..."_s));
    btnEdit->setText(morvane::i18n::msg(u"Edit..."_s));
    btnDelete->setText(morvane::i18n::msg(u"Delete..."_s));
}

TfrmAddInfoEdit *TfmAddInfo::ValueDialog()
{
    if (!m_dialog)
        m_dialog = new TfrmAddInfoEdit(m_connection, *this, this);
    return m_dialog;
}

// Needs the data set open, since the labels go onto fields of the query result. The work is done
// once; later subjects reuse the same columns.
void TfmAddInfo::bindGrid()
{
    if (grdInfo->dataSet() == cdAddInfo)
        return;
    cdAddInfo->field(u"Name"_s).setTranslatedLabel(morvane::i18n::translation(u"PropertyName"_s));
    // The required-field check names it.
    cdAddInfo->field(u"InfoType_id"_s).setTranslatedLabel(morvane::i18n::translation(u"PropertyName"_s));
    cdAddInfo->field(u"AValue"_s).setTranslatedLabel(morvane::i18n::translation(u"Value"_s));
    cdAddInfo->field(u"ShowInEdit"_s).setTranslatedLabel(morvane::i18n::translation(u"eShowInEditForm"_s));
    grdInfo->setDataSet(cdAddInfo);
    for (int i = 0; i < cdAddInfo->fieldCount(); ++i) {
        const QString name = cdAddInfo->fieldAt(i).fieldName();
        if (name != u"Name" && name != u"AValue" && name != u"ShowInEdit")
            grdInfo->setColumnVisible(name, false);
    }
    // Moves the three visible columns to the front. A move shifts other sections, so the visual
    // index is read afresh each time: a Name column at 9 goes to 0, then AValue to 1 and
    // ShowInEdit to 2.
    QHeaderView *header = grdInfo->view()->header();
    int place = 0;
    for (const char *field : {"Name", "AValue", "ShowInEdit"}) {
        const int column = grdInfo->columnOfField(QString::fromLatin1(field));
        if (column >= 0)
            header->moveSection(header->visualIndex(column), place++);
    }
    // Comes last, so a layout the user has stored wins over the defaults set above.
    grdInfo->restoreLayout();
}

void TfmAddInfo::UpdateButtons()
{
    // While a row is being edited or inserted the state is not Browse, and all four buttons go
    // off.
    const bool browsing = cdAddInfo->isActive() && cdAddInfo->state() == morvane::db::DataSetState::Browse;
    const bool rows = browsing && !cdAddInfo->isEmpty();
    btnAdd->setEnabled(CanEdit && browsing && grdInfo->dataSet() == cdAddInfo);
    btnDelete->setEnabled(btnAdd->isEnabled() && rows);
    btnCopy->setEnabled(btnAdd->isEnabled() && rows);
    btnEdit->setEnabled(rows);
    pnlButtons->setVisible(CanEdit);
}

void TfmAddInfo::RefreshKeepPosition()
{
    if (cdAddInfo->isActive())
        RefreshGridKeepPosition(grdInfo);
    UpdateButtons();
}

void TfmAddInfo::AddValue()
{
    // This method is public and can be called without a click, so the button's state is checked
    // here too. The other three commands do the same.
    if (btnAdd->isEnabled())
        AddGridRecord(ValueDialog(), morvane::i18n::msg(u"Add property"_s), grdInfo,
                      [this] { UpdateButtons(); });
}

void TfmAddInfo::CopyValue()
{
    if (btnCopy->isEnabled())
        CopyGridRecord(
            ValueDialog(), morvane::i18n::msg(u"Copy property"_s), grdInfo, [this] { UpdateButtons(); },
            false, true);
}

void TfmAddInfo::EditValue()
{
    if (btnEdit->isEnabled())
        EditGridRecord(
            ValueDialog(), morvane::i18n::msg(u"Edit property"_s), grdInfo, [this] { UpdateButtons(); },
            !CanEdit);
}

void TfmAddInfo::DeleteValues()
{
    if (btnDelete->isEnabled())
        DeleteGridRecords(grdInfo, morvane::i18n::msg(u"msgDeleteProperty"_s));
}

bool TfmAddInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdInfo->view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        QAbstractButton *target = nullptr;
        if ((key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) ||
            ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
             key->modifiers() == Qt::AltModifier))
            target = btnEdit;
        else if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier)
            target = btnAdd;
        // The key is consumed even when its button is disabled, so the tree view can't act on it
        // in its own way, such as starting a cell edit on F2.
        if (target) {
            // A hidden panel's buttons still run: Edit opens read-only.
            if (target->isEnabled())
                target->click();
            return true;
        }
        if (HandleTabGridKey(key, grdInfo, btnDelete, [this] { RefreshKeepPosition(); }))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfmAddInfo::SetSubjectTable(const QString &tableName, int section)
{
    if (!infoTables.contains(tableName))
        throw morvane::db::DbError(u"Unknown additional-information table: "_s + tableName);
    m_table = tableName;
    m_section = section;
    // Reset for each table, so a host that limits rights has to set CanEdit after this call.
    CanEdit = true;
    cdAddInfo->close();
    QString sql = listSql;
    cdAddInfo->setSql(sql.replace(u"#TABLE_NAME#"_s, tableName));
}

void TfmAddInfo::ShowSubject(int subjectId)
{
    // Stored first, because the insert and post hooks read it. The close and open around the
    // parameter make the query run again for the new record.
    m_subjectId = subjectId;
    cdAddInfo->close();
    cdAddInfo->setParam(u"Subj_id"_s, subjectId);
    cdAddInfo->open();
    cdAddInfo->field(u"InfoType_id"_s).setRequired(true);
    bindGrid();
    UpdateButtons();
    // Tags the columns that belong to the info table itself. Joined ones such as Name and
    // DictionaryValue stay untagged, as they come from other tables.
    for (const char16_t *name : {u"Subj_id", u"InfoType_id", u"StringValue", u"FloatValue", u"IntValue",
                                 u"DateValue", u"DictValue_id", u"ShowInEdit"})
        cdAddInfo->field(QStringView(name).toString()).setTag(ftSave);
}

void TfmAddInfo::SetDictionaryValue(const QVariant &key, const QString &text)
{
    // A user-dictionary key goes into both columns, a system one into IntValue alone. The text is
    // set as well because valueText reads DictionaryValue for type 5; for type 6 it finds the name
    // through IntValue.
    if (cdAddInfo->field(u"FieldDataType"_s).asInteger() == 5)
        cdAddInfo->field(u"DictValue_id"_s).setValue(key);
    cdAddInfo->field(u"IntValue"_s).setValue(key);
    cdAddInfo->field(u"DictionaryValue"_s).setValue(text);
}
