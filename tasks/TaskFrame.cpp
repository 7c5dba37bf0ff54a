/*
 * Runs the tasks section: a list page and a schedule page over the one dataset dmTask->cdTask,
 * with tabs below for its current row. Dates, participant and options feed ReloadTasks, which
 * refills the dataset and, on the schedule page, the schedule. Edits go through the shared task
 * dialog or, unseen, through its hooks; a save that finishes a process step leads to follow-up
 * tasks. CanWrite belongs to the current row, so UpdateWriteRight must run after the row moves and
 * before buttons and tabs are refreshed. PeriodChanging mutes the filter editors while code sets
 * them.
 */
#include "TaskFrame.h"

#include "AddInfoFrame.h"
#include "AdminDataModule.h"
#include "ChapterReportFrame.h"
#include "Colors.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DateFormat.h"
#include "DbError.h"
#include "Error.h"
#include "Field.h"
#include "FileFrame.h"
#include "ListColumns.h"
#include "ListRoutines.h"
#include "LocalizedDialogs.h"
#include "MailComposer.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "PeriodPanel.h"
#include "PluginDataModule.h"
#include "RBTimeView.h"
#include "RBTimeViewItems.h"
#include "RegistryRoutines.h"
#include "ReportDataModule.h"
#include "RichFrame.h"
#include "RightsFrame.h"
#include "SectionRegistry.h"
#include "SectionRoutines.h"
#include "SectionWidgets.h"
#include "ServicePageControlRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "ServiceRoutinesTimeView.h"
#include "SharedSettings.h"
#include "TaskDataModule.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

// A QPointer turns null by itself when the frame is destroyed, so TaskFrame() does not hand out a
// dangling pointer. The constructor does not register the frame; SetTaskFrame does that.
QPointer<TfmTask> taskFrame;

// Day 0 of the schedule's time values, as in Delphi's TDateTime: the whole part counts days from
// here and the fraction is the part of the day. 31 December 1899 is day 1 and 1 January 1900 is
// day 2.
const QDate kDayZero(1899, 12, 30);

// Turns a date and time into the schedule's number: days since kDayZero plus the milliseconds of
// the day over 86400000. 31 December 1899 at 06:00 gives 1 + 21600000 / 86400000 = 1.25.
// fromDayCount is the way back, to the second.
double dayCount(const QDateTime &at)
{
    return double(kDayZero.daysTo(at.date())) + at.time().msecsSinceStartOfDay() / 86400000.0;
}

// The floor is the day; the rest becomes milliseconds and then the nearest second. For 1.25 that
// is day 1 and 21600000 ms, so 06:00 on 31 December 1899. A fraction that comes out as 35999999 ms
// gives (35999999 + 500) / 1000 = 36000 s, exactly 10:00. A rest that rounds up to 86400 s runs on
// into the next day, because the seconds are added to midnight.
QDateTime fromDayCount(double value)
{
    const double days = std::floor(value);
    const qint64 ms = std::llround((value - days) * 86400000.0);
    // Whole minutes are what the view drags by; a rounding error must not leave a stray second.
    const qint64 seconds = (ms + 500) / 1000;
    return QDateTime(kDayZero.addDays(qint64(days)), QTime(0, 0)).addSecs(seconds);
}

// A flag counts as set only at 1. Null and other numbers are unset, so an empty isFinish reads as
// an unfinished task.
bool flagSet(const QVariant &value)
{
    return !value.isNull() && value.toInt() == 1;
}

// Needs dmTask to exist. HasTasks and UpdateButtons test the pointer before they come here.
DataSet &tasks()
{
    return *dmTask->cdTask;
}

// Callers may pass 0 or -1 for "no reference". Both become null, so that put in AppendTask skips
// the field rather than storing an id that points nowhere. The test covers just the integer types
// listed: 7 stays 7, and a string or a double passes through unchanged.
QVariant nullIfNotPositive(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    bool isNumber = false;
    const qlonglong number = value.toLongLong(&isNumber);
    const auto type = value.metaType().id();
    const bool integral = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
                          type == QMetaType::ULongLong || type == QMetaType::Short;
    if (integral && isNumber && number <= 0)
        return {};
    return value;
}

// Runs `after` once after the next post of the dataset, keeping the handler already set.
class TAfterNextPost
{
public:
    // The earlier handler is copied before the body replaces it. The replacement stays until the
    // destructor runs, so a further post in that time calls it as well. It runs after first and
    // the earlier handler second, so after sees the posted row before that handler can move or
    // reload the dataset.
    TAfterNextPost(DataSet &ds, std::function<void(DataSet &)> after) : m_ds(ds), m_previous(ds.afterPost)
    {
        m_ds.afterPost = [this, after = std::move(after)](DataSet &set) {
            after(set);
            if (m_previous)
                m_previous(set);
        };
    }
    // Puts the earlier handler back. The installed lambda holds this, so it must not stay in the
    // dataset once the object is gone. Copying is forbidden because a second object would restore
    // the handler a second time.
    ~TAfterNextPost() { m_ds.afterPost = m_previous; }
    TAfterNextPost(const TAfterNextPost &) = delete;
    TAfterNextPost &operator=(const TAfterNextPost &) = delete;

private:
    // A reference, so the dataset must outlive this object.
    DataSet &m_ds;
    DataSet::Handler m_previous;
};

// The list's columns: priority, subject, end, done, responsible, creator and work time at first.
const TListLayout &taskListLayout()
{
    // Built once, on the first call, and shared after that. ReloadTasks applies it through
    // ShowListColumns when the first list is open, and Retranslate passes the same layout to
    // HeadListColumns to renew the headings.
    static const TListLayout layout{
        {{u"PriorityName", u"Priority"},
         {u"Name", u"TaskName"},
         {u"EndDateTime", u"End time"},
         {u"DonePercent", u"Complete"},
         {u"ResponsibleName", u"Responsible person"},
         {u"CreatorName", u"Creator"},
         {u"RealWork", u"Actual work time"},
         {u"TypeName", u"Type"},
         {u"StartDateTime", u"Start time"},
         {u"CompletedDateTime", u"Actual end time"},
         {u"ResultName", u"Result"},
         {u"SaleName", u"Sale"},
         {u"StateName", u"State"},
         {u"DepartmentName", u"Department"},
         {u"ProcessName", u"Process"},
         {u"ProcessItemName", u"Process step"},
         {u"StartCounter", u"Counter started at"},
         {u"CompanyName", u"Company"},
         {u"MarketingEventName", u"Campaign"},
         {u"CreateDate", u"Created at"},
         {u"ResultDetails", u"Result details"}},
        // The state's flags and colour stay hidden columns: the row colours read them there.
        {u"isTask", u"isAppointment", u"EditDate", u"AlarmDateTime", u"AlarmAuthorDateTime",
         u"StatusChangedAt", u"StatusChangedName"},
        [](const QString &field) {
            // Chooses the columns seen at first: the seven named here, compared without regard to
            // case. StartDateTime, for example, has a heading above but is not in this list.
            static const QStringList shown{
                u"PriorityName"_s,    u"Name"_s,        u"EndDateTime"_s, u"DonePercent"_s,
                u"ResponsibleName"_s, u"CreatorName"_s, u"RealWork"_s};
            return shown.contains(field, Qt::CaseInsensitive);
        },
        true};
    return layout;
}

// The contacts of a task: who, in which role, from which company, and how to reach him.
const TListLayout &contactListLayout()
{
    static const TListLayout layout{{{u"ContactName", u"Contact"},
                                     {u"RoleName", u"Role"},
                                     {u"Description", u"Description"},
                                     {u"CompanyName", u"Company"},
                                     {u"IsWorker", u"Employee", TColumnShow::Flag},
                                     {u"Phone1", u"Phone"},
                                     {u"EMailAddress1", u"E-mail"}},
                                    {},
                                    {},
                                    true};
    return layout;
}

// While it lives, an insert of the dataset writes the new row's details (then) in the transaction
// of the row itself: an insert asks nothing before its write, so no question runs inside it.
// Hands the task store the rows a save writes besides the task, for as long as it lives.
class TSaveDetails
{
public:
    using Writes = std::function<void(qint64 id, bool inserted)>;
    // std::exchange installs the new callback and keeps the old one in one step. The destructor
    // gives the old one back, so saves may nest: an inner object replaces the outer callback just
    // for its own lifetime.
    explicit TSaveDetails(Writes writes) : m_previous(std::exchange(dmTask->TaskFollowUp, std::move(writes)))
    {}
    ~TSaveDetails() { dmTask->TaskFollowUp = std::move(m_previous); }
    TSaveDetails(const TSaveDetails &) = delete;
    TSaveDetails &operator=(const TSaveDetails &) = delete;

private:
    Writes m_previous;
};

} // namespace

TfmTask *TaskFrame()
{
    return taskFrame;
}

void SetTaskFrame(TfmTask *frame)
{
    taskFrame = frame;
}

