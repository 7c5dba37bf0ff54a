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

QPointer<TfrmMailReceiver> frmMailReceiver;

TMailReceiverHost &MailReceiverHost()
{
    static TMailReceiverHost host;
    return host;
}

TMailTransport &ProgramMailTransport()
{
    static TMailTransport transport;
    return transport;
}

namespace {

constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kClosedHeight = 150;
constexpr int kOpenHeight = 290;
const QString emptyDocument =
    u"<HTML><STYLE>body {font-family:Arial;font-size: 10pt;color: black;background-color: #FFFFFF} P "
    u"{margin-top: 0;margin-bottom: 0;}</STYLE><BODY></BODY></HTML>"_s;
const QString tempPathMacro = u"%%CRM_TEMP_PATH%%"_s;

morvane::db::Connection &db()
{
    return dmConnection->ADOConnection();
}

QIcon rowIcon(int image)
{
    // Made once: a row changes its image with every message.
    static const QIcon error = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    static const QIcon working = QApplication::style()->standardIcon(QStyle::SP_ArrowRight);
    return image == 0 ? error : working;
}

// A name of its own in the folder: "name[n].ext" for the n-th twin.
QString uniquePath(const QString &folder, const QString &name)
{
    QString path = QDir(folder).filePath(name);
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(u"%1[%2]%3"_s.arg(base).arg(n).arg(suffix));
    return path;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(data) == data.size();
}

QString parenthesised(const QString &text)
{
    return u" ("_s + text + u')';
}

} // namespace

TfrmMailReceiver::TfrmMailReceiver(bool receive, bool send, QWidget *owner)
    : QDialog(owner ? owner : MailReceiverHost().Owner,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_receive(receive), m_send(send)
{
    setObjectName(u"frmMailReceiver"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(msg(u"Sending / receiving messages"_s));
    setModal(false);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_s);
    lblSubStatus = new QLabel(this);
    lblSubStatus->setObjectName(u"lblSubStatus"_s);
    Progress = new QProgressBar(this);
    Progress->setObjectName(u"Progress"_s);
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->setStyleSheet(u"QProgressBar::chunk { background-color: #B3BFE6; }"_s);
    btnCancel = new QPushButton(msg(u"Cancel"_s), this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnHide = new QPushButton(msg(u"Hide"_s), this);
    btnHide->setObjectName(u"btnHide"_s);
    btnDetails = new QPushButton(msg(u"Details"_s) + u" >>"_s, this);
    btnDetails->setObjectName(u"btnDetails"_s);
    for (QPushButton *b : {btnCancel, btnHide, btnDetails}) {
        b->setEnabled(false);
        b->setAutoDefault(false);
    }
    Log = new QTreeWidget(this);
    Log->setObjectName(u"Log"_s);
    Log->setRootIsDecorated(false);
    Log->setColumnCount(3);
    Log->setHeaderLabels({QString(), msg(u"Account"_s), msg(u"Status"_s)});
    Log->header()->setStretchLastSection(true);
    Log->setColumnWidth(0, 24);
    Log->setColumnWidth(1, 220);
    Log->hide();

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHide);
    buttons->addWidget(btnDetails);
    buttons->addStretch();
    auto *texts = new QVBoxLayout;
    texts->addWidget(lblStatus);
    texts->addWidget(lblSubStatus);
    texts->addWidget(Progress);
    texts->addStretch();
    auto *top = new QHBoxLayout;
    top->addLayout(texts, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Log, 1);
    resize(460, kClosedHeight);

    connect(btnCancel, &QPushButton::clicked, this, &TfrmMailReceiver::btnCancelClick);
    connect(btnHide, &QPushButton::clicked, this, &TfrmMailReceiver::btnHideClick);
    connect(btnDetails, &QPushButton::clicked, this, &TfrmMailReceiver::btnDetailsClick);

    // The run works on the accounts and rules as they are now.
    const auto rows = db().query(
        u"SELECT id, address, sendername, pop3server, pop3port, pop3username, pop3deleteflag, pop3security, "
        u"smtpserver, smtpport, smtpauth, md5, smtpusername, smtpsecurity, defaultdomain FROM xr_MailAccount "
        u"WHERE Contact_id = :Contact_id ORDER BY id"_s,
        {{u"Contact_id"_s, CurrentUserId}});
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        TMailAccountSnapshot a;
        a.Id = rows.value(i, u"id"_s).toLongLong();
        a.Address = rows.value(i, u"address"_s).toString();
        a.SenderName = rows.value(i, u"sendername"_s).toString();
        a.Pop3Server = rows.value(i, u"pop3server"_s).toString();
        a.Pop3Port = rows.value(i, u"pop3port"_s).toInt();
        a.Pop3UserName = rows.value(i, u"pop3username"_s).toString();
        a.Pop3DeleteFlag =
            rows.value(i, u"pop3deleteflag"_s).isNull() ? 0 : rows.value(i, u"pop3deleteflag"_s).toInt();
        a.Pop3Security = rows.value(i, u"pop3security"_s);
        a.SmtpServer = rows.value(i, u"smtpserver"_s).toString();
        a.SmtpPort = rows.value(i, u"smtpport"_s).toInt();
        a.SmtpAuth = rows.value(i, u"smtpauth"_s);
        a.Md5 = rows.value(i, u"md5"_s);
        a.SmtpUserName = rows.value(i, u"smtpusername"_s).toString();
        a.SmtpSecurity = rows.value(i, u"smtpsecurity"_s);
        a.DefaultDomain = rows.value(i, u"defaultdomain"_s).toString();
        tmpAccount.push_back(a);
    }
    tmpRule = dmEmail->LoadRuleSnapshot();

    if (MailReceiverHost().SetStatusProgress)
        MailReceiverHost().SetStatusProgress(0, 0);
    Loader = new QTimer(this);
    Loader->setObjectName(u"Loader"_s);
    Loader->setSingleShot(true);
    Loader->setInterval(1000);
    connect(Loader, &QTimer::timeout, this, &TfrmMailReceiver::LoaderTimer);
    Loader->start();
    frmMailReceiver = this;
}

