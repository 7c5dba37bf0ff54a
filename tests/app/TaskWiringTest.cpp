// The tasks section as the program registers it: the companies' "Create task", the home page's
// task rows, the tray and a completed call all reach the one task factory and the section.
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "CallCentreWiring.h"
#include "CallDetailsFrame.h"
#include "CallHandling.h"
#include "CompanyDetails.h"
#include "CompanyFrame.h"
#include "CompanySection.h"
#include "Connection.h"
#include "ContactInTaskEdit.h"
#include "ContactPersonFrame.h"
#include "ContactSection.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "EditTemplate.h"
#include "HomeFrame.h"
#include "HomePanelFrames.h"
#include "MailComposer.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "OptionValues.h"
#include "PhonesFrame.h"
#include "ProcessFrame.h"
#include "ProcessSection.h"
#include "RBTimeView.h"
#include "RBTimeViewItems.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "ServerHost.h"
#include "SharedSettings.h"
#include "TaskDataModule.h"
#include "TaskEdit.h"
#include "TaskFrame.h"
#include "TaskSection.h"
#include "TaskTray.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::StringLiterals;
using callcentre_test::waitFor;
using morvane::db::DataSet;

// The client library's export, linked into this test.
extern "C" ICallCentreClient *MorvaneCreateCallCentreClient(int version, const TCallCentreClientHost *host);

namespace {

// Fills the task dialog's row as a user would and confirms it, once it is up.
class TTaskDialogFiller
{
public:
    // A modal dialog keeps its caller waiting, so the answer has to come from a timer that fires
    // inside the dialog's own event loop. Create the filler before the call that opens the dialog,
    // and keep it alive until that call returns. The lambda holds this, and the connection ends
    // with the timer.
    explicit TTaskDialogFiller(std::function<void(DataSet &)> check)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, check] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || shown > 0)
                return;
            // Counted before the row is touched, because the click below can start another event
            // loop in which the timer fires again; the test on shown then turns that call away.
            ++shown;
            DataSet &row = *dmTask->cdTask;
            // The check comes before the filling, so it sees the row exactly as the program
            // prepared it. It may also set values of its own.
            check(row);
            // Writes only into empty fields, so what the program or the check has set survives. If
            // the check sets Manager_ID to 2, for example, the fill with 1 below leaves it at 2.
            const auto fill = [&row](const char *field, const QVariant &value) {
                if (row.field(QString::fromLatin1(field)).isNull())
                    row.field(QString::fromLatin1(field)).setValue(value);
            };
            fill("Name", u"Call back"_s);
            fill("Type_id", 1);
            fill("TypeName", u"Call"_s);
            fill("TaskState_ID", 1);
            fill("Priority_id", 1);
            fill("Manager_ID", 1);
            fill("ResponsibleName", u"Administrator"_s);
            fill("StartDateTime", QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
            fill("EndDateTime", QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
            // OK runs the dialog's own checks; a dialog without them is only accepted.
            if (auto *edit = qobject_cast<TfrmEditTemplate *>(dialog); edit && edit->btnOK)
                edit->btnOK->click();
            // Also reached when OK left the dialog open. Since shown already rules out a second
            // attempt, a dialog that stayed up would keep the test waiting.
            if (dialog->isVisible())
                dialog->accept();
        });
        m_timer.start(5);
    }
    // Becomes 1 at the first modal dialog and stays there. It proves that a dialog came up, not
    // that it was the only one; a later dialog is neither counted nor answered here.
    int shown = 0;

private:
    QTimer m_timer;
};

// Lets TTaskTray run without a system tray: balloon texts are kept, while the menu and the timer
// requests are dropped.
class TRecordingTrayIcon : public ITaskTrayIcon
{
public:
    void ShowBalloon(const QString &, const QString &text, int) override { balloons << text; }
    void PopUp(const std::vector<TTrayTaskItem> &) override {}
    void SetTimerRunning(bool) override {}
    QStringList balloons;
};

// Records the messages it is asked to compose.
class TRecordingComposer : public morvane::core::MailComposer
{
public:
    // Answers yes with no account set up, so that a caller that asks first goes on to compose.
    bool CheckDefaultAccount() override { return true; }
    qint64 ComposeMessage(const QString &recipients, const QString &subject, const QString &htmlText,
                          const QString &, const morvane::core::MacroValues &, const QStringList &, bool,
                          bool) override
    {
        // Recipients and subject are joined into one string, so a test can compare whole messages
        // at once. The list keeps every message, html only the text of the last one.
        sent << recipients + u" | "_s + subject;
        html = htmlText;
        return 1;
    }
    qint64 ComposeTemplateMessage(const QString &, const QString &, qint64,
                                  const morvane::core::MacroValues &, const QStringList &, bool,
                                  bool) override
    {
        // Nothing is recorded for a template message, so a mail sent this way would show up as
        // missing from sent.
        return -1;
    }
    QStringList sent;
    QString html;
};

} // namespace

