// The binding over real IIOP: the test servants of idl_test_server run in a child process,
// the client calls them from this process through the generated stubs.
#include "CallCenterListeners.h"
#include "ChildServer.h"
#include "IdlTestObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace morvane::testbed;

namespace {

// A null pointer must not reach the std::string constructor, so it becomes a visible marker
// instead.
std::string text(const char *value)
{
    return value ? std::string(value) : std::string("<null>");
}

// For string results of a stub, which the caller has to free: the String_var takes ownership and
// releases the memory after the copy is made.
std::string take(char *value)
{
    CORBA::String_var owned = value;
    return text(owned.in());
}

// A listener servant that keeps the events in order of arrival. The ORB calls it on its own
// threads while the test reads, hence the lock around both.
class RecordingLineEvents : public TLineEvents_serv
{
public:
    void DoCallEvent(CallEventType event, CORBA::Long call) override
    {
        std::lock_guard guard(m_lock);
        m_events.emplace_back(event, call);
    }
    // Returns a copy made under the lock, so the test can compare it while further events may come
    // in.
    std::vector<std::pair<CallEventType, CORBA::Long>> events()
    {
        std::lock_guard guard(m_lock);
        return m_events;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<CallEventType, CORBA::Long>> m_events;
};

// Errors and changes share one list, so their order relative to each other can be checked as well.
class RecordingBaseEvents : public TBaseEvents_serv
{
public:
    void DoError(const char *error) override
    {
        std::lock_guard guard(m_lock);
        m_log.push_back("error:" + std::string(error));
    }
    void DoChange() override
    {
        std::lock_guard guard(m_lock);
        m_log.emplace_back("change");
    }
    std::vector<std::string> log()
    {
        std::lock_guard guard(m_lock);
        return m_log;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_log;
};

// The references live in the base IdlTestObjects, which would be destroyed only after the ORB and
// the server held as members here. TearDown therefore clears them by hand.
class CallCenterWire : public testing::Test, protected IdlTestObjects
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // references without checking them again.
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        CORBA::Object_var object = orb.resolve(server.corbaloc("EnvironmentInstance"));
        // Narrowing yields a reference of its own, so the environment stays valid after the
        // untyped object is released.
        environment = Environment::_narrow(object);
        ASSERT_FALSE(CORBA::is_nil(environment));
        database = environment->GetDatabase();
        lines = environment->GetLines();
        operators = environment->GetOperators();
        rules = environment->GetRules();
        translateRules = environment->GetTranslateRules();
        ASSERT_FALSE(CORBA::is_nil(database) || CORBA::is_nil(lines) || CORBA::is_nil(operators) ||
                     CORBA::is_nil(rules) || CORBA::is_nil(translateRules));
        // The same variable serves for the following items: assigning to it releases the previous
        // reference, while the narrowed one is kept separately.
        CORBA::Object_var item = lines->GetItem(0);
        line = Line::_narrow(item);
        item = lines->GetItem(1);
        secondLine = Line::_narrow(item);
        item = operators->GetItem(0);
        anOperator = Operator::_narrow(item);
        item = rules->GetItem(0);
        rule = Rule::_narrow(item);
        // The next line already calls through this reference, so it cannot wait for the joint
        // check at the end.
        ASSERT_FALSE(CORBA::is_nil(rule));
        item = rule->GetItem(0);
        action = RuleAction::_narrow(item);
        item = translateRules->GetItem(0);
        translateRule = TranslateRule::_narrow(item);
        ASSERT_FALSE(CORBA::is_nil(line) || CORBA::is_nil(secondLine) || CORBA::is_nil(anOperator) ||
                     CORBA::is_nil(action) || CORBA::is_nil(translateRule));
    }

    // Also runs after a failed SetUp, when some references are still nil; assigning an empty set
    // releases whatever was obtained.
    void TearDown() override
    {
        // References first, then the client ORB, then the server (members in reverse order).
        static_cast<IdlTestObjects &>(*this) = IdlTestObjects();
        orb.shutdown();
    }

