/*
 * Drives the call handling from ringing or dialling to the records it leaves, with real forms, a
 * real database file and, where a line is needed, a real server process object on 127.0.0.1. The
 * fixture seeds the database, puts recorders in place of message boxes, host and program services,
 * and starts the processor from a settings file written for the case. Cases then call the frames'
 * slots directly or make the server ring, answer or hang up, and compare widget texts, recorded
 * calls and table rows. What the server causes arrives later, so those checks wait for a condition
 * first. Teardown frees the processor before the objects it was given.
 */
#include "CallHandling.h"
#include "CallCenterDialFrame.h"
#include "CallCenterDm.h"
#include "CallCenterOperatorsForm.h"
#include "CallCenterOptionsForm.h"
#include "DataModuleTestSupport.h"
#include "InterfaceTexts.h"
#include "Registry.h"
#include "ServerHost.h"
#include "WebPageControl.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using callcentre_test::readFile;
using callcentre_test::waitFor;
using callcentre_test::writeFile;

namespace {

// Stands in for the program around the call processor and keeps what it is told in lists. The
// processor holds a pointer to it, so it has to outlive the processor; the fixture's TearDown sees
// to that.
class RecordingHost : public CallProcessorHost
{
public:
    // This id and the name below come back through the server: 42 as the operator in the call log
    // and in the last contact of a number, "Operator One" in the operators' window.
    int CurrentUserId() override { return 42; }
    QString CurrentUserName() override { return u"Operator One"_s; }
    void ShowError(const QString &text) override { errors << text; }
    void UpdateStatusButtons(int status) override { buttons << status; }
    void ShowTrayBalloon(const QString &title, const QString &text, int) override
    {
        // Title and text become one string parted by a bar, so one comparison covers both. The
        // third argument is not kept.
        balloons << title + u'|' + text;
    }

    QStringList errors;
    QList<int> buttons;
    QStringList balloons;
};

// Returns the entries in the order of the box, so comparing with a list checks content and sorting
// at once.
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

class CallHandlingTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // Each case starts as a fresh run of the program: without what an earlier case of this
        // process left in the registry (the dial history) or in the call handling (the last typed
        // number, the count of incoming-call tabs).
        QFile::remove(morvane::registry::Registry::defaultFileName());
        // The handler is one object for the whole process. Assigning a new value resets its state
        // while its address, which StartProcessor hands to the processor, stays the same.
        CallHandling() = TCallHandling();
        dmConnection = &connection;
        dmCallCenter = &phones;
        CurrentUserIsAdmin = true;
        // No message box may wait for a user here. Each text is recorded in boxes; a box that
        // offers Yes gets the case's answer, mrYes unless changed, and any other box gets mrOk.
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return request.buttons.contains(mbYes) ? answer : int(mrOk);
        });
        // The cases rely on these ids. Ann (10) belongs to Acme (20), Bob (11) to no company.
        // Ann's digits 74955551234 end with Acme's 4955551234, so one number can find both, while
        // Bob's 1234 is short. Ids above 11 and above 20 mark contacts and companies that a case
        // has created.
        for (const char *sql : {
                 "INSERT INTO xr_PhoneType (id, Name) VALUES (1, 'Work'), (2, 'Mobile')",
                 "INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call'), (2, 'Meeting')",
                 "INSERT INTO xr_TaskState (ID, Name, isFinish) VALUES (1, 'Done', 1), (2, 'Open', 0)",
                 "INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1)",
                 "INSERT INTO xr_TaskRole (ID, Name) VALUES (1, 'Caller')",
                 "INSERT INTO xr_TaskResult (ID, Name, TaskType_id) VALUES (1, 'Answered', 1), (2, 'Held', "
                 "2)",
                 "INSERT INTO xr_Company (id, Name) VALUES (20, 'Acme')",
                 "INSERT INTO xr_Contact (id, Name, Company_id) VALUES (10, 'Ann', 20), (11, 'Bob', NULL)",
                 "INSERT INTO xr_ContactPhone (Contact_id, Phone, OptimizedPhone) VALUES "
                 "(10, '+7 495 555-12-34', '74955551234'), (11, '1234', '1234')",
                 "INSERT INTO xr_CompanyPhone (Company_id, Phone, OptimizedPhone) VALUES (20, '4955551234', "
                 "'4955551234')",
             })
            db().exec(QString::fromLatin1(sql));

        TCallCentreServices &s = CallCentreServices();
        // Emptied first, so that a service which an earlier case replaced, such as InputQuery,
        // does not carry over.
        s = {};
        s.NewExtraSheet = [this] { return new TWebTabSheet(&pages); };
        // Keeps the sheet that was announced last; null means that the dial tab has gone.
        s.SetDialSheet = [this](TWebTabSheet *sheet) { dialSheet = sheet; };
        s.CompanyListOpen = s.ContactListOpen = s.TaskListOpen = [] { return true; };
        s.NewCompany = [this](const QString &name) {
            db().exec(u"INSERT INTO xr_Company (Name) VALUES (:Name)"_s, {{u"Name"_s, name}});
            // The caller goes on with the new row's id, so identity() has to be read straight
            // after the insert, before another statement runs.
            return db().identity();
        };
        s.NewContact = [this](const QString &name, qint64 company) {
            // The call handling says "no company" with -1; the column needs NULL for that, so only
            // ids above 0 are stored as they are.
            db().exec(u"INSERT INTO xr_Contact (Name, Company_id) VALUES (:Name, :Company)"_s,
                      {{u"Name"_s, name}, {u"Company"_s, company > 0 ? QVariant(company) : QVariant()}});
            return db().identity();
        };
        // Stands in for the task dialog accepted at once. The row takes fixed dates, which keeps
        // the cases independent of the clock.
        s.AppendTask = [this](const TCallTask &task) {
            db().exec(
                u"INSERT INTO xr_Task (Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
                u"EndDateTime, Company_id, Description, RealWork) VALUES (:Name, :Type, :State, :Priority, "
                u":Manager, '2026-01-01', '2026-01-01', :Company, :Description, :Work)"_s,
                {{u"Name"_s, task.name},
                 {u"Type"_s, task.typeId},
                 {u"State"_s, task.stateId},
                 {u"Priority"_s, task.priorityId},
                 {u"Manager"_s, task.managerId},
                 {u"Company"_s, task.companyId > 0 ? QVariant(task.companyId) : QVariant()},
                 {u"Description"_s, task.description},
                 {u"Work"_s, task.realWork}});
            // The contact and the role are not part of the row inserted above, so this record is
            // what lets a case check them, as in "Price|contact 10|role 1".
            tasks << u"%1|contact %2|role %3"_s.arg(task.name).arg(task.contactId).arg(task.roleId);
            return db().identity();
        };
        s.EditTask = [this](qint64 id, const QString &name, const QString &, const TCallAddInfoValues &) {
            tasks << u"edit %1 %2"_s.arg(id).arg(name);
            return false; // the dialog cancelled
        };
    }

    void TearDown() override
    {
        // The processor goes first: it still refers to the host, the call handler and the
        // settings, and closing it may call the services or the data module that the next lines
        // take away.
        FreeCallProcessor();
        CallCentreServices() = {};
        dmCallCenter = nullptr;
        dmConnection = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    QString settingsFile() const { return folder + u"/Settings.ini"_s; }

    // Writes the settings and then asks for the processor, in that order, so that the values are
    // there to be read. The pieces are simply joined, so each line passed in has to end with a
    // line break of its own. The incoming-call values of 1 point at the first rows of the seeded
    // dictionaries.
    void StartProcessor(const QByteArray &televeer)
    {
        writeFile(settingsFile(),
                  "[Televeer]\n" + televeer +
                      "IncomingCallPhoneType=1\nIncomingCallTaskType=1\nIncomingCallTaskPriority=1\n"
                      "IncomingCallTaskState=1\nIncomingCallTaskResult=1\n"
                      "IncomingCallTaskContactRole=1\n");
        SetCallProcessorOwner(settingsFile(), &host, &CallHandling());
        GetCallProcessor();
    }
    // The server is started on the same database file as the case, so the log rows it writes can
    // be read through db(). It has to run before the processor, whose settings make it connect.
    // Extra settings lines can be passed in.
    void StartConnected(const QByteArray &more = {})
    {
        server =
            std::make_unique<callcentre_test::ServerHost>(morvane::test::binDir(), folder + u"/crm.db"_s);
        StartProcessor("Enabled=1\nServerType=1\nServerName=127.0.0.1\nTapiDevice=0\n" + more);
        ASSERT_TRUE(GetCallProcessor()->IsConnected(true)) << host.errors.join(u'\n').toStdString();
    }

    // The call tab shown for a number typed in by the user.
    TfmCallDetails *TypedCall(const QString &number)
    {
        TCallDetails details;
        details.Call = -1;
        details.Number = number;
        details.ContactId = details.CompanyId = -1;
        return CallHandling().ShowCallDetails(details);
    }

    // Frames() may still hold tabs whose sheet is hidden. Filtering them lets a case treat a
    // finished tab as gone, whether it was hidden or deleted.
    QList<TfmCallDetails *> VisibleTabs()
    {
        QList<TfmCallDetails *> shown;
        for (TfmCallDetails *frame : TfmCallDetails::Frames())
            if (frame->Sheet->TabVisible())
                shown << frame;
        return shown;
    }

    // Turns each row into one string, so a contact Dora of company 21 reads "Dora|21" and a NULL
    // cell reads "null". No rows give an empty list, on which value(0) yields an empty string.
    QStringList query(const QString &sql)
    {
        QStringList lines;
        const auto result = db().query(sql);
        for (const auto &row : result.rows) {
            QStringList cells;
            for (const QVariant &cell : row)
                cells << (cell.isNull() ? u"null"_s : cell.toString());
            lines << cells.join(u'|');
        }
        return lines;
    }

    // Built from the connection of the base class, which is therefore ready before this member.
    // Being members, these objects outlive TearDown, where the processor that uses them is freed.
    TdmCallCenter phones{connection, modify};
    TWebPageControl pages;
    TWebTabSheet *dialSheet = nullptr;
    RecordingHost host;
    QStringList tasks;
    int answer = mrYes;
    // Empty in cases without a line. In the others the server stays up until the fixture is
    // destroyed, so the processor can still sign off in TearDown.
    std::unique_ptr<callcentre_test::ServerHost> server;
};

