/*
 * Lets a user edit the filter rows of one report in a dictionary window, on an in-memory dataset.
 * EditReportFilters puts the report's name and rows into a shared pending slot and opens the
 * dictionary, whose prepare callback loads them into the window. When the pick succeeds, the rows
 * are read back from the window into the caller's table; otherwise that table stays as it was.
 * Nothing here writes to the database, so storing the result is left to the caller.
 */
#include "ReportFilterDict.h"

#include "ConnectionDataModule.h"
#include "DBEditors.h"
#include "DBImageComboBox.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "MemTable.h"
#include "ModalResult.h"
#include "ReportDataModule.h"
#include "ReportFilters.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"

#include <QFormLayout>
#include <QLabel>

#include <algorithm>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::FieldType;
using morvane::db::MemTable;
using morvane::i18n::msg;

namespace {

const char *const kColumns[] = {"Group", "Order", "FilterTypeIndex", "Name", "FieldSQLName"};

// Starts at 0, so an empty dataset gives 0 and its first new row gets number 1. With Orders 1 and
// 4 the result is 4 and the next row gets 5: gaps are not filled.
int largest(const DataSet &ds, const QString &field)
{
    const int index = ds.field(field).index();
    int top = 0;
    for (int r = 0; r < ds.rowCount(); ++r)
        top = std::max(top, ds.valueAt(r, index).toInt());
    return top;
}

} // namespace

TfrmReportFilterEdit::TfrmReportFilterEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmReportFilterEdit"_s);
    auto *form = new QFormLayout(pnlControls);
    cbFilterType = BoundEditor<TDBImageComboBox>("cbFilterType", "FilterTypeIndex");
    // The kinds in the order of their captions in the interface language.
    const auto showKinds = [this] {
        std::vector<std::pair<QVariant, QString>> kinds;
        for (const TFilterRec &rec : FillFilterRecs())
            kinds.emplace_back(rec.index, rec.caption);
        cbFilterType->SetChoices(kinds);
    };
    showKinds();
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, cbFilterType,
            showKinds);
    edCaption = BoundEditor<TDBTextEdit>("edCaption", "Name");
    edFieldName = BoundEditor<TDBTextEdit>("edFieldName", "FieldSQLName");
    edOrder = BoundEditor<TDBSpinEdit>("edOrder", "Order");
    edGroup = BoundEditor<TDBSpinEdit>("edGroup", "Group");
    for (TDBSpinEdit *edit : {edOrder, edGroup})
        edit->setDecimals(0);
    edGroup->setRange(1, 10);
    edOrder->setRange(0, 1000000);
    const auto row = [form](const QString &key, QWidget *editor) {
        form->addRow(morvane::i18n::translatedText(new QLabel, key), editor);
    };
    row(u"eFilterType:"_s, cbFilterType);
    row(u"eCaption:"_s, edCaption);
    row(u"eFieldName:"_s, edFieldName);
    row(u"eOrder:"_s, edOrder);
    row(u"eGroup:"_s, edGroup);

    // activated fires when the user picks an entry, not when the program changes the current one.
    // Showing another row therefore does not overwrite its caption and condition.
    connect(cbFilterType, &QComboBox::activated, this, [this] { KindChosen(); });
    resize(460, 220);
}

// Replaces the caption and condition even if they were edited by hand before. A missing dataset,
// an empty choice or an unknown index leaves the row as it was.
void TfrmReportFilterEdit::KindChosen()
{
    DataSet *ds = dsMainEdit->dataSet();
    const QVariant index = cbFilterType->Value();
    if (!ds || index.isNull())
        return;
    const auto kind = FindFilterRec(FillFilterRecs(), index.toString());
    if (!kind)
        return;
    // Only a browsing dataset has to be put into edit mode; in a row already being inserted or
    // edited the values join the pending change.
    if (ds->state() == morvane::db::DataSetState::Browse)
        ds->edit();
    ds->field(u"FilterTypeIndex"_s).setValue(kind->index);
    ds->field(u"Name"_s).setValue(kind->caption);
    ds->field(u"FieldSQLName"_s).setValue(kind->conditionTemplate);
}

TdictReportFilter::TdictReportFilter(QWidget *parent) : TdictTemplate(u"dictReportFilter"_s, parent)
{
    cdFilters = new DataSet(this);
    cdFilters->setObjectName(u"mdFilters"_s);
    cdFilters->setKeyField(u"RecId"_s);
    // The rows live in memory: an empty select gives the dataset its fields.
    cdFilters->setSql(
        u"SELECT 0 AS RecId, 0 AS \"Group\", 0 AS \"Order\", '' AS FilterTypeIndex, '' AS Name, "
        u"'' AS FieldSQLName WHERE 1 = 0"_s);
    cdFilters->addField(u"RecId"_s, FieldType::Integer).setVisible(false);
    cdFilters->addField(u"Group"_s, FieldType::Integer);
    cdFilters->addField(u"Order"_s, FieldType::Integer);
    cdFilters->addField(u"FilterTypeIndex"_s, FieldType::String).setSize(20);
    cdFilters->addField(u"Name"_s, FieldType::String).setSize(50);
    cdFilters->addField(u"FieldSQLName"_s, FieldType::String).setSize(100);
    cdFilters->field(u"Name"_s).setRequired(true);
    cdFilters->afterInsert = [](DataSet &ds) {
        ds.field(u"RecId"_s).setValue(largest(ds, u"RecId"_s) + 1);
        ds.field(u"Order"_s).setValue(largest(ds, u"Order"_s) + 1);
        ds.field(u"Group"_s).setValue(1);
    };
    grdData->setKeyField(u"RecId"_s);
    // The kind is shown by its caption.
    grdData->setCellStyleHook([this](const morvane::grid::CellDrawInfo &cell,
                                     morvane::grid::CellStyle &style) {
        // The stripe comes before the early return, so that it also reaches group rows and the
        // cells of other columns.
        GetGridStripeColor(cell, style);
        if (cell.groupRow || cell.sourceRow < 0 ||
            grdData->fieldNameOfColumn(cell.node.column()) != u"FilterTypeIndex"_s)
            return;
        const auto kind = FindFilterRec(
            FillFilterRecs(),
            cdFilters->valueAt(cell.sourceRow, cdFilters->field(u"FilterTypeIndex"_s).index()).toString());
        style.text = kind ? kind->caption : QString();
    });
    // Until a report is named the window has the plain title. Afterwards a change of language goes
    // through SetReportName, so the name stays in the title.
    morvane::i18n::keepTranslated(this, u"Report filters"_s, [this](const QString &text) {
        if (!m_named)
            setWindowTitle(text);
        else
            SetReportName(m_reportName);
    });
    AddPrompt = msg(u"msgAddFilter"_s);
    EditPrompt = msg(u"msgEditFilter"_s);
    CopyPrompt = msg(u"msgCopyFilter"_s);
    DeletePrompt = msg(u"msgDelFilter"_s);
    SetReadOnly(!CurrentUserIsAdmin);
}