// Holds the main form with the companies, contacts and tasks sections registered as in the
// program. The home and processes sections and the call centre are added by the tests that need
// them, but TearDown removes them for all.
class TaskWiring : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // The program's code reaches the data modules and the current user through globals, so
        // these are set before the form is built and the sections are registered.
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmAddInfo = &addInfo;
        dmSales = &sales;
        dmTask = &tasks;
        dmMarketing = &marketing;
        dmCallCenter = &phones;
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
        CurrentUserName = u"Administrator"_s;
        // One company (20) with one contact (10) serves most tests. The contact's OptimizedPhone
        // holds the digits of its phone number alone, +7 495 555-12-34 becoming 74955551234. Task
        // state 1 is the starting one and 2 the finished one, and result 1 belongs to task type 1.
        db().execScript(uR"(
INSERT INTO xr_PhoneType (id, Name) VALUES (1, 'Work');
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskState (ID, Name, isFinish, isStart) VALUES (1, 'Open', 0, 1), (2, 'Done', 1, 0);
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_TaskRole (ID, Name) VALUES (1, 'Caller');
INSERT INTO xr_TaskResult (ID, Name, TaskType_id) VALUES (1, 'Answered', 1);
INSERT INTO xr_Company (id, Name, Phone1) VALUES (20, 'Acme', '495 555-12-34');
INSERT INTO xr_Contact (id, Name, Company_id) VALUES (10, 'Ann', 20);
INSERT INTO xr_ContactPhone (Contact_id, Phone, OptimizedPhone) VALUES (10, '+7 495 555-12-34', '74955551234');
)"_s);
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        // Set before the sections are registered, so code that looks for the main form through the
        // global finds this one.
        frmMain = form.get();
        RegisterCompanySection(*form);
        RegisterContactSection();
        RegisterTaskSection(*form);
        // Only hands over the function that makes the client; no client exists until a test wires
        // the call centre and uses it.
        SetCallCentreClientFactory(&MorvaneCreateCallCentreClient);
    }

    void TearDown() override
    {
        // The call centre is unwired first, while the form and the server it works with still
        // exist.
        UnwireCallCentre();
        SetCallCentreClientFactory(nullptr);
        form.reset();
        frmMain = nullptr;
        // The section registry is global and outlives the fixture, so what one test registered
        // would otherwise still be there for the next. Home and Processes are listed too, although
        // only some tests register them.
        for (TSectionId id : {SectionId::Companies, SectionId::Contacts, SectionId::Tasks, SectionId::Home,
                              SectionId::Processes})
            Sections().Unregister(id);
        // Drops the callbacks a test may have left in the global navigator, since they would lead
        // to a form that is gone.
        HomeNavigator() = {};
        server.reset();
        dmCallCenter = nullptr;
        dmMarketing = nullptr;
        dmTask = nullptr;
        dmSales = nullptr;
        dmAddInfo = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // Gives the first value of the result as text, so numbers are compared as u"1"_s. The tests
    // take an empty string to mean that no row or no value was found.
    QString query(const QString &sql) { return db().scalar(sql).toString(); }

    // Later modules hold references to earlier ones, tasks to both admin and sales, so the order
    // of declaration matters. The form and the server come last and are therefore destroyed before
    // the modules, even if TearDown has not released them.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmAddInfo addInfo{connection, modify};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    TdmMarketing marketing{connection, modify};
    TdmCallCenter phones{connection, modify};
    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<callcentre_test::ServerHost> server;
};

TEST_F(TaskWiring, CreateTaskOfACompanyOpensTheDialogWithTheCompanyAndTheUser)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TfmCompany *companies = CompanySection();
    ASSERT_NE(companies, nullptr);
    // Brings the link's enabled state in line with the company just shown before it is tested.
    companies->UpdateButtons();
    ASSERT_TRUE(companies->lblCreateTask->isEnabled());
    TTaskDialogFiller filler([](DataSet &row) {
        EXPECT_EQ(row.field(u"Company_id"_s).value().toInt(), 20);
        EXPECT_EQ(row.field(u"Manager_ID"_s).value().toInt(), 1);
        EXPECT_FALSE(row.field(u"StartDateTime"_s).isNull());
    });
    // Returns only when the dialog has closed, so the task is already stored when the next lines
    // look for it.
    companies->lblCreateTask->click();
    EXPECT_EQ(filler.shown, 1);
    // The filler never writes Company_id, so a row with company 20 can only have got it from the
    // company's command.
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM xr_Task WHERE Company_id = 20 AND Manager_ID = 1"_s), u"1"_s);
    // The section was made for it in the background; the companies stay in front.
    EXPECT_NE(TaskFrame(), nullptr);
    EXPECT_EQ(form->CurrentSection(), SectionId::Companies);
}

