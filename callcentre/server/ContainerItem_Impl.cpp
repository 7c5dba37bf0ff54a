/*
 * Gives a servant its place in a container and lets it find and change that place. ID and order
 * are held here, but the position is not: GetIndex asks the container, neighbour builds on
 * GetIndex, and the CanMove tests and moves build on neighbour. Setters store under m_fields and
 * send DoChange afterwards, which also tells the container unless an update is running. Copying
 * and ini access let the base level go first and then add ID and order.
 */
#include "ContainerItem_Impl.h"

#include "IniFile.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using morvane::ini::IniFile;

TContainerItem_Impl::TContainerItem_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa)
    : TBase_Impl(orb, poa)
{}

Container_ptr TContainerItem_Impl::GetContainer()
{
    std::lock_guard guard(m_fields);
    return Container::_duplicate(m_container);
}

void TContainerItem_Impl::SetContainer(Container_ptr container)
{
    guardedVoid([&] {
        {
            // The lock ends with this block because DoChange comes back to GetContainer, which
            // takes m_fields again, and std::mutex is not recursive. Setting the same container
            // again returns early and sends no notice.
            std::lock_guard guard(m_fields);
            if (m_container.in() == container || (!CORBA::is_nil(m_container) && !CORBA::is_nil(container) &&
                                                  m_container->_is_equivalent(container)))
                return;
            m_container = Container::_duplicate(container);
        }
        DoChange();
    });
}

CORBA::Long TContainerItem_Impl::GetID()
{
    return id();
}

void TContainerItem_Impl::SetID(CORBA::Long id)
{
    if (setField(m_id, id))
        DoChange();
}

CORBA::Long TContainerItem_Impl::GetOrder()
{
    return order();
}

void TContainerItem_Impl::SetOrder(CORBA::Long order)
{
    if (setField(m_order, order))
        DoChange();
}

CORBA::Long TContainerItem_Impl::GetIndex()
{
    return guarded(CORBA::Long(-1), [&] {
        Container_var container = GetContainer();
        if (CORBA::is_nil(container))
            return CORBA::Long(-1);
        ContainerItem_var me = self();
        // The container looks the item up by its ID, not by its object, so the index is reliable
        // only while the ID is unique there.
        return container->GetItemIndex(me);
    });
}

CORBA::Boolean TContainerItem_Impl::GetCanMoveUp()
{
    return guarded(false, [&] {
        Container_var container = GetContainer();
        // Order 0 is the top, so nothing can move above it. An item with ID -1 is refused because
        // the lookup by ID could land on another item without one. The list position is asked as
        // well, since orders can change without the list being sorted again.
        if (CORBA::is_nil(container) || id() == -1 || order() <= 0)
            return false;
        ContainerItem_var previous = GetPrevItem();
        return !CORBA::is_nil(previous);
    });
}

CORBA::Boolean TContainerItem_Impl::GetCanMoveDown()
{
    return guarded(false, [&] {
        Container_var container = GetContainer();
        // The highest order is the bottom: with orders 0, 1 and 2, the item with 2 answers false
        // here before its neighbour is looked up.
        if (CORBA::is_nil(container) || id() == -1 || order() >= container->GetMaxOrder())
            return false;
        ContainerItem_var next = GetNextItem();
        return !CORBA::is_nil(next);
    });
}

ContainerItem_ptr TContainerItem_Impl::neighbour(int step)
{
    return guarded(ContainerItem::_nil(), [&] {
        Container_var container = GetContainer();
        if (CORBA::is_nil(container))
            return ContainerItem::_nil();
        const CORBA::Long index = GetIndex();
        if (index < 0)
            return ContainerItem::_nil();
        // No range check is needed: at index 0 a step of -1 asks for item -1, and past the last
        // item the index equals the count. GetItem answers nil to both.
        return container->GetItem(index + step);
    });
}

ContainerItem_ptr TContainerItem_Impl::GetPrevItem()
{
    return neighbour(-1);
}

ContainerItem_ptr TContainerItem_Impl::GetNextItem()
{
    return neighbour(1);
}

ContainerItem_ptr TContainerItem_Impl::GetNearestItem()
{
    ContainerItem_var next = GetNextItem();
    // _retn passes the reference on to the caller; without it, next would release the reference on
    // return.
    return CORBA::is_nil(next) ? GetPrevItem() : next._retn();
}

char *TContainerItem_Impl::GetPrevItemReference()
{
    return guardedString([&] {
        ContainerItem_var item = GetPrevItem();
        return referenceString(item);
    });
}

