/*
 * Tests TCallProcessor with a running call centre server and with messages posted by hand: its ini
 * settings, the operator's registration and line, status changes and the passing on of call
 * events. A test writes an ini file and constructs the processor, which reads it at once and
 * connects if Enabled=1. Results are read from two recorders, one for errors, buttons and
 * balloons, the other for call handling. The connection behind CallCenter() and the ports in
 * CallCenterPorts belong to the whole process, so a server must be up before a processor that
 * connects to it is constructed.
 */
#include "CallProcessor.h"
#include "ControlSocket.h"
#include "Registry.h"
#include "ServerHost.h"
#include "TeleveerRoutines.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString binDir = QStringLiteral(TELEVEER_BIN_DIR);

using callcentre_test::readFile;
using callcentre_test::writeFile;

// Answers with a fixed user and keeps what the processor wants shown. The id 42 and the name are
// read back from the server as those of the registered operator, so a change here must be matched
// in the connect test.
class RecordingHost : public CallProcessorHost
{
public:
    int CurrentUserId() override { return 42; }
    QString CurrentUserName() override { return u"Operator One"_s; }
    void ShowError(const QString &text) override { errors.push_back(text); }
    void UpdateStatusButtons(int status) override { buttons.push_back(status); }
    void ShowTrayBalloon(const QString &title, const QString &text, int seconds) override
    {
        balloons.push_back(title + u'|' + text + u'|' + QString::number(seconds));
    }

    std::vector<QString> errors;
    std::vector<int> buttons;
    std::vector<QString> balloons;
};

// Turns the callbacks into short texts with their arguments, so that their choice and order can be
// compared as one string. A bool prints as 0 or 1: CallDeallocated(7, true) gives "deallocated 7
// 1". HasCallTab is a question and is not recorded.
class RecordingHandler : public CallHandler
{
public:
    void RefreshCallFrames() override { add(u"refresh"_s); }
    void CallDeallocated(int call, bool ask) override { add(u"deallocated %1 %2"_s.arg(call).arg(ask)); }
    void FillCalledNumber(int call) override { add(u"called %1"_s.arg(call)); }
    void FillCallerNumber(int call) override { add(u"caller %1"_s.arg(call)); }
    void IncomingCall(int call) override { add(u"incoming %1"_s.arg(call)); }
    void IncomingCallCounted(int call) override { add(u"counted incoming %1"_s.arg(call)); }
    void Redirection(int call) override { add(u"redirection %1"_s.arg(call)); }
    void Handset(int call) override { add(u"handset %1"_s.arg(call)); }
    void OutgoingCall(int call) override { add(u"outgoing %1"_s.arg(call)); }
    void OutgoingCallConnected(int call) override { add(u"outgoing connected %1"_s.arg(call)); }
    void OutgoingCallBusy(int call) override { add(u"busy %1"_s.arg(call)); }
    void SetCallHold(int call, int holdType) override { add(u"hold %1 %2"_s.arg(call).arg(holdType)); }
    void UnholdCall(int call) override { add(u"unhold %1"_s.arg(call)); }
    void CallFinished(int call) override { add(u"finished %1"_s.arg(call)); }
    bool HasCallTab(int call) override { return tabs.contains(call); }

    QList<int> tabs;

    // Joins what was recorded since the last take and empties the list, so it also serves to
    // discard earlier callbacks. An empty result means that an event was ignored.
    QString take()
    {
        QString all = calls.join(u", "_s);
        calls.clear();
        return all;
    }

private:
    void add(const QString &text) { calls.push_back(text); }
    QStringList calls;
};

class ServerHost : public callcentre_test::ServerHost
{
public:
    ServerHost() : callcentre_test::ServerHost(binDir) {}
};

// The initialiser of the static loads the translations once per process and selects English, on
// which the expected captions and error texts depend. A failed load is reported only in the first
// test that gets here.
void UseEnglish()
{
    static const bool loaded = [] {
        auto &translator = morvane::i18n::translator();
        EXPECT_TRUE(translator.load(binDir + u"/MorvaneCRM.mld"_s));
        translator.setLanguage(morvane::i18n::Language::English);
        return true;
    }();
    (void)loaded;
}

