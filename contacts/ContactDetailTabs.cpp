// The "History" area of the contacts section: the tabs of the current contact's related records.
#include "ContactPersonFrame.h"

#include "AddInfoFrame.h"
#include "CallCenterDm.h"
#include "ConnectionDataModule.h"
#include "ContactDetailQueries.h"
#include "ContactPersonDict.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "DateFormat.h"
#include "DefaultRightFrame.h"
#include "Error.h"
#include "Field.h"
#include "FileFrame.h"
#include "InterestFrame.h"
#include "LinkedMessageTab.h"
#include "ListLayouts.h"
#include "LocalizedDialogs.h"
#include "LoyaltyFrame.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "PhonesFrame.h"
#include "PlanFrame.h"
#include "PluginDataModule.h"
#include "PluginInterface.h"
#include "RBCalendar.h"
#include "RichFrame.h"
#include "RightsFrame.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "SharedSettings.h"
#include "SourceFrame.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// The object name is what SelectDetailPage looks a page up by, so it must match the entry in
// DetailPageNames. Later code adds its widgets through sheet->layout() and in places casts that to
// QVBoxLayout, so the layout has to be made here and stay of that type.
TWebTabSheet *detailSheet(TWebPageControl *pages, const char *name)
{
    auto *sheet = new TWebTabSheet(pages);
    sheet->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    return sheet;
}

// The button gets its parent here because its row is still a free layout at this point; the row
// joins the page after its buttons are in.
TWebStyleButton *tabButton(QWidget *parent, QBoxLayout *layout, const char *name)
{
    auto *button = new TWebStyleButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

// Serves both the captions of DayIndex and the label of the selected day, so that a date reads the
// same in both.
QString dateText(QDate date)
{
    return morvane::i18n::formatDate(u"dd.mm.yyyy"_s, date);
}

// Guards the reading of the current record: a null set, an empty one and one in any state other
// than Browse, such as during an edit, all give false.
bool browsingWithRows(const DataSet *ds)
{
    return ds && ds->state() == DataSetState::Browse && !ds->isEmpty();
}

} // namespace

// Makes the sheets and those contents that the frame owns from the start: the three plain lists,
// the groups and the dates. The frames of most other pages are made by RefreshDetails when their
// page is first shown, so a page that is not opened costs no query.
void TfmContact::buildDetails()
{
    pcDetails = new TWebPageControl(pnlDetails->content());
    pcDetails->setObjectName(u"pcDetails"_s);
    auto *layout = new QVBoxLayout(pnlDetails->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcDetails);
    tsTask = detailSheet(pcDetails, "dTask");
    tsProject = detailSheet(pcDetails, "dProject");
    tsGroup = detailSheet(pcDetails, "dGroup");
    tsDateEvent = detailSheet(pcDetails, "dDateEvent");
    tsSource = detailSheet(pcDetails, "dSource");
    tsInvoices = detailSheet(pcDetails, "dInvoices");
    tsMarketingEvent = detailSheet(pcDetails, "dMarketingEvent");
    tsLoyalty = detailSheet(pcDetails, "dLoyalty");
    tsPlan = detailSheet(pcDetails, "dPlan");
    tsInterest = detailSheet(pcDetails, "dInterest");
    tsProfile = detailSheet(pcDetails, "dProfile");
    tsFile = detailSheet(pcDetails, "dFile");
    tsDescription = detailSheet(pcDetails, "dDescription");
    tsAccess = detailSheet(pcDetails, "dAccess");
    tsDefaultAccess = detailSheet(pcDetails, "dDefaultAccess");
    // Without a maker there is no e-mail page, which is why RefreshDetails tests tsEmail itself
    // before comparing it with the active page.
    if (LinkedMessageTabMaker())
        tsEmail = detailSheet(pcDetails, "dEmail");
    tsPhones = detailSheet(pcDetails, "dPhones");
    grdTask = listTab(tsTask, "grdTask", u"\\Software\\Morvane\\CRM\\fmContact\\grdTask"_s, cdTask);
    grdSales = listTab(tsProject, "grdSales", u"\\Software\\Morvane\\CRM\\fmContact\\grdSales"_s, cdSale);
    grdInvoice =
        listTab(tsInvoices, "grdInvoice", u"\\Software\\Morvane\\CRM\\fmSales\\grdInvoice"_s, cdInvoice);
    // Dates are stored as text: typed, the tabs show them as every other list does.
    for (const QString &name : {u"StartDateTime"_s, u"EndDateTime"_s})
        cdTask->addField(name, morvane::db::FieldType::DateTime);
    // The typed fields are added after listTab, since that is where the data set behind the
    // pointer is created.
    cdSale->addField(u"StartDate"_s, morvane::db::FieldType::DateTime);
    for (const QString &name : {u"InvoiceDate"_s, u"PaymentDate"_s})
        cdInvoice->addField(name, morvane::db::FieldType::DateTime);
    buildGroupsTab();
    buildEventsTab();
    buildDatesTab();
    pcDetails->SetActivePage(tsGroup);
    // Connected after the first page is chosen, so that choosing it during construction does not
    // start a refresh from here. Afterwards each change of page has to refresh, because
    // RefreshDetails fills just the active page and the one now shown may still hold another
    // contact's records.
    connect(pcDetails, &TCustomWebPageControl::OnChange, this, [this] {
        morvane::runGuarded([this] { RefreshDetails(); });
        UpdateButtons();
    });
}