char *TContainerItem_Impl::GetNextItemReference()
{
    return guardedString([&] {
        ContainerItem_var item = GetNextItem();
        return referenceString(item);
    });
}

char *TContainerItem_Impl::GetNearestItemReference()
{
    return guardedString([&] {
        ContainerItem_var item = GetNearestItem();
        return referenceString(item);
    });
}

ContainerItemEvents_ptr TContainerItem_Impl::GetContainerItemEventsListener()
{
    std::lock_guard guard(m_fields);
    return ContainerItemEvents::_duplicate(m_itemListener);
}

void TContainerItem_Impl::SetContainerItemEventsListener(ContainerItemEvents_ptr listener)
{
    std::lock_guard guard(m_fields);
    m_itemListener = ContainerItemEvents::_duplicate(listener);
}

CORBA::Boolean TContainerItem_Impl::MoveUp()
{
    return guarded(false, [&] {
        if (!GetCanMoveUp())
            return false;
        Container_var container = GetContainer();
        ContainerItem_var me = self();
        ContainerItem_var previous = GetPrevItem();
        // Only the two order values are swapped; both items keep their positions in the list until
        // the container is sorted by order.
        return static_cast<bool>(container->ExchangeItemsOrders(me, previous));
    });
}

CORBA::Boolean TContainerItem_Impl::MoveDown()
{
    return guarded(false, [&] {
        if (!GetCanMoveDown())
            return false;
        Container_var container = GetContainer();
        ContainerItem_var me = self();
        ContainerItem_var next = GetNextItem();
        return static_cast<bool>(container->ExchangeItemsOrders(me, next));
    });
}

void TContainerItem_Impl::DoAdd()
{
    guardedVoid([&] {
        ContainerItemEvents_var listener = GetContainerItemEventsListener();
        if (!CORBA::is_nil(listener))
            listener->DoAdd();
    });
}

void TContainerItem_Impl::DoDelete()
{
    guardedVoid([&] {
        ContainerItemEvents_var listener = GetContainerItemEventsListener();
        if (!CORBA::is_nil(listener))
            listener->DoDelete();
    });
}

CORBA::Boolean TContainerItem_Impl::AssignFrom(Base_ptr source)
{
    // SetContainer, SetID and SetOrder each send DoChange. The running update keeps the container
    // from being told of an item that is only half copied.
    return inUpdate([&] {
        const bool copied = TBase_Impl::AssignFrom(source);
        ContainerItem_var item = ContainerItem::_narrow(source);
        // The exception ends in inUpdate, which reports it and answers false. The base fields have
        // been handled by then, so a false answer does not mean that nothing was copied.
        if (CORBA::is_nil(item))
            throw std::runtime_error("The object to copy from is no container item");
        Container_var container = item->GetContainer();
        SetContainer(container);
        SetID(item->GetID());
        SetOrder(item->GetOrder());
        return copied;
    });
}

void TContainerItem_Impl::DoChange()
{
    TBase_Impl::DoChange();
    guardedVoid([&] {
        // While updates are nested the container hears nothing; the base level is still called
        // each time. The notice carries the ID as it is now, so after SetID it is the new one.
        if (updateCount() != 0)
            return;
        Container_var container = GetContainer();
        if (!CORBA::is_nil(container))
            container->DoItemChange(id());
    });
}

bool TContainerItem_Impl::LoadFromIni(const QString &fileName, const QString &section)
{
    const bool loaded = TBase_Impl::LoadFromIni(fileName, section);
    if (!QFileInfo::exists(fileName))
        return loaded;
    // The present values serve as defaults, so a key that is not in the section leaves its field
    // as it was.
    return inUpdate([&] {
        const IniFile ini(fileName);
        SetID(ini.readInteger(section, u"ID"_s, id()));
        SetOrder(ini.readInteger(section, u"Order"_s, order()));
        return loaded;
    });
}

bool TContainerItem_Impl::SaveToIni(const QString &fileName, const QString &section)
{
    // The base level must have written and closed the file first: this level opens it again and
    // saves the whole of it, with its own two keys added.
    if (!TBase_Impl::SaveToIni(fileName, section))
        return false;
    try {
        IniFile ini(fileName);
        ini.writeInteger(section, u"ID"_s, id());
        ini.writeInteger(section, u"Order"_s, order());
        ini.save();
        return true;
    } catch (...) {
        reportFailure();
        return false;
    }
}

CORBA::Long TContainerItem_Impl::id() const
{
    std::lock_guard guard(m_fields);
    return m_id;
}

CORBA::Long TContainerItem_Impl::order() const
{
    std::lock_guard guard(m_fields);
    return m_order;
}
