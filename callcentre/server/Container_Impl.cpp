/*
 * Holds an ordered list of item references, creates and activates their servants, and stores them
 * in ini sections. Items enter through AddItem and leave through unlinkAt, which keep the list,
 * the item's link to its container and the notices in step. m_lock guards the list and the ID
 * counter and stays held while items and listeners are called; methods nest, so the thread holding
 * it must be able to enter it again. The listener is guarded by m_fields instead. Loading and
 * copying both empty the list, create blank items, fill them and pass them to AddItem a second
 * time.
 */
#include "Container_Impl.h"

#include "CallCenterCommonRoutines.h"
#include "IniFile.h"

#include <QFileInfo>

#include <cstring>

using namespace Qt::StringLiterals;
using morvane::ini::IniFile;

namespace {

// More items than any configuration holds: a damaged count is refused instead of followed.
constexpr int MaxStoredItems = 10000;

QString itemsSection(const QString &section)
{
    return section + u"_Items"_s;
}

// The number is the position in the list, not the ID: section "Lines" with index 2 gives
// "Lines_2", next to "Lines_Items" for the count.
QString itemSection(const QString &section, qsizetype index)
{
    return u"%1_%2"_s.arg(section).arg(index);
}

} // namespace

TContainer_Impl::Locked::Locked(TContainer_Impl &container, const char *operation)
    : m_container(container), m_operation(operation)
{
    // Written before waiting for the lock, so an Enter line with no Leave line can mean a thread
    // that is still waiting. The operation name is kept as a pointer and must outlive the guard.
    CallCenterLog(u"TContainer_Impl.%1 : EnterCriticalSection : [%2]"_s.arg(QLatin1String(m_operation),
                                                                            m_container.objectName()));
    m_container.m_lock.lock();
}

TContainer_Impl::Locked::~Locked()
{
    m_container.m_lock.unlock();
    CallCenterLog(u"TContainer_Impl.%1 : LeaveCriticalSection : [%2]"_s.arg(QLatin1String(m_operation),
                                                                            m_container.objectName()));
}

TContainer_Impl::TContainer_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa)
    : TContainerItem_Impl(orb, poa)
{}

TContainer_Impl::~TContainer_Impl()
{
    // The items go with their container; when the ORB is already shutting down they go with it.
    std::lock_guard guard(m_lock);
    while (!m_items.empty()) {
        try {
            unlinkAt(m_items.size() - 1, true);
        } catch (...) {
            m_items.pop_back();
        }
    }
}

std::vector<ContainerItem_var> TContainer_Impl::itemsSnapshot()
{
    // Copying the vector duplicates each reference, so the copy stays usable without the lock even
    // when the list changes.
    std::lock_guard guard(m_lock);
    return m_items;
}

