/*
 * Keeps the state of one registered operator and its side of the link to a line. Plain values are
 * read under the inherited lock m_fields, while calls to the line, the containers and the database
 * are made on references taken out of the fields first, so no lock is held during them. SetLine is
 * the central step: SetLineID ends in it, and it updates the line as well as the operator. The
 * line's name, number and ID are not stored here but asked of the linked line each time.
 */
#include "OperatorLib.h"

#include "CallCenterCommonRoutines.h"
#include "Database_Impl.h"

using namespace Qt::StringLiterals;

// The login time starts as the moment of creation, in the server's own format, and stands until
// SetLoginTime replaces it.
TOperator_Impl::TOperator_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa)
    : TContainerItem_Impl(orb, poa), m_loginTime(DateTimeToServerDateTime(CallCenterNow()))
{
    CallCenterLog(u"TOperator_Impl.Create()"_s);
}

TOperator_Impl::~TOperator_Impl()
{
    CallCenterLog(u"TOperator_Impl.Destroy()"_s);
}

OperatorStatus TOperator_Impl::status() const
{
    std::lock_guard guard(m_fields);
    return m_status;
}

CORBA::Long TOperator_Impl::callsCount() const
{
    std::lock_guard guard(m_fields);
    return m_callsCount;
}

OperatorStatus TOperator_Impl::GetStatus()
{
    return status();
}

void TOperator_Impl::SetStatus(OperatorStatus value)
{
    if (setField(m_status, value))
        DoChange();
}

Line_ptr TOperator_Impl::GetLine()
{
    std::lock_guard guard(m_fields);
    // The caller gets a reference of its own and must release it; the callers here do so by
    // holding it in a Line_var.
    return Line::_duplicate(m_line);
}

void TOperator_Impl::setLine(Line_ptr line)
{
    std::lock_guard guard(m_fields);
    // A Line_var takes over the reference it is given, and an argument still belongs to the
    // caller, so a duplicate is stored.
    m_line = Line::_duplicate(line);
}

// Both sides of the link name the server's own objects; a client's reference gives only the ID.
void TOperator_Impl::SetLine(Line_ptr line)
{
    guardedVoid([&] {
        Line_var held = GetLine();
        // Lines are compared by ID, so another reference to the line already held changes nothing
        // and announces nothing.
        if (!CORBA::is_nil(held) && !CORBA::is_nil(line) && held->GetID() == line->GetID())
            return;
        // The old line is told first that it has no operator; otherwise it would go on naming this
        // one after the move.
        if (!CORBA::is_nil(held))
            held->SetOperator(Operator::_nil());
        Line_var own;
        if (!CORBA::is_nil(line)) {
            Lines_var lines = GetLines();
            if (!CORBA::is_nil(lines)) {
                ContainerItem_var item = lines->GetItemByID(line->GetID());
                own = Line::_narrow(item);
            }
        }
        // The own side is set before the new line is told. When the container yields no line for
        // the ID, own is nil and the operator ends up without a line.
        setLine(own);
        if (!CORBA::is_nil(own)) {
            Operator_var me;
            Operators_var operators = GetOperators();
            if (!CORBA::is_nil(operators)) {
                ContainerItem_var item = operators->GetItemByID(id());
                me = Operator::_narrow(item);
            }
            own->SetOperator(me);
        }
        DoChange();
    });
}

char *TOperator_Impl::GetComputerName()
{
    std::lock_guard guard(m_fields);
    return CorbaString(m_computerName);
}

void TOperator_Impl::SetComputerName(const char *name)
{
    const QString text = FromCorba(name);
    if (setField(m_computerName, text))
        DoChange();
}

CORBA::Long TOperator_Impl::GetCallsCount()
{
    return callsCount();
}

void TOperator_Impl::SetCallsCount(CORBA::Long count)
{
    if (setField(m_callsCount, count))
        DoChange();
}

ServerDateTime TOperator_Impl::GetLoginTime()
{
    std::lock_guard guard(m_fields);
    return m_loginTime;
}

