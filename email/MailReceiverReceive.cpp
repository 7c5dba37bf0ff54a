// The receive run of the send/receive window: each account's new mail fetched, put through
// the rules with their automatic answers and stored in batches.
#include "MailReceiverForm.h"

#include "AutoAnswer.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "Error.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MailOptions.h"
#include "MailParsing.h"
#include "MailRoutines.h"
#include "OptionValues.h"
#include "ServiceRoutines.h"
#include "SmtpLog.h"
#include "Translator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;
namespace mail = morvane::mail;

namespace {

morvane::db::Connection &db()
{
    return dmConnection->ADOConnection();
}

// A name of its own in the folder: "name[n].ext" for the n-th twin.
QString uniquePath(const QString &folder, const QString &name)
{
    // If a.txt is taken, the loop tries a[1].txt, then a[2].txt, until a name is free. Only the
    // last suffix is split off, so archive.tar.gz becomes archive.tar[1].gz, and a name without a
    // suffix gets the number at its end.
    QString path = QDir(folder).filePath(name);
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(u"%1[%2]%3"_s.arg(base).arg(n).arg(suffix));
    return path;
}

// Returns false when the file cannot be opened or takes fewer bytes than given; StoreReceived
// turns that into an exception. Opening for writing empties an existing file, which is why the
// path comes from uniquePath.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(data) == data.size();
}

} // namespace

// ---- Receiving ----

void TfrmMailReceiver::Receive()
{
    m_mode = Mode::Receiving;
    lblStatus->setText(msg(u"Receiving messages"_s));
    if (MailReceiverHost().SetStatusText)
        MailReceiverHost().SetStatusText(msg(u"Receiving messages"_s));
    LetMessagesRun();
    const qint64 incoming = dmEmail->GetSystemFolderId(scIncoming);
    const qint64 outgoing = dmEmail->GetSystemFolderId(scOutgoing);
    for (const TMailAccountSnapshot &account : tmpAccount) {
        // A click on Cancel only arrives while the message loop runs, so the loop gets a turn
        // right before the flag is tested. An account that merely fails returns normally, and the
        // next one is still tried.
        LetMessagesRun();
        if (m_cancelled)
            return;
        ReceiveAccount(account, incoming, outgoing);
        lblSubStatus->clear();
    }
}