TEST_F(TaskWiring, CreateTaskOfAContactOpensTheDialogsWithTheContactAndItsCompany)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Contacts, 10));
    TfmContact *contacts = ContactFrame();
    ASSERT_NE(contacts, nullptr);
    contacts->UpdateButtons();
    ASSERT_TRUE(contacts->btnCreateTask->isEnabled());
    // This filler answers the first modal dialog, which is the task's, and ignores the one after
    // it.
    TTaskDialogFiller filler([](DataSet &row) { EXPECT_EQ(row.field(u"Company_id"_s).value().toInt(), 20); });
    // The contact-in-task dialog follows the task's; its row already names the contact.
    QTimer contactAnswer;
    int contactShown = 0;
    QObject::connect(&contactAnswer, &QTimer::timeout, [&] {
        // The cast skips the task dialog, which is of another type, so the two timers can run side
        // by side without answering each other's dialog.
        auto *dialog = qobject_cast<TfrmContactInTaskEdit *>(QApplication::activeModalWidget());
        if (!dialog || contactShown > 0)
            return;
        ++contactShown;
        // Read before OK is clicked, so the values are those the program filled in and not
        // anything chosen in the dialog.
        EXPECT_EQ(tasks.cdContactInTask->field(u"Contact_id"_s).value().toInt(), 10);
        EXPECT_EQ(tasks.cdContactInTask->field(u"ContactName"_s).asString(), u"Ann"_s);
        dialog->btnOK->click();
    });
    contactAnswer.start(5);
    contacts->btnCreateTask->click();
    EXPECT_EQ(filler.shown, 1);
    EXPECT_EQ(contactShown, 1);
    const QString task = query(u"SELECT ID FROM xr_Task WHERE Company_id = 20"_s);
    ASSERT_FALSE(task.isEmpty());
    // The link row is looked up by the id of the new task, which ties the second dialog's contact
    // to the task saved by the first.
    EXPECT_EQ(query(u"SELECT Contact_id FROM xr_ContactInTask WHERE Task_id = "_s + task), u"10"_s);
}

TEST_F(TaskWiring, CreateTaskOfTheNewMenuAsksNothingBeforeTheDialog)
{
    TTaskDialogFiller filler([](DataSet &row) {
        EXPECT_TRUE(row.field(u"Company_id"_s).isNull());
        EXPECT_EQ(row.field(u"Manager_ID"_s).value().toInt(), 1); // the dialog's default
    });
    EXPECT_TRUE(form->NewRecord(u"Create Task"_s));
    EXPECT_EQ(filler.shown, 1);
    // The boxes list collects the text of each message box, so its being empty shows that no
    // question was asked on the way to the dialog.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    // 'Call back' is the name the filler puts into an empty row, so it marks the task made through
    // this dialog.
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM xr_Task WHERE Name = 'Call back'"_s), u"1"_s);
}

TEST_F(TaskWiring, TheTaskFieldsTheSettingsNameAreRequiredInTheSectionsDialog)
{
    const TSharedSettings saved = SharedSettings;
    // The settings are global. The guard puts the whole copy back when the test ends, also when it
    // leaves early.
    const auto restore = qScopeGuard([saved] { SharedSettings = saved; });
    // Field names stand between # signs. The lower-case name has to match the field Name, and
    // NoSuchField has no field behind it and must be passed over without an error.
    SharedSettings.ObligatoryTaskFields = u"#name#Priority_id#NoSuchField#"_s;
    TTaskDialogFiller filler([](DataSet &) {});
    EXPECT_TRUE(form->NewRecord(u"Create Task"_s));
    DataSet &task = *dmTask->cdTask;
    const struct
    {
        const char *field;
        bool required;
    } cases[] = {{"Name", true}, {"Priority_id", true}, {"Company_id", false}, {"Sale_id", false}};
    // The dialog has closed by now; the required flag is read from the data set's fields, where it
    // remains. Company_id and Sale_id are not in the setting and show that other fields are left
    // alone.
    for (const auto &c : cases)
        EXPECT_EQ(task.field(QString::fromLatin1(c.field)).required(), c.required) << c.field;
}

TEST_F(TaskWiring, GoToTaskOfACompanyOpensTheSectionAtTheTaskForItsResponsibleInItsPeriod)
{
    // The task belongs to Anna, contact 2, while the current user is contact 1. Going to it
    // therefore has to change the section's participant as well as its period.
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (2, 'Anna', 1);
INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, EndDateTime,
                     isTask, isAppointment, Company_id)
  VALUES (61, 'Contract', 1, 1, 1, 2, '2026-02-02 09:00:00', '2026-02-03 18:00:00', 1, 1, 20);
)"_s);
    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TCompanyDetails *details = CompanySection()->Details;
    details->pcDetail->SetActivePage(details->tsTask);
    // The page is made active first so that its grid has its data. The menu acts on the current
    // row, hence the move to task 61 before going anywhere.
    ASSERT_TRUE(details->grdTask->dataSet() && details->grdTask->dataSet()->locate(u"Task_id"_s, 61));
    // Each entry pairs a grid with its menu items. The names are bound by reference into details,
    // so they are the live menu entries and not copies.
    const auto &[grid, items] =
        *std::find_if(details->GoToMenus.begin(), details->GoToMenus.end(),
                      [&](const auto &menu) { return menu.first == details->grdTask; });
    ASSERT_STREQ(items.front().key, "Go to task...");
    details->GoTo(grid, items.front());
    EXPECT_EQ(form->CurrentSection(), SectionId::Tasks);
    ASSERT_TRUE(tasks.cdTask->isActive());
    EXPECT_EQ(tasks.cdTask->field(u"id"_s).value().toInt(), 61);
    // Anna's task, in a period that now holds it.
    EXPECT_EQ(TaskFrame()->Participant().toInt(), 2);
    // The task starts on 2 February 2026, so the period must begin on that day or earlier for the
    // list to hold it.
    EXPECT_LE(TaskFrame()->edtFrom->date(), QDate(2026, 2, 2));
}