// The folder and both recorders are members while the processors are locals of the test bodies, so
// a processor is destroyed before the host and handler it points to.
class CallProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override { UseEnglish(); }

    QString settingsFile() const { return QDir(folder.path()).filePath(u"Settings.ini"_s); }

    QTemporaryDir folder;
    RecordingHost host;
    RecordingHandler handler;
};

// Settings that make the processor connect as soon as it is constructed; line is the device id it
// asks for.
const QByteArray enabledSettings(int line)
{
    return "[Televeer]\nEnabled=1\nServerType=1\nServerName=127.0.0.1\nTapiDevice=" +
           QByteArray::number(line) + "\n";
}

// An operator's program in a process of its own, connected with the settings file on line 0.
class OperatorProcess
{
public:
    // Waits up to 15 seconds for a full line of output. After a timeout the greeting is not the
    // expected word, so a test must compare it with CONNECTED before it relies on the operator
    // being registered. The port is passed as an argument because the child process does not share
    // CallCenterPorts.
    explicit OperatorProcess(const QString &settingsFile)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(OPERATOR_CLIENT), {settingsFile, CallCenterPorts[1]});
        for (QDeadlineTimer deadline(15000); !deadline.hasExpired() && !process.canReadLine();)
            process.waitForReadyRead(500);
        greeting = process.readLine().trimmed();
    }
    // Ends a program that a failed assertion left running; kill() returns early if it has already
    // stopped.
    ~OperatorProcess() { kill(); }
    // As a crash would: no goodbye to the server.
    void kill()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        // Without this wait a test could go on while the program is still alive.
        process.waitForFinished(10000);
    }

    QProcess process;
    QByteArray greeting;
};

} // namespace

TEST_F(CallProcessorTest, SettingsRoundTripKeepsOtherSections)
{
    writeFile(settingsFile(), "[Main]\nLanguage=2\n\n[Televeer]\nEnabled=0\nServerType=1\nServerName=pbx\n"
                              "IncomingCallTaskType=7\nOutgoingCallTaskContactRole=12\nSwitchToPause=0\n"
                              "AutoCompleteCalls=0\n\n[Grid]\nRows=5\n");
    TCallProcessor processor(settingsFile(), &host, &handler);
    const CallProcessorSettings &s = processor.Settings();
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.serverType, 1);
    EXPECT_EQ(s.serverName, u"pbx"_s);
    // The ids sit in one array in a fixed order of keys: IncomingCallTaskType=7 lands at index 1,
    // OutgoingCallTaskContactRole=12 at index 11, and keys the file lacks stay 0.
    EXPECT_EQ(s.dictionaryIds, (std::array<int, 12>{0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12}));
    EXPECT_FALSE(s.switchToPause);
    EXPECT_TRUE(s.showTrayToolTip);
    EXPECT_FALSE(s.autoCompleteCalls);

    processor.Settings().dictionaryIds[0] = 3;
    processor.Settings().fixInnerOutgoingCalls = false;
    ASSERT_TRUE(processor.SaveSettings());
    // Keys already in the section keep their places, the missing ones follow at its end with their
    // values in memory, and the other sections are untouched. Index 0, set to 3 above, comes out
    // as IncomingCallPhoneType=3, and TapiDevice, which the file did not have, as -1.
    EXPECT_EQ(readFile(settingsFile()),
              "[Main]\nLanguage=2\n\n[Televeer]\nEnabled=0\nServerType=1\nServerName=pbx\n"
              "IncomingCallTaskType=7\nOutgoingCallTaskContactRole=12\nSwitchToPause=0\n"
              "AutoCompleteCalls=0\nTapiDevice=-1\nIncomingCallPhoneType=3\nIncomingCallTaskPriority=0\n"
              "IncomingCallTaskState=0\nIncomingCallTaskResult=0\nIncomingCallTaskContactRole=0\n"
              "OutgoingCallPhoneType=0\nOutgoingCallTaskType=0\nOutgoingCallTaskPriority=0\n"
              "OutgoingCallTaskState=0\nOutgoingCallTaskResult=0\nShowTrayToolTip=1\n"
              "FixInnerIncomingCalls=1\nFixInnerOutgoingCalls=0\n\n[Grid]\nRows=5\n");

    // A later reload keeps the values in memory for keys the file lacks.
    writeFile(settingsFile(), "[Televeer]\nServerName=other\n");
    EXPECT_TRUE(processor.LoadSettings());
    EXPECT_EQ(processor.Settings().serverName, u"other"_s);
    EXPECT_EQ(processor.Settings().serverType, 1);
    EXPECT_EQ(processor.Settings().dictionaryIds[0], 3);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(CallProcessorTest, UnwritableSettingsGiveFalse)
{
    // The file's folder is a plain file, so nothing can be written there.
    writeFile(QDir(folder.path()).filePath(u"plain"_s), "x");
    TCallProcessor processor(QDir(folder.path()).filePath(u"plain/Settings.ini"_s), &host, &handler);
    processor.Settings().serverName = u"pbx"_s;
    // The failure is reported by the result alone; the value in memory and the one byte of the
    // plain file must survive it.
    EXPECT_FALSE(processor.SaveSettings());
    EXPECT_EQ(processor.Settings().serverName, u"pbx"_s);
    EXPECT_EQ(readFile(QDir(folder.path()).filePath(u"plain"_s)), "x");
}

