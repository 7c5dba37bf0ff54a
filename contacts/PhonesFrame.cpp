/*
 * Shows and edits the phone numbers of one contact or company, with a data set for each kind and a
 * single grid that switches between them. ShowPhones sets the kind and the rights, ShowSubject
 * reloads the matching list, and bindGrid changes the grid's list only when it holds another one.
 * Edits run through a shared dialog bound to the current list, whose hooks pass saving and
 * deleting to TdmModify. Dialling goes through one dialer registered for the whole program, and
 * the dial button stays hidden until it is connected.
 */
#include "PhonesFrame.h"

#include "CallCenterDm.h"
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Error.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "ModifyDataModule.h"
#include "PhonesFrameEdit.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "TabControls.h"
#include "Translator.h"
#include "WebButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

// Held without ownership and never deleted here. Whoever registers a dialer must set null before
// destroying it.
IPhoneDialer *phoneDialer = nullptr;

} // namespace

void SetPhoneDialer(IPhoneDialer *dialer)
{
    phoneDialer = dialer;
}

IPhoneDialer *PhoneDialer()
{
    return phoneDialer;
}

TfmPhones::TfmPhones(morvane::db::Connection &connection, TdmModify &modify, TdmCallCenter &callCenter,
                     QWidget *parent)
    : QWidget(parent), m_connection(connection), m_modify(modify), m_callCenter(callCenter)
{
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    setObjectName(u"fmPhones"_s);
    for (int kind = 0; kind < 2; ++kind) {
        const TdmCallCenter::PhoneKind &names = callCenter.Kind(kind);
        auto *list = new DataSet(this);
        list->setObjectName(kind == 0 ? u"cdContactPhones"_s : u"cdCompanyPhones"_s);
        list->setConnection(&connection);
        list->setKeyField(u"id"_s);
        // %1 is the phone table and %2 the owner's key field, which also names the parameter that
        // ShowSubject fills. The LEFT JOIN keeps numbers that have no type.
        list->setSql(u"SELECT p.id, p.Phone, p.PhoneType_id, p.OptimizedPhone, p.%2, t.Name AS PhoneTypeName "
                     u"FROM %1 p LEFT JOIN xr_PhoneType t ON t.id = p.PhoneType_id WHERE p.%2 = :%2 "
                     u"ORDER BY p.id"_s.arg(names.phoneTable, names.keyField));
        // The normalised number is computed anew at each post, before the record is saved, so it
        // can't lag behind Phone. The table name is captured by value because the hook outlives
        // this loop.
        list->beforePost = [this, table = names.phoneTable](DataSet &ds) {
            ds.field(u"OptimizedPhone"_s).setValue(NormalisePhone(ds.field(u"Phone"_s).asString()));
            m_modify.SaveRecordSql(table, ds);
        };
        list->beforeDelete = [this, table = names.phoneTable](DataSet &ds) {
            m_modify.DeleteRecordSql(table, ds, QString());
        };
        // The index is the kind itself, which List() relies on: 0 for contacts, 1 for companies.
        m_lists[static_cast<size_t>(kind)] = list;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grdData = new morvane::grid::DataGrid(this);
    grdData->setObjectName(u"grdData"_s);
    grdData->setKeyField(u"id"_s);
    grdData->setGroupPanelVisible(false);
    grdData->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A key of its own: the interests grid, whose columns differ, kept its layout under the old one.
    grdData->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmPhones\\grdData"_s);
    grdData->setCellStyleHook(GetGridStripeColor);
    grdData->view()->installEventFilter(this);
    layout->addWidget(grdData, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    AddTabButton(buttons, this, this, btnAdd, u"btnAdd"_s, &TfmPhones::AddPhone);
    AddTabButton(buttons, this, this, btnCopy, u"btnCopy"_s, &TfmPhones::CopyPhone);
    AddTabButton(buttons, this, this, btnEdit, u"btnEdit"_s, &TfmPhones::EditPhone);
    AddTabButton(buttons, this, this, btnDelete, u"btnDelete"_s, &TfmPhones::DeletePhones);
    AddTabButton(buttons, this, this, btnDial, u"btnDial"_s, &TfmPhones::Dial);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Going through the button keeps a double-click from opening the dialog on a record the user
    // may not edit.
    connect(grdData, &morvane::grid::GridControl::nodeDoubleClicked, this, [this] {
        if (btnEdit->isEnabled())
            btnEdit->click();
    });
    connect(grdData, &morvane::grid::GridControl::focusedRowChanged, this, &TfmPhones::UpdateButtons);
    Retranslate();
    UpdateButtons();
}

TfmPhones::~TfmPhones()
{
    // No list is bound until the first ShowSubject, so before that there is no layout to store.
    if (grdData->dataSet())
        grdData->storeLayout();
}

void TfmPhones::Retranslate()
{
    btnAdd->setText(msg(u"Add..."_s));
    btnCopy->setText(msg(u"Copy..."_s));
    btnEdit->setText(msg(u"Edit..."_s));
    btnDelete->setText(msg(u"Delete..."_s));
    btnDial->setText(msg(u"Dial..."_s));
}

TfrmPhonesEdit *TfmPhones::PhoneDialog()
{
    return SharedTabDialog<TfrmPhonesEdit>(m_connection, this);
}

void TfmPhones::ShowPhones(int kind, qint64 subjectId, bool canWrite, bool isWorker)
{
    // Checked before anything changes, because List() uses m_kind as an array index without a
    // check of its own.
    if (kind != 0 && kind != 1)
        throw morvane::Error(u"Unknown phone owner kind"_s);
    m_kind = kind;
    m_isWorker = isWorker;
    CanEdit = canWrite;
    // Comes last, since it reads the kind to choose the list and, through UpdateButtons, the write
    // right.
    ShowSubject(subjectId);
}

void TfmPhones::ShowSubject(qint64 subjectId)
{
    m_subjectId = subjectId;
    DataSet *list = List();
    // Closed before the parameter changes, so that open() runs the query for the new subject.
    // Calling this again with the same id reloads the list.
    list->close();
    list->setParam(m_callCenter.Kind(m_kind).keyField, subjectId);
    list->open();
    // PhoneTypeName is not tagged for saving, as it comes from the joined type table and not from
    // the phone table.
    for (const QString &name :
         {u"Phone"_s, u"PhoneType_id"_s, u"OptimizedPhone"_s, m_callCenter.Kind(m_kind).keyField})
        list->field(name).setTag(ftSave);
    list->field(u"Phone"_s).setRequired(true);
    bindGrid();
    UpdateButtons();
}

void TfmPhones::bindGrid()
{
    DataSet *list = List();
    // Moving between subjects of one kind keeps the grid as it is, with the columns as the user
    // has them.
    if (grdData->dataSet() == list)
        return;
    // The outgoing layout must be stored before setDataSet replaces its columns.
    if (grdData->dataSet())
        grdData->storeLayout();
    list->field(u"Phone"_s).setTranslatedLabel(morvane::i18n::translation(u"Phone"_s));
    list->field(u"OptimizedPhone"_s).setTranslatedLabel(morvane::i18n::translation(u"Optimized phone"_s));
    list->field(u"PhoneTypeName"_s).setTranslatedLabel(morvane::i18n::translation(u"Phone type"_s));
    grdData->setDataSet(list);
    for (const QString &hidden : {u"id"_s, u"PhoneType_id"_s, m_callCenter.Kind(m_kind).keyField})
        grdData->setColumnVisible(hidden, false);
    // Comes after binding and hiding, as the saved layout needs the columns in place.
    grdData->restoreLayout();
}

void TfmPhones::UpdateButtons()
{
    const DataSet *list = List();
    const bool open = list->isActive();
    const bool rows = open && !list->isEmpty();
    // An id of 0 or less, such as the initial -1, means there is no record for a phone to belong
    // to. Copy, Edit and Delete build on this result and also need a row.
    btnAdd->setEnabled(CanEdit && open && m_subjectId > 0);
    btnCopy->setEnabled(btnAdd->isEnabled() && rows);
    btnEdit->setEnabled(btnAdd->isEnabled() && rows);
    btnDelete->setEnabled(btnAdd->isEnabled() && rows);
    // Does not depend on CanEdit, so a user who may only read can still dial. The connection is
    // looked at only when this method runs.
    btnDial->setVisible(rows && phoneDialer && phoneDialer->IsConnected());
}

void TfmPhones::RefreshKeepPosition()
{
    if (List()->isActive())
        RefreshGridKeepPosition(grdData);
    UpdateButtons();
}

void TfmPhones::AddPhone()
{
    if (!btnAdd->isEnabled())
        return;
    TfrmPhonesEdit *dialog = PhoneDialog();
    DataSet *list = List();
    dialog->dsMainEdit->setDataSet(list);
    list->append();
    // The dialog has no control for the owner, so the new row gets its key here, before it can be
    // posted.
    list->field(m_callCenter.Kind(m_kind).keyField).setValue(m_subjectId);
    EditGridRecord(
        dialog, msg(u"Add..."_s), grdData, [this] { UpdateButtons(); }, false);
    // The dialog is shared, so it is released from this list after use. EditPhone and CopyPhone do
    // the same.
    dialog->dsMainEdit->setDataSet(nullptr);
}

void TfmPhones::EditPhone()
{
    if (!btnEdit->isEnabled())
        return;
    TfrmPhonesEdit *dialog = PhoneDialog();
    dialog->dsMainEdit->setDataSet(List());
    EditGridRecord(
        dialog, msg(u"Edit..."_s), grdData, [this] { UpdateButtons(); }, false);
    dialog->dsMainEdit->setDataSet(nullptr);
}

void TfmPhones::CopyPhone()
{
    if (!btnCopy->isEnabled())
        return;
    TfrmPhonesEdit *dialog = PhoneDialog();
    dialog->dsMainEdit->setDataSet(List());
    CopyGridRecord(
        dialog, msg(u"Copy..."_s), grdData, [this] { UpdateButtons(); }, false, true);
    dialog->dsMainEdit->setDataSet(nullptr);
}

void TfmPhones::DeletePhones()
{
    if (btnDelete->isEnabled())
        DeleteGridRecords(grdData, msg(u"msgSureToDeleteRecord"_s));
}

void TfmPhones::Dial()
{
    // Tested again because the connection may have dropped since the button was last updated.
    if (!phoneDialer || !phoneDialer->IsConnected()) {
        MessageDlgEx(msg(u"ccCallCenterConnectionLost"_s), mtError, {mbOK}, 0, mbOK);
        return;
    }
    const DataSet *list = List();
    if (!list->isActive() || list->isEmpty())
        return;
    // Prefers the normalised number and falls back to the number as typed when that field is
    // empty.
    QString number = list->field(u"OptimizedPhone"_s).asString();
    if (number.isEmpty())
        number = list->field(u"Phone"_s).asString();
    // Kind 1 gives 3, a company, whatever m_isWorker says. Kind 0 gives 1 for a worker and 2 for
    // any other contact.
    const int kind = m_kind == 1 ? 3 : m_isWorker ? 1 : 2;
    phoneDialer->OpenDialFrame(0, kind, m_subjectId, number, -1);
}

bool TfmPhones::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdData->view() && event->type() == QEvent::KeyPress) {
        // Only a key that the helper has handled stops here; the rest go on to the grid.
        if (HandleTabGridKey(static_cast<QKeyEvent *>(event), grdData, btnDelete,
                             [this] { RefreshKeepPosition(); }))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