// Runs one POP3 session as a sequence of waits: the session's signals fill local variables, and
// WaitUntil lets the message loop deliver them. The order is the listing, the choice of messages
// not yet known, one fetch call, then one event taken per message and stored in batches. A cancel
// sets m_cancelled, which keeps Receive from going on to the remaining accounts.
void TfrmMailReceiver::ReceiveAccount(const TMailAccountSnapshot &account, qint64 incomingFolder,
                                      qint64 outgoingFolder)
{
    QTreeWidgetItem *row =
        AddRow(account.Address + u" ("_s + msg(u"receiving"_s) + u')', msg(u"Connecting to server..."_s), 2);
    lblSubStatus->clear();
    // Image 2 doubles as the state "no error shown": an error sets 0 and keeps its text, and a row
    // still at 2 becomes Complete on whichever return is taken.
    const auto complete = qScopeGuard([&] {
        if (RowImage(row) == 2)
            SetRow(row, msg(u"Complete"_s), 2);
    });

    mail::Pop3Account pop3;
    pop3.host = account.Pop3Server;
    pop3.port = account.Pop3Port;
    pop3.security = mail::securityFromColumn(account.Pop3Security);
    pop3.userName = account.Pop3UserName;
    pop3.password = dmEmail->AccountPassword(account.Id, u"pop3password"_s);
    TMailTransport &transport =
        MailReceiverHost().Transport ? *MailReceiverHost().Transport : ProgramMailTransport();
    std::unique_ptr<TPop3Client> session = transport.CreatePop3(pop3);
    if (!session) {
        m_error = true;
        SetRow(row, Pop3ConnectErrorText(mail::Pop3Code::UnknownError), 0);
        AddErrorRow(msg(u"Mail receiving error"_s), Pop3ConnectErrorText(mail::Pop3Code::UnknownError));
        return;
    }
    m_pop3 = session.get();

    // What the session answered, in order.
    using Event = std::variant<mail::ReceivedMessage, std::pair<int, mail::MailResult>>;
    // Fetched messages and failures share one queue, because the loop below takes one entry per
    // requested number and has to see both kinds in order of arrival.
    std::deque<Event> events;
    std::optional<QList<mail::ServerMessage>> listing;
    std::optional<mail::MailResult> failure;
    bool fetchDone = false;
    bool done = false;
    std::optional<mail::MailResult> ended;
    // Stored messages of an account that deletes its mail keep their key until the server has
    // deleted them at QUIT: a run that dies in between leaves the next run to delete, not refetch.
    const bool keepOnServer = account.Pop3DeleteFlag != 1;
    // Keys of stored messages the server is asked to delete, from an earlier run as well as from
    // this one. They are forgotten only after the session has ended well.
    QStringList deletedKeys;
    int current = 0;
    // The handlers write to this method's locals by reference, so none may run after it returns.
    // The guard further down keeps that rule by waiting for finished.
    connect(session.get(), &TPop3Client::listed, this,
            [&](const QList<mail::ServerMessage> &messages, bool) { listing = messages; });
    connect(session.get(), &TPop3Client::failed, this, [&](const mail::MailResult &r) { failure = r; });
    connect(session.get(), &TPop3Client::messageFetched, this,
            [&](const mail::ReceivedMessage &m) { events.emplace_back(m); });
    connect(session.get(), &TPop3Client::messageFailed, this,
            [&](int number, const mail::MailResult &r) { events.emplace_back(std::make_pair(number, r)); });
    connect(session.get(), &TPop3Client::fetchDone, this, [&] { fetchDone = true; });
    connect(session.get(), &TPop3Client::receiving, this, [&](int number, qint64 bytes, qint64) {
        if (number == current)
            ReceiveProgress(bytes);
    });
    // A session that ends before it has listed or failed sets failure here; otherwise the first
    // wait after start would not end.
    connect(session.get(), &TPop3Client::finished, this, [&](const mail::MailResult &r) {
        done = true;
        ended = r;
        if (!listing && !failure)
            failure = r;
    });
    // Declared after the variables the handlers use, so that it runs while they still exist. A
    // session still open is cancelled or told to finish, and the wait lasts until it reports
    // finished.
    const auto end = qScopeGuard([&] {
        if (!done) {
            if (m_cancelled)
                session->cancel();
            else
                session->finish();
            WaitUntil([&] { return done; });
        }
        m_pop3 = nullptr;
        // Only an end with code 0 counts as the server having deleted the messages. After another
        // end the keys stay, and the next run finds them with IsMailReceived and asks for the
        // deletion again instead of storing a second copy.
        if (ended && ended->code == 0 && ended->ok() && !deletedKeys.isEmpty()) {
            try {
                dmEmail->ForgetReceivedMail(deletedKeys);
            } catch (const std::exception &e) {
                // The keys only stand for messages that are gone; the next run finds nothing to skip.
                qWarning("mail: the keys of deleted messages stay: %s", e.what());
            }
        }
    });

    session->start();
    WaitUntil([&] { return listing.has_value() || failure.has_value(); });
    if (!listing) {
        // A cancel is not an error: it sets the flag that makes Receive stop and leaves m_error
        // alone.
        if (failure->code == mail::Pop3Code::Cancelled || m_cancelled) {
            m_cancelled = true;
            return;
        }
        m_error = true;
        SetRow(row, Pop3ConnectErrorText(failure->code), 0);
        AddErrorRow(msg(u"Mail receiving error"_s), Pop3ConnectErrorText(failure->code));
        Progress->setValue(0);
        return;
    }

    SetRow(row, msg(u"Searching of new messages..."_s), 2);
    lblSubStatus->clear();
    QList<int> numbers;
    qint64 total = 0;
    for (const mail::ServerMessage &m : std::as_const(*listing)) {
        if (m.uid == u"-ERR"_s)
            continue;
        // The key is the account's address followed by the uid, just as StoreReceived builds it,
        // so the two must be changed together. The address keeps equal uids of two accounts apart.
        if (dmEmail->IsMailReceived(account.Address + m.uid)) {
            // Stored by a run that ended before the server deleted it.
            if (!keepOnServer) {
                session->handled(m.number, true);
                deletedKeys << account.Address + m.uid;
            }
            continue;
        }
        numbers << m.number;
        if (m.size >= 0)
            total += m.size;
    }
    // The bar counts bytes: sizes of 1000, -1 and 500 give a range of 0 to 1500, as a negative
    // size is left out. With no known size the range is 0 to 100, and a total beyond INT_MAX is
    // cut to it, since the bar takes an int.
    Progress->setRange(0, total >= 1 ? int(std::min<qint64>(total, INT_MAX)) : 100);
    Progress->setValue(0);
    m_progressBase = 0;
    // With nothing new, no fetch is asked for and the loop below does not run; the guard then
    // finishes the session, which still carries the deletions reported above.
    const int n = int(numbers.size());
    if (n > 0)
        session->fetch(numbers);
    // Messages that have arrived are stored together in one commit; the server hears of them (and
    // deletes them) only once that commit is done. Nothing else runs while the batch is open: the
    // message loop runs only between batches.
    std::optional<morvane::db::Transaction> batch;
    struct Handled
    {
        int number;
        bool done;   // stored or dropped by a rule
        QString key; // registered until the server deletes it
    };
    std::vector<Handled> inBatch;
    qint64 batchBytes = 0;
    // The commit must come first: if it throws, no message of the batch has been reported as
    // handled, so none is deleted from the server. A message dropped by a rule has done set and is
    // treated like a stored one, while a failed one is reported with false. With no open batch and
    // no entries the call does nothing.
    const auto commitBatch = [&] {
        if (batch) {
            batch->commit();
            batch.reset();
        }
        for (const Handled &h : inBatch) {
            session->handled(h.number, h.done && !keepOnServer);
            if (h.done && !h.key.isEmpty())
                deletedKeys << h.key;
        }
        if (!inBatch.empty())
            Notify();
        inBatch.clear();
        batchBytes = 0;
    };
    for (int i = 0; i < n; ++i) {
        current = numbers[i];
        // The batch ends when no message is waiting or when it is full by count or by bytes. If
        // three messages have arrived, they go into one batch; the fourth turn finds the queue
        // empty, commits them and only then lets the message loop run.
        if (events.empty() || int(inBatch.size()) >= kReceiveBatchSize || batchBytes >= kReceiveBatchBytes) {
            commitBatch();
            LetMessagesRun();
        }
        if (m_cancelled)
            break;
        const QString step =
            u"%1 %2 %3 %4"_s.arg(msg(u"Receiving message"_s)).arg(i + 1).arg(msg(u"of"_s)).arg(n);
        SetRow(row, step, 2);
        lblSubStatus->setText(step);
        // ReceiveProgress adds the current message's bytes to this base: with 1000 here and 500
        // bytes received, the bar goes to 1500 if its range allows.
        m_progressBase = Progress->value();
        // fetchDone and done are part of the condition because a session may stop before it has
        // answered for every number; the queue is then still empty and the next test leaves the
        // loop.
        if (events.empty())
            WaitUntil([&] { return !events.empty() || fetchDone || done || m_cancelled; });
        if (m_cancelled || events.empty())
            break;
        const Event event = std::move(events.front());
        events.pop_front();
        if (const auto *failed = std::get_if<std::pair<int, mail::MailResult>>(&event)) {
            // This break can leave stored messages in an open batch; the commitBatch after the
            // loop keeps them.
            if (failed->second.code == mail::FetchCode::Cancelled) {
                m_cancelled = true;
                break;
            }
            // The failed number does not enter inBatch, so handled is not called for it. The error
            // is also given to AddErrorRow, because the next message's step replaces the text of
            // this row.
            m_error = true;
            SetRow(row, Pop3FetchErrorText(failed->second.code), 0);
            AddErrorRow(msg(u"Mail receiving error"_s), Pop3FetchErrorText(failed->second.code));
            Progress->setValue(0);
            continue;
        }
        const auto &message = std::get<mail::ReceivedMessage>(event);
        if (!batch)
            batch.emplace(db());
        try {
            const bool stored = StoreReceived(account, message, incomingFolder, outgoingFolder);
            // The key is carried along only for a stored message that the server is to delete. It
            // is empty for a dropped message, which registered none, and for an account that keeps
            // its mail, whose keys must stay so that the next run skips those messages.
            inBatch.push_back(
                {message.number, true, stored && !keepOnServer ? account.Address + message.uid : QString()});
            batchBytes += message.size;
        } catch (const std::exception &e) {
            // The message's own writes are undone; the batch before it is kept, and the box comes
            // after its commit.
            inBatch.push_back({message.number, false, {}});
            commitBatch();
            m_error = true;
            SetRow(row, msg(u"Message saving error"_s), 0);
            Progress->setValue(0);
            AddErrorRow(msg(u"Error"_s), morvane::errorText(e));
            MessageDlgEx(msgFormat(u"msgMailMsgSaveError"_s, morvane::errorText(e)), mtWarning, {mbOK}, 0,
                         mbOK);
        }
        Progress->setValue(int(std::min<qint64>(m_progressBase + message.size, Progress->maximum())));
    }
    commitBatch();
    if (m_cancelled)
        return;
    if (n > 0) {
        const TMailOptions &options = MailOptions();
        if (options.UseNewMailAlarmFile && !options.NewMailAlarmFileName.trimmed().isEmpty() &&
            MailReceiverHost().PlaySound)
            MailReceiverHost().PlaySound(options.NewMailAlarmFileName, [](const QString &reason) {
                MessageDlgEx(msgFormat(u"msgCantPlayNewMessage"_s, reason), mtWarning, {mbOK}, 0, mbOK);
            });
        if (options.UseNewMailTrayToolTip && MailReceiverHost().ShowBalloon)
            MailReceiverHost().ShowBalloon(
                msg(u"Mail receiving"_s),
                u"%1 %2 %3"_s.arg(msg(u"Received"_s)).arg(n).arg(msg(u"new message(s)"_s)));
    }
}

