#include "HostedEnvironment.h"

#include "ControlSocket.h"
#include "HeldAnswer.h"
#include "TestSupport.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// One action of a rule under test. Only the type has to be given: {Manager} becomes an enabled
// action with an empty number and group -1, which stands for no group.
struct Step
{
    RuleActionType type;
    const char *number = "";
    CORBA::Long group = -1;
    bool enabled = true;
};

// A registered operator of another process, for lists of several operators.
class ListedOperator : public morvane::testbed::FakeOperator
{
public:
    // The number's pointer is kept, not its text, so it must outlive the operator; the tests pass
    // string literals.
    ListedOperator(CORBA::Long id, CORBA::Long calls, CORBA::Long order, const char *number)
        : m_id(id), m_calls(calls), m_order(order), m_number(number)
    {}
    CORBA::Long GetID() override { return m_id; }
    CORBA::Long GetCallsCount() override { return m_calls; }
    CORBA::Long GetOrder() override { return m_order; }
    OperatorStatus GetStatus() override { return OperatorReady; }
    // Group 3 is also a group of the fixture's operator 7, so a group action for it has both to
    // choose from.
    CORBA::Boolean GetIsInGroup(CORBA::Long group) override { return group == 3; }
    char *GetLinePhoneNumber() override { return CORBA::string_dup(m_number); }

private:
    CORBA::Long m_id, m_calls, m_order;
    const char *m_number;
};

// Answers its change notices only once let go.
class SlowListener : public TBaseEvents_serv
{
public:
    void DoError(const char *) override {}
    // Blocks the notifying call until the test releases answer, which makes the notice run into
    // the caller's timeout.
    void DoChange() override { answer.hold(); }
    HeldAnswer answer;
};

class LineListener : public TLineEvents_serv, public RecordingListener
{
public:
    void DoCallEvent(CallEventType event, CORBA::Long call) override
    {
        // The text is the event's number, a space and the call's number; wasHeard in the offered
        // calls test builds the same form to search for it.
        record(std::to_string(static_cast<int>(event)) + ' ' + std::to_string(call));
    }
};

// Operator 7 (a worker of the fixture) registered and ready on line 0, number 101.
class Routing : public HostedEnvironment
{
protected:
    // The base class must run first, since it provides the environment. A failed assertion here
    // makes the test framework skip the test body, so the tests can rely on op being registered
    // with number 101.
    void SetUp() override
    {
        HostedEnvironment::SetUp();
        Database_var database = environment->GetDatabase();
        CORBA::String_var error;
        ASSERT_TRUE(database->SetConnected(true, error.out())) << error.in();
        operators = environment->GetOperators();
        rules = environment->GetRules();
        lines = environment->GetLines();
        ContainerItem_var created = operators->CreateItem(true);
        op = Operator::_narrow(created);
        ASSERT_FALSE(CORBA::is_nil(op));
        op->SetID(7);
        op->SetLineID(0);
        ASSERT_EQ(take(op->GetLinePhoneNumber()), "101");
    }

    // Registers a new rule in the container and adds the steps in the order given, which is the
    // order in which they are asked. The rule stays in the container until a test deletes it;
    // dropping the returned reference does not remove it.
    Rule_var makeRule(const std::vector<Step> &steps)
    {
        ContainerItem_var created = rules->CreateItem(true);
        Rule_var rule = Rule::_narrow(created);
        for (const Step &step : steps) {
            ContainerItem_var made = rule->CreateItem(true);
            RuleAction_var action = RuleAction::_narrow(made);
            action->SetActionType(step.type);
            action->SetPhoneNumber(step.number);
            action->SetGroupID(step.group);
            action->SetEnabled(step.enabled);
        }
        return rule;
    }

    // The rule's answer and target for a call from the caller to 102.
    std::string route(Rule_ptr rule, const char *caller)
    {
        // Apply may free this string and put another in its place, so it has to be allocated; a
        // literal could not be freed. When the rule finds nothing, 102 is still there and the
        // result reads "no 102".
        CORBA::String_var target = CORBA::string_dup("102");
        const bool applied = rule->Apply(caller, "102", target.inout());
        return (applied ? "yes " : "no ") + std::string(target.in());
    }

    Operators_var operators;
    Rules_var rules;
    Lines_var lines;
    Operator_var op;
};

