#pragma once

// The task dialog: edits the current row of dmTask.cdTask. It fills the defaults of a new task,
// keeps the row's joined names in step with the ids it changes, offers only the results the
// task's type and process step allow, shows the recommended length of a step and refuses a save
// that breaks the task rules. It never posts: the caller posts the row on OK.

#include "AddInfoInnerFrame.h"
#include "EditTemplate.h"

#include <QDateTime>
#include <QHash>

#include <functional>

class QCheckBox;
class QLabel;
class QSpinBox;
class QTimeEdit;
class QToolButton;
class TDateEdit;
class TDBCheckBox;
class TDBLookupComboBox;
class TDBMemo;
class TDBSpinEdit;
class TWebStyleLabel;

namespace morvane::db {
class Connection;
class DataSet;
class DataSource;
} // namespace morvane::db

class TfrmTaskEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    // connection: where the additional fields and the result list are read; the program's when
    // null.
    explicit TfrmTaskEdit(QWidget *parent = nullptr, morvane::db::Connection *connection = nullptr);
    ~TfrmTaskEdit() override;

    TDBMemo *edtName;
    TDateEdit *edtStartDate, *edtEndDate;
    QTimeEdit *edtStartTime, *edtEndTime;
    TDBLookupComboBox *edtManager, *edtTaskState, *edtPriority_id, *edtResult, *edtSale, *edtCompany,
        *edtMarketingEvent, *edtProcess_id, *edtProcessItem_id;
    QToolButton *btnManager, *btnTaskState, *btnPriority_id, *btnResult, *btnSale, *btnCompany,
        *btnMarketingEvent;
    TDBMemo *edtResultDetails;
    QLabel *lblCompleted;
    TDBSpinEdit *edtDonePecent;
    QSpinBox *edtRealH, *edtRealM;
    QLabel *lblWorkedTime;
    QLabel *lblStatusChangedName, *lblStatusChangedAt;
    TDBCheckBox *chbShowInShedule;
    QCheckBox *chbRemind, *chbRemindAuthor;
    TDateEdit *edtRemindDate, *edtRemindAuthorDate;
    QTimeEdit *edtRemindTime, *edtRemindAuthorTime;
    QWidget *pnlDateChange;
    QLabel *lblDuration;
    TWebStyleLabel *lblCorrect;
    TfmAddInfoInner *AddInfoEditor;

    // The results the task may end with; rebuilt by FilterTaskResults.
    morvane::db::DataSet *qrTRes;
    morvane::db::DataSource *dsTRRes;

    bool WasFinished = false;
    bool JustFinished = false;
    bool CompanyFromSale = true;
    bool StepHasNoLinks = false;
    bool StateChangedFromSection = false;
    bool ChecksPassed = false;
    TAddInfoValues PresetAddInfoValues;

    // What the dialog asks of the tasks section: its write flag for the current task, and whether
    // it is the section shown with its schedule page active. Unset: may write, list page.
    std::function<bool()> SectionCanWrite;
    std::function<bool()> SchedulePageShown;
    // The clock of stamps and defaults; tests set it.
    std::function<QDateTime()> Clock;

    // Prepares the editors from the current row of cdTask.
    void LoadEditors();
    // Stores the editors into the row and runs the checks; sets ChecksPassed.
    void CheckAndStore();
    // The end of an edit: JustFinished, filters off, the data source unbound.
    void FinishEdit();

    void FilterTaskResults();
    void LoadProcessItems();
    void UpdateDurationHint();

    void edtManagerChange();
    void edtTaskStateChange(bool byUser);
    void TypeChange();
    void edtSaleChange();
    void edtProcessChange();
    void edtProcessItemChange();
    // The "..." buttons.
    void PickState();
    void PickManager();
    void PickResult();
    void PickPriority();
    void PickSale();
    void PickCompany();
    void PickMarketingEvent();
    // The link "eClickHereToCorrect": the end follows the step's duration.
    void CorrectEndToDuration();

    void btnOKClick() override;
    void done(int result) override; // refused while Cancel is disabled

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    morvane::db::DataSet *row() const;
    bool editing() const;
    QDateTime now() const;
    bool canWrite() const;
    void setRow(const QString &field, const QVariant &value);
    void setLookupName(TDBLookupComboBox *editor, const QString &nameField);
    void enableResult(bool finalState);
    void reminderChanged();
    void dateTyped(TDateEdit *editor);
    QDateTime startTime() const;
    QDateTime endTime() const;
    int stepDuration() const;
    void setDurationPanel(bool shown);

    morvane::db::Connection *m_connection;
    QHash<TDBLookupComboBox *, morvane::db::DataSet *> m_lists; // where each lookup's names come from
    QWidget *m_resultRow = nullptr;
    QWidget *m_resultDetailsRow = nullptr;
    bool m_destroying = false;
    bool m_panelShown = false;
    bool m_nameLocked = false; // the name editor's Tag: 1 for an existing task
    struct Label
    {
        QLabel *label;
        const char *key;
    };
    QList<Label> m_labels;
};