TEST_F(CallHandlingTest, TheNumberFindsContactsAndCompaniesAsReceived)
{
    // With the call centre disabled no server is needed, yet tabs for typed numbers still work.
    StartProcessor("Enabled=0\n");
    struct Case
    {
        QString number;
        QString label;
        bool addPhone;
        QStringList contacts;
        QString contact;
        QStringList companies;
        QString company;
    };
    // "5551234" has seven characters and ends both 74955551234 and 4955551234, so Ann and Acme are
    // found. " 1234 " is trimmed to four characters and must equal the stored digits: that is Bob,
    // not Ann, whose number merely ends so. Bob has no company and no company number equals 1234,
    // so the companies are offered in full with none chosen.
    const std::vector<Case> cases = {
        // Five characters or more match the end of the stored digits.
        {u"5551234"_s, u"5551234"_s, true, {u"Ann"_s}, u"Ann"_s, {u"Acme"_s}, u"Acme"_s},
        // Four characters match exactly.
        {u" 1234 "_s, u"1234"_s, true, {u"Bob"_s}, u"Bob"_s, {u"Acme"_s}, u""_s},
        // Not reduced to digits: no phone row matches, every record is offered, none chosen.
        {u"+7 495 555-12-34"_s,
         u"+7 495 555-12-34"_s,
         true,
         {u"Administrator"_s, u"Ann"_s, u"Bob"_s},
         u""_s,
         {u"Acme"_s},
         u""_s},
        {u""_s,
         u"Not detected"_s,
         false,
         {u"Administrator"_s, u"Ann"_s, u"Bob"_s},
         u""_s,
         {u"Acme"_s},
         u""_s},
    };
    for (const Case &c : cases) {
        TfmCallDetails *tab = TypedCall(c.number);
        ASSERT_TRUE(tab);
        EXPECT_EQ(tab->lblPhoneNumber->text(), c.label) << c.number.toStdString();
        EXPECT_EQ(tab->lblPhoneNumber->styleSheet(), c.addPhone ? u"color: #008000"_s : u"color: #800000"_s);
        // isHidden() tells whether the panel itself was hidden. isVisible() would be false in
        // every case, because the pages are not shown here.
        EXPECT_EQ(!tab->pnlAddPhone->isHidden(), c.addPhone);
        EXPECT_EQ(itemTexts(tab->edtContact), c.contacts) << c.number.toStdString();
        EXPECT_EQ(tab->edtContact->currentText(), c.contact) << c.number.toStdString();
        EXPECT_EQ(itemTexts(tab->edtCompany), c.companies) << c.number.toStdString();
        EXPECT_EQ(tab->edtCompany->currentText(), c.company) << c.number.toStdString();
        // The caption takes the contact's name, else the trimmed number, else "Call details": the
        // first case gives "Incoming call - Ann", the last "Incoming call - Call details".
        EXPECT_EQ(tab->Sheet->Caption(),
                  u"Incoming call - "_s + (c.contact.isEmpty()
                                               ? c.number.isEmpty() ? u"Call details"_s : c.number.trimmed()
                                               : c.contact));
    }
}

TEST_F(CallHandlingTest, TypedNamesAndChosenContacts)
{
    StartProcessor("Enabled=0\n");
    TfmCallDetails *tab = TypedCall(u"999999"_s);
    ASSERT_TRUE(tab);
    // A name nobody has becomes a new contact once the box is left.
    tab->edtContact->setEditText(QString());
    // Key events pass through the box as a user's typing does, which is what marks the contact
    // list as dirty. Nothing is looked up yet, so the tick is still off.
    QTest::keyClicks(tab->edtContact, u"Carol"_s);
    EXPECT_TRUE(tab->ContactListDirty);
    EXPECT_EQ(tab->edtContact->currentText(), u"Carol"_s);
    EXPECT_FALSE(tab->chkCreateContact->isChecked());
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    // The window is not shown and has no real focus to lose, so the event is sent by hand. Leaving
    // the box is what looks the name up: Carol is not found, the id stays -1 and the tick is set.
    QCoreApplication::sendEvent(tab->edtContact, &left);
    EXPECT_EQ(tab->ContactId, -1);
    EXPECT_TRUE(tab->chkCreateContact->isChecked());
    // An existing contact clears the tick and brings its company.
    tab->edtContact->setEditText(u"ann"_s);
    // "ann" finds Ann, so case does not matter. Her id 10 leads to company 20, which fills the
    // second box as well.
    tab->ResolveContact(true);
    EXPECT_EQ(tab->ContactId, 10);
    EXPECT_FALSE(tab->chkCreateContact->isChecked());
    EXPECT_EQ(tab->edtCompany->currentText(), u"Acme"_s);
    EXPECT_EQ(tab->CompanyId, 20);
    EXPECT_FALSE(tab->chkCreateCompany->isChecked());
    // A typed "%" matches itself only.
    tab->edtCompany->setEditText(u"%"_s);
    // Used as a pattern, "%" would match Acme. The empty list and the id -1 show that it was
    // compared as an ordinary character.
    tab->ResolveCompany();
    EXPECT_EQ(tab->CompanyId, -1);
    EXPECT_TRUE(tab->edtCompany->count() == 0);
    EXPECT_TRUE(tab->chkCreateCompany->isChecked());
}