// Builds the widgets, wires the reactions and then reads the options. The handlers are already
// connected when readOptions sets the editors, so PeriodChanging and the still false Constructed
// have to hold them back. The task dataset is bound here but no list is requested; the first rows
// come with a later ReloadTasks. Without a clock from the caller, Now is the system time.
TfmTask::TfmTask(QWidget *owner, TfrmEditTemplate *dialog, TTaskDialogHooks hooks, Clock clock)
    : TfmInnerTemplate(owner, u"fmTask"_s),
      Now(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      m_hooks(std::move(hooks))
{
    EditDialog = dialog;
    SetGridLayoutKey(RegistryKey() + u"\\grdTask"_s);

    // The side panels: the period, the services with the status links, the reports.
    pnlAdditional->hide();
    pnlActions->setRegistryPath(RegistryKey() + u"\\Service"_s);
    pnlActions->setStoreToRegistry(true);
    // An alias, not a new panel: the caption Retranslate gives pnlService lands on pnlActions.
    pnlService = pnlActions;
    auto *service = new QVBoxLayout(sbActions->widget());
    service->setContentsMargins(8, 4, 4, 4);
    pnlStatus = SidePanel(sbActions->widget(), u"pnlStatus"_s, FormKey + u"\\pnlStatus"_s);
    pnlStatus->setOpenHeight(120);
    auto *statusArea = new QScrollArea(pnlStatus->content());
    statusArea->setObjectName(u"sbStatusArea"_s);
    statusArea->setWidgetResizable(true);
    statusArea->setFrameShape(QFrame::NoFrame);
    sbStatus = new QWidget(statusArea);
    sbStatus->setObjectName(u"sbStatus"_s);
    sbStatus->setAutoFillBackground(true);
    sbStatus->setStyleSheet(u"#sbStatus { background: white; }"_s);
    statusLayout = new QVBoxLayout(sbStatus);
    statusLayout->setContentsMargins(4, 2, 2, 2);
    statusLayout->addStretch(1);
    statusArea->setWidget(sbStatus);
    auto *statusBox = new QVBoxLayout(pnlStatus->content());
    statusBox->setContentsMargins(0, 0, 0, 0);
    statusBox->addWidget(statusArea);
    service->addWidget(pnlStatus);
    lblCreateNote = SideActionLabel(sbActions->widget(), service, u"lblCreateNote"_s);
    lblSendEmail = SideActionLabel(sbActions->widget(), service, u"lblSendEmail"_s);
    lblStart = SideActionLabel(sbActions->widget(), service, u"lblStart"_s);
    lblEnd = SideActionLabel(sbActions->widget(), service, u"lblEnd"_s);
    lblDial = SideActionLabel(sbActions->widget(), service, u"lblDial"_s);
    service->addStretch(1);

    pnlData = SidePanel(spActions, u"pnlData"_s, RegistryKey() + u"\\Date"_s);
    pnlData->setOpenHeight(190);
    auto *data = new QFormLayout(pnlData->content());
    data->setContentsMargins(6, 4, 6, 4);
    edtFrom = AddPeriodDateBox(pnlData->content(), u"edtFrom"_s);
    edtTo = AddPeriodDateBox(pnlData->content(), u"edtTo"_s);
    edtPeriod = new QComboBox(pnlData->content());
    edtPeriod->setObjectName(u"edtPeriod"_s);
    // Seven blank entries, because the index is the period number that SelectPeriod hands to
    // TaskPeriodDates. Retranslate fills in the words by position, such as Today at 1 and Current
    // week at 5, and leaves entry 0 blank. The order must agree in all three places.
    edtPeriod->addItems(QStringList(7, QString()));
    dxShowAllNonComplete = new QCheckBox(pnlData->content());
    dxShowAllNonComplete->setObjectName(u"dxShowAllNonComplete"_s);
    dxShowAllFuture = new QCheckBox(pnlData->content());
    dxShowAllFuture->setObjectName(u"dxShowAllFuture"_s);
    edtScale = new QComboBox(pnlData->content());
    edtScale->setObjectName(u"edtScale"_s);
    // Six blank entries whose index is stored as the Scale option and passed to SetTimeViewScale.
    // Retranslate names them, from 5 minutes at 0 to 1 hour at 5. A new entry in the middle would
    // change the meaning of values already stored.
    edtScale->addItems(QStringList(6, QString()));
    // These labels have no members. The form rows below and Retranslate find them again by object
    // name, so a name changed here must change there too, or findChild returns null.
    for (const char *name : {"lblFrom", "lblTo", "lblPeriod", "lblShow", "lblScale"}) {
        auto *label = new QLabel(pnlData->content());
        label->setObjectName(QString::fromLatin1(name));
    }
    const auto label = [this](const char *name) {
        return pnlData->content()->findChild<QLabel *>(QString::fromLatin1(name));
    };
    data->addRow(label("lblFrom"), edtFrom);
    data->addRow(label("lblTo"), edtTo);
    data->addRow(label("lblPeriod"), edtPeriod);
    data->addRow(label("lblShow"), dxShowAllNonComplete);
    data->addRow(nullptr, dxShowAllFuture);
    data->addRow(label("lblScale"), edtScale);

    pnlReports = SidePanel(spActions, u"pnlReports"_s, FormKey + u"\\Reports"_s);
    pnlReports->setOpenHeight(90);
    spActions->insertWidget(0, pnlData);
    spActions->addWidget(pnlReports);
    // A failure to build the report links is logged and construction goes on, so the section still
    // opens without them.
    try {
        fmReports = TfmChapterReport::CreateForChapter(
            pnlReports->content(),
            [this] {
                // Reads the current task when the callback runs, not when it is made. With no rows
                // the Task_id parameter stays as it was.
                if (dmReport && HasTasks())
                    dmReport->SetReportParameter(u"Task_id"_s, currentId());
            },
            4);
    } catch (const std::exception &e) {
        qWarning() << "report links not shown:" << e.what();
    }

    // The participant filter above the list.
    auto *filter = new QWidget(pnlGridAndButtons);
    filter->setObjectName(u"pnlContact"_s);
    auto *filterLayout = new QHBoxLayout(filter);
    filterLayout->setContentsMargins(4, 2, 4, 2);
    lblContact = new QLabel(filter);
    lblContact->setObjectName(u"lblContact"_s);
    edtContact = new QComboBox(filter);
    edtContact->setObjectName(u"edtContact"_s);
    edtContact->setMinimumWidth(200);
    dxAllContact = new QCheckBox(filter);
    dxAllContact->setObjectName(u"dxAllContact"_s);
    filterLayout->addWidget(lblContact);
    filterLayout->addWidget(edtContact);
    filterLayout->addWidget(dxAllContact);
    filterLayout->addStretch(1);
    // Index 0 puts the filter above the grid. The cast relies on pnlGridAndButtons having a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(pnlGridAndButtons->layout())->insertWidget(0, filter);

    // The schedule page.
    tsAppointment = new TWebTabSheet(pcMain);
    tsAppointment->setObjectName(u"tsAppointment"_s);
    auto *appLayout = new QVBoxLayout(tsAppointment);
    appLayout->setContentsMargins(0, 0, 0, 0);
    sbTask = new QScrollArea(tsAppointment);
    sbTask->setObjectName(u"sbTask"_s);
    sbTask->setWidgetResizable(true);
    twTask = new TRBTimeView(sbTask);
    twTask->setObjectName(u"twTask"_s);
    twTask->LongCaptionFormat = u"dddd d mmmm yyyy"_s;
    twTask->MediumCaptionFormat = u"ddd d mmm yy"_s;
    twTask->ShortCaptionFormat = u"dd/mm/yy"_s;
    sbTask->setWidget(twTask);
    appLayout->addWidget(sbTask, 1);
    auto *appButtons = new QWidget(tsAppointment);
    appButtons->setObjectName(u"pnlAppButtons"_s);
    auto *appButtonsLayout = new QHBoxLayout(appButtons);
    appButtonsLayout->setContentsMargins(4, 4, 4, 4);
    btnRefreshApp = new QToolButton(appButtons);
    btnRefreshApp->setObjectName(u"btnRefreshApp"_s);
    btnRefreshApp->setAutoRaise(true);
    btnRefreshApp->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnPrintApp = new QToolButton(appButtons);
    btnPrintApp->setObjectName(u"btnPrintApp"_s);
    btnPrintApp->setAutoRaise(true);
    btnPrintApp->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    appButtonsLayout->addWidget(btnRefreshApp);
    appButtonsLayout->addWidget(btnPrintApp);
    appButtonsLayout->addStretch(1);
    btnNewApp = AddWebButton(appButtons, appButtonsLayout, u"btnNewApp"_s);
    btnEditApp = AddWebButton(appButtons, appButtonsLayout, u"btnEditApp"_s);
    btnDeleteApp = AddWebButton(appButtons, appButtonsLayout, u"btnDeleteApp"_s);
    btnCopyApp = AddWebButton(appButtons, appButtonsLayout, u"btnCopyApp"_s);
    appLayout->addWidget(appButtons);

    // The tabs of the current task under both pages.
    auto *split = new QSplitter(Qt::Vertical, pnlMainArea);
    split->setObjectName(u"spDetail"_s);
    // replaceWidget returns the layout item that held pcMain, and the caller owns that item, hence
    // the delete. pcMain itself lives on and becomes a child of the splitter in the next step.
    delete pnlMainArea->layout()->replaceWidget(pcMain, split);
    split->addWidget(pcMain);
    wpDetail = new TWebPanel(split);
    wpDetail->setObjectName(u"wpDetail"_s);
    wpDetail->setRegistryPath(FormKey + u"\\Details"_s);
    wpDetail->setStoreToRegistry(true);
    wpDetail->setAlignClient(true);
    split->addWidget(wpDetail);
    wpDetail->setOpenHeight(220);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({500, 260});
    pcDetails = new TWebPageControl(wpDetail->content());
    pcDetails->setObjectName(u"pcDetails"_s);
    auto *detailLayout = new QVBoxLayout(wpDetail->content());
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(pcDetails);
    tsContacts = AddDetailSheet(pcDetails, u"tsContacts"_s);
    tsAddInfo = AddDetailSheet(pcDetails, u"tsAddInfo"_s);
    tsFile = AddDetailSheet(pcDetails, u"tsFile"_s);
    tsDescription = AddDetailSheet(pcDetails, u"tsDescription"_s);
    tsRights = AddDetailSheet(pcDetails, u"tsRights"_s);
    grdContactInTask = new morvane::grid::DataGrid(tsContacts);
    grdContactInTask->setObjectName(u"grdContactInTask"_s);
    grdContactInTask->setKeyField(u"id"_s);
    grdContactInTask->setRegistryPath(RegistryKey() + u"\\grdContactInTask"_s);
    grdContactInTask->setCellStyleHook(
        [](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            GetGridStripeColor(cell, style);
            const DataSet *ds = cell.grid->dataSet();
            const morvane::db::Field *worker = ds ? ds->findField(u"IsWorker"_s) : nullptr;
            // Cells without a data row have a negative sourceRow, and the column may be absent
            // from the dataset. Both keep just the stripe colour; rows with IsWorker = 1 get dark
            // blue text.
            if (cell.sourceRow < 0 || !worker)
                return;
            const bool isWorker = ds->valueAt(cell.sourceRow, worker->index()).toInt() == 1;
            if (isWorker)
                style.textColor = QColor(0, 0, 128);
        });
    tsContacts->layout()->addWidget(grdContactInTask);
    auto *contactButtons = new QWidget(tsContacts);
    auto *contactButtonsLayout = new QHBoxLayout(contactButtons);
    contactButtonsLayout->setContentsMargins(4, 4, 4, 4);
    contactButtonsLayout->addStretch(1);
    btnAddContact = AddWebButton(contactButtons, contactButtonsLayout, u"btnAddContact"_s);
    btnDeleteContact = AddWebButton(contactButtons, contactButtonsLayout, u"btnDeleteContact"_s);
    btnCopyContact = AddWebButton(contactButtons, contactButtonsLayout, u"btnCopyContact"_s);
    btnEditContact = AddWebButton(contactButtons, contactButtonsLayout, u"btnEditContact"_s);
    tsContacts->layout()->addWidget(contactButtons);
    pmContacts = new QMenu(this);
    miGotoContact = pmContacts->addAction(QString(), this, [this] {
        DataSet *ds = dmTask->cdContactInTask;
        if (HasTaskContacts() && Host.ShowRecord)
            Host.ShowRecord(SectionId::Contacts, ds->field(u"Contact_id"_s).value().toLongLong());
    });
    miGotoContactCompany = pmContacts->addAction(QString(), this, [this] {
        DataSet *ds = dmTask->cdContactInTask;
        if (HasTaskContacts() && Host.ShowRecord && ds->field(u"Company_id"_s).value().toLongLong() > 0)
            Host.ShowRecord(SectionId::Companies, ds->field(u"Company_id"_s).value().toLongLong());
    });
    grdContactInTask->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdContactInTask->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QApplication::keyboardModifiers() == Qt::NoModifier)
            pmContacts->popup(grdContactInTask->view()->viewport()->mapToGlobal(pos));
    });
    // Needed for Ctrl+A and F5, which eventFilter handles for this view.
    grdContactInTask->view()->installEventFilter(this);
    connect(grdContactInTask, &morvane::grid::GridControl::nodeDoubleClicked, this,
            [this] { EditContact(); });

    // The list's go-to items.
    miGotoCreator =
        pmGrid->addAction(QString(), this, [this] { gotoField(SectionId::Contacts, u"RecordCreator_id"_s); });
    miGotoResponsible =
        pmGrid->addAction(QString(), this, [this] { gotoField(SectionId::Contacts, u"Manager_ID"_s); });
    miGotoCompany =
        pmGrid->addAction(QString(), this, [this] { gotoField(SectionId::Companies, u"Company_id"_s); });
    miGotoSale = pmGrid->addAction(QString(), this, [this] { gotoField(SectionId::Sales, u"Sale_id"_s); });
    miGotoEvent = pmGrid->addAction(QString(), this,
                                    [this] { gotoField(SectionId::Campaigns, u"MarketingEvent_id"_s); });
    miGotoProcess =
        pmGrid->addAction(QString(), this, [this] { gotoField(SectionId::Processes, u"Process_id"_s); });

    // The list: the dates with their times, bold while the timer runs, the state's colour.
    grdData->setColumnTag(u"StartDateTime"_s, 1);
    grdData->setColumnTag(u"EndDateTime"_s, 1);
    grdData->setColumnTag(u"CompletedDateTime"_s, 1);
    grdData->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        GetTaskRowColor(cell, style);
    });
    SetMainDataSet(dmTask->cdTask);

    // Reactions.
    connect(edtPeriod, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!PeriodChanging)
            SelectPeriod(index);
    });
    connect(edtFrom, &QDateEdit::dateChanged, this, [this] { DatesChanged(true); });
    connect(edtTo, &QDateEdit::dateChanged, this, [this] { DatesChanged(false); });
    // While readOptions sets the boxes both calls return at once, since SaveShowOptions and
    // ReloadTasks each test PeriodChanging.
    for (QCheckBox *option : {dxShowAllNonComplete, dxShowAllFuture})
        connect(option, &QCheckBox::toggled, this, [this] {
            SaveShowOptions();
            ReloadTasks();
        });
    // m_scale follows the combo even while readOptions runs. A stored scale of 9 selects entry 5
    // there, and this handler then makes m_scale 5 as well, so the schedule and the combo agree.
    connect(edtScale, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_scale = index;
        applyScale();
        SaveShowOptions();
    });
    // SetUsers clears and refills this combo, which fires the signal with -1 and with passing
    // choices. The flag and the index test keep such a refill from reloading the list.
    connect(edtContact, &QComboBox::currentIndexChanged, this, [this] {
        if (PeriodChanging || edtContact->currentIndex() < 0)
            return;
        ReloadTasks();
        RefreshDetails();
    });
    connect(dxAllContact, &QCheckBox::toggled, this, [this](bool all) {
        edtContact->setEnabled(!all);
        lblContact->setEnabled(!all);
        ReloadTasks();
        RefreshDetails();
    });
    // Both pages show the same dataset under different filters, so a change of page needs a
    // reload. The error is reported here because Qt does not support exceptions that leave a slot.
    connect(pcMain, &TCustomWebPageControl::OnChange, this, [this] {
        try {
            ReloadTasks();
            UpdateButtons();
        } catch (const std::exception &e) {
            morvane::reportError(e);
        }
    });
    connect(pcDetails, &TCustomWebPageControl::OnChange, this, [this] { RefreshDetails(); });
    // A row change during an edit or insert is not acted on. In browse state the right comes
    // first, because RefreshDetails and UpdateButtons read CanWrite and need its value for the new
    // row.
    connect(grdData, &morvane::grid::GridControl::focusedRowChanged, this, [this] {
        if (tasks().state() != DataSetState::Browse)
            return;
        UpdateWriteRight();
        RefreshDetails();
        UpdateButtons();
    });
    connect(lblCreateNote, &QPushButton::clicked, this, [this] {
        if (Host.CreateNote)
            Host.CreateNote(HasTasks() ? tasks().field(u"Name"_s).asString() : QString());
    });
    connect(lblSendEmail, &QPushButton::clicked, this, [this] { SendTaskByEmail(); });
    connect(lblStart, &QPushButton::clicked, this, [this] { SwitchTimers(true); });
    connect(lblEnd, &QPushButton::clicked, this, [this] { SwitchTimers(false); });
    connect(lblDial, &QPushButton::clicked, this, [this] {
        if (Host.Dial)
            Host.Dial();
    });
    connect(btnAddContact, &QPushButton::clicked, this, [this] { AddContact(); });
    connect(btnEditContact, &QPushButton::clicked, this, [this] { EditContact(); });
    connect(btnCopyContact, &QPushButton::clicked, this, [this] { CopyContact(); });
    connect(btnDeleteContact, &QPushButton::clicked, this, [this] { DeleteContacts(); });
    connect(btnNewApp, &QPushButton::clicked, this, [this] { AddRecord(); });
    connect(btnEditApp, &QPushButton::clicked, this, [this] { EditRecord(); });
    connect(btnDeleteApp, &QPushButton::clicked, this, [this] { DeleteRecord(); });
    connect(btnCopyApp, &QPushButton::clicked, this, [this] { CopyRecord(); });
    // The id is taken before the reload, because refilling the view may replace its items and
    // leave the pointer stale. Without a selected item, ReloadTasks still returns to the dataset's
    // own current task.
    connect(btnRefreshApp, &QToolButton::clicked, this, [this] {
        TRBTimeViewItem *item = twTask->SelectedItem();
        const int id = item ? item->Tag() : 0;
        ReloadTasks();
        if (id > 0)
            LocateTask(id);
    });
    connect(btnPrintApp, &QToolButton::clicked, this, [this] {
        QPrinter printer;
        QPrintPreviewDialog preview(&printer, this);
        connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter *target) { RenderSchedule(*target); });
        preview.exec();
    });

    // The schedule: a click locates the task, a double click edits it, a drag moves it.
    twTask->OnItemClick = [this](TRBTimeView *, TRBTimeViewItem *item) {
        if (!item)
            return;
        if (!LocateTask(item->Tag()))
            MessageDlgEx(u"Task not localed"_s, mtWarning, {mbOK}, 0, mbOK);
        UpdateButtons();
    };
    // The task is located first, so btnEdit is asked once the clicked task is the current row.
    twTask->OnItemDblClick = [this](TRBTimeView *, TRBTimeViewItem *item) {
        if (item && LocateTask(item->Tag()) && btnEdit->isEnabled())
            EditRecord();
    };
    // A move of the item or of either edge is stored once, when the mouse lets it go.
    const auto dragged = [this](TRBTimeView *, TRBTimeViewItem *item, TRBTVDragMode mode) {
        if (mode != TRBTVDragMode::dmEnd)
            return;
        // The view's own state settles first: the post may refill it.
        QMetaObject::invokeMethod(
            this,
            [this, id = item ? item->Tag() : 0, start = item ? item->StartTime() : 0.0,
             end = item ? item->EndTime() : 0.0] {
                for (int i = 0; i < twTask->Items().Count(); ++i) {
                    TRBTimeViewItem *it = twTask->Items().Items(i);
                    if (it->Tag() == id) {
                        it->SetTimes(start, end);
                        ScheduleItemDragged(it);
                        return;
                    }
                }
            },
            Qt::QueuedConnection);
    };
    twTask->OnDragItem = dragged;
    twTask->OnDragItemStart = dragged;
    twTask->OnDragItemEnd = dragged;
    // Refuses a drop on the all-day area; the drag handlers here store a start and an end time and
    // nothing else.
    twTask->OnDragItemToAllDay = [](TRBTimeView *, TRBTimeViewItem *, bool &accept) { accept = false; };
    const auto dragHint = [](TRBTimeView *, TRBTimeViewItem *, TDateTimeValue start, TDateTimeValue end,
                             QString &hint, int &width) {
        // Characters below code 32, such as a line break, are removed so that the hint stays on
        // one line.
        const auto text = [](TDateTimeValue v) {
            QString t = QLocale().toString(fromDayCount(v), QLocale::ShortFormat);
            t.removeIf([](QChar c) { return c.unicode() < 32; });
            return t;
        };
        hint = text(start) + u" - "_s + text(end);
        width = 300;
    };
    twTask->OnItemDragHint = dragHint;
    twTask->OnItemStartDragHint = dragHint;
    twTask->OnItemEndDragHint = dragHint;
    // Items are drawn here, in their state's colour; the view's own drawing writes them in black.
    twTask->OnDrawItem = [](TRBTimeView *view, QPainter &painter, TRBTimeViewItem *item, const QRect &rect) {
        DrawTimeViewItem(*view, painter, *item, rect);
    };
    twTask->CustomDrawOptions |= cdoItems;
    twTask->installEventFilter(this);

    // The plug-in pages of tasks follow the section's own; then the user's order of the tabs.
    if (dmPlugin)
        dmPlugin->CreatePluginPages(psbTask, pcDetails);
    UsePageControlSettings(pcDetails, RegistryKey() + u"\\Pages"_s);
    pcDetails->installEventFilter(this);

    readOptions();
    // Set after readOptions, so that applying the stored options does not write them back, and
    // before the first Retranslate, which fills the detail area only when this is true.
    Constructed = true;
    connect(dmTask, &TdmTask::TaskStatesChanged, this, [this] { BuildStatusLinks(); });
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    // A virtual call in a constructor does not reach a derived class, and the qualified name makes
    // that plain. A class derived from TfmTask has to apply its own texts itself.
    TfmTask::Retranslate();
    // Shows today without loading anything: SetPeriod raises PeriodChanging around the two dates,
    // so a ReloadTasks set off by them would return at once.
    SetPeriod(Now().date(), Now().date());
    BuildStatusLinks();
}

