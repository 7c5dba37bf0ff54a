#pragma once

// What the message window stores: the folder and mark of the message, its recipients from the
// three fields, its macro values, and the pictures its body may carry.

#include "EmailDataModule.h"
#include "MessageEditorHost.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QTextDocument;

// The folder (by system code) and the mark a store gives the message, and whether the window
// still shows it as the stored one.
struct TStoreTarget
{
    int SysCode = scOutgoing;
    int Mark = 0;
    bool OpenedStored = false;
};

// A draft goes to the drafts folder when it is new or was a draft, else back to the queue, and
// reads as read; a stored message sent again keeps its reply or forward state, unread.
TStoreTarget MessageStoreTarget(const TMessageEditorState &state, bool saveAsDraft, qint64 draftsFolderId,
                                int storedMark);

// To (1), Copy (2) and blind copy (3) in order, split at ";", each address trimmed and cut to 255
// characters; empty pieces add nothing.
std::vector<TMailRecipient> RecipientsOfFields(const QString &to, const QString &copy,
                                               const QString &blindCopy);

// A recipient field after a pick: each contact's first address, or else its second, appended
// unless blank or already in the text.
QString AppendPickedAddresses(const QString &text, const std::vector<std::pair<QString, QString>> &contacts);

// The macros of a message written in the window; "#TOADDR#" only for a single recipient.
TdmEmail::TMacroValues StoreMacroValues(const QString &subject, const QString &senderName,
                                        const QString &senderAddress, const QDateTime &now,
                                        const std::vector<TMailRecipient> &recipients);

// The document's HTML with its local pictures: those mayEmbed accepts become embedded pictures
// (their sources plain paths, which the store turns into its temporary-folder references), other
// local ones are dropped from the body; pictures from the web stay links.
struct TBodyWithPictures
{
    QString Html;
    std::vector<TMessageAttachment> Pictures;
};
TBodyWithPictures BodyWithPictures(const QTextDocument &document,
                                   const std::function<bool(const QString &path)> &mayEmbed);

// The local file a picture source names: a file: URL or an absolute path; empty otherwise.
QString LocalPictureFile(const QString &source);
