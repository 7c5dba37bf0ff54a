#pragma once

#include "MailTypes.h"

#include <QByteArray>
#include <QString>

namespace morvane::mail {

// Reads a message's MIME text into its fields. Fails with LimitExceeded when it has more parts or
// deeper nesting than the limits allow. `file:` URLs of an HTML body are neutralised. A part without
// a usable name is called "attachment" with the usual extension of its type.
MailResult readMime(const QByteArray &raw, const MailLimits &limits, ReceivedMessage *message);

// The MIME text of a message as it leaves: windows-1251 when every character of its texts fits,
// else UTF-8 (`charset` says which). Pictures become related parts named by "cid:" in the body.
QByteArray writeMime(const OutgoingMessage &message, QString *charset = nullptr);

// "windows-1251" when the text can be written in it without loss, else "utf-8".
QString outgoingCharset(const QString &text);

// A received attachment's name as a file name: its last path component (after "/" or "\"), no
// control characters; "attachment" for an empty name, "." or "..".
QString safeAttachmentName(const QString &name);

} // namespace morvane::mail