TEST_F(TaskWiring, GoToProcessOfACompanysTaskOpensTheProcessesSectionAtThatProcess)
{
    // The process wanted is the middle one of three, so a section that merely stopped at its first
    // or last process would fail the test. Task 62 belongs to process 2 and task 63 to none.
    db().execScript(uR"(
INSERT INTO xr_Process (id, Name) VALUES (1, 'Alpha'), (2, 'Beta'), (3, 'Gamma');
INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, EndDateTime,
                     isTask, isAppointment, Company_id, Process_id)
  VALUES (62, 'Offer', 1, 1, 1, 1, '2026-02-02 09:00:00', '2026-02-03 18:00:00', 1, 1, 20, 2),
         (63, 'Plain', 1, 1, 1, 1, '2026-02-04 09:00:00', '2026-02-05 18:00:00', 1, 1, 20, NULL);
)"_s);
    // SetUp does not register this section; TearDown removes it again.
    RegisterProcessSection(form.get());
    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TCompanyDetails *details = CompanySection()->Details;
    details->pcDetail->SetActivePage(details->tsTask);
    const auto &[grid, items] =
        *std::find_if(details->GoToMenus.begin(), details->GoToMenus.end(),
                      [&](const auto &menu) { return menu.first == details->grdTask; });
    const auto item = std::find_if(items.begin(), items.end(), [](const auto &entry) {
        return qstrcmp(entry.key, "Go to process...") == 0;
    });
    ASSERT_NE(item, items.end());
    // A task without a process offers nothing to go to.
    ASSERT_TRUE(grid->dataSet()->locate(u"Task_id"_s, 63));
    // The state of the menu actions follows the current row only once it is refreshed, so this is
    // called after each move to another task.
    details->UpdateButtons();
    EXPECT_FALSE(item->action->isEnabled());
    ASSERT_TRUE(grid->dataSet()->locate(u"Task_id"_s, 62));
    details->UpdateButtons();
    ASSERT_TRUE(item->action->isEnabled());
    // A disabled action would ignore the trigger, which is why it is asserted to be enabled first.
    item->action->trigger();
    EXPECT_EQ(form->CurrentSection(), SectionId::Processes);
    // Confirms that the frame behind the section is the real processes frame and not another kind
    // of widget.
    EXPECT_TRUE(qobject_cast<TfmProcess *>(form->EnsureSectionFrame(SectionId::Processes)));
    EXPECT_EQ(tasks.cdProcess->field(u"id"_s).value().toInt(), 2);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(TaskWiring, AHomePageTaskRowOpensTheSectionAtThatTaskInItsPeriod)
{
    db().exec(
        u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime, isTask, isAppointment) VALUES (31, 'Old one', 1, 1, 1, 1, '2026-01-10 09:00:00', "
        u"'2026-01-12 18:00:00', 1, 1)"_s);
    // Fills in the navigator that the next line calls. The call passes what a task row carries:
    // the task's id, its user, its start and its end.
    RegisterHomeSection(connection);
    HomeNavigator().ShowTaskSection(31, 1, QDateTime(QDate(2026, 1, 10), QTime(9, 0)),
                                    QDateTime(QDate(2026, 1, 12), QTime(18, 0)));
    EXPECT_EQ(form->CurrentSection(), SectionId::Tasks);
    TfmTask *section = TaskFrame();
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(tasks.cdTask->isActive());
    EXPECT_EQ(tasks.cdTask->field(u"id"_s).value().toInt(), 31);
    EXPECT_LE(section->edtFrom->date(), QDate(2026, 1, 10));
    // Only the start of the period is moved back to reach the task. Its end is today and not 12
    // January, the day the task ends.
    EXPECT_EQ(section->edtTo->date(), QDate::currentDate());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(TaskWiring, TheTrayOpensTheSectionForATaskOfAClosedList)
{
    // The task runs from 00:00 to 23:00 of the current day, so it falls on today at whatever hour
    // the test is run.
    db().exec(
        u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime, isTask, isAppointment) VALUES (41, 'Today', 1, 1, 1, 1, :s, :e, 1, 1)"_s,
        {{u"s"_s, QDateTime(QDate::currentDate(), QTime(0, 0))},
         {u"e"_s, QDateTime(QDate::currentDate(), QTime(23, 0))}});
    TRecordingTrayIcon icon;
    // The tray gets its clock and its way of opening a task from outside. The second callback is
    // the program's own function, so the path from tray to section is the real one.
    TTaskTray tray(
        tasks, icon, [] { return QDateTime::currentDateTime(); },
        [this](qint64 id, const QVariant &user, const QDateTime &from, const QDateTime &to) {
            ShowTaskFromTray(*form, id, user, from, to);
        });
    // The precondition of the case: with the list closed, the tray cannot find the task in it and
    // has to have the section opened.
    ASSERT_FALSE(tasks.cdTask->isActive());
    TTrayTaskItem item;
    item.id = 41;
    tray.ToggleTask(item);
    EXPECT_EQ(form->CurrentSection(), SectionId::Tasks);
    EXPECT_EQ(tasks.cdTask->field(u"id"_s).value().toInt(), 41);
    // StartCounter was left out of the insert, so a value in it shows that the toggle also took
    // effect on the task after the section was opened.
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM xr_Task WHERE ID = 41 AND StartCounter IS NOT NULL"_s), u"1"_s);
}

