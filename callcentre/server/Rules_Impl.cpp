/*
 * Finds the number a call is to be routed to. A rule tries its actions in list order and the first
 * that yields a target wins; if none does, the system number shared by the rules is used. An
 * action draws its candidate from the database, the last contacts, the operators or its own fixed
 * number, and AcceptTarget has the final say on it. The target is written only on success, so a
 * refused action leaves it as it was for the next one. The settings of rules and actions are
 * loaded from and saved to an INI file.
 */
#include "Rules_Impl.h"

#include "CallCenterCommonRoutines.h"
#include "Database_Impl.h"
#include "IniFile.h"
#include "OperatorLib.h"
#include "OperatorsLib.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using morvane::ini::IniFile;

namespace {

// Blanks and control characters at both ends go.
QString trimmed(const QString &text)
{
    // The end index is exclusive. For a blank, "12" and a tab, begin stops at 1 and end at 3,
    // which leaves "12". Text made only of blanks lets begin reach end and gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// "%" and the caller's number with the pattern characters escaped: a stored phone matches when
// it ends with the number, whatever the number holds.
QString endsWithPattern(const QString &number)
{
    // The backslash is the escape character the phone queries declare, so it must be escaped
    // itself. The number 5_1 becomes %5\_1 and matches a real underscore only. An empty number
    // would give a bare % that matches any stored phone; CanApply keeps empty callers away from
    // these lookups.
    QString pattern = u"%"_s;
    for (const QChar c : number) {
        if (c == u'\\' || c == u'%' || c == u'_')
            pattern += u'\\';
        pattern += c;
    }
    return pattern;
}

// The stored number when it names a member of an enumeration of `count` values; a value outside
// is logged and read as a missing key would be, so no unknown value is ever held or served.
int storedEnumValue(const IniFile &ini, const QString &section, const QString &key, int count, int current,
                    const QString &where)
{
    // The current value doubles as the default, so a missing key changes nothing. With a count of
    // 4, the values 0 to 3 pass, while 4 and -1 are logged and the current value is returned.
    const int value = ini.readInteger(section, key, current);
    if (value >= 0 && value < count)
        return value;
    CallCenterLogError(
        u"%1 : %2=%3 is out of range, %4 kept : [%5]"_s.arg(where, key).arg(value).arg(current).arg(section));
    return current;
}

} // namespace

TRuleAction_Impl::TRuleAction_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa)
    : TContainerItem_Impl(orb, poa)
{
    CallCenterLog(u"TRuleAction_Impl.Create()"_s);
    SetObjectName("RuleAction");
}

TRuleAction_Impl::~TRuleAction_Impl()
{
    CallCenterLog(u"TRuleAction_Impl.Destroy()"_s);
}

RuleActionType TRuleAction_Impl::actionType() const
{
    std::lock_guard guard(m_fields);
    return m_actionType;
}

QString TRuleAction_Impl::phoneNumber() const
{
    std::lock_guard guard(m_fields);
    return m_phoneNumber;
}

CORBA::Long TRuleAction_Impl::groupId() const
{
    std::lock_guard guard(m_fields);
    return m_groupId;
}

RuleActionType TRuleAction_Impl::GetActionType()
{
    return actionType();
}

void TRuleAction_Impl::SetActionType(RuleActionType type)
{
    if (setField(m_actionType, type))
        DoChange();
}

char *TRuleAction_Impl::GetPhoneNumber()
{
    return CorbaString(phoneNumber());
}

void TRuleAction_Impl::SetPhoneNumber(const char *number)
{
    const QString text = FromCorba(number);
    if (setField(m_phoneNumber, text))
        DoChange();
}

CORBA::Long TRuleAction_Impl::GetGroupID()
{
    return groupId();
}

void TRuleAction_Impl::SetGroupID(CORBA::Long group)
{
    if (setField(m_groupId, group))
        DoChange();
}

CORBA::Boolean TRuleAction_Impl::Apply(const char *caller, const char *, char *&target)
{
    // The called number has no name here because it plays no part: an action decides by the caller
    // alone.
    return guardedInOut(target, [&](QString &result) { return apply(FromCorba(caller), result); });
}

