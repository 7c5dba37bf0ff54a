#pragma once

// Whether a received message may get an automatic reply or forward from the rules. Mail that a
// program sent (Auto-Submitted, lists and bulk mail, bounces with a null return path) and mail
// from the user's own addresses never does, so two automatic answerers cannot loop.

#include <QString>
#include <QStringList>

struct TAutoAnswerFacts
{
    QString AutoSubmitted; // the header's value, empty when missing
    QString Precedence;
    bool NullReturnPath = false;
    QString SenderAddress;
};

bool MayReplyAutomatically(const TAutoAnswerFacts &message, const QStringList &ownAddresses);
bool MayForwardAutomatically(const TAutoAnswerFacts &message);

// The HTML with every file: URL of an attribute or a style replaced, so that nothing built from
// it refers to a local file.
QString NeutraliseFileUrls(const QString &html);