// Each case gives the operator a status, routes one call and compares answer and target. Number
// 101 is operator 7's own line, so a busy or paused status refuses it, while 102 has no operator
// and is accepted whatever the status. An action that finds nothing passes on to the next one, as
// with the blank number followed by 556.
TEST_F(Routing, ActionsFindTargets)
{
    struct Case
    {
        const char *name;
        OperatorStatus status;
        const char *caller;
        std::vector<Step> steps;
        std::string expected;
    };
    // The two wildcard cases guard the caller lookup against pattern matching: as an SQL LIKE
    // pattern, _223344 would match the known phone 2223344, and % would match every phone. Both
    // must end as "no 102".
    const std::vector<Case> cases = {
        {"fixed number, trimmed", OperatorReady, "", {{PhoneNumber, " \t555 "}}, "yes 555"},
        {"empty fixed number asks the next",
         OperatorReady,
         "",
         {{PhoneNumber, " "}, {PhoneNumber, "556"}},
         "yes 556"},
        {"own line of a busy operator", OperatorBusy, "", {{PhoneNumber, "101"}}, "no 102"},
        {"own line of a paused operator", OperatorPause, "", {{PhoneNumber, "101"}}, "no 102"},
        {"own line of a ready operator", OperatorReady, "", {{PhoneNumber, "101"}}, "yes 101"},
        {"own line without operator", OperatorBusy, "", {{PhoneNumber, "102"}}, "yes 102"},
        {"disabled action", OperatorReady, "", {{PhoneNumber, "555", -1, false}}, "no 102"},
        {"manager without caller asks the next",
         OperatorReady,
         "",
         {{Manager}, {PhoneNumber, "556"}},
         "yes 556"},
        {"manager of the contact", OperatorReady, "1112233", {{Manager}}, "yes 101"},
        {"manager of the contact by the written phone", OperatorReady, "111-22-33", {{Manager}}, "yes 101"},
        {"contact without manager: the company's", OperatorReady, "2223344", {{Manager}}, "yes 101"},
        {"a company's phone alone", OperatorReady, "5556677", {{Manager}}, "yes 101"},
        {"the contact's manager decides alone", OperatorReady, "3334455", {{Manager}}, "no 102"},
        {"a paused manager", OperatorPause, "1112233", {{Manager}}, "no 102"},
        {"an unknown caller", OperatorReady, "9999999", {{Manager}}, "no 102"},
        {"percent is no wildcard", OperatorReady, "%", {{Manager}}, "no 102"},
        {"underscore is no wildcard", OperatorReady, "_223344", {{Manager}}, "no 102"},
        {"group of the operator", OperatorReady, "", {{Group, "", 3}}, "yes 101"},
        {"group without the operator", OperatorReady, "", {{Group, "", 4}}, "no 102"},
        {"no group", OperatorReady, "", {{Group, "", -1}}, "no 102"},
        {"group member not ready", OperatorBusy, "", {{Group, "", 3}}, "no 102"},
        {"last contact without one asks the next",
         OperatorReady,
         "777",
         {{LastContact}, {PhoneNumber, "556"}},
         "yes 556"},
    };
    for (const Case &c : cases) {
        // The operator is shared by all cases, so its status is set anew each time rather than
        // left over from the case before.
        op->SetStatus(c.status);
        Rule_var rule = makeRule(c.steps);
        EXPECT_EQ(route(rule, c.caller), c.expected) << c.name;
        rules->DeleteItem(rule);
    }
}

TEST_F(Routing, LastContactAndTheSystemNumber)
{
    Rule_var last = makeRule({{LastContact}});
    lines->SetLastContact("777", op);
    EXPECT_EQ(route(last, "777"), "yes 101");
    Rule_var empty = makeRule({});
    EXPECT_EQ(route(empty, "777"), "no 102");
    rules->SetSystemPhoneNumber(" 999");
    // The system number is the fallback when no action gives a target. It is passed on untrimmed,
    // unlike an action's fixed number: one space comes from route and the other from " 999".
    EXPECT_EQ(route(empty, "777"), "yes  999");
    // A rule's own flag is the line's business: its disabled actions fail, the system number stays.
    Rule_var off = makeRule({{PhoneNumber, "555"}});
    off->SetEnabled(false);
    EXPECT_EQ(route(off, ""), "yes  999");
}

TEST_F(Routing, GroupByLoadingAndByOrder)
{
    // The two operators are set up to win under different rules: operator 7 has 3 calls and order
    // 0, operator 20 has no calls and order 5. Loading takes the fewest calls and gives 120; Order
    // takes the lowest order and gives 101.
    op->SetCallsCount(3);
    op->SetOrder(0);
    auto *other = new ListedOperator(20, 0, 5, "120");
    CORBA::Object_var activated = orb.activate(other);
    // Gives up the creator's reference; the object adapter holds its own for as long as the
    // servant is active.
    other->_remove_ref();
    ContainerItem_var otherItem = ContainerItem::_narrow(activated);
    ASSERT_TRUE(operators->AddItem(otherItem));
    Rule_var rule = makeRule({{Group, "", 3}});
    struct Case
    {
        CallsDistributionType type;
        std::string expected;
    };
    for (const Case &c : {Case{Loading, "yes 120"}, Case{Order, "yes 101"}}) {
        rules->SetCallsDistributionType(c.type);
        EXPECT_EQ(route(rule, ""), c.expected) << c.type;
    }
    // Sorting puts the fewest calls first, so operator 20 with 0 calls comes before operator 7
    // with 3.
    ASSERT_TRUE(operators->SortByCallsCount());
    EXPECT_EQ(operators->GetItemID(0), 20);
    EXPECT_EQ(operators->GetItemID(1), 7);
}

