/*
 * Runs one sending and receiving pass over the user's mail accounts and shows its progress in a
 * small dialog. The constructor builds the window, takes a snapshot of accounts and rules and
 * starts a timer; LoaderTimer then picks the transport and calls Send and Receive, repeating Send
 * while RequestSend asks for it. Events are processed during the run, so the buttons work in the
 * middle of it. They talk to the run through m_cancelled, m_working and m_finished, which also
 * decide whether the window may close.
 */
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

// Becomes null by itself when the dialog is deleted, so users must test it before each use.
QPointer<TfrmMailReceiver> frmMailReceiver;

// Created at the first call and shared by the whole program. Its functions are optional, which is
// why they are tested before they are called.
TMailReceiverHost &MailReceiverHost()
{
    static TMailReceiverHost host;
    return host;
}

// The transport used when the host names none. It starts out empty, and LoaderTimer reports an
// empty one as an initializing error.
TMailTransport &ProgramMailTransport()
{
    static TMailTransport transport;
    return transport;
}

namespace {

// Item data role that keeps a row's image number, so that RowImage can read it back and SetRow can
// compare it; an icon does not offer that.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kClosedHeight = 150;
constexpr int kOpenHeight = 290;

morvane::db::Connection &db()
{
    return dmConnection->ADOConnection();
}

QIcon rowIcon(int image)
{
    // Made once: a row changes its image with every message.
    static const QIcon error = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    static const QIcon working = QApplication::style()->standardIcon(QStyle::SP_ArrowRight);
    // Image 0 is the error icon; every other number shows the arrow.
    return image == 0 ? error : working;
}

} // namespace

