/*
 * Opens message windows for new, stored, answered and forwarded mail, and starts the send/receive
 * window. OpenMessageEditor makes a window through the registered factory and makes it the current
 * one; FillRecipientEdits and QuoteAnsweredMessage then work on that current window and on the
 * stored message kept beside it. The order of these steps matters, since the quoted header is
 * built from recipient fields that an answer clears afterwards. Windows stay listed until
 * ForgetMessageEditor is called for them.
 */
#include "MailWindowRoutines.h"

#include "AutoAnswer.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "EmailDataModule.h"
#include "LocalizedDialogs.h"
#include "MailReceiverForm.h"
#include "MessageEditorHost.h"
#include "MessageQuote.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QWidget>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

// These pointers are not owned here; nothing in this unit deletes a factory or a window.
IMailWindowFactory *s_windows = nullptr;
IMessageEditorWindow *s_current = nullptr;
QList<IMessageEditorWindow *> s_open;

morvane::db::Connection &db()
{
    return dmConnection->ADOConnection();
}

// A stored message as the windows read it; empty fields when it is gone or the user has no read
// right on it (a linked message of another owner opens when he has).
struct TStoredMessage
{
    bool Found = false;
    qint64 FolderId = -1;
    int Type = 0;
    qint64 AccountId = 0;
    int Priority = 3;
    QString Subject;
    QString SenderName;
    QString SenderAddress;
    QDateTime MessageDate;
};

TStoredMessage readStoredMessage(qint64 messageId)
{
    QString sql =
        u"SELECT group_id, messagetype, account_id, priority, messagesubject, sendername, senderaddress, "
        u"messagedate FROM xr_MailMessage WHERE xr_MailMessage.id = :id"_s;
    morvane::db::Params params{{u"id"_s, messageId}};
    // An administrator reads any message; for others the right is part of the query, so a
    // forbidden message looks just like a missing one.
    if (!CurrentUserIsAdmin) {
        sql += u" AND "_s + TdmEmail::MessageReadRightCondition();
        params.insert(u"Contact_id"_s, CurrentUserId);
    }
    const auto rows = db().query(sql, params);
    TStoredMessage m;
    if (rows.rows.empty())
        return m;
    m.Found = true;
    // A null folder would convert to 0, so it is mapped to -1, the value that stands for no
    // folder.
    m.FolderId = rows.value(0, u"group_id"_s).isNull() ? -1 : rows.value(0, u"group_id"_s).toLongLong();
    m.Type = rows.value(0, u"messagetype"_s).toInt();
    m.AccountId = rows.value(0, u"account_id"_s).toLongLong();
    m.Priority = rows.value(0, u"priority"_s).toInt();
    m.Subject = rows.value(0, u"messagesubject"_s).toString();
    m.SenderName = rows.value(0, u"sendername"_s).toString();
    m.SenderAddress = rows.value(0, u"senderaddress"_s).toString();
    m.MessageDate = rows.value(0, u"messagedate"_s).toDateTime();
    return m;
}

QString trimTrailingSemicolons(QString text)
{
    while (text.endsWith(u';'))
        text.chop(1);
    return text;
}

// The stored message the current window answers, kept for its quoted header.
TStoredMessage s_answered;

} // namespace

IMailWindowFactory *MailWindows()
{
    return s_windows;
}

void SetMailWindows(IMailWindowFactory *factory)
{
    s_windows = factory;
}

IMessageEditorWindow *CurrentMessageEditor()
{
    return s_current;
}

void ForgetMessageEditor(IMessageEditorWindow *window)
{
    // No other open window moves up to be the current one. Call this before a window is destroyed,
    // or both the current pointer and the list would keep a dead address.
    if (s_current == window)
        s_current = nullptr;
    s_open.removeAll(window);
}

const QList<IMessageEditorWindow *> &OpenMessageEditors()
{
    // This is the live list: it changes as windows open and are forgotten, so a loop that closes
    // windows needs a copy.
    return s_open;
}