void TfrmMailReceiver::ReceiveProgress(qint64 bytes)
{
    const qint64 now = MailReceiverHost().Milliseconds ? MailReceiverHost().Milliseconds() : [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    }();
    // Limits the updates to one per 300 ms: after one at 1000, a call at 1250 is ignored and one
    // at 1300 passes. Message ends do not depend on this, as ReceiveAccount sets the bar itself
    // after each stored message.
    if (std::abs(now - m_lastProgressTick) < 300)
        return;
    m_lastProgressTick = now;
    const qint64 position = std::min<qint64>(m_progressBase + bytes, Progress->maximum());
    lblStatus->setText(
        msg(u"Receiving messages"_s) + u" ("_s +
        u"%1 %2 %3 %4"_s.arg(position).arg(msg(u"of"_s)).arg(Progress->maximum()).arg(msg(u"bytes"_s)) +
        u')');
    Progress->setValue(int(position));
    if (isHidden() && MailReceiverHost().SetStatusProgress) {
        MailReceiverHost().SetStatusProgress(Progress->maximum(), int(position));
        if (MailReceiverHost().SetStatusText)
            MailReceiverHost().SetStatusText(msg(u"Receiving messages"_s));
    }
}

QStringList TfrmMailReceiver::OwnAddresses() const
{
    QStringList own;
    for (const TMailAccountSnapshot &a : tmpAccount)
        own << a.Address;
    if (!CurrentUserEmail.trimmed().isEmpty())
        own << CurrentUserEmail;
    return own;
}