TEST_F(TaskWiring, ACallCompletedWithCreateTaskStoresTheTaskAndLogsIt)
{
    // Runs on the test's own database file, so what the server writes can be read back through the
    // fixture's connection.
    server = std::make_unique<callcentre_test::ServerHost>(morvane::test::binDir(), folder + u"/crm.db"_s);
    // Written before the call centre is wired with this file. The numbers refer to the rows of
    // SetUp: task type and priority 1, state 2 'Done', result 1 'Answered' and contact role 1
    // 'Caller'.
    callcentre_test::writeFile(
        folder + u"/Settings.ini"_s,
        "[Televeer]\nEnabled=1\nServerType=1\nServerName=127.0.0.1\nTapiDevice=0\n"
        "IncomingCallPhoneType=1\nIncomingCallTaskType=1\nIncomingCallTaskPriority=1\n"
        "IncomingCallTaskState=2\nIncomingCallTaskResult=1\nIncomingCallTaskContactRole=1\n");
    WireCallCentre(folder + u"/Settings.ini"_s);
    // The client is made, and connects, on its first use through the program's dial hooks.
    ASSERT_TRUE(PhoneDialer() && PhoneDialer()->IsConnected());
    const int call = server->ring(u"5551234"_s);
    TfmCallDetails *tab = nullptr;
    // The call reaches the program through the server, so its tab appears some time after the
    // ring. The wait looks for the frame with this call's number, so that another call's tab is
    // not taken for it.
    ASSERT_TRUE(waitFor([&] {
        for (TfmCallDetails *frame : TfmCallDetails::Frames())
            if (frame->Call == call)
                tab = frame;
        return tab != nullptr;
    }));
    tab->edtSubject->setText(u"Price"_s);
    // The call still runs: breaking it is confirmed.
    morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        // Agrees to a question that offers Yes and takes OK for a plain message.
        return request.buttons.contains(mbYes) ? int(mrYes) : int(mrOk);
    });
    TTaskDialogFiller filler([](DataSet &row) {
        // The name comes from the subject typed into the call's tab. As it is already set, the
        // filler does not replace it with its own.
        EXPECT_EQ(row.field(u"Name"_s).asString(), u"Price"_s);
        EXPECT_EQ(row.field(u"Type_id"_s).value().toInt(), 1); // the incoming call's task type
    });
    tab->btnCompleteAndCreateClick(1);
    EXPECT_EQ(filler.shown, 1) << boxes.join(u'\n').toStdString();
    const QString task = query(u"SELECT ID FROM xr_Task WHERE Name = 'Price'"_s);
    ASSERT_FALSE(task.isEmpty());
    // Nobody chose the contact: the caller's number 5551234 matches the last seven digits of
    // 74955551234, the phone stored for contact 10.
    EXPECT_EQ(query(u"SELECT Contact_id FROM xr_ContactInTask WHERE Task_id = "_s + task), u"10"_s);
    // A call's task is done when it is made, and no appointment.
    EXPECT_EQ(query(u"SELECT isTask || ' ' || isAppointment || ' ' || DonePercent || ' ' || "
                    u"(substr(CompletedDateTime, 1, 16) = substr(EndDateTime, 1, 16)) "
                    u"FROM xr_Task WHERE ID = "_s +
                    task),
              u"1 0 100 1"_s);
    // The log entry may arrive later than the task, so it is waited for, and only then compared
    // with the task's id.
    ASSERT_TRUE(waitFor([&] {
        return !query(u"SELECT Task_id FROM xr_CallCenterLog WHERE CallEventType = 10"_s).isEmpty();
    }));
    EXPECT_EQ(query(u"SELECT Task_id FROM xr_CallCenterLog WHERE CallEventType = 10"_s), task);
}

