#pragma once

// The tasks section: the tasks of a period the user may read, as a list or as a day schedule
// whose items are dragged, with status links, a work timer and the tabs of the current task.
// It is also the program's one task factory: every other section creates tasks through it.

#include "InnerFrameTemplate.h"
#include "ListColumns.h"
#include "TaskListQuery.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QVariant>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPagedPaintDevice;
class QScrollArea;
class QSplitter;
class QVBoxLayout;
class TfmAddInfo;
class TfmChapterReport;
class TfmFile;
class TfmSubjectRights;
class TRBTimeView;
class TRBTimeViewItem;
class TWebPanel;
class TWebStyleButton;
class TWebStyleLabel;
class TWebTabSheet;
class TCustomWebPageControl;

namespace morvane::db {
class DataSet;
class DataSource;
} // namespace morvane::db
namespace morvane::grid {
class DataGrid;
}

// Additional-information values handed to the task dialog: (type id, value).
using TTaskAddInfoValues = QList<QPair<int, QVariant>>;

// What the section uses of its task dialog besides showing it: the program binds these to the
// dialog it made. A missing one does nothing (a missing CheckAndStore refuses the silent save).
struct TTaskDialogHooks
{
    std::function<void()> LoadEditors;
    std::function<bool()> CheckAndStore; // false: a check failed or a required field is empty
    std::function<void()> FinishEdit;
    std::function<bool()> JustFinished;
    std::function<void()> SetStateChangedFromSection;
    std::function<void(const TTaskAddInfoValues &)> SetPresetAddInfoValues;
    std::function<void(qint64 subjectId)> SetAddInfoSubject;
    std::function<void()> SaveAddInfoValues;
    std::function<void(bool enabled)> SetDataSourceEnabled;
};

// What the section asks of the main window; a missing one leaves its command without effect.
struct TTaskSectionHost
{
    // Shows a record in another section (the section's id, the record's id).
    std::function<void(int section, qint64 id)> ShowRecord;
    std::function<void(const QString &text)> CreateNote;
    std::function<void()> Dial;
    std::function<bool()> CallCentreConnected;
    // The task-timer tray icon's balloon: title, text, warning (else information), seconds.
    std::function<void(const QString &title, const QString &text, bool warning, int seconds)> ShowBalloon;
    // Whether the tasks section is the one the main window shows.
    std::function<bool()> IsCurrentSection;
};

// One task to create: the values of the row, the contacts to add with their role, the
// additional information for the dialog, and whether the dialog is shown.
struct TNewTaskValues
{
    QVariant Name, Description, Type_id, Priority_id, Manager_ID, StartDateTime, EndDateTime,
        CompletedDateTime, RealWork, Sale_id, Company_id, Process_id, ProcessItem_id, MarketingEvent_id,
        IsTask, IsAppointment, Result_id, TaskState_ID, DonePercent;
    QVariantList ContactIds;
    QVariant TaskRole_id;
    TTaskAddInfoValues AddInfoValues;
    bool ShowDialog = true;
    // A task whose contacts the new one takes over (each with its role and description), in the
    // new task's own write.
    QVariant CopyContactsOf;
    // Whether the factory makes the follow-ups of a task finished in its dialog; a caller that adds
    // contacts afterwards makes them itself, once those are stored.
    bool FollowUps = true;
};

