/*
 * Lists the groups and users granted on one record and lets the user toggle, add and delete those
 * grants. A host calls SetRightsTable first, which builds the query, then SetSubject for each
 * record, which binds the id and opens or refreshes cdRight. Clicks on a flag go through
 * ToggleRight, while the add command takes its grantee from the registered picker and its targets
 * from HostGrid, not from the record shown. Changes are written through dmAdmin and dmModify, and
 * UpdateButtons then settles what is enabled. The virtual methods let a descendant redirect the
 * same flow to another table or data type.
 */
#include "RightsFrame.h"

#include "AdminDataModule.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DbError.h"
#include "Error.h"
#include "ListColumns.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "RecordTables.h"
#include "RegistryRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

// Not owned here. While it is null, AddRight ends without granting.
IGranteePicker *granteePicker = nullptr;

// A group (public or private) or a user, by the row's ImageIndex.
QPixmap granteeImage(const DataSet &list, int row)
{
    // A list without ImageIndex gets image 0, the same as a group whose IsPrivate is 0.
    const morvane::db::Field *image = list.findField(u"ImageIndex"_s);
    return GranteeImage(image ? list.valueAt(row, image->index()).toInt() : 0);
}

// Reads the row being painted, which need not be the dataset's current row. A cell with no source
// row, or a list without the field, gives an invalid QVariant, whose text is empty and so equals
// no flag.
QVariant rowValue(const morvane::grid::CellDrawInfo &cell, const QString &field)
{
    const DataSet *ds = cell.grid->dataSet();
    const morvane::db::Field *f = ds && cell.sourceRow >= 0 ? ds->findField(field) : nullptr;
    return f ? ds->valueAt(cell.sourceRow, f->index()) : QVariant();
}

} // namespace

void SetGranteePicker(IGranteePicker *picker)
{
    granteePicker = picker;
}

IGranteePicker *GranteePicker()
{
    return granteePicker;
}

// Returned by reference so that the registering section can assign to it; the static inside is
// built on the first call.
std::function<void(qint64 contactId)> &RightsContactNavigation()
{
    static std::function<void(qint64)> navigation;
    return navigation;
}