TEST_F(TaskWiring, AScheduleDragGoesThroughTheTaskDialogsChecks)
{
    const QDate today = QDate::currentDate();
    db().exec(
        u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime, isTask, isAppointment) VALUES (51, 'Meeting', 1, 1, 1, 1, :s, :e, 1, 1)"_s,
        {{u"s"_s, QDateTime(today, QTime(9, 0))}, {u"e"_s, QDateTime(today, QTime(10, 0))}});
    // The section is opened without a particular task. The task lies on the current day and has to
    // be the single item of the schedule.
    ASSERT_TRUE(form->ShowSection(SectionId::Tasks, 0));
    TfmTask *section = TaskFrame();
    ASSERT_NE(section, nullptr);
    section->pcMain->SetActivePage(section->tsAppointment);
    ASSERT_EQ(section->twTask->Items().Count(), 1);
    TRBTimeViewItem *item = section->twTask->Items().Items(0);
    // Item times are counted in days, so 2.0 / 24 is two hours. The start goes from 9:00 to 11:00
    // and the end, moved by three hours, from 10:00 to 13:00; unequal shifts show that both ends
    // are stored.
    item->SetTimes(item->StartTime() + 2.0 / 24, item->EndTime() + 3.0 / 24);
    EXPECT_TRUE(section->ScheduleItemDragged(item));
    // The text from position 12 on is the time alone, because the date and the space after it take
    // up the first eleven characters.
    EXPECT_EQ(
        query(
            u"SELECT substr(StartDateTime, 12) || ' ' || substr(EndDateTime, 12) FROM xr_Task WHERE ID = 51"_s),
        u"11:00:00 13:00:00"_s);
    // A user who may not plan into the past cannot drag there: refused with its message, nothing stored.
    CurrentUserIsAdmin = false;
    // Without the administrator's standing the user needs a grant of his own. With this one the
    // task stays visible and writable, so the refusal below comes from the rule about the past and
    // not from missing rights.
    db().exec(u"INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (51, 1, 1, 1)"_s);
    SharedSettings.UserCanCreateTaskInPast = false;
    const auto restore = qScopeGuard([] { SharedSettings.UserCanCreateTaskInPast = true; });
    // The reload applies the changed user to the list. The schedule's items are fetched again
    // after it, since the earlier pointer may no longer be valid.
    section->ReloadTasks();
    ASSERT_EQ(section->twTask->Items().Count(), 1);
    item = section->twTask->Items().Items(0);
    // Moves the start back by a whole day, to 11:00 yesterday, and leaves the end at 13:00 today.
    item->SetTimes(item->StartTime() - 1, item->EndTime());
    // Messages of the earlier steps are dropped, so that what is found afterwards belongs to this
    // drag.
    boxes.clear();
    EXPECT_FALSE(section->ScheduleItemDragged(item));
    EXPECT_FALSE(boxes.isEmpty());
    EXPECT_EQ(query(u"SELECT substr(StartDateTime, 12) FROM xr_Task WHERE ID = 51"_s), u"11:00:00"_s);
    // A move by exactly one day leaves the time at 11:00, so the time check alone would not notice
    // a stored change; the date does.
    EXPECT_EQ(query(u"SELECT date(StartDateTime) FROM xr_Task WHERE ID = 51"_s), today.toString(Qt::ISODate));
}