// Another frame may be registered by now, so the pointer is cleared only if it is this one.
// Storing the layout can throw, and an exception that leaves a destructor ends the program, hence
// the catch that just logs.
TfmTask::~TfmTask()
{
    if (taskFrame == this)
        taskFrame = nullptr;
    try {
        grdContactInTask->storeLayout();
    } catch (const std::exception &e) {
        qWarning() << "contact grid layout not stored:" << e.what();
    }
}

// Sets the texts for the constructor and again after a language change. setItemText alters the
// combo entries in place, so the chosen period and scale survive and no reload starts.
void TfmTask::Retranslate()
{
    TfmInnerTemplate::Retranslate();
    lblFrameCaption->setText(msg(u"Tasks"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    tsMain->SetCaption(msg(u"Tasks list"_s));
    tsAppointment->SetCaption(msg(u"Shedule"_s));
    pnlData->setCaption(msg(u"Data"_s));
    pnlService->setCaption(msg(u"Service"_s));
    pnlStatus->setCaption(msg(u" Change status to..."_s));
    pnlReports->setCaption(msg(u"Reports"_s));
    const auto label = [this](const char *name) {
        return pnlData->content()->findChild<QLabel *>(QString::fromLatin1(name));
    };
    label("lblFrom")->setText(msg(u"Show data from:"_s));
    label("lblTo")->setText(msg(u"till:"_s));
    label("lblPeriod")->setText(msg(u"Period:"_s));
    label("lblShow")->setText(msg(u"Show:"_s));
    label("lblScale")->setText(msg(u"Shedule scale:"_s));
    const QStringList periods{QString(),          msg(u"Today"_s),     msg(u"Yesterday"_s),
                              msg(u"Tomorrow"_s), msg(u"Last week"_s), msg(u"Current week"_s),
                              msg(u"Next week"_s)};
    const QStringList scales{msg(u"5 minutes"_s),  msg(u"6 minutes"_s),  msg(u"10 minutes"_s),
                             msg(u"15 minutes"_s), msg(u"30 minutes"_s), msg(u"1 hour"_s)};
    for (int i = 0; i < periods.size(); ++i)
        edtPeriod->setItemText(i, periods[i]);
    for (int i = 0; i < scales.size(); ++i)
        edtScale->setItemText(i, scales[i]);
    dxShowAllNonComplete->setText(msg(u"All overdued"_s));
    dxShowAllFuture->setText(msg(u"All future"_s));
    lblCreateNote->setText(msg(u"Create note"_s));
    lblSendEmail->setText(msg(u"Send notification by e-mail"_s));
    lblStart->setText(msg(u"Enable timer"_s));
    lblEnd->setText(msg(u"Disable timer"_s));
    lblDial->setText(msg(u"Dial by task"_s));
    lblContact->setText(msg(u"Show tasks with participant:"_s));
    dxAllContact->setText(msg(u"All users"_s));
    tsContacts->SetCaption(msg(u"dContact"_s));
    tsAddInfo->SetCaption(msg(u"dProfile"_s));
    tsFile->SetCaption(msg(u"dFile"_s));
    tsDescription->SetCaption(msg(u"dDescription"_s));
    tsRights->SetCaption(msg(u"dAccess"_s));
    btnAddContact->setText(msg(u"Add..."_s));
    btnDeleteContact->setText(msg(u"Delete..."_s));
    btnCopyContact->setText(msg(u"Copy..."_s));
    btnEditContact->setText(msg(u"Edit..."_s));
    btnNewApp->setText(msg(u"Add..."_s));
    btnEditApp->setText(msg(u"Edit..."_s));
    btnDeleteApp->setText(msg(u"Delete..."_s));
    btnCopyApp->setText(msg(u"Copy..."_s));
    btnRefreshApp->setToolTip(msg(u"Refresh"_s));
    btnPrintApp->setToolTip(msg(u"Print"_s));
    miGotoContact->setText(msg(u"Go to contact..."_s));
    miGotoContactCompany->setText(msg(u"Go to company..."_s));
    miGotoCreator->setText(msg(u"Go to creator ..."_s));
    miGotoResponsible->setText(msg(u"Go to responsible..."_s));
    miGotoCompany->setText(msg(u"Go to company..."_s));
    miGotoSale->setText(msg(u"Go to project..."_s));
    miGotoEvent->setText(msg(u"Go to marketing event..."_s));
    miGotoProcess->setText(msg(u"Go to process..."_s));
    // Headings are renewed only for columns already set up. Before the first ShowListColumns there
    // is nothing to rename, and that call brings the current language with it.
    if (m_columnsShown)
        HeadListColumns(*grdData, taskListLayout());
    if (m_contactColumns.Headed().count(grdContactInTask))
        HeadListColumns(*grdContactInTask, contactListLayout());
    // The caption of the detail panel holds a translated word in front of the task's name, so it
    // has to be composed anew.
    if (Constructed)
        RefreshDetails();
}

// Takes over the schedule's wheel, two keys of the contact grid and the context menu of the detail
// tabs. Returning true consumes the event; what is not handled here goes to the base class.
bool TfmTask::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == twTask && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Qt reports 120 units for one notch of a usual wheel. A delta of 240 gives 2 steps and
        // lowers the position by 20; turning the other way gives a negative count and raises it.
        const int steps = wheel->angleDelta().y() / 120;
        twTask->setVScrollPosition(twTask->VScrollPosition() - 10 * steps);
        return true;
    }
    if (watched == grdContactInTask->view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            grdContactInTask->selectAll();
            return true;
        }
        if (key->key() == Qt::Key_F5) {
            RefreshGridKeepPosition(grdContactInTask);
            return true;
        }
    }
    if (watched == pcDetails && event->type() == QEvent::ContextMenu) {
        const auto *menu = static_cast<QContextMenuEvent *>(event);
        ShowPageControlMenu(menu->globalPos().x(), menu->globalPos().y(), pcDetails,
                            RegistryKey() + u"\\Pages"_s);
        return true;
    }
    return TfmInnerTemplate::eventFilter(watched, event);
}