// The position in this list is the page number SelectDetailPage takes: 0 is dTask, 2 is dGroup, 16
// is dPhones. A new name put in the middle would shift the numbers after it, and one added at the
// end moves the first plug-in page from 17 to 18.
const QStringList &TfmContact::DetailPageNames()
{
    // Pages not built yet keep their places, so that the later ones keep their numbers.
    static const QStringList names = {
        u"dTask"_s,     u"dProject"_s,        u"dGroup"_s,       u"dDateEvent"_s, u"dSource"_s,
        u"dInvoices"_s, u"dMarketingEvent"_s, u"dLoyalty"_s,     u"dPlan"_s,      u"dInterest"_s,
        u"dProfile"_s,  u"dFile"_s,           u"dDescription"_s, u"dAccess"_s,    u"dDefaultAccess"_s,
        u"dEmail"_s,    u"dPhones"_s};
    return names;
}

// Turns a page number into a sheet and activates it. The result is true when that sheet is the
// active one afterwards; a negative number, an unknown page or a hidden tab gives false and leaves
// the active page as it was.
bool TfmContact::SelectDetailPage(int index)
{
    if (!pcDetails || index < 0)
        return false;
    // Past the end of the list value() returns an empty string, which below marks the number as
    // that of a plug-in page.
    const QString name = DetailPageNames().value(index);
    // Pages with names outside the list are numbered on from its size, in tab order. With 17
    // names, index 18 is the second such page: the first compares 17 with 18 and raises the
    // counter, the second matches.
    int plugin = int(DetailPageNames().size());
    TWebTabSheet *page = nullptr;
    for (int i = 0; i < pcDetails->GetPageCount() && !page; ++i) {
        TWebTabSheet *sheet = pcDetails->GetPage(i);
        // The order of the operands matters: the counter moves on just for sheets that are not in
        // the list, because && skips plugin++ for the others.
        if (name.isEmpty() ? !DetailPageNames().contains(sheet->objectName()) && plugin++ == index
                           : sheet->objectName() == name)
            page = sheet;
    }
    if (!page || !page->TabVisible())
        return false;
    pcDetails->SetActivePage(page);
    // Asked again rather than assumed, so the caller learns whether the page control really made
    // the change.
    return pcDetails->ActivePage() == page;
}

// Creates the data set into the caller's member through the reference. Grid and data set are not
// joined here: RefreshDetails does that after the first opening, when there are columns to lay
// out.
morvane::grid::DataGrid *TfmContact::listTab(TWebTabSheet *sheet, const char *gridName,
                                             const QString &layoutKey, DataSet *&list)
{
    list = new DataSet(this);
    list->setReadOnly(true);
    auto *grid = new morvane::grid::DataGrid(sheet);
    grid->setObjectName(QString::fromLatin1(gridName));
    grid->setRegistryPath(layoutKey);
    grid->setCellStyleHook(GetGridStripeColor);
    sheet->layout()->addWidget(grid);
    return grid;
}

void TfmContact::buildGroupsTab()
{
    cdContactGroups = new DataSet(this);
    cdContactGroups->setObjectName(u"cdContactGroups"_s);
    cdContactGroups->setReadOnly(true);
    // A private group is listed for its owner alone, so another user does not learn that the
    // contact is in it. Both parameters and the connection are set by RefreshDetails before each
    // opening.
    cdContactGroups->setSql(
        u"select g.id, g.Name, g.IsPrivate from xr_Group g,xr_ContactInGroup pg "
        u"where pg.group_id= g.id and pg.Contact_id = :Contact_id and ((g.IsPrivate = 0) or "
        u"(g.Owner_id = :user_id)) order by g.Name"_s);
    grdGroup = new morvane::grid::DataGrid(tsGroup);
    grdGroup->setObjectName(u"grdGroup"_s);
    grdGroup->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmContact\\grdGroup"_s);
    grdGroup->setCellStyleHook(GetGridStripeColor);
    // Lets eventFilter take the Delete key from the grid's view, which is the widget that receives
    // it.
    grdGroup->view()->installEventFilter(this);
    tsGroup->layout()->addWidget(grdGroup);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnDeleteFromGroup = tabButton(tsGroup, buttons, "btnDeleteFromGroup");
    static_cast<QVBoxLayout *>(tsGroup->layout())->addLayout(buttons);
    connect(btnDeleteFromGroup, &QPushButton::clicked, this,
            morvane::guarded([this] { RemoveFromGroups(); }));
}