TEST_F(CallHandlingTest, CtrlOCreatesCompanyContactPhoneAndTask)
{
    StartProcessor("Enabled=0\n");
    TfmCallDetails *tab = TypedCall(u"555-98-76"_s);
    ASSERT_TRUE(tab);
    tab->edtContact->setEditText(u"Dora"_s);
    tab->edtCompany->setEditText(u"Delta"_s);
    tab->edtSubject->setText(u"Asked for a price"_s);
    // Triggering the action runs what its shortcut runs, without needing a focused window to
    // receive the key.
    tab->acnCompleteAndCreate->trigger();

    // Acme has id 20, so ids above it are the companies created here, and the list shows that
    // there is exactly one.
    EXPECT_EQ(query(u"SELECT Name FROM xr_Company WHERE id > 20"_s), QStringList{u"Delta"_s});
    const QString delta = query(u"SELECT id FROM xr_Company WHERE Name = 'Delta'"_s).value(0);
    EXPECT_EQ(query(u"SELECT Name, Company_id FROM xr_Contact WHERE Name = 'Dora'"_s),
              QStringList{u"Dora|"_s + delta});
    const QString dora = query(u"SELECT id FROM xr_Contact WHERE Name = 'Dora'"_s).value(0);
    // "555-98-76" was reduced to 5559876 before it was stored, in the phone column as well as in
    // the digits used for searching. The phone type 1 comes from IncomingCallPhoneType in the
    // settings.
    EXPECT_EQ(query(u"SELECT Contact_id, Phone, PhoneType_id, OptimizedPhone FROM xr_ContactPhone "
                    u"WHERE Contact_id > 11"_s),
              QStringList{dora + u"|5559876|1|5559876"_s});
    EXPECT_EQ(query(u"SELECT Company_id, Phone, PhoneType_id FROM xr_CompanyPhone WHERE Company_id > 20"_s),
              QStringList{delta + u"|5559876|1"_s});
    // The task is tied to the contact just created, so the contact has to be stored before the
    // task is.
    EXPECT_EQ(tasks, QStringList{u"Asked for a price|contact %1|role 1"_s.arg(dora)});
    EXPECT_EQ(query(u"SELECT Name, Type_id, TaskState_ID, Company_id, RealWork FROM xr_Task"_s),
              QStringList{u"Asked for a price|1|1|"_s + delta + u"|0"_s});
    EXPECT_TRUE(VisibleTabs().isEmpty());
    // No line call: nothing was said about the connection.
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(u'\n').toStdString();
}

// The same short number rings twice, first with the switch off and then on. Off, the operator gets
// a balloon but no tab, and the number's last contact stays unset; on, both are there.
TEST_F(CallHandlingTest, InternalIncomingNumbersFollowTheSwitch)
{
    StartConnected("FixInnerIncomingCalls=0\n");
    const int first = server->ring(u"204"_s);
    ASSERT_TRUE(waitFor([&] { return !host.balloons.isEmpty(); }));
    EXPECT_TRUE(
        host.balloons.first().startsWith(u"Incoming call|New incoming call resieved from \"204\" at \""_s))
        << host.balloons.first().toStdString();
    // The balloon may arrive ahead of other queued work. Letting that run first gives a wrongly
    // opened tab the chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(VisibleTabs().isEmpty());
    Lines_var lines = GetCallCenterLines();
    // The _var takes over the reference that is returned and releases it at the end of the
    // statement. Nil means that nobody has yet been recorded for this number.
    EXPECT_TRUE(CORBA::is_nil(Operator_var(lines->GetLastContact("204"))));
    // The first call is ended so that the tab expected below can belong only to the second one.
    server->command(u"hangup %1"_s.arg(first));

    // Changed in the live settings: the next call follows it without a reconnect.
    GetCallProcessor()->Settings().fixInnerIncomingCalls = true;
    const int second = server->ring(u"204"_s);
    ASSERT_TRUE(waitFor([&] { return !VisibleTabs().isEmpty(); }));
    EXPECT_EQ(VisibleTabs().first()->Call, second);
    EXPECT_EQ(VisibleTabs().first()->Number, u"204"_s);
    Operator_var last = lines->GetLastContact("204");
    ASSERT_FALSE(CORBA::is_nil(last));
    EXPECT_EQ(last->GetID(), 42);
}

// Follows one call through its whole life: ringing, answered, completed with a new company,
// logged. Along the way events may be repeated or arrive in the middle of the work, and none of
// them may open a second tab or count the call twice.
TEST_F(CallHandlingTest, AnsweredCallKeepsOneTabCountsOnceAndLogsTheTask)
{
    StartConnected();
    const int call = server->ring(u"5551234"_s);
    ASSERT_TRUE(waitFor([&] { return VisibleTabs().size() == 1; }));
    TfmCallDetails *tab = VisibleTabs().first();
    EXPECT_EQ(tab->Call, call);
    EXPECT_EQ(tab->edtContact->currentText(), u"Ann"_s);
    // While the call rings it can be answered but not completed; answering disables the connect
    // button.
    EXPECT_TRUE(tab->btnConnect->isEnabled());
    EXPECT_FALSE(tab->btnCompleteAndCreate->isEnabled());

    tab->btnConnectClick();
    Line_ptr line = GetCallProcessor()->GetLine();
    // The connected state and the operator's call count are awaited together, because one may be
    // visible before the other.
    ASSERT_TRUE(waitFor([&] {
        return line->GetCallIsConnected(call) && GetCallProcessor()->GetOperator()->GetCallsCount() > 0;
    }));
    // Gives late events their turn, so that a second tab or a second count would show in the
    // checks that follow.
    QCoreApplication::processEvents();
    EXPECT_EQ(VisibleTabs().size(), 1);
    EXPECT_EQ(GetCallProcessor()->GetOperator()->GetCallsCount(), 1);
    EXPECT_FALSE(tab->btnConnect->isEnabled());
    // The server library reports itself as local: no hold or transfer buttons.
    EXPECT_TRUE(tab->btnHold->isHidden());
    EXPECT_TRUE(tab->btnTransfer->isHidden());

    tab->edtCompany->setEditText(u"Foxtrot"_s);
    tab->edtSubject->setText(u"Price"_s);
    // The task dialog lets the end of the dropped call in; completing already, the tab asks nothing.
    auto append = CallCentreServices().AppendTask;
    // The first service was copied into append beforehand; without the copy the new one would call
    // itself. The event is dispatched from inside the service, at the moment when the tab is in
    // the middle of completing.
    CallCentreServices().AppendTask = [&](const TCallTask &task) {
        GetCallProcessor()->DispatchCallEvent(CallDeallocate, call);
        return append(task);
    };
    tab->btnCompleteAndCreateClick(1);
    // The question about registering belongs to a call that ends by itself, so it must not come up
    // here. The one about breaking the active call must, and it is answered with Yes.
    EXPECT_FALSE(boxes.contains(u"Register call in system?"_s));
    EXPECT_TRUE(boxes.contains(u"Current call is active. Are you sure you want to break the call?"_s));
    const QString foxtrot = query(u"SELECT id FROM xr_Company WHERE Name = 'Foxtrot'"_s).value(0);
    // An empty id would make the comparisons below meaningless, so the case stops here if the
    // company was not created.
    ASSERT_FALSE(foxtrot.isEmpty());
    // Ann was chosen by the number: the task is hers, in the new company.
    EXPECT_EQ(tasks, QStringList{u"Price|contact 10|role 1"_s});
    const QString task = query(u"SELECT ID FROM xr_Task"_s).value(0);
    // The log row comes by way of the server and may be written after the click has returned,
    // hence the wait before it is compared.
    ASSERT_TRUE(waitFor([&] {
        return !query(u"SELECT Task_id FROM xr_CallCenterLog WHERE CallEventType = 10"_s).isEmpty();
    }));
    EXPECT_EQ(query(u"SELECT Task_id, Operator_id FROM xr_CallCenterLog WHERE CallEventType = 10"_s),
              QStringList{task + u"|42"_s});
    EXPECT_TRUE(VisibleTabs().isEmpty());
    EXPECT_EQ(GetCallProcessor()->GetOperator()->GetStatus(), OperatorReady);
}