// Copies the navigation function, so a later registration does not reach tabs that already exist.
// The connection is also taken here, which is why dmConnection should be set up before a tab is
// made.
TfmSubjectRights::TfmSubjectRights(QWidget *parent)
    : QWidget(parent), OnGotoContact(RightsContactNavigation())
{
    // This runs after construction and so reaches a descendant's Retranslate. The direct call at
    // the end of the constructor stops at this class's version.
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    setObjectName(u"fmSubjectRights"_s);
    cdRight = new DataSet(this);
    cdRight->setObjectName(u"cdRight"_s);
    if (dmConnection)
        cdRight->setConnection(&dmConnection->ADOConnection());
    cdRight->addField(u"id"_s, morvane::db::FieldType::Integer);
    // The row is deleted in the database before it leaves the list. WriteTable is asked at that
    // moment, so a descendant's table is the one used.
    cdRight->beforeDelete = [this](DataSet &ds) {
        dmModify->DeleteRecordSql(WriteTable(), ds, msg(u"msgCantDeleteAccessRight"_s));
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grdRights = new morvane::grid::DataGrid(this);
    grdRights->setObjectName(u"grdRights"_s);
    grdRights->setKeyField(u"id"_s);
    grdRights->setGroupPanelVisible(false);
    grdRights->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmSubjectRights\\grdRights"_s);
    // The stripe is applied first and the text colour after it, so a user's row stays navy on
    // either stripe.
    grdRights->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        if (cell.sourceRow >= 0 && rowValue(cell, u"IsUser"_s).toString() == u"1")
            style.textColor = QColor(0, 0, 128);
    });
    grdRights->view()->installEventFilter(this);
    layout->addWidget(grdRights, 1);

    pnlButtons = new QWidget(this);
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnSetRight = new TWebStyleButton(pnlButtons);
    btnSetRight->setObjectName(u"btnSetRight"_s);
    btnDeleteRight = new TWebStyleButton(pnlButtons);
    btnDeleteRight->setObjectName(u"btnDeleteRight"_s);
    buttons->addWidget(btnSetRight);
    buttons->addWidget(btnDeleteRight);
    buttons->addStretch(1);
    layout->addWidget(pnlButtons);

    pmGrid = new QMenu(this);
    btnGotoRightsContact = pmGrid->addAction(QString());
    pmGrid->setDefaultAction(btnGotoRightsContact);
    grdRights->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area this position is in viewport coordinates, so the viewport has to map it. A
    // host that has emptied the menu gets no popup.
    connect(grdRights->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!pmGrid->actions().isEmpty())
            pmGrid->popup(grdRights->view()->viewport()->mapToGlobal(pos));
    });
    connect(btnGotoRightsContact, &QAction::triggered, this, [this] {
        // A row without a positive Contact_id, such as a group's grant, leads nowhere.
        const morvane::db::Field *contact =
            cdRight->isActive() ? cdRight->findField(u"Contact_id"_s) : nullptr;
        if (contact && contact->asInteger() > 0 && OnGotoContact)
            OnGotoContact(contact->asInteger());
    });
    // A double click repeats the menu's default action, but only while the host has left that
    // action in the menu.
    connect(grdRights, &morvane::grid::GridControl::nodeDoubleClicked, this, [this] {
        if (btnGotoRightsContact->isEnabled() && pmGrid->actions().contains(btnGotoRightsContact))
            btnGotoRightsContact->trigger();
    });
    // The clicked column's field name decides what is toggled, so clicking a name changes nothing
    // and just updates the buttons.
    connect(grdRights->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (CanEdit)
            ToggleRight(grdRights->fieldNameOfColumn(index.column()));
        else
            UpdateButtons();
    });
    connect(grdRights, &morvane::grid::GridControl::focusedRowChanged, this,
            &TfmSubjectRights::UpdateButtons);
    connect(btnSetRight, &QAbstractButton::clicked, this, morvane::guarded([this] { AddRight(); }));
    connect(btnDeleteRight, &QAbstractButton::clicked, this, morvane::guarded([this] { DeleteRights(); }));
    Retranslate();
    UpdateButtons();
}

// The grid is a child widget and lives until the base destructor runs, so its layout can still be
// stored here.
TfmSubjectRights::~TfmSubjectRights()
{
    grdRights->storeLayout();
}

void TfmSubjectRights::Retranslate()
{
    btnSetRight->setText(msg(u"Add..."_s));
    btnDeleteRight->setText(msg(u"Delete..."_s));
    btnGotoRightsContact->setText(msg(u"Go to contact..."_s));
}

// Must come before SetSubject, because the list is not opened while its SQL is empty. It also
// turns CanEdit on, so a host that wants the tab read-only has to clear CanEdit after this call.
void TfmSubjectRights::SetRightsTable(const QString &table)
{
    m_rightsTable = CheckRightsTable(table);
    CanEdit = true;
    cdRight->setSql(ListSql());
}

// A grant holds either a group or a user, so each half of the UNION joins one of them and the
// ORDER BY sorts both together by name. ImageIndex is IsPrivate for a group (0 or 1) and 2 for a
// user. A table name can't be a query parameter, so it is put into the text, and CheckRightsTable
// has to accept it first. ToggleRight needs the key and flag columns selected here.
QString TfmSubjectRights::ListSql() const
{
    const QString &t = m_rightsTable;
    const QString columns = t + u".id, "_s + t + u".Contact_id, "_s + t + u".Group_id, "_s + t +
                            u".Subj_id, "_s + t + u".CanRead, "_s + t + u".CanWrite, "_s;
    return u"SELECT "_s + columns +
           u"xr_Group.Name AS Name, '0' AS IsUser, xr_Group.IsPrivate AS ImageIndex FROM "_s + t +
           u" INNER JOIN xr_Group ON "_s + t + u".Group_id = xr_Group.id WHERE "_s + t +
           u".Subj_id = :Subj_id UNION SELECT "_s + columns +
           u"xr_Contact.Name AS Name, '1' AS IsUser, 2 AS ImageIndex FROM "_s + t +
           u" INNER JOIN xr_Contact ON "_s + t + u".Contact_id = xr_Contact.id WHERE "_s + t +
           u".Subj_id = :Subj_id ORDER BY Name"_s;
}