TEST_F(Routing, ADeletedRuleUnlinksItsLines)
{
    Rule_var first = makeRule({});
    Rule_var second = makeRule({});
    Line_var line0 = item<Line>(lines, 0);
    Line_var line1 = item<Line>(lines, 1);
    // Each line gets a different rule, so the test shows both that deleting the first resets its
    // line to -1 and that the other line keeps its link.
    line0->SetRule(first);
    line1->SetRule(second);
    const CORBA::Long secondId = second->GetID();
    ASSERT_TRUE(rules->DeleteItem(first));
    EXPECT_EQ(line0->GetRuleID(), -1);
    EXPECT_EQ(line1->GetRuleID(), secondId);
}

TEST_F(Routing, OperatorEdgeCases)
{
    EXPECT_EQ(op->GetStatus(), OperatorReady);
    EXPECT_EQ(op->GetCallsCount(), 0);
    EXPECT_EQ(ServerDateTimeToDateTime(op->GetLoginTime()).date(), QDate::currentDate());
    EXPECT_EQ(take(operators->CreateItemReference(true)), "");

    // Its own ID changes nothing; the operator stays registered.
    op->SetID(7);
    EXPECT_EQ(operators->GetItemsCount(), 1);
    EXPECT_EQ(operators->GetItemID(0), 7);

    auto *listener = new RecordingBaseEvents;
    CORBA::Object_var activated = orb.activate(listener);
    listener->_remove_ref();
    BaseEvents_var reference = listener->This();
    op->SetBaseEventsListener(reference);
    Line_var line0 = item<Line>(lines, 0);
    op->SetLine(line0);
    // The listener is attached before the line is set, so the empty list shows that linking a line
    // sends the operator's listener no notice.
    EXPECT_EQ(listener->take(), std::vector<std::string>{});
    // The link is kept on both sides: setting the operator's line also gives the line the
    // operator's ID, and setting a nil line clears both back to -1.
    EXPECT_EQ(line0->GetOperatorID(), 7);
    ContainerItem_var byLine = operators->GetItemByLine(line0);
    EXPECT_EQ(byLine->GetID(), 7);
    ContainerItem_var none = operators->GetItemByLine(Line::_nil());
    EXPECT_TRUE(CORBA::is_nil(none));
    op->SetLine(Line::_nil());
    EXPECT_EQ(line0->GetOperatorID(), -1);
    EXPECT_EQ(op->GetLineID(), -1);
    op->SetLineID(1);
    EXPECT_EQ(take(op->GetLineName()), "Sales");
    op->SetLineID(99);
    EXPECT_EQ(op->GetLineID(), -1);

    struct Case
    {
        CORBA::Long group;
        bool member;
    };
    for (const Case &c : {Case{3, true}, Case{4, false}, Case{-1, false}})
        EXPECT_EQ(op->GetIsInGroup(c.group), c.member) << c.group;
    EXPECT_EQ(op->IncCallsCount(), 1);
    EXPECT_EQ(op->IncCallsCount(), 2);
    EXPECT_FALSE(op->AssignFrom(op));

    // Zeros are no date: they are stored and given back as they came.
    op->SetLoginTime(ServerDateTime{});
    EXPECT_EQ(op->GetLoginTime().Year, 0);

    // Another operator with the wanted ID leaves the list.
    auto *other = new ListedOperator(30, 0, 5, "130");
    CORBA::Object_var otherObject = orb.activate(other);
    other->_remove_ref();
    ContainerItem_var otherItem = ContainerItem::_narrow(otherObject);
    ASSERT_TRUE(operators->AddItem(otherItem));
    ASSERT_EQ(operators->GetItemsCount(), 2);
    // The list holds 7 and 30 before this call. Taking over 30 drops the listed operator, so one
    // entry remains, and op can still be deleted from the list below.
    op->SetID(30);
    EXPECT_EQ(operators->GetItemsCount(), 1);
    EXPECT_EQ(operators->GetItemID(0), 30);

    // Links the line again, so that the deletion has a link to undo on the line's side.
    op->SetLineID(0);
    ASSERT_TRUE(operators->DeleteItem(op));
    EXPECT_EQ(line0->GetOperatorID(), -1);
    EXPECT_EQ(operators->GetItemsCount(), 0);
}

