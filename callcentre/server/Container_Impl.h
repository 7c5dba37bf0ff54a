#pragma once

#include "ContainerItem_Impl.h"

#include <functional>
#include <mutex>
#include <vector>

// An ordered list of items, itself an item, so containers nest. One re-entrant lock guards the
// list and the ID counter; it is held while the container calls its items and its listener.
class TContainer_Impl : public virtual POA_Container, public TContainerItem_Impl
{
public:
    TContainer_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~TContainer_Impl() override;

    ContainerItemSeq *GetItems() override;
    CORBA::Long GetItemsCount() override;
    CORBA::Long GetMaxID() override;
    CORBA::Long GetNextID() override;
    CORBA::Long GetMaxOrder() override;
    CORBA::Long GetNextOrder() override;
    ContainerItem_ptr GetFirstItem() override;
    ContainerItem_ptr GetLastItem() override;
    char *GetFirstItemReference() override;
    char *GetLastItemReference() override;
    ContainerEvents_ptr GetContainerEventsListener() override;
    void SetContainerEventsListener(ContainerEvents_ptr listener) override;
    ContainerItem_ptr CreateItem(CORBA::Boolean nextIdAndOrder) override;
    char *CreateItemReference(CORBA::Boolean nextIdAndOrder) override;
    CORBA::Boolean AddItem(ContainerItem_ptr item) override;
    CORBA::Boolean DeleteItem(ContainerItem_ptr item) override;
    CORBA::Boolean ClearItems() override;
    CORBA::Long GetItemIndex(ContainerItem_ptr item) override;
    ContainerItem_ptr GetItem(CORBA::Long index) override;
    CORBA::Long GetItemID(CORBA::Long index) override;
    char *GetItemName(CORBA::Long index) override;
    ContainerItem_ptr GetItemByID(CORBA::Long id) override;
    ContainerItem_ptr GetItemByOrder(CORBA::Long order) override;
    ContainerItem_ptr GetItemByName(const char *name) override;
    char *GetItemReference(CORBA::Long index) override;
    char *GetItemReferenceByID(CORBA::Long id) override;
    char *GetItemReferenceByOrder(CORBA::Long order) override;
    char *GetItemReferenceByName(const char *name) override;
    CORBA::Boolean ExchangeItemsOrders(ContainerItem_ptr first, ContainerItem_ptr second) override;
    CORBA::Boolean SortByOrder() override;
    CORBA::Boolean SortByName() override;
    // A peer names the file: only an ".ini" file inside the configuration folder is used.
    CORBA::Boolean LoadItemsFromIniFile(const char *fileName, const char *section) override;
    CORBA::Boolean SaveItemsToIniFile(const char *fileName, const char *section) override;
    void DoItemAdd(CORBA::Long id) override;
    void DoItemDelete(CORBA::Long id) override;
    void DoItemChange(CORBA::Long id) override;

    CORBA::Boolean AssignFrom(Base_ptr source) override;
    bool LoadFromIni(const QString &fileName, const QString &section) override;
    bool SaveToIni(const QString &fileName, const QString &section) override;

    bool EraseItemsSections(const QString &fileName, const QString &section);
    bool LoadItemsFromIni(const QString &fileName, const QString &section);
    bool SaveItemsToIni(const QString &fileName, const QString &section);

    // A new item of this container's kind, not yet active; null for a container of no kind.
    virtual TContainerItem_Impl *NewItem() { return nullptr; }

protected:
    // Holds the container's lock for one operation and logs taking and leaving it.
    class Locked
    {
    public:
        Locked(TContainer_Impl &container, const char *operation);
        ~Locked();
        Locked(const Locked &) = delete;
        Locked &operator=(const Locked &) = delete;

    private:
        TContainer_Impl &m_container;
        const char *m_operation;
    };

    std::vector<ContainerItem_var> itemsSnapshot();
    // Sorts the list under the lock by a key of each item, each position against every position.
    template <class Key> bool sortBy(const char *operation, Key key);
    std::recursive_mutex &listLock() { return m_lock; }
    Container_ptr selfContainer() { return POA_Container::_this(); }

private:
    ContainerItem_ptr findLast(const char *operation, const std::function<bool(ContainerItem_ptr)> &matches);
    void deactivate(ContainerItem_ptr item);
    void unlinkAt(std::size_t index, bool deactivateItem);

    std::recursive_mutex m_lock;
    std::vector<ContainerItem_var> m_items;
    CORBA::Long m_itemIdCounter = -1;
    ContainerEvents_var m_containerListener;
};

template <class Key> bool TContainer_Impl::sortBy(const char *operation, Key key)
{
    return guarded(false, [&] {
        Locked lock(*this, operation);
        std::vector<decltype(key(m_items.front().in()))> keys;
        keys.reserve(m_items.size());
        for (const auto &item : m_items)
            keys.push_back(key(item.in()));
        // Each position against every position, as the stored lists have always been sorted.
        for (std::size_t p = 0; p < m_items.size(); ++p) {
            for (std::size_t i = 0; i < m_items.size(); ++i) {
                if (keys[p] < keys[i]) {
                    std::swap(keys[p], keys[i]);
                    std::swap(m_items[p], m_items[i]);
                }
            }
        }
        return true;
    });
}
