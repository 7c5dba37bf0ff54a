/*
 * Shows the due reminders in a window that stays on top, where they can be snoozed, dismissed or
 * opened as tasks. TReminderWindow creates the TfrmReminder at the first call that needs it, keeps
 * it for later ones and passes it the count. The buttons change alarms through TdmTask inside
 * Update, and only after a success does AfterReminderAction read the list again, close an emptied
 * window and tell the host through its hook. The grid is bound at the first show, and m_bound
 * keeps its layout from being stored before it has been restored.
 */
#include "ReminderForm.h"

#include "Colors.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DbError.h"
#include "Error.h"
#include "ListColumns.h"
#include "ServiceRoutinesRowColors.h"
#include "TaskDataModule.h"
#include "Translator.h"
#include "WebButton.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;
using morvane::controls::colorFromBgr;
using morvane::grid::CellDrawInfo;
using morvane::grid::CellStyle;
using morvane::i18n::msg;

namespace {

// One snooze choice: a translation key and a delay held either in minutes or in days, with the
// other one 0. The position in the table is the index in the combo box.
struct TSnooze
{
    const char16_t *key;
    qint64 minutes; // below a day
    int days;
};

// Days and weeks are calendar days, so a reminder keeps its time of day across a clock change.
constexpr TSnooze snoozes[TfrmReminder::SnoozeChoices] = {
    {u"5 minutes", 5, 0}, {u"10 minutes", 10, 0}, {u"15 minutes", 15, 0}, {u"30 minutes", 30, 0},
    {u"1 hour", 60, 0},   {u"2 hours", 120, 0},   {u"4 hours", 240, 0},   {u"8 hours", 480, 0},
    {u"1 day", 0, 1},     {u"2 days", 0, 2},      {u"3 days", 0, 3},      {u"1 week", 0, 7},
    {u"2 weeks", 0, 14},
};

// Built at the first call and shared from then on, so the columns shown by FormShow and the
// headings set by Retranslate come from one description.
const TListLayout &reminderLayout()
{
    static const TListLayout layout{
        {{u"PriorityName"},
         {u"TypeName"},
         {u"Name"},
         {u"EndDateTime"},
         {u"StartDateTime"},
         {u"CompletedDateTime"},
         {u"DonePercent"},
         {u"ResultName"},
         {u"SaleName"},
         {u"StateName"},
         {u"ResponsibleName"}},
        {u"isFinish", u"isStart", u"Color", u"isTask", u"isAppointment", u"AlarmDateTime",
         u"AlarmAuthorDateTime", u"CreateDate", u"EditDate", u"DepartmentName"},
        [](const QString &field) {
            return field != u"TypeName"_s && field != u"StartDateTime"_s && field != u"CompletedDateTime"_s;
        },
        true};
    return layout;
}

TWebStyleButton *webButton(QWidget *parent, const char *name)
{
    auto *button = new TWebStyleButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setColor(colorFromBgr(morvane::controls::clWebButtonFace));
    button->setActiveColor(colorFromBgr(morvane::controls::clWebButtonHot));
    button->setDownColor(colorFromBgr(morvane::controls::clWebButtonDown));
    button->loaded();
    return button;
}

// Reads the row being painted, not the current record of the data set. With no grid, data set,
// field or source row the result is a null QVariant, so callers test isNull() or isValid().
QVariant rowValue(const CellDrawInfo &cell, const QString &field)
{
    const morvane::db::DataSet *ds = cell.grid ? cell.grid->dataSet() : nullptr;
    const morvane::db::Field *f = ds ? ds->findField(field) : nullptr;
    return f && cell.sourceRow >= 0 ? ds->valueAt(cell.sourceRow, f->index()) : QVariant();
}

} // namespace