// A missing option falls back on its own: false for the two boxes, 5 for the scale. If the key
// cannot be opened, the boxes stay unchecked and m_scale keeps the value it had. PeriodChanging is
// up while the editors are set, so their handlers neither save nor reload.
void TfmTask::readOptions()
{
    morvane::registry::Registry &registry = ProgramRegistry();
    bool overdue = false, future = false;
    try {
        TOpenRegistryKey key(registry, OptionsKey);
        future = ReadSettingBool(registry, u"ShowAllFutureTask"_s).value_or(false);
        overdue = ReadSettingBool(registry, u"ShowAllNonComplete"_s).value_or(false);
        m_scale = ReadSettingInteger(registry, u"Scale"_s).value_or(5);
    } catch (const std::exception &e) {
        qWarning() << "task options not read:" << e.what();
    }
    PeriodChanging = true;
    dxShowAllFuture->setChecked(future);
    dxShowAllNonComplete->setChecked(overdue);
    edtScale->setCurrentIndex(m_scale >= 0 && m_scale <= 5 ? m_scale : 5);
    PeriodChanging = false;
    // Called directly because a combo that already stands at the wanted index sends no signal.
    // That is the case for a stored scale of 0, since a freshly filled combo starts at entry 0.
    applyScale();
}

void TfmTask::applyScale()
{
    SetTimeViewScale(*twTask, m_scale);
}

// Stores all three options whichever one changed. A failed write is only logged: the choice still
// holds for the running program and is lost at the next start.
void TfmTask::SaveShowOptions()
{
    if (!Constructed || PeriodChanging)
        return;
    try {
        morvane::registry::Registry &registry = ProgramRegistry();
        TOpenRegistryKey key(registry, OptionsKey);
        key->writeBool(u"ShowAllFutureTask"_s, dxShowAllFuture->isChecked());
        key->writeBool(u"ShowAllNonComplete"_s, dxShowAllNonComplete->isChecked());
        key->writeInteger(u"Scale"_s, m_scale);
    } catch (const std::exception &e) {
        qWarning() << "task options not stored:" << e.what();
    }
}

// Refills the user list and picks the former participant again by id. If that id is gone, findData
// gives -1, nothing is selected and Participant returns null. No reload starts, because the flag
// is up; a caller who wants the list to follow must ask for it. exchange keeps the former flag, so
// a call made while it is already up does not lower it.
void TfmTask::SetUsers(const QList<QPair<int, QString>> &users)
{
    const QVariant current = Participant();
    const bool changing = std::exchange(PeriodChanging, true);
    edtContact->clear();
    for (const auto &[id, name] : users)
        edtContact->addItem(name, id);
    const int index = edtContact->findData(current);
    edtContact->setCurrentIndex(index);
    PeriodChanging = changing;
}

// An id SetUsers did not supply is added under its number, so 42 becomes an entry called "42" and
// can be selected. Null and numbers below 1 add nothing, and unless listed they clear the
// selection. A real change of index runs the combo's handler, which reloads the list when an entry
// is selected.
void TfmTask::SetParticipant(const QVariant &userId)
{
    int index = edtContact->findData(userId.toInt());
    if (index < 0 && userId.toInt() > 0) {
        edtContact->addItem(QString::number(userId.toInt()), userId.toInt());
        index = edtContact->count() - 1;
    }
    if (index != edtContact->currentIndex())
        edtContact->setCurrentIndex(index);
}

QVariant TfmTask::Participant() const
{
    return edtContact->currentIndex() < 0 ? QVariant() : edtContact->currentData();
}

// Sets both dates and the matching preset but loads nothing. ShowTask and AppendTask call
// ReloadTasks themselves afterwards. The former flag is put back, not just cleared, so that the
// call can sit inside a longer silent change.
void TfmTask::SetPeriod(const QDate &from, const QDate &to)
{
    const bool changing = std::exchange(PeriodChanging, true);
    edtFrom->setDate(from);
    edtTo->setDate(to);
    PeriodChanging = changing;
    ShowPeriodPreset(*edtPeriod, TaskPeriodOfDates(from, to, Now().date()), PeriodChanging);
}

// Both dates are set under the flag and DatesChanged runs once at the end, so a preset loads the
// list once rather than once for each date. A number for which TaskPeriodDates returns nothing
// leaves the period alone.
void TfmTask::SelectPeriod(int period)
{
    const auto dates = TaskPeriodDates(period, Now().date());
    if (!dates)
        return;
    PeriodChanging = true;
    edtFrom->setDate(dates->first);
    edtTo->setDate(dates->second);
    PeriodChanging = false;
    DatesChanged(true);
}

// fromChanged tells AcceptPeriodDates which of the two editors moved. If it refuses, neither the
// list nor the preset changes. Otherwise the preset is matched to the dates again, since a typed
// date may no longer fit the one shown.
void TfmTask::DatesChanged(bool fromChanged)
{
    if (!AcceptPeriodDates(*edtFrom, *edtTo, PeriodChanging, fromChanged))
        return;
    ReloadTasks();
    SyncPeriodWithDates();
}

void TfmTask::SyncPeriodWithDates()
{
    ShowPeriodPreset(*edtPeriod, TaskPeriodOfDates(edtFrom->date(), edtTo->date(), Now().date()),
                     PeriodChanging);
}

bool TfmTask::onSchedulePage() const
{
    return pcMain->ActivePage() == tsAppointment;
}

// Null means there is no current task. As a number it reads 0, which RefreshDetails passes on and
// fillDetailPage takes as nothing to show.
QVariant TfmTask::currentId() const
{
    return HasTasks() ? tasks().field(u"id"_s).value() : QVariant();
}

// The order counts: the dataset can be asked only if dmTask exists, and asked for rows only if it
// is open. Code that reads a field of the current task checks this first.
bool TfmTask::HasTasks() const
{
    return dmTask && tasks().isActive() && !tasks().isEmpty();
}

bool TfmTask::HasTaskContacts() const
{
    return dmTask && dmTask->cdContactInTask->isActive() && !dmTask->cdContactInTask->isEmpty();
}

// Rebuilds the list from the editors: they fill a request, BuildTaskListStatement turns it into
// SQL with parameters, and cdTask is reopened with that. The former current task is located again
// if the result still holds it. It closes the dataset, so it must not run during an edit;
// ReloadTasksWhenIdle is the call for that case. If the statement has no SQL, the list stays
// closed and HasTasks is false.
void TfmTask::ReloadTasks()
{
    if (PeriodChanging)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on each way out, also when Open throws; Enable below does the same for
    // the views.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    DataSet &list = tasks();
    const QVariant remembered = currentId();
    TTaskListRequest request;
    request.allUsers = dxAllContact->isChecked();
    request.participantId = Participant();
    request.admin = CurrentUserIsAdmin;
    request.userId = CurrentUserId;
    request.from = edtFrom->date();
    request.to = edtTo->date();
    request.allOverdue = dxShowAllNonComplete->isChecked();
    request.allFuture = dxShowAllFuture->isChecked();
    request.now = Now();
    const TTaskListStatement statement = BuildTaskListStatement(request);
    {
        // The views hear of the new rows once, when they are all there.
        list.disableControls();
        struct Enable
        {
            DataSet &list;
            ~Enable() { list.enableControls(); }
        } enable{list};
        list.close();
        // A task may carry both flags, as AppendTask sets them by default, and is then found on
        // both pages. The filter is set while the dataset is closed, so it already applies when
        // the new rows arrive.
        list.setFilter(onSchedulePage() ? u"isAppointment = 1"_s : u"isTask = 1"_s);
        list.setFiltered(true);
        // The parameters of the former statement go first, because the new SQL may not have them
        // all.
        list.clearParams();
        if (!statement.sql.isEmpty()) {
            list.setSql(statement.sql);
            for (auto it = statement.params.cbegin(); it != statement.params.cend(); ++it)
                list.setParam(it.key(), it.value());
            LastListSql = statement.sql;
            ++ReloadCount;
            dmTask->Open(list);
        }
    }
    if (list.isActive()) {
        // Done once, with the first open list. Repeating it on later reloads would undo columns
        // and sorting the user has changed since.
        if (!m_columnsShown) {
            m_columnsShown = true;
            ShowListColumns(*grdData, taskListLayout());
            grdData->sortBy(u"CreatorName"_s);
        }
        // An empty list has no row whose focus could refresh the tabs, so the details of the
        // former task are cleared here.
        if (list.isEmpty())
            RefreshDetails();
        if (onSchedulePage())
            RefreshSchedule();
    }
    // Reached only if nothing above threw, so a reload that was pending stays pending after a
    // failure.
    ReloadPending = false;
    if (!remembered.isNull())
        LocateTask(remembered);
    // Comes after LocateTask, because the right belongs to the row that is current now.
    UpdateWriteRight();
    UpdateButtons();
}

// A reload closes the dataset and would lose an open edit or insert. In those states it is only
// noted in ReloadPending, and EditRecord, CopyRecord, DeleteRecord and AppendTask catch up on it
// when they are done.
void TfmTask::ReloadTasksWhenIdle()
{
    const DataSetState state = tasks().state();
    if (state == DataSetState::Edit || state == DataSetState::Insert)
        ReloadPending = true;
    else
        ReloadTasks();
}

// Moves the current row when it succeeds. The grid is asked only if the dataset does not find the
// id. On a closed or empty list it returns false without trying.
bool TfmTask::LocateTask(const QVariant &taskId)
{
    if (!HasTasks())
        return false;
    return tasks().locate(u"id"_s, taskId) || grdData->locate(taskId);
}