void StartSendReceive(bool silent, bool receive, bool send)
{
    // The accounts have to be open before the check for an empty account list further down.
    if (!dmEmail->cdAccount->isActive())
        dmEmail->OpenAccounts();
    if (!dmEmail->cdMailRules->isActive())
        dmEmail->OpenRules();
    // One send/receive window serves at a time: while it exists no second one is made, and a
    // silent call leaves it as it is.
    if (frmMailReceiver) {
        // The run that works takes the new send on before it ends.
        if (send && !frmMailReceiver->Finished())
            frmMailReceiver->RequestSend();
        if (!silent) {
            frmMailReceiver->show();
            frmMailReceiver->raise();
        }
        return;
    }
    if (dmEmail->cdAccount->isEmpty()) {
        if (!silent)
            MessageDlgEx(msg(u"msgNoAccountsForUser"_s), mtInformation, {mbOK}, 0, mbOK);
        return;
    }
    // Both system folders must exist before a run starts; without them the call ends with no
    // message, even when it is not silent.
    if (dmEmail->GetSystemFolderId(scIncoming) < 0 || dmEmail->GetSystemFolderId(scOutgoing) < 0)
        return;
    auto *window = new TfrmMailReceiver(receive, send);
    if (!silent)
        window->show();
}

void FillRecipientEdits(qint64 messageId)
{
    IMessageEditorWindow *window = s_current;
    if (!window)
        return;
    QString lists[3] = {window->To(), window->Copy(), window->BlindCopy()};
    // The check applies the read right, so the recipients of a message the user may not read are
    // not listed.
    if (readStoredMessage(messageId).Found) {
        const auto rows = db().query(u"SELECT recipttype, emailaddress FROM xr_MailMessageRecipient "
                                     u"WHERE mailmessage_id = :M ORDER BY id"_s,
                                     {{u"M"_s, messageId}});
        for (std::size_t i = 0; i < rows.rows.size(); ++i) {
            // Types 1, 2 and 3 are To, Copy and BlindCopy, and the range check guards the array
            // index. With empty fields, rows (1, a@x), (2, b@x), (1, c@x) give To "a@x;c@x" and
            // Copy "b@x".
            const int kind = rows.value(i, u"recipttype"_s).toInt();
            if (kind >= 1 && kind <= 3)
                lists[kind - 1] += rows.value(i, u"emailaddress"_s).toString() + u';';
        }
    }
    window->SetTo(trimTrailingSemicolons(lists[0]));
    window->SetCopy(trimTrailingSemicolons(lists[1]));
    window->SetBlindCopy(trimTrailingSemicolons(lists[2]));
}

void QuoteAnsweredMessage()
{
    IMessageEditorWindow *window = s_current;
    if (!window || !window->Viewer())
        return;
    IMessageContentFrame *viewer = window->Viewer();
    // To and Copy are taken from the window's fields, which at this point must still hold the
    // recipients of the answered message.
    const TAnsweredMessage answered{s_answered.SenderName, s_answered.SenderAddress, s_answered.MessageDate,
                                    window->To(),          window->Copy(),           s_answered.Subject};
    viewer->SetBodyHtml(QuotedHeaderHtml(answered) + viewer->BodyHtml());
}

void ShowMessageContent(IMessageContentFrame *&frame, QWidget *grid, QWidget *panel, bool prepareFiles,
                        bool readOnly, qint64 messageId)
{
    // The frame is made once and stays in the caller's pointer. Read-only state and owner are set
    // only then, so a later call with another readOnly does not change them.
    if (!frame) {
        if (!s_windows)
            return;
        frame = s_windows->CreateContentFrame(panel);
        if (!frame)
            return;
        frame->SetReadOnly(readOnly);
        if (IMessageEditorWindow *owner = s_windows->EditorOfPanel(panel))
            frame->SetOwnerWindow(owner);
    }
    frame->ShowContentPage();
    frame->ShowMessage(messageId, grid, prepareFiles);
    if (grid)
        grid->setFocus();
}