bool TRuleAction_Impl::apply(const QString &caller, QString &target)
{
    // An exception ends this action only. It is reported and counts as no target, so the rule goes
    // on to its next action.
    try {
        if (!CanApply(caller))
            return false;
        switch (actionType()) {
        case Manager:
            return ApplyManager(caller, target);
        case LastContact:
            return ApplyLastContact(caller, target);
        case PhoneNumber:
            return AcceptTarget(phoneNumber(), target);
        case Group:
            return ApplyGroup(target);
        default:
            return false;
        }
    } catch (...) {
        reportFailure();
    }
    return false;
}

bool TRuleAction_Impl::CanApply(const QString &caller)
{
    // The container of an action is its rule, so disabling the rule switches off its actions too,
    // and an action outside a rule cannot apply.
    Container_var rule = GetContainer();
    if (CORBA::is_nil(rule) || !rule->GetEnabled() || !enabled())
        return false;
    const RuleActionType type = actionType();
    // These two types search by the caller's number and have nothing to go on when it is withheld.
    // The fixed number and the group work without it.
    if ((type == Manager || type == LastContact) && caller.isEmpty())
        return false;
    if (type == LastContact) {
        Lines_var lines = GetLines();
        if (CORBA::is_nil(lines))
            return false;
        // Only the existence of a last contact is checked here. GetLastContactPhoneNumber asks
        // again and tests for nil itself, since the entry may change in between.
        Operator_var op = lines->GetLastContact(caller.toUtf8().constData());
        return !CORBA::is_nil(op);
    }
    return true;
}

// A number of an own line is refused while that line's operator is not ready.
bool TRuleAction_Impl::AcceptTarget(const QString &candidate, QString &target)
{
    const QString number = trimmed(candidate);
    if (number.isEmpty())
        return false;
    Lines_var lines = GetLines();
    if (!CORBA::is_nil(lines)) {
        // Only a number that belongs to a line of the server can be refused for its operator's
        // status. Any other number, and a line without an operator, is accepted as it stands.
        ContainerItem_var item = lines->GetItemByDevicePhoneNumber(number.toUtf8().constData());
        Line_var line = Line::_narrow(item);
        if (!CORBA::is_nil(line)) {
            Operator_var op = line->GetOperator();
            if (!CORBA::is_nil(op) && op->GetStatus() != OperatorReady)
                return false;
        }
    }
    // The trimmed number is handed on, not the candidate, and target is untouched on every path
    // that returns false.
    target = number;
    return true;
}

bool TRuleAction_Impl::ApplyManager(const QString &caller, QString &target)
{
    const QString candidate = GetManagerPhoneNumber(caller);
    return !candidate.isEmpty() && AcceptTarget(candidate, target);
}

bool TRuleAction_Impl::ApplyLastContact(const QString &caller, QString &target)
{
    const QString candidate = GetLastContactPhoneNumber(caller);
    return !candidate.isEmpty() && AcceptTarget(candidate, target);
}

bool TRuleAction_Impl::ApplyGroup(QString &target)
{
    Operators_var operators = GetOperators();
    if (CORBA::is_nil(operators))
        return false;
    Rules_var rules = GetRules();
    // The sort reorders the shared operator list itself, and the walk below relies on that order.
    // Without a rule set the list order is used.
    if (!CORBA::is_nil(rules) && rules->GetCallsDistributionType() == Loading)
        operators->SortByCallsCount();
    else
        operators->SortByOrder();
    const CORBA::Long group = groupId();
    ContainerItem_var item = operators->GetFirstItem();
    while (!CORBA::is_nil(item)) {
        Operator_var op = Operator::_narrow(item);
        // The order of the tests matters for cost: the group test runs a database query, so it
        // comes last and is spared for operators who are not ready.
        if (!CORBA::is_nil(op) && op->GetStatus() == OperatorReady && op->GetIsInGroup(group)) {
            CORBA::String_var number = op->GetLinePhoneNumber();
            return AcceptTarget(FromCorba(number), target);
        }
        // The next item is asked of the current one before that reference is released; _retn then
        // hands ownership over without another duplicate.
        ContainerItem_var next = item->GetNextItem();
        item = next._retn();
    }
    return false;
}