// Widens the filter step by step until the task is in the list, and stops at the first success, so
// the user's filter changes no more than needed. Id 0 means "just show the section": it reloads
// and returns true. A task already listed is reloaded and located again, since the fresh result
// may no longer contain it.
bool TfmTask::ShowTask(qint64 taskId, const QVariant &contactId, const QDateTime &from, const QDateTime &to)
{
    if (taskId == 0) {
        ReloadTasks();
        return true;
    }
    if (contactId.toInt() > 0)
        SetParticipant(contactId);
    if (LocateTask(taskId)) {
        ReloadTasks();
        return LocateTask(taskId);
    }
    // The period grows to hold the task, then the other users' tasks, then the other page.
    QDateTime periodFrom(edtFrom->date(), QTime(0, 0)), periodTo(edtTo->date(), QTime(0, 0));
    // SetPeriod loads nothing, so the period and a changed participant are both covered by the
    // ReloadTasks that follows.
    if (WidenPeriod(periodFrom, periodTo, from, to))
        SetPeriod(periodFrom.date(), periodTo.date());
    ReloadTasks();
    if (LocateTask(taskId))
        return true;
    if (!dxAllContact->isChecked()) {
        // The flag stops the reload in the check box's handler, so the list is loaded once, by the
        // call below.
        const bool changing = std::exchange(PeriodChanging, true);
        dxAllContact->setChecked(true);
        PeriodChanging = changing;
        ReloadTasks();
        if (LocateTask(taskId))
            return true;
    }
    // The last try: changing the page runs the OnChange handler, which reloads with the other
    // page's filter. If the task is not there either, the section stays on that page and the
    // result is false.
    pcMain->SetActivePage(onSchedulePage() ? tsMain : tsAppointment);
    return LocateTask(taskId);
}

// Recomputes CanWrite for the current row. An administrator may always write; without rows nobody
// else may. Otherwise a right of 2 or more is needed, and with PastTaskReadOnly a finished task is
// closed as well: right 2 on a finished task gives false with the option and true without it.
void TfmTask::UpdateWriteRight()
{
    if (CurrentUserIsAdmin) {
        CanWrite = true;
        return;
    }
    if (!HasTasks()) {
        CanWrite = false;
        return;
    }
    const int right = dmAdmin->GetRecordRight(u"xr_admTaskRight"_s, currentId(), CurrentUserId);
    if (SharedSettings.PastTaskReadOnly)
        CanWrite = right >= 2 && !flagSet(tasks().field(u"isFinish"_s).value());
    else
        CanWrite = right > 1;
}

// Refreshes the detail area for the current task. A plug-in page that is showing gets the first
// chance, together with the comma-separated ids of the selected rows; if RefreshPluginPage returns
// false, the section's own page is filled. UpdateButtons comes last, because filling the page may
// open the contacts that several buttons depend on.
void TfmTask::RefreshDetails()
{
    QString name = HasTasks() ? tasks().field(u"Name"_s).asString() : QString();
    // A task's name may hold line breaks or tabs. Codes below 21, which include 9, 10 and 13,
    // become spaces so that the caption stays on one line.
    for (QChar &c : name)
        if (c.unicode() < 21)
            c = u' ';
    wpDetail->setCaption(u' ' + msg(u"History:"_s) + u' ' + name);
    const qint64 id = currentId().toLongLong();
    QString selected;
    if (HasTasks())
        JoinSelectedFieldValues(grdData, u"id"_s, u","_s, QString(), false, selected);
    if (!(dmPlugin && dmPlugin->RefreshPluginPage(psbTask, int(id), selected, pcDetails)))
        fillDetailPage(id);
    UpdateButtons();
}

// Fills just the active tab; another one is filled when the user turns to it, through the OnChange
// of pcDetails. The frames for profile, files and rights are created on first use and kept. An id
// of 0 shows an empty page and denies writing. Errors are reported here and not passed on, so the
// caller still gets to its UpdateButtons.
void TfmTask::fillDetailPage(qint64 id)
{
    TWebTabSheet *page = pcDetails->ActivePage();
    const bool canWrite = id > 0 && CanWrite;
    try {
        if (page == tsContacts) {
            DataSet *contacts = dmTask->cdContactInTask;
            // Closed in either case, so that with no task the rows of the former one disappear.
            contacts->close();
            if (id > 0) {
                contacts->setParam(u"task_id"_s, id);
                dmTask->Open(*contacts);
            }
            if (grdContactInTask->dataSet() != contacts)
                grdContactInTask->setDataSet(contacts);
            m_contactColumns.Show(*grdContactInTask, contactListLayout());
        } else if (page == tsDescription) {
            if (id > 0)
                ShowDescriptionTab(tsDescription, u"xr_task"_s, id);
            // Follows btnDelete, the same measure UpdateButtons uses for the editor, so the text
            // cannot be changed in a task without the write right.
            if (frmRich())
                frmRich()->setEnabled(btnDelete->isEnabled());
        } else if (page == tsAddInfo) {
            if (!fmAddInfo) {
                fmAddInfo = new TfmAddInfo(dmConnection->ADOConnection(), *dmModify, tsAddInfo);
                tsAddInfo->layout()->addWidget(fmAddInfo);
                fmAddInfo->SetSubjectTable(u"xr_TaskInfo"_s, 4);
            }
            fmAddInfo->CanEdit = canWrite;
            fmAddInfo->ShowSubject(int(id));
        } else if (page == tsFile) {
            if (!fmFile) {
                fmFile = new TfmFile(dmConnection->ADOConnection(), *dmModify, tsFile);
                tsFile->layout()->addWidget(fmFile);
                fmFile->SetSubjectTable(u"xr_FileInTask"_s);
            }
            fmFile->CanEdit = canWrite;
            fmFile->ShowSubject(id);
        } else if (page == tsRights) {
            if (!fmRights) {
                fmRights = new TfmSubjectRights(tsRights);
                tsRights->layout()->addWidget(fmRights);
                fmRights->SetRightsTable(u"xr_admTaskRight"_s);
                fmRights->HostGrid = grdData;
            }
            fmRights->CanEdit = CanWrite && id > 0;
            fmRights->SetSubject(id);
        }
    } catch (const std::exception &e) {
        morvane::reportError(e);
    }
}

// The base class sets its own buttons first, and the rules of tasks then override btnDelete. Many
// other controls take their state from that button, so the order within this method matters.
// CanWrite is only read here; it must already fit the current row.
void TfmTask::UpdateButtons()
{
    TfmInnerTemplate::UpdateButtons();
    if (!dmTask)
        return;
    const bool rows = HasTasks();
    const bool editing = tasks().state() != DataSetState::Browse && tasks().state() != DataSetState::Inactive;
    btnDelete->setEnabled(rows && !editing && CanWrite);
    // Read back from the button rather than from the condition, since isEnabled is also false in
    // Qt when a parent widget is disabled.
    const bool writable = btnDelete->isEnabled();
    for (TWebStyleLabel *link : m_statusLinks)
        link->setEnabled(writable);
    // The page itself stays enabled, so the text can still be read; just the editor on it follows
    // the right.
    tsDescription->setEnabled(true);
    if (frmRich() && pcDetails->ActivePage() == tsDescription)
        frmRich()->setEnabled(writable);
    btnAddContact->setEnabled(writable);
    lblCreateNote->setEnabled(writable);
    lblStart->setEnabled(writable);
    lblEnd->setEnabled(writable);
    const bool contactRows = HasTaskContacts() && CanWrite;
    btnDeleteContact->setEnabled(contactRows);
    btnCopyContact->setEnabled(contactRows);
    // Enabled without the write right too, because EditContact passes !CanWrite on to the dialog
    // and the entry can then at least be viewed.
    btnEditContact->setEnabled(HasTaskContacts());
    // Mail is off until the program has a composer.
    lblSendEmail->setEnabled(dmTask->cdContactInTask->isActive() && morvane::core::CurrentMailComposer());
    lblDial->setEnabled(writable && Host.CallCentreConnected && Host.CallCentreConnected());
    // A go-to item needs a row and a reference above 0; a null field reads 0 and disables it.
    // gotoField makes the same test again before it jumps.
    const auto positive = [&](const QString &field) {
        return rows && tasks().field(field).value().toLongLong() > 0;
    };
    miGotoResponsible->setEnabled(positive(u"Manager_ID"_s));
    miGotoSale->setEnabled(positive(u"Sale_id"_s));
    miGotoProcess->setEnabled(positive(u"Process_id"_s));
    miGotoCompany->setEnabled(positive(u"Company_id"_s));
    miGotoEvent->setEnabled(positive(u"MarketingEvent_id"_s));
    miGotoCreator->setEnabled(positive(u"RecordCreator_id"_s));
    // The schedule page has its own buttons, which mirror those of the list. This has to come
    // after the list's buttons have their final state.
    btnNewApp->setEnabled(btnNew->isEnabled());
    btnDeleteApp->setEnabled(btnDelete->isEnabled());
    btnCopyApp->setEnabled(btnCopy->isEnabled());
    btnEditApp->setEnabled(btnEdit->isEnabled());
    const DataSet *contacts = dmTask->cdContactInTask;
    miGotoContact->setEnabled(HasTaskContacts());
    // The field may be unknown while the contacts have not been opened, so it is looked for before
    // it is read.
    miGotoContactCompany->setEnabled(HasTaskContacts() && contacts->findField(u"Company_id"_s) &&
                                     contacts->field(u"Company_id"_s).value().toLongLong() > 0);
}

void TfmTask::gotoField(int section, const QString &field)
{
    if (!HasTasks() || !Host.ShowRecord)
        return;
    const qint64 id = tasks().field(field).value().toLongLong();
    if (id > 0)
        Host.ShowRecord(section, id);
}

// Called after a successful save, once the TSaveDetails of that save is gone, so that each
// follow-up task installs its own callback. Without the JustFinished hook no follow-ups are
// created.
void TfmTask::FollowUpIfFinished()
{
    if (m_hooks.JustFinished && m_hooks.JustFinished())
        CreateNextProcessTasks();
}

namespace {

// Finds the steps that follow a finished one: links whose StartItem_id is that step and whose
// TaskResult_id is the result chosen, joined to the step at their other end. One result may lead
// to several steps, and another result of the same step to different ones.
const QString kFollowUpSteps =
    u" SELECT  xr_ProcessItem.SaleStage_id, xr_ProcessItem.SaleState_id, xr_ProcessItem.id, "
    u"xr_ProcessItem.Name, xr_ProcessItem.TaskType_id, xr_ProcessItem.duration, xr_ProcessItem.TaskDelay, "
    u"xr_ProcessItem.responsible_id,  xr_ProcessItem.Process_id, xr_ProcessItemLink.StartItem_id, "
    u"xr_ProcessItemLink.FinishItem_id  FROM         xr_ProcessItem INNER JOIN  xr_ProcessItemLink ON "
    u"xr_ProcessItem.id = xr_ProcessItemLink.FinishItem_id  WHERE     (xr_ProcessItemLink.StartItem_id = "
    u":StartItem_id)  AND (xr_ProcessItemLink.TaskResult_id = :TaskResult_id) "_s;

// A month as a number of minutes: 365 days are 525600 minutes, and a twelfth of that is 43800.
constexpr qint64 kMinutesInMonth = 43800;

// Null and invalid both become 0, so one comparison covers "not set".
qint64 idOrZero(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toLongLong() : 0;
}

// Whole months go by the calendar (30 January and a month is the end of February).
QDateTime afterMinutes(const QDateTime &from, qint64 minutes)
{
    // 87600 minutes are exactly two such months and move the date by two calendar months. 1440 is
    // no multiple and adds 86400 seconds, one day. 0 also takes the first branch and adds no
    // month, which leaves the time as it is.
    if (minutes % kMinutesInMonth == 0)
        return from.addMonths(int(minutes / kMinutesInMonth));
    return from.addSecs(minutes * 60);
}

// The contact rows of one task given to another, each with its role and description; the rows go
// through the contacts' own writer, which grants workers their rights.
void copyTaskContacts(const QVariant &fromTask, qint64 toTask)
{
    DataSet &old = *dmTask->qrContactsInOldTask;
    old.close();
    old.setParam(u"oldTask_id"_s, fromTask);
    dmTask->Open(old);
    if (old.isEmpty()) {
        old.close();
        return;
    }
    DataSet &contacts = *dmTask->cdContactInTask;
    contacts.close();
    contacts.setParam(u"task_id"_s, toTask);
    dmTask->Open(contacts);
    for (old.first(); !old.eof(); old.next()) {
        contacts.append();
        contacts.field(u"Contact_id"_s).setValue(old.field(u"Contact_id"_s).value());
        contacts.field(u"Task_id"_s).setValue(toTask);
        contacts.field(u"Description"_s).setValue(old.field(u"Description"_s).value());
        // A contact without a role leaves the new row's role untouched instead of writing null
        // into it.
        if (!old.field(u"TaskRole_id"_s).isNull())
            contacts.field(u"TaskRole_id"_s).setValue(old.field(u"TaskRole_id"_s).value());
        contacts.field(u"ContactName"_s).setValue(old.field(u"ContactName"_s).value());
        contacts.field(u"RoleName"_s).setValue(old.field(u"RoleName"_s).value());
        contacts.post();
    }
    old.close();
}

} // namespace

