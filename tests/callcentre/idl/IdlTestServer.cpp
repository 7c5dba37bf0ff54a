// Server side of the wire tests: a small object graph of test servants behind
// "EnvironmentInstance". Each servant answers so that the client can tell from the reply
// alone that every argument arrived and every result came back intact.
#include "ChildServer.h"
#include "FakeServants.h"
#include "IdlTestObjects.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

using namespace morvane::testbed;

namespace {

// Adds the ORB to the object references, so that assigning an empty Graph releases the ORB
// reference along with the objects. Servants look their neighbours up here when a call arrives,
// not when they are built.
struct Graph : IdlTestObjects
{
    CORBA::ORB_var orb;
};

Graph graph;
// Shared by the servants for their changeable state, such as listeners, the last log and the
// operator's status. It is not recursive, so code holding it must not call a method that takes it
// again, nor call out to a listener that might call back.
std::mutex lock;

// Gives the caller a reference of its own, because a returned _ptr is released by whoever receives
// it; returning the graph's pointer directly would use up the graph's own reference. T appears
// only inside nested type names and cannot be deduced, so callers have to spell it out, as in
// dup<Database>.
template <class T> typename T::_ptr_type dup(const typename T::_var_type &reference)
{
    return T::_duplicate(reference.in());
}

// Name and ID of every test object.
template <class Fake> class Named : public Fake
{
public:
    explicit Named(std::string name, CORBA::Long id = 0) : m_name(std::move(name)), m_id(id) {}
    // The receiver frees the returned string with CORBA rules, so a copy is handed out and m_name
    // stays untouched.
    char *GetObjectName() override { return CORBA::string_dup(m_name.c_str()); }

protected:
    CORBA::Long itemId() const { return m_id; }

private:
    std::string m_name;
    CORBA::Long m_id;
};

// Kept apart from Named because GetID with `override` compiles only where Fake declares such a
// virtual method. The ID is reached through `this->` since the base class depends on the template
// parameter.
template <class Fake> class NamedItem : public Named<Fake>
{
public:
    using Named<Fake>::Named;
    CORBA::Long GetID() override { return this->itemId(); }
};

class TestEnvironment : public Named<FakeEnvironment>
{
public:
    TestEnvironment() : Named("Environment") {}
    Database_ptr GetDatabase() override { return dup<Database>(graph.database); }
    Rules_ptr GetRules() override { return dup<Rules>(graph.rules); }
    TranslateRules_ptr GetTranslateRules() override { return dup<TranslateRules>(graph.translateRules); }
    Lines_ptr GetLines() override { return dup<Lines>(graph.lines); }
    Operators_ptr GetOperators() override { return dup<Operators>(graph.operators); }
    // Returns the database as a stringified reference, which a client can turn back into an object
    // with string_to_object and compare with the result of GetDatabase.
    char *GetDatabaseReference() override { return graph.orb->object_to_string(graph.database); }
    ServerType GetServerType() override { return Distributed; }

    // The argument still belongs to the caller, so the listener is duplicated before it is kept.
    // Assigning to the _var releases the previous listener, and passing nil leaves none
    // registered.
    void SetBaseEventsListener(BaseEvents_ptr listener) override
    {
        std::lock_guard guard(lock);
        m_listener = BaseEvents::_duplicate(listener);
    }
    BaseEvents_ptr GetBaseEventsListener() override
    {
        std::lock_guard guard(lock);
        return BaseEvents::_duplicate(m_listener);
    }
    // listener() has already let go of the lock when the outgoing call starts, so a listener may
    // call GetBaseEventsListener from inside DoError without a deadlock.
    void DoError(const char *error) override { listener()->DoError(error); }
    void DoChange() override { listener()->DoChange(); }

