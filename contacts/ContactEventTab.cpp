// The contacts section's campaigns tab: the campaigns whose audience holds the contact, the
// contacts added to a picked campaign, removed from it and their responses toggled; each change
// has the campaign recount its audience.
#include "ContactPersonFrame.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "Error.h"
#include "EventMembers.h"
#include "Field.h"
#include "GridSelection.h"
#include "ListColumns.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

// A null pointer, a closed list and an open list without rows all give false, so callers can test
// once and then read fields of the current row.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

// With restricted set, the added rights clause limits the rows to campaigns the user has rights
// to. It needs a further parameter besides :Detail_id, which refreshEvents binds.
QString eventMembersSql(bool restricted)
{
    QString sql =
        u"SELECT xr_EventMember.id, xr_EventMember.MarketingEvent_id, xr_EventMember.HasResponse, "
        u"xr_MarketingEvent.Name AS EventName, xr_EventMember.Contact_id, "
        u"xr_MarketingEvent.Responsible_id FROM xr_EventMember INNER JOIN xr_MarketingEvent ON "
        u"xr_EventMember.MarketingEvent_id = xr_MarketingEvent.id WHERE xr_EventMember.Contact_id = "
        u":Detail_id"_s;
    if (restricted)
        sql += u" AND "_s + TdmAdmin::RightsClause(u"xr_MarketingEvent"_s, u"xr_admMarketingEventRight"_s);
    return sql;
}

// One layout serves both showing the columns and renaming their heads, so the two can't drift
// apart. It is built at the first call and kept.
const TListLayout &eventLayout()
{
    static const TListLayout layout{
        {{u"EventName", u"CampaignName"}, {u"HasResponse", u"HasResponce", TColumnShow::Flag}}, {}, {}, true};
    return layout;
}

} // namespace

// Expects tsMarketingEvent to carry a QVBoxLayout already, as the static_cast doesn't check.
// Buttons and menu actions get their texts later, from retranslateEventsTab.
void TfmContact::buildEventsTab()
{
    auto *layout = static_cast<QVBoxLayout *>(tsMarketingEvent->layout());
    grdMarketingEvent = new morvane::grid::DataGrid(tsMarketingEvent);
    grdMarketingEvent->setObjectName(u"grdMarketingEvent"_s);
    grdMarketingEvent->setKeyField(u"id"_s);
    grdMarketingEvent->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmCompany\\grdMarketingEvent"_s);
    grdMarketingEvent->setCellStyleHook(GetGridStripeColor);
    layout->addWidget(grdMarketingEvent);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnAddEvent = new TWebStyleButton(tsMarketingEvent);
    btnAddEvent->setObjectName(u"btnAddEvent"_s);
    btnDeleteEvent = new TWebStyleButton(tsMarketingEvent);
    btnDeleteEvent->setObjectName(u"btnDeleteEvent"_s);
    buttons->addWidget(btnAddEvent);
    buttons->addWidget(btnDeleteEvent);
    layout->addLayout(buttons);
    using namespace list_types;
    // The unrestricted text is only the starting query: refreshEvents sets the query again before
    // it opens the list. The fields marked Joined come from xr_MarketingEvent, while the list
    // writes to xr_EventMember.
    cdEventMember = MakeWrittenList(this, *dmModify, "cdEventMember", "xr_EventMember",
                                    "cmdMarketingCantDeleteEventMember", eventMembersSql(false),
                                    {{"Contact_id", Int, 0, true},
                                     {"MarketingEvent_id", Int, 0, true},
                                     {"HasResponse", Int},
                                     {"EventName", Str, 0, false, nullptr, Joined},
                                     {"Responsible_id", Int, 0, false, nullptr, Joined}});
    connect(btnAddEvent, &QPushButton::clicked, this, morvane::guarded([this] { AddToEvent(); }));
    connect(btnDeleteEvent, &QPushButton::clicked, this, morvane::guarded([this] { DeleteFromEvent(); }));
    // A single click toggles the response, but only in the HasResponse column. The column is found
    // by field name, not by position, so it may be moved.
    connect(grdMarketingEvent->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (grdMarketingEvent->fieldNameOfColumn(index.column())
                .compare(u"HasResponse"_s, Qt::CaseInsensitive) == 0)
            morvane::runGuarded([this] { ToggleEventResponse(); });
    });
    auto *menu = new QMenu(grdMarketingEvent);
    // An id of 0 stands for "no current row" and ends the action quietly, as does a GotoEvent
    // callback that was not set.
    miGotoEvent = menu->addAction(QString(), this, [this] {
        const qint64 id =
            hasRows(cdEventMember) ? cdEventMember->field(u"MarketingEvent_id"_s).asLargeInt() : 0;
        if (id > 0 && GotoEvent)
            GotoEvent(id);
    });
    miGotoEventResponsible = menu->addAction(QString(), this, [this] {
        const qint64 id = hasRows(cdEventMember) ? cdEventMember->field(u"Responsible_id"_s).asLargeInt() : 0;
        if (id > 0 && GotoContact)
            GotoContact(id);
    });
    grdMarketingEvent->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The action states are worked out just before the menu appears, since the current row may
    // have changed since the last update.
    connect(grdMarketingEvent->view(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &pos) {
                updateEventButtons();
                menu->popup(grdMarketingEvent->view()->viewport()->mapToGlobal(pos));
            });
    // Double-clicking goes through the menu action, so both ways to open a campaign obey the same
    // enabled state.
    connect(grdMarketingEvent, &morvane::grid::DataGrid::nodeDoubleClicked, this, [this] {
        if (miGotoEvent->isEnabled())
            miGotoEvent->trigger();
    });
}