TfrmMailReceiver::~TfrmMailReceiver()
{
    if (frmMailReceiver == this)
        frmMailReceiver = nullptr;
}

QDateTime TfrmMailReceiver::Now() const
{
    return MailReceiverHost().Now ? MailReceiverHost().Now() : QDateTime::currentDateTime();
}

QString TfrmMailReceiver::TempFolder() const
{
    QString folder;
    if (MailReceiverHost().TempFolder)
        folder = MailReceiverHost().TempFolder();
    else if (const auto *options = morvane::core::CurrentOptions();
             options && !options->tempPath.trimmed().isEmpty())
        folder = options->tempPath.trimmed();
    else
        folder = DefaultTempFolder(nullptr);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QDir().mkpath(folder);
    return folder;
}

void TfrmMailReceiver::LetMessagesRun()
{
    QCoreApplication::processEvents();
}

void TfrmMailReceiver::WaitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TfrmMailReceiver::RequestSend()
{
    m_sendAgain = true;
}

int TfrmMailReceiver::RowImage(QTreeWidgetItem *row)
{
    return row ? row->data(0, kImageRole).toInt() : -1;
}

QTreeWidgetItem *TfrmMailReceiver::AddRow(const QString &account, const QString &status, int image)
{
    auto *row = new QTreeWidgetItem(Log, {QString(), account, status});
    SetRow(row, status, image);
    Log->scrollToItem(row);
    return row;
}

void TfrmMailReceiver::SetRow(QTreeWidgetItem *row, const QString &status, int image)
{
    row->setText(2, status);
    if (row->data(0, kImageRole) == QVariant(image))
        return;
    row->setData(0, kImageRole, image);
    row->setIcon(0, rowIcon(image));
}

void TfrmMailReceiver::AddErrorRow(const QString &title, const QString &text)
{
    auto *row = new QTreeWidgetItem(Log, {u" "_s, title.isEmpty() ? u" "_s : title, text});
    row->setData(0, kImageRole, 0);
    row->setIcon(0, rowIcon(0));
}

void TfrmMailReceiver::Notify()
{
    if (MailReceiverHost().MailChanged)
        MailReceiverHost().MailChanged();
}

