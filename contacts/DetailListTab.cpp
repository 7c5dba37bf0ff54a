#include "DetailListTab.h"

#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DbError.h"
#include "EditTemplate.h"
#include "Error.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "ModifyDataModule.h"
#include "RecordTables.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "TabControls.h"
#include "Translator.h"
#include "WebButton.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>
#include <utility>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

DictionaryRowsPicker &rowsPicker()
{
    static DictionaryRowsPicker picker = [](int number, const QStringList &fields) {
        if (PickDictionaryRecord(number, nullptr, {}, {}, true, true, false, 0) <= 0)
            return QList<QVariantMap>();
        return PickedDictionaryRows(LastDictionaryGrid.data(), fields);
    };
    return picker;
}

} // namespace

DictionaryRowsPicker SetDictionaryRowsPicker(DictionaryRowsPicker picker)
{
    return std::exchange(rowsPicker(), std::move(picker));
}

QList<QVariantMap> PickDictionaryRows(int number, const QStringList &fields)
{
    return rowsPicker()(number, fields);
}

QList<QVariantMap> PickedDictionaryRows(morvane::grid::DataGrid *grid, const QStringList &fields)
{
    QList<QVariantMap> rows;
    const DataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds || !ds->isActive())
        return rows;
    QModelIndexList nodes;
    if (grid->selectedCount() > 1)
        nodes = grid->selectedNodes();
    else if (grid->focusedNode().isValid())
        nodes << grid->focusedNode();
    for (const QModelIndex &node : nodes) {
        for (const int row : grid->sourceRowsUnder(node)) {
            QVariantMap values;
            for (const QString &field : fields) {
                if (const morvane::db::Field *f = ds->findField(field))
                    values.insert(field, ds->valueAt(row, f->index()));
            }
            rows << values;
        }
    }
    return rows;
}

bool CheckDateRange(DataSet &row)
{
    const morvane::db::Field &begin = row.field(u"DateBegin"_s);
    const morvane::db::Field &end = row.field(u"DateEnd"_s);
    if (!begin.isNull() && !end.isNull() && begin.asDateTime().date() > end.asDateTime().date()) {
        MessageDlgEx(msg(u"msgNeedValidDateRange"_s), mtWarning, {mbOK}, 0, mbOK);
        return false;
    }
    return true;
}

TfmDetailListTab::TfmDetailListTab(morvane::db::Connection &connection, TdmModify &modify, Setup setup,
                                   QWidget *parent)
    : QWidget(parent), m_connection(connection), m_modify(modify), m_setup(std::move(setup))
{
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    setObjectName(m_setup.objectName);
    RegisterWritableTables(m_setup.tables);
    cdList = new DataSet(this);
    cdList->setObjectName(u"cdList"_s);
    cdList->setConnection(&connection);
    cdList->setKeyField(u"id"_s);
    cdList->afterInsert = [this](DataSet &ds) { ds.field(u"Subj_id"_s).setValue(m_subjectId); };
    cdList->beforePost = [this](DataSet &ds) { m_modify.SaveRecordSql(m_table, ds); };
    cdList->beforeDelete = [this](DataSet &ds) { m_modify.DeleteRecordSql(m_table, ds, QString()); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grdData = new morvane::grid::DataGrid(this);
    grdData->setObjectName(u"grdData"_s);
    grdData->setKeyField(u"id"_s);
    grdData->setGroupPanelVisible(false);
    grdData->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdData->setRegistryPath(m_setup.layoutKey);
    grdData->setCellStyleHook(GetGridStripeColor);
    grdData->view()->installEventFilter(this);
    layout->addWidget(grdData, 1);

    pnlButtons = new QWidget(this);
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    AddTabButton(buttons, pnlButtons, this, btnAdd, u"btnAdd"_s, &TfmDetailListTab::AddRecord);
    if (m_setup.withEdit) {
        AddTabButton(buttons, pnlButtons, this, btnCopy, u"btnCopy"_s, &TfmDetailListTab::CopyRecord);
        AddTabButton(buttons, pnlButtons, this, btnEdit, u"btnEdit"_s, &TfmDetailListTab::EditRecord);
    }
    AddTabButton(buttons, pnlButtons, this, btnDelete, u"btnDelete"_s, &TfmDetailListTab::DeleteRecords);
    buttons->addStretch(1);
    layout->addWidget(pnlButtons);

    pmGrid = new QMenu(this);
    grdData->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdData->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!pmGrid->actions().isEmpty() && QGuiApplication::keyboardModifiers() == Qt::NoModifier)
            pmGrid->popup(grdData->view()->viewport()->mapToGlobal(pos));
    });
    connect(grdData, &morvane::grid::GridControl::nodeDoubleClicked, this, [this] {
        if (btnEdit && btnEdit->isEnabled())
            btnEdit->click();
    });
    connect(grdData, &morvane::grid::GridControl::focusedRowChanged, this, &TfmDetailListTab::UpdateButtons);
}

TfmDetailListTab::~TfmDetailListTab()
{
    if (grdData->dataSet())
        grdData->storeLayout();
}

template <class F> void TfmDetailListTab::guarded(F command)
{
    morvane::runGuarded(command);
    UpdateButtons();
}

void TfmDetailListTab::Retranslate()
{
    btnAdd->setText(msg(u"Add..."_s));
    if (btnCopy)
        btnCopy->setText(msg(u"Copy..."_s));
    if (btnEdit)
        btnEdit->setText(msg(u"Edit..."_s));
    btnDelete->setText(msg(u"Delete..."_s));
}