// A call can carry the id of a task as a note. Completing such a call opens that task for editing
// instead of adding a new one, and the log names it.
TEST_F(CallHandlingTest, TheTaskNoteEditsThatTaskAndLogsIt)
{
    StartConnected();
    db().exec(
        u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime, Description) VALUES (57, 'Call back', 2, 2, 1, 1, '2026-01-01', '2026-01-01', 'later')"_s);
    // A busy operator gets no tab for the ringing call. That leaves time to put the note on the
    // call before the tab is made and reads it.
    GetCallProcessor()->SetOperatorStatus(OperatorBusy);
    const int call = server->ring(u"5551234"_s);
    Line_ptr line = GetCallProcessor()->GetLine();
    // The note can be attached only to a call the line already knows.
    ASSERT_TRUE(waitFor([&] { return line->GetIsCallExists(call); }));
    SetCallTaskId(call, 57);
    EXPECT_EQ(GetCallTaskId(call), 57);
    // The status goes through Pause to Ready, and the tab is awaited only after that. Its subject
    // and content then come from task 57, which shows that the note was read when the tab was
    // made.
    GetCallProcessor()->SetOperatorStatus(OperatorPause);
    // The waiting call now gets its tab, once the server has offered it again.
    GetCallProcessor()->SetOperatorStatus(OperatorReady);
    ASSERT_TRUE(waitFor([&] { return VisibleTabs().size() == 1; }));
    TfmCallDetails *tab = VisibleTabs().first();
    EXPECT_EQ(tab->edtSubject->text(), u"Call back"_s);
    EXPECT_EQ(tab->edtContent->toPlainText(), u"later"_s);

    tab->btnCompleteAndCreateClick(1);
    // The editing service was called with id 57 and no task was appended. It reports a cancelled
    // dialog, and the log row below still names the task.
    EXPECT_EQ(tasks, QStringList{u"edit 57 Call back"_s});
    ASSERT_TRUE(waitFor([&] {
        return !query(u"SELECT Task_id FROM xr_CallCenterLog WHERE CallEventType = 10"_s).isEmpty();
    }));
    EXPECT_EQ(query(u"SELECT Task_id FROM xr_CallCenterLog WHERE CallEventType = 10"_s),
              QStringList{u"57"_s});

    // Ids below 1 empty the note.
    SetCallTaskId(call, 0);
    // An empty note reads as -1, not as the 0 that was passed in.
    EXPECT_EQ(GetCallTaskId(call), -1);
}

// Holding with type 2 is the first half of a transfer: the call is held and the dial tab opens.
// The same click on a held call takes it back and clears the type, so the button works as a
// switch.
TEST_F(CallHandlingTest, TransferPressedTwiceUnholds)
{
    StartConnected();
    const int call = server->ring(u"5551234"_s);
    ASSERT_TRUE(waitFor([&] { return VisibleTabs().size() == 1; }));
    TfmCallDetails *tab = VisibleTabs().first();
    tab->btnConnectClick();
    Line_ptr line = GetCallProcessor()->GetLine();
    ASSERT_TRUE(waitFor([&] { return line->GetCallIsConnected(call); }));

    tab->btnHoldClick(2);
    ASSERT_TRUE(waitFor([&] { return line->GetCallIsHeld(call); }));
    // The type is kept as a note on the call, so it is read only once the server has reported the
    // call as held.
    EXPECT_EQ(GetHoldType(call), 2);
    EXPECT_TRUE(TfmCallCenterDial::Current()) << "the transfer target is chosen on the dial tab";
    EXPECT_TRUE(dialSheet);

    tab->btnHoldClick(2);
    ASSERT_TRUE(waitFor([&] { return !line->GetCallIsHeld(call); }));
    EXPECT_EQ(GetHoldType(call), 0);
    // Read past GetHoldType(), which shows that the note itself was emptied. The String_var frees
    // the string that the call returns.
    EXPECT_EQ(CORBA::String_var(line->GetCallNote(call, "HoldType")).in(), std::string());
}

// The connection goes while a tab is open. The operator is told so once, and the company and the
// task are stored all the same, because they need only the database.
TEST_F(CallHandlingTest, LostConnectionStillCreatesTheRecords)
{
    StartConnected();
    server->ring(u"5551234"_s);
    ASSERT_TRUE(waitFor([&] { return VisibleTabs().size() == 1; }));
    TfmCallDetails *tab = VisibleTabs().first();
    tab->edtCompany->setEditText(u"Golf"_s);
    GetCallProcessor()->Disconnect();

    tab->btnCompleteAndCreateClick(1);
    // Comparing the whole list also shows that the loss was reported a single time.
    EXPECT_EQ(host.errors, QStringList{u"The connection to the Call Centre server is lost."_s});
    EXPECT_EQ(query(u"SELECT Name FROM xr_Company WHERE Name = 'Golf'"_s), QStringList{u"Golf"_s});
    EXPECT_EQ(tasks.size(), 1);
    EXPECT_TRUE(VisibleTabs().isEmpty());
}

TEST_F(CallHandlingTest, DialHistory)
{
    StartProcessor("Enabled=0\n");
    CallHandling().OpenDialFrame(0, 0, -1, QString(), -1);
    TfmCallCenterDial *dial = TfmCallCenterDial::Current();
    ASSERT_TRUE(dial);
    EXPECT_EQ(dialSheet, dial->Sheet);
    EXPECT_EQ(dial->Sheet->Caption(), u"Dialing"_s);
    // The key is opened without being created, so a history that was never saved reads as an empty
    // list. The value names carry the position, which makes the order part of the comparison.
    auto stored = [] {
        morvane::registry::Registry registry;
        QStringList values;
        if (registry.openKey(TfmCallCenterDial::HistoryKey, false))
            for (const QString &name : registry.valueNames())
                values << name + u'=' + registry.readString(name);
        return values;
    };
    // After the first two saves the order is 777, 555-12-34. Saving " 555-12-34" again trims it,
    // finds the entry and moves it to the front, so two values remain, not three.
    dial->edPhoneNumber->setEditText(u"  555-12-34 "_s);
    dial->SaveHistory();
    dial->edPhoneNumber->setEditText(u"777"_s);
    dial->SaveHistory();
    dial->edPhoneNumber->setEditText(u" 555-12-34"_s);
    dial->SaveHistory();
    EXPECT_EQ(stored(), (QStringList{u"Phone_0=555-12-34"_s, u"Phone_1=777"_s}));
    dial->edPhoneNumber->setEditText(u"ABC"_s);
    dial->SaveHistory();
    // "abc " equals "ABC" once trimmed and without regard to case. The entry is replaced, and the
    // spelling typed last is the one that stays.
    dial->edPhoneNumber->setEditText(u"abc "_s);
    dial->SaveHistory();
    EXPECT_EQ(stored(), (QStringList{u"Phone_0=abc"_s, u"Phone_1=555-12-34"_s, u"Phone_2=777"_s}));

    // Blank entries are dropped; an empty text adds nothing.
    dial->edPhoneNumber->clear();
    // The box is filled by hand with A, a blank and B. Three values were stored before and two
    // afterwards, so the save also removes old values beyond the new count.
    dial->edPhoneNumber->addItems({u"A"_s, u" "_s, u"B"_s});
    dial->edPhoneNumber->setEditText(QString());
    dial->SaveHistory();
    EXPECT_EQ(stored(), (QStringList{u"Phone_0=A"_s, u"Phone_1=B"_s}));

    // A new tab reads the history back.
    dial->ReleaseFrame();
    EXPECT_FALSE(TfmCallCenterDial::Current());
    EXPECT_FALSE(dialSheet);
    CallHandling().OpenDialFrame(0, 0, -1, QString(), -1);
    EXPECT_EQ(itemTexts(TfmCallCenterDial::Current()->edPhoneNumber), (QStringList{u"A"_s, u"B"_s}));
}