ContainerItemSeq *TContainer_Impl::GetItems()
{
    const auto items = itemsSnapshot();
    auto *result = new ContainerItemSeq;
    result->length(static_cast<CORBA::ULong>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        (*result)[static_cast<CORBA::ULong>(i)] = ContainerItem::_duplicate(items[i]);
    return result;
}

CORBA::Long TContainer_Impl::GetItemsCount()
{
    std::lock_guard guard(m_lock);
    return static_cast<CORBA::Long>(m_items.size());
}

CORBA::Long TContainer_Impl::GetMaxID()
{
    return guarded(CORBA::Long(-1), [&] {
        Locked lock(*this, "GetMaxID");
        CORBA::Long result = -1;
        for (const auto &item : m_items)
            result = std::max(result, item->GetID());
        return result;
    });
}

CORBA::Long TContainer_Impl::GetNextID()
{
    return guarded(CORBA::Long(-1), [&] {
        std::lock_guard guard(m_lock);
        // Takes m_lock a second time inside GetMaxID. With the counter at 5 and IDs 2 and 9 the
        // answer is 10; if item 10 is then deleted, the counter still stands at 10 and the next
        // answer is 11, so the ID is not given out again.
        m_itemIdCounter = std::max(m_itemIdCounter, GetMaxID());
        return ++m_itemIdCounter;
    });
}

CORBA::Long TContainer_Impl::GetMaxOrder()
{
    return guarded(CORBA::Long(-1), [&] {
        Locked lock(*this, "GetMaxOrder");
        CORBA::Long result = -1;
        for (const auto &item : m_items)
            result = std::max(result, item->GetOrder());
        return result;
    });
}

CORBA::Long TContainer_Impl::GetNextOrder()
{
    // An empty container gives -1 + 1 = 0, the top order. No counter is kept here, so the order of
    // a deleted last item is given out again.
    return GetMaxOrder() + 1;
}

ContainerItem_ptr TContainer_Impl::GetFirstItem()
{
    return guarded(ContainerItem::_nil(), [&] {
        Locked lock(*this, "GetFirstItem");
        return m_items.empty() ? ContainerItem::_nil() : ContainerItem::_duplicate(m_items.front());
    });
}

ContainerItem_ptr TContainer_Impl::GetLastItem()
{
    return guarded(ContainerItem::_nil(), [&] {
        Locked lock(*this, "GetLastItem");
        return m_items.empty() ? ContainerItem::_nil() : ContainerItem::_duplicate(m_items.back());
    });
}

char *TContainer_Impl::GetFirstItemReference()
{
    return guardedString([&] {
        ContainerItem_var item = GetFirstItem();
        return referenceString(item);
    });
}

char *TContainer_Impl::GetLastItemReference()
{
    return guardedString([&] {
        ContainerItem_var item = GetLastItem();
        return referenceString(item);
    });
}

ContainerEvents_ptr TContainer_Impl::GetContainerEventsListener()
{
    std::lock_guard guard(m_fields);
    return ContainerEvents::_duplicate(m_containerListener);
}

void TContainer_Impl::SetContainerEventsListener(ContainerEvents_ptr listener)
{
    std::lock_guard guard(m_fields);
    m_containerListener = ContainerEvents::_duplicate(listener);
}

ContainerItem_ptr TContainer_Impl::CreateItem(CORBA::Boolean nextIdAndOrder)
{
    return guarded(ContainerItem::_nil(), [&] {
        TContainerItem_Impl *servant = NewItem();
        if (!servant)
            return ContainerItem::_nil();
        // Releases the creation reference on every way out. If activation throws, this was the
        // last one and the servant is destroyed; after activation the POA's reference keeps it
        // alive.
        PortableServer::ServantBase_var owner = servant; // the POA keeps its own reference
        Environment_var environment = GetEnvironment();
        servant->SetEnvironment(environment);
        // ID and order are set before AddItem, which uses the ID to find an item to replace. The
        // new servant has no container yet, so these changes send no item notice. Without the flag
        // a plain item keeps its initial -1 for both.
        if (nextIdAndOrder) {
            servant->SetID(GetNextID());
            servant->SetOrder(GetNextOrder());
        }
        PortableServer::ObjectId_var id = poa()->activate_object(servant);
        CORBA::Object_var reference = poa()->id_to_reference(id);
        ContainerItem_var item = ContainerItem::_narrow(reference);
        // An item that could not be added is deactivated, otherwise the POA would keep its servant
        // alive with nobody holding it.
        if (!AddItem(item)) {
            deactivate(item);
            return ContainerItem::_nil();
        }
        return item._retn();
    });
}

char *TContainer_Impl::CreateItemReference(CORBA::Boolean nextIdAndOrder)
{
    return guardedString([&] {
        ContainerItem_var item = CreateItem(nextIdAndOrder);
        return referenceString(item);
    });
}

CORBA::Boolean TContainer_Impl::AddItem(ContainerItem_ptr item)
{
    return guarded(false, [&] {
        if (CORBA::is_nil(item))
            throw std::runtime_error("There is no item to add");
        Locked lock(*this, "AddItem");
        const CORBA::Long id = item->GetID();
        Container_var me = selfContainer();
        // Another object with the same ID is replaced; items without an ID replace nothing.
        if (id != -1) {
            // Walks from the back because unlinkAt shifts what follows: with a match at 1 of 3,
            // item 2 slides to 1 and the walk goes on at 0. The item being added is passed over,
            // as it carries the same ID itself.
            for (std::size_t i = m_items.size(); i-- > 0;)
                if (!m_items[i]->_is_equivalent(item) && m_items[i]->GetID() == id)
                    unlinkAt(i, true);
        }
        // An item already here only moves to the end and stays active.
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if ((*it)->_is_equivalent(item)) {
                // Holds a reference of its own, since erase releases the one in the list.
                ContainerItem_var moved = *it;
                m_items.erase(it);
                m_items.push_back(moved);
                // Needed even for an item already listed: AssignFrom may have pointed it at the
                // container of its source. A mere move sends neither DoAdd nor DoItemAdd.
                item->SetContainer(me);
                return true;
            }
        }
        m_items.push_back(ContainerItem::_duplicate(item));
        item->SetContainer(me);
        // Comes after linking, so the item's listener already finds it in the list and with its
        // container set. The container's own listener is told last.
        item->DoAdd();
        DoItemAdd(id);
        return true;
    });
}