void TfmSubjectRights::SetListParams()
{
    cdRight->setParam(u"Subj_id"_s, m_subjectId);
}

// The parameter is set before the list is opened or refreshed, so that the query runs for the new
// record.
void TfmSubjectRights::SetSubject(qint64 subjectId)
{
    m_subjectId = subjectId;
    SetListParams();
    openList();
    UpdateButtons();
}

void TfmSubjectRights::openList()
{
    if (cdRight->sql().isEmpty())
        return;
    if (cdRight->isActive()) {
        RefreshGridKeepPosition(grdRights);
        return;
    }
    cdRight->open();
    // Attaching the dataset and laying out the columns happens once, after the first opening;
    // later subjects reuse both and keep the user's layout.
    if (grdRights->dataSet() != cdRight) {
        grdRights->setDataSet(cdRight);
        TListLayout layout;
        // The image column is bound to IsUser but is drawn from ImageIndex, which therefore stays
        // in the list as an inner column.
        layout.columns = {{u"IsUser", nullptr, TColumnShow::Image, granteeImage},
                          {u"Name", u"Contact/Group"},
                          {u"CanWrite", u"CanWrite", TColumnShow::Flag},
                          {u"CanRead", u"CanRead", TColumnShow::Flag}};
        layout.inner = {u"ImageIndex", u"DataType"};
        layout.inListedOrder = true;
        ShowListColumns(*grdRights, layout);
    }
}

void TfmSubjectRights::RefreshKeepPosition()
{
    if (cdRight->isActive())
        RefreshGridKeepPosition(grdRights);
    UpdateButtons();
}

// Adding needs an open, non-empty host list as well as CanEdit, since grants go to the host's
// rows. Deleting needs all of that and at least one grant. Call this after anything that changes
// the row, the host list or CanEdit: AddRight and DeleteRights use the enabled state of their
// buttons as their own precondition.
void TfmSubjectRights::UpdateButtons()
{
    const DataSet *host = HostGrid ? HostGrid->dataSet() : nullptr;
    const bool canAdd =
        HostGrid && CanEdit && cdRight->isActive() && host && host->isActive() && !host->isEmpty();
    btnSetRight->setEnabled(canAdd);
    btnDeleteRight->setEnabled(canAdd && !cdRight->isEmpty());
    // The whole strip disappears when neither command is possible, leaving its space to the grid.
    pnlButtons->setVisible(btnSetRight->isEnabled() || btnDeleteRight->isEnabled());
    const morvane::db::Field *contact =
        cdRight->isActive() && !cdRight->isEmpty() ? cdRight->findField(u"Contact_id"_s) : nullptr;
    btnGotoRightsContact->setEnabled(contact && contact->asInteger() > 0);
}

