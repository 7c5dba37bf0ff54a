/*
 * Keeps copies of a line's calls in a bounded queue, with one mutex over the whole list. AddCall
 * appends a copy, while UpdateCall rebuilds the copy from the live call, carries over what the
 * history alone knows and turns to AddCall when the handle is not held. The call is read before
 * the lock is taken, and GetItem hands out a copy, so no pointer from find outlives the lock.
 */
#include "CallsHistoryListLib.h"

#include "CallCenterCommonRoutines.h"
#include "TapiLine.h"

using namespace Qt::StringLiterals;
using morvane::telephony::Party;
using morvane::telephony::TTapiCall;

void TCallsHistoryItem::setNote(const QString &name, const QString &value)
{
    // An empty value removes the note, so note() answers the same for a note that was cleared and
    // one that was never set.
    if (value.isEmpty())
        notes.remove(name);
    else
        notes.insert(name, value);
}

TCallsHistoryList::TCallsHistoryList(int capacity) : m_capacity(capacity) {}

TCallsHistoryItem TCallsHistoryList::ItemOf(const TTapiCall &call)
{
    TCallsHistoryItem item;
    item.handle = call.handle();
    item.beginTime = call.beginTime();
    item.endTime = call.endTime();
    item.callerNumber = call.partyNumber(Party::Caller);
    item.calledNumber = call.partyNumber(Party::Called);
    item.connectedNumber = call.partyNumber(Party::Connected);
    item.redirectingNumber = call.partyNumber(Party::Redirecting);
    item.redirectionNumber = call.partyNumber(Party::Redirection);
    if (const auto remote = call.remoteParty())
        item.remoteNumber = call.partyNumber(*remote);
    return item;
}

void TCallsHistoryList::StoreNotes(TCallsHistoryItem &item, const TTapiCall &call) const
{
    item.notes.clear();
    for (const QString &name : {u"HoldType"_s, u"TaskID"_s})
        item.setNote(name, call.note(name));
}

void TCallsHistoryList::AddCall(const TTapiCall &call)
{
    TCallsHistoryItem item = ItemOf(call);
    StoreNotes(item, call);
    CallCenterLog(u"TCallsHistoryList.AddCall : LockList"_s);
    {
        std::lock_guard guard(m_lock);
        m_items.push_back(std::move(item));
        while (m_items.size() > static_cast<std::size_t>(m_capacity))
            m_items.pop_front();
    }
    CallCenterLog(u"TCallsHistoryList.AddCall : UnlockList"_s);
}

// The caller must hold m_lock and drop the pointer before releasing it: another thread's AddCall
// may push the element out.
TCallsHistoryItem *TCallsHistoryList::find(quint32 handle)
{
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (it->handle == handle)
            return &*it;
    return nullptr;
}

std::optional<TCallsHistoryItem> TCallsHistoryList::GetItem(quint32 handle) const
{
    CallCenterLog(u"TCallsHistoryList.GetItem : LockList"_s);
    std::optional<TCallsHistoryItem> result;
    {
        std::lock_guard guard(m_lock);
        if (const TCallsHistoryItem *item = const_cast<TCallsHistoryList *>(this)->find(handle))
            result = *item;
    }
    CallCenterLog(u"TCallsHistoryList.GetItem : UnlockList"_s);
    return result;
}

void TCallsHistoryList::UpdateCall(const TTapiCall &call)
{
    TCallsHistoryItem fresh = ItemOf(call);
    StoreNotes(fresh, call);
    {
        std::lock_guard guard(m_lock);
        if (TCallsHistoryItem *item = find(fresh.handle)) {
            // A begin time once held stays, also one the call log stamped before the call had its
            // own: it names the call's rows.
            if (item->beginTime.isValid())
                fresh.beginTime = item->beginTime;
            // ItemOf cannot read this mark from the call, so without this line an update would
            // clear what MarkRoutedAway set.
            fresh.routedAway = item->routedAway;
            *item = std::move(fresh);
            return;
        }
    }
    // Stands outside the block because AddCall takes m_lock itself and std::mutex cannot be
    // entered twice by one thread.
    AddCall(call);
}

QDateTime TCallsHistoryList::FixBeginTime(quint32 handle, const QDateTime &now)
{
    // Test and stamp share one lock, so the first caller's time wins: stamped at 10:00:00, a later
    // call with 10:00:05 still gets 10:00:00.
    std::lock_guard guard(m_lock);
    TCallsHistoryItem *item = find(handle);
    if (!item)
        return {};
    if (!item->beginTime.isValid())
        item->beginTime = now;
    return item->beginTime;
}

void TCallsHistoryList::MarkRoutedAway(quint32 handle)
{
    std::lock_guard guard(m_lock);
    if (TCallsHistoryItem *item = find(handle))
        item->routedAway = true;
}

int TCallsHistoryList::count() const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_items.size());
}