TEST_F(CallProcessorTest, NoSectionLeavesTheProcessorDisabled)
{
    writeFile(settingsFile(), "[Main]\nLanguage=1\n");
    TCallProcessor processor(settingsFile(), &host, &handler);
    EXPECT_FALSE(processor.Settings().enabled);
    EXPECT_TRUE(processor.LoadSettings());
    EXPECT_FALSE(processor.IsConnected(false));
    EXPECT_TRUE(CORBA::is_nil(CallCenter().environment));
    EXPECT_TRUE(host.errors.empty());
    // Both calls answer false, but CheckConnected(true) also shows the text, whereas
    // IsConnected(false) above left the error list empty.
    EXPECT_FALSE(processor.CheckConnected(true));
    EXPECT_EQ(host.errors, (std::vector<QString>{u"The connection to the Call Centre server is lost."_s}));
}

TEST_F(CallProcessorTest, ServerUnreachableIsShownOnceAndLeavesNothingSet)
{
    ServerHost server;
    CallCenterPorts[1] = u"1"_s; // nothing listens there
    writeFile(settingsFile(), enabledSettings(0));
    TCallProcessor processor(settingsFile(), &host, &handler);
    // The constructor hands a failed connect to the host as text. The size is asserted first
    // because the next line indexes the list.
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_TRUE(host.errors[0].contains(u"TRANSIENT"_s)) << host.errors[0].toStdString();
    EXPECT_TRUE(CORBA::is_nil(CallCenter().environment));
    EXPECT_TRUE(CORBA::is_nil(processor.GetOperator()));
    EXPECT_FALSE(processor.IsConnected(false));
}

TEST_F(CallProcessorTest, ConnectRegistersTheOperatorAndTakesTheLine)
{
    ServerHost server;
    // An unknown device costs the line but not the registration. With TapiDevice=5 the operator is
    // still on the server, yet IsConnected(true) is false and -1 is saved in place of 5. With 0
    // the line is taken and enabled, and 0 is saved.
    const std::vector<std::tuple<int, bool, int>> cases = {
        // TapiDevice, connected, device id written back
        {0, true, 0},
        {5, false, -1},
    };
    for (const auto &[line, connected, written] : cases) {
        writeFile(settingsFile(), enabledSettings(line));
        TCallProcessor processor(settingsFile(), &host, &handler);
        EXPECT_TRUE(host.errors.empty()) << line;
        ASSERT_FALSE(CORBA::is_nil(processor.GetOperator())) << line;
        EXPECT_EQ(processor.GetOperator()->GetID(), 42);
        // The caller owns the returned CORBA string; the temporary String_var frees it at the end
        // of the statement.
        EXPECT_STREQ(CORBA::String_var(processor.GetOperator()->GetObjectName()).in(), "Operator One");
        EXPECT_EQ(processor.IsConnected(true), connected) << line;
        Operators_var operators = CallCenter().environment->GetOperators();
        // A count of one in the second round also shows that Disconnect in the first round removed
        // its operator.
        EXPECT_EQ(operators->GetItemsCount(), 1) << line;
        if (connected) {
            Line_var taken = processor.GetOperator()->GetLine();
            ASSERT_FALSE(CORBA::is_nil(taken));
            EXPECT_EQ(taken->GetDeviceID(), 0);
            EXPECT_TRUE(processor.GetLine()->GetEnabled());
        }
        ASSERT_TRUE(processor.SaveSettings());
        EXPECT_TRUE(readFile(settingsFile()).contains("TapiDevice=" + QByteArray::number(written))) << line;

        // Disconnecting drops the operator on the server and empties the references.
        processor.Disconnect();
        EXPECT_TRUE(CORBA::is_nil(CallCenter().environment));
        EXPECT_TRUE(CORBA::is_nil(processor.GetOperator()));
        EXPECT_FALSE(processor.IsConnected(false));
    }
}

