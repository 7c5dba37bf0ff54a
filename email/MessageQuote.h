#pragma once

// The header block a reply or forward puts above the answered message's body.

#include <QDateTime>
#include <QString>

class THtmlEditor;

struct TAnsweredMessage
{
    QString SenderName;
    QString SenderAddress;
    QDateTime MessageDate;
    QString To;   // the addresses of the window's To edit
    QString Copy; // and of its Copy edit
    QString Subject;
};

// "----- Source message -----" with From (the address as a mailto: link), Received, To and
// Subject lines. Every text is escaped and the address percent-encoded in the link, so nothing of
// the answered message becomes markup.
QString QuotedHeaderHtml(const TAnsweredMessage &message);

// Puts the header in front of the editor's body.
void QuoteAnsweredMessage(THtmlEditor &editor, const TAnsweredMessage &message);