    // Declared before the ORB and so destroyed after it: the child process outlives the client
    // side that talks to it.
    ChildServer server{testProgram(QStringLiteral("idl_test_server"))};
    TestOrb orb;
};

TEST_F(CallCenterWire, EveryKindOfParameterAndResultRoundTrips)
{
    // The cases share one server and run in this order, so settings made by one are still there
    // for the next. A failed ASSERT leaves just its own lambda, and the remaining cases still run.
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"string result, boolean in and result, out string",
         [&] {
             EXPECT_EQ(take(environment->GetObjectName()), "Environment");
             // The variable starts filled to show that an out parameter drops the old text and
             // brings back the server's.
             CORBA::String_var error = CORBA::string_dup("left over");
             EXPECT_TRUE(database->SetConnected(true, error.out()));
             EXPECT_EQ(text(error), "opened");
             EXPECT_FALSE(database->SetConnected(false, error.out()));
             EXPECT_EQ(text(error), "closed");
         }},
        {"inout string, both ways and left alone",
         [&] {
             // The server answers with the field name, an equals sign and the value it received,
             // so "Name" and "old" come back as "Name=old". That proves the text travelled in both
             // directions.
             CORBA::String_var value = CORBA::string_dup("old");
             EXPECT_TRUE(database->GetFieldValue("SELECT 1", "Name", value.inout()));
             EXPECT_EQ(text(value), "Name=old");
             value = CORBA::string_dup("");
             EXPECT_TRUE(database->GetFieldValue("SELECT 1", "", value.inout()));
             EXPECT_EQ(text(value), "=");
             // When the call returns false, the caller's value has to survive unchanged.
             value = CORBA::string_dup("mine");
             EXPECT_FALSE(database->GetFieldValue("no row", "Name", value.inout()));
             EXPECT_EQ(text(value), "mine");
         }},
        {"sequence of strings in and inout",
         [&] {
             StringSeq names;
             // The length has to be set before elements are assigned. The three names cover plain,
             // non-ASCII and empty strings.
             names.length(3);
             names[0] = CORBA::string_dup("A");
             names[1] = CORBA::string_dup("Б");
             names[2] = CORBA::string_dup("");
             StringSeq values;
             // One value goes in for three names, so the sequence has to grow in the reply: the
             // first value is used for "A", the others come back with nothing after the equals
             // sign.
             values.length(1);
             values[0] = CORBA::string_dup("1");
             EXPECT_TRUE(database->GetFieldValues("SELECT 1", names, values));
             ASSERT_EQ(values.length(), 3u);
             EXPECT_EQ(text(values[0]), "A=1");
             EXPECT_EQ(text(values[1]), "Б=");
             EXPECT_EQ(text(values[2]), "=");
             // Without names the same variable has to shrink to no elements, although it held
             // three before.
             StringSeq noNames;
             EXPECT_TRUE(database->GetFieldValues("SELECT 1", noNames, values));
             EXPECT_EQ(values.length(), 0u);
             values.length(1);
             values[0] = CORBA::string_dup("kept");
             EXPECT_FALSE(database->GetFieldValues("no row", names, values));
             ASSERT_EQ(values.length(), 1u);
             EXPECT_EQ(text(values[0]), "kept");
         }},
        {"ServerDateTime in and result",
         [&] {
             // The structure is carried as plain unsigned shorts without a calendar check, so all
             // zeros, month 13 and the largest value 65535 must come back unchanged.
             for (const ServerDateTime &time :
                  {ServerDateTime{2026, 12, 21, 20, 45, 59, 999}, ServerDateTime{0, 0, 0, 0, 0, 0, 0},
                   ServerDateTime{65535, 13, 32, 25, 61, 61, 65535}}) {
                 anOperator->SetLoginTime(time);
                 const ServerDateTime back = anOperator->GetLoginTime();
                 EXPECT_EQ(back.Year, time.Year);
                 EXPECT_EQ(back.Month, time.Month);
                 EXPECT_EQ(back.Day, time.Day);
                 EXPECT_EQ(back.Hour, time.Hour);
                 EXPECT_EQ(back.Minute, time.Minute);
                 EXPECT_EQ(back.Second, time.Second);
                 EXPECT_EQ(back.MilliSecond, time.MilliSecond);
             }
         }},
        {"ContainerItemSeq result with a nil element, long result",
         [&] {
             EXPECT_EQ(lines->GetItemsCount(), 2);
             // The sequence has three elements although the count is 2: a nil reference sits in
             // the middle and must keep its place, which is why the second line is at index 2.
             ContainerItemSeq_var items = lines->GetItems();
             ASSERT_EQ(items->length(), 3u);
             EXPECT_TRUE(CORBA::is_nil(items[1u]));
             Line_var first = Line::_narrow(items[0u]);
             Line_var second = Line::_narrow(items[2u]);
             ASSERT_FALSE(CORBA::is_nil(first) || CORBA::is_nil(second));
             EXPECT_EQ(take(first->GetObjectName()), "Line 1");
             EXPECT_EQ(second->GetID(), 2);
             // References from different replies are separate objects, so they are compared by the
             // object they denote and not by pointer.
             EXPECT_TRUE(first->_is_equivalent(line));
             EXPECT_TRUE(second->_is_equivalent(secondLine));
         }},
        {"inout long",
         [&] {
             // 7 goes in and 75 comes back, so the changed number has to travel in the reply. The
             // second call sends 0 and an empty number and gets 0.
             CORBA::Long call = 7;
             EXPECT_TRUE(line->Dial(call, "12345"));
             EXPECT_EQ(call, 75);
             call = 0;
             EXPECT_TRUE(line->Dial(call, ""));
             EXPECT_EQ(call, 0);
             // The 99 sent along is overwritten by the consultation call 6.
             CORBA::Long consultation = 99;
             EXPECT_TRUE(line->SetupTransfer(5, consultation));
             EXPECT_EQ(consultation, 6);
         }},
        {"every enumeration, every member",
         [&] {
             EXPECT_EQ(environment->GetServerType(), Distributed);
             // These loops run from 0 to the last enumerator of each type. A member appended to an
             // enumeration is covered only once the bound names it.
             for (int v = 0; v <= Group; ++v) {
                 action->SetActionType(static_cast<RuleActionType>(v));
                 EXPECT_EQ(action->GetActionType(), v);
             }
             for (int v = 0; v <= Order; ++v) {
                 rules->SetCallsDistributionType(static_cast<CallsDistributionType>(v));
                 EXPECT_EQ(rules->GetCallsDistributionType(), v);
             }
             for (int v = 0; v <= OperatorPause; ++v) {
                 anOperator->SetStatus(static_cast<OperatorStatus>(v));
                 EXPECT_EQ(anOperator->GetStatus(), v);
             }
             // The server answers with the error whose position equals the mask length, so "XXX"
             // gives value 3.
             for (int v = 0; v <= DifferentXCount; ++v)
                 EXPECT_EQ(translateRule->GetIsMaskCorrect(std::string(v, 'X').c_str()), v);
             for (int v = 0; v <= LogTaskCreated; ++v) {
                 // The result is true for the last type alone, which checks both boolean values.
                 // The note reads back all three arguments; type 3 gives "3/10/23".
                 EXPECT_EQ(line->WriteLog(static_cast<LogEventType>(v), 10, 20 + v), v == LogTaskCreated);
                 EXPECT_EQ(take(line->GetCallNote(10, "LastLog")),
                           std::to_string(v) + "/10/" + std::to_string(20 + v));
             }
             // CallEventType travels in the callback test.
         }},
        {"object references in and result, nil included",
         [&] {
             anOperator->SetLine(line);
             Line_var back = anOperator->GetLine();
             ASSERT_FALSE(CORBA::is_nil(back));
             EXPECT_TRUE(back->_is_equivalent(line));
             EXPECT_EQ(back->GetID(), 1);
             // Nil is a valid argument: it clears the operator's line, and the getter has to
             // return nil rather than fail.
             anOperator->SetLine(Line::_nil());
             back = anOperator->GetLine();
             EXPECT_TRUE(CORBA::is_nil(back));

             // The call returns the operator stored before under that number, which is nil the
             // first time.
             Operator_var previous = lines->SetLastContact("555", anOperator);
             EXPECT_TRUE(CORBA::is_nil(previous));
             Operator_var last = lines->GetLastContact("555");
             ASSERT_FALSE(CORBA::is_nil(last));
             EXPECT_EQ(last->GetID(), 42);
             // A number that was not stored gives nil, so the answer above depends on the number.
             last = lines->GetLastContact("556");
             EXPECT_TRUE(CORBA::is_nil(last));

             EXPECT_TRUE(environment->AssignFrom(database));
             // The opposite results for a real and a nil reference show that the server can tell
             // them apart.
             EXPECT_FALSE(environment->AssignFrom(Base::_nil()));
             EXPECT_TRUE(environment->SetItemsEnvironment(environment));
             Rule_var lineRule = line->GetRule();
             ASSERT_FALSE(CORBA::is_nil(lineRule));
             EXPECT_EQ(lineRule->GetID(), 7);
         }},
        {"inout target of Apply on a rule",
         [&] {
             // The rule joins caller, called number and the target it received, so all three
             // arguments can be read from the result.
             CORBA::String_var target = CORBA::string_dup("T");
             EXPECT_TRUE(rule->Apply("101", "202", target.inout()));
             EXPECT_EQ(text(target), "101>202>T");
             target = CORBA::string_dup("unchanged");
             // The action declines with false and must leave the target as it was.
             EXPECT_FALSE(action->Apply("101", "202", target.inout()));
             EXPECT_EQ(text(target), "unchanged");
         }},
        {"reference strings turn back into typed references",
         [&] {
             const std::string ior = take(environment->GetDatabaseReference());
             ASSERT_EQ(ior.rfind("IOR:", 0), 0u);
             // A reference made from a string is untyped, so it has to be narrowed before its
             // operations can be called.
             CORBA::Object_var object = orb.orb()->string_to_object(ior.c_str());
             Database_var same = Database::_narrow(object);
             ASSERT_FALSE(CORBA::is_nil(same));
             EXPECT_EQ(take(same->GetObjectName()), "Database");
             EXPECT_EQ(take(environment->GetLinesReference()), "");
         }},
    };
    for (const auto &[name, check] : cases) {
        SCOPED_TRACE(name);
        // An exception is recorded as a failure of its own case, and the loop goes on with the
        // next one.
        try {
            check();
        } catch (const CORBA::Exception &e) {
            ADD_FAILURE() << "CORBA exception " << e._name();
        }
    }
}