TEST_F(CallProcessorTest, AutoChangeStatus)
{
    ServerHost server;
    writeFile(settingsFile(), enabledSettings(0));
    TCallProcessor processor(settingsFile(), &host, &handler);
    ASSERT_TRUE(processor.IsConnected(true));
    EXPECT_EQ(processor.GetOperator()->GetStatus(), OperatorReady);

    struct Case
    {
        int from, target;
        bool balloons;
        int to;
        std::vector<int> buttons;
        std::vector<QString> shown;
    };
    const QString pause = u"Status autochange|Your status is automatically changed to \"Pause\"|10"_s;
    const QString ready = u"Status autochange|Your status is automatically changed to \"Ready\"|10"_s;
    // Ready and Pause change into each other: 0 with target 2 gives status 2, button 2 and the
    // Pause balloon. Busy (1) stays 1 for either target. A target equal to the present status
    // changes and shows nothing, and with balloons off the status and the button still change.
    const std::vector<Case> cases = {
        {0, 2, true, 2, {2}, {pause}}, {2, 0, true, 0, {0}, {ready}}, {1, 2, true, 1, {}, {}},
        {1, 0, true, 1, {}, {}},       {2, 2, true, 2, {}, {}},       {0, 2, false, 2, {2}, {}},
    };
    for (const Case &c : cases) {
        processor.SetOperatorStatus(c.from);
        processor.Settings().showTrayToolTip = c.balloons;
        // Emptied after the start status is set, so that only the effects of AutoChangeStatus are
        // compared.
        host.buttons.clear();
        host.balloons.clear();
        processor.AutoChangeStatus(c.target);
        EXPECT_EQ(processor.GetOperator()->GetStatus(), c.to) << c.from << c.target;
        EXPECT_EQ(host.buttons, c.buttons) << c.from << c.target;
        EXPECT_EQ(host.balloons, c.shown) << c.from << c.target;
    }
}

TEST_F(CallProcessorTest, BecomingReadyHandlesOfferingCallsWithoutATab)
{
    ServerHost server;
    writeFile(settingsFile(), enabledSettings(0));
    TCallProcessor processor(settingsFile(), &host, &handler);
    ASSERT_TRUE(processor.IsConnected(true));
    // The calls arrive while the operator is busy, so the later change to Ready has to find them
    // on the line by itself.
    processor.SetOperatorStatus(OperatorBusy);
    const int first = server.ring(u"5551234"_s);
    const int second = server.ring(u"5559876"_s);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // A call is counted on the line before it is offered.
    const auto bothOffering = [&] {
        return processor.GetLine()->GetCallIsOffering(first) &&
               processor.GetLine()->GetCallIsOffering(second);
    };
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired() && !bothOffering();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_TRUE(bothOffering());
    ASSERT_EQ(processor.GetLine()->GetCallsCount(), 2);
    // Delivers messages still queued from the ringing and then drops what they recorded; otherwise
    // it would mix with the callbacks caused by the status change.
    QCoreApplication::processEvents();
    handler.take();

    // The first call already has a tab and must be passed over, so the change to Ready announces
    // the second one alone.
    handler.tabs = {first};
    processor.SetOperatorStatus(OperatorReady);
    EXPECT_EQ(processor.GetOperator()->GetStatus(), OperatorReady);
    EXPECT_EQ(handler.take(), u"incoming %1"_s.arg(second));
}

