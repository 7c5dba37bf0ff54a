// The send run of the send/receive window: each account's queue in one session, marked sent
// as it goes, with the SMTP log.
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

// Used when the content of a queued message is null; an empty but non-null content is sent as it
// is.
const QString emptyDocument =
    u"<HTML><STYLE>body {font-family:Arial;font-size: 10pt;color: black;background-color: #FFFFFF} P "
    u"{margin-top: 0;margin-bottom: 0;}</STYLE><BODY></BODY></HTML>"_s;

QString parenthesised(const QString &text)
{
    return u" ("_s + text + u')';
}

} // namespace

// ---- Sending ----

void TfrmMailReceiver::Send()
{
    m_mode = Mode::Sending;
    lblStatus->setText(msg(u"Sending messages"_s));
    if (MailReceiverHost().SetStatusText)
        MailReceiverHost().SetStatusText(msg(u"Sending messages"_s));
    QString logs = MailReceiverHost().LogsFolder;
    if (logs.isEmpty())
        logs = ProgramFolder() + u"Logs"_s;
    TSmtpLog log(logs);
    log.Start(Now());
    // The guard closes the log on every return, the cancel inside the loop included, so that
    // Finish pairs with Start.
    const auto finish = qScopeGuard([&] { log.Finish(Now()); });
    const qint64 outgoing = dmEmail->GetSystemFolderId(scOutgoing);
    const qint64 sent = dmEmail->GetSystemFolderId(scSent);
    for (const TMailAccountSnapshot &account : tmpAccount) {
        LetMessagesRun();
        if (m_cancelled) {
            Progress->setValue(0);
            return;
        }
        SendAccount(account, outgoing, sent, log);
        lblSubStatus->clear();
    }
}

// Builds the message from the current record of cdDeliveryList, so the caller must have placed the
// cursor on the wanted row; SendAccount does so with locate. The sender comes from the account
// snapshot, while parts, recipients and the automatic flag are read from the database by the
// message's id.
morvane::mail::OutgoingMessage TfrmMailReceiver::OutgoingFromQueue(const TMailAccountSnapshot &account)
{
    const morvane::db::DataSet &queue = *dmEmail->cdDeliveryList;
    mail::OutgoingMessage message;
    message.id = queue.field(u"id"_s).value().toLongLong();
    message.senderName = account.SenderName;
    message.senderAddress = account.Address;
    message.subject = queue.field(u"messagesubject"_s).asString();
    message.priority = queue.field(u"priority"_s).asInteger();
    const QVariant content = queue.field(u"content"_s).value();
    message.html = content.isNull() ? emptyDocument : content.toString();
    message.autoSubmitted = db().scalar(u"SELECT COUNT(*) FROM xr_MailAutoSubmitted WHERE Message_id = :M"_s,
                                        {{u"M"_s, message.id}})
                                .toLongLong() > 0;
    const QString temp = TempFolder();
    const auto parts = db().query(u"SELECT filename, filecontent, isinner FROM xr_MailMessagePart "
                                  u"WHERE message_id = :M ORDER BY id"_s,
                                  {{u"M"_s, message.id}});
    for (std::size_t i = 0; i < parts.rows.size(); ++i) {
        mail::OutgoingPart part;
        // Only the last component of a stored name goes out as the file name: docs/plan.pdf
        // becomes plan.pdf.
        part.fileName = QFileInfo(parts.value(i, u"filename"_s).toString()).fileName();
        part.data = parts.value(i, u"filecontent"_s).toByteArray();
        if (parts.value(i, u"isinner"_s).toInt() == 1) {
            // The reference is the macro followed by the stored name. The loop below rewrites the
            // temporary folder followed by logo.png to this form, so that both spellings in a body
            // lead to one part.
            part.reference = kTempPathMacro + parts.value(i, u"filename"_s).toString();
            message.pictures << part;
        } else {
            message.attachments << part;
        }
    }
    // A picture the body names by the temporary folder itself is the same part.
    for (const mail::OutgoingPart &picture : std::as_const(message.pictures))
        message.html.replace(temp + picture.fileName, picture.reference);
    const auto recipients = db().query(u"SELECT recipttype, emailaddress FROM xr_MailMessageRecipient "
                                       u"WHERE mailmessage_id = :M ORDER BY id"_s,
                                       {{u"M"_s, message.id}});
    for (std::size_t i = 0; i < recipients.rows.size(); ++i) {
        // Blank addresses are left out, so the message can have fewer recipients than there are
        // rows, or none.
        const QString address = recipients.value(i, u"emailaddress"_s).toString().trimmed();
        if (!address.isEmpty())
            message.recipients << mail::MailAddress{recipients.value(i, u"recipttype"_s).toInt(), address};
    }
    // The date is that of this sending attempt, not of the queueing; a message tried again gets a
    // new one.
    message.date = Now();
    return message;
}