    // Calls back on the object it was given: true proves that the reference arrived usable and
    // that its name came back as "Database". Nil is answered with false before any call is made on
    // it.
    CORBA::Boolean AssignFrom(Base_ptr source) override
    {
        if (CORBA::is_nil(source))
            return false;
        CORBA::String_var name = source->GetObjectName();
        return std::strcmp(name, "Database") == 0;
    }
    CORBA::Boolean SetItemsEnvironment(Environment_ptr environment) override
    {
        // Compares object identity rather than pointers, since a reference that has travelled over
        // the wire need not be the same local pointer as the one in the graph.
        return !CORBA::is_nil(environment) && environment->_is_equivalent(graph.environment);
    }

private:
    // Copies the reference under the lock and returns it for use outside. With no listener set it
    // throws BAD_INV_ORDER, which the client sees as a system exception, whereas
    // TestLine::DoCallEvent drops the event quietly.
    BaseEvents_var listener()
    {
        std::lock_guard guard(lock);
        if (CORBA::is_nil(m_listener))
            throw CORBA::BAD_INV_ORDER();
        return BaseEvents::_duplicate(m_listener);
    }
    BaseEvents_var m_listener;
};

class TestDatabase : public Named<FakeDatabase>
{
public:
    TestDatabase() : Named("Database") {}
    // Echoes the flag twice, as the return value and as text: true gives true with "opened", false
    // gives false with "closed".
    CORBA::Boolean SetConnected(CORBA::Boolean connected, CORBA::String_out error) override
    {
        error = CORBA::string_dup(connected ? "opened" : "closed");
        return connected;
    }
    // A query "SELECT 1" has a row whose field values tell the names and the values that came.
    CORBA::Boolean GetFieldValues(const char *sql, const StringSeq &names, StringSeq &values) override
    {
        if (std::strcmp(sql, "SELECT 1") != 0)
            return false;
        // Built separately because the old values are still being read in the loop; `values` is
        // replaced only once the result is complete.
        StringSeq result;
        result.length(names.length());
        for (CORBA::ULong i = 0; i < names.length(); ++i) {
            // `values` may be shorter than `names`, and a missing entry counts as empty. Names
            // {"a", "b"} with values {"1"} give {"a=1", "b="}.
            const std::string old = i < values.length() ? std::string(values[i]) : std::string();
            result[i] = CORBA::string_dup((std::string(names[i]) + "=" + old).c_str());
        }
        values = result;
        return true;
    }
    CORBA::Boolean GetFieldValue(const char *sql, const char *field, char *&value) override
    {
        if (std::strcmp(sql, "SELECT 1") != 0)
            return false;
        // The old value has to be read before it is freed. As an inout string it must then be
        // replaced by one from string_dup, so field "f" with value "x" comes back as "f=x". For
        // another query the value is left as it came.
        const std::string joined = std::string(field) + "=" + value;
        CORBA::string_free(value);
        value = CORBA::string_dup(joined.c_str());
        return true;
    }
};

class TestLine : public NamedItem<FakeLine>
{
public:
    using NamedItem::NamedItem;
    CORBA::Boolean Dial(CORBA::Long &call, const char *number) override
    {
        // Mixes both arguments into the inout value: call 4 with number "123" comes back as 4 * 10
        // + 3 = 43.
        call = call * 10 + static_cast<CORBA::Long>(std::strlen(number));
        return true;
    }
    CORBA::Boolean SetupTransfer(CORBA::Long call, CORBA::Long &consultation) override
    {
        consultation = call + 1;
        return true;
    }
    // The kind's numeric value, the call and the task are joined as "kind/call/task" and kept per
    // line; the client reads them back through GetCallNote with the name "LastLog".
    CORBA::Boolean WriteLog(LogEventType kind, CORBA::Long call, CORBA::Long task) override
    {
        std::lock_guard guard(lock);
        m_lastLog = std::to_string(kind) + "/" + std::to_string(call) + "/" + std::to_string(task);
        return kind == LogTaskCreated;
    }
    char *GetCallNote(CORBA::Long, const char *name) override
    {
        std::lock_guard guard(lock);
        // Other names get an empty string rather than null, because a null pointer is not a valid
        // CORBA string result.
        return CORBA::string_dup(std::strcmp(name, "LastLog") == 0 ? m_lastLog.c_str() : "");
    }
    Rule_ptr GetRule() override { return dup<Rule>(graph.rule); }