void TOperator_Impl::SetLoginTime(const ServerDateTime &time)
{
    {
        // The inner block releases the lock before DoChange runs; an equal time returns without
        // announcing anything.
        std::lock_guard guard(m_fields);
        if (ServerDateTimeToDateTime(m_loginTime) == ServerDateTimeToDateTime(time))
            return;
        m_loginTime = time;
    }
    DoChange();
}

CORBA::Long TOperator_Impl::GetLineID()
{
    return guarded(CORBA::Long(-1), [&] {
        Line_var line = GetLine();
        return CORBA::is_nil(line) ? CORBA::Long(-1) : line->GetID();
    });
}

void TOperator_Impl::SetLineID(CORBA::Long lineId)
{
    guardedVoid([&] {
        Lines_var lines = GetLines();
        if (CORBA::is_nil(lines)) {
            setLine(Line::_nil());
            return;
        }
        // An ID that yields no line narrows to nil, and SetLine then unlinks the operator.
        ContainerItem_var item = lines->GetItemByID(lineId);
        Line_var line = Line::_narrow(item);
        SetLine(line);
    });
}

char *TOperator_Impl::GetLineName()
{
    return guardedString([&] {
        Line_var line = GetLine();
        // The receiver frees the returned string, so even the empty one is allocated; a CORBA
        // string may not be null.
        return CORBA::is_nil(line) ? CORBA::string_dup("") : line->GetObjectName();
    });
}

QString TOperator_Impl::linePhoneNumber()
{
    Line_var line = GetLine();
    if (CORBA::is_nil(line))
        return {};
    CORBA::String_var number = line->GetDevicePhoneNumber();
    return FromCorba(number);
}

char *TOperator_Impl::GetLinePhoneNumber()
{
    return guardedString([&] { return CorbaString(linePhoneNumber()); });
}

CORBA::Boolean TOperator_Impl::GetIsInGroup(CORBA::Long group)
{
    return guarded(false, [&] {
        // The query is run on the database servant itself, so a database that is not local counts
        // as none. A query without a result means the operator is not in the group.
        Database_var database = GetDatabase();
        Local<TDatabase_Impl> local(poa(), database);
        if (!local)
            throw std::runtime_error("The environment has no database");
        const auto rows = local->query(
            u"SELECT ID FROM xr_ContactInGroup WHERE Contact_id = :Contact AND Group_id = :Group"_s,
            {{u"Contact"_s, static_cast<int>(id())}, {u"Group"_s, static_cast<int>(group)}});
        return rows && !rows->rows.empty();
    });
}

CORBA::Long TOperator_Impl::IncCallsCount()
{
    // Counting up and reading back under one lock gives two simultaneous callers different
    // numbers, such as 4 and 5 after 3.
    std::lock_guard guard(m_fields);
    return ++m_callsCount;
}

CORBA::Boolean TOperator_Impl::AssignFrom(Base_ptr)
{
    return false;
}

// Every other item with that ID leaves the container first; the operator's own ID changes nothing.
void TOperator_Impl::SetID(CORBA::Long newId)
{
    guardedVoid([&] {
        if (newId == id())
            return;
        Container_var container = GetContainer();
        // Only an item of a container is active: asking an inactive one for itself would activate it.
        ContainerItem_var me = CORBA::is_nil(container) ? ContainerItem::_nil() : self();
        // Each pass removes one item with the new ID. If operator 5 becomes 7 while another 7 is
        // registered, the first pass deletes that one and the second finds none. The bound of 1000
        // ends the loop even if the container keeps finding items.
        for (int guard = 0; !CORBA::is_nil(container) && guard < 1000; ++guard) {
            ContainerItem_var other = container->GetItemByID(newId);
            if (CORBA::is_nil(other) || other->_is_equivalent(me) || !container->DeleteItem(other))
                break;
        }
        TContainerItem_Impl::SetID(newId);
    });
}