void TdictReportFilter::LoadRows(const MemTable &rows)
{
    if (!cdFilters->connection() && dmConnection)
        cdFilters->setConnection(&dmConnection->ADOConnection());
    cdFilters->disableControls();
    // Closing and reopening drops the rows of the previous report, as the select yields none.
    cdFilters->close();
    cdFilters->open();
    for (const char *name : kColumns)
        cdFilters->field(QString::fromLatin1(name))
            .setTranslatedLabel(morvane::i18n::translation(u"col"_s + QString::fromLatin1(name)));
    int recId = 0;
    for (const morvane::db::Row &row : rows.rows) {
        cdFilters->append();
        // Keys are numbered 1, 2, 3 in table order. Columns are then matched by name: one without
        // a field here is skipped, and a short row leaves its remaining fields as append() set
        // them up.
        cdFilters->field(u"RecId"_s).setValue(++recId);
        for (std::size_t i = 0; i < rows.fields.size() && i < row.size(); ++i)
            if (morvane::db::Field *f = cdFilters->findField(rows.fields[i].name))
                f->setValue(row[i]);
        cdFilters->post();
    }
    cdFilters->first();
    cdFilters->enableControls();
    dsMain->setDataSet(cdFilters);
}

// Takes its field list from NewFilterTable and looks each field up by name in cdFilters, so a
// field added there needs a counterpart in the constructor. Rows come out in dataset order;
// nothing here sorts them by Order.
MemTable TdictReportFilter::Rows() const
{
    MemTable rows = TdmReport::NewFilterTable();
    for (int r = 0; r < cdFilters->rowCount(); ++r) {
        morvane::db::Row row;
        for (const auto &field : rows.fields)
            row.push_back(cdFilters->valueAt(r, cdFilters->field(field.name).index()));
        rows.rows.push_back(row);
    }
    return rows;
}

void TdictReportFilter::SetReportName(const QString &name)
{
    m_reportName = name;
    m_named = true;
    const QString title = u"  "_s + morvane::i18n::msgFormat(u"msgFiltersOfTheReport"_s, name);
    setWindowTitle(title);
    lblTitle->setText(title);
}

namespace {

// What the next showing of the window edits.
struct TPendingFilters
{
    QString reportName;
    MemTable rows;
};
// One slot for the whole program, because the prepare callback is given only the window. A second
// edit must not start while the first is still open, or it would replace these values.
TPendingFilters &pending()
{
    static TPendingFilters p;
    return p;
}

} // namespace

void RegisterReportFilterDictionary()
{
    TDictionaryRegistration registration;
    registration.createWindow = [](QWidget *owner) -> TdictTemplate * {
        return new TdictReportFilter(owner);
    };
    registration.createEditDialog = [](QWidget *owner) -> TfrmEditTemplate * {
        return new TfrmReportFilterEdit(owner);
    };
    registration.list = [] {
        auto *window = qobject_cast<TdictReportFilter *>(DictionaryWindow(ReportFilterDictionary));
        return window ? window->cdFilters : nullptr;
    };
    registration.promptStem = u"Filter"_s;
    // The cast holds because createWindow above makes this type of window. An edit dialog that
    // exists already is pointed at the window's dataset, so that its editors and the grid work on
    // the same rows.
    registration.prepare = [](TdictTemplate &window) {
        auto &dict = static_cast<TdictReportFilter &>(window);
        dict.LoadRows(pending().rows);
        dict.SetReportName(pending().reportName);
        if (dict.EditDialog)
            dict.EditDialog->dsMainEdit->setDataSet(dict.cdFilters);
    };
    RegisterDictionary(ReportFilterDictionary, std::move(registration));
}

bool EditReportFilters(const QString &reportName, MemTable &rows)
{
    if (!FindDictionary(ReportFilterDictionary))
        RegisterReportFilterDictionary();
    pending() = {reportName, rows};
    const int result = PickDictionaryRecord(ReportFilterDictionary, nullptr, {}, {}, true, false, true, 0);
    pending() = {};
    auto *window = qobject_cast<TdictReportFilter *>(DictionaryWindow(ReportFilterDictionary));
    // A negative result leaves the caller's rows untouched, while zero counts as success. The rows
    // are read from the window itself, so it has to exist still after the pick.
    if (result < 0 || !window)
        return false;
    rows = window->Rows();
    return true;
}