CORBA::Boolean TContainer_Impl::DeleteItem(ContainerItem_ptr item)
{
    return guarded(false, [&] {
        if (CORBA::is_nil(item))
            throw std::runtime_error("There is no item to delete");
        Locked lock(*this, "DeleteItem");
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            // Compares objects, not IDs, so another item with the same ID stays. An item that is
            // not here also answers true; only a nil reference or a failing call gives false.
            if (m_items[i]->_is_equivalent(item)) {
                unlinkAt(i, true);
                break;
            }
        }
        return true;
    });
}

CORBA::Boolean TContainer_Impl::ClearItems()
{
    return guarded(false, [&] {
        Locked lock(*this, "ClearItems");
        while (!m_items.empty())
            unlinkAt(m_items.size() - 1, true);
        return true;
    });
}

// Under the lock: unlinks the item at the index, notifies and deactivates it, so no reference
// handed out before reaches it any more.
void TContainer_Impl::unlinkAt(std::size_t index, bool deactivateItem)
{
    // Keeps the item reachable after the list has let go of it, for the notices and the
    // deactivation below.
    ContainerItem_var item = m_items[index];
    const CORBA::Long id = item->GetID();
    // Done before the item leaves the list, so if this call throws the list is unchanged. The
    // change it causes finds no container and therefore sends no DoItemChange.
    item->SetContainer(Container::_nil());
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    item->DoDelete();
    DoItemDelete(id);
    // Comes last because DoDelete goes through the reference, which needs an active object.
    if (deactivateItem)
        deactivate(item);
}

void TContainer_Impl::deactivate(ContainerItem_ptr item)
{
    try {
        // Throws WrongAdapter for a reference that another POA made. Failures other than the two
        // caught here pass on to the caller.
        PortableServer::ObjectId_var id = poa()->reference_to_id(item);
        poa()->deactivate_object(id);
    } catch (const PortableServer::POA::WrongAdapter &) {
        // An item of another process: not ours to deactivate.
        CallCenterLog(u"TContainer_Impl.deactivate : an item of another process"_s);
    } catch (const PortableServer::POA::ObjectNotActive &) {
        CallCenterLog(u"TContainer_Impl.deactivate : the item was not active"_s);
    }
}

ContainerItem_ptr TContainer_Impl::findLast(const char *operation,
                                            const std::function<bool(ContainerItem_ptr)> &matches)
{
    return guarded(ContainerItem::_nil(), [&] {
        Locked lock(*this, operation);
        // Searches from the back, so among items with the same ID, order or name the one added
        // last wins. The test calls the item under the lock; if it throws, the search ends with
        // nil.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            if (matches(*it))
                return ContainerItem::_duplicate(*it);
        return ContainerItem::_nil();
    });
}

