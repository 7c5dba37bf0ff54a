#include "OperatorsLib.h"

#include "CallCenterCommonRoutines.h"
#include "OperatorLib.h"

using namespace Qt::StringLiterals;

TOperators_Impl::TOperators_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa) : TContainer_Impl(orb, poa)
{
    CallCenterLog(u"TOperators_Impl.Create()"_s);
    SetObjectName("Operators");
}

TOperators_Impl::~TOperators_Impl()
{
    CallCenterLog(u"TOperators_Impl.Destroy()"_s);
}

TContainerItem_Impl *TOperators_Impl::NewItem()
{
    return new TOperator_Impl(orb(), poa());
}

// An operator whose program has ended is found by asking its listeners, the operator's own or
// else its line's, whether they still exist; one without listeners cannot be asked.
bool TOperators_Impl::isGone(ContainerItem_ptr item, QString *why)
{
    Operator_var op = Operator::_narrow(item);
    if (CORBA::is_nil(op))
        return false;
    CORBA::Object_var probe = op->GetBaseEventsListener();
    if (CORBA::is_nil(probe)) {
        Line_var line = op->GetLine();
        if (!CORBA::is_nil(line))
            probe = line->GetLineEventsListener();
    }
    if (CORBA::is_nil(probe))
        return false;
    try {
        omniORB::setClientCallTimeout(probe, ProbeTimeoutMs);
        if (probe->_non_existent()) {
            *why = u"its listener no longer exists"_s;
            return true;
        }
    } catch (const CORBA::Exception &failure) {
        if (PeerIsGone(failure)) {
            *why = CorbaFailureText(failure);
            return true;
        }
        LogIgnoredFailure("TOperators_Impl.CreateItem: asking an operator's listener");
    }
    return false;
}

ContainerItem_ptr TOperators_Impl::CreateItem(CORBA::Boolean nextIdAndOrder)
{
    // A registered operator whose program has ended gives way to the new one. It is asked outside
    // the lock: the question goes to another process.
    try {
        for (const ContainerItem_var &item : itemsSnapshot()) {
            QString why;
            if (!isGone(item, &why))
                continue;
            CallCenterLogError(
                u"TOperators_Impl.CreateItem : operator %1 is gone (%2) and is unregistered : [%3]"_s
                    .arg(item->GetID())
                    .arg(why, objectName()));
            DeleteItem(item);
        }
    } catch (...) {
        reportFailure();
    }
    // One operator at a time; the lock keeps two clients from both finding the list empty.
    std::lock_guard guard(listLock());
    if (GetItemsCount() > 0)
        return ContainerItem::_nil();
    return TContainer_Impl::CreateItem(nextIdAndOrder);
}

CORBA::Boolean TOperators_Impl::DeleteItem(ContainerItem_ptr item)
{
    // The servant is held across the deletion, which deactivates it, so that its line can be
    // unlinked afterwards.
    Local<TOperator_Impl> local(poa(), item);
    const bool result = TContainer_Impl::DeleteItem(item);
    guardedVoid([&] {
        if (local)
            local->SetLine(Line::_nil());
        else if (Operator_var remote = Operator::_narrow(item); !CORBA::is_nil(remote))
            remote->SetLine(Line::_nil());
    });
    return result;
}

CORBA::Boolean TOperators_Impl::SortByCallsCount()
{
    return sortBy("SortByCallsCount", [&](ContainerItem_ptr item) {
        if (Local<TOperator_Impl> op(poa(), item); op)
            return op->callsCount();
        Operator_var remote = Operator::_narrow(item);
        return CORBA::is_nil(remote) ? CORBA::Long(0) : remote->GetCallsCount();
    });
}

ContainerItem_ptr TOperators_Impl::GetItemByLine(Line_ptr line)
{
    return guarded(ContainerItem::_nil(), [&] {
        if (CORBA::is_nil(line))
            return ContainerItem::_nil();
        const CORBA::Long lineId = line->GetID();
        Locked lock(*this, "GetItemByLine");
        ContainerItem_var found;
        for (const ContainerItem_var &item : itemsSnapshot()) {
            Operator_var op = Operator::_narrow(item);
            if (CORBA::is_nil(op))
                continue;
            Line_var held = op->GetLine();
            if (!CORBA::is_nil(held) && held->GetID() == lineId)
                found = ContainerItem::_duplicate(item);
        }
        return found._retn();
    });
}