TEST_F(CallHandlingTest, DialSubjectsAndTheirPhones)
{
    StartProcessor("Enabled=0\n");
    // This phone has a type and Ann's seeded one has none, which gives the two forms of entry: "8
    // 800 100 [Mobile]" and the bare "+7 495 555-12-34".
    db().exec(u"INSERT INTO xr_ContactPhone (Contact_id, Phone, PhoneType_id, OptimizedPhone) VALUES "
              u"(10, '8 800 100', 2, '8800100')"_s);
    // Kind 2 is a contact, here Ann, and the number picks which of her phones is selected. It is
    // given in its digits form, 8800100, and GetDialNumber() returns that form too.
    CallHandling().OpenDialFrame(0, 2, 10, u"8800100"_s, -1);
    TfmCallCenterDial *dial = TfmCallCenterDial::Current();
    ASSERT_TRUE(dial);
    EXPECT_EQ(dial->GetDialKind(), 2);
    EXPECT_EQ(itemTexts(dial->edContact), QStringList{u"Ann"_s});
    EXPECT_EQ(itemTexts(dial->edContactPhone), (QStringList{u"+7 495 555-12-34"_s, u"8 800 100 [Mobile]"_s}));
    EXPECT_EQ(dial->GetDialNumber(), u"8800100"_s);
    // Not connected: nothing to dial on.
    EXPECT_FALSE(dial->btnDial->isEnabled());

    // A contact without phones leaves the phone box empty.
    db().exec(u"INSERT INTO xr_Contact (id, Name) VALUES (12, 'Cid')"_s);
    // Ann's numbers must leave the box with her. If they stayed, the dial button could call the
    // wrong person.
    dial->SelectContact(12);
    EXPECT_EQ(dial->edContactPhone->count(), 0);
    EXPECT_EQ(dial->GetDialNumber(), QString());

    // A task's first contact decides whom to call.
    db().exec(
        u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime, Company_id) VALUES (5, 'T', 1, 1, 1, 1, '2026-01-01', '2026-01-01', 20)"_s);
    // Task 5 has no contact yet, so its company is dialled: kind 3, Acme, 4955551234. Once Ann is
    // linked to the task, the same call gives kind 2 and her number, in the dial tab that is
    // already open.
    CallHandling().DialTask(5);
    EXPECT_EQ(dial->GetDialKind(), 3);
    EXPECT_EQ(dial->SelectedSubjectId(3), 20);
    EXPECT_EQ(dial->GetDialNumber(), u"4955551234"_s);
    EXPECT_EQ(dial->TaskId, 5);
    db().exec(u"INSERT INTO xr_ContactInTask (Contact_id, Task_id) VALUES (10, 5)"_s);
    CallHandling().DialTask(5);
    EXPECT_EQ(dial->GetDialKind(), 2);
    EXPECT_EQ(dial->SelectedSubjectId(2), 10);
    EXPECT_EQ(dial->GetDialNumber(), u"74955551234"_s);
}

// Two separate reasons keep a number from being dialled: a busy message on the tab, which disables
// the button, and an incoming call on the line, which is noticed at the click and reported in a
// box.
TEST_F(CallHandlingTest, DialIsRefusedWhileACallRingsAndWhileTheNumberIsBusy)
{
    StartConnected();
    CallHandling().OpenDialFrame(0, 0, -1, u"5550000"_s, -1);
    TfmCallCenterDial *dial = TfmCallCenterDial::Current();
    ASSERT_TRUE(dial);
    EXPECT_TRUE(dial->btnDial->isEnabled());
    dial->SetMessageText(u"Number is busy"_s);
    // Message kind 2 is the busy state that blocks dialling, and 0 clears it. The button follows
    // only when UpdateControls() runs.
    dial->SetMessageKind(2);
    dial->UpdateControls();
    EXPECT_FALSE(dial->btnDial->isEnabled());
    dial->SetMessageKind(0);
    dial->UpdateControls();
    EXPECT_TRUE(dial->btnDial->isEnabled());

    GetCallProcessor()->SetOperatorStatus(OperatorBusy); // the ringing call opens no tab
    const int call = server->ring(u"5551234"_s);
    Line_ptr line = GetCallProcessor()->GetLine();
    // The refusal depends on a call that is being offered, so the click has to wait until the line
    // reports one.
    ASSERT_TRUE(waitFor([&] { return line->GetCallIsOffering(call); }));
    dial->btnDialClick();
    EXPECT_EQ(boxes, QStringList{u"There is an incoming call. Answer or drop it before dialling."_s});
    morvane::registry::Registry registry;
    // A refused attempt must not enter the history. A key that is missing, cannot be opened or
    // holds no values passes alike.
    EXPECT_FALSE(registry.keyExists(TfmCallCenterDial::HistoryKey) &&
                 registry.openKey(TfmCallCenterDial::HistoryKey, false) && !registry.valueNames().isEmpty());
}

// One record to dial from and what the call's tab should show afterwards. An id of -1 means that
// the tab has no record of that type chosen.
struct DialTargetCase
{
    const char *name;
    int kind;
    qint64 subject;
    const char *number;
    qint64 contactId, companyId;
    const char *company, *contact;
};

class DialTarget : public CallHandlingTest, public testing::WithParamInterface<DialTargetCase>
{
};

// Dials from a record with no number given, lets the called side answer and checks the tab that
// follows. The record is remembered from the click until the call is connected, then handed to the
// tab and forgotten.
TEST_P(DialTarget, DialFromARecordEndsInATabOfThatRecord)
{
    const DialTargetCase &c = GetParam();
    // Calls that go out have dictionary settings of their own. They are added here because
    // StartProcessor supplies only the incoming ones.
    StartConnected("OutgoingCallPhoneType=1\nOutgoingCallTaskType=1\nOutgoingCallTaskPriority=1\n"
                   "OutgoingCallTaskState=1\nOutgoingCallTaskContactRole=1\n");
    CallHandling().OpenDialFrame(0, c.kind, c.subject, QString(), -1);
    TfmCallCenterDial *dial = TfmCallCenterDial::Current();
    ASSERT_TRUE(dial);
    const QString number = QString::fromLatin1(c.number);
    EXPECT_EQ(dial->GetDialNumber(), number);
    dial->btnDialClick();
    const int call = dial->Call;
    ASSERT_GT(call, 0);
    // Remembered at once, since the answer comes later as an event that knows the call but not the
    // record it was dialled from.
    EXPECT_EQ(CallHandling().DialTargetKind, c.kind);
    EXPECT_EQ(CallHandling().DialTargetSubjectId, c.subject);
    Line_ptr line = GetCallProcessor()->GetLine();
    // The server must know the call before it can be told to answer it. Dialling may be too short
    // a state to observe, so a connected call or the called number on the line also counts.
    ASSERT_TRUE(waitFor([&] {
        return line->GetCallIsDialing(call) || line->GetCallIsConnected(call) ||
               QString::fromUtf8(CORBA::String_var(line->GetCalledID(call)).in()) == number;
    }));
    server->command(u"answer %1"_s.arg(call));
    ASSERT_TRUE(waitFor([&] { return VisibleTabs().size() == 1; }));
    TfmCallDetails *tab = VisibleTabs().first();
    EXPECT_EQ(tab->Direction, 1);
    EXPECT_EQ(tab->Call, call);
    // In the company case the id stays -1 although the box shows Ann: the number merely offers
    // her, while the record dialled was the company.
    EXPECT_EQ(tab->ContactId, c.contactId);
    EXPECT_EQ(tab->CompanyId, c.companyId);
    EXPECT_EQ(tab->edtCompany->currentText(), QString::fromUtf8(c.company));
    EXPECT_EQ(tab->edtContact->currentText(), QString::fromUtf8(c.contact));
    EXPECT_EQ(tab->Sheet->Caption(), u"Outgoing call - Ann"_s);
    EXPECT_FALSE(TfmCallCenterDial::Current()) << "the call tab replaces the dial tab";
    // Cleared after use, so that the next outgoing call does not end up with this record.
    EXPECT_EQ(CallHandling().DialTargetSubjectId, -1);
    EXPECT_EQ(GetCallProcessor()->GetOperator()->GetCallsCount(), 1);
}

