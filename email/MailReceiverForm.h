#pragma once

// The send/receive window: for every account of the user it sends the outgoing queue and then
// fetches new mail, applies the rules and stores each message, with its progress in a small
// window on top (or in the main window's status bar while that is hidden) and a details list.

#include "EmailDataModule.h"
#include "MailRules.h"
#include "MailTransport.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TSmtpLog;

// What the window needs of the program around it; unset members do nothing.
struct TMailReceiverHost
{
    std::function<void(const QString &text)> SetStatusText;
    std::function<void(int max, int position)> SetStatusProgress;
    std::function<void(const QString &title, const QString &text)> ShowBalloon;
    std::function<void(const QString &file, std::function<void(const QString &reason)> failed)> PlaySound;
    // The e-mail section refreshes its folders and list (its message 1079 with 0).
    std::function<void()> MailChanged;
    QWidget *Owner = nullptr;
    QString LogsFolder;                   // "Logs" beside the program
    std::function<QString()> TempFolder;  // with a trailing separator
    std::function<QDateTime()> Now;       // the current time
    std::function<qint64()> Milliseconds; // a monotonic clock for the progress's pace
    TMailTransport *Transport = nullptr;  // the program's when null
};
TMailReceiverHost &MailReceiverHost();

// An account as the run uses it, copied when the window is made.
struct TMailAccountSnapshot
{
    qint64 Id = 0;
    QString Address;
    QString SenderName;
    QString Pop3Server;
    int Pop3Port = 110;
    QString Pop3UserName;
    int Pop3DeleteFlag = 1;
    QVariant Pop3Security;
    QString SmtpServer;
    int SmtpPort = 25;
    QVariant SmtpAuth;
    QVariant Md5;
    QString SmtpUserName;
    QVariant SmtpSecurity;
    QString DefaultDomain;
};

class TfrmMailReceiver : public QDialog
{
    Q_OBJECT
public:
    TfrmMailReceiver(bool receive, bool send, QWidget *owner = nullptr);
    ~TfrmMailReceiver() override;

    QLabel *lblStatus;
    QLabel *lblSubStatus;
    QProgressBar *Progress;
    QPushButton *btnCancel;
    QPushButton *btnHide;
    QPushButton *btnDetails;
    QTreeWidget *Log;
    QTimer *Loader;

    // The snapshots of the run.
    const std::vector<TMailAccountSnapshot> &Accounts() const { return tmpAccount; }
    const std::vector<TMailRule> &Rules() const { return tmpRule; }

    bool Finished() const { return m_finished; }
    bool Cancelled() const { return m_cancelled; }
    bool ErrorOccurred() const { return m_error; }
    // A send asked for while the window works: the run sends the queues once more before it ends.
    void RequestSend();
    // Cancel: stops the session of the current mode; on a finished window closes it.
    void btnCancelClick();
    void btnHideClick();
    void btnDetailsClick();
    bool DetailsOpen() const { return m_detailsOpen; }

    // The image of a log row: 2 while working, 0 after an error.
    static int RowImage(QTreeWidgetItem *row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void LoaderTimer();
    void Send();
    void Receive();
    void SendAccount(const TMailAccountSnapshot &account, qint64 outgoingFolder, qint64 sentFolder,
                     TSmtpLog &log);
    void ReceiveAccount(const TMailAccountSnapshot &account, qint64 incomingFolder, qint64 outgoingFolder);
    // Stores a fetched message as the rules say; false when a rule dropped it.
    bool StoreReceived(const TMailAccountSnapshot &account, const morvane::mail::ReceivedMessage &message,
                       qint64 incomingFolder, qint64 outgoingFolder);
    void StoreAutomaticAnswers(const TMailAccountSnapshot &account,
                               const morvane::mail::ReceivedMessage &message, const TMessageHeader &received,
                               const std::vector<TMessageAttachment> &parts, const TRuleOutcome &outcome,
                               qint64 outgoingFolder);
    morvane::mail::OutgoingMessage OutgoingFromQueue(const TMailAccountSnapshot &account);
    QTreeWidgetItem *AddRow(const QString &account, const QString &status, int image);
    void SetRow(QTreeWidgetItem *row, const QString &status, int image);
    void AddErrorRow(const QString &title, const QString &text);
    void ReceiveProgress(qint64 bytes);
    void SendProgress(qint64 bytes, qint64 total);
    // Lets the message loop run until done() holds.
    void WaitUntil(const std::function<bool()> &done);
    void LetMessagesRun();
    QString TempFolder() const;
    QDateTime Now() const;
    QStringList OwnAddresses() const;
    void Notify();

    std::vector<TMailAccountSnapshot> tmpAccount;
    std::vector<TMailRule> tmpRule;
    enum class Mode { None, Receiving, Sending };
    Mode m_mode = Mode::None;
    bool m_cancelled = false;
    bool m_error = false;
    bool m_finished = false;
    bool m_receive;
    bool m_send;
    bool m_sendAgain = false;
    bool m_working = false;
    bool m_detailsOpen = false;
    qint64 m_lastProgressTick = 0;
    qint64 m_progressBase = 0;
    QPointer<TPop3Client> m_pop3;
    QPointer<TSmtpClient> m_smtp;
};

// The one send/receive window, null while there is none.
extern QPointer<TfrmMailReceiver> frmMailReceiver;