namespace {

// Stands in for the toolkit's drag and drop, which would run its own event loop.
class TRecordingDrag : public TRBTVDragController
{
public:
    // Only notes the object and returns at once. The test then plays the toolkit's part by calling
    // DragOver and DragDrop on the view itself.
    void startDrag(TRBTimeView *, TRBTimeViewItemDragObject *object) override
    {
        started = object;
        running = true;
    }
    // Stays true until the test clears running, so the view believes that the drag is still going
    // on between the calls.
    bool dragging() const override { return running; }
    TRBTimeViewItemDragObject *started = nullptr;
    bool running = false;
};

// Sends one left-button event straight to the widget and returns when it has been handled. As in
// real events, a move names no button of its own but has the left one held, and a release reports
// none held any more.
void mouseAt(QWidget *w, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

TEST_F(TaskWiring, DraggingAScheduleItemOrItsEndEdgeWithTheMouseStoresItsTimesOnce)
{
    const QDate today = QDate::currentDate();
    // The trigger adds a row for each update of a task, so the table counts how often a drag was
    // stored. Inserting the task below does not count.
    db().execScript(uR"(
CREATE TABLE posts (Task_id INTEGER);
CREATE TRIGGER count_posts AFTER UPDATE ON xr_Task BEGIN INSERT INTO posts VALUES (NEW.ID); END;
)"_s);
    db().exec(
        u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime, isTask, isAppointment) VALUES (52, 'Meeting', 1, 1, 1, 1, :s, :e, 1, 1)"_s,
        {{u"s"_s, QDateTime(today, QTime(9, 0))}, {u"e"_s, QDateTime(today, QTime(10, 0))}});
    ASSERT_TRUE(form->ShowSection(SectionId::Tasks, 0));
    TfmTask *section = TaskFrame();
    ASSERT_NE(section, nullptr);
    section->pcMain->SetActivePage(section->tsAppointment);
    TRBTimeView *view = section->twTask;
    // A fixed size gives the hours definite pixel positions; the events are then processed so that
    // the view has settled before anything is measured.
    view->resize(400, 900);
    QCoreApplication::processEvents();
    TRecordingDrag drag;
    view->setDragController(&drag);
    const auto times = [this] {
        return query(u"SELECT substr(StartDateTime, 12, 5) || '-' || substr(EndDateTime, 12, 5) FROM xr_Task "
                     u"WHERE ID = 52"_s);
    };
    // The vertical position of a full hour. Only differences are used below: hour(11) - hour(10)
    // is the height of one hour at the view's present scale.
    const auto hour = [view](int h) { return view->TimeToY(1, h / 24.0); };

    // The end edge, from 10:00 down to 11:00.
    ASSERT_EQ(view->Items().Count(), 1);
    TRBTVRect box = view->ItemRect(view->Days(0), view->Items().Items(0));
    const int x = (box.left + box.right) / 2;
    // Pointing at the bottom edge of the item takes hold of its end; a grip inside the box would
    // move the whole item instead.
    mouseAt(view, QEvent::MouseMove, {x, box.bottom});
    mouseAt(view, QEvent::MouseButtonPress, {x, box.bottom});
    // Moves in steps of four pixels as a hand would. The steps may stop short of the goal, so the
    // move after the loop lands exactly one hour lower.
    for (int y = box.bottom; y <= box.bottom + hour(11) - hour(10); y += 4)
        mouseAt(view, QEvent::MouseMove, {x, y});
    mouseAt(view, QEvent::MouseMove, {x, box.bottom + hour(11) - hour(10)});
    mouseAt(view, QEvent::MouseButtonRelease, {x, box.bottom + hour(11) - hour(10)});
    // The time may be stored only after the release has been handled, hence the wait of up to five
    // seconds.
    EXPECT_TRUE(callcentre_test::waitFor([&] { return times() == u"09:00-11:00"_s; }, 5000))
        << times().toStdString();
    QCoreApplication::processEvents();
    // Pending events were processed first, so a second store that was still queued would have been
    // counted here as well.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM posts"_s), 1);

    // The whole item, two hours later.
    ASSERT_EQ(view->Items().Count(), 1);
    // Measured again, because the item now runs from 9:00 to 11:00 and its box is taller than
    // before.
    box = view->ItemRect(view->Days(0), view->Items().Items(0));
    // The middle of the box, about 10:00, well away from both edges, so the press takes the whole
    // item.
    const int grab = box.top + (box.bottom - box.top) / 2;
    mouseAt(view, QEvent::MouseMove, {x, grab});
    mouseAt(view, QEvent::MouseButtonPress, {x, grab});
    // One pixel more than the toolkit's threshold, so the movement counts as a drag and not as an
    // unsteady click.
    mouseAt(view, QEvent::MouseMove, {x, grab + QApplication::startDragDistance() + 1});
    ASSERT_NE(drag.started, nullptr);
    view->DragOver(drag.started, x, grab, TRBTVDragState::dsDragEnter);
    // Moving the pointer down by the height of two hours shifts both ends alike: 9:00 becomes
    // 11:00 and 11:00 becomes 13:00.
    view->DragOver(drag.started, x, grab + hour(11) - hour(9), TRBTVDragState::dsDragMove);
    view->DragDrop(drag.started, x, grab + hour(11) - hour(9));
    // The drag is over before the button is released, as it would be with the toolkit's own drag
    // and drop.
    drag.running = false;
    mouseAt(view, QEvent::MouseButtonRelease, {x, grab + hour(11) - hour(9)});
    EXPECT_TRUE(callcentre_test::waitFor([&] { return times() == u"11:00-13:00"_s; }, 5000))
        << times().toStdString();
    QCoreApplication::processEvents();
    // The count runs on from the first drag, so 2 means one more store for this one.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM posts"_s), 2);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Finished in the dialog or through the section's status link, a process task with a result makes
// the follow-up of its step.
TEST_F(TaskWiring, FinishingAProcessTaskWithAResultInTheTaskDialogMakesTheFollowUp)
{
    const QDate today = QDate::currentDate();
    // Step 1 leads to step 2 when it ends with result 1. Step 2 has a TaskDelay of 1440, which the
    // check at the end finds again as 1440 minutes, one day, between the first task's completion
    // and the follow-up's start.
    db().execScript(uR"(
INSERT INTO xr_Process (id, Name) VALUES (1, 'Sale cycle');
INSERT INTO xr_ProcessItem (id, Name, TaskType_id, duration, TaskDelay, Process_id) VALUES
  (1, 'First call', 1, 60, 0, 1), (2, 'Second call', 1, 30, 1440, 1);
INSERT INTO xr_ProcessItemLink (StartItem_id, FinishItem_id, TaskResult_id, StartPoint, EndPoint) VALUES (1, 2, 1, 0, 0);
)"_s);
    // Two equal tasks, one for each way of finishing: 71 through the dialog and 72 through the
    // status link. Each has contact 10 in role 1, which the follow-up has to take over.
    for (const int task : {71, 72}) {
        db().exec(
            u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
            u"EndDateTime, isTask, isAppointment, Process_id, ProcessItem_id, Company_id) VALUES (:id, "
            u"'First call', 1, 1, 1, 1, :s, :e, 1, 1, 1, 1, 20)"_s,
            {{u"id"_s, task},
             {u"s"_s, QDateTime(today, QTime(9, 0))},
             {u"e"_s, QDateTime(today, QTime(10, 0))}});
        db().exec(u"INSERT INTO xr_ContactInTask (Contact_id, Task_id, TaskRole_id) VALUES (10, :id, 1)"_s,
                  {{u"id"_s, task}});
    }
    ASSERT_TRUE(form->ShowSection(SectionId::Tasks, 0));
    TfmTask *section = TaskFrame();
    ASSERT_NE(section, nullptr);
    for (const bool byStatusLink : {false, true}) {
        SCOPED_TRACE(byStatusLink ? "status link" : "edit");
        const int task = byStatusLink ? 72 : 71;
        ASSERT_TRUE(section->LocateTask(task));
        // The task is finished with its result in the dialog; the follow-up's dialog comes next.
        QStringList shown;
        QTimer answer;
        // The timer keeps running over both dialogs, which are of the same type. The number of
        // names collected so far tells the first from the follow-up's.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TfrmTaskEdit *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            DataSet &row = *tasks.cdTask;
            shown << row.field(u"Name"_s).asString();
            if (shown.size() == 1) {
                // The status link has already chosen state 2. On the other path the test sets the
                // field and calls the editor's handler itself, since writing to the row is not a
                // choice made in the editor.
                if (!byStatusLink) {
                    row.field(u"TaskState_ID"_s).setValue(2);
                    dialog->edtTaskStateChange(true);
                }
                // Result 1 is the one named by the link between the steps, so it is what selects
                // the second call.
                row.field(u"Result_id"_s).setValue(1);
            }
            dialog->btnOK->click();
            // A refused OK would bring the timer back to the same dialog again and again. It is
            // reported once and the dialog is closed through QDialog's own done, past any
            // override, so that the test can end.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog refused OK: " << boxes.join(u'\n').toStdString();
                dialog->QDialog::done(QDialog::Rejected);
            }
        });
        answer.start(5);
        if (byStatusLink)
            section->StatusLinkClick(2, QColor(Qt::black));
        else
            EXPECT_TRUE(section->EditRecord());
        EXPECT_EQ(shown, (QStringList{u"First call"_s, u"Second call"_s}));
        // A day after the first was done, with its company and contact.
        const auto rows =
            db().query(u"SELECT t.ID, t.Company_id, t.Manager_ID, (julianday(t.StartDateTime) - "
                       u"julianday(f.CompletedDateTime)) * 1440 FROM xr_Task t, xr_Task f WHERE f.ID = :id "
                       u"AND t.ProcessItem_id = 2 ORDER BY t.ID DESC"_s,
                       {{u"id"_s, task}})
                .rows;
        // The second round also finds the follow-up made in the first, hence two rows. They are
        // sorted by falling id, so rows[0] is the one just made.
        ASSERT_EQ(rows.size(), byStatusLink ? 2u : 1u);
        EXPECT_EQ(rows[0][1].toInt(), 20);
        EXPECT_EQ(rows[0][2].toInt(), 1);
        // A difference of Julian days times 1440 is in minutes. The tolerance of one minute allows
        // for rounding.
        EXPECT_NEAR(rows[0][3].toDouble(), 1440, 1);
        EXPECT_EQ(query(u"SELECT Contact_id || ':' || TaskRole_id FROM xr_ContactInTask WHERE Task_id = "_s +
                        rows[0][0].toString()),
                  u"10:1"_s);
    }
}