// Ann's stored digits end with the company's number, so the company's number offers her first;
// her own call takes her company along.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DialTarget,
    testing::Values(DialTargetCase{"Company", 3, 20, "4955551234", -1, 20, "Acme", "Ann"},
                    DialTargetCase{"Contact", 2, 10, "74955551234", 10, 20, "Acme", "Ann"}),
    [](const auto &info) { return std::string(info.param.name); });

// A busy signal keeps the dial tab open with its message and forgets the dialled record. No call
// tab takes its place.
TEST_F(CallHandlingTest, BusyNumberStaysOnTheDialTab)
{
    StartConnected();
    CallHandling().OpenDialFrame(0, 0, -1, u"5550000"_s, -1);
    TfmCallCenterDial *dial = TfmCallCenterDial::Current();
    ASSERT_TRUE(dial);
    dial->btnDialClick();
    const int call = dial->Call;
    ASSERT_GT(call, 0);
    Line_ptr line = GetCallProcessor()->GetLine();
    ASSERT_TRUE(waitFor([&] { return line->GetCallIsDialing(call) || !line->GetCallIsConnected(call); }));
    server->command(u"busy %1"_s.arg(call));
    // The wait is for the message kind, as the busy event reaches the tab only after the server
    // has passed it on.
    ASSERT_TRUE(waitFor([&] { return dial->MessageKind == 2; }));
    EXPECT_EQ(dial->lblMessage->text(), u"Number is busy"_s);
    EXPECT_FALSE(dial->btnDial->isEnabled());
    EXPECT_EQ(CallHandling().DialTargetKind, 0);
    // The end of the busy call leaves the tab with its message.
    CallHandling().CallFinished(call);
    // The end of the call would otherwise close the dial tab, and the operator would never read
    // why nothing happened.
    EXPECT_EQ(TfmCallCenterDial::Current(), dial);
}

// The events are dispatched by hand with handles 77 and 78, which belong to no call on the server.
// Their order is thereby fixed and no waiting is needed.
TEST_F(CallHandlingTest, LineEventsOnTheDialTab)
{
    StartConnected();
    TCallProcessor *processor = GetCallProcessor();
    // The handset lifted: a dial tab follows that call.
    processor->DispatchCallEvent(Handset, 77);
    TfmCallCenterDial *dial = TfmCallCenterDial::Current();
    ASSERT_TRUE(dial);
    EXPECT_EQ(dial->Call, 77);
    // A second lift of the handset reuses the open tab and only changes the call it follows.
    processor->DispatchCallEvent(Handset, 78);
    EXPECT_EQ(TfmCallCenterDial::Current(), dial);
    EXPECT_EQ(dial->Call, 78);

    struct Step
    {
        int event;
        quint8 kind;
        QString text;
    };
    // The steps act on one tab in this order and each builds on the one before. The redirection
    // shows its text at kind 1, but after the busy event has set kind 2 the same redirection
    // changes nothing.
    const std::vector<Step> steps = {
        {RedirectionID, 1, u"Call is redirected to \"Not detected\""_s},
        {OutgoingCallBusy, 2, u"Number is busy"_s},
        // A busy number is not overwritten by a redirection, nor closed by the end of its call.
        {RedirectionID, 2, u"Number is busy"_s},
        {CallFinished, 2, u"Number is busy"_s},
    };
    for (const Step &step : steps) {
        processor->DispatchCallEvent(step.event, 78);
        // Stops the case if the tab was closed or replaced, because the lines below would then
        // read a deleted frame.
        ASSERT_EQ(TfmCallCenterDial::Current(), dial) << step.event;
        EXPECT_EQ(dial->MessageKind, step.kind) << step.event;
        EXPECT_EQ(dial->lblMessage->text(), step.text) << step.event;
    }
    // An incoming call closes the dial tab whatever it shows.
    CallHandling().CloseDialFrame(0, true);
    EXPECT_FALSE(TfmCallCenterDial::Current());
}

// Looking at another server's lines in the options means leaving the current one for a while.
// Cancelling has to bring back the old server, the old line and the operator's place on it.
TEST_F(CallHandlingTest, ListingAnotherServersLinesAndCancelling)
{
    StartConnected();
    Operators_var before = GetCallCenterOperators();
    ASSERT_EQ(before->GetItemsCount(), 1);
    {
        TfrmCallCenterOptions dialog;
        // The same machine under another name: the dialog compares names, so this counts as
        // another server while the one that is running can answer.
        dialog.edServerName->setText(u"localhost"_s);
        dialog.ServerValuesEdited();
        EXPECT_TRUE(dialog.LinesListStale);
        // The old list is emptied at once and marked stale, so that no line of the former server
        // can be chosen. ReloadLines() fills it again but selects nothing.
        EXPECT_EQ(dialog.edtTapiDevices->count(), 0);
        dialog.ReloadLines();
        EXPECT_EQ(itemTexts(dialog.edtTapiDevices), QStringList{u"Reception"_s});
        EXPECT_EQ(dialog.edtTapiDevices->currentIndex(), -1);
        // The operator left the old server before the other one was asked.
        EXPECT_FALSE(GetCallProcessor()->IsConnected(false));
        // Asks the server's environment directly, because the processor has no connection of its
        // own at this point.
        EXPECT_EQ(Operators_var(CallCenter().environment->GetOperators())->GetItemsCount(), 0);
        dialog.RestoreConnection();
    }
    EXPECT_TRUE(GetCallProcessor()->IsConnected(true));
    // The edited name was only tried out; the stored settings have the old one again.
    EXPECT_EQ(GetCallProcessor()->Settings().serverName, u"127.0.0.1"_s);
    EXPECT_EQ(GetCallProcessor()->GetLineDeviceId(), 0);
    EXPECT_EQ(Operators_var(GetCallCenterOperators())->GetItemsCount(), 1);
}

