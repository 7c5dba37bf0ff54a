#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <deque>
#include <mutex>
#include <optional>

namespace morvane::telephony {
class TTapiCall;
}

// A copy of one call of a line, kept after the call is gone.
struct TCallsHistoryItem
{
    quint32 handle = 0;
    QDateTime beginTime; // null when the call never became alive
    QDateTime endTime;   // null while it has not become idle
    QString callerNumber;
    QString calledNumber;
    QString connectedNumber;
    QString redirectingNumber;
    QString redirectionNumber;
    QString remoteNumber;
    QMap<QString, QString> notes; // "HoldType" and "TaskID" when the call had them
    bool routedAway = false;      // transferred elsewhere by routing: not this line's call

    QString note(const QString &name) const { return notes.value(name); }
    void setNote(const QString &name, const QString &value);
};

// The recent calls of one line, oldest first, at most `capacity` of them. A handle the telephony
// reuses while an older copy is still here names the newest copy.
class TCallsHistoryList
{
public:
    explicit TCallsHistoryList(int capacity);

    void AddCall(const morvane::telephony::TTapiCall &call);
    std::optional<TCallsHistoryItem> GetItem(quint32 handle) const;
    void UpdateCall(const morvane::telephony::TTapiCall &call);
    // The begin time of the call's copy, stamped with `now` when it has none yet, so every row of
    // the call carries the same time; null when the call is not here.
    QDateTime FixBeginTime(quint32 handle, const QDateTime &now);
    void MarkRoutedAway(quint32 handle);
    int count() const;

    static TCallsHistoryItem ItemOf(const morvane::telephony::TTapiCall &call);

private:
    TCallsHistoryItem *find(quint32 handle);
    void StoreNotes(TCallsHistoryItem &item, const morvane::telephony::TTapiCall &call) const;

    mutable std::mutex m_lock;
    std::deque<TCallsHistoryItem> m_items;
    int m_capacity;
};