IMessageEditorWindow *OpenMessageEditor(qint64 messageId, qint64 templateId, bool readOnly, int mode,
                                        bool modal)
{
    if (!s_windows)
        return nullptr;
    IMessageEditorWindow *window = s_windows->CreateMessageEditor();
    if (!window)
        return nullptr;
    // This must come before the recipients and the quote are filled in, because those functions
    // take the current window and no argument for it.
    s_current = window;
    // Removing first keeps a window in the list once, even if the factory hands out the same one
    // again.
    s_open.removeAll(window);
    s_open << window;
    TMessageEditorState &state = window->State();
    state.OpenedStored = false;
    // The window stores by its mode: an answer marks the message it answers.
    state.Mode = messageId == 0 ? emOpen : mode;
    // A reference to the window's own slot: ShowMessageContent puts the new frame there, and the
    // window sees it too.
    IMessageContentFrame *&viewer = window->Viewer();
    if (messageId == 0) {
        state.StoredMessageId = 0;
        state.Mark = 0;
        ShowMessageContent(viewer, nullptr, window->MessagePanel(), false, readOnly, 0);
        // The template comes after the empty message, which would otherwise replace it in the
        // viewer.
        if (viewer && templateId > 0)
            viewer->ShowTemplate(templateId);
        state.StoredFolderId = -1;
        state.MessageType = mtOutgoing;
        QString subject;
        // A template without a subject leaves the window's subject as it is.
        if (templateId > 0 && dmEmail->GetTemplateSubject(templateId, subject) && !subject.isEmpty())
            window->SetSubject(subject);
    } else {
        s_answered = readStoredMessage(messageId);
        // A message the user may not read opens as an empty one.
        const qint64 shownId = s_answered.Found ? messageId : 0;
        state.StoredFolderId = s_answered.FolderId;
        state.MessageType = s_answered.Type;
        state.SourceMessageId = messageId;
        // Any other priority, such as the usual 3, leaves the window at its own setting.
        if (s_answered.Priority == 1 || s_answered.Priority == 5)
            window->SetPriority(s_answered.Priority);
        // A received body never hands a local file to the answer built from it.
        const auto cleanBody = [&viewer] {
            if (viewer)
                viewer->SetBodyHtml(NeutraliseFileUrls(viewer->BodyHtml()));
        };
        switch (mode) {
        case emReply:
        case emReplyAll: {
            // The original recipients are filled in just for the quoted header and are overwritten
            // below. The body is cleaned before the header goes in front of it.
            FillRecipientEdits(messageId);
            ShowMessageContent(viewer, nullptr, window->MessagePanel(), false, false, shownId);
            cleanBody();
            QuoteAnsweredMessage();
            if (viewer)
                viewer->ClearAttachments();
            // Copy is saved before it is cleared. With sender a@x and copy b@x, emReplyAll gives
            // To "a@x;b@x" and emReply gives "a@x".
            const QString copy = window->Copy();
            window->SetCopy({});
            window->SetBlindCopy({});
            window->SetTo(mode == emReplyAll && !copy.isEmpty() ? s_answered.SenderAddress + u';' + copy
                                                                : s_answered.SenderAddress);
            window->SetSubject(u"RE: "_s + s_answered.Subject);
            state.PreselectAccountId = s_answered.AccountId;
            state.Mark = 3;
            // Zero makes the answer a message of its own; the one it answers stays known through
            // SourceMessageId.
            state.StoredMessageId = 0;
            break;
        }
        case emForward:
            FillRecipientEdits(messageId);
            // Unlike a reply, a forward asks for the files to be prepared, since its attachments
            // go along.
            ShowMessageContent(viewer, nullptr, window->MessagePanel(), true, false, shownId);
            cleanBody();
            QuoteAnsweredMessage();
            window->SetTo({});
            // The attachments drop the stored ids they had in the source message, in line with
            // StoredMessageId being 0 for the forward.
            if (viewer)
                for (int i = 0; i < viewer->AttachmentCount(); ++i)
                    viewer->SetAttachmentStoredId(i, u"0"_s);
            window->SetSubject(u"FW: "_s + s_answered.Subject);
            window->SetCopy({});
            window->SetBlindCopy({});
            state.Mark = 5;
            state.StoredMessageId = 0;
            break;
        default:
            FillRecipientEdits(messageId);
            window->SetSubject(s_answered.Subject);
            // Only this branch sets the flag and keeps the message's id, so the window stands for
            // the stored message itself.
            state.OpenedStored = true;
            ShowMessageContent(viewer, nullptr, window->MessagePanel(), false, readOnly, shownId);
            state.StoredMessageId = messageId;
            break;
        }
    }
    // The search up the panel's parents may have found no owner, so it is set here in every mode.
    if (viewer)
        viewer->SetOwnerWindow(window);
    // The window is shown last, when its fields, state and viewer are complete.
    window->ShowWindow(modal);
    return window;
}
