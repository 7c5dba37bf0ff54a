/*
 * Turns stored account columns into enum values by comparing integers, and registers the result
 * and message types with Qt's meta-type system so that queued signals can carry them.
 */
#include "MailTypes.h"

namespace morvane::mail {

Security securityFromColumn(const QVariant &value)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    if (ok && v == 1)
        return Security::Tls;
    if (ok && v == 2)
        return Security::None;
    return Security::StartTls;
}

SmtpAuth smtpAuthFromColumns(const QVariant &smtpauth, const QVariant &md5)
{
    // Null or non-numeric text converts to 0 and so gives None.
    if (smtpauth.toInt() != 1)
        return SmtpAuth::None;
    return md5.toInt() == 1 ? SmtpAuth::CramMd5 : SmtpAuth::Login;
}

void registerMailMetaTypes()
{
    qRegisterMetaType<MailResult>();
    qRegisterMetaType<ServerMessage>();
    qRegisterMetaType<QList<ServerMessage>>();
    qRegisterMetaType<ReceivedMessage>();
}

} // namespace morvane::mail