bool TfrmMailReceiver::StoreReceived(const TMailAccountSnapshot &account,
                                     const mail::ReceivedMessage &message, qint64 incomingFolder,
                                     qint64 outgoingFolder)
{
    TMessageHeader header;
    header.MessageDate = Now();
    header.CreateDate = ParseMailDate(message.dateText, header.MessageDate);
    header.Account_id = account.Id;
    header.MessageType = mtIncoming;
    // The comparison ignores case, so Text and TEXT both give 127; every other content type, an
    // empty one included, gives 390.
    header.MessageStatus = message.contentType.compare(u"text"_s, Qt::CaseInsensitive) == 0 ? 127 : 390;
    header.Id = 0;
    header.Mark = 0;
    header.Priority = ParseMailPriority(message.priorityText);
    header.Charset = message.charset;
    header.ContentType = message.contentType;
    header.SenderName = message.senderName;
    header.SenderAddress = message.senderAddress;
    header.MessageSize = QString::number(message.size);
    header.Subject = message.subject;
    header.Content = message.body;
    header.Group_id = incomingFolder;
    header.Files = message.hasAttachments ? 1 : 0;
    // Registered for every account: one that deletes its mail drops the key once the server has.
    const QString key = message.uid == u"-ERR"_s ? QString() : account.Address + message.uid;

    std::vector<TMailRecipient> recipients;
    TReceivedMessageFacts facts;
    facts.AccountId = account.Id;
    facts.SenderAddress = message.senderAddress;
    facts.Subject = message.subject;
    facts.Body = message.body;
    // For the rules, kind 2 goes to the Copy list and any other kind to To, whereas the stored
    // recipient keeps its own kind.
    for (const mail::MailAddress &r : message.recipients) {
        recipients.push_back({r.kind, r.address});
        (r.kind == 2 ? facts.Copy : facts.To) << r.address;
    }

    // Each message's files in a folder of their own, so that two messages never share a name.
    std::vector<TMessageAttachment> attachments;
    if (!message.parts.isEmpty()) {
        // Account 3 and message 7 give mail-3-7. POP3 numbers start over with each session, so the
        // folder may still hold files of an earlier run; uniquePath then numbers the new ones.
        const QString folder = TempFolder() + u"mail-%1-%2"_s.arg(account.Id).arg(message.number);
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const mail::ReceivedPart &part : message.parts) {
            QString name = part.fileName;
            name.remove(u'\r').remove(u'\n').remove(u'\t');
            // Line breaks and tabs are gone by now, so a name made only of them is empty here. The
            // name ../a.txt contains a slash and is written as attachment; a second such part
            // becomes attachment[1].
            if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'/'))
                name = u"attachment"_s;
            const QString path = uniquePath(folder, name);
            if (!writeFile(path, part.data))
                throw morvane::Error(msgFormat(u"msgMailPartNotWritten"_s, path));
            TMessageAttachment a;
            a.Kind = part.kind == 1 ? 1 : 0;
            // An inner part is known by its content id, which the forward needs to find its
            // references in the body. Other parts take the name they got on disk, so a numbered
            // twin keeps its number.
            a.Name = part.kind == 1 ? part.contentId : QFileInfo(path).fileName();
            a.Path = path;
            attachments.push_back(a);
        }
    }

    // The rules run before the transaction opens, so a dropped message stores nothing, not even
    // its key.
    const TRuleOutcome outcome = EvaluateMailRules(tmpRule, facts);
    if (outcome.Action == TRuleOutcome::Drop)
        return false;
    // The message and its automatic answers are stored together or not at all.
    morvane::db::Transaction transaction(db());
    header.Group_id = incomingFolder;
    if (outcome.Action == TRuleOutcome::StoreInFolder) {
        // A rule's folder that has gone since keeps the message in the incoming folder.
        const bool exists =
            db().scalar(u"SELECT COUNT(*) FROM xr_mailgroup WHERE id = :id"_s, {{u"id"_s, outcome.FolderId}})
                .toLongLong() > 0;
        if (exists)
            header.Group_id = outcome.FolderId;
    }
    dmEmail->SaveMessage(header, attachments, recipients, key);
    StoreAutomaticAnswers(account, message, header, attachments, outcome, outgoingFolder);
    transaction.commit();
    return true;
}