    void SetLineEventsListener(LineEvents_ptr listener) override
    {
        std::lock_guard guard(lock);
        m_listener = LineEvents::_duplicate(listener);
    }
    LineEvents_ptr GetLineEventsListener() override
    {
        std::lock_guard guard(lock);
        return LineEvents::_duplicate(m_listener);
    }
    // DoDigit, DoDisconnected and DoIncomingCall end up here. The reference is copied inside the
    // inner block so that the lock is free before the listener is called, and the copy keeps the
    // reference valid if the listener is replaced meanwhile.
    void DoCallEvent(CallEventType event, CORBA::Long call) override
    {
        LineEvents_var listener;
        {
            std::lock_guard guard(lock);
            listener = LineEvents::_duplicate(m_listener);
        }
        if (!CORBA::is_nil(listener))
            listener->DoCallEvent(event, call);
    }
    void DoDigit(CORBA::Long call) override { DoCallEvent(Digit, call); }
    void DoDisconnected(CORBA::Long call) override { DoCallEvent(Disconnected, call); }
    void DoIncomingCall(CORBA::Long call) override { DoCallEvent(IncomingCall, call); }

private:
    std::string m_lastLog;
    LineEvents_var m_listener;
};

class TestLines : public Named<FakeLines>
{
public:
    TestLines() : Named("Lines") {}
    // A nil stands between the two lines, as a container may hand one out.
    ContainerItemSeq *GetItems() override
    {
        // The caller takes over the sequence. The nil is not counted by GetItemsCount or GetItem:
        // the second line is element 2 here but index 1 there.
        auto *items = new ContainerItemSeq;
        items->length(3);
        (*items)[0] = ContainerItem::_duplicate(graph.line);
        (*items)[1] = ContainerItem::_nil();
        (*items)[2] = ContainerItem::_duplicate(graph.secondLine);
        return items;
    }
    CORBA::Long GetItemsCount() override { return 2; }
    ContainerItem_ptr GetItem(CORBA::Long index) override
    {
        if (index == 0)
            return ContainerItem::_duplicate(graph.line);
        if (index == 1)
            return ContainerItem::_duplicate(graph.secondLine);
        return ContainerItem::_nil();
    }
    Operator_ptr GetLastContact(const char *number) override
    {
        std::lock_guard guard(lock);
        const auto found = m_lastContacts.find(number);
        return found == m_lastContacts.end() ? Operator::_nil() : Operator::_duplicate(found->second);
    }
    // A nil operator leaves an earlier contact in place, and the result is nil in either case; the
    // stored contact is read with GetLastContact.
    Operator_ptr SetLastContact(const char *number, Operator_ptr anOperator) override
    {
        std::lock_guard guard(lock);
        if (!CORBA::is_nil(anOperator))
            m_lastContacts[number] = Operator::_duplicate(anOperator);
        return Operator::_nil();
    }

private:
    std::map<std::string, Operator_var> m_lastContacts;
};

class TestOperator : public NamedItem<FakeOperator>
{
public:
    TestOperator() : NamedItem("Operator", 42) {}
    OperatorStatus GetStatus() override
    {
        std::lock_guard g(lock);
        return m_status;
    }
    void SetStatus(OperatorStatus status) override
    {
        std::lock_guard g(lock);
        m_status = status;
    }
    ServerDateTime GetLoginTime() override
    {
        std::lock_guard g(lock);
        return m_loginTime;
    }
    void SetLoginTime(const ServerDateTime &time) override
    {
        std::lock_guard g(lock);
        m_loginTime = time;
    }
    Line_ptr GetLine() override
    {
        std::lock_guard g(lock);
        return Line::_duplicate(m_line);
    }
    // Keeps its own reference, which GetLine duplicates again for each caller; nil clears the
    // line.
    void SetLine(Line_ptr line) override
    {
        std::lock_guard g(lock);
        m_line = Line::_duplicate(line);
    }

private:
    OperatorStatus m_status = OperatorReady;
    ServerDateTime m_loginTime{};
    Line_var m_line;
};

class TestOperators : public Named<FakeOperators>
{
public:
    TestOperators() : Named("Operators") {}
    ContainerItem_ptr GetItem(CORBA::Long index) override
    {
        return index == 0 ? ContainerItem::_duplicate(graph.anOperator) : ContainerItem::_nil();
    }
};

class TestRules : public Named<FakeRules>
{
public:
    TestRules() : Named("Rules") {}
    CallsDistributionType GetCallsDistributionType() override
    {
        std::lock_guard g(lock);
        return m_type;
    }
    void SetCallsDistributionType(CallsDistributionType type) override
    {
        std::lock_guard g(lock);
        m_type = type;
    }
    CORBA::Long GetItemsCount() override { return 1; }
    ContainerItem_ptr GetItem(CORBA::Long index) override
    {
        return index == 0 ? ContainerItem::_duplicate(graph.rule) : ContainerItem::_nil();
    }

private:
    CallsDistributionType m_type = Loading;
};

class TestRule : public NamedItem<FakeRule>
{
public:
    TestRule() : NamedItem("Rule", 7) {}
    CORBA::Long GetItemsCount() override { return 1; }
    ContainerItem_ptr GetItem(CORBA::Long index) override
    {
        return index == 0 ? ContainerItem::_duplicate(graph.action) : ContainerItem::_nil();
    }
    CORBA::Boolean Apply(const char *caller, const char *called, char *&target) override
    {
        // Joined before the old target is freed, since it reads from it. Caller "1", called "2"
        // and target "3" give "1>2>3".
        const std::string joined = std::string(caller) + ">" + called + ">" + target;
        CORBA::string_free(target);
        target = CORBA::string_dup(joined.c_str());
        return true;
    }
};

class TestRuleAction : public NamedItem<FakeRuleAction>
{
public:
    TestRuleAction() : NamedItem("Action", 1) {}
    RuleActionType GetActionType() override
    {
        std::lock_guard g(lock);
        return m_type;
    }
    void SetActionType(RuleActionType type) override
    {
        std::lock_guard g(lock);
        m_type = type;
    }

private:
    RuleActionType m_type = Manager;
};

class TestTranslateRules : public Named<FakeTranslateRules>
{
public:
    TestTranslateRules() : Named("TranslateRules") {}
    ContainerItem_ptr GetItem(CORBA::Long index) override
    {
        return index == 0 ? ContainerItem::_duplicate(graph.translateRule) : ContainerItem::_nil();
    }
};

class TestTranslateRule : public NamedItem<FakeTranslateRule>
{
public:
    TestTranslateRule() : NamedItem("TranslateRule", 3) {}
    // The check code is the mask's length, so every member can be asked for.
    TranslateRuleCheckError GetIsMaskCorrect(const char *mask) override
    {
        // For example, "abc" yields the member with value 3 and an empty mask the one with value
        // 0.
        return static_cast<TranslateRuleCheckError>(std::strlen(mask));
    }
};

// The ServantBase_var gives up the reference the servant was created with on return, so the
// servant must be held by its activation from then on. The narrowed reference is a new one that
// the caller has to own, here by assigning it to a _var in the graph.
template <class Servant, class Interface, class... Args>
typename Interface::_ptr_type make(TestOrb &orb, Args &&...args)
{
    PortableServer::ServantBase_var servant = new Servant(std::forward<Args>(args)...);
    CORBA::Object_var reference = orb.activate(servant);
    return Interface::_narrow(reference);
}

} // namespace

