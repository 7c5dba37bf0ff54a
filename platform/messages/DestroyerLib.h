#pragma once

#include "MessageWindow.h"

#include <QHash>
#include <QObject>
#include <QPointer>

// Frees objects from the message loop, so that a component can be disposed of from inside one of
// its own event handlers. Main thread only.
class TDestroyer : public QObject
{
    Q_OBJECT
public:
    // Free the object queued under the number in wParam; lParam is 0. A number rather than the
    // address, so that an address reused after an early free cannot name another object.
    static constexpr quint32 WM_DESTROY_LATER = morvane::messages::WM_USER + 1000;

    explicit TDestroyer(QObject *parent = nullptr);
    ~TDestroyer() override;

    // Queues the object; it is freed once the handler that queued it has returned to the loop that
    // ran it, whatever loops that handler runs meanwhile (a modal box), in the order queued.
    void DestroyLater(QObject *object);

private:
    friend class DestroyTicket;
    morvane::messages::LResult handleMessage(quint32 message, morvane::messages::WParam wParam);
    void ticketDue(qint64 ticket);

    morvane::messages::MessageWindow m_window;
    // Objects queued and not yet freed; one freed meanwhile by its owner is skipped, not freed twice.
    QHash<qint64, QPointer<QObject>> m_pending;
    qint64 m_lastTicket = 0;
};

// The program's destroyer, created on the first call and freed with the application object.
TDestroyer *GetDestroyer();

// Shorthand for GetDestroyer()->DestroyLater(object).
void DestroyLater(QObject *object);
