// Lines served by lines_test_server in a child process over IIOP on 127.0.0.1, rung through the
// control socket of its simulated devices; the line listener lives in this process.
#include "CallCenterListeners.h"
#include "ChildServer.h"
#include "ControlSocket.h"
#include "HeldAnswer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using morvane::testbed::ChildServer;
using morvane::testbed::TestOrb;
using testing::ElementsAre;

namespace {

using Notice = std::pair<CallEventType, CORBA::Long>;

// Calls arrive on ORB threads while the test thread reads, so the list is touched only under
// m_lock. Events are stored with their call, but what readers get back are the kinds alone, across
// the calls of the line.
class RecordingLineEvents : public TLineEvents_serv
{
public:
    void DoCallEvent(CallEventType event, CORBA::Long call) override
    {
        std::lock_guard guard(m_lock);
        m_events.emplace_back(event, call);
    }
    // Waits until the event has come for the call; every event so far.
    std::vector<CallEventType> waitFor(CallEventType event, CORBA::Long call, int timeoutMs = 20000)
    {
        // Stays empty when the time runs out, which is why tests take an empty result to mean that
        // the event never came. Otherwise it is a snapshot that can also hold events of other
        // calls and events later than the one awaited.
        std::vector<CallEventType> seen;
        // The qualified name is needed because the member function of the same name hides the
        // polling helper.
        morvane::test::waitFor(
            [&] {
                // The lock is taken anew for each poll and given up in between; held across the
                // wait, it would keep DoCallEvent from adding the very event awaited.
                std::lock_guard guard(m_lock);
                for (const Notice &n : m_events)
                    if (n.first == event && n.second == call) {
                        // Uses kinds() and not events(), which would lock the mutex a second time
                        // on the same thread; std::mutex does not allow that.
                        seen = kinds();
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return seen;
    }
    std::vector<CallEventType> events()
    {
        std::lock_guard guard(m_lock);
        return kinds();
    }

private:
    std::vector<CallEventType> kinds() const
    {
        // Takes no lock itself: callers must already hold m_lock.
        std::vector<CallEventType> result;
        for (const Notice &n : m_events)
            result.push_back(n.first);
        return result;
    }
    std::mutex m_lock;
    std::vector<Notice> m_events;
};

// The derived events of a sequence, in order.
std::vector<CallEventType> derived(const std::vector<CallEventType> &events)
{
    // Relies on the order of the enumerators: those from Handset on count as derived, those before
    // it as plain call states. NewCall, Offering, IncomingCall gives just IncomingCall.
    std::vector<CallEventType> result;
    for (CallEventType e : events)
        if (e >= Handset)
            result.push_back(e);
    return result;
}

// Whether `wanted` appears in `events` in that order, not necessarily next to each other.
bool inOrder(const std::vector<CallEventType> &events, const std::vector<CallEventType> &wanted)
{
    // Index of the next event still looked for. With events NewCall, Offering, IncomingCall and
    // NewCall, IncomingCall wanted, it goes to 1, stays there for Offering, then reaches 2, the
    // size wanted. An empty list of wanted events is found in anything, and a repeated event must
    // occur as often as it is listed.
    std::size_t at = 0;
    for (CallEventType e : events)
        if (at < wanted.size() && e == wanted[at])
            ++at;
    return at == wanted.size();
}

// Call states reach the line after the replies of the requests that caused them: they are
// polled for.
using morvane::test::waitFor;

std::string take(char *text)
{
    // The var takes over the string a CORBA call returned and frees it at the end of the function,
    // after the text has been copied into the result.
    CORBA::String_var owned = text;
    return owned.in();
}

// SetUp prepares only the folder and the database; each test calls start() itself, so that it can
// first write the ini files the server is to find. Inside the fixture the plain name means this
// class, so the IDL interface has to be written ::Lines.
class Lines : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        static int serial = 0;
        // One name serves as control socket, as an argument of the child and as this process's
        // database connection. The process ID separates parallel runs, the counter separates the
        // tests of one run.
        controlName = QStringLiteral("lt-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        databaseFile = QDir(folder.path()).filePath(QStringLiteral("crm.db"));
        QFile script(QStringLiteral(CALL_LOG_SCHEMA));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(script.readAll());
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), controlName);
        db.setDatabaseName(databaseFile);
        ASSERT_TRUE(db.open());
        // The driver is given one statement at a time, so the script is cut at semicolons and
        // lines starting with "--" are dropped from each piece. The cut comes first, so the schema
        // must not have a semicolon inside a comment or a text literal. Pieces left empty are
        // skipped.
        for (const QString &statement : text.split(u';', Qt::SkipEmptyParts)) {
            const QString sql = statement.split(u'\n')
                                    .filter(QRegularExpression(QStringLiteral("^(?!--)")))
                                    .join(u'\n')
                                    .trimmed();
            if (!sql.isEmpty()) {
                ASSERT_TRUE(QSqlQuery(db).exec(sql)) << sql.toStdString();
            }
        }
    }