// Works on the current row of cdRight and keeps one rule: write is never on without read. From
// read 0, write 0, a click on write gives 1 and 1, and a second click gives 1 and 0. From 1 and 1,
// a click on read gives 0 and 0.
void TfmSubjectRights::ToggleRight(const QString &fieldName)
{
    if (!CanEdit || !cdRight->isActive() || cdRight->isEmpty())
        return;
    const bool write = fieldName.compare(u"CanWrite"_s, Qt::CaseInsensitive) == 0;
    const bool read = fieldName.compare(u"CanRead"_s, Qt::CaseInsensitive) == 0;
    if (!write && !read) {
        UpdateButtons();
        return;
    }
    // Any stored value other than 1 counts as off, so the arithmetic below sees only 0 or 1.
    int canRead = cdRight->field(u"CanRead"_s).asInteger() == 1 ? 1 : 0;
    int canWrite = cdRight->field(u"CanWrite"_s).asInteger() == 1 ? 1 : 0;
    if (write) {
        canWrite = 1 - canWrite;
        if (canWrite)
            canRead = 1;
    } else if (canRead && canWrite) {
        // Taking read away alone would leave write on without it, so both go.
        canRead = canWrite = 0;
    } else {
        canRead = 1 - canRead;
    }
    const QVariant groupId = cdRight->field(u"Group_id"_s).value();
    const QVariant userId = cdRight->field(u"Contact_id"_s).value();
    const QVariant subject = cdRight->field(u"Subj_id"_s).value();
    // A group id that is null or not positive is passed as null, which marks the grant as a
    // user's.
    dmAdmin->UpdateRight(WriteTable(), subject, groupId.toLongLong() > 0 ? groupId : QVariant(), userId,
                         canRead, canWrite, DataType());
    RefreshKeepPosition();
}

// The result is compared with 2, and less than that counts as lacking full access. It is asked per
// target, because the user may have different rights on each selected record.
int TfmSubjectRights::TargetRight(qint64 targetId) const
{
    return dmAdmin->GetRecordRight(m_rightsTable, targetId, CurrentUserId);
}

// Picks one grantee, asks for the level and grants it on the host's rows. Yes gives read and
// write, No gives read only, and any other answer cancels the command.
void TfmSubjectRights::AddRight()
{
    if (!btnSetRight->isEnabled() || !dmAdmin)
        return;
    dmAdmin->RefreshUserLists(dmMain ? dmMain->ContactChangeTick : 0);
    DataSet &grantees = *dmAdmin->qrAdmUserAndGroup;
    // Private groups are never grantees of a record.
    grantees.setFilter(u"ImageIndex<>1"_s);
    grantees.setFiltered(true);
    // The grantee list belongs to dmAdmin and is shared, so the filter has to come off on every
    // way out, including an early return or an exception.
    struct Unfilter
    {
        DataSet &list;
        TfmSubjectRights *tab;
        ~Unfilter()
        {
            list.setFiltered(false);
            list.setFilter(QString());
            tab->UpdateButtons();
        }
    } unfilter{grantees, this};

    if (!granteePicker || !granteePicker->PickGrantee(grantees) || grantees.isEmpty())
        return;
    const int answer =
        MessageDlgEx(msg(u"msgSetFullAccessRights"_s), mtInformation, {mbYes, mbNo, mbCancel}, 0, mbYes);
    if (answer != mrYes && answer != mrNo)
        return;
    const int canWrite = answer == mrYes ? 1 : 0;
    // The picker leaves the list on the chosen row. Its id becomes either the group or the user,
    // and the other one stays null.
    const bool isUser = grantees.field(u"isUser"_s).asString() == u"1";
    const QVariant granteeId = grantees.field(u"id"_s).value();
    addGrant(isUser ? QVariant() : granteeId, isUser ? granteeId : QVariant(), canWrite);
}