TEST_F(Routing, OfferedCallsGoWhereTheRuleSays)
{
    Line_var line0 = item<Line>(lines, 0);
    auto *listener = new LineListener;
    CORBA::Object_var activated = orb.activate(listener);
    listener->_remove_ref();
    LineEvents_var reference = listener->This();
    line0->SetLineEventsListener(reference);
    Rule_var rule = makeRule({{PhoneNumber, "555"}});
    line0->SetRule(rule);
    struct Case
    {
        const char *outcome;
        bool announced;
    };
    // Settings.ini of the fixture gives a transfer one second for its reply. A call transferred
    // leaves the line (idle) before the next outcome is set; the line deals with its calls in turn,
    // so a later call announced also shows that the transferred one never was.
    std::vector<std::string> heard;
    const auto wasHeard = [&](CallEventType event, CORBA::Long call) {
        const std::string wanted = std::to_string(static_cast<int>(event)) + ' ' + std::to_string(call);
        return std::find(heard.begin(), heard.end(), wanted) != heard.end();
    };
    const auto hear = [&](CallEventType event, CORBA::Long call) {
        return morvane::test::waitFor([&] {
            for (std::string &notice : listener->take())
                heard.push_back(std::move(notice));
            return wasHeard(event, call);
        });
    };
    std::vector<CORBA::Long> unannounced;
    // The successful transfer comes first, so the two announced calls after it can prove its
    // silence. A transfer without a reply counts as failed once its second has passed, and the
    // call is then offered to the listener.
    for (const Case &c : {Case{"succeeds", false}, Case{"fails", true}, Case{"noreply", true}}) {
        QStringList reply;
        QString error;
        ASSERT_TRUE(morvane::telephony::sendControlCommand(
            control, QStringLiteral("transfer 0 %1").arg(QLatin1String(c.outcome)), &reply, &error))
            << error.toStdString();
        QStringList rung;
        ASSERT_TRUE(morvane::telephony::sendControlCommand(control, QStringLiteral("ring 0 2223344 101"),
                                                           &rung, &error))
            << error.toStdString();
        ASSERT_FALSE(rung.isEmpty());
        // Everything after the first space of the reply's first line is the call's number: a line
        // "x 5" would give 5.
        const CORBA::Long call = rung.first().section(u' ', 1).toInt();
        if (c.announced) {
            EXPECT_TRUE(hear(IncomingCall, call)) << c.outcome;
        } else {
            ASSERT_TRUE(hear(Idle, call)) << c.outcome;
            unannounced.push_back(call);
        }
        // Repeated after every case, so a late announcement of the transferred call would still be
        // caught.
        for (CORBA::Long transferred : unannounced)
            EXPECT_FALSE(wasHeard(IncomingCall, transferred)) << c.outcome << ": call " << transferred;
    }
    ASSERT_EQ(unannounced.size(), 1u);
    // A named connection of its own reads the log without touching the default connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(databaseFile);
    ASSERT_TRUE(db.open());
    // The row follows the listener's notice: it is waited for.
    QSqlQuery query(db);
    QStringList rows;
    morvane::test::waitFor([&] {
        // The query is run again on each poll, so the rows of the previous poll must go first or
        // they would be counted twice. Waiting for at least two still lets a surplus row show up
        // in the comparison below.
        rows.clear();
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT CallEventType FROM xr_CallCenterLog")));
        while (query.next())
            rows << query.value(0).toString();
        return rows.size() >= 2;
    });
    // Only the announced calls are logged.
    const QString incomingRow = QString::number(static_cast<int>(IncomingCall) - static_cast<int>(Handset));
    EXPECT_EQ(rows, (QStringList{incomingRow, incomingRow}));
    // The query and the database handle must both be let go before removeDatabase; Qt otherwise
    // warns that the connection is still in use.
    query = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

TEST_F(Routing, AListenerThatDoesNotAnswerCountsAsFailed)
{
    auto *listener = new SlowListener;
    CORBA::Object_var activated = orb.activate(listener);
    listener->_remove_ref();
    BaseEvents_var reference = listener->This();
    op->SetBaseEventsListener(reference);
    // Releases the held notice however the test ends, so the blocked DoChange can return before
    // the fixture is torn down.
    const auto letGo = qScopeGuard([listener] { listener->answer.release(); });
    op->SetStatus(OperatorBusy);
    // The new status stands although the listener never answered in time; the failure appears only
    // in the last error.
    EXPECT_EQ(op->GetStatus(), OperatorBusy);
    // rfind with position 0 tests for a prefix, so whatever follows the exception's name is left
    // open.
    EXPECT_EQ(take(op->GetLastError()).rfind("CORBA exception TIMEOUT", 0), 0u);
}

} // namespace
