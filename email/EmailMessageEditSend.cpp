// The message window's Send, its question on closing, and the store both lead to.
#include "EmailMessageEdit.h"

#include "ConnectionDataModule.h"
#include "DictionaryTemplate.h"
#include "EmailDataModule.h"
#include "Error.h"
#include "HtmlEditor.h"
#include "LocalizedDialogs.h"
#include "MailWindowRoutines.h"
#include "MainDataModule.h"
#include "MessageEditStore.h"
#include "ModalResult.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTextDocument>

#include "DataGrid.h"

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

constexpr int kContactsDictionary = 14;

void warn(const QString &key)
{
    MessageDlgEx(msg(key), mtWarning, {mbOK}, 0, mbOK);
}

morvane::db::Connection &db()
{
    return dmConnection->ADOConnection();
}

// The contacts dictionary in pick mode with several rows: each picked contact's two addresses.
std::optional<std::vector<std::pair<QString, QString>>> pickContacts()
{
    // The lookups are refreshed before the dictionary opens, provided the main data module exists.
    if (dmMain)
        dmMain->RefreshLookups();
    const int picked = PickDictionaryRecord(kContactsDictionary, nullptr, {}, {}, true, true, false, 0);
    std::optional<std::vector<std::pair<QString, QString>>> out;
    morvane::grid::DataGrid *grid = LastDictionaryGrid.data();
    // The result stays nullopt unless a row was picked and the grid still has an open data set.
    // PickRecipients then leaves its field alone.
    if (picked >= 1 && grid && grid->dataSet() && grid->dataSet()->isActive()) {
        const morvane::db::DataSet &list = *grid->dataSet();
        const morvane::db::Field *first = list.findField(u"EMailAddress1"_s);
        const morvane::db::Field *second = list.findField(u"EMailAddress2"_s);
        QModelIndexList nodes;
        // Selected rows win. With none selected, the focused row alone counts as the pick.
        if (grid->selectedCount() > 0)
            nodes = grid->selectedNodes();
        else if (grid->focusedNode().isValid())
            nodes << grid->focusedNode();
        // From here the result is engaged even if no row follows, so an empty list is distinct
        // from nothing picked.
        out.emplace();
        // One node may stand for several source rows, so each is expanded. A missing address
        // column yields an empty string, which keeps first and second addresses in their places in
        // the pair.
        for (const QModelIndex &node : nodes)
            for (const int row : grid->sourceRowsUnder(node))
                out->emplace_back(first ? list.valueAt(row, first->index()).toString() : QString(),
                                  second ? list.valueAt(row, second->index()).toString() : QString());
    }
    // This comes after the loop because the addresses have by then been copied into the result and
    // the list is no longer read.
    if (TdictTemplate *window = DictionaryWindow(kContactsDictionary))
        window->dsMain->setEnabled(false);
    return out;
}