TEST_F(TaskWiring, ANewTaskForAnotherUserIsMailedToHimOnceAComposerIsRegisteredAndTheUserSaysYes)
{
    // Both the later responsible, contact 2, and the creator, contact 1, need an address, since
    // the message is expected to go to the two of them.
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, EMailAddress1) VALUES (2, 'Anna', 1, 'anna@example.com');
UPDATE xr_Contact SET EMailAddress1 = 'admin@example.com' WHERE id = 1;
)"_s);
    morvane::core::OptionValues options;
    options.checkTaskStatus = true;
    morvane::core::SetCurrentOptions(&options);
    TRecordingComposer composer;
    morvane::core::MailComposer *previous = morvane::core::SetMailComposer(&composer);
    // The guard is declared after the options and the composer, so it runs before they are
    // destroyed and no global is left pointing at them.
    const auto restore = qScopeGuard([previous] {
        morvane::core::SetMailComposer(previous);
        morvane::core::SetCurrentOptions(nullptr);
    });
    morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        EXPECT_EQ(morvane::db::OpenTransactionCount(), 0) << request.text.toStdString(); // after the commit
        return request.buttons.contains(mbYes) ? int(mrYes) : int(mrOk);
    });
    TTaskDialogFiller filler([](DataSet &row) {
        // The name carries markup characters to show where they are escaped. The manager is set to
        // 2, a user other than the creator; the filler leaves these values as they are.
        row.field(u"Name"_s).setValue(u"Price <b>list</b> & terms"_s);
        row.field(u"Manager_ID"_s).setValue(2);
        row.field(u"ResponsibleName"_s).setValue(u"Anna"_s);
    });
    EXPECT_TRUE(form->NewRecord(u"Create Task"_s));
    EXPECT_EQ(filler.shown, 1);
    // Asked after the save (in the program's Russian), then mailed to the responsible and the creator, the
    // name escaped.
    EXPECT_EQ(boxes.value(0),
              u"Создана задача «Price <b>list</b> & terms». Отправить ответственному уведомление по "
              u"электронной почте?"_s);
    // The subject is plain text, so the name stays there as typed. The whole list is compared,
    // which also proves that just one message was sent.
    EXPECT_EQ(composer.sent,
              QStringList{u"anna@example.com;admin@example.com | Price <b>list</b> & terms"_s});
    // In the HTML text the same name appears with <, > and & turned into entities; the check after
    // it makes sure that the raw form does not occur there too.
    EXPECT_TRUE(composer.html.contains(u"Price &lt;b&gt;list&lt;/b&gt; &amp; terms<BR><BR>"_s))
        << composer.html.toStdString();
    EXPECT_FALSE(composer.html.contains(u"<b>list</b>"_s));
    // A missing second message gives an empty string here, so the comparison fails without reading
    // past the end of the list.
    EXPECT_EQ(boxes.value(1), u"Сообщение отправлено."_s); // the program's language
    ASSERT_NE(TaskFrame(), nullptr);
    EXPECT_TRUE(TaskFrame()->lblSendEmail->isEnabled());
}