void TfrmMailReceiver::LoaderTimer()
{
    Loader->stop();
    TMailTransport &transport =
        MailReceiverHost().Transport ? *MailReceiverHost().Transport : ProgramMailTransport();
    m_working = true;
    if (!transport.CreatePop3 || !transport.CreateSmtp || (transport.Ready && !transport.Ready())) {
        m_error = true;
        lblStatus->setText(msg(u"E-mail initializing error..."_s));
        btnCancel->setEnabled(true);
    } else {
        btnHide->setEnabled(true);
        btnDetails->setEnabled(true);
        btnCancel->setEnabled(true);
        const auto reset = qScopeGuard([] {
            if (MailReceiverHost().SetStatusProgress)
                MailReceiverHost().SetStatusProgress(0, 0);
            if (MailReceiverHost().SetStatusText)
                MailReceiverHost().SetStatusText({});
        });
        try {
            if (m_send)
                Send();
            if (m_receive && !m_cancelled)
                Receive();
            // A send asked for meanwhile (a message queued, an automatic check) goes out now.
            while (m_sendAgain && !m_cancelled) {
                m_sendAgain = false;
                Send();
            }
        } catch (...) {
            m_working = false;
            m_finished = true;
            if (m_error && !m_cancelled) {
                btnCancel->setText(msg(u"Close"_s));
                show();
            } else {
                close();
            }
            throw;
        }
    }
    m_working = false;
    if (m_cancelled || !m_error) {
        m_finished = true;
        close();
        return;
    }
    if (btnDetails->isEnabled())
        lblStatus->setText(msg(u"Sending/Receiving of mail messages completed"_s));
    Progress->setValue(0);
    btnCancel->setText(msg(u"Close"_s));
    btnHide->setEnabled(false);
    m_finished = true;
    if (btnDetails->isEnabled() && !m_detailsOpen)
        btnDetailsClick();
    show();
}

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
    if (const auto *flag = queue.findField(u"autosubmitted"_s))
        message.autoSubmitted = flag->asInteger() == 1;
    const QString temp = TempFolder();
    const auto parts = db().query(u"SELECT filename, filecontent, isinner FROM xr_MailMessagePart "
                                  u"WHERE message_id = :M ORDER BY id"_s,
                                  {{u"M"_s, message.id}});
    for (std::size_t i = 0; i < parts.rows.size(); ++i) {
        mail::OutgoingPart part;
        part.fileName = QFileInfo(parts.value(i, u"filename"_s).toString()).fileName();
        part.data = parts.value(i, u"filecontent"_s).toByteArray();
        if (parts.value(i, u"isinner"_s).toInt() == 1) {
            part.reference = tempPathMacro + parts.value(i, u"filename"_s).toString();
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
        const QString address = recipients.value(i, u"emailaddress"_s).toString().trimmed();
        if (!address.isEmpty())
            message.recipients << mail::MailAddress{recipients.value(i, u"recipttype"_s).toInt(), address};
    }
    message.date = Now();
    return message;
}

void TfrmMailReceiver::SendAccount(const TMailAccountSnapshot &account, qint64 outgoingFolder,
                                   qint64 sentFolder, TSmtpLog &log)
{
    QTreeWidgetItem *row =
        AddRow(account.Address + parenthesised(msg(u"sending"_s)), msg(u"Connecting..."_s), 2);
    lblSubStatus->clear();
    const auto complete = qScopeGuard([&] {
        Progress->setValue(0);
        if (RowImage(row) == 2)
            SetRow(row, msg(u"Complete"_s), 2);
    });

    dmEmail->OpenDeliveryList(account.Id, outgoingFolder);
    std::vector<qint64> queued;
    for (morvane::db::DataSet &q = *dmEmail->cdDeliveryList; !q.eof(); q.next())
        queued.push_back(q.field(u"id"_s).value().toLongLong());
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
    connect(session.get(), &TSmtpClient::finished, this, [&](const mail::MailResult &r) {
        done = true;
        if (!connected)
            connected = r;
    });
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
        if (!queue.locate(u"id"_s, queued[std::size_t(i)]))
            continue;
        Progress->setValue(0);
        const QString step =
            u"%1 %2 %3 %4"_s.arg(msg(u"Sending message"_s)).arg(i + 1).arg(msg(u"of"_s)).arg(n);
        SetRow(row, step, 2);
        lblSubStatus->setText(step);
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
        sentResult.reset();
        session->send(message);
        WaitUntil([&] { return sentResult.has_value() || done; });
        const mail::MailResult result = sentResult ? sentResult->second : *connected;
        log.Write(u"SMTP send message error code: %1"_s.arg(result.code));
        if (result.code == mail::SmtpCode::Cancelled) {
            m_cancelled = true;
            return;
        }
        if (result.code != 0) {
            m_error = true;
            SetRow(row, SmtpErrorText(result.code), 0);
            AddErrorRow(msg(u"Mail sending error"_s), SmtpErrorText(result.code));
            Progress->setValue(0);
        } else {
            dmEmail->MarkMessageSent(message.id, sentFolder);
        }
        Notify();
        if (done)
            return;
    }
}