// The line of the caller's account manager: the contact's, or the company's when the contact
// has none.
QString TRuleAction_Impl::GetManagerPhoneNumber(const QString &caller)
{
    // Zero and negative values both mean no manager. If contact 12 is found but its
    // AccountManager_id is empty, firstInteger gives -1 and the company is searched by the same
    // number.
    CORBA::Long manager = -1;
    const CORBA::Long contact = FindContactByPhone(caller);
    if (contact != -1)
        manager = GetContactAccountManager(contact);
    if (manager <= 0) {
        const CORBA::Long company = FindCompanyByPhone(caller);
        if (company != -1)
            manager = GetCompanyAccountManager(company);
    }
    if (manager <= 0)
        return {};
    Operators_var operators = GetOperators();
    if (CORBA::is_nil(operators))
        return {};
    // The manager's ID serves directly as operator ID, because operators are registered under
    // their user's contact ID.
    ContainerItem_var item = operators->GetItemByID(manager);
    Operator_var op = Operator::_narrow(item);
    // A manager who is not registered or not ready gives an empty number, so the action fails and
    // the rule moves on; the company's manager is not tried in place of the contact's.
    if (CORBA::is_nil(op) || op->GetStatus() != OperatorReady)
        return {};
    CORBA::String_var number = op->GetLinePhoneNumber();
    return FromCorba(number);
}

QString TRuleAction_Impl::GetLastContactPhoneNumber(const QString &caller)
{
    Lines_var lines = GetLines();
    if (CORBA::is_nil(lines))
        return {};
    Operator_var op = lines->GetLastContact(caller.toUtf8().constData());
    if (CORBA::is_nil(op))
        return {};
    // This is the number of the line the operator holds now, which need not be the one used for
    // the earlier talk. The operator's status is not looked at here but in AcceptTarget.
    CORBA::String_var number = op->GetLinePhoneNumber();
    return FromCorba(number);
}

// The first column of the first row as an integer; -1 for no row, an empty value or no number.
// A failed query is reported by the database and counts as no row.
CORBA::Long TRuleAction_Impl::firstInteger(const QString &sql, const QString &name, const QVariant &value)
{
    // The query is run on the servant, so the database must be local; otherwise the lookup counts
    // as nothing found.
    Database_var database = GetDatabase();
    Local<TDatabase_Impl> local(poa(), database);
    if (!local)
        return -1;
    const auto rows = local->query(sql, {{name, value}});
    if (!rows || rows->rows.empty() || rows->rows.front().empty())
        return -1;
    bool ok = false;
    // The value is read through its text, so number and text columns are treated alike: " 42 "
    // gives 42, while "4a" clears ok and gives -1.
    const int result = rows->rows.front().front().toString().trimmed().toInt(&ok);
    return ok ? result : -1;
}

CORBA::Long TRuleAction_Impl::FindContactByPhone(const QString &caller)
{
    // The pattern is used for both columns but bound once, by name. The doubled backslash in the
    // source is a single one in the SQL and must stay the same character that endsWithPattern puts
    // in.
    return firstInteger(u"SELECT TOP 1 Contact_ID FROM xr_ContactPhone WHERE OptimizedPhone LIKE :Pattern "
                        u"ESCAPE '\\' OR Phone LIKE :Pattern ESCAPE '\\'"_s,
                        u"Pattern"_s, endsWithPattern(caller));
}

CORBA::Long TRuleAction_Impl::FindCompanyByPhone(const QString &caller)
{
    return firstInteger(u"SELECT TOP 1 Company_ID FROM xr_CompanyPhone WHERE OptimizedPhone LIKE :Pattern "
                        u"ESCAPE '\\' OR Phone LIKE :Pattern ESCAPE '\\'"_s,
                        u"Pattern"_s, endsWithPattern(caller));
}

CORBA::Long TRuleAction_Impl::GetContactAccountManager(CORBA::Long contact)
{
    return firstInteger(u"SELECT AccountManager_id FROM xr_Contact WHERE ID = :ID"_s, u"ID"_s,
                        static_cast<int>(contact));
}

CORBA::Long TRuleAction_Impl::GetCompanyAccountManager(CORBA::Long company)
{
    return firstInteger(u"SELECT AccountManager_id FROM xr_Company WHERE ID = :ID"_s, u"ID"_s,
                        static_cast<int>(company));
}

CORBA::Boolean TRuleAction_Impl::AssignFrom(Base_ptr source)
{
    // The values are read through the remote interface, so the source need not live in this
    // process. Any source that is no rule action is refused with an exception.
    return inUpdate([&] {
        const bool copied = TContainerItem_Impl::AssignFrom(source);
        RuleAction_var action = RuleAction::_narrow(source);
        if (CORBA::is_nil(action))
            throw std::runtime_error("The object to copy from is no rule action");
        SetActionType(action->GetActionType());
        CORBA::String_var number = action->GetPhoneNumber();
        SetPhoneNumber(number.in());
        SetGroupID(action->GetGroupID());
        return copied;
    });
}