// The request an old or foreign client could send: any operation name, no arguments.
std::pair<std::string, CORBA::Any> request(CORBA::Object_ptr target, const char *operation,
                                           CORBA::TypeCode_ptr resultType)
{
    // The request is built at run time and bypasses the stubs, which could send nothing but their
    // own operations with matching arguments.
    CORBA::Request_var call = target->_request(operation);
    // The result type has to be set before the call, since the reply itself does not say how its
    // octets are to be read.
    call->set_return_type(resultType);
    // A failure can be thrown by the call or left in the request's environment, so both ways are
    // turned into the exception's name.
    try {
        call->invoke();
    } catch (const CORBA::SystemException &e) {
        return {e._name(), CORBA::Any()};
    }
    // The environment keeps ownership of the exception, so it is not deleted here.
    if (CORBA::Exception *e = call->env()->exception())
        return {e->_name(), CORBA::Any()};
    // The result belongs to the request and is copied into the pair before the request is
    // released.
    return {"", call->return_value()};
}

TEST_F(CallCenterWire, DispatchFindsExactNamesUpTheParentChainOnly)
{
    struct Row
    {
        const char *what;
        // Not owned by the row; the fixture's references stay alive for the whole test.
        CORBA::Object_ptr target;
        const char *operation;
        const char *answer; // a string result, or the name of the exception expected
    };
    // The first four rows climb one or more parents to reach Base. The others ask for another
    // spelling or for an operation that belongs to an unrelated or contained type, and must be
    // refused.
    const std::vector<Row> rows = {
        {"Base operation on Environment", environment, "GetObjectName", "Environment"},
        {"Base operation on Line through ContainerItem", line, "GetObjectName", "Line 1"},
        {"Base operation on Rules through Container", rules, "GetObjectName", "Rules"},
        {"Base operation on RuleAction", action, "GetObjectName", "Action"},
        {"other letter case", environment, "getobjectname", "BAD_OPERATION"},
        {"Apply is no operation of Rules or its bases", rules, "Apply", "BAD_OPERATION"},
        {"Container operation on a Line", line, "GetItemsCount", "BAD_OPERATION"},
        {"Container operation on a RuleAction", action, "GetItemsCount", "BAD_OPERATION"},
        {"Line operation on Lines", lines, "DoCallEvent", "BAD_OPERATION"},
        {"Operators operation on an Operator", anOperator, "GetItemByLine", "BAD_OPERATION"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        auto [exception, result] = request(row.target, row.operation, CORBA::_tc_string);
        if (std::string(row.answer) == "BAD_OPERATION") {
            EXPECT_EQ(exception, "BAD_OPERATION");
            continue;
        }
        ASSERT_EQ(exception, "");
        // The extracted pointer refers to memory inside the result, so it must not be freed and is
        // valid only as long as the result is.
        const char *value = nullptr;
        ASSERT_TRUE(result >>= value);
        EXPECT_EQ(text(value), row.answer);
    }

    // A Container operation on a Rule is served by the Container skeleton.
    auto [exception, result] = request(rule, "GetItemsCount", CORBA::_tc_long);
    ASSERT_EQ(exception, "");
    // Starts at a value that no count can have, so an extraction that stored nothing would be
    // noticed.
    CORBA::Long count = -1;
    ASSERT_TRUE(result >>= count);
    EXPECT_EQ(count, 1);
}

TEST_F(CallCenterWire, ListenersInTheClientReceiveTheServersCallbacks)
{
    // The holder keeps the servant alive to the end of the test, while the reference from This is
    // what goes to the server.
    PortableServer::Servant_var<RecordingLineEvents> lineEvents = new RecordingLineEvents;
    LineEvents_var lineListener = lineEvents->This();
    line->SetLineEventsListener(lineListener);
    LineEvents_var installed = line->GetLineEventsListener();
    EXPECT_TRUE(installed->_is_equivalent(lineListener));

    // Each event is delivered before the server's call returns: the callback is two-way.
    std::vector<std::pair<CallEventType, CORBA::Long>> expected;
    // The call number differs for each event, 1000 for the first and 1001 for the next, so a lost,
    // doubled or swapped event breaks the comparison.
    for (int v = 0; v <= CallFinished; ++v) {
        line->DoCallEvent(static_cast<CallEventType>(v), 1000 + v);
        expected.emplace_back(static_cast<CallEventType>(v), 1000 + v);
    }
    // These shortcuts have to arrive at the listener as ordinary call events of the matching type.
    line->DoDigit(5);
    line->DoDisconnected(6);
    line->DoIncomingCall(7);
    expected.insert(expected.end(), {{Digit, 5}, {Disconnected, 6}, {IncomingCall, 7}});
    // No waiting is needed before the comparison, because the callbacks have finished by now.
    EXPECT_EQ(lineEvents->events(), expected);

    // The reference that came back from the server is ours: the call stays in this process.
    LineEvents_var again = lineEvents->This();
    EXPECT_TRUE(again->_is_equivalent(installed));
    installed->DoCallEvent(Ring, 9);
    expected.emplace_back(Ring, 9);
    EXPECT_EQ(lineEvents->events(), expected);

    // Setting nil removes the listener. The server must then accept an event without calling
    // anyone, and the count stays the same.
    line->SetLineEventsListener(LineEvents::_nil());
    line->DoCallEvent(Ring, 1);
    EXPECT_EQ(lineEvents->events().size(), expected.size());

    PortableServer::Servant_var<RecordingBaseEvents> baseEvents = new RecordingBaseEvents;
    BaseEvents_var baseListener = baseEvents->This();
    environment->SetBaseEventsListener(baseListener);
    // Two different notifications are sent one after the other, so the log checks the error text
    // and their order.
    environment->DoError("Line is out of order");
    environment->DoChange();
    EXPECT_EQ(baseEvents->log(), (std::vector<std::string>{"error:Line is out of order", "change"}));
}

TEST_F(CallCenterWire, NarrowGivesNilForUnrelatedReferencesAndNeverRaises)
{
    // A nil reference narrows to nil without a call to any server.
    EXPECT_TRUE(CORBA::is_nil(Line::_narrow(CORBA::Object::_nil())));
    // The server knows these objects but they are of another interface, so the answer is nil and
    // not an exception.
    Line_var notALine = Line::_narrow(database);
    EXPECT_TRUE(CORBA::is_nil(notALine));
    Database_var notADatabase = Database::_narrow(line);
    EXPECT_TRUE(CORBA::is_nil(notADatabase));
    LineEvents_var notAListener = LineEvents::_narrow(environment);
    EXPECT_TRUE(CORBA::is_nil(notAListener));

    // Derived objects narrow to every base, asked remotely when the reference has no type.
    ContainerItem_var item = ContainerItem::_narrow(lines);
    EXPECT_FALSE(CORBA::is_nil(item));
    Base_var base = Base::_narrow(environment);
    EXPECT_FALSE(CORBA::is_nil(base));
    // A corbaloc address names the object but not its interface, so the narrowing below has to ask
    // the server, which denies that the environment is a Lines object.
    CORBA::Object_var untyped = orb.resolve(server.corbaloc("EnvironmentInstance"));
    Lines_var notLines = Lines::_narrow(untyped);
    EXPECT_TRUE(CORBA::is_nil(notLines));
}

TEST_F(CallCenterWire, AnEnumerationValueOutsideItsMembersIsRefused)
{
    // omniORB checks enumeration values when it reads them.
    EXPECT_THROW(line->DoCallEvent(static_cast<CallEventType>(CallFinished + 1), 1), CORBA::MARSHAL);
    // The cast gets the value one past the last member through the compiler, so the refusal has to
    // come from the marshalling at run time.
    EXPECT_THROW(anOperator->SetStatus(static_cast<OperatorStatus>(OperatorPause + 1)), CORBA::MARSHAL);
}

TEST_F(CallCenterWire, CallsRaiseACommunicationExceptionOnceTheServerIsGone)
{
    // The stop has to be confirmed first, otherwise the call below might still reach a running
    // server.
    EXPECT_TRUE(server.stop());
    // The common base class is expected, since the exact exception depends on how the loss of the
    // connection is noticed. TearDown still works afterwards, because releasing a reference is a
    // local matter.
    EXPECT_THROW(environment->GetObjectName(), CORBA::SystemException);
}

} // namespace