// Works through one account's queue in a single SMTP session, turning its signals into waits as
// ReceiveAccount does. A failed connection ends this account only, and the next account is still
// tried. A cancel sets m_cancelled, at which Send returns before the next account.
void TfrmMailReceiver::SendAccount(const TMailAccountSnapshot &account, qint64 outgoingFolder,
                                   qint64 sentFolder, TSmtpLog &log)
{
    QTreeWidgetItem *row =
        AddRow(account.Address + parenthesised(msg(u"sending"_s)), msg(u"Connecting..."_s), 2);
    lblSubStatus->clear();
    // Declared before the guard that ends the session, so it runs after it: the bar is reset and
    // the row closed once the session is over.
    const auto complete = qScopeGuard([&] {
        Progress->setValue(0);
        if (RowImage(row) == 2)
            SetRow(row, msg(u"Complete"_s), 2);
    });

    dmEmail->OpenDeliveryList(account.Id, outgoingFolder);
    // The ids are copied first because the sending loop moves the cursor with locate and lets the
    // message loop run in between. This fixes both the set of messages and the total shown; mail
    // queued later is left to another call.
    std::vector<qint64> queued;
    for (morvane::db::DataSet &q = *dmEmail->cdDeliveryList; !q.eof(); q.next())
        queued.push_back(q.field(u"id"_s).value().toLongLong());
    // With an empty queue no connection is made, and the guard shows the row as Complete.
    if (queued.empty())
        return;

    mail::SmtpAccount smtp;
    smtp.host = account.SmtpServer;
    smtp.port = account.SmtpPort;
    smtp.security = mail::securityFromColumn(account.SmtpSecurity);
    smtp.auth = mail::smtpAuthFromColumns(account.SmtpAuth, account.Md5);
    smtp.userName = account.SmtpUserName;
    smtp.password = dmEmail->AccountPassword(account.Id, u"smtppassword"_s);
    smtp.senderName = account.SenderName;
    smtp.senderAddress = account.Address;
    smtp.domain = account.DefaultDomain.trimmed();
    TMailTransport &transport =
        MailReceiverHost().Transport ? *MailReceiverHost().Transport : ProgramMailTransport();
    std::unique_ptr<TSmtpClient> session = transport.CreateSmtp(smtp);
    if (!session) {
        m_error = true;
        SetRow(row, SmtpErrorText(mail::SmtpCode::UnknownError), 0);
        AddErrorRow(msg(u"Mail sending error"_s), SmtpErrorText(mail::SmtpCode::UnknownError));
        return;
    }
    m_smtp = session.get();
    bool done = false;
    std::optional<mail::MailResult> connected;
    std::optional<std::pair<qint64, mail::MailResult>> sentResult;
    connect(session.get(), &TSmtpClient::logLine, this, [&log](const QString &line) { log.Write(line); });
    connect(session.get(), &TSmtpClient::connected, this, [&](const mail::MailResult &r) { connected = r; });
    connect(session.get(), &TSmtpClient::sent, this,
            [&](qint64 id, const mail::MailResult &r) { sentResult = std::make_pair(id, r); });
    connect(session.get(), &TSmtpClient::sending, this,
            [this](qint64, qint64 bytes, qint64 total) { SendProgress(bytes, total); });
    // If the session ends before it has connected, its result counts as the connection result,
    // which releases the wait after start.
    connect(session.get(), &TSmtpClient::finished, this, [&](const mail::MailResult &r) {
        done = true;
        if (!connected)
            connected = r;
    });
    // Must stay below the variables the handlers capture, so that on return it waits for finished
    // while they still exist.
    const auto end = qScopeGuard([&] {
        if (!done) {
            session->finish();
            WaitUntil([&] { return done; });
        }
        m_smtp = nullptr;
    });

    session->start();
    WaitUntil([&] { return connected.has_value(); });
    log.Write(u"SMTP conecction error code: %1"_s.arg(connected->code));
    // Tested before the error branch, so that a cancel sets neither m_error nor an error row.
    if (connected->code == mail::SmtpCode::Cancelled || m_cancelled) {
        m_cancelled = true;
        return;
    }
    if (connected->code != 0) {
        m_error = true;
        SetRow(row, SmtpErrorText(connected->code), 0);
        AddErrorRow(msg(u"Mail sending error"_s), SmtpErrorText(connected->code));
        return;
    }
    const int n = int(queued.size());
    for (int i = 0; i < n; ++i) {
        LetMessagesRun();
        if (m_cancelled)
            return;
        morvane::db::DataSet &queue = *dmEmail->cdDeliveryList;
        // A message that has left the list since the ids were taken is skipped, yet it still
        // counts: with three queued and the second gone, the steps read 1 of 3 and then 3 of 3.
        if (!queue.locate(u"id"_s, queued[std::size_t(i)]))
            continue;
        Progress->setValue(0);
        const QString step =
            u"%1 %2 %3 %4"_s.arg(msg(u"Sending message"_s)).arg(i + 1).arg(msg(u"of"_s)).arg(n);
        SetRow(row, step, 2);
        lblSubStatus->setText(step);
        // Lets the window paint the new step before the message is built, which reads all its
        // parts from the database.
        LetMessagesRun();
        const mail::OutgoingMessage message = OutgoingFromQueue(account);
        log.Write(u"MailServer: %1"_s.arg(smtp.host));
        log.Write(u"MailPort: %1"_s.arg(smtp.port));
        log.Write(u"ESMTP_AuthMode: %1"_s.arg(int(smtp.auth)));
        log.Write(u"ESMTP_Account: %1"_s.arg(smtp.userName));
        log.Write(u"From: %1"_s.arg(smtp.senderName));
        log.Write(u"FromAddr: %1"_s.arg(smtp.senderAddress));
        log.Write(u"ESMTP_Pipelining: %1"_s.arg(0));
        log.Write(u"Subject: %1"_s.arg(message.subject));
        // The body stays out of the log: its length tells enough.
        log.Write(u"BodyText: %1"_s.arg(message.html.size()));
        // Cleared before send, as the previous message's result would otherwise end the wait at
        // once.
        sentResult.reset();
        session->send(message);
        WaitUntil([&] { return sentResult.has_value() || done; });
        const mail::MailResult result = sentResult ? sentResult->second : *connected;
        log.Write(u"SMTP send message error code: %1"_s.arg(result.code));
        if (result.code == mail::SmtpCode::Cancelled) {
            m_cancelled = true;
            return;
        }
        // A message with an error code is not marked as sent, and the loop goes on with the next
        // one while the session lasts.
        if (result.code != 0) {
            m_error = true;
            SetRow(row, SmtpErrorText(result.code), 0);
            AddErrorRow(msg(u"Mail sending error"_s), SmtpErrorText(result.code));
            Progress->setValue(0);
        } else {
            dmEmail->MarkMessageSent(message.id, sentFolder);
        }
        Notify();
        // Once the session is over, the remaining ids cannot go through it, so they are left in
        // the queue.
        if (done)
            return;
    }
}

void TfrmMailReceiver::SendProgress(qint64 bytes, qint64 total)
{
    if (total <= 0)
        return;
    Progress->setRange(0, int(std::min<qint64>(total, INT_MAX)));
    // Capped at total: 2500 bytes reported for a total of 2000 show as 2000. The range is set from
    // each call's total, so the bar runs once per message, unlike in the receive run, where it
    // spans all new messages.
    Progress->setValue(int(std::min(bytes, total)));
    if (isHidden() && MailReceiverHost().SetStatusProgress) {
        MailReceiverHost().SetStatusProgress(Progress->maximum(), Progress->value());
        if (MailReceiverHost().SetStatusText)
            MailReceiverHost().SetStatusText(msg(u"Sending messages"_s));
    }
}