TEST_F(CallHandlingTest, IncomingCallCommandTabsHaveNegativeHandles)
{
    StartProcessor("Enabled=0\n");
    QStringList proposed;
    // Stands in for the input box: it records what was proposed and then types " 1234 " with its
    // blanks.
    CallCentreServices().InputQuery = [&](const QString &title, const QString &prompt, QString &text) {
        proposed << title + u'|' + prompt + u'|' + text;
        text = u" 1234 "_s;
        return true;
    };
    CallHandling().RegisterIncomingCall();
    CallHandling().RegisterIncomingCall();
    // The first proposal is empty. The second is the text typed before, blanks included, since
    // only the tab's number is trimmed.
    EXPECT_EQ(proposed,
              (QStringList{u"Incoming call|Phone number|"_s, u"Incoming call|Phone number| 1234 "_s}));
    ASSERT_EQ(VisibleTabs().size(), 2);
    // These tabs have no line call, so they count downwards from -1. Handles from the line are
    // above 0, so the two kinds cannot be mixed up.
    EXPECT_EQ(VisibleTabs()[0]->Call, -1);
    EXPECT_EQ(VisibleTabs()[1]->Call, -2);
    EXPECT_EQ(VisibleTabs()[1]->Number, u"1234"_s);
    EXPECT_EQ(VisibleTabs()[1]->edtContact->currentText(), u"Bob"_s);
    // Cancelled: no tab.
    CallCentreServices().InputQuery = [](const QString &, const QString &, QString &) { return false; };
    CallHandling().RegisterIncomingCall();
    EXPECT_EQ(VisibleTabs().size(), 2);
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(CallHandlingTest, AFailedReconnectAfterOkIsShown)
{
    StartConnected();
    TfrmCallCenterOptions dialog;
    dialog.edServerName->setText(u"127.0.0.2"_s); // nothing listens there
    dialog.ApplyOptions();
    ASSERT_EQ(host.errors.size(), 1);
    // TRANSIENT is the standard CORBA exception for an object that cannot be reached. Its name in
    // the text shows that the real cause was passed on.
    EXPECT_TRUE(host.errors[0].contains(u"TRANSIENT"_s)) << host.errors[0].toStdString();
    EXPECT_FALSE(GetCallProcessor()->IsConnected(false));
    // The new name is kept although connecting failed, so the user finds it in the options and can
    // correct it.
    EXPECT_EQ(GetCallProcessor()->Settings().serverName, u"127.0.0.2"_s);
}

TEST_F(CallHandlingTest, OpenTabsFollowAChangeOfLanguage)
{
    auto &translator = morvane::i18n::translator();
    // The texts come from the language file beside the tests. Without it, changing the language
    // would alter nothing, so the case stops here if it cannot be loaded.
    ASSERT_TRUE(translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s));
    translator.setLanguage(morvane::i18n::Language::English);
    StartConnected();
    server->ring(u"5551234"_s);
    ASSERT_TRUE(waitFor([&] { return VisibleTabs().size() == 1; }));
    TfmCallDetails *tab = VisibleTabs().first();
    CallHandling().OpenDialFrame(0, 0, -1, u"5550000"_s, -1);
    TfmCallCenterDial *dial = TfmCallCenterDial::Current();
    ASSERT_TRUE(dial);
    EXPECT_EQ(tab->lblAddPhone->text(), u"Add phone to contacts, if not added"_s);
    EXPECT_EQ(dial->btnDial->text(), u"Dial"_s);

    translator.setLanguage(morvane::i18n::Language::Russian);
    // Read straight after the switch, with no events processed in between: open tabs are given
    // their new texts within setLanguage() itself.
    EXPECT_EQ(dial->btnDial->text(), u"Набрать"_s);
    EXPECT_EQ(tab->lblAddPhone->text(), u"Добавить телефон в контакты, если его нет"_s);
    // The translator is shared by the whole process, so the switch back is needed for the cases
    // that follow as well as for the last check.
    translator.setLanguage(morvane::i18n::Language::English);
    EXPECT_EQ(dial->btnDial->text(), u"Dial"_s);
}

// At the extra panel's default width, and narrowed below it, the add-phone caption shows whole, on
// a second line where it needs one, in either language; a click on it unticks the box.
TEST_F(CallHandlingTest, TheAddPhoneCaptionShowsWholeInTheExtraPanel)
{
    auto &translator = morvane::i18n::translator();
    ASSERT_TRUE(translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s));
    // Runs even when an assertion leaves the case early, so later cases do not start in Russian.
    const auto restore = qScopeGuard([&] { translator.setLanguage(morvane::i18n::Language::English); });
    pages.resize(300, 700);
    // Hidden widgets are not laid out in full and a click would not reach them, so this case,
    // unlike the others, shows the pages.
    pages.show();
    StartConnected();
    server->ring(u"5551234"_s);
    ASSERT_TRUE(waitFor([&] { return VisibleTabs().size() == 1; }));
    TfmCallDetails *tab = VisibleTabs().first();
    for (const int width : {300, 200})
        for (const auto language : {morvane::i18n::Language::Russian, morvane::i18n::Language::English}) {
            translator.setLanguage(language);
            pages.resize(width, 700);
            // A new text or width only posts a layout request. Delivering it and then activating
            // the layout gives the label its final size before it is measured.
            QCoreApplication::sendPostedEvents();
            tab->layout()->activate();
            QLabel *caption = tab->lblAddPhone;
            const QRect inside = caption->contentsRect();
            // Measures the text with the label's own wrapping, within the room it has. Where the
            // text needs more, the result grows beyond that room and the check fails; without the
            // wrap flag a caption on two lines would be measured as one long line.
            const QRect needed = caption->fontMetrics().boundingRect(
                inside, int(Qt::AlignLeft | Qt::AlignTop) | (caption->wordWrap() ? int(Qt::TextWordWrap) : 0),
                caption->text());
            const std::string name = caption->text().toStdString() + " at " + std::to_string(width);
            EXPECT_TRUE(inside.contains(needed)) << name;
            // A label big enough for its text could still stick out of the panel, so its place is
            // checked as well.
            EXPECT_TRUE(pages.rect().contains(QRect(caption->mapTo(&pages, QPoint(0, 0)), caption->size())))
                << name;
        }
    EXPECT_EQ(tab->lblAddPhone->text(), u"Add phone to contacts, if not added"_s);
    ASSERT_TRUE(tab->chkAddPhone->isChecked());
    // The loop ends with English at width 200, so the click is tried on the narrow layout.
    QTest::mouseClick(tab->lblAddPhone, Qt::LeftButton);
    EXPECT_FALSE(tab->chkAddPhone->isChecked());
}

// Walks through the four combinations of the two switches. The server's name needs both of them,
// while the line, the dictionaries and the tray option need only the call centre to be enabled.
TEST_F(CallHandlingTest, OptionsEnabling)
{
    StartProcessor("Enabled=0\nServerType=0\n");
    TfrmCallCenterOptions dialog;
    struct Case
    {
        bool enabled, distributed;
        bool serverName, tapi, phoneType, tray;
    };
    const std::vector<Case> cases = {
        {false, false, false, false, false, false},
        {false, true, false, false, false, false},
        {true, false, false, true, true, true},
        {true, true, true, true, true, true},
    };
    for (const Case &c : cases) {
        (c.distributed ? dialog.rbServerTypeDistributed : dialog.rbServerTypeLocal)->setChecked(true);
        dialog.cbEnableCallCenter->setChecked(c.enabled);
        dialog.UpdateEnabling();
        // The main switch must stay usable in all four combinations, or a disabled call centre
        // could not be enabled again.
        EXPECT_TRUE(dialog.cbEnableCallCenter->isEnabled());
        EXPECT_EQ(dialog.edServerName->isEnabled(), c.serverName) << c.enabled << c.distributed;
        EXPECT_EQ(dialog.edtTapiDevices->isEnabled(), c.tapi) << c.enabled << c.distributed;
        EXPECT_EQ(dialog.edtDictionaries[0]->isEnabled(), c.phoneType) << c.enabled << c.distributed;
        EXPECT_EQ(dialog.cbShowTrayToolTip->isEnabled(), c.tray) << c.enabled << c.distributed;
        EXPECT_EQ(dialog.rbServerTypeLocal->isEnabled(), c.enabled);
    }
}