// Reloads the list for one contact. An id below 1 leaves it closed, which empties the tab and
// makes updateEventButtons disable adding as well as deleting.
void TfmContact::refreshEvents(qint64 contactId)
{
    cdEventMember->disableControls();
    cdEventMember->close();
    // The query is chosen anew at each refresh, and the old parameters are dropped with it, so a
    // previous contact's id can't linger.
    cdEventMember->setSql(eventMembersSql(!CurrentUserIsAdmin));
    cdEventMember->clearParams();
    if (contactId >= 1) {
        cdEventMember->setParam(u"Detail_id"_s, contactId);
        // Despite its name, this parameter is the current user for the rights clause. The contact
        // being shown is Detail_id.
        if (!CurrentUserIsAdmin)
            cdEventMember->setParam(u"Contact_id"_s, CurrentUserId);
        OpenList(*dmConnection, *cdEventMember);
    }
    cdEventMember->enableControls();
    if (grdMarketingEvent->dataSet() != cdEventMember)
        grdMarketingEvent->setDataSet(cdEventMember);
    m_eventColumns.Show(*grdMarketingEvent, eventLayout());
}

// Does nothing until buildEventsTab has made the buttons, so it may be called before the tab
// exists.
void TfmContact::updateEventButtons()
{
    if (!btnAddEvent)
        return;
    const bool open = cdEventMember && cdEventMember->isActive();
    // Adding needs an open list but no rows: a contact in no campaign yet can still be put into
    // one.
    btnAddEvent->setEnabled(open && bool(PickEvent));
    btnDeleteEvent->setEnabled(hasRows(cdEventMember));
    // Reads the state just given to the delete button, so it must stay below that line.
    miGotoEvent->setEnabled(btnDeleteEvent->isEnabled() && bool(GotoEvent));
    miGotoEventResponsible->setEnabled(hasRows(cdEventMember) &&
                                       cdEventMember->field(u"Responsible_id"_s).asLargeInt() > 0);
}

void TfmContact::retranslateEventsTab()
{
    if (!btnAddEvent)
        return;
    tsMarketingEvent->SetCaption(msg(u"dMarketingEvent"_s));
    btnAddEvent->setText(msg(u"Add..."_s));
    btnDeleteEvent->setText(msg(u"Delete..."_s));
    miGotoEvent->setText(msg(u"Go to marketing event..."_s));
    miGotoEventResponsible->setText(msg(u"Go to responsible..."_s));
    if (grdMarketingEvent->dataSet())
        HeadListColumns(*grdMarketingEvent, eventLayout());
}

// Returns true only when contacts were handed over for adding. Backing out of the campaign choice
// or of the question changes nothing.
bool TfmContact::AddToEvent()
{
    updateEventButtons();
    if (!btnAddEvent->isEnabled())
        return false;
    const qint64 eventId = PickEvent();
    if (eventId < 1)
        return false;
    // Yes and No both add the contacts and differ only in the response flag stored with them;
    // Cancel adds none.
    const int answer = MessageDlgEx(msg(u"msgDoYouWantToSetResponceFlag"_s), mtConfirmation,
                                    {mbYes, mbNo, mbCancel}, 0, mbYes);
    if (answer != mrYes && answer != mrNo)
        return false;
    // The contacts: the selected rows (a group row stands for its rows), the focused one otherwise.
    DataSet *contacts = grdData->dataSet();
    if (!hasRows(contacts))
        return false;
    // The ids come from the contacts grid, not from this tab's grid, so several contacts can join
    // the campaign at once.
    const QVariantList ids = SelectedOrFocusedIds(*grdData, *contacts, u"id"_s);
    // One command, one transaction: a refused row leaves none of the others in the campaign.
    try {
        AddEventMembers(dmConnection->ADOConnection(), *cdEventMember, u"Contact_id"_s, ids, eventId,
                        answer == mrYes);
    } catch (...) {
        // The details are reloaded before the error travels on, so the tab shows what is stored
        // rather than a half-made change.
        RefreshDetails();
        throw;
    }
    if (RecountEvent)
        RecountEvent(eventId);
    RefreshDetails();
    return !ids.isEmpty();
}

bool TfmContact::DeleteFromEvent()
{
    updateEventButtons();
    if (!btnDeleteEvent->isEnabled())
        return false;
    // The campaign id is taken before deleting, because afterwards the current row is a different
    // one or there is none.
    const qint64 eventId = cdEventMember->field(u"MarketingEvent_id"_s).asLargeInt();
    const bool deleted = DeleteGridRecords(grdMarketingEvent, msg(u"msgDoYouWantToDeleteContactFromEvent"_s));
    if (deleted && RecountEvent)
        RecountEvent(eventId);
    updateEventButtons();
    return deleted;
}

// A stored 1 becomes 0 and any other number becomes 1, so repeated clicks alternate between the
// two. The row is posted before the recount is asked for.
void TfmContact::ToggleEventResponse()
{
    if (!hasRows(cdEventMember))
        return;
    morvane::db::Field &mark = cdEventMember->field(u"HasResponse"_s);
    cdEventMember->edit();
    mark.setValue(mark.asInteger() == 1 ? 0 : 1);
    cdEventMember->post();
    if (RecountEvent)
        RecountEvent(cdEventMember->field(u"MarketingEvent_id"_s).asLargeInt());
}