TfrmReminder::TfrmReminder(TdmTask &tasks, TReminderHooks hooks)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), m_tasks(tasks), m_hooks(std::move(hooks))
{
    setObjectName(u"frmReminder"_s);
    // Left open, it does not keep the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(860, 320);

    grdData = new morvane::grid::DataGrid(this);
    grdData->setObjectName(u"grdData"_s);
    grdData->setKeyField(u"ID"_s);
    grdData->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmReminder\\grdTask"_s);
    grdData->setColumnTag(u"EndDateTime"_s, 1);
    grdData->setColumnTag(u"CompletedDateTime"_s, 1);
    grdData->setCellStyleHook([this](const CellDrawInfo &cell, CellStyle &style) {
        // The stripe comes first, because the overdue colour below is meant to replace it. Group
        // rows keep the stripe alone, having no task of their own.
        GetGridStripeColor(cell, style);
        if (cell.groupRow)
            return;
        const QString field = grdData->fieldNameOfColumn(cell.node.column());
        // Tag 1 marks the date columns set above; they are painted as short date and time in the
        // user's locale, and an empty date keeps its default text.
        if (grdData->columnTag(field) == 1) {
            const QDateTime value = rowValue(cell, field).toDateTime();
            const QLocale locale;
            if (value.isValid())
                style.text = locale.toString(value.date(), QLocale::ShortFormat) + u' ' +
                             locale.toString(value.time(), QLocale::ShortFormat);
        }
        if (const QVariant color = rowValue(cell, u"Color"_s); !color.isNull())
            style.textColor = colorFromBgr(color.toInt());
        const QVariant end = rowValue(cell, u"EndDateTime"_s);
        // A task is overdue when its end lies before AlarmNow() and isFinish is not 1. Both times
        // go through wallClock, so they are compared on the same footing. A task without an end is
        // never overdue.
        if (!end.isNull() && rowValue(cell, u"isFinish"_s).toInt() != 1 &&
            morvane::db::wallClock(end.toDateTime()) < morvane::db::wallClock(m_tasks.AlarmNow()))
            style.background =
                colorFromBgr(cell.focused && cell.gridFocused ? clOverdueRowSelected : clOverdueRow);
    });
    connect(grdData, &morvane::grid::GridControl::nodeDoubleClicked, this, [this] { ShowReminderTask(); });

    lblRemindAfter = new QLabel(this);
    lblRemindAfter->setObjectName(u"lblRemindAfter"_s);
    dxSnooze = new QComboBox(this);
    dxSnooze->setObjectName(u"dxSnooze"_s);
    // Empty entries that Retranslate fills; they must exist before it runs, since it sets texts by
    // index.
    for (int i = 0; i < SnoozeChoices; ++i)
        dxSnooze->addItem(QString());
    lblRemindAfter->setBuddy(dxSnooze);
    btnOK = webButton(this, "btnOK");
    btnOK->setDefault(true);
    btnCancel = webButton(this, "btnCancel");
    btnDismissAll = webButton(this, "btnDismissAll");
    btnShowTask = webButton(this, "btnShowTask");
    connect(btnOK, &QAbstractButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QAbstractButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnDismissAll, &QAbstractButton::clicked, this, [this] { btnDismissAllClick(); });
    connect(btnShowTask, &QAbstractButton::clicked, this, [this] { btnShowTaskClick(); });

    auto *snooze = new QHBoxLayout;
    snooze->addWidget(lblRemindAfter);
    snooze->addWidget(dxSnooze, 1);
    snooze->addWidget(btnOK);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnShowTask);
    buttons->addStretch();
    buttons->addWidget(btnDismissAll);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdData, 1);
    layout->addLayout(snooze);
    layout->addLayout(buttons);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colorFromBgr(morvane::controls::clWebButtonFace));
    setPalette(palette);
    setAutoFillBackground(true);
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    Retranslate();
}

// A window still visible at this point needs its layout stored here: once the base destructor
// runs, the hideEvent override is no longer called.
TfrmReminder::~TfrmReminder()
{
    if (m_bound)
        grdData->storeLayout();
}

// Adds the days and then the minutes, one of them being 0. Choice 4 gives now plus 60 * 60 = 3600
// seconds, choice 11 the same time of day 7 days later. An index outside the table is clamped, so
// -1 from an empty selection means 5 minutes.
QDateTime TfrmReminder::SnoozeUntil(int choice, const QDateTime &now)
{
    const TSnooze &snooze = snoozes[std::clamp(choice, 0, SnoozeChoices - 1)];
    return now.addDays(snooze.days).addSecs(snooze.minutes * 60);
}

void TfrmReminder::Retranslate()
{
    // Sets the title again in the new language from the remembered count.
    SetCount(m_count);
    lblRemindAfter->setText(msg(u"eRemindAfter:"_s));
    for (int i = 0; i < SnoozeChoices; ++i)
        dxSnooze->setItemText(i, msg(QString::fromUtf16(snoozes[i].key)));
    btnOK->setText(msg(u"eRemind"_s));
    btnCancel->setText(msg(u"eDontRemind"_s));
    btnDismissAll->setText(msg(u"eDontRemindAll"_s));
    btnShowTask->setText(msg(u"eGotoTask..."_s));
    // Before the first show the grid has no columns to head; FormShow creates them.
    if (m_bound)
        HeadListColumns(*grdData, reminderLayout());
}

void TfrmReminder::SetCount(int count)
{
    m_count = count;
    setWindowTitle(msg(u"msgRemindsCount"_s) + QString::number(count));
}

void TfrmReminder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TfrmReminder::hideEvent(QHideEvent *event)
{
    if (m_bound)
        grdData->storeLayout();
    QWidget::hideEvent(event);
}

void TfrmReminder::FormShow()
{
    // The data set and columns are attached once, at the first show. The order matters: columns,
    // then default widths, then the stored layout over them, and only then m_bound, which allows
    // the layout to be saved.
    if (!m_bound) {
        grdData->setDataSet(m_tasks.qrAlarm);
        ShowListColumns(*grdData, reminderLayout());
        // The designed widths, under the user's own when he has stored them.
        for (const auto &[field, width] : {std::pair{u"Name"_s, 260}, {u"EndDateTime"_s, 150}})
            if (const int column = grdData->columnOfField(field); column >= 0)
                grdData->view()->header()->resizeSection(column, width);
        grdData->restoreLayout();
        m_bound = true;
    }
    // Each show starts again from the shortest snooze, whatever was chosen the last time.
    dxSnooze->setCurrentIndex(0);
    m_tasks.PlayReminderSound();
}