// Creates one task for each step that follows the finished one under its result. The current row
// must still be the finished task, as its process, step and result select the steps; without a
// process or a step nothing happens. Each new task goes through AppendTask and takes over the
// sale, company, campaign and contacts of the finished one.
void TfmTask::CreateNextProcessTasks()
{
    if (!HasTasks())
        return;
    DataSet &list = tasks();
    if (idOrZero(list.field(u"Process_id"_s).value()) == 0 ||
        idOrZero(list.field(u"ProcessItem_id"_s).value()) == 0)
        return;
    const morvane::db::ResultSet steps = dmConnection->ADOConnection().query(
        kFollowUpSteps, {{u"StartItem_id"_s, idOrZero(list.field(u"ProcessItem_id"_s).value())},
                         {u"TaskResult_id"_s, idOrZero(list.field(u"Result_id"_s).value())}});
    if (steps.rows.empty())
        return;
    // The finished task's values: each follow-up moves the current row on.
    const QVariant finishedId = list.field(u"id"_s).value();
    const QVariant completedAt = list.field(u"CompletedDateTime"_s).value();
    const QDateTime completed = completedAt.isNull() ? Now() : completedAt.toDateTime();
    const QVariant companyId = list.field(u"Company_id"_s).value();
    const QVariant eventId = list.field(u"MarketingEvent_id"_s).value();
    const QVariant saleId = list.field(u"Sale_id"_s).value();
    const QVariant managerId = list.field(u"Manager_ID"_s).value();
    for (std::size_t row = 0; row < steps.rows.size(); ++row) {
        const QVariant delay = steps.value(row, u"TaskDelay"_s);
        // A null delay starts the task now; a number, 0 included, counts from the completion.
        // Finished on 5 March at 10:00 with a delay of 1440 and a duration of 60, the next task
        // runs on 6 March from 10:00 to 11:00. A null duration makes the end equal to the start.
        const QDateTime start = delay.isNull() ? Now() : afterMinutes(completed, delay.toLongLong());
        const QDateTime end = afterMinutes(start, idOrZero(steps.value(row, u"duration"_s)));
        // A step without its own responsible person stays with the manager of the finished task.
        const QVariant stepResponsible = steps.value(row, u"responsible_id"_s);
        const QVariant responsible = stepResponsible.isNull() ? managerId : stepResponsible;

        TNewTaskValues v;
        v.Name = steps.value(row, u"Name"_s);
        v.Description = QString(u""_s);
        v.Type_id = steps.value(row, u"TaskType_id"_s);
        v.Manager_ID = responsible;
        v.StartDateTime = start;
        v.EndDateTime = end;
        v.Sale_id = saleId;
        v.Company_id = companyId;
        v.MarketingEvent_id = eventId;
        v.Process_id = steps.value(row, u"Process_id"_s);
        v.ProcessItem_id = steps.value(row, u"FinishItem_id"_s);
        v.IsTask = true;
        v.DonePercent = 0;
        v.CopyContactsOf = finishedId;
        // The dialog opens for the user's own tasks. For someone else's task it opens only if
        // ShowStrangeTask is on; otherwise AppendTask runs the dialog's checks without showing it.
        v.ShowDialog = idOrZero(responsible) == CurrentUserId || SharedSettings.ShowStrangeTask;

        // A required next step can only be left with OK; Cancel comes back whatever happens.
        TWebStyleButton *cancel = nullptr;
        if (SharedSettings.NextTaskByProcessRequared && EditDialog && EditDialog->btnCancel) {
            cancel = EditDialog->btnCancel;
            cancel->setEnabled(false);
        }
        // The guard enables Cancel at the end of each pass, also when AppendTask throws. Without
        // it the shared dialog could be left with Cancel disabled for later edits.
        const auto enableCancel = qScopeGuard([cancel] {
            if (cancel)
                cancel->setEnabled(true);
        });
        AppendTask(v);
    }
}

// On the schedule page a marked time range becomes the start and end of the new task. Both ends
// must be above 0; otherwise the times are passed as null and left to the dialog.
bool TfmTask::AddRecord()
{
    if (onSchedulePage() && twTask->selectionStart() > 0 && twTask->selectionEnd() > 0)
        return CreateTask({}, fromDayCount(twTask->selectionStart()), fromDayCount(twTask->selectionEnd()),
                          QString(), {}, {}, {}, {}, {}, true) > 0;
    return CreateTask({}, {}, {}, QString(), {}, {}, {}, {}, {}, true) > 0;
}

// Edits the current task in the dialog and returns whether it was posted. Without the write right
// the dialog helper is told so through !CanWrite. The additional values need their subject before
// the dialog opens, hence SetAddInfoSubject first.
bool TfmTask::EditRecord()
{
    if (!HasTasks())
        return false;
    dmMain->RefreshLookups();
    if (m_hooks.SetAddInfoSubject)
        m_hooks.SetAddInfoSubject(currentId().toLongLong());
    // The inner block ends the TSaveDetails before the follow-ups are created. Their own writes
    // must not run this task's callback.
    bool posted = false;
    {
        // The additional values go with the task's own write.
        const TSaveDetails details([this](qint64, bool) {
            if (m_hooks.SaveAddInfoValues)
                m_hooks.SaveAddInfoValues();
        });
        posted = EditGridRecord(
            EditDialog, EditPrompt, grdData, [this] { UpdateButtons(); }, !CanWrite);
    }
    if (posted)
        FollowUpIfFinished();
    // A reload asked for during the edit was put off and is made up for now, after the follow-ups,
    // which still need the edited task as the current row.
    if (ReloadPending)
        ReloadTasks();
    return posted;
}

bool TfmTask::CopyRecord()
{
    if (!HasTasks())
        return false;
    dmMain->RefreshLookups();
    // The copy is a new task of this user, so the right on the original does not count. After the
    // post UpdateWriteRight works out the real value for the new row.
    CanWrite = true;
    if (m_hooks.SetAddInfoSubject)
        m_hooks.SetAddInfoSubject(0);
    bool posted = false;
    {
        // The copy's additional values go with its own write.
        const TSaveDetails details([this](qint64 id, bool inserted) {
            if (!inserted)
                return;
            if (m_hooks.SetAddInfoSubject)
                m_hooks.SetAddInfoSubject(id);
            if (m_hooks.SaveAddInfoValues)
                m_hooks.SaveAddInfoValues();
        });
        posted = CopyGridRecord(
            EditDialog, CopyPrompt, grdData, [this] { UpdateButtons(); }, false, false);
    }
    if (posted) {
        UpdateWriteRight();
        FollowUpIfFinished();
        RefreshDetails();
    }
    if (ReloadPending)
        ReloadTasks();
    return posted;
}

// An Abort is a quiet refusal: the buttons are renewed and the result is false, without a message
// here. Other exceptions go on to the caller.
bool TfmTask::DeleteRecord()
{
    if (!btnDelete->isEnabled())
        return false;
    bool deleted = false;
    try {
        deleted = TfmInnerTemplate::DeleteRecord();
    } catch (const morvane::db::Abort &) {
        UpdateButtons();
        return false;
    }
    if (deleted)
        RefreshDetails();
    if (ReloadPending)
        ReloadTasks();
    return deleted;
}

// A short form for callers that have just the usual values: it fills a TNewTaskValues and leaves
// the rest at its defaults. Returns the new id, or -1 if the task was not saved.
qint64 TfmTask::CreateTask(const QVariant &managerId, const QVariant &start, const QVariant &end,
                           const QVariant &name, const QVariant &, const QVariant &processId,
                           const QVariant &processItemId, const QVariant &saleId, const QVariant &companyId,
                           bool showDialog)
{
    TNewTaskValues values;
    values.Manager_ID = managerId;
    values.StartDateTime = start;
    values.EndDateTime = end;
    values.Name = name;
    values.Process_id = processId;
    values.ProcessItem_id = processItemId;
    values.Sale_id = saleId;
    values.Company_id = companyId;
    values.ShowDialog = showDialog;
    return AppendTask(values);
}

// The one way new tasks are made here apart from CopyRecord: it normalises the values, appends a
// row, fills it and saves it with or without the dialog. The values are copied first, so the
// caller's stay unchanged. On success the new task is current and its id is returned; if the
// dialog is cancelled or the checks refuse, the result is -1.
qint64 TfmTask::AppendTask(const TNewTaskValues &given)
{
    dmMain->RefreshLookups();
    TNewTaskValues v = given;
    // Unless told otherwise a new task is both a task and an appointment, so it shows on the list
    // and on the schedule. A given false is kept.
    if (v.IsTask.isNull() || !v.IsTask.isValid())
        v.IsTask = true;
    if (v.IsAppointment.isNull() || !v.IsAppointment.isValid())
        v.IsAppointment = true;
    for (QVariant *id :
         {&v.Type_id, &v.Priority_id, &v.Manager_ID, &v.Sale_id, &v.Company_id, &v.Process_id,
          &v.ProcessItem_id, &v.MarketingEvent_id, &v.Result_id, &v.TaskState_ID, &v.TaskRole_id})
        *id = nullIfNotPositive(*id);
    DataSet &list = tasks();
    // append needs an open dataset. If the section has not loaded yet, today's tasks are read
    // first.
    if (!list.isActive()) {
        SetPeriod(Now().date(), Now().date());
        ReloadTasks();
    }
    list.append();
    CanWrite = true;
    // The writer makes the current user the creator; the list shows his name until it reloads.
    if (morvane::db::Field *creator = list.findField(u"CreatorName"_s))
        creator->setValue(CurrentUserName);
    // Leaves out values that were not given, so that what the dataset has set for a new row, and
    // later the dialog's defaults, are not overwritten by null.
    const auto put = [&list](const char *field, const QVariant &value) {
        if (value.isValid() && !value.isNull())
            list.field(QString::fromLatin1(field)).setValue(value);
    };
    put("Name", v.Name);
    put("Type_id", v.Type_id);
    put("Priority_id", v.Priority_id);
    put("Manager_ID", v.Manager_ID);
    put("StartDateTime", v.StartDateTime);
    put("EndDateTime", v.EndDateTime);
    put("CompletedDateTime", v.CompletedDateTime);
    put("RealWork", v.RealWork);
    put("Sale_id", v.Sale_id);
    put("Company_id", v.Company_id);
    put("Process_id", v.Process_id);
    put("ProcessItem_id", v.ProcessItem_id);
    put("MarketingEvent_id", v.MarketingEvent_id);
    list.field(u"isTask"_s).setValue(v.IsTask.toBool() ? 1 : 0);
    list.field(u"isAppointment"_s).setValue(v.IsAppointment.toBool() ? 1 : 0);
    put("Result_id", v.Result_id);
    put("TaskState_ID", v.TaskState_ID);
    put("DonePercent", v.DonePercent);
    if (m_hooks.SetPresetAddInfoValues)
        m_hooks.SetPresetAddInfoValues(v.AddInfoValues);
    if (m_hooks.SetAddInfoSubject)
        m_hooks.SetAddInfoSubject(0);

    qint64 id = -1;
    bool posted = false;
    {
        // The id is read after the post, when the row has its stored value. The guard and the
        // callback below live only in this block, so they are gone before follow-up tasks are
        // appended.
        TAfterNextPost capture(list, [&id](DataSet &ds) { id = ds.field(u"id"_s).value().toLongLong(); });
        // The description, the contacts and the additional values go with the task's own write.
        const TSaveDetails details([&](qint64 newId, bool inserted) {
            // The task store may call this for a plain update too; the extra rows belong to a new
            // task alone. The id is needed for all of them, so the subject of the additional
            // values is changed from 0 to it before they are saved.
            if (!inserted)
                return;
            SetTaskDescription(newId, v.Description);
            AddContactsToTask(newId, v.ContactIds, v.TaskRole_id);
            if (idOrZero(v.CopyContactsOf) > 0)
                copyTaskContacts(v.CopyContactsOf, newId);
            if (m_hooks.SetAddInfoSubject)
                m_hooks.SetAddInfoSubject(newId);
            if (m_hooks.SaveAddInfoValues)
                m_hooks.SaveAddInfoValues();
        });
        if (v.ShowDialog) {
            posted = EditGridRecord(
                EditDialog, AddPrompt, grdData, [this] { UpdateButtons(); }, false);
        } else {
            // Without the dialog its checks still decide: a refused task keeps no row.
            if (m_hooks.SetDataSourceEnabled)
                m_hooks.SetDataSourceEnabled(true);
            struct Disable
            {
                TTaskDialogHooks &hooks;
                ~Disable()
                {
                    if (hooks.SetDataSourceEnabled)
                        hooks.SetDataSourceEnabled(false);
                }
            } disable{m_hooks};
            try {
                if (m_hooks.LoadEditors)
                    m_hooks.LoadEditors();
                // Here a missing CheckAndStore hook counts as a refusal, unlike in
                // ScheduleItemDragged, where it counts as consent. The data source must be enabled
                // before LoadEditors, and FinishEdit follows whether or not the checks passed.
                const bool stored = m_hooks.CheckAndStore && m_hooks.CheckAndStore();
                if (m_hooks.FinishEdit)
                    m_hooks.FinishEdit();
                if (stored && CheckRequiredFields(list)) {
                    list.post();
                    posted = true;
                }
            } catch (...) {
                // An insert left open would keep the dataset out of browse state and block later
                // edits, so it is cancelled before the error goes on.
                if (list.state() == DataSetState::Insert)
                    list.cancel();
                throw;
            }
            if (!posted && list.state() == DataSetState::Insert)
                list.cancel();
        }
    }
    if (posted && id > 0) {
        LocateTask(id);
        UpdateWriteRight();
        RefreshDetails();
        if (v.FollowUps)
            FollowUpIfFinished();
    }
    // A pending reload refreshes the section itself. Without one the tabs are refreshed here, also
    // after a cancel, when the former row is current again.
    if (ReloadPending)
        ReloadTasks();
    else
        RefreshDetails();
    return posted ? id : -1;
}