void TfrmMailReceiver::SendProgress(qint64 bytes, qint64 total)
{
    if (total <= 0)
        return;
    Progress->setRange(0, int(std::min<qint64>(total, INT_MAX)));
    Progress->setValue(int(std::min(bytes, total)));
    if (isHidden() && MailReceiverHost().SetStatusProgress) {
        MailReceiverHost().SetStatusProgress(Progress->maximum(), Progress->value());
        if (MailReceiverHost().SetStatusText)
            MailReceiverHost().SetStatusText(msg(u"Sending messages"_s));
    }
}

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
        LetMessagesRun();
        if (m_cancelled)
            return;
        ReceiveAccount(account, incoming, outgoing);
        lblSubStatus->clear();
    }
}

void TfrmMailReceiver::ReceiveAccount(const TMailAccountSnapshot &account, qint64 incomingFolder,
                                      qint64 outgoingFolder)
{
    QTreeWidgetItem *row = AddRow(account.Address + u" (receiving)"_s, msg(u"Connecting to server..."_s), 2);
    lblSubStatus->clear();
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
    std::deque<Event> events;
    std::optional<QList<mail::ServerMessage>> listing;
    std::optional<mail::MailResult> failure;
    bool fetchDone = false;
    bool done = false;
    int current = 0;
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
    connect(session.get(), &TPop3Client::finished, this, [&](const mail::MailResult &r) {
        done = true;
        if (!listing && !failure)
            failure = r;
    });
    const auto end = qScopeGuard([&] {
        if (!done) {
            if (m_cancelled)
                session->cancel();
            else
                session->finish();
            WaitUntil([&] { return done; });
        }
        m_pop3 = nullptr;
    });

    session->start();
    WaitUntil([&] { return listing.has_value() || failure.has_value(); });
    if (!listing) {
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
        if (m.uid == u"-ERR"_s || dmEmail->IsMailReceived(account.Address + m.uid))
            continue;
        numbers << m.number;
        if (m.size >= 0)
            total += m.size;
    }
    Progress->setRange(0, total >= 1 ? int(std::min<qint64>(total, INT_MAX)) : 100);
    Progress->setValue(0);
    m_progressBase = 0;
    const bool keepOnServer = account.Pop3DeleteFlag != 1;
    const int n = int(numbers.size());
    if (n > 0)
        session->fetch(numbers);
    // Messages that have arrived are stored together in one commit; the server hears of them (and
    // deletes them) only once that commit is done. Nothing else runs while the batch is open: the
    // message loop runs only between batches.
    std::optional<morvane::db::Transaction> batch;
    std::vector<std::pair<int, bool>> inBatch; // number, stored
    qint64 batchBytes = 0;
    const auto commitBatch = [&] {
        if (batch) {
            batch->commit();
            batch.reset();
        }
        for (const auto &[number, stored] : inBatch)
            session->handled(number, stored && !keepOnServer);
        if (!inBatch.empty())
            Notify();
        inBatch.clear();
        batchBytes = 0;
    };
    for (int i = 0; i < n; ++i) {
        if (events.empty() || int(inBatch.size()) >= kReceiveBatchSize || batchBytes >= kReceiveBatchBytes) {
            commitBatch();
            LetMessagesRun();
        }
        if (m_cancelled)
            break;
        current = numbers[i];
        const QString step =
            u"%1 %2 %3 %4"_s.arg(msg(u"Receiving message"_s)).arg(i + 1).arg(msg(u"of"_s)).arg(n);
        SetRow(row, step, 2);
        lblSubStatus->setText(step);
        m_progressBase = Progress->value();
        if (events.empty())
            WaitUntil([&] { return !events.empty() || fetchDone || done || m_cancelled; });
        if (m_cancelled || events.empty())
            break;
        const Event event = std::move(events.front());
        events.pop_front();
        if (const auto *failed = std::get_if<std::pair<int, mail::MailResult>>(&event)) {
            if (failed->second.code == mail::FetchCode::Cancelled) {
                m_cancelled = true;
                break;
            }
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
            StoreReceived(account, message, incomingFolder, outgoingFolder);
            inBatch.emplace_back(message.number, true);
            batchBytes += message.size;
        } catch (const std::exception &e) {
            // The message's own writes are undone; the batch before it is kept, and the box comes
            // after its commit.
            inBatch.emplace_back(message.number, false);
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
    const QString key = account.Pop3DeleteFlag != 1 ? account.Address + message.uid : QString();

    std::vector<TMailRecipient> recipients;
    TReceivedMessageFacts facts;
    facts.AccountId = account.Id;
    facts.SenderAddress = message.senderAddress;
    facts.Subject = message.subject;
    facts.Body = message.body;
    for (const mail::MailAddress &r : message.recipients) {
        recipients.push_back({r.kind, r.address});
        (r.kind == 2 ? facts.Copy : facts.To) << r.address;
    }

    // Each message's files in a folder of their own, so that two messages never share a name.
    std::vector<TMessageAttachment> attachments;
    if (!message.parts.isEmpty()) {
        const QString folder = TempFolder() + u"mail-%1-%2"_s.arg(account.Id).arg(message.number);
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const mail::ReceivedPart &part : message.parts) {
            QString name = part.fileName;
            name.remove(u'\r').remove(u'\n').remove(u'\t');
            if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'/'))
                name = u"attachment"_s;
            const QString path = uniquePath(folder, name);
            if (!writeFile(path, part.data))
                throw morvane::Error(msgFormat(u"msgMailPartNotWritten"_s, path));
            TMessageAttachment a;
            a.Kind = part.kind == 1 ? 1 : 0;
            a.Name = part.kind == 1 ? part.contentId : QFileInfo(path).fileName();
            a.Path = path;
            attachments.push_back(a);
        }
    }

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
    if (MayReplyAutomatically(facts, OwnAddresses()))
        for (qint64 templateId : outcome.ReplyTemplateIds) {
            TMessageHeader h = answer();
            h.Mark = 3;
            h.Subject = u"RE: "_s + message.subject;
            const auto content = db().query(u"SELECT Content FROM xr_MailMessageTemplate WHERE id = :id"_s,
                                            {{u"id"_s, templateId}});
            h.Content = content.rows.empty() ? u"<HTML><BODY></BODY></HTML>"_s
                                             : content.value(0, u"Content"_s).toString();
            h.Files = 0;
            dmEmail->SaveMessage(h, {}, {{1, message.senderAddress}}, {});
        }
    if (!MayForwardAutomatically(facts))
        return;
    for (const QStringList &addresses : outcome.Forwards) {
        TMessageHeader h = answer();
        h.Mark = 5;
        h.Subject = u"FW: "_s + message.subject;
        QString body = message.body;
        for (const TMessageAttachment &a : parts)
            if (a.Kind == 1 && !a.Name.isEmpty())
                body.replace(u"cid:"_s + a.Name, tempPathMacro + QFileInfo(a.Path).fileName());
        h.Content = body;
        h.Files = received.Files;
        std::vector<TMailRecipient> to;
        for (const QString &address : addresses)
            to.push_back({1, address});
        // The forward stores its own copy of the files.
        dmEmail->SaveMessage(h, parts, to, {});
    }
}

