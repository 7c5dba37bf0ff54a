#include "DestroyerLib.h"

#include <QCoreApplication>

using namespace morvane::messages;

TDestroyer::TDestroyer(QObject *parent)
    : QObject(parent),
      m_window([this](quint32 message, WParam wParam, LParam) { return handleMessage(message, wParam); },
               this)
{}

void TDestroyer::DestroyLater(QObject *object)
{
    if (!object)
        return;
    // Queued twice: the first message frees it, the second finds it gone.
    const qint64 ticket = ++m_lastTicket;
    m_pending.insert(ticket, object);
    PostMessage(&m_window, WM_DESTROY_LATER, ticket, 0);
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