void TfrmMailReceiver::StoreAutomaticAnswers(const TMailAccountSnapshot &account,
                                             const mail::ReceivedMessage &message,
                                             const TMessageHeader &received,
                                             const std::vector<TMessageAttachment> &parts,
                                             const TRuleOutcome &outcome, qint64 outgoingFolder)
{
    const TAutoAnswerFacts facts{message.autoSubmitted, message.precedence, message.nullReturnPath,
                                 message.senderAddress};
    // Builds the fields that replies and forwards share, in a fresh header for each call so that
    // nothing carries over from one answer to the next. The callers add mark, subject, content and
    // files.
    const auto answer = [&] {
        TMessageHeader h;
        h.MessageDate = Now();
        h.CreateDate = received.CreateDate;
        h.Group_id = outgoingFolder;
        h.Account_id = account.Id;
        h.MessageType = mtOutgoing;
        h.MessageStatus = 390;
        h.Priority = 0;
        h.Charset = u"Windows-1251"_s;
        h.ContentType = u"multipart"_s;
        h.SenderName = account.SenderName;
        h.SenderAddress = account.Address;
        h.AutoSubmitted = true;
        return h;
    };
    // The reply check also gets the user's own addresses, and a refusal here does not prevent the
    // forwards below. Each template id yields its own reply, so two ids put two messages into the
    // outgoing folder.
    if (MayReplyAutomatically(facts, OwnAddresses()))
        for (qint64 templateId : outcome.ReplyTemplateIds) {
            TMessageHeader h = answer();
            h.Mark = 3;
            h.Subject = u"RE: "_s + message.subject;
            // A template that no longer exists gives no row; the reply is then stored with an
            // empty HTML body and without pictures.
            const auto content = db().query(u"SELECT Content FROM xr_MailMessageTemplate WHERE id = :id"_s,
                                            {{u"id"_s, templateId}});
            h.Content = content.rows.empty() ? u"<HTML><BODY></BODY></HTML>"_s
                                             : content.value(0, u"Content"_s).toString();
            h.Files = 0;
            // The template's pictures go with its body; its files do not.
            QStringList pictures;
            if (!content.rows.empty())
                dmEmail->ExtractTemplateParts(templateId, nullptr, &pictures);
            std::vector<TMessageAttachment> inner;
            for (const QString &picture : std::as_const(pictures))
                inner.push_back({1, QFileInfo(picture).fileName(), picture, 0});
            dmEmail->SaveMessage(h, inner, {{1, message.senderAddress}}, {});
        }
    if (!MayForwardAutomatically(facts))
        return;
    for (const QStringList &addresses : outcome.Forwards) {
        TMessageHeader h = answer();
        h.Mark = 5;
        h.Subject = u"FW: "_s + message.subject;
        QString body = message.body;
        // A part with content id img1 that was written as logo.png has its references in the body
        // changed to kTempPathMacro followed by logo.png, the form OutgoingFromQueue uses for
        // pictures. Parts without a content id are passed over.
        for (const TMessageAttachment &a : parts)
            if (a.Kind == 1 && !a.Name.isEmpty())
                body =
                    ReplaceContentIdReferences(body, a.Name, kTempPathMacro + QFileInfo(a.Path).fileName());
        h.Content = body;
        h.Files = received.Files;
        std::vector<TMailRecipient> to;
        for (const QString &address : addresses)
            to.push_back({1, address});
        // The forward stores its own copy of the files.
        dmEmail->SaveMessage(h, parts, to, {});
    }
}