// Puts the row into edit and sets the name before the dialog opens, so that the user sees the new
// name there. The id is taken at the start, because EditRecord may reload the list or move on to
// follow-up tasks. The description is written only after a successful save.
bool TfmTask::EditCallTask(const QString &name, const QString &description, const TTaskAddInfoValues &addInfo)
{
    if (!HasTasks())
        return false;
    const qint64 id = currentId().toLongLong();
    tasks().edit();
    tasks().field(u"Name"_s).setValue(name);
    if (m_hooks.SetPresetAddInfoValues)
        m_hooks.SetPresetAddInfoValues(addInfo);
    const bool posted = EditRecord();
    if (posted)
        SetTaskDescription(id, description);
    return posted;
}

// Returns whether the task exists, not whether the text changed: a null text leaves the old
// description and still gives true. AppendTask can therefore call it for tasks without a
// description.
bool TfmTask::SetTaskDescription(const QVariant &id, const QVariant &text)
{
    morvane::db::Connection &db = dmConnection->ADOConnection();
    if (db.scalar(u"select count(*) from xr_Task where id=:id"_s, {{u"id"_s, id}}).toInt() == 0)
        return false;
    if (text.isValid() && !text.isNull())
        db.exec(u"update xr_Task set Description=:Description where id=:id"_s,
                {{u"Description"_s, text.toString()}, {u"id"_s, id}});
    return true;
}

// Null ids and ids below 1 are skipped. The dataset is reopened for the given task before each
// row, whatever task it showed before, and stays open on it after the last. A missing role is left
// unset.
void TfmTask::AddContactsToTask(const QVariant &taskId, const QVariantList &contactIds,
                                const QVariant &roleId)
{
    DataSet *contacts = dmTask->cdContactInTask;
    for (const QVariant &contact : contactIds) {
        if (contact.isNull() || contact.toLongLong() <= 0)
            continue;
        contacts->close();
        contacts->setParam(u"task_id"_s, taskId);
        dmTask->Open(*contacts);
        contacts->append();
        contacts->field(u"Contact_id"_s).setValue(contact);
        contacts->field(u"Task_id"_s).setValue(taskId);
        if (roleId.isValid() && !roleId.isNull())
            contacts->field(u"TaskRole_id"_s).setValue(roleId);
        contacts->post();
    }
}

// Replaces the links of the status panel with one for each row of cdTaskState. It also runs when
// TaskStatesChanged fires. If the states cannot be read, the old links are already gone and the
// panel stays empty.
void TfmTask::BuildStatusLinks()
{
    for (TWebStyleLabel *link : std::as_const(m_statusLinks))
        delete link;
    m_statusLinks.clear();
    DataSet *states = dmTask->cdTaskState;
    try {
        if (!states->isActive())
            dmTask->Open(*states);
    } catch (const std::exception &e) {
        qWarning() << "task states not read:" << e.what();
        return;
    }
    int position = 0;
    for (states->first(); !states->eof(); states->next()) {
        auto *link = new TWebStyleLabel(sbStatus);
        link->setObjectName(u"lblState"_s + states->field(u"ID"_s).asString());
        link->setAutoSize(true);
        link->setText(states->field(u"Name"_s).asString());
        const QColor color = morvane::controls::colorFromBgr(states->field(u"Color"_s).value().toInt());
        link->setColor(Qt::white);
        link->setFontColor(color);
        link->setActiveFontColor(color);
        link->setCursor(Qt::PointingHandCursor);
        // Taken as a plain number, because the dataset will have moved on by the time the link is
        // clicked.
        const int stateId = states->field(u"ID"_s).value().toInt();
        connect(link, &QPushButton::clicked, this,
                [this, stateId, color] { StatusLinkClick(stateId, color); });
        // Counting up from 0 keeps the links in dataset order and above the stretch the
        // constructor added at the end.
        statusLayout->insertWidget(position++, link);
        m_statusLinks << link;
    }
    UpdateButtons();
}

// Sets the state in the row and then opens the dialog, so the change is saved only if the user
// confirms it there. For the state the task already has, it just says so and leaves the row
// unedited.
void TfmTask::StatusLinkClick(int stateId, const QColor &color)
{
    if (!HasTasks())
        return;
    DataSet &list = tasks();
    if (list.field(u"TaskState_ID"_s).value().toInt() == stateId) {
        MessageDlgEx(msgFormat(u"msgTaskAlreadyInState%s"_s, list.field(u"StateName"_s).asString()),
                     mtInformation, {mbOK}, 0, mbOK);
        return;
    }
    const QVariant name = dmTask->cdTaskState->lookup(u"ID"_s, {stateId}, u"Name"_s);
    list.edit();
    // The name and colour are stored with the id because the list draws from these joined fields
    // and would otherwise show the former state until a reload.
    list.field(u"TaskState_ID"_s).setValue(stateId);
    list.field(u"StateName"_s).setValue(name);
    // Red goes into the low byte and blue into the high one, the order colorFromBgr reads. Red 255
    // with green 128 and no blue gives 255 + 32768 = 33023.
    list.field(u"Color"_s).setValue(color.red() | (color.green() << 8) | (color.blue() << 16));
    if (m_hooks.SetStateChangedFromSection)
        m_hooks.SetStateChangedFromSection();
    EditRecord();
}

// Starts or stops the timer of the selected tasks, or of the current one if none is selected.
// Tasks that are not found, not writable, finished or already in the wanted state are skipped. The
// result is the number changed and the number asked for: three selected with one already running
// gives {2, 3} on start. A failing post ends the loop, and the tasks before it keep their change.
QPair<int, int> TfmTask::SwitchTimers(bool enable)
{
    if (!HasTasks())
        return {0, 0};
    QVariantList ids = grdData->keysOfNodes(grdData->selectedNodes());
    if (ids.isEmpty())
        ids << currentId();
    // Read once, so that all tasks of one call get the same time.
    const QDateTime now = Now();
    int done = 0;
    for (const QVariant &id : std::as_const(ids)) {
        if (!tasks().locate(u"id"_s, id))
            continue;
        // locate has moved the current row, and the right differs from task to task.
        UpdateWriteRight();
        if (!CanWrite || flagSet(tasks().field(u"isFinish"_s).value()))
            continue;
        morvane::db::Field &counter = tasks().field(u"StartCounter"_s);
        const bool running = !counter.isNull();
        if (enable == running)
            continue;
        tasks().edit();
        if (enable) {
            counter.setValue(now);
        } else {
            morvane::db::Field &work = tasks().field(u"RealWork"_s);
            // Whole minutes count and the rest is dropped: from 10:00:00 to 10:02:59 adds 2. If
            // the clock was set back, the difference is negative and 0 is added. A null RealWork
            // counts as 0, and an empty StartCounter marks the timer as stopped.
            const qint64 minutes = counter.value().toDateTime().secsTo(now) / 60;
            work.setValue(work.value().toLongLong() + std::max<qint64>(0, minutes));
            counter.setValue(QVariant());
        }
        try {
            tasks().post();
        } catch (...) {
            if (tasks().state() != DataSetState::Browse)
                tasks().cancel();
            throw;
        }
        MarkScheduleItemRunning(id.toLongLong(), enable);
        ++done;
    }
    // The loop ends on the last task it located, so the right is worked out again for that row.
    UpdateWriteRight();
    timerBalloon(enable, done, int(ids.size()));
    UpdateButtons();
    return {done, int(ids.size())};
}

// Three outcomes: no task changed, some of the selected ones, or all of them. The middle text
// names both numbers, such as 2 of 3.
void TfmTask::timerBalloon(bool enable, int done, int selected)
{
    if (!Host.ShowBalloon)
        return;
    const QString word = msg(enable ? u"tmrStarted"_s : u"tmrStopped"_s);
    const QString title = msg(u"Timer"_s) + u' ' + word;
    if (done == 0)
        Host.ShowBalloon(title, msg(u"msgTimerNotActivated"_s), true, 10);
    else if (done < selected)
        Host.ShowBalloon(title,
                         msgFormat(u"msgTimerActivatedForXTaskFromY"_s, word, QString::number(done),
                                   QString::number(selected)),
                         false, 10);
    else
        Host.ShowBalloon(title, msgFormat(u"msgTimerActivatedForXTask"_s, word, QString::number(selected)),
                         false, 10);
}

// The end is midnight after the last day, so that this day is covered in full: with the same date
// in both editors, last - first is 1.
void TfmTask::RefreshSchedule()
{
    applyScale();
    if (!tasks().isActive())
        return;
    const double first = dayCount(QDateTime(edtFrom->date(), QTime(0, 0)));
    const double last = dayCount(QDateTime(edtTo->date().addDays(1), QTime(0, 0)));
    FillTimeViewFromTasks(*twTask, tasks(), first, last);
}