// Restores the cursor however the store ends.
struct TWaitCursor
{
    // Qt stacks override cursors, so each set needs exactly one restore. The destructor supplies
    // it on early returns and exceptions too.
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// The host's picker takes precedence over the contacts dictionary. Picked addresses are added to
// the text already in the field, and nullopt leaves that text untouched.
void TfrmEmailMessageEdit::PickRecipients(QComboBox *field)
{
    const auto picked = MessageEditHost().PickContacts ? MessageEditHost().PickContacts() : pickContacts();
    if (!picked)
        return;
    field->setEditText(AppendPickedAddresses(field->currentText(), *picked));
}

// Checks attachments, account and recipients in that order, and stores nothing itself. It raises
// SendRequested and closes the window; closeRequested reads that flag to store without asking.
void TfrmEmailMessageEdit::Send()
{
    if (m_viewer && !m_viewer->CheckNewAttachments())
        return;
    if (cbAccount->currentIndex() < 0 || AccountId <= 0) {
        warn(u"msgNeedToDefineAccount"_s);
        return;
    }
    for (QComboBox *edit : {edtTo, edtCopy, edtBcc})
        edit->setEditText(edit->currentText().replace(u',', u';'));
    // A field of separators alone names nobody either.
    if (RecipientsOfFields(To(), Copy(), BlindCopy()).empty()) {
        warn(u"msgNeedToDefineRecipients"_s);
        return;
    }
    SendRequested = true;
    close();
}

// Returns true when the window may close. A failed check or store returns false and keeps the
// window open with the text intact.
bool TfrmEmailMessageEdit::closeRequested()
{
    const auto stored = [this] {
        if (MessageEditHost().MessageStored)
            MessageEditHost().MessageStored();
        return true;
    };
    if (SendRequested) {
        if ((!m_viewer || m_viewer->CheckNewAttachments()) && StoreMessage())
            return stored();
        // Without this reset, a later ordinary close would send the message instead of asking
        // about a draft.
        SendRequested = false;
        return false;
    }
    // A message that is only being read closes without a question. Passing this test also means a
    // viewer exists, which is why m_viewer is used below without a null check.
    if (!Editable())
        return true;
    const int answer =
        MessageDlgEx(msg(u"msgSaveMailMessage"_s), mtConfirmation, {mbYes, mbNo, mbCancel}, 0, mbYes);
    if (answer == mrNo)
        return true;
    if (answer != mrYes || !m_viewer->CheckNewAttachments())
        return false;
    // The flag must be set before the store, because the store target is chosen from it. It is
    // cleared again on failure so that a following Send is not filed as a draft.
    SaveAsDraft = true;
    if (StoreMessage())
        return stored();
    SaveAsDraft = false;
    return false;
}

// Decides whether a local picture named in the body may go into the mail. Pictures recorded in
// m_insertedPictures pass at once; others must match a stored picture byte for byte.
bool TfrmEmailMessageEdit::mayEmbed(const QString &path)
{
    if (m_insertedPictures.contains(QFileInfo(path).absoluteFilePath()))
        return true;
    // Otherwise only a picture already stored: one of the message this window was opened from, or
    // of a template the user sees (a new message's signature). Any other local file a quoted body
    // names stays out of the mail.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // The size narrows the rows in SQL, then the contents are compared here. The parameters are
    // taken by value, so adding Size does not alter the caller's set.
    const auto stored = [&](QString sql, morvane::db::Params params) {
        params.insert(u"Size"_s, qint64(bytes.size()));
        const auto rows = db().query(sql, params);
        for (std::size_t i = 0; i < rows.rows.size(); ++i)
            if (rows.rows[i][0].toByteArray() == bytes)
                return true;
        return false;
    };
    if (m_state.SourceMessageId > 0) {
        QString sql = u"SELECT filecontent FROM xr_MailMessagePart WHERE message_id = :M AND isinner = 1 AND "
                      u"FileSize = :Size"_s;
        morvane::db::Params params{{u"M"_s, m_state.SourceMessageId}};
        // Users other than administrators match only against messages they are allowed to read, so
        // the condition and its Contact_id parameter are added together.
        if (!CurrentUserIsAdmin) {
            sql += u" AND message_id IN (SELECT xr_MailMessage.id FROM xr_MailMessage WHERE "_s +
                   TdmEmail::ReadableMessageCondition() + u')';
            params.insert(u"Contact_id"_s, CurrentUserId);
        }
        if (stored(sql, params))
            return true;
    }
    // A template with no IsPrivate value counts as shared. A private one counts only for its
    // owner, administrators included.
    return stored(u"SELECT p.FileContent FROM xr_MailMessageTemplatePart p JOIN xr_MailMessageTemplate t ON "
                  u"t.id = p.Template_id WHERE p.IsInner = 1 AND p.FileSize = :Size AND "
                  u"(t.IsPrivate = 0 OR t.IsPrivate IS NULL OR t.Owner_id = :Contact_id)"_s,
                  {{u"Contact_id"_s, CurrentUserId}});
}

bool TfrmEmailMessageEdit::StoreMessage()
{
    if (!storeWithWaitCursor())
        return false;
    // By now the message is committed and the wait cursor restored, so sending starts from a
    // finished store.
    if (const auto account = dmEmail->GetDefaultAccount(); account && account->SendAtOnce)
        StartSendReceive(true, false, true);
    return true;
}

// Works in a fixed order: body text, target, header, pictures and files, macros, then the
// database. m_state changes only after the commit, so a failed attempt can be repeated from the
// same state.
bool TfrmEmailMessageEdit::storeWithWaitCursor()
{
    const TWaitCursor wait;
    THtmlEditor *editor = m_viewer ? m_viewer->HtmlEditor() : nullptr;
    // The source page's text is the body while it shows.
    if (editor && m_page == 1)
        editor->setHtml(m_viewer->SourceText());

    int storedMark = 0;
    if (m_state.OpenedStored && m_state.StoredMessageId > 0)
        storedMark = db().scalar(u"SELECT mark FROM xr_MailMessage WHERE id = :id"_s,
                                 {{u"id"_s, m_state.StoredMessageId}})
                         .toInt();
    const TStoreTarget target =
        MessageStoreTarget(m_state, SaveAsDraft, dmEmail->GetSystemFolderId(scDrafts), storedMark);

    const QDateTime now = QDateTime::currentDateTime();
    TMessageHeader header;
    header.MessageDate = now;
    header.CreateDate = now;
    header.Account_id = AccountId;
    header.Group_id = dmEmail->GetSystemFolderId(target.SysCode);
    header.MessageType = mtOutgoing;
    header.MessageStatus = 390;
    // The id kept from an earlier store is passed on, so storing again from this window refers to
    // the same message.
    header.Id = m_state.StoredMessageId;
    header.Mark = target.Mark;
    header.Priority = actHighPriority->isChecked() ? 1 : actLowPriority->isChecked() ? 5 : 3;
    header.Charset = u"Windows-1251"_s;
    header.ContentType = u"multipart"_s;
    header.SenderName = SenderName;
    header.SenderAddress = SenderAddress;
    header.Subject = edtSubject->text().trimmed();

    const std::vector<TMailRecipient> recipients = RecipientsOfFields(To(), Copy(), BlindCopy());
    std::vector<TMessageAttachment> attachments;
    QString content;
    if (editor) {
        TBodyWithPictures body =
            BodyWithPictures(*editor->document(), [this](const QString &path) { return mayEmbed(path); });
        content = body.Html;
        attachments = std::move(body.Pictures);
    }
    const std::vector<TContentAttachment> files =
        m_viewer ? m_viewer->Attachments() : std::vector<TContentAttachment>();
    for (const TContentAttachment &file : files)
        attachments.push_back(
            {0, QFileInfo(file.Path).fileName(), file.Path, file.StoredId > 0 ? file.StoredId : 0});
    // Only attached files count here. A body with two embedded pictures and no files gives 0,
    // although attachments holds two entries.
    header.Files = files.empty() ? 0 : 1;

    const TdmEmail::TMacroValues macros =
        StoreMacroValues(header.Subject, SenderName, SenderAddress, now, recipients);
    // Expansion works on content in place and runs before the transaction, so stopping here leaves
    // the database untouched.
    if (!dmEmail->ExpandMacros(content, &macros, true))
        return false;
    header.Content = content;

    qint64 id = 0;
    try {
        // The message and the mark on its source are committed together; an error in either skips
        // the commit.
        morvane::db::Transaction transaction(db());
        id = dmEmail->SaveMessage(header, attachments, recipients, {});
        // The answered message shows its answer once there is one.
        const int answeredMark = m_state.Mode == emForward ? 6 : 4;
        // The range test relies on the reply modes and emForward being adjacent in the enum. A
        // forward marks the source 6, the other modes in the range 4.
        if (m_state.Mode >= emReply && m_state.Mode <= emForward && m_state.SourceMessageId > 0)
            db().exec(u"UPDATE xr_MailMessage SET mark = :mark WHERE id = :id"_s,
                      {{u"mark"_s, answeredMark}, {u"id"_s, m_state.SourceMessageId}});
        transaction.commit();
    } catch (const morvane::Error &e) {
        MessageDlgEx(e.message(), mtError, {mbOK}, 0, mbOK);
        return false;
    }
    m_state.StoredMessageId = id;
    m_state.Mark = target.Mark;
    m_state.OpenedStored = target.OpenedStored;
    return true;
}