CORBA::Long TContainer_Impl::GetItemIndex(ContainerItem_ptr item)
{
    return guarded(CORBA::Long(-1), [&] {
        if (CORBA::is_nil(item))
            return CORBA::Long(-1);
        // Only the ID is compared, so an object from elsewhere with the same ID gets the index of
        // the last item here that carries it.
        const CORBA::Long id = item->GetID();
        Locked lock(*this, "GetItemIndex");
        for (std::size_t i = m_items.size(); i-- > 0;)
            if (m_items[i]->GetID() == id)
                return static_cast<CORBA::Long>(i);
        return CORBA::Long(-1);
    });
}

ContainerItem_ptr TContainer_Impl::GetItem(CORBA::Long index)
{
    return guarded(ContainerItem::_nil(), [&] {
        Locked lock(*this, "GetItem");
        // Out-of-range indexes, negative ones included, are an ordinary answer and not an error:
        // items rely on it to find out that they have no neighbour.
        if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
            return ContainerItem::_nil();
        return ContainerItem::_duplicate(m_items[static_cast<std::size_t>(index)]);
    });
}

CORBA::Long TContainer_Impl::GetItemID(CORBA::Long index)
{
    return guarded(CORBA::Long(-1), [&] {
        ContainerItem_var item = GetItem(index);
        return CORBA::is_nil(item) ? CORBA::Long(-1) : item->GetID();
    });
}

char *TContainer_Impl::GetItemName(CORBA::Long index)
{
    return guardedString([&] {
        ContainerItem_var item = GetItem(index);
        return CORBA::is_nil(item) ? CORBA::string_dup("") : item->GetObjectName();
    });
}

ContainerItem_ptr TContainer_Impl::GetItemByID(CORBA::Long id)
{
    return findLast("GetItemByID", [&](ContainerItem_ptr item) { return item->GetID() == id; });
}

ContainerItem_ptr TContainer_Impl::GetItemByOrder(CORBA::Long order)
{
    return findLast("GetItemByOrder", [&](ContainerItem_ptr item) { return item->GetOrder() == order; });
}

ContainerItem_ptr TContainer_Impl::GetItemByName(const char *name)
{
    // A null name counts as an empty one and finds the last item without a name. The comparison is
    // exact, upper and lower case included.
    const std::string wanted = name ? name : "";
    return findLast("GetItemByName", [&](ContainerItem_ptr item) {
        CORBA::String_var itemName = item->GetObjectName();
        return wanted == itemName.in();
    });
}

char *TContainer_Impl::GetItemReference(CORBA::Long index)
{
    return guardedString([&] {
        ContainerItem_var item = GetItem(index);
        return referenceString(item);
    });
}

char *TContainer_Impl::GetItemReferenceByID(CORBA::Long id)
{
    return guardedString([&] {
        ContainerItem_var item = GetItemByID(id);
        return referenceString(item);
    });
}

char *TContainer_Impl::GetItemReferenceByOrder(CORBA::Long order)
{
    return guardedString([&] {
        ContainerItem_var item = GetItemByOrder(order);
        return referenceString(item);
    });
}

char *TContainer_Impl::GetItemReferenceByName(const char *name)
{
    return guardedString([&] {
        ContainerItem_var item = GetItemByName(name);
        return referenceString(item);
    });
}

CORBA::Boolean TContainer_Impl::ExchangeItemsOrders(ContainerItem_ptr first, ContainerItem_ptr second)
{
    return guarded(false, [&] {
        if (CORBA::is_nil(first) || CORBA::is_nil(second))
            throw std::runtime_error("Two items are needed to exchange their orders");
        Locked lock(*this, "ExchangeItemsOrders");
        // Both orders are read before either is written. With 3 and 4, the first item becomes 4,
        // so for a moment both have 4, and then the second becomes 3. The list itself is not
        // sorted again.
        const CORBA::Long firstOrder = first->GetOrder();
        const CORBA::Long secondOrder = second->GetOrder();
        first->SetOrder(secondOrder);
        second->SetOrder(firstOrder);
        return true;
    });
}