void TfmDetailListTab::SetSubjectTable(const QString &table)
{
    if (!m_setup.tables.contains(table))
        throw morvane::db::DbError(u"Unknown table: "_s + table);
    m_table = table;
    cdList->close();
    QString sql = m_setup.listSql;
    cdList->setSql(sql.replace(u"#T#"_s, table));
}

void TfmDetailListTab::ShowSubject(qint64 subjectId)
{
    if (cdList->sql().isEmpty())
        throw morvane::db::DbError(u"The tab has no table"_s);
    m_subjectId = subjectId;
    cdList->close();
    cdList->setParam(u"Subj_id"_s, subjectId);
    cdList->open();
    for (const QString &name : m_setup.savedFields)
        cdList->field(name).setTag(ftSave);
    for (const QString &name : m_setup.requiredFields)
        cdList->field(name).setRequired(true);
    bindGrid();
    UpdateButtons();
}

void TfmDetailListTab::bindGrid()
{
    if (grdData->dataSet() == cdList)
        return;
    for (const QString &column : m_setup.columns)
        cdList->field(column).setTranslatedLabel(morvane::i18n::translation(column));
    grdData->setDataSet(cdList);
    for (int i = 0; i < cdList->fieldCount(); ++i) {
        const QString name = cdList->fieldAt(i).fieldName();
        if (!m_setup.columns.contains(name))
            grdData->setColumnVisible(name, false);
    }
    QHeaderView *header = grdData->view()->header();
    int place = 0;
    for (const QString &field : m_setup.columns) {
        const int column = grdData->columnOfField(field);
        if (column >= 0)
            header->moveSection(header->visualIndex(column), place++);
    }
    grdData->restoreLayout();
}

void TfmDetailListTab::UpdateButtons()
{
    const bool open = cdList->isActive() && cdList->state() == morvane::db::DataSetState::Browse;
    const bool rows = open && !cdList->isEmpty();
    btnAdd->setEnabled(CanEdit && open);
    btnDelete->setEnabled(btnAdd->isEnabled() && rows);
    if (btnCopy)
        btnCopy->setEnabled(btnAdd->isEnabled() && rows);
    if (btnEdit)
        btnEdit->setEnabled(btnAdd->isEnabled() && rows);
    pnlButtons->setVisible(CanEdit);
}

void TfmDetailListTab::RefreshKeepPosition()
{
    if (cdList->isActive())
        RefreshGridKeepPosition(grdData);
    UpdateButtons();
}

QString TfmDetailListTab::DeleteQuestion() const
{
    return msg(u"msgSureToDeleteRecord"_s);
}

QString TfmDetailListTab::CaptionOf(const QString &command) const
{
    return msg(command + u"..."_s);
}

void TfmDetailListTab::addInDialog()
{
    if (!btnAdd->isEnabled())
        return;
    TfrmEditTemplate *dialog = Dialog();
    dialog->dsMainEdit->setDataSet(cdList);
    AddGridRecord(dialog, CaptionOf(u"Add"_s), grdData, [this] { UpdateButtons(); });
    dialog->dsMainEdit->setDataSet(nullptr);
}

void TfmDetailListTab::EditRecord()
{
    if (!btnEdit || !btnEdit->isEnabled())
        return;
    TfrmEditTemplate *dialog = Dialog();
    dialog->dsMainEdit->setDataSet(cdList);
    BeforeDialog();
    EditGridRecord(
        dialog, CaptionOf(u"Edit"_s), grdData, [this] { UpdateButtons(); }, false);
    dialog->dsMainEdit->setDataSet(nullptr);
}

void TfmDetailListTab::CopyRecord()
{
    if (!btnCopy || !btnCopy->isEnabled())
        return;
    TfrmEditTemplate *dialog = Dialog();
    dialog->dsMainEdit->setDataSet(cdList);
    BeforeDialog();
    CopyGridRecord(
        dialog, CaptionOf(u"Copy"_s), grdData, [this] { UpdateButtons(); }, false, true);
    dialog->dsMainEdit->setDataSet(nullptr);
}

void TfmDetailListTab::DeleteRecords()
{
    if (btnDelete->isEnabled())
        DeleteGridRecords(grdData, DeleteQuestion());
}

void TfmDetailListTab::addPicked(const QList<QVariantMap> &picked, const QString &idField,
                                 const QString &dictionaryTable, bool skipHeld)
{
    std::set<qint64> held;
    if (skipHeld) {
        const morvane::db::Field &id = cdList->field(idField);
        for (int row = 0; row < cdList->rowCount(); ++row)
            held.insert(cdList->valueAt(row, id.index()).toLongLong());
    }
    for (const QVariantMap &values : picked) {
        const qint64 id = values.value(u"id"_s).toLongLong();
        if (id <= 0 || (skipHeld && held.count(id)))
            continue;
        if (m_connection
                .scalar(u"SELECT COUNT(*) FROM "_s + dictionaryTable + u" WHERE id = :id"_s, {{u"id"_s, id}})
                .toLongLong() == 0)
            continue;
        cdList->append();
        cdList->field(idField).setValue(id);
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.key() != u"id")
                if (morvane::db::Field *f = cdList->findField(it.key()))
                    f->setValue(it.value());
        }
        cdList->post();
        held.insert(id);
    }
}

bool TfmDetailListTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdData->view() && event->type() == QEvent::KeyPress) {
        if (HandleTabGridKey(static_cast<QKeyEvent *>(event), grdData, btnDelete,
                             [this] { guarded([this] { RefreshKeepPosition(); }); }))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