TEST_F(CallProcessorTest, PostedMessagesReachTheirHandling)
{
    writeFile(settingsFile(), "[Televeer]\nAutoCompleteCalls=1\n");
    TCallProcessor processor(settingsFile(), &host, &handler);
    // Each row is posted with call 7 as its last argument. Message 1529 carries call events: event
    // 3 refreshes before it deallocates, 25 and 36 end in the same callback, and 40 and 41 differ
    // only in the hold type, 1 or 2. Events 20, 22 and 99 reach no callback.
    const std::vector<std::tuple<quint32, qint64, QString>> cases = {
        {1529, 3, u"refresh, deallocated 7 1"_s},
        {1529, 4, u"called 7"_s},
        {1529, 6, u"caller 7"_s},
        {1529, 9, u"refresh"_s},
        {1529, 25, u"counted incoming 7"_s},
        {1529, 26, u"redirection 7"_s},
        {1529, 34, u"handset 7"_s},
        {1529, 35, u"incoming 7"_s},
        {1529, 36, u"counted incoming 7"_s},
        {1529, 37, u"outgoing 7"_s},
        {1529, 38, u"outgoing connected 7"_s},
        {1529, 39, u"busy 7"_s},
        {1529, 40, u"hold 7 1"_s},
        {1529, 41, u"hold 7 2"_s},
        {1529, 42, u"unhold 7"_s},
        {1529, 43, u"finished 7"_s},
        {1529, 20, u""_s},
        {1529, 22, u""_s},
        {1529, 99, u""_s},
        {1528, 0, u"refresh"_s},
        {1527, 0, u""_s},
    };
    for (const auto &[message, event, expected] : cases) {
        morvane::messages::PostMessage(processor.Handle(), message, event, 7);
        // Posted messages wait for the event loop, so the callbacks can be read only after this.
        QCoreApplication::processEvents();
        EXPECT_EQ(handler.take(), expected) << message << " " << event;
    }

    // The second argument of CallDeallocated follows this setting at the time of the event: 1 in
    // the table above, 0 here. DispatchCallEvent needs no event loop, so the result can be read at
    // once.
    processor.Settings().autoCompleteCalls = false;
    processor.DispatchCallEvent(CallDeallocate, 8);
    EXPECT_EQ(handler.take(), u"refresh, deallocated 8 0"_s);
    EXPECT_TRUE(host.errors.empty());

    // Server errors without a connection show the bare heading.
    morvane::messages::PostMessage(processor.Handle(), 1525, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.errors, (std::vector<QString>{u"Call Centre server error: "_s}));
}

TEST(CallProcessor, StatusCaptionAndInternalNumber)
{
    // This test has no fixture to select the language for it.
    UseEnglish();
    const std::vector<std::pair<int, QString>> captions = {
        {0, u"Ready"_s}, {1, u"Busy"_s}, {2, u"Pause"_s}, {3, u""_s}, {-1, u""_s}};
    for (const auto &[status, caption] : captions)
        EXPECT_EQ(GetStatusCaption(status), caption) << status;

    // The accepted numbers have one to four characters after trimming: 1234 passes and 12345 does
    // not. Trimming removes the control character and the newline too, which leaves 12, but blanks
    // inside count, so "1 2 3 4" is too long. The literal with \x01 is in two pieces because the
    // hex escape would otherwise take in the digits after it.
    const std::vector<std::pair<QString, bool>> numbers = {
        {u""_s, false},
        {u"  "_s, false},
        {u"1"_s, true},
        {u"1234"_s, true},
        {u"12345"_s, false},
        {u" 123 \t"_s, true},
        {u"\x01"
         "12\n"_s,
         true},
        {u"1 2 3 4"_s, false},
    };
    for (const auto &[number, internal] : numbers)
        EXPECT_EQ(IsInternalNumber(number), internal) << number.toStdString();
}