CORBA::Boolean TContainer_Impl::SortByOrder()
{
    return sortBy("SortByOrder", [](ContainerItem_ptr item) { return item->GetOrder(); });
}

CORBA::Boolean TContainer_Impl::SortByName()
{
    // Byte order of the names: every upper-case initial before every lower-case one.
    return sortBy("SortByName", [](ContainerItem_ptr item) {
        // Frees the string the item returned when the lambda ends, which is why the key is handed
        // back as a std::string copy.
        CORBA::String_var name = item->GetObjectName();
        return std::string(name.in());
    });
}

CORBA::Boolean TContainer_Impl::LoadItemsFromIniFile(const char *fileName, const char *section)
{
    return guarded(false, [&] {
        const QString file = FromCorba(fileName);
        // The check stands first because loading begins by clearing the items; a refused file
        // leaves the list as it was.
        return checkPeerIniFile(file) && LoadItemsFromIni(file, FromCorba(section));
    });
}

CORBA::Boolean TContainer_Impl::SaveItemsToIniFile(const char *fileName, const char *section)
{
    return guarded(false, [&] {
        const QString file = FromCorba(fileName);
        return checkPeerIniFile(file) && SaveItemsToIni(file, FromCorba(section));
    });
}

void TContainer_Impl::DoItemAdd(CORBA::Long id)
{
    // A listener that fails is reported and goes no further, so it cannot stop AddItem after the
    // item has been linked.
    guardedVoid([&] {
        ContainerEvents_var listener = GetContainerEventsListener();
        if (!CORBA::is_nil(listener))
            listener->DoItemAdd(id);
    });
}

void TContainer_Impl::DoItemDelete(CORBA::Long id)
{
    guardedVoid([&] {
        ContainerEvents_var listener = GetContainerEventsListener();
        if (!CORBA::is_nil(listener))
            listener->DoItemDelete(id);
    });
}

void TContainer_Impl::DoItemChange(CORBA::Long id)
{
    // Items call this from their own DoChange, also while AddItem holds m_lock. It needs only
    // m_fields, and only to copy the listener.
    guardedVoid([&] {
        ContainerEvents_var listener = GetContainerEventsListener();
        if (!CORBA::is_nil(listener))
            listener->DoItemChange(id);
    });
}

CORBA::Boolean TContainer_Impl::AssignFrom(Base_ptr source)
{
    return inUpdate([&] {
        bool result = TContainerItem_Impl::AssignFrom(source);
        Container_var from = Container::_narrow(source);
        if (CORBA::is_nil(from))
            throw std::runtime_error("The object to copy from is no container");
        // Reached only when the source is a container, so a wrong source does not cost the items.
        // ClearItems stands left of && so that it runs even when the first step failed.
        result = ClearItems() && result;
        const CORBA::Long count = from->GetItemsCount();
        for (CORBA::Long i = 0; i < count; ++i) {
            ContainerItem_var sourceItem = from->GetItem(i);
            // The count was read once; if the source shrinks meanwhile, the indexes past its end
            // answer nil and are passed over.
            if (CORBA::is_nil(sourceItem))
                continue;
            ContainerItem_var item = CreateItem(false);
            if (CORBA::is_nil(item))
                continue;
            // The copy takes over the ID and the container of its source item. The second AddItem
            // replaces an item here with that same ID and points the copy back to this container.
            if (item->AssignFrom(sourceItem))
                result = AddItem(item) && result;
        }
        return result;
    });
}

bool TContainer_Impl::LoadFromIni(const QString &fileName, const QString &section)
{
    const bool item = TContainerItem_Impl::LoadFromIni(fileName, section);
    // Runs even when the item's own keys failed to load; the answer is true only when both parts
    // succeeded.
    const bool items = LoadItemsFromIni(fileName, section);
    return item && items;
}

bool TContainer_Impl::SaveToIni(const QString &fileName, const QString &section)
{
    const bool item = TContainerItem_Impl::SaveToIni(fileName, section);
    const bool items = SaveItemsToIni(fileName, section);
    return item && items;
}