// Gives the ID keys of the selected rows, or of the focused row when none is selected. With
// neither, the list is empty.
QVariantList TfrmReminder::ChosenTasks() const
{
    QModelIndexList nodes = grdData->selectedNodes();
    if (nodes.isEmpty() && grdData->focusedNode().isValid())
        nodes << grdData->focusedNode();
    return grdData->keysOfNodes(nodes);
}

// Runs a change and reports whether it went through, so the callers refresh only after a success.
// Abort ends it without a message; any other standard exception is logged and shown to the user.
bool TfrmReminder::Update(const std::function<void()> &update)
{
    try {
        update();
        return true;
    } catch (const morvane::Abort &) {
        return false;
    } catch (const std::exception &e) {
        qWarning("The reminders cannot be changed: %s", qUtf8Printable(morvane::errorText(e)));
        m_tasks.ShowAlarmMessage(morvane::errorText(e), mtError);
        return false;
    }
}

void TfrmReminder::btnOKClick()
{
    // The ids and the new time are settled before the change starts. The snooze counts from
    // AlarmNow(), not from the time the reminder was due.
    const QVariantList ids = ChosenTasks();
    const QDateTime alarm = SnoozeUntil(dxSnooze->currentIndex(), m_tasks.AlarmNow());
    if (Update([&] { m_tasks.SetTaskAlarms(ids, alarm); }))
        AfterReminderAction();
}

void TfrmReminder::btnCancelClick()
{
    const QVariantList ids = ChosenTasks();
    // Takes the same path as a snooze, with a null value in place of the new alarm time.
    if (Update([&] { m_tasks.SetTaskAlarms(ids, QVariant()); }))
        AfterReminderAction();
}

void TfrmReminder::btnDismissAllClick()
{
    // Needs no ids, as neither the selection nor the focused row matters here.
    if (Update([&] { m_tasks.DismissAllAlarms(); }))
        AfterReminderAction();
}

void TfrmReminder::AfterReminderAction()
{
    try {
        // The list has to be read again before the test below, or the tasks just handled would
        // still count and the window would stay open.
        m_tasks.RefreshAlarms();
    } catch (const morvane::Abort &) {
        return; // already told
    }
    // Closing only hides the window, as WA_DeleteOnClose is not set, so TReminderWindow can show
    // the same one again.
    if (m_tasks.qrAlarm->isEmpty())
        close();
    if (m_hooks.RemindersHandled)
        m_hooks.RemindersHandled();
}

// Works on the current record of the alarm list, not on the selected rows, and does nothing when
// the list is closed or empty or the host gave no hook. A double click ends here; the button also
// restores the main window.
void TfrmReminder::ShowReminderTask()
{
    morvane::db::DataSet &alarms = *m_tasks.qrAlarm;
    if (!alarms.isActive() || alarms.isEmpty() || !m_hooks.ShowTaskSection)
        return;
    m_hooks.ShowTaskSection(alarms.field(u"ID"_s).asInteger(), alarms.field(u"Manager_ID"_s).asInteger(),
                            alarms.field(u"StartDateTime"_s).asDateTime(),
                            alarms.field(u"EndDateTime"_s).asDateTime());
}

void TfrmReminder::btnShowTaskClick()
{
    ShowReminderTask();
    if (m_hooks.RestoreMainWindow)
        m_hooks.RestoreMainWindow();
}

TReminderWindow::TReminderWindow(TdmTask &tasks, TReminderHooks hooks)
    : m_tasks(tasks), m_hooks(std::move(hooks))
{}

TReminderWindow::~TReminderWindow()
{
    // The form is a top-level window without a parent, so no Qt parent would delete it.
    delete m_form;
}

void TReminderWindow::HideReminders()
{
    if (m_form)
        m_form->hide();
}

void TReminderWindow::ShowReminders(int count)
{
    if (!m_form) {
        m_form = new TfrmReminder(m_tasks, m_hooks);
        // First seen in the middle of the screen.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_form->move(screen->availableGeometry().center() - m_form->rect().center());
    }
    m_form->SetCount(count);
    // The main window is restored first, so that the reminder raised and activated below ends up
    // in front of it.
    if (m_hooks.RestoreMainWindow)
        m_hooks.RestoreMainWindow();
    if (m_form->isHidden())
        m_form->show();
    m_form->raise();
    m_form->activateWindow();
}

// Only corrects the title of a window already on the screen; a new count alone neither creates nor
// opens one.
void TReminderWindow::RemindersCounted(int count)
{
    if (m_form && m_form->isVisible())
        m_form->SetCount(count);
}