// Builds two views of the same data set, the calendar and the list, of which ShowDatesAsList shows
// one at a time. lnkDatesView stays without text here; refreshDates takes the empty text as the
// sign that no view has been chosen yet.
void TfmContact::buildDatesTab()
{
    auto *page = static_cast<QVBoxLayout *>(tsDateEvent->layout());
    lblDayCaption = new QLabel(tsDateEvent);
    lblDayCaption->setObjectName(u"lblDayCaption"_s);
    lblDayCaption->setWordWrap(true);
    page->addWidget(lblDayCaption);
    // The calendar shows as many months as whole 135-pixel steps of its host fit, 1 to 10 each way.
    auto *calHost = new QWidget(tsDateEvent);
    calHost->setObjectName(u"calHost"_s);
    calHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    calDates = new TRBCalendar(calHost);
    calDates->setObjectName(u"calDates"_s);
    calDates->SetDayWidth(22);
    calDates->SetDayHeight(18);
    // The calendar sits in its host without a layout, so eventFilter has to size and place it
    // whenever the host is resized.
    calHost->installEventFilter(this);
    calDates->SelectionKind = skSingleDay;
    calDates->SelectionColor = QColor(0xD7, 0xD7, 0xFF);
    calDates->SelectionTextColor = Qt::black;
    calDates->CustomCellsDraw = true;
    // Looks in DayIndex at the time of the call, so a rebuilt index counts as soon as the months
    // are updated. A date of 5 March 1990 has the key 305 and marks 5 March in every year.
    calDates->SetOnMark([this](QDate day, bool &marked) { marked = DayIndex.count(ContactDayKey(day)) > 0; });
    // Marked days navy with white bold numbers; the selected day in its colour, today framed.
    calDates->OnCellDraw = [this](QDate day, bool selected, bool marked, bool, QPainter &p, QRect cell) {
        // Bold is set both ways, so a bold font left in the painter by a marked day does not carry
        // over to the next cell.
        QFont f = p.font();
        f.setBold(marked);
        p.setFont(f);
        // Marked is tested before selected: a selected day that has a date keeps its navy cell, on
        // which the white number can be read.
        if (marked) {
            p.fillRect(cell, QColor(0, 0, 128));
            p.setPen(Qt::white);
        } else if (selected) {
            p.fillRect(cell, calDates->SelectionColor);
        }
        p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
        if (day == QDate::currentDate()) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            // A one-pixel outline drawn by drawRect extends one pixel beyond the rectangle's width
            // and height; the smaller rectangle keeps the frame inside the cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    };
    // Runs when the selection changes: the label follows the day, and CalendarDayChosen then moves
    // the data set to it and updates caption and buttons.
    calDates->OnSelectionChange = [this] {
        QDate day;
        lblSelectedDay->setText(calDates->GetSelectedDate(day) ? dateText(day) : QString());
        CalendarDayChosen();
    };
    page->addWidget(calHost, 1);
    grdDates = new morvane::grid::DataGrid(tsDateEvent);
    grdDates->setObjectName(u"grdDates"_s);
    grdDates->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmContact\\grdDates"_s);
    grdDates->setCellStyleHook(GetGridStripeColor);
    grdDates->hide();
    page->addWidget(grdDates, 1);
    lblSelectedDay = new QLabel(tsDateEvent);
    lblSelectedDay->setObjectName(u"lblSelectedDay"_s);
    lnkDatesView = new QLabel(tsDateEvent);
    lnkDatesView->setObjectName(u"lnkDatesView"_s);
    lnkDatesView->setTextFormat(Qt::RichText);
    // The list's visibility is the state of the switch, so there is no separate flag to keep in
    // step.
    connect(lnkDatesView, &QLabel::linkActivated, this, [this] { ShowDatesAsList(!grdDates->isVisible()); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblSelectedDay);
    buttons->addWidget(lnkDatesView);
    buttons->addStretch(1);
    btnAddDate = tabButton(tsDateEvent, buttons, "btnAddDate");
    btnEditDate = tabButton(tsDateEvent, buttons, "btnEditDate");
    btnDeleteDate = tabButton(tsDateEvent, buttons, "btnDeleteDate");
    page->addLayout(buttons);
    connect(btnAddDate, &QPushButton::clicked, this, morvane::guarded([this] { AddDate(); }));
    connect(btnEditDate, &QPushButton::clicked, this, morvane::guarded([this] { EditDate(); }));
    connect(btnDeleteDate, &QPushButton::clicked, this, morvane::guarded([this] { DeleteDates(); }));
    connect(grdDates, &morvane::grid::GridControl::nodeDoubleClicked, this,
            morvane::guarded([this] { EditDate(); }));
    // Moving through the list changes the caption as a day chosen in the calendar does. The
    // calendar's selection is left alone. The find is skipped without a valid date, since end()
    // already means an empty caption.
    connect(grdDates, &morvane::grid::GridControl::focusedRowChanged, this, [this] {
        const DataSet *dates = grdDates->dataSet();
        const QDate shown =
            browsingWithRows(dates) ? dates->field(u"ContactDate"_s).asDateTime().date() : QDate();
        const auto caption = shown.isValid() ? DayIndex.find(ContactDayKey(shown)) : DayIndex.end();
        lblDayCaption->setText(caption == DayIndex.end() ? QString() : caption->second);
    });
    // The date a new row takes: the selected day, today without one.
    if (dmMain) {
        // Hands the calendar's choice to the data module without it knowing the calendar; an
        // invalid date says that no day is selected.
        dmMain->SelectedContactDate = [this] {
            QDate day;
            return calDates->GetSelectedDate(day) ? day : QDate();
        };
    }
}

// The calendar's host is hidden rather than the calendar itself, so that the list gets its space
// in the layout. The link names the view it leads to, not the one shown.
void TfmContact::ShowDatesAsList(bool list)
{
    grdDates->setVisible(list);
    calDates->parentWidget()->setVisible(!list);
    lnkDatesView->setText(u"<a href=\"#\">"_s + msg(list ? u"ShowAsCalendar"_s : u"ShowAsList"_s) +
                          u"</a>"_s);
}

// Gives the ids an action applies to: several selected rows as they are, otherwise the current
// record. With rows 4 and 9 selected the result is both; with none or one selected and the record
// on 7 it is 7. Outside browsing, what the grid returned stands, which may be nothing.
QVariantList TfmContact::selectedIds(morvane::grid::DataGrid *grid, DataSet *list) const
{
    QVariantList ids = grid->keysOfNodes(grid->selectedNodes());
    if (ids.size() <= 1 && browsingWithRows(list))
        ids = {list->field(u"id"_s).value()};
    return ids;
}

// Handles two watched widgets, the calendar's host and the view of the groups grid, and passes on
// to the base class whatever it does not consume.
bool TfmContact::eventFilter(QObject *watched, QEvent *event)
{
    if (calDates && watched == calDates->parentWidget() && event->type() == QEvent::Resize) {
        const QSize size = calDates->parentWidget()->size();
        // A month never narrower than its days need.
        const int across = std::max(135, calDates->MonthWidth());
        const int down = std::max(135, calDates->MonthHeight());
        // Whole months only: with a month width of 160 a host of 600 pixels gets 600 / 160 = 3
        // months across, and one of 100 pixels gets 0, which the clamp raises to 1.
        calDates->SetMonthsInWidth(std::clamp(size.width() / across, 1, 10));
        calDates->SetMonthsInHeight(std::clamp(size.height() / down, 1, 10));
        calDates->move(0, 0);
    }
    // The groups tab's Delete takes the contact out of the groups; the contact stays.
    if (grdGroup && watched == grdGroup->view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        if (btnDeleteFromGroup->isEnabled())
            morvane::runGuarded([this] { RemoveFromGroups(); });
        // The key is consumed even when the button is disabled, so that it cannot reach another
        // handler of Delete. With a modifier held the event goes on to the base class.
        return true;
    }
    return TfmInnerTemplate::eventFilter(watched, event);
}

// Takes the current contact out of the selected groups: collect the groups, check whether the
// removal is allowed, ask, remove, then reload what shows memberships. The steps up to the answer
// change nothing, so the method can return from each of them.
void TfmContact::RemoveFromGroups()
{
    DataSet *list = grdData->dataSet();
    if (!browsingWithRows(list) || !browsingWithRows(cdContactGroups))
        return;
    const qint64 contact = list->field(u"id"_s).asLargeInt();
    const bool worker = list->field(u"isWorker"_s).asInteger() == 1;
    const QVariantList groups = selectedIds(grdGroup, cdContactGroups);
    QList<bool> shared;
    QList<qint64> ids;
    const morvane::db::Field &id = cdContactGroups->field(u"id"_s);
    const morvane::db::Field &isPrivate = cdContactGroups->field(u"IsPrivate"_s);
    // Goes through the loaded rows rather than the selected keys, because the check also needs to
    // know whether each group is private. ids and shared grow together, and a key that is no
    // longer in the list is left out.
    for (int row = 0; row < cdContactGroups->rowCount(); ++row) {
        if (!groups.contains(cdContactGroups->valueAt(row, id.index())))
            continue;
        ids << cdContactGroups->valueAt(row, id.index()).toLongLong();
        shared << (cdContactGroups->valueAt(row, isPrivate.index()).toInt() != 1);
    }
    // The refusal is a message key, empty when the removal may go on. It is checked before the
    // question, so a user is not asked to confirm something he may not do.
    const QString refusal = GroupRemovalRefusal(worker, shared, CurrentUserIsAdmin, CanWrite);
    if (!refusal.isEmpty()) {
        MessageDlgEx(msg(refusal), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    if (MessageDlgEx(msg(u"msgDoYouWantToDelContactFromGroup"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) !=
        mrYes)
        return;
    RemoveContactFromGroups(dmConnection->ADOConnection(), contact, ids);
    // Cleared before the reload, because the selected nodes stand for groups the contact has just
    // left and selectedIds would return their keys.
    grdGroup->view()->clearSelection();
    RefreshForced = true;
    RefreshContactList();
    RefreshDetails();
    RefreshGridKeepPosition(tlGroups);
    UpdateButtons();
}

// Loads the dates of the contact and brings data set, index, calendar, caption and buttons into
// line. For the same contact the selected day and the current record are kept where possible; for
// another one the day starts at today.
void TfmContact::refreshDates(qint64 contactId)
{
    DataSet *dates = dmMain->cdContactDateByPerson;
    QDate day;
    // A day picked on another contact's dates is no day of this one's: the calendar starts at today.
    if (!calDates->GetSelectedDate(day) || contactId != m_datesContact) {
        calDates->GoToToday();
        calDates->SetSelection(QDate::currentDate(), QDate::currentDate());
    }
    // Remembered so that the next refresh of the same contact, for instance after a save, keeps
    // the day the user has picked.
    m_datesContact = contactId;
    // Taken before close(), to find the same record again once the set is reopened.
    const QVariant current =
        dates->isActive() && !dates->isEmpty() ? dates->field(u"id"_s).value() : QVariant();
    dates->close();
    dates->setParam(u"Contact_id"_s, contactId);
    dmMain->Open(*dates);
    // The set belongs to the data module and the grid to this tab; they are joined at the first
    // refresh and stay so.
    if (grdDates->dataSet() != dates)
        grdDates->setDataSet(dates);
    if (current.isValid())
        dates->locate(u"id"_s, current);
    std::vector<TContactDateRow> rows;
    const morvane::db::Field &date = dates->field(u"ContactDate"_s);
    const morvane::db::Field &type = dates->field(u"ContactDateTypeName"_s);
    const morvane::db::Field &description = dates->field(u"Description"_s);
    // Reads by row number, so the record found by locate stays current. The rows go on in the
    // order of the data set, which must be by date for the captions to come out right.
    for (int row = 0; row < dates->rowCount(); ++row)
        rows.push_back({dates->valueAt(row, date.index()).toDate(),
                        dates->valueAt(row, type.index()).toString(),
                        dates->valueAt(row, description.index()).toString()});
    // The new index has to be in place before the months are updated, as marking the days reads
    // it.
    DayIndex = BuildContactDayIndex(rows, dateText);
    calDates->UpdateMonths(false);
    calDates->update();
    lblSelectedDay->setText(calDates->GetSelectedDate(day) ? dateText(day) : QString());
    if (lnkDatesView->text().isEmpty())
        ShowDatesAsList(false);
    // Comes last because it needs the open set and the new index; a row on the selected day takes
    // precedence over the record located above.
    CalendarDayChosen();
}

// Brings the current record, the caption and the buttons into line with the selected day. The
// caption is looked up for the record that is current afterwards, so when no row has the chosen
// date it still describes the record the buttons act on.
void TfmContact::CalendarDayChosen()
{
    DataSet *dates = dmMain ? dmMain->cdContactDateByPerson : nullptr;
    QDate day;
    if (dates && dates->isActive() && calDates->GetSelectedDate(day)) {
        const morvane::db::Field &date = dates->field(u"ContactDate"_s);
        for (int row = 0; row < dates->rowCount(); ++row) {
            // Compares the full date including the year, unlike the marking, which goes by month
            // and day.
            if (dates->valueAt(row, date.index()).toDate() == day) {
                // Record numbers start at 1, row numbers at 0.
                dates->setRecNo(row + 1);
                break;
            }
        }
    }
    const bool rows = browsingWithRows(dates);
    const QDate shown = rows ? dates->field(u"ContactDate"_s).asDateTime().date() : QDate();
    const auto caption = shown.isValid() ? DayIndex.find(ContactDayKey(shown)) : DayIndex.end();
    lblDayCaption->setText(caption == DayIndex.end() ? QString() : caption->second);
    updateDetailButtons();
}

void TfmContact::AddDate()
{
    // One dialog serves adding and editing. It is made at the first use and bound to the data set
    // before each showing.
    if (!DateDialog)
        DateDialog = new TfrmContactDateEdit(window());
    DataSet *dates = dmMain->cdContactDateByPerson;
    DateDialog->dsMainEdit->setDataSet(dates);
    if (!AddGridRecord(DateDialog, msg(u"Add date"_s), grdDates, [this] { updateDetailButtons(); }))
        return;
    // Read before RefreshDetails, which reopens the set and may leave another record current.
    const QDate added = dates->field(u"ContactDate"_s).asDateTime().date();
    RefreshDetails();
    // The refresh keeps the day selected earlier, so the new date is selected after it;
    // CalendarDayChosen then finds its row.
    calDates->SetSelection(added, added);
    CalendarDayChosen();
}

void TfmContact::EditDate()
{
    DataSet *dates = dmMain->cdContactDateByPerson;
    if (!browsingWithRows(dates))
        return;
    if (!DateDialog)
        DateDialog = new TfrmContactDateEdit(window());
    DateDialog->dsMainEdit->setDataSet(dates);
    const QDate before = dates->field(u"ContactDate"_s).asDateTime().date();
    const bool saved = EditGridRecord(
        DateDialog, msg(u"Edit date"_s), grdDates, [this] { updateDetailButtons(); }, !CanWrite);
    // Read while the edited record is still current, before the refresh. After a cancelled dialog
    // the date is the one from before, so the calendar goes to the record that was looked at in
    // either case.
    const QDate after = saved ? dates->field(u"ContactDate"_s).asDateTime().date() : before;
    if (saved)
        RefreshDetails();
    // The date may lie in a month the calendar does not show at present, so the month is brought
    // up before the day is selected.
    calDates->GoToMonth(after);
    calDates->SetSelection(after, after);
    CalendarDayChosen();
}

void TfmContact::DeleteDates()
{
    DataSet *dates = dmMain->cdContactDateByPerson;
    if (!browsingWithRows(dates))
        return;
    if (MessageDlgEx(msg(u"msgDoYouWantToDelThisDate"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) != mrYes)
        return;
    // In the calendar view usually nothing is selected in the hidden grid, and the current record
    // is the one deleted.
    const QVariantList ids = selectedIds(grdDates, dates);
    morvane::db::Connection &db = dmConnection->ADOConnection();
    {
        // The deletions of several dates form one transaction, and the block ends it before
        // RefreshDetails reads the table again.
        morvane::db::Transaction transaction(db);
        for (const QVariant &id : ids)
            db.exec(u"delete from xr_ContactDate where id = :id"_s, {{u"id"_s, id}});
        transaction.commit();
    }
    grdDates->view()->clearSelection();
    RefreshDetails();
    UpdateButtons();
}

// Sets the buttons of the dates and groups tabs from the state of the data sets and the user's
// rights, then those of the events tab. It can be called before the tabs are built, hence the test
// of btnAddDate.
void TfmContact::updateDetailButtons()
{
    if (!btnAddDate)
        return;
    const DataSet *dates = dmMain ? dmMain->cdContactDateByPerson : nullptr;
    const bool open = dates && dates->isActive() && dates->state() == DataSetState::Browse;
    // The right to add is taken from btnDelete, so that button must have its current state before
    // this runs.
    btnAddDate->setEnabled(btnDelete->isEnabled() && open);
    // Editing is not tied to CanWrite here, because EditDate passes its negation on to the dialog
    // call.
    btnEditDate->setEnabled(open && !dates->isEmpty());
    // Builds on the button set two lines above: if that is enabled the set is open, so dates is
    // not null when it is asked for rows.
    btnDeleteDate->setEnabled(btnAddDate->isEnabled() && !dates->isEmpty());
    const bool groupsOpen = browsingWithRows(cdContactGroups);
    // A private group current in the group tree allows removal to a user without CanWrite;
    // RemoveFromGroups still checks the groups picked on the tab.
    const bool privateSelected = tlGroups->dataSet() && tlGroups->dataSet()->isActive() &&
                                 !tlGroups->dataSet()->isEmpty() &&
                                 tlGroups->dataSet()->field(u"IsPrivate"_s).asInteger() == 1;
    btnDeleteFromGroup->setEnabled(groupsOpen && (CanWrite || privateSelected));
    updateEventButtons();
}

// Shows the current contact on the active page. The caption is updated first and in every case,
// while the page is left as it is when the contact list is not in Browse state, so an edit in
// progress does not trigger a reload. A page's frame is made on first use, set up once and then
// told the contact on each refresh.
void TfmContact::RefreshDetails()
{
    const DataSet *list = grdData->dataSet();
    const bool rows = list && list->isActive() && !list->isEmpty();
    QString caption = u' ' + msg(u"History:"_s) + u' ';
    if (rows)
        caption += list->field(u"Name"_s).asString();
    pnlDetails->setCaption(caption);
    if (!pcDetails || !list || !dmMain || list->state() != DataSetState::Browse)
        return;
    // With an empty contact list the id is 0, and the pages are still refreshed with it, so that
    // they do not keep the records of the contact shown before. The tests for a >= 1 below turn
    // editing off in that case.
    const qint64 a = rows ? list->field(u"id"_s).asLargeInt() : 0;
    const bool worker = rows && list->field(u"isWorker"_s).asInteger() == 1;
    // A plug-in's page is filled by its plug-in.
    if (dmPlugin && grdData->dataSet() &&
        dmPlugin->RefreshPluginPage(psbContact, *grdData->dataSet(), grdData, pcDetails))
        return;
    QWidget *page = pcDetails->ActivePage();
    morvane::db::Connection &db = dmConnection->ADOConnection();
    // Reopens a list tab with a new query. The connection and text are set while the set is
    // closed, and the old parameters are cleared because their number varies: :Contact_id and
    // :NoAccess are bound for some users and settings and not for others.
    const auto openList = [&](morvane::grid::DataGrid *grid, DataSet *ds, const TDetailQuery &query) {
        ds->close();
        ds->setConnection(&db);
        ds->setSql(query.sql);
        ds->clearParams();
        for (auto it = query.params.begin(); it != query.params.end(); ++it)
            ds->setParam(it.key(), it.value());
        ds->open();
        // True at the first opening alone. The columns are laid out after the set is open and
        // joined to the grid; later refreshes leave them as the user has arranged them.
        if (grid->dataSet() != ds) {
            grid->setDataSet(ds);
            ShowListColumns(*grid, ContactTabLayout(grid->objectName()));
        }
    };
    if (page == tsTask) {
        openList(grdTask, cdTask, ContactTasksQuery(a, CurrentUserIsAdmin, CurrentUserId));
    } else if (page == tsProject) {
        openList(
            grdSales, cdSale,
            ContactSalesQuery(a, CurrentUserIsAdmin, CurrentUserId, SharedSettings.ShowAllSalesInDetail));
    } else if (page == tsInvoices) {
        openList(grdInvoice, cdInvoice, ContactInvoicesQuery(a, CurrentUserIsAdmin, CurrentUserId));
    } else if (page == tsMarketingEvent) {
        refreshEvents(a);
    } else if (page == tsSource || page == tsLoyalty || page == tsPlan || page == tsInterest) {
        // A reference to the member itself, so the frame made below is kept in fmSource,
        // fmLoyalty, fmPlan or fmInterest and found there at the next refresh.
        TfmDetailListTab *&tab = page == tsSource    ? fmSource
                                 : page == tsLoyalty ? fmLoyalty
                                 : page == tsPlan    ? fmPlan
                                                     : fmInterest;
        if (!tab) {
            if (page == tsSource)
                tab = new TfmSource(db, *dmModify, page);
            else if (page == tsLoyalty)
                tab = new TfmLoyalty(db, *dmModify, page);
            else if (page == tsPlan)
                tab = new TfmPlan(db, *dmModify, page);
            else
                tab = new TfmInterest(db, *dmModify, page);
            page->layout()->addWidget(tab);
            tab->SetSubjectTable(page == tsSource    ? u"xr_ContactSource"_s
                                 : page == tsLoyalty ? u"xr_ContactLoyalty"_s
                                 : page == tsPlan    ? u"xr_ContactPlan"_s
                                                     : u"xr_ContactProductInterest"_s);
        }
        // Set on each refresh and not just at creation, as it depends on the contact as well as on
        // the right.
        tab->CanEdit = a >= 1 && CanWrite;
        tab->ShowSubject(a);
    } else if (page == tsGroup) {
        cdContactGroups->close();
        cdContactGroups->setConnection(&db);
        cdContactGroups->setParam(u"Contact_id"_s, a);
        cdContactGroups->setParam(u"user_id"_s, CurrentUserId);
        cdContactGroups->open();
        if (grdGroup->dataSet() != cdContactGroups) {
            grdGroup->setDataSet(cdContactGroups);
            ShowListColumns(*grdGroup, ContactTabLayout(grdGroup->objectName()));
        }
    } else if (page == tsDateEvent) {
        refreshDates(a);
    } else if (page == tsDescription) {
        if (a >= 1)
            ShowDescriptionTab(tsDescription, u"xr_contact"_s, a);
    } else if (page == tsProfile) {
        if (!fmAddInfo) {
            fmAddInfo = new TfmAddInfo(db, *dmModify, tsProfile);
            tsProfile->layout()->addWidget(fmAddInfo);
            fmAddInfo->SetSubjectTable(u"xr_ContactInfo"_s, 2);
        }
        fmAddInfo->CanEdit = a >= 1 && CanWrite;
        fmAddInfo->ShowSubject(int(a));
    } else if (page == tsFile) {
        if (!fmFile) {
            fmFile = new TfmFile(db, *dmModify, tsFile);
            tsFile->layout()->addWidget(fmFile);
            fmFile->SetSubjectTable(u"xr_FileInContact"_s);
        }
        fmFile->CanEdit = a >= 1 && CanWrite;
        fmFile->ShowSubject(a);
    } else if (page == tsAccess) {
        if (!fmRights) {
            fmRights = new TfmSubjectRights(tsAccess);
            tsAccess->layout()->addWidget(fmRights);
            fmRights->SetRightsTable(u"xr_admContactRight"_s);
            fmRights->HostGrid = grdData;
        }
        fmRights->CanEdit = CanWrite && a >= 1;
        fmRights->SetSubject(a);
    } else if (page == tsDefaultAccess) {
        if (!fmDefaultRights) {
            lblDefaultRightsNote = new QLabel(tsDefaultAccess);
            lblDefaultRightsNote->setObjectName(u"lblDefaultRightsNote"_s);
            lblDefaultRightsNote->setWordWrap(true);
            lblDefaultRightsNote->setContentsMargins(6, 4, 6, 4);
            lblDefaultRightsNote->hide();
            // The label is the context object, so the connection ends with it. The text is made
            // again from the key in msgKey, since a translated text could not be turned into
            // another language.
            connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged,
                    lblDefaultRightsNote, [label = lblDefaultRightsNote] {
                        const QString key = label->property("msgKey").toString();
                        label->setText(key.isEmpty() ? QString() : msg(key));
                    });
            tsDefaultAccess->layout()->addWidget(lblDefaultRightsNote);
            fmDefaultRights = new TfmDefaultRights(tsDefaultAccess);
            tsDefaultAccess->layout()->addWidget(fmDefaultRights);
            fmDefaultRights->ResetSection();
            fmDefaultRights->HostGrid = grdData;
        }
        // Goes by its own rule instead of CanWrite alone: a user may be allowed to set his own
        // default rights.
        fmDefaultRights->CanEdit = DefaultRightsEditable(worker, a);
        const QString note = DefaultRightsNote(worker, a);
        // The note is a key: it reads again in the language the interface switches to.
        lblDefaultRightsNote->setProperty("msgKey", note);
        lblDefaultRightsNote->setText(note.isEmpty() ? QString() : msg(note));
        lblDefaultRightsNote->setVisible(!note.isEmpty());
        fmDefaultRights->SetSubject(a);
    } else if (tsEmail && page == tsEmail) {
        if (!fmLinkedMessage) {
            fmLinkedMessage = LinkedMessageTabMaker()(tsEmail);
            tsEmail->layout()->addWidget(fmLinkedMessage->Widget());
            fmLinkedMessage->SetLinkTable(u"xr_ContactInMessage"_s);
        }
        fmLinkedMessage->LoadMessages(a);
    } else if (page == tsPhones) {
        // The phones frame needs the call centre module. Without it the page stays empty, and the
        // frame is made at a later refresh once the module is there.
        if (!fmPhones && dmCallCenter) {
            fmPhones = new TfmPhones(db, *dmModify, *dmCallCenter, tsPhones);
            tsPhones->layout()->addWidget(fmPhones);
        }
        if (fmPhones)
            fmPhones->ShowPhones(0, a, CanWrite, worker);
    }
    updateDetailButtons();
}

// Default rights exist for workers alone. An administrator needs CanWrite and a contact; another
// user needs the setting, and may then change his own record whatever CanWrite says. With the
// setting on, user 5 may edit contact 5 but not contact 6.
bool TfmContact::DefaultRightsEditable(bool worker, qint64 contactId) const
{
    if (!worker)
        return false;
    if (CurrentUserIsAdmin)
        return contactId >= 1 && CanWrite;
    return SharedSettings.UserCanSetDefaultRights && contactId == CurrentUserId;
}

// Returns the message key that explains why the page is read-only, or an empty string. The order
// decides which reason is given: not a worker comes first, then whether the setting is off for
// everybody or the record is another user's. An administrator gets no note about a worker, even
// where he cannot edit.
QString TfmContact::DefaultRightsNote(bool worker, qint64 contactId) const
{
    if (!worker)
        return u"msgYouCanChangeDefRightsOnlyForUsers"_s;
    if (CurrentUserIsAdmin || DefaultRightsEditable(worker, contactId))
        return {};
    return SharedSettings.UserCanSetDefaultRights ? u"msgYouCanChangeDefRightsOnlyForYourSelf"_s
                                                  : u"msgOnlyAdminCanChangeDefaultRights"_s;
}

// Describes the contacts to report on twice, as an SQL condition and as a readable caption.
// Several selected rows are taken as they are, otherwise the current record; without records both
// parts are empty.
TfmContact::TReportFilter TfmContact::ReportFilter() const
{
    const DataSet *list = grdData->dataSet();
    if (!browsingWithRows(list))
        return {};
    QVariantList ids = grdData->keysOfNodes(grdData->selectedNodes());
    if (ids.size() <= 1)
        ids = {list->field(u"id"_s).value()};
    QStringList idTexts, names;
    const morvane::db::Field &id = list->field(u"id"_s);
    const morvane::db::Field &name = list->field(u"Name"_s);
    for (const QVariant &wanted : ids) {
        // Finds the name that belongs to the id. Both texts are added together, so condition and
        // caption list the same contacts in the same order, and an id that is not among the loaded
        // rows is left out of both.
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->valueAt(row, id.index()) == wanted) {
                // Converted to a number first, so nothing but digits gets into the condition,
                // which is put together as text without parameters.
                idTexts << QString::number(wanted.toLongLong());
                names << u'\'' + list->valueAt(row, name.index()).toString() + u'\'';
                break;
            }
        }
    }
    // For the ids 3 and 8 named Ann and Bob, in English, the condition is xr_Contact.id in (3,8)
    // and the caption Contact: 'Ann' or 'Bob'.
    return {u"xr_Contact.id in ("_s + idTexts.join(u',') + u')',
            msg(u"Contact:"_s) + u' ' + names.join(u' ' + msg(u"or"_s) + u' ')};
}