bool TRuleAction_Impl::LoadFromIni(const QString &fileName, const QString &section)
{
    // The base class loads its part first. Without a file its result is returned and the action's
    // own fields keep their values.
    const bool loaded = TContainerItem_Impl::LoadFromIni(fileName, section);
    if (!QFileInfo::exists(fileName))
        return loaded;
    return inUpdate([&] {
        const IniFile ini(fileName);
        // Group + 1 is the number of valid types, so a type added after Group is refused on
        // loading until this bound is raised.
        SetActionType(static_cast<RuleActionType>(storedEnumValue(ini, section, u"ActionType"_s, Group + 1,
                                                                  static_cast<int>(actionType()),
                                                                  u"TRuleAction_Impl.LoadFromIniFile"_s)));
        SetPhoneNumber(ini.readString(section, u"PhoneNumber"_s, phoneNumber()).toUtf8().constData());
        SetGroupID(ini.readInteger(section, u"GroupID"_s, groupId()));
        return loaded;
    });
}

bool TRuleAction_Impl::SaveToIni(const QString &fileName, const QString &section)
{
    // The action's keys go into the same section as the base class's part and are not written if
    // that part fails.
    if (!TContainerItem_Impl::SaveToIni(fileName, section))
        return false;
    try {
        IniFile ini(fileName);
        ini.writeInteger(section, u"ActionType"_s, static_cast<int>(actionType()));
        ini.writeString(section, u"PhoneNumber"_s, phoneNumber());
        ini.writeInteger(section, u"GroupID"_s, groupId());
        ini.save();
        return true;
    } catch (...) {
        reportFailure();
        return false;
    }
}

TRule_Impl::TRule_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa) : TContainer_Impl(orb, poa)
{
    CallCenterLog(u"TRule_Impl.Create()"_s);
}

TRule_Impl::~TRule_Impl()
{
    CallCenterLog(u"TRule_Impl.Destroy()"_s);
}

TContainerItem_Impl *TRule_Impl::NewItem()
{
    return new TRuleAction_Impl(orb(), poa());
}

bool TRule_Impl::apply(const QString &caller, const QString &called, QString &target)
{
    // The loop runs over a snapshot, so the list may change while an action waits for the database
    // or another object.
    for (const ContainerItem_var &item : itemsSnapshot()) {
        if (Local<TRuleAction_Impl> action(poa(), item); action) {
            if (action->apply(caller, target))
                return true;
            // A local action has already answered, so it is not asked a second time through its
            // reference.
            continue;
        }
        RuleAction_var remote = RuleAction::_narrow(item);
        // An inout string must be a valid allocated one, since the callee may free and replace it.
        // It is filled with the current target and copied back only on success.
        CORBA::String_var result = CorbaString(target);
        if (!CORBA::is_nil(remote) &&
            remote->Apply(caller.toUtf8().constData(), called.toUtf8().constData(), result.inout())) {
            target = FromCorba(result);
            return true;
        }
    }
    // Reached when no action gave a target, as for a rule without actions. An empty system number
    // means there is none, and the caller's target stays unchanged.
    Rules_var rules = GetRules();
    if (CORBA::is_nil(rules))
        return false;
    CORBA::String_var system = rules->GetSystemPhoneNumber();
    if (FromCorba(system).isEmpty())
        return false;
    target = FromCorba(system);
    return true;
}

CORBA::Boolean TRule_Impl::Apply(const char *caller, const char *called, char *&target)
{
    return guardedInOut(target, [&](QString &result) {
        // The client's own string is the starting value, so the actions see what was passed in.
        // The log shows "-" when nothing applied, so that this value is not taken for a target.
        result = FromCorba(target);
        const bool applied = apply(FromCorba(caller), FromCorba(called), result);
        CallCenterLog(u"TRule_Impl.Apply : %1 -> %2 : [%3]"_s.arg(FromCorba(caller),
                                                                  applied ? result : u"-"_s, objectName()));
        return applied;
    });
}

TRules_Impl::TRules_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa) : TContainer_Impl(orb, poa)
{
    CallCenterLog(u"TRules_Impl.Create()"_s);
    SetObjectName("Rules");
}