// ---- Buttons and keys ----

void TfrmMailReceiver::btnCancelClick()
{
    if (m_finished) {
        close();
        return;
    }
    m_cancelled = true;
    if (m_mode == Mode::Receiving && m_pop3)
        m_pop3->cancel();
    else if (m_mode == Mode::Sending && m_smtp)
        m_smtp->cancel();
}

void TfrmMailReceiver::btnHideClick()
{
    if (m_working) {
        hide();
        LetMessagesRun();
    } else {
        close();
    }
}

void TfrmMailReceiver::btnDetailsClick()
{
    m_detailsOpen = !m_detailsOpen;
    Log->setVisible(m_detailsOpen);
    if (m_detailsOpen) {
        btnDetails->setText(u"<< "_s + msg(u"Details"_s));
        resize(width(), kOpenHeight);
    } else {
        btnDetails->setText(msg(u"Details"_s) + u" >>"_s);
        resize(width(), kClosedHeight);
    }
}

void TfrmMailReceiver::keyPressEvent(QKeyEvent *event)
{
    // Esc would close the dialog in the middle of a run.
    if (event->key() == Qt::Key_Escape) {
        QApplication::beep();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmMailReceiver::closeEvent(QCloseEvent *event)
{
    // Alt+F4 and the window manager's close cannot end a run; Cancel does.
    if (!m_finished && m_working) {
        QApplication::beep();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmMailReceiver::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (MailReceiverHost().SetStatusProgress)
        MailReceiverHost().SetStatusProgress(0, 0);
}