TEST_F(CallHandlingTest, OptionsShowTheProcessorsValuesAndSaveAStaleIdAsMinusOne)
{
    StartProcessor("Enabled=0\nIncomingCallPhoneType=99\n");
    // Set in the live settings, which are what the dialog reads. Index 0 is the incoming phone
    // type, and no such row with id 99 exists.
    GetCallProcessor()->Settings().dictionaryIds[0] = 99; // a phone type deleted meanwhile
    GetCallProcessor()->Settings().dictionaryIds[6] = 2;
    GetCallProcessor()->Settings().dictionaryIds[7] = 2;
    GetCallProcessor()->Settings().dictionaryIds[10] = 1;
    TfrmCallCenterOptions dialog;
    // An id that is not in the list selects nothing, rather than falling back to the first entry.
    EXPECT_EQ(dialog.edtDictionaries[0]->currentIndex(), -1);
    EXPECT_EQ(itemTexts(dialog.edtDictionaries[0]), (QStringList{u"Mobile"_s, u"Work"_s}));
    EXPECT_EQ(dialog.edtDictionaries[6]->currentText(), u"Mobile"_s);
    // Only states marked as finishing are offered for a call's task, so "Open" is missing.
    EXPECT_EQ(itemTexts(dialog.edtDictionaries[3]), QStringList{u"Done"_s});
    // The outgoing results follow the outgoing task type: result 1 is of type 1, so none is chosen.
    EXPECT_EQ(itemTexts(dialog.edtDictionaries[10]), QStringList{u"Held"_s});
    EXPECT_EQ(dialog.edtDictionaries[10]->currentIndex(), -1);
    // The incoming task type is 1, to which result 1 belongs, so here the stored result is found
    // and shown.
    EXPECT_EQ(dialog.edtDictionaries[4]->currentText(), u"Answered"_s);
    // A type without that result loses it; back to a type with it, it must be chosen anew.
    dialog.edtDictionaries[1]->setCurrentIndex(dialog.edtDictionaries[1]->findText(u"Meeting"_s));
    EXPECT_EQ(dialog.edtDictionaries[4]->currentIndex(), -1);
    dialog.ApplyOptions();
    // The unknown 99 is written as -1, and so is the result that was lost with its type. The valid
    // outgoing type 2 is written unchanged.
    EXPECT_TRUE(readFile(settingsFile()).contains("IncomingCallPhoneType=-1\n"));
    EXPECT_TRUE(readFile(settingsFile()).contains("OutgoingCallPhoneType=2\n"));
    EXPECT_TRUE(readFile(settingsFile()).contains("IncomingCallTaskResult=-1\n"));
}

TEST_F(CallHandlingTest, OpeningTheOptionsKeepsTheConnection)
{
    StartConnected();
    // GetOperator() leaves the reference with the processor. _duplicate() adds one for the _var,
    // which releases it at the end; without that the processor's own would be released.
    Operator_var before = Operator::_duplicate(GetCallProcessor()->GetOperator());
    {
        TfrmCallCenterOptions dialog;
        EXPECT_TRUE(GetCallProcessor()->IsConnected(true));
        // Compares the remote object, not just the connected state: a sign-off followed by a new
        // sign-on would also be connected, but with another operator object.
        EXPECT_TRUE(GetCallProcessor()->GetOperator()->_is_equivalent(before));
        EXPECT_EQ(itemTexts(dialog.edtTapiDevices), QStringList{u"Reception"_s});
        EXPECT_EQ(dialog.edtTapiDevices->currentText(), u"Reception"_s);
        EXPECT_FALSE(dialog.LinesListStale);
        // OK without changes: the same operator keeps the line.
        dialog.ApplyOptions();
    }
    EXPECT_TRUE(GetCallProcessor()->IsConnected(true));
    EXPECT_TRUE(GetCallProcessor()->GetOperator()->_is_equivalent(before));
    EXPECT_TRUE(readFile(settingsFile()).contains("TapiDevice=0\n"));
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(CallHandlingTest, OpeningTheOptionsAfterTheServerCameBackConnectsAgain)
{
    StartConnected();
    // The server goes away and a new one starts: the old connection is dead.
    server = std::make_unique<callcentre_test::ServerHost>(morvane::test::binDir(), folder + u"/crm.db"_s);
    // Makes sure the old connection is really gone; otherwise the dialog would have nothing to
    // restore and the case would prove nothing.
    ASSERT_FALSE(GetCallProcessor()->IsConnected(true));
    // Creating the dialog is enough to connect again: neither a reload nor an OK is called for.
    TfrmCallCenterOptions dialog;
    EXPECT_TRUE(GetCallProcessor()->IsConnected(true)) << host.errors.join(u'\n').toStdString();
    EXPECT_EQ(dialog.edtTapiDevices->currentText(), u"Reception"_s);
    EXPECT_FALSE(dialog.LinesListStale);
    Operators_var operators = GetCallCenterOperators();
    ASSERT_FALSE(CORBA::is_nil(operators));
    // The operator is signed on once at the new server, so the reconnect did not leave a second
    // entry there.
    EXPECT_EQ(operators->GetItemsCount(), 1);
}

// The window is filled when it is created, so a second one is made to see the list after the
// operator was removed.
TEST_F(CallHandlingTest, OperatorsWindow)
{
    StartConnected();
    {
        TfrmCallCenterOperators window;
        EXPECT_EQ(window.windowTitle(), u"Operators [127.0.0.1]"_s);
        ASSERT_EQ(window.grdData->topLevelItemCount(), 1);
        // The columns checked are 1 for the name, 3 for the line, 4 for its number and 5 for the
        // status.
        const QTreeWidgetItem *row = window.grdData->topLevelItem(0);
        EXPECT_EQ(row->text(1), u"Operator One"_s);
        EXPECT_EQ(row->text(3), u"Reception"_s);
        EXPECT_EQ(row->text(4), u"101"_s);
        EXPECT_EQ(row->text(5), u"Ready"_s);
        EXPECT_EQ(window.GetSelectedOperatorId(), 42);
    }
    Operators_var operators = GetCallCenterOperators();
    operators->DeleteItem(GetCallProcessor()->GetOperator());
    TfrmCallCenterOperators window;
    EXPECT_EQ(window.grdData->topLevelItemCount(), 0);
    // With no row there is nothing selected, and -1 says so; real operators have their user's id,
    // here 42.
    EXPECT_EQ(window.GetSelectedOperatorId(), -1);
}

// The call-centre windows, made in Russian, read English after a switch and Russian again after
// the switch back, the operators' statuses too.
TEST_F(CallHandlingTest, OptionsAndOperatorsFollowASwitchOfLanguageAndBack)
{
    auto &translator = morvane::i18n::translator();
    ASSERT_TRUE(translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s));
    StartConnected();
    // Set before the two windows are made, so that their texts start out in Russian and English
    // can come only from the switch.
    translator.setLanguage(morvane::i18n::Language::Russian);
    TfrmCallCenterOptions options;
    TfrmCallCenterOperators operators;
    // Each expected text starts with the name of the widget that shows it. "grdData: Ready" is a
    // status, which is produced when the list is filled rather than taken from the form, so it has
    // to be renewed separately.
    const std::pair<QWidget *, QStringList> cases[] = {
        {&options,
         {u"frmCallCenterOptions: Call Centre options"_s, u"grpServer: Call centre server"_s,
          u"cbShowTrayToolTip: Show tray tool tips"_s}},
        {&operators, {u"frmCallCenterOperators: Operators [127.0.0.1]"_s, u"grdData: Ready"_s}},
    };
    for (const auto &[window, english] : cases) {
        SCOPED_TRACE(window->objectName().toStdString());
        const morvane::test::LanguageSwitch result = morvane::test::switchToEnglishAndBack(window);
        // Leftovers are the texts that did not follow the switch; listing them in the message
        // names the widget at fault.
        EXPECT_TRUE(result.leftovers.isEmpty()) << result.leftovers.join(u'\n').toStdString();
        for (const QString &text : english)
            EXPECT_TRUE(result.english.contains(text)) << text.toStdString();
    }
    translator.setLanguage(morvane::i18n::Language::English);
}