class TfmTask : public TfmInnerTemplate
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    TfmTask(QWidget *owner, TfrmEditTemplate *dialog, TTaskDialogHooks hooks, Clock clock = {});
    ~TfmTask() override;

    TTaskSectionHost Host;
    Clock Now;

    // The main pages.
    TWebTabSheet *tsAppointment;
    QScrollArea *sbTask;
    TRBTimeView *twTask;
    TWebStyleButton *btnNewApp, *btnEditApp, *btnDeleteApp, *btnCopyApp;
    QToolButton *btnRefreshApp, *btnPrintApp;
    // The side panels.
    TWebPanel *pnlData, *pnlService, *pnlStatus, *pnlReports;
    QDateEdit *edtFrom, *edtTo;
    QComboBox *edtPeriod, *edtScale;
    QCheckBox *dxShowAllNonComplete, *dxShowAllFuture;
    QWidget *sbStatus;
    QVBoxLayout *statusLayout;
    TWebStyleLabel *lblCreateNote, *lblSendEmail, *lblStart, *lblEnd, *lblDial;
    TfmChapterReport *fmReports = nullptr;
    // The participant filter.
    QComboBox *edtContact;
    QCheckBox *dxAllContact;
    QLabel *lblContact;
    // The tabs of the current task.
    TWebPanel *wpDetail;
    TCustomWebPageControl *pcDetails;
    TWebTabSheet *tsContacts, *tsAddInfo, *tsFile, *tsDescription, *tsRights;
    morvane::grid::DataGrid *grdContactInTask;
    TWebStyleButton *btnAddContact, *btnDeleteContact, *btnCopyContact, *btnEditContact;
    QMenu *pmContacts;
    QAction *miGotoContact, *miGotoContactCompany;
    QAction *miGotoCreator, *miGotoResponsible, *miGotoCompany, *miGotoSale, *miGotoEvent, *miGotoProcess;
    TfmAddInfo *fmAddInfo = nullptr;
    TfmFile *fmFile = nullptr;
    TfmSubjectRights *fmRights = nullptr;
    // The contact-in-task dialog, made on first use by the program.
    std::function<TfrmEditTemplate *()> ContactDialog;

    bool PeriodChanging = false;
    bool ReloadPending = false;
    bool Constructed = false;
    QString LastListSql;
    int ReloadCount = 0;

    // The participant filter's users, (id, name); the current user is put in by the program.
    void SetUsers(const QList<QPair<int, QString>> &users);
    void SetParticipant(const QVariant &userId);
    QVariant Participant() const;
    void SetPeriod(const QDate &from, const QDate &to);

    void ReloadTasks();
    void ReloadTasksWhenIdle();
    void SyncPeriodWithDates();
    void SelectPeriod(int period);
    // A changed date editor (From when fromChanged): the other follows a reversed range.
    void DatesChanged(bool fromChanged);
    void UpdateWriteRight();
    void RefreshDetails();
    void UpdateButtons() override;
    bool LocateTask(const QVariant &taskId);
    bool HasTasks() const;
    bool HasTaskContacts() const;
    // Widens the period to hold [from, to] (when the task is not listed), selects the contact,
    // reloads and locates; false when the task is still not listed.
    bool ShowTask(qint64 taskId, const QVariant &contactId, const QDateTime &from, const QDateTime &to);

    bool AddRecord() override;
    bool EditRecord() override;
    bool CopyRecord() override;
    bool DeleteRecord() override;

    qint64 CreateTask(const QVariant &managerId, const QVariant &start, const QVariant &end,
                      const QVariant &name, const QVariant &reserved, const QVariant &processId,
                      const QVariant &processItemId, const QVariant &saleId, const QVariant &companyId,
                      bool showDialog);
    qint64 AppendTask(const TNewTaskValues &values);
    // The call-centre client's edit of its call's task (the current row): the name and values put
    // in, then the dialog; on OK the description follows.
    bool EditCallTask(const QString &name, const QString &description, const TTaskAddInfoValues &addInfo);
    bool SetTaskDescription(const QVariant &id, const QVariant &text);
    void AddContactsToTask(const QVariant &taskId, const QVariantList &contactIds, const QVariant &roleId);
    // The tasks of the steps that the current task's step leads to with its result, each after
    // its own step's delay, with the finished task's sale, company, campaign and contacts.
    void CreateNextProcessTasks();
    // Runs CreateNextProcessTasks when the dialog's last edit finished the task.
    void FollowUpIfFinished();

    void BuildStatusLinks();
    void StatusLinkClick(int stateId, const QColor &color);
    // "Enable timer" (enable) or "Disable timer" over the selected rows; answers the number of
    // rows changed and of rows selected.
    QPair<int, int> SwitchTimers(bool enable);
    void RefreshSchedule();
    // The whole day of the schedule with its title and footer, fitted to the page.
    void RenderSchedule(QPagedPaintDevice &device);
    void MarkScheduleItemRunning(qint64 taskId, bool running);
    // The end of a schedule drag: the item's task takes its times, or the item goes back.
    bool ScheduleItemDragged(TRBTimeViewItem *item);
    void SaveShowOptions();
    void SaveDescription();
    void SendTaskByEmail();

    // Contacts tab commands.
    bool AddContact();
    bool EditContact();
    bool CopyContact();
    void DeleteContacts();

    TfrmEditTemplate *TaskDialog() const { return EditDialog; }
    TTaskDialogHooks &DialogHooks() { return m_hooks; }

    static inline const QString OptionsKey = QStringLiteral("\\Software\\Morvane\\CRM\\Options\\Task");
    static inline const QString FormKey = QStringLiteral("\\Software\\Morvane\\CRM\\TaskForm");

protected:
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool onSchedulePage() const;
    QVariant currentId() const;
    void readOptions();
    void applyScale();
    void fillDetailPage(qint64 id);
    void gotoField(int section, const QString &field);
    void timerBalloon(bool enable, int done, int selected);

    TTaskDialogHooks m_hooks;
    QList<TWebStyleLabel *> m_statusLinks;
    int m_scale = 5;
    bool m_columnsShown = false;
    TDetailColumns m_contactColumns;
};

// The notification mail of a task row: the plain text and the HTML, every value escaped there.
struct TTaskMailTexts
{
    QString plain, html;
};
TTaskMailTexts TaskNotificationTexts(const morvane::db::DataSet &task);

// The section once made; null before (read by the dialog, the reminders and the main window).
TfmTask *TaskFrame();
void SetTaskFrame(TfmTask *frame);