bool TContainer_Impl::EraseItemsSections(const QString &fileName, const QString &section)
{
    try {
        if (!QFileInfo::exists(fileName))
            return true;
        IniFile ini(fileName);
        // The underscore keeps the container's own section: for "Lines" this erases "Lines_Items",
        // "Lines_0" and the nested "Lines_0_Items", but not "Lines". No unrelated section may
        // begin with this prefix. Without the erasing, sections of items deleted since the last
        // save would stay behind.
        const QString prefix = section + u'_';
        for (const QString &name : ini.sections())
            if (name.startsWith(prefix))
                ini.eraseSection(name);
        ini.save();
        return true;
    } catch (...) {
        reportFailure();
        return false;
    }
}

bool TContainer_Impl::LoadItemsFromIni(const QString &fileName, const QString &section)
{
    // The list is emptied before the file is looked at: a file that does not exist gives an empty
    // container and counts as loaded, and a refused count leaves it empty too.
    bool result = ClearItems();
    if (!QFileInfo::exists(fileName))
        return result;
    try {
        const IniFile ini(fileName);
        const QString list = itemsSection(section);
        const int count = ini.readInteger(list, u"Count"_s, 0);
        if (count > MaxStoredItems)
            throw std::runtime_error(u"[%1] of %2 counts %3 items, more than %4"_s.arg(list, fileName)
                                         .arg(count)
                                         .arg(MaxStoredItems)
                                         .toStdString());
        {
            std::lock_guard guard(m_lock);
            // Restores the stored counter, so IDs of items deleted before the save are not given
            // out again. Without the key the present counter stays.
            m_itemIdCounter = ini.readInteger(list, u"ItemID"_s, m_itemIdCounter);
        }
        for (int i = 0; i < count; ++i) {
            ContainerItem_var item = CreateItem(false);
            if (CORBA::is_nil(item))
                continue;
            bool loaded = false;
            // An item of this process is loaded through its servant, where LoadFromIni accepts any
            // file; LoadFromIniFile takes only an ".ini" file inside the configuration folder.
            if (Local<TBase_Impl> local(poa(), item); local)
                loaded = local->LoadFromIni(fileName, itemSection(section, i));
            else
                loaded = item->LoadFromIniFile(fileName.toUtf8().constData(),
                                               itemSection(section, i).toUtf8().constData());
            // An item that cannot load itself is not kept half made, and the load says so.
            if (!loaded) {
                // CreateItem has already put the item in the list, so it has to be unlinked and
                // deactivated here.
                DeleteItem(item);
                result = false;
            } else if (result) {
                result = AddItem(item);
            }
        }
        return result;
    } catch (...) {
        reportFailure();
        return false;
    }
}

bool TContainer_Impl::SaveItemsToIni(const QString &fileName, const QString &section)
{
    bool result = EraseItemsSections(fileName, section);
    try {
        // Count and sections come from one snapshot, so they agree even when items are added or
        // deleted during the save.
        const auto items = itemsSnapshot();
        {
            // This object must have saved and gone before the items are written: each of them
            // opens the same file itself, and saving an older picture later would lose their
            // sections.
            IniFile ini(fileName);
            const QString list = itemsSection(section);
            ini.writeInteger(list, u"Count"_s, static_cast<int>(items.size()));
            std::lock_guard guard(m_lock);
            ini.writeInteger(list, u"ItemID"_s, m_itemIdCounter);
            ini.save();
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QString name = itemSection(section, static_cast<qsizetype>(i));
            // An item that cannot save itself leaves the count too high: the save says so.
            bool saved = false;
            if (Local<TBase_Impl> local(poa(), items[i]); local)
                saved = local->SaveToIni(fileName, name);
            else
                saved = items[i]->SaveToIniFile(fileName.toUtf8().constData(), name.toUtf8().constData());
            // A failed item does not stop the others from being saved; it only turns the answer
            // false.
            result = saved && result;
        }
        return result;
    } catch (...) {
        reportFailure();
        return false;
    }
}