    void TearDown() override
    {
        // The child goes first, so that it delivers no more events while the listeners are
        // released. The remote references and the listeners are let go before the ORB shuts down.
        server.reset();
        linesObject = ::Lines::_nil();
        database = Database::_nil();
        directory = Container::_nil();
        for (RecordingLineEvents *l : listeners)
            l->_remove_ref();
        orb.shutdown();
        QSqlDatabase::removeDatabase(controlName);
    }

    void writeLinesIni(const QString &text)
    {
        // Has an effect on the server's first load only if called before start().
        QFile file(QDir(folder.path()).filePath(QStringLiteral("Lines.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    void start()
    {
        // The child receives the folder and the control name, so both processes use the same files
        // and the same socket.
        server.emplace(morvane::testbed::testProgram(QStringLiteral("lines_test_server")),
                       QStringList{folder.path(), controlName});
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        CORBA::Object_var object = orb.resolve(server->corbaloc("Objects"));
        // The one object addressed by name is a directory; the others are found through it by
        // served(), which is why it must be set before the two calls below.
        directory = Container::_narrow(object);
        ASSERT_FALSE(CORBA::is_nil(directory));
        linesObject = served<::Lines>("Lines");
        database = served<Database>("Database");
        // The connection string is set remotely, so the server writes its call log to the database
        // file that rows() reads here.
        database->SetConnectionString(
            (QStringLiteral("Provider=SQLite;Data Source=") + databaseFile).toUtf8().constData());
    }

    template <class T> typename T::_var_type served(const char *name)
    {
        // The directory hands out references as text, which this process's ORB turns back into an
        // object. The result is nil if the object is not of type T.
        CORBA::String_var text = directory->GetItemReferenceByName(name);
        CORBA::Object_var reference = orb.orb()->string_to_object(text);
        return T::_narrow(reference);
    }

    Line_var line(CORBA::Long id)
    {
        // Looks a line up by ID, not by position. With the simulated devices and no stored lines
        // the two agree: IDs 0, 1 and 2 belong to devices 0, 1 and 2.
        ContainerItem_var item = linesObject->GetItemByID(id);
        return Line::_narrow(item);
    }

    // A listener on the line, kept until the test ends.
    RecordingLineEvents &listen(Line_ptr target)
    {
        // The pointer is stored before activation so that TearDown gives up the initial reference
        // whatever happens next. The returned reference stays valid when the vector grows, because
        // the vector holds pointers and not the listeners themselves.
        listeners.push_back(new RecordingLineEvents);
        CORBA::Object_var activated = orb.activate(listeners.back());
        LineEvents_var reference = listeners.back()->This();
        target->SetLineEventsListener(reference);
        return *listeners.back();
    }

    QStringList control(const QString &command)
    {
        QStringList reply;
        QString error;
        // Fails the test when the command is refused. Tests that expect a refusal call
        // sendControlCommand directly instead.
        EXPECT_TRUE(morvane::telephony::sendControlCommand(controlName, command, &reply, &error))
            << command.toStdString() << ": " << error.toStdString();
        return reply;
    }

    CORBA::Long ring(int device, const QString &from)
    {
        const QStringList reply = control(QStringLiteral("ring %1 %2").arg(device).arg(from));
        // section() returns everything after the first space, so the reply has to be one word and
        // the handle: a line ending in " 17" gives 17, while further words after it would make
        // toInt() give 0. No reply gives 0 too, which tests read as no call.
        return reply.isEmpty() ? 0 : reply.first().section(u' ', 1).toInt();
    }

    // The last two members have defaults, so an expected row need name only the first six:
    // operator 0 and a line that is not outer are then implied.
    struct Row
    {
        int kind;
        QString handle;
        int order;
        QString caller;
        QString linePhone;
        int task;
        int operatorId = 0;
        bool outer = false;
        bool operator==(const Row &) const = default;
    };

    // The rows of the call log once there are `count` of them (the last ones are written after the
    // listener has heard of their events).
    std::vector<Row> rows(std::size_t count)
    {
        std::vector<Row> result;
        // Each poll replaces the result, so after a timeout the caller gets what there was. Tests
        // that index into the rows check the size first.
        waitFor([&] { return (result = rows()).size() >= count; });
        return result;
    }

    std::vector<Row> rows()
    {
        std::vector<Row> result;
        // Uses the connection opened in SetUp under the control name. Sorting by id gives the rows
        // in the order they were written.
        QSqlQuery query(QSqlDatabase::database(controlName));
        EXPECT_TRUE(query.exec(QStringLiteral(
            "SELECT CallEventType, CallHandle, EventOrder, CallerPhoneNumber, "
            "LinePhoneNumber, Task_id, Operator_id, LineIsOuter FROM xr_CallCenterLog ORDER BY id")));
        while (query.next())
            result.push_back({query.value(0).toInt(), query.value(1).toString(), query.value(2).toInt(),
                              query.value(3).toString(), query.value(4).toString(), query.value(5).toInt(),
                              query.value(6).toInt(), query.value(7).toInt() != 0});
        return result;
    }

    QTemporaryDir folder;
    QString controlName;
    QString databaseFile;
    TestOrb orb;
    std::optional<ChildServer> server;
    Container_var directory;
    ::Lines_var linesObject;
    Database_var database;
    std::vector<RecordingLineEvents *> listeners;
};

TEST_F(Lines, TypicalIncomingCallReachesTheListenerAndLogsOneCallHandle)
{
    start();
    Line_var first = line(0);
    RecordingLineEvents &events = listen(first);
    const CORBA::Long call = ring(0, QStringLiteral("+7(495)123-45-67"));
    ASSERT_NE(call, 0);
    // Plain call states may be mixed with events not listed here, so only their order is checked;
    // the derived events are compared exactly further down.
    EXPECT_TRUE(inOrder(events.waitFor(IncomingCall, call), {NewCall, Offering, IncomingCall}));
    // The caller is served as digits only, while the log rows below keep the number as it was
    // dialled, with its plus sign and brackets.
    EXPECT_EQ(take(first->GetCallerID(call)), "74951234567");
    ASSERT_TRUE(first->Answer(call));
    EXPECT_TRUE(inOrder(events.waitFor(IncomingCallConnected, call), {Connected, IncomingCallConnected}));
    control(QStringLiteral("hangup %1").arg(call));
    const auto all = events.waitFor(CallFinished, call);
    EXPECT_TRUE(inOrder(all, {CallEnd, CallFinished}));
    EXPECT_THAT(derived(all), ElementsAre(IncomingCall, IncomingCallConnected, CallFinished));

    // The third row may be written after the listener heard of CallFinished. Marking the line
    // outer before it is there could turn that row outer as well, and only the fourth is expected
    // to be.
    ASSERT_EQ(rows(3).size(), 3u);
    // The row says whether the line is outer when it is written.
    first->SetIsOuter(true);
    EXPECT_TRUE(first->WriteLog(LogTaskCreated, call, 77));
    const auto logged = rows(4);
    ASSERT_EQ(logged.size(), 4u);
    const QString handle = logged[0].handle;
    // The logged handle is 14 digits, a dash and the call's number: call 5 would end in "-5". The
    // rows must share it, also the one written after the call ended.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}-%1$").arg(call)).match(handle).hasMatch())
        << handle.toStdString();
    const QString caller = QStringLiteral("+7(495)123-45-67");
    EXPECT_THAT(logged, ElementsAre(Row{1, handle, 1, caller, QStringLiteral("101"), 0},
                                    Row{2, handle, 2, caller, QStringLiteral("101"), 0},
                                    Row{9, handle, 3, caller, QStringLiteral("101"), 0},
                                    Row{10, handle, 4, caller, QStringLiteral("101"), 77, 0, true}));
}

TEST_F(Lines, HoldThenConnectGivesUnhold)
{
    start();
    Line_var first = line(0);
    RecordingLineEvents &events = listen(first);
    const CORBA::Long call = ring(0, QStringLiteral("5550001"));
    // Each step waits for the event of the step before, because a reply can arrive before the line
    // has seen the new state.
    events.waitFor(IncomingCall, call);
    ASSERT_TRUE(first->Answer(call));
    events.waitFor(IncomingCallConnected, call);
    ASSERT_TRUE(first->Hold(call));
    events.waitFor(HoldCall, call);
    ASSERT_TRUE(first->Unhold(call));
    EXPECT_THAT(derived(events.waitFor(UnholdCall, call)),
                ElementsAre(IncomingCall, IncomingCallConnected, HoldCall, UnholdCall));
    std::vector<int> kinds;
    for (const Row &r : rows(4))
        kinds.push_back(r.kind);
    // The logged kinds are numbers: 1 and 2 for the incoming call and its connection, 6 for the
    // hold, 8 for its end.
    EXPECT_THAT(kinds, ElementsAre(1, 2, 6, 8));
}

TEST_F(Lines, DisabledLineIsSilent)
{
    start();
    Line_var first = line(0);
    Line_var second = line(1);
    RecordingLineEvents &silent = listen(first);
    RecordingLineEvents &heard = listen(second);
    // Disabling gives up the device, hence the ID -1 and the refused ring further down.
    first->SetEnabled(false);
    EXPECT_EQ(first->GetDeviceID(), -1);
    QStringList reply;
    QString error;
    EXPECT_FALSE(
        morvane::telephony::sendControlCommand(controlName, QStringLiteral("ring 0 123"), &reply, &error));
    const CORBA::Long call = ring(1, QStringLiteral("123"));
    // The call on the second line is the sign that events are flowing. Only once it has been heard
    // does the silence of the first line's listener mean something.
    EXPECT_FALSE(heard.waitFor(IncomingCall, call).empty());
    EXPECT_TRUE(silent.events().empty());
    const auto logged = rows(1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].linePhone, QStringLiteral("102"));
}

// One row of the routing table: what the rule answers, how the simulated exchange treats the
// transfer, and whether the call is announced to the listener in the end.
struct RoutingCase
{
    const char *name;
    const char *target; // the rule's answer; empty: the rule takes no call
    const char *transfer;
    bool announced;
};

class Routing : public Lines, public testing::WithParamInterface<RoutingCase>
{
};

TEST_P(Routing, OfferedCallIsTransferredOrAnnounced)
{
    const RoutingCase &c = GetParam();
    // A transfer without a reply waits this long, far below the minute of other requests.
    QFile settings(QDir(folder.path()).filePath(QStringLiteral("Settings.ini")));
    // Written and closed before start(), so that the server finds the timeout complete on disk.
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Routing]\nTransferTimeout=3000\n");
    settings.close();
    start();
    ContainerItem_var item = served<Rules>("Rules")->CreateItem(true);
    Rule_var rule = Rule::_narrow(item);
    // The description carries the rule's answer in this server: the target number, or nothing if
    // the rule takes no call.
    rule->SetDescription(c.target);
    Line_var first = line(0);
    first->SetRule(rule);
    EXPECT_EQ(first->GetRuleID(), rule->GetID());
    // Set before the ring, because the line tries the transfer as soon as the call is offered.
    control(QStringLiteral("transfer 0 %1").arg(QString::fromLatin1(c.transfer)));
    RecordingLineEvents &events = listen(first);
    const CORBA::Long call = ring(0, QStringLiteral("700"));
    EXPECT_FALSE(events.waitFor(Offering, call).empty());
    // The control socket answers while the line waits for the exchange.
    QStringList reply;
    QString error;
    EXPECT_TRUE(
        morvane::telephony::sendControlCommand(controlName, QStringLiteral("list"), &reply, &error, 1000))
        << error.toStdString();
    if (QLatin1String(c.transfer) == QLatin1String("noreply")) {
        // The transfer waits 3000 ms, and the list command above was given 1000 ms, so the call is
        // still being offered when the answer is made.
        EXPECT_TRUE(
            reply.contains(QStringLiteral("call %1 on device 0: offering, from 700 to 101").arg(call)))
            << reply.join(u'|').toStdString();
    }
    if (c.announced) {
        EXPECT_FALSE(events.waitFor(IncomingCall, call).empty());
    } else {
        // A transferred call ends on this line with plain call states only; no derived event may
        // reach the listener.
        EXPECT_FALSE(events.waitFor(CallEnd, call).empty());
        EXPECT_TRUE(derived(events.events()).empty());
    }
    // A call on another line comes after every event of the first one.
    RecordingLineEvents &marker = listen(line(1));
    // This call serves as a marker: once it is announced and logged, a row still absent for the
    // first call is not merely late.
    const CORBA::Long later = ring(1, QStringLiteral("701"));
    marker.waitFor(IncomingCall, later);
    std::vector<QString> phones;
    // An announced call adds its own row to the marker's, so two are awaited, otherwise one. The
    // order of the two is left open in the check below.
    for (const Row &r : rows(c.announced ? 2 : 1))
        phones.push_back(r.linePhone);
    if (c.announced)
        EXPECT_THAT(phones, testing::UnorderedElementsAre(QStringLiteral("101"), QStringLiteral("102")));
    else
        EXPECT_THAT(phones, ElementsAre(QStringLiteral("102")));
}

// Only the first case takes the call away. A target equal to the line's own number 101, a failed
// or unanswered transfer and a rule without a target each leave the call to be announced. The last
// argument makes the case name part of the test name, so names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Cases, Routing,
                         testing::Values(RoutingCase{"Elsewhere", "555", "succeeds", false},
                                         RoutingCase{"OwnNumber", "101", "succeeds", true},
                                         RoutingCase{"TransferFails", "555", "fails", true},
                                         RoutingCase{"TransferGetsNoReply", "555", "noreply", true},
                                         RoutingCase{"RuleTakesNone", "", "succeeds", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Lines, DialGoesOnADialToneCallOrMakesANewOne)
{
    start();
    Line_var first = line(0);
    CORBA::Long tone = 0;
    // The handle is passed both ways: 0 with an empty number makes a call that stays in dial tone
    // and returns its handle.
    ASSERT_TRUE(first->Dial(tone, ""));
    ASSERT_NE(tone, 0);
    // The next dial picks the call up only once the line knows it as active and outgoing, so the
    // test waits for both.
    ASSERT_TRUE(waitFor([&] { return first->GetCallIsActive(tone) && first->GetCallIsOutgoing(tone); }));
    // Handle 0 with an outgoing call in dial tone: the digits go on that call.
    CORBA::Long call = 0;
    ASSERT_TRUE(first->Dial(call, "200"));
    EXPECT_EQ(call, tone);
    ASSERT_TRUE(waitFor([&] { return first->GetCallIsDialing(call); }));
    // The call is dialling now: a further dial makes a new call.
    CORBA::Long next = call;
    ASSERT_TRUE(first->Dial(next, "300"));
    EXPECT_NE(next, call);
    // Three dials made two calls, since the second went on the first one's call.
    EXPECT_EQ(first->GetCallsCount(), 2);

    // No call can be made on a line without a device: false, the handle as it was.
    Line_var closed = line(2);
    closed->SetEnabled(false);
    CORBA::Long kept = 12345;
    EXPECT_FALSE(closed->Dial(kept, "400"));
    EXPECT_EQ(kept, 12345);
}

TEST_F(Lines, AnUnknownHandleIsNoFailure)
{
    start();
    Line_var first = line(0);
    const CORBA::Long unknown = 999;
    EXPECT_FALSE(first->Answer(unknown));
    EXPECT_FALSE(first->Hold(unknown));
    EXPECT_FALSE(first->BlindTransfer(unknown, "1"));
    // Starts at 7 so that the 0 expected afterwards can only have been written by the call.
    CORBA::Long consultation = 7;
    EXPECT_FALSE(first->SetupTransfer(unknown, consultation));
    EXPECT_EQ(consultation, 0);
    EXPECT_FALSE(first->GetIsCallExists(unknown));
    EXPECT_FALSE(first->GetCallIsAlive(unknown));
    EXPECT_EQ(take(first->GetCallerID(unknown)), "");
    EXPECT_EQ(take(first->GetCallNote(unknown, "TaskID")), "");
    EXPECT_FALSE(first->SetCallNote(unknown, "TaskID", "5"));
    EXPECT_FALSE(first->WriteDebugCallState("x", unknown));
    EXPECT_FALSE(first->WriteLog(LogTaskCreated, unknown, 1));
    // Checked after the whole series: none of the refusals above may leave an error text. The
    // position past the end below does leave one, so the empty text is no sign that errors go
    // unrecorded.
    EXPECT_EQ(take(first->GetLastError()), "");
    // A position past the list is a failure.
    EXPECT_EQ(first->GetCall(first->GetCallsCount()), 0);
    EXPECT_NE(take(first->GetLastError()), "");
}

TEST_F(Lines, NumbersLeaveAsDigitsAndTheTrueCallerComesFromAnOuterLine)
{
    start();
    Line_var first = line(0);
    Line_var outer = line(1);
    RecordingLineEvents &events = listen(first);
    RecordingLineEvents &outerEvents = listen(outer);
    struct Case
    {
        const char *from;
        const char *digits;
    };
    // Everything but digits is dropped: "8-800" gives "8800", and "abc" leaves an empty number,
    // which is still announced as a call.
    for (const Case &c : {Case{"+7(812)555-01-02", "78125550102"}, Case{"abc", ""}, Case{"8-800", "8800"}}) {
        const CORBA::Long call = ring(0, QString::fromLatin1(c.from));
        events.waitFor(IncomingCall, call);
        EXPECT_EQ(take(first->GetCallerID(call)), c.digits) << c.from;
        EXPECT_EQ(take(first->GetRemoteID(call)), c.digits) << c.from;
    }
    // The device's own text passes unchanged, letters included; only the callers' numbers are
    // reduced to digits.
    EXPECT_EQ(take(line(2)->GetDevicePhoneNumber()), "Address 0");

    // The outer line's call must be alive while the inner one is asked for its true caller, so it
    // is made first and hung up last.
    const CORBA::Long outside = ring(1, QStringLiteral("4951112233"));
    outerEvents.waitFor(IncomingCall, outside);
    const CORBA::Long inside = ring(0, QStringLiteral("102"));
    events.waitFor(IncomingCall, inside);
    EXPECT_EQ(take(first->GetTrueCallerID(inside)), "102");
    outer->SetIsOuter(true);
    // The inner call comes from 102, the number of the second line. Once that line is outer, the
    // caller of its own call, 4951112233, is given in place of 102.
    EXPECT_EQ(take(first->GetTrueCallerID(inside)), "4951112233");
    EXPECT_TRUE(linesObject->GetIsOuterLinePhoneNumber("102"));
    EXPECT_FALSE(linesObject->GetIsOuterLinePhoneNumber("101"));
    control(QStringLiteral("hangup %1").arg(outside));
}

TEST_F(Lines, StoredLinesMatchTheDevices)
{
    writeLinesIni(QStringLiteral(
        "[Lines_Items]\nCount=2\nItemID=5\n"
        "[Lines_0]\nID=0\nOrder=3\nName=Old\nDescription=front desk\nEnabled=1\nRuleID=-1\nIsOuter=1\n"
        "[Lines_1]\nID=5\nOrder=4\nName=Gone\nDescription=\nEnabled=1\nRuleID=-1\nIsOuter=0\n"
        "[LastContacts]\n101=4\n"));
    start();
    ASSERT_EQ(linesObject->GetItemsCount(), 3);
    struct Expected
    {
        CORBA::Long id;
        const char *name;
        const char *description;
        bool outer;
        CORBA::Long device;
    };
    const Expected expected[] = {
        {0, "Line A", "front desk", true, 0}, {1, "Line B", "", false, 1}, {2, "Line C", "", false, 2}};
    for (CORBA::Long i = 0; i < 3; ++i) {
        ContainerItem_var item = linesObject->GetItem(i);
        Line_var l = Line::_narrow(item);
        EXPECT_EQ(l->GetID(), expected[i].id);
        EXPECT_EQ(take(l->GetObjectName()), expected[i].name);
        EXPECT_EQ(take(l->GetDescription()), expected[i].description);
        EXPECT_EQ(l->GetIsOuter(), expected[i].outer);
        EXPECT_EQ(l->GetDeviceID(), expected[i].device);
    }
    // Looks for the dropped line by its stored ID, since the count alone would not show which line
    // has gone.
    EXPECT_TRUE(CORBA::is_nil(linesObject->GetItemByID(5)));
}

TEST_F(Lines, TheFiftyFirstCallPushesTheOldestOut)
{
    start();
    Line_var first = line(0);
    RecordingLineEvents &events = listen(first);
    std::vector<CORBA::Long> calls;
    for (int i = 0; i < 51; ++i) {
        calls.push_back(ring(0, QString::number(1000 + i)));
        // Each call is taken in and ended before the next: a late event of an older call would
        // list it again (a loaded machine gets there), and one ended too early is never listed.
        events.waitFor(IncomingCall, calls.back());
        control(QStringLiteral("hangup %1").arg(calls.back()));
        events.waitFor(CallFinished, calls.back());
    }
    // The events of the last call are handled once a later request has been answered.
    ASSERT_TRUE(waitFor([&] { return first->WriteLog(LogTaskCreated, calls.back(), 1); }, 30000));
    // Fifty calls are remembered. After 51 the first is unknown and can no longer be logged, while
    // the second, now the oldest, still can.
    EXPECT_FALSE(first->WriteLog(LogTaskCreated, calls.front(), 1));
    EXPECT_TRUE(first->WriteLog(LogTaskCreated, calls[1], 1));
}

// An operator of the served operators with the ID given.
#define NEW_OPERATOR(var, id)                                                                                \
    ContainerItem_var var##Item = served<Operators>("Operators")->CreateItem(false);                         \
    var##Item->SetID(id);                                                                                    \
    Operator_var var = Operator::_narrow(var##Item)

TEST_F(Lines, LastContactsKeepOneEntryPerNumberAndForgetDeletedOperators)
{
    start();
    // The macro declares two variables, here firstItem and first, so it needs a block of its own
    // scope and a fresh name at each use.
    NEW_OPERATOR(first, 11);
    NEW_OPERATOR(second, 12);
    EXPECT_TRUE(CORBA::is_nil(linesObject->SetLastContact("5551", first)));
    linesObject->SetLastContact("5552", second);
    // Replaces operator 11 by 12 for this number; the saved file below must show one entry for it
    // and not two.
    EXPECT_TRUE(CORBA::is_nil(linesObject->SetLastContact("5551", second)));
    // A nil operator leaves the entry alone: 5552 is still expected to give 12.
    linesObject->SetLastContact("5552", Operator::_nil());
    struct Case
    {
        const char *number;
        CORBA::Long id; // -1: none
    };
    for (const Case &c : {Case{"5551", 12}, Case{"5552", 12}, Case{"5553", -1}}) {
        Operator_var found = linesObject->GetLastContact(c.number);
        EXPECT_EQ(CORBA::is_nil(found) ? -1 : found->GetID(), c.id) << c.number;
    }
    ASSERT_TRUE(linesObject->SaveToIniFile(
        QDir(folder.path()).filePath(QStringLiteral("Saved.ini")).toUtf8().constData(), "Lines"));
    QFile saved(QDir(folder.path()).filePath(QStringLiteral("Saved.ini")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.endsWith(QStringLiteral("[LastContacts]\n5551=12\n5552=12\n"))) << text.toStdString();

    // Nothing is done to the contacts here. Deleting the operator must by itself make the lookup
    // of 5551 come back nil.
    served<Operators>("Operators")->DeleteItem(second);
    EXPECT_TRUE(CORBA::is_nil(linesObject->GetLastContact("5551")));
}

TEST_F(Lines, OperatorLinkIsTheServersOwnAndLeavesWithTheLine)
{
    start();
    NEW_OPERATOR(op, 21);
    Line_var first = line(0);
    // The ID is resolved to one of the served operators, so 21 has to exist already. An unknown
    // one such as 99 leaves the line without an operator, and its ID reads -1.
    first->SetOperatorID(21);
    EXPECT_EQ(first->GetOperatorID(), 21);
    op->SetLine(first);
    RecordingLineEvents &events = listen(first);
    const CORBA::Long call = ring(0, QStringLiteral("3"));
    events.waitFor(IncomingCall, call);
    const auto logged = rows(1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].operatorId, 21);

    first->SetOperatorID(99);
    EXPECT_EQ(first->GetOperatorID(), -1);
    // The link is set up again because the unknown ID has just undone it; otherwise deleting the
    // line would have nothing to clear on this side.
    first->SetOperator(op);
    ASSERT_TRUE(linesObject->DeleteItem(first));
    EXPECT_TRUE(CORBA::is_nil(op->GetLine()));
}

TEST_F(Lines, DeviceThatCannotBeSelectedIsReported)
{
    start();
    Line_var first = line(0);
    // There is no device 7. The line ends up without a device and with an error text, and
    // selecting device 0 afterwards must bring it back to work.
    first->SetDeviceID(7);
    EXPECT_EQ(first->GetDeviceID(), -1);
    EXPECT_NE(take(first->GetLastError()), "");
    EXPECT_EQ(take(first->GetDevicePhoneNumber()), "");
    first->SetDeviceID(0);
    EXPECT_EQ(take(first->GetDevicePhoneNumber()), "101");

    // Enabling again selects the device but leaves it closed until it is set.
    first->SetEnabled(false);
    EXPECT_EQ(first->GetDeviceID(), -1);
    first->SetEnabled(true);
    EXPECT_EQ(first->GetDeviceID(), 0);
    QStringList reply;
    QString error;
    EXPECT_FALSE(
        morvane::telephony::sendControlCommand(controlName, QStringLiteral("ring 0 1"), &reply, &error));
    // Only this repeated selection opens the device, so the same kind of ring that was refused a
    // moment ago now makes a call.
    first->SetDeviceID(0);
    EXPECT_NE(ring(0, QStringLiteral("1")), 0);
}

TEST_F(Lines, OutgoingCallToAnOuterLineIsNotLoggedAsOutgoing)
{
    struct Case
    {
        bool outer;
        std::vector<CallEventType> derived;
    };
    start();
    Line_var first = line(0);
    for (const Case &c : {Case{false, {OutgoingCall, OutgoingCallConnected}}, Case{true, {}}}) {
        line(1)->SetIsOuter(c.outer);
        // A new listener for each round starts with an empty list, so the count of ConnectedID
        // below concerns this round's call alone.
        RecordingLineEvents &events = listen(first);
        CORBA::Long call = 0;
        ASSERT_TRUE(first->Dial(call, "102"));
        ASSERT_TRUE(waitFor([&] { return first->GetCallIsDialing(call); }));
        control(QStringLiteral("answer %1").arg(call));
        // Connected comes before the new connected number, whose event is the last of the answer.
        events.waitFor(Connected, call);
        // The first ConnectedID comes before the answer, the second closes it. Hanging up earlier
        // could cut off events that the comparison needs.
        ASSERT_TRUE(waitFor([&] {
            const auto all = events.events();
            return std::count(all.begin(), all.end(), ConnectedID) == 2;
        }));
        control(QStringLiteral("hangup %1").arg(call));
        auto seen = derived(events.waitFor(CallFinished, call));
        // CallFinished comes in both cases and is the last derived event, so it is taken off. What
        // is left is the pair of outgoing events for an inner line and nothing for an outer one.
        seen.pop_back();
        EXPECT_EQ(seen, c.derived) << c.outer;
        // The next round dials with handle 0 on the same line, so the old call must have left the
        // list first.
        ASSERT_TRUE(waitFor([&] { return first->GetCallsCount() == 0; }));
    }
}

TEST_F(Lines, NotesOfAFinishedCallComeFromTheHistory)
{
    start();
    Line_var first = line(0);
    RecordingLineEvents &events = listen(first);
    const CORBA::Long call = ring(0, QStringLiteral("8"));
    events.waitFor(IncomingCall, call);
    EXPECT_TRUE(first->SetCallNote(call, "TaskID", "9"));
    EXPECT_TRUE(first->SetCallNote(call, "Mood", "calm"));
    control(QStringLiteral("hangup %1").arg(call));
    // Reading the notes earlier could still reach the live call and would not show what the
    // history keeps.
    ASSERT_TRUE(waitFor([&] { return !first->GetIsCallExists(call); }));
    EXPECT_EQ(take(first->GetCallNote(call, "TaskID")), "9");
    // Of the two notes only TaskID outlasts the call; a note under a free name is gone with it.
    EXPECT_EQ(take(first->GetCallNote(call, "Mood")), "");
}

TEST_F(Lines, CallLogWithoutADatabaseAnswersFalse)
{
    start();
    database->SetConnectionString("Provider=SQLite;Data Source=/nonexistent/folder/crm.db");
    Line_var first = line(0);
    RecordingLineEvents &events = listen(first);
    const CORBA::Long call = ring(0, QStringLiteral("8"));
    events.waitFor(IncomingCall, call);
    // Clears whatever the announcement of the call left behind, so that an old text is not taken
    // for the result of WriteLog.
    first->SetLastError("");
    EXPECT_FALSE(first->WriteLog(LogTaskCreated, call, 1));
    EXPECT_NE(take(first->GetLastError()), "");
}

// A listener that keeps the line waiting for its answer to a call's first event until let go.
class StalledLineEvents : public RecordingLineEvents
{
public:
    void DoCallEvent(CallEventType event, CORBA::Long call) override
    {
        // The event is recorded before the wait, and the base method has released its lock by
        // then. The list therefore stays readable while this answer is held, and later events can
        // be added from other ORB threads.
        RecordingLineEvents::DoCallEvent(event, call);
        if (event == NewCall)
            answer.hold();
    }
    HeldAnswer answer;
};

TEST_F(Lines, AListenerThatDoesNotAnswerCountsAsFailed)
{
    start();
    Line_var first = line(0);
    // Set up by hand because listen() creates the plain recorder. Adding it to the list leaves its
    // release to TearDown.
    auto *stalled = new StalledLineEvents;
    listeners.push_back(stalled);
    CORBA::Object_var activated = orb.activate(stalled);
    LineEvents_var reference = stalled->This();
    first->SetLineEventsListener(reference);
    // Runs on every way out of the test body, a failed assertion included, so TearDown does not
    // meet a servant that is still waiting.
    const auto letGo = qScopeGuard([stalled] { stalled->answer.release(); });
    const CORBA::Long call = ring(0, QStringLiteral("42"));
    // The chain goes on while the first answer is still held: the call is announced and logged.
    EXPECT_FALSE(stalled->waitFor(IncomingCall, call).empty());
    EXPECT_EQ(rows(1).size(), 1u);
    // The unanswered event counts as a failure of the listener, which the line keeps as its last
    // error although the call went on.
    EXPECT_NE(take(first->GetLastError()), "");
}

} // namespace