// Grants read, and write if asked, on each target and then reports the ones skipped. With 10
// targets, 3 without full access and 2 already granted, 5 grants are inserted and the message
// speaks of 5 out of 10.
void TfmSubjectRights::addGrant(const QVariant &groupId, const QVariant &userId, int canWrite)
{
    DataSet *host = HostGrid->dataSet();
    // Targets: the focused row, or every selected row when there are several (a group row
    // stands for its rows).
    QModelIndexList nodes;
    if (HostGrid->selectedCount() > 1)
        nodes = HostGrid->selectedNodes();
    else if (HostGrid->focusedNode().isValid())
        nodes << HostGrid->focusedNode();
    const morvane::db::Field *hostId = host->findField(u"id"_s);
    QList<qint64> ids;
    std::set<qint64> seen;
    for (const QModelIndex &node : std::as_const(nodes)) {
        for (int row : HostGrid->sourceRowsUnder(node)) {
            const qint64 id = hostId ? host->valueAt(row, hostId->index()).toLongLong() : 0;
            // A group row and a row beneath it can both be selected, so repeated ids are dropped
            // while the order is kept. Rows without a positive id are skipped.
            if (id > 0 && seen.insert(id).second)
                ids << id;
        }
    }

    int total = 0, lacking = 0, already = 0;
    {
        // One transaction for the whole command: a failure leaves no grant behind.
        morvane::db::Transaction transaction(dmConnection->ADOConnection());
        for (qint64 id : std::as_const(ids)) {
            // Moves the host list to the record being granted; an id no longer found there is left
            // out of the total.
            if (!host->locate(u"id"_s, id))
                continue;
            ++total;
            // The right on the record is checked first, so a target is counted under one reason
            // only, even if the grant exists too.
            if (TargetRight(id) < 2)
                ++lacking;
            else if (dmAdmin->GrantExists(WriteTable(), id, groupId, userId, 1, canWrite, DataType()))
                ++already;
            else
                dmAdmin->InsertRight(WriteTable(), id, groupId, userId, 1, canWrite, DataType());
        }
        // Reached only when every insert has gone through; an exception in the loop leaves without
        // committing.
        transaction.commit();
    }
    RefreshKeepPosition();
    if (lacking + already == 0)
        return;
    QString text =
        morvane::i18n::msgFormat(u"msgCantSetAccessRightforXforYObjects"_s, lacking + already, total) +
        u'\n' + msg(u"Reason:"_s);
    if (lacking)
        text += u'\n' + morvane::i18n::msgFormat(u"msgNotHaveFullAccessRight"_s, lacking);
    if (already)
        text += u'\n' + morvane::i18n::msgFormat(u"msgAlreadyHaveRights"_s, already);
    MessageDlgEx(text, mtWarning, {mbOK}, 0, mbOK);
}

// The confirmation defaults to No, so pressing Enter at once deletes nothing. Several selected
// rows are deleted together, otherwise the current one; each removal from cdRight passes through
// its beforeDelete handler.
void TfmSubjectRights::DeleteRights()
{
    if (!btnDeleteRight->isEnabled())
        return;
    if (MessageDlgEx(msg(u"msgDoYouWishToDeleteAccessRights"_s), mtConfirmation, {mbYes, mbNo}, 0, mbNo) !=
        mrYes)
        return;
    if (dmAdmin)
        dmAdmin->RefreshUserLists(dmMain ? dmMain->ContactChangeTick : 0);
    // An abort: DeleteRecordSql has shown why the row stays; anything else is shown here.
    morvane::runGuarded([this] {
        if (grdRights->selectedCount() > 1)
            grdRights->deleteSelection();
        else if (!cdRight->isEmpty())
            cdRight->remove();
    });
    AfterDelete();
    UpdateButtons();
}

void TfmSubjectRights::AfterDelete()
{
    // A user may have lost sight of the record.
    if (!CurrentUserIsAdmin && HostGrid)
        RefreshGridKeepPosition(HostGrid);
}

// Installed on the grid's view, so these keys arrive here first; returning true keeps the view
// from handling them as well.
bool TfmSubjectRights::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdRights->view() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is ignored, so Delete on the numeric keypad works like the main key.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier && key->key() == Qt::Key_F5) {
            RefreshKeepPosition();
            return true;
        }
        if (mods == Qt::ControlModifier && key->key() == Qt::Key_A) {
            grdRights->selectAll();
            return true;
        }
        // Going through the button means a disabled button ignores the key, and errors take the
        // same guarded path as a click.
        if (mods == Qt::NoModifier && key->key() == Qt::Key_Delete) {
            btnDeleteRight->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