// Enlarges the live view for a moment, paints it scaled to one page and gives it back its size and
// position. The guard does that also when painting fails.
void TfmTask::RenderSchedule(QPagedPaintDevice &device)
{
    // The whole day goes on paper: the view as high as its caption and its scroll range.
    const QSize before = twTask->size();
    const int position = twTask->VScrollPosition();
    const int fullHeight = twTask->CaptionHeight + twTask->scrollMaximum() + twTask->height();
    twTask->setVScrollPosition(0);
    twTask->resize(twTask->width(), fullHeight);
    struct Restore
    {
        TRBTimeView *view;
        QSize size;
        int position;
        ~Restore()
        {
            view->resize(size);
            view->setVScrollPosition(position);
        }
    } restore{twTask, before, position};
    QPainter painter(&device);
    const QRect page = painter.viewport();
    const QString title = msg(u"Shedule"_s);
    const QString footer = msg(u"msgReportFooter"_s);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const int line = painter.fontMetrics().height();
    painter.drawText(QRect(page.left(), page.top(), page.width(), line), Qt::AlignHCenter, title);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(page.left(), page.bottom() - line, page.width(), line), Qt::AlignLeft, footer);
    // Leaves two lines at the top for the title and two at the bottom for the footer. The smaller
    // of the two ratios keeps the proportions: on an area of 1000 by 720, a view of 500 by 1440
    // gets min(2, 0.5) = 0.5.
    const QRect area(page.left(), page.top() + 2 * line, page.width(), page.height() - 4 * line);
    const double scale = std::min(double(area.width()) / twTask->width(), double(area.height()) / fullHeight);
    // Translate comes before scale, so the offset is in units of the page and is not shrunk with
    // the view.
    painter.translate(area.topLeft());
    painter.scale(scale, scale);
    twTask->paintTo(painter);
}

// Updates the mark on the schedule item directly, so SwitchTimers needs no refill of the view. A
// task that is not on the schedule changes nothing.
void TfmTask::MarkScheduleItemRunning(qint64 taskId, bool running)
{
    for (int i = 0; i < twTask->Items().Count(); ++i)
        if (twTask->Items().Items(i)->Tag() == taskId)
            twTask->Items().Items(i)->setReminder(running);
}

// Stores the new times of a dragged item under the same checks as an edit in the dialog. Whatever
// the outcome, the schedule is refilled from the dataset, so a refused drag, or one without the
// write right, jumps back to the stored times. Returns true only if the row was posted.
bool TfmTask::ScheduleItemDragged(TRBTimeViewItem *item)
{
    if (!item)
        return false;
    // Both times are read at once, because the item may not survive the RefreshSchedule calls
    // below.
    const QDateTime start = fromDayCount(item->StartTime()), end = fromDayCount(item->EndTime());
    if (!LocateTask(item->Tag())) {
        MessageDlgEx(u"Can't locate dragged item"_s, mtWarning, {mbOK}, 0, mbOK);
        RefreshSchedule();
        return false;
    }
    UpdateWriteRight();
    DataSet &list = tasks();
    bool posted = false;
    if (CanWrite) {
        const QVariant oldStart = list.field(u"StartDateTime"_s).value();
        const QVariant oldEnd = list.field(u"EndDateTime"_s).value();
        list.edit();
        list.field(u"StartDateTime"_s).setValue(start);
        list.field(u"EndDateTime"_s).setValue(end);
        try {
            // The dialog's date rules hold for a drag as for an edit; a refusal says why itself.
            if (m_hooks.SetDataSourceEnabled)
                m_hooks.SetDataSourceEnabled(true);
            struct Disable
            {
                TTaskDialogHooks &hooks;
                ~Disable()
                {
                    if (hooks.SetDataSourceEnabled)
                        hooks.SetDataSourceEnabled(false);
                }
            } disable{m_hooks};
            if (m_hooks.LoadEditors)
                m_hooks.LoadEditors();
            // Without the hook there is nothing to refuse the drag, so it counts as accepted.
            bool stored = !m_hooks.CheckAndStore || m_hooks.CheckAndStore();
            if (m_hooks.FinishEdit)
                m_hooks.FinishEdit();
            if (stored) {
                // CheckAndStore writes the editors back into the row. Setting the times once more
                // makes sure that the dragged ones are posted.
                list.field(u"StartDateTime"_s).setValue(start);
                list.field(u"EndDateTime"_s).setValue(end);
                list.post();
                posted = true;
            } else {
                list.cancel();
            }
        } catch (const morvane::db::Abort &) {
            if (list.state() != DataSetState::Browse)
                list.cancel();
        } catch (...) {
            if (list.state() != DataSetState::Browse)
                list.cancel();
            RefreshSchedule();
            throw;
        }
        Q_UNUSED(oldStart);
        Q_UNUSED(oldEnd);
    }
    RefreshSchedule();
    UpdateButtons();
    return posted;
}

void TfmTask::SaveDescription()
{
    SaveDescriptionTab();
}

// Builds the plain and the HTML text of the notification from one list of lines, so both say the
// same. The joined names are read from the row, which must be the current one of an open dataset.
TTaskMailTexts TaskNotificationTexts(const DataSet &task)
{
    // A null field becomes an empty text, so its line keeps its label. Dates get the program's
    // numeric format with the time.
    const auto text = [&task](const char *field) {
        const morvane::db::Field &f = task.field(QString::fromLatin1(field));
        if (f.isNull())
            return QString();
        if (f.value().metaType().id() == QMetaType::QDateTime)
            return f.value().toDateTime().toString(morvane::i18n::numericDateFormat() + u" hh:mm:ss"_s);
        return f.asString();
    };
    struct Line
    {
        const char16_t *label;
        QString value;
        bool gap = false; // an empty line follows
    };
    std::vector<Line> lines{
        {u"Task:", text("Name"), true},
        {u"Priority:", text("PriorityName")},
        {u"Status:", text("StateName")},
        {u"eStatusChanged:", text("StatusChangedName") + u"   "_s + text("StatusChangedAt")}};
    const bool finished = flagSet(task.field(u"isFinish"_s).value());
    if (finished) {
        lines.push_back({u"eResult:", text("ResultName")});
        lines.push_back({u"ResultDetails:", text("ResultDetails")});
    }
    // The index after the status block, where the plain text gets an empty line. An unfinished
    // task has four lines so far, so the gap follows index 3; with the two result lines it follows
    // index 5.
    const std::size_t resultEnd = lines.size();
    lines.push_back({u"Start date:", text("StartDateTime")});
    lines.push_back({u"Finish date:", text("EndDateTime"), true});
    lines.push_back({u"Responsible:", text("ResponsibleName")});
    lines.push_back({u"CreatorName:", text("CreatorName")});
    lines.push_back({u"CreateDate:", text("CreateDate")});

    TTaskMailTexts texts;
    texts.html = u"<HTML><BODY><font FACE=\"Tahoma\" SIZE=\"1\"><b>"_s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        const QString label = msg(QString::fromUtf16(line.label));
        texts.plain += label + u' ' + line.value + u"\n\r"_s;
        if (line.gap)
            texts.plain += u"\n\r"_s;
        // The plain text keeps an empty line where the result block ends.
        if (i + 1 == resultEnd)
            texts.plain += u"\n\r"_s;
        const bool last = i + 1 == lines.size();
        // The value is escaped, so that a task name with < or & shows as typed and does not become
        // markup. The plain text above takes it as it is. A line with gap gets a second break, and
        // the last line gets none.
        texts.html += u"<b>"_s + label + u"</b> &nbsp;&nbsp;&nbsp;"_s + line.value.toHtmlEscaped() +
                      (last ? QString() : u"<BR>"_s) + (line.gap ? u"<BR>"_s : QString()) + u"\n\r"_s;
    }
    texts.html += u" </FONT></BODY></HTML>"_s;
    return texts;
}

// Writes to the responsible person, the creator and the contacts of the current task, as far as
// they are workers and have an address. The contacts tab is brought up first because the
// recipients are read from its dataset. The success message appears only after the composer has
// accepted the message.
void TfmTask::SendTaskByEmail()
{
    morvane::core::MailComposer *composer = morvane::core::CurrentMailComposer();
    if (!HasTasks() || !composer)
        return;
    pcDetails->SetActivePage(tsContacts);
    // SetActivePage changes nothing if the tab was already showing, so the page is filled here in
    // either case and the contacts belong to the current task.
    fillDetailPage(currentId().toLongLong());
    DataSet *contacts = dmTask->cdContactInTask;
    if (!contacts->isActive())
        return;
    morvane::db::Connection &db = dmConnection->ADOConnection();
    QStringList recipients;
    // Adds one entry for each person found. The condition isworker=1 keeps outside contacts of the
    // task from getting the internal notice. Two addresses of one person are joined by a
    // semicolon, the separator also used between entries.
    const auto addressesOf = [&](const QVariant &id) {
        if (id.isNull() || id.toLongLong() <= 0)
            return;
        const morvane::db::ResultSet rows =
            db.query(u"Select EmailAddress1, EmailAddress2 from xr_contact where id =:id and isworker=1"_s,
                     {{u"id"_s, id}});
        if (rows.rows.empty())
            return;
        QString addresses = rows.value(0, u"EmailAddress1"_s).toString();
        const QString second = rows.value(0, u"EmailAddress2"_s).toString();
        if (!second.isEmpty())
            addresses += u';' + second;
        if (!addresses.isEmpty())
            recipients << addresses;
    };
    addressesOf(tasks().field(u"Manager_ID"_s).value());
    addressesOf(tasks().field(u"RecordCreator_id"_s).value());
    for (contacts->first(); !contacts->eof(); contacts->next())
        addressesOf(contacts->field(u"Contact_id"_s).value());
    if (recipients.isEmpty()) {
        MessageDlgEx(msg(u"msgCantSendMsgWithoutRecpt"_s), mtInformation, {mbOK}, 0, mbOK);
        return;
    }
    const TTaskMailTexts texts = TaskNotificationTexts(tasks());
    // Nothing stored is nothing sent; the composer has said why.
    if (composer->ComposeMessage(recipients.join(u';'), tasks().field(u"Name"_s).asString(), texts.html,
                                 texts.plain, {}, {}, false, false) < 0)
        return;
    MessageDlgEx(msg(u"msgMessageSent"_s), mtInformation, {mbOK}, 0, mbOK);
}

// Needs a task and the ContactDialog factory. The dialog's data source and the grid are both bound
// to cdContactInTask, since AddGridRecord works on the two together.
bool TfmTask::AddContact()
{
    if (!HasTasks() || !ContactDialog)
        return false;
    dmMain->RefreshLookups();
    TfrmEditTemplate *dialog = ContactDialog();
    DataSet *contacts = dmTask->cdContactInTask;
    if (!contacts->isActive())
        fillDetailPage(currentId().toLongLong());
    if (grdContactInTask->dataSet() != contacts)
        grdContactInTask->setDataSet(contacts);
    dialog->dsMainEdit->setDataSet(contacts);
    const bool posted =
        AddGridRecord(dialog, msg(u"msgAddContactToTask"_s), grdContactInTask, [this] { UpdateButtons(); });
    if (posted)
        RefreshGridKeepPosition(grdContactInTask);
    return posted;
}

// Also opens without the write right; !CanWrite then tells the helper so. After a save the grid is
// read again at the same position.
bool TfmTask::EditContact()
{
    if (!HasTaskContacts() || !ContactDialog)
        return false;
    TfrmEditTemplate *dialog = ContactDialog();
    dialog->dsMainEdit->setDataSet(dmTask->cdContactInTask);
    const bool posted = EditGridRecord(
        dialog, u"Изменить контакт в задаче"_s, grdContactInTask, [this] { UpdateButtons(); }, !CanWrite);
    if (posted)
        RefreshGridKeepPosition(grdContactInTask);
    return posted;
}

bool TfmTask::CopyContact()
{
    if (!HasTaskContacts() || !ContactDialog)
        return false;
    TfrmEditTemplate *dialog = ContactDialog();
    dialog->dsMainEdit->setDataSet(dmTask->cdContactInTask);
    const bool posted = CopyGridRecord(
        dialog, u"Копировать контакт в задаче"_s, grdContactInTask, [this] { UpdateButtons(); }, false, true);
    if (posted)
        RefreshGridKeepPosition(grdContactInTask);
    return posted;
}

// Asks and deletes through the shared grid helper. The buttons are renewed afterwards, since the
// last contact may be gone.
void TfmTask::DeleteContacts()
{
    if (!HasTaskContacts())
        return;
    DeleteGridRecords(grdContactInTask, msg(u"msgDoYouWantDelContactFromTask"_s));
    UpdateButtons();
}