// The graph must be complete when setup returns, because the port is announced right afterwards.
// The order among the make calls is free, as the servant constructors do not read the graph.
// Teardown empties the graph before the ORB is shut down.
int main()
{
    return serveUntilStdinCloses(
        [](TestOrb &orb) {
            graph.orb = CORBA::ORB::_duplicate(orb.orb());
            graph.database = make<TestDatabase, Database>(orb);
            graph.line = make<TestLine, Line>(orb, "Line 1", 1);
            graph.secondLine = make<TestLine, Line>(orb, "Line 2", 2);
            graph.lines = make<TestLines, Lines>(orb);
            graph.anOperator = make<TestOperator, Operator>(orb);
            graph.operators = make<TestOperators, Operators>(orb);
            graph.action = make<TestRuleAction, RuleAction>(orb);
            graph.rule = make<TestRule, Rule>(orb);
            graph.rules = make<TestRules, Rules>(orb);
            graph.translateRule = make<TestTranslateRule, TranslateRule>(orb);
            graph.translateRules = make<TestTranslateRules, TranslateRules>(orb);

            PortableServer::ServantBase_var environment = new TestEnvironment;
            // Activated under a fixed name so that a client can find it knowing just the port; the
            // getters of the environment lead on to the other objects.
            CORBA::Object_var reference = orb.activateNamed(environment, "EnvironmentInstance");
            graph.environment = Environment::_narrow(reference);
        },
        [] { graph = Graph(); });
}
