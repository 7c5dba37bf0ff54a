#include "DestroyerLib.h"

#include <QCoreApplication>

using namespace morvane::messages;

// Stands for one queued object. Its own deferred deletion is what times the free: the event loop
// delivers it only once control is back in the loop, and handler, that queued it; a nested loop
// (a modal box in that handler) holds it back.
class DestroyTicket : public QObject
{
public:
    // A child of the destroyer, so that tickets still queued go with it (and free nothing).
    DestroyTicket(TDestroyer *destroyer, qint64 ticket)
        : QObject(destroyer), m_destroyer(destroyer), m_ticket(ticket)
    {}
    ~DestroyTicket() override
    {
        if (m_destroyer)
            m_destroyer->ticketDue(m_ticket);
    }

private:
    QPointer<TDestroyer> m_destroyer;
    const qint64 m_ticket;
};

TDestroyer::TDestroyer(QObject *parent)
    : QObject(parent),
      m_window([this](quint32 message, WParam wParam, LParam) { return handleMessage(message, wParam); },
               this)
{}

TDestroyer::~TDestroyer()
{
    // Whatever is still queued stays with its owner.
    m_pending.clear();
}

void TDestroyer::DestroyLater(QObject *object)
{
    if (!object)
        return;
    // Queued twice: the first ticket frees it, the second finds it gone.
    const qint64 ticket = ++m_lastTicket;
    m_pending.insert(ticket, object);
    (new DestroyTicket(this, ticket))->deleteLater();
}

void TDestroyer::ticketDue(qint64 ticket)
{
    SendMessage(&m_window, WM_DESTROY_LATER, ticket, 0);
}

LResult TDestroyer::handleMessage(quint32 message, WParam wParam)
{
    if (message != WM_DESTROY_LATER)
        return 0;
    const QPointer<QObject> object = m_pending.take(wParam);
    delete object.data();
    return 0;
}

TDestroyer *GetDestroyer()
{
    static QPointer<TDestroyer> destroyer;
    if (!destroyer)
        destroyer = new TDestroyer(QCoreApplication::instance());
    return destroyer;
}

void DestroyLater(QObject *object)
{
    GetDestroyer()->DestroyLater(object);
}