TEST_F(CallProcessorTest, AKilledOperatorsCallIsRoutedAsIfNoOperatorWereThere)
{
    callcentre_test::ServerHost server(binDir, {},
                                       "[Device0]\nName=Reception\nNumber=101\n"
                                       "[Device1]\nName=Sales\nNumber=102\n");
    writeFile(settingsFile(), enabledSettings(0));
    OperatorProcess program(settingsFile());
    ASSERT_EQ(program.greeting, "CONNECTED");

    // Line 0 sends a caller to the line of the operator he last talked to, else to the system
    // number 102 of line 1; the caller last talked to the operator of that program.
    CallCenterConnection &connection = CallCenter();
    // The test connects without a processor, since it only sets up the server and listens;
    // DoneCallCenter at the end is the counterpart.
    InitCallCenter(1, u"127.0.0.1"_s, connection);
    Rules_var rules = connection.environment->GetRules();
    rules->SetSystemPhoneNumber("102");
    ContainerItem_var madeRule = rules->CreateItem(true);
    // CreateItem returns the general item type, so it has to be narrowed before the methods of a
    // rule can be called. Each _var releases its own reference.
    Rule_var rule = Rule::_narrow(madeRule);
    ContainerItem_var madeAction = rule->CreateItem(true);
    RuleAction_var action = RuleAction::_narrow(madeAction);
    action->SetActionType(LastContact);
    Lines_var lines = connection.environment->GetLines();
    ContainerItem_var first = lines->GetItemByID(0);
    Line_var reception = Line::_narrow(first);
    reception->SetRule(rule);
    Operators_var operators = connection.environment->GetOperators();
    ASSERT_EQ(operators->GetItemsCount(), 1);
    ContainerItem_var registered = operators->GetItem(0);
    Operator_var lastContact = Operator::_narrow(registered);
    // The result is not used, but holding it in a _var releases the returned reference.
    Operator_var unused = lines->SetLastContact("5551234", lastContact);

    std::vector<qint64> heard;
    // Collects the event numbers, which arrive in wParam. The window must outlive the servant
    // below, which posts to it.
    morvane::messages::MessageWindow window([&](quint32 message, qint64 wParam, qint64) {
        if (message == CallCenterCallEventMessage)
            heard.push_back(wParam);
        return qint64(0);
    });
    auto *salesEvents = new TLineEvents_Impl(&window, CallCenterCallEventMessage);
    ContainerItem_var second = lines->GetItemByID(1);
    Line_var sales = Line::_narrow(second);
    LineEvents_var salesListener = salesEvents->This();
    sales->SetLineEventsListener(salesListener);

    program.kill();
    EXPECT_GT(server.ring(u"5551234"_s), 0);
    EXPECT_TRUE(
        callcentre_test::waitFor([&] { return std::count(heard.begin(), heard.end(), IncomingCall) > 0; }));
    EXPECT_EQ(operators->GetItemsCount(), 0);

    // The order matters: the server lets go of the listener first, then the servant is freed, and
    // the connection is closed last.
    sales->SetLineEventsListener(LineEvents::_nil());
    FreeServant(salesEvents);
    DoneCallCenter(connection);
}

TEST_F(CallProcessorTest, AKilledOperatorGivesWayToTheNextRegistration)
{
    ServerHost server;
    writeFile(settingsFile(), enabledSettings(0));
    OperatorProcess program(settingsFile());
    ASSERT_EQ(program.greeting, "CONNECTED");
    const QString refused = u"Error registering operator on server."_s;
    // The order of the rows matters, since a killed program does not come back. While it runs, the
    // new registration is refused with one error and the processor is not connected; after the
    // kill the same settings connect without an error.
    const std::vector<std::pair<bool, std::vector<QString>>> cases = {
        // the first program killed before, errors shown
        {false, {refused}},
        {true, {}},
    };
    for (const auto &[killed, errors] : cases) {
        if (killed)
            program.kill();
        host.errors.clear();
        TCallProcessor processor(settingsFile(), &host, &handler);
        EXPECT_EQ(host.errors, errors) << killed;
        EXPECT_EQ(processor.IsConnected(true), killed);
    }
}