TRules_Impl::~TRules_Impl()
{
    CallCenterLog(u"TRules_Impl.Destroy()"_s);
}

TContainerItem_Impl *TRules_Impl::NewItem()
{
    return new TRule_Impl(orb(), poa());
}

CallsDistributionType TRules_Impl::callsDistributionType() const
{
    std::lock_guard guard(m_fields);
    return m_distribution;
}

QString TRules_Impl::systemPhoneNumber() const
{
    std::lock_guard guard(m_fields);
    return m_systemPhoneNumber;
}

CallsDistributionType TRules_Impl::GetCallsDistributionType()
{
    return callsDistributionType();
}

void TRules_Impl::SetCallsDistributionType(CallsDistributionType type)
{
    if (setField(m_distribution, type))
        DoChange();
}

char *TRules_Impl::GetSystemPhoneNumber()
{
    return CorbaString(systemPhoneNumber());
}

void TRules_Impl::SetSystemPhoneNumber(const char *number)
{
    const QString text = FromCorba(number);
    if (setField(m_systemPhoneNumber, text))
        DoChange();
}

// The lines that used the rule route no more calls.
CORBA::Boolean TRules_Impl::DeleteItem(ContainerItem_ptr item)
{
    return guarded(false, [&] {
        // The lines are unlinked before the deletion, while the rule can still be asked for its
        // ID. A nil item skips the walk and is left to the base class.
        if (!CORBA::is_nil(item)) {
            const CORBA::Long ruleId = item->GetID();
            Lines_var lines = GetLines();
            ContainerItem_var entry = CORBA::is_nil(lines) ? ContainerItem::_nil() : lines->GetFirstItem();
            while (!CORBA::is_nil(entry)) {
                Line_var line = Line::_narrow(entry);
                if (!CORBA::is_nil(line)) {
                    Rule_var rule = line->GetRule();
                    // Rules are compared by ID, as a line may hold a different reference to the
                    // same rule.
                    if (!CORBA::is_nil(rule) && rule->GetID() == ruleId)
                        line->SetRule(Rule::_nil());
                }
                ContainerItem_var next = entry->GetNextItem();
                entry = next._retn();
            }
        }
        return static_cast<bool>(TContainer_Impl::DeleteItem(item));
    });
}

CORBA::Boolean TRules_Impl::AssignFrom(Base_ptr source)
{
    return inUpdate([&] {
        const bool copied = TContainer_Impl::AssignFrom(source);
        Rules_var rules = Rules::_narrow(source);
        if (CORBA::is_nil(rules))
            throw std::runtime_error("The object to copy from is no rule set");
        // The container's part has been copied above; the two shared settings go through their
        // setters, so changes are announced as for a client's call.
        SetCallsDistributionType(rules->GetCallsDistributionType());
        CORBA::String_var number = rules->GetSystemPhoneNumber();
        SetSystemPhoneNumber(number.in());
        return copied;
    });
}

bool TRules_Impl::LoadFromIni(const QString &fileName, const QString &section)
{
    const bool loaded = TContainer_Impl::LoadFromIni(fileName, section);
    if (!QFileInfo::exists(fileName))
        return loaded;
    return inUpdate([&] {
        const IniFile ini(fileName);
        // Order + 1 is the number of valid distribution types, so a type added after Order needs a
        // new bound here.
        SetCallsDistributionType(static_cast<CallsDistributionType>(
            storedEnumValue(ini, section, u"CallsDistributionType"_s, Order + 1,
                            static_cast<int>(callsDistributionType()), u"TRules_Impl.LoadFromIniFile"_s)));
        SetSystemPhoneNumber(
            ini.readString(section, u"SystemPhoneNumber"_s, systemPhoneNumber()).toUtf8().constData());
        return loaded;
    });
}

bool TRules_Impl::SaveToIni(const QString &fileName, const QString &section)
{
    // The shared settings are written only once the container's part has been saved.
    if (!TContainer_Impl::SaveToIni(fileName, section))
        return false;
    return inUpdate([&] {
        IniFile ini(fileName);
        ini.writeInteger(section, u"CallsDistributionType"_s, static_cast<int>(callsDistributionType()));
        ini.writeString(section, u"SystemPhoneNumber"_s, systemPhoneNumber());
        ini.save();
        return true;
    });
}