TfrmMailReceiver::TfrmMailReceiver(bool receive, bool send, QWidget *owner)
    : QDialog(owner ? owner : MailReceiverHost().Owner,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_receive(receive), m_send(send)
{
    setObjectName(u"frmMailReceiver"_s);
    // Closing deletes the dialog, so it has to be created with new and not be used after a close.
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
    // Disabled until LoaderTimer knows whether the transport works. Without autoDefault, Enter in
    // the dialog does not press Cancel by accident.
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
        // A NULL flag counts as 0.
        a.Pop3DeleteFlag =
            rows.value(i, u"pop3deleteflag"_s).isNull() ? 0 : rows.value(i, u"pop3deleteflag"_s).toInt();
        // The security, SmtpAuth and Md5 values are taken over unconverted, so a NULL is not
        // turned into 0 here.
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
    // Fires once, a second after construction and from the event loop, so the constructor has
    // returned and the caller can still show the dialog or leave it hidden before the run begins.
    Loader->setSingleShot(true);
    Loader->setInterval(1000);
    connect(Loader, &QTimer::timeout, this, &TfrmMailReceiver::LoaderTimer);
    Loader->start();
    frmMailReceiver = this;
}

TfrmMailReceiver::~TfrmMailReceiver()
{
    // A newer dialog may have taken over the pointer; that one must not be cleared.
    if (frmMailReceiver == this)
        frmMailReceiver = nullptr;
}

QDateTime TfrmMailReceiver::Now() const
{
    return MailReceiverHost().Now ? MailReceiverHost().Now() : QDateTime::currentDateTime();
}

// The host's folder comes first, then the trimmed path from the options, then the default. The
// result ends with a slash, so a file name can be appended directly: "/tmp/mail" becomes
// "/tmp/mail/".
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

// Handles the events already pending and returns, whereas WaitUntil sleeps until its condition
// holds.
void TfrmMailReceiver::LetMessagesRun()
{
    QCoreApplication::processEvents();
}

// The condition is tested first, so one that already holds returns at once. Otherwise the loop
// sleeps between events and tests again after each wake-up, so the condition must come true
// through something that wakes this thread's event loop.
void TfrmMailReceiver::WaitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Only leaves a mark for the loop in LoaderTimer; several requests during one pass result in a
// single further Send.
void TfrmMailReceiver::RequestSend()
{
    m_sendAgain = true;
}

// -1 stands for no row, as 0 is already the error image.
int TfrmMailReceiver::RowImage(QTreeWidgetItem *row)
{
    return row ? row->data(0, kImageRole).toInt() : -1;
}

QTreeWidgetItem *TfrmMailReceiver::AddRow(const QString &account, const QString &status, int image)
{
    // Passing Log as the parent appends the row and hands its ownership to the tree.
    auto *row = new QTreeWidgetItem(Log, {QString(), account, status});
    SetRow(row, status, image);
    Log->scrollToItem(row);
    return row;
}

void TfrmMailReceiver::SetRow(QTreeWidgetItem *row, const QString &status, int image)
{
    row->setText(2, status);
    // Compared as QVariant and not as int: a new row has no value yet, which differs from 0, so an
    // error row still gets its icon. toInt() would give 0 for both and skip it.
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
    // Set before Ready runs, since closeEvent refuses to close only while this is set.
    m_working = true;
    // Ready is tested last because it may load the library; a transport without Ready counts as
    // ready.
    if (!transport.CreatePop3 || !transport.CreateSmtp || (transport.Ready && !transport.Ready())) {
        m_error = true;
        lblStatus->setText(msg(u"E-mail initializing error..."_s));
        // Details stays disabled on this path, and the code at the end takes that as the sign that
        // no run took place.
        btnCancel->setEnabled(true);
    } else {
        btnHide->setEnabled(true);
        btnDetails->setEnabled(true);
        btnCancel->setEnabled(true);
        // Clears the host's status display however this branch is left, by an exception too. It
        // captures nothing, so it does not depend on the dialog, which may have been closed by
        // then.
        const auto reset = qScopeGuard([] {
            if (MailReceiverHost().SetStatusProgress)
                MailReceiverHost().SetStatusProgress(0, 0);
            if (MailReceiverHost().SetStatusText)
                MailReceiverHost().SetStatusText({});
        });
        try {
            if (m_send)
                Send();
            // Cancel can be pressed while Send is processing events, so the flag is tested again
            // here.
            if (m_receive && !m_cancelled)
                Receive();
            // A send asked for meanwhile (a message queued, an automatic check) goes out now.
            while (m_sendAgain && !m_cancelled) {
                // Cleared before Send, so that a request arriving during it brings another round;
                // clearing it afterwards would lose that request.
                m_sendAgain = false;
                Send();
            }
        } catch (...) {
            // Both flags must change before close(), or closeEvent would beep and ignore it. The
            // window stays open only if an error was already recorded and the user did not cancel;
            // the exception goes on to the caller either way.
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
    // A run without errors closes by itself, and a cancelled one closes even if there were errors.
    // Only an uncancelled run with errors goes on to the lines below.
    if (m_cancelled || !m_error) {
        m_finished = true;
        close();
        return;
    }
    // After a failed initialization the error text set above stays in place.
    if (btnDetails->isEnabled())
        lblStatus->setText(msg(u"Sending/Receiving of mail messages completed"_s));
    Progress->setValue(0);
    btnCancel->setText(msg(u"Close"_s));
    btnHide->setEnabled(false);
    m_finished = true;
    // btnDetailsClick toggles, so it is called only when the log is still closed.
    if (btnDetails->isEnabled() && !m_detailsOpen)
        btnDetailsClick();
    // The user may have hidden the window during the run; the errors bring it back.
    show();
}

// ---- Buttons and keys ----

void TfrmMailReceiver::btnCancelClick()
{
    // After the run the same button reads Close and does just that.
    if (m_finished) {
        close();
        return;
    }
    // Set before the session is told, so that anything its cancel() sets off already sees the
    // flag. The window is not closed here; LoaderTimer does that once Send or Receive has
    // returned.
    m_cancelled = true;
    if (m_mode == Mode::Receiving && m_pop3)
        m_pop3->cancel();
    else if (m_mode == Mode::Sending && m_smtp)
        m_smtp->cancel();
}

void TfrmMailReceiver::btnHideClick()
{
    // During a run the window is only hidden and the work goes on; otherwise the button closes it.
    if (m_working) {
        hide();
        // Lets the hiding take effect on screen before the run continues.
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
        // Only the height changes, so a width chosen by the user is kept.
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

// Also runs for the show() at the end of LoaderTimer, so the host's progress goes back to zero
// each time the window appears.
void TfrmMailReceiver::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (MailReceiverHost().SetStatusProgress)
        MailReceiverHost().SetStatusProgress(0, 0);
}
