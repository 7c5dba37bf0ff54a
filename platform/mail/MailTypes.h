#pragma once

// The values that cross between the mail transport (which runs on a worker thread) and the
// windows that store and show mail: accounts, bounds, results, a received and an outgoing message.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace morvane::mail {

// How a connection is protected: the pop3security and smtpsecurity columns (null counts as 0).
enum class Security { StartTls = 0, Tls = 1, None = 2 };
// Null, 0 and any unknown value give StartTls, so a damaged row never falls back to clear text.
Security securityFromColumn(const QVariant &value);

// SMTP authentication: the ESMTP_AuthMode values (0 none, 1 LOGIN, 2 CRAM-MD5).
enum class SmtpAuth { None = 0, Login = 1, CramMd5 = 2 };
// smtpauth 1 gives Login, and CramMd5 when md5 is 1 too; anything else None.
SmtpAuth smtpAuthFromColumns(const QVariant &smtpauth, const QVariant &md5);

// Result codes as the send/receive window reports them: the first code of each row of its error
// tables, so that the error texts map them unchanged.
namespace Pop3Code {
constexpr int Ok = 0;
constexpr int ConnectionError = 1;
constexpr int UnrecognizedUser = 2;
constexpr int ProcessingError = 3;
constexpr int Cancelled = 7;
constexpr int UnknownError = 99;
} // namespace Pop3Code

// A fetch answers the message's number (greater than 0) on success.
namespace FetchCode {
constexpr int Cancelled = -7;
constexpr int ConnectionError = -1055;
constexpr int MessageSavingError = -256;
constexpr int UnknownError = -999;
} // namespace FetchCode

namespace SmtpCode {
constexpr int Ok = 0;
constexpr int ConnectionError = 5;
constexpr int IncorrectRecipient = 8;
constexpr int Cancelled = 20;
constexpr int UnrecognizedUser = 24;
constexpr int UnknownError = 99;
} // namespace SmtpCode

// What went wrong, beside the code, so that a log can say more than the code's text.
enum class Failure {
    None,
    Cancelled,
    Connect,              // no connection, refused, timed out, dropped
    TlsUnavailable,       // STARTTLS asked for and the server does not offer it
    Tls,                  // the TLS handshake failed
    CertificateUntrusted, // the server's certificate is not trusted or not for this host
    LoginRefused,
    Protocol,      // an answer the client cannot use
    TooLarge,      // the message is over the size limit; it stays on the server
    LimitExceeded, // an answer, a listing or the MIME structure is over a bound
    RecipientRefused,
    Internal,
};

// The outcome of a step. `detail` is for the log: never a password or a message body.
struct MailResult
{
    int code = 0;
    Failure failure = Failure::None;
    QString detail;
    bool ok() const { return failure == Failure::None; }
};

// Bounds against a server. The defaults suit a desktop; tests make them small.
struct MailLimits
{
    qint64 maxMessageBytes = 64 * 1024 * 1024; // a larger message stays on the server
    int maxListing = 20000;                    // messages listed per session; the rest wait
    int maxUidLength = 70;                     // printable characters; a longer UID counts as none
    qint64 maxAnswerBytes = 4 * 1024 * 1024;   // any answer other than a message's text
    int maxMimeParts = 1000;
    int maxMimeDepth = 20;
};

// The certificates a server's chain must lead to.
struct TrustStore
{
    bool systemRoots = true;         // the system's bundle (/etc/ssl/certs)
    QList<QByteArray> extraRootsPem; // further roots, PEM
};

struct TransportOptions
{
    MailLimits limits;
    TrustStore trust;
    int timeoutMs = 60000; // a server silent this long ends the session
    // Messages fetched before the caller handled the earlier ones, and their bytes; at least one
    // is always allowed. Storing in groups of one transaction needs room for a group.
    int fetchAhead = 32;
    qint64 fetchAheadBytes = 32 * 1024 * 1024;
};

struct Pop3Account
{
    QString host;
    int port = 110;
    Security security = Security::StartTls;
    QString userName;
    QString password;
};

struct SmtpAccount
{
    QString host;
    int port = 25;
    Security security = Security::StartTls;
    SmtpAuth auth = SmtpAuth::None;
    QString userName;
    QString password;
    QString senderName;
    QString senderAddress;
    QString domain; // the account's default domain; vmime greets with the local host name whatever it is
};

// A message waiting on the POP3 server. `uid` is "-ERR" when the server gives none or one that is
// not 1 to maxUidLength printable characters.
struct ServerMessage
{
    int number = 0;
    QString uid;
    qint64 size = 0;
};

struct MailAddress
{
    int kind = 1; // 1 To, 2 Copy, 3 Blind copy
    QString address;
};

// A received body part kept as a file: an attachment or a picture the HTML body embeds.
struct ReceivedPart
{
    int kind = 0;      // 0 attachment, 1 embedded picture
    QString fileName;  // cleaned: last path component, no control characters, never "." or ".."
    QString contentId; // without the angle brackets; what "cid:" in the body names
    QString mimeType;
    QByteArray data;
};

// The fields a received message fills.
struct ReceivedMessage
{
    int number = 0; // on the server
    QString uid;
    qint64 size = 0; // bytes as the server counted them
    QString dateText;
    QString contentType;  // the top-level media type ("text", "multipart", ...)
    QString charset;      // of the body that was read
    QString priorityText; // X-Priority, else Importance/Priority mapped to "1", "3" or "5"
    QString senderName;
    QString senderAddress;
    QString subject;
    QString body; // HTML when the message has an HTML text, else plain text with CRLF line ends
    bool isHtml = false;
    QList<MailAddress> recipients; // To and Copy
    QList<ReceivedPart> parts;
    bool hasAttachments = false; // at least one part of kind 0
    // What the automatic replies look at.
    QString autoSubmitted;       // the Auto-Submitted header, empty when missing
    QString precedence;          // the Precedence header
    bool nullReturnPath = false; // Return-Path: <>
};

// A stored part handed to the writer. For a picture, every occurrence of `reference` in the HTML
// body becomes the part's "cid:" URL.
struct OutgoingPart
{
    QString fileName;
    QByteArray data;
    QString reference;
};

struct OutgoingMessage
{
    qint64 id = 0; // the store's id, handed back with the result
    QString senderName;
    QString senderAddress;
    QString subject;
    int priority = 3; // 1 high, 3 normal, 5 low; 0 counts as normal
    QString html;
    QList<MailAddress> recipients;
    QList<OutgoingPart> pictures;
    QList<OutgoingPart> attachments;
    bool autoSubmitted = false; // an automatic reply or forward: "Auto-Submitted: auto-replied"
    QDateTime date;             // now when invalid
};

// Registers the types above for queued signals; the sessions call it themselves.
void registerMailMetaTypes();

} // namespace morvane::mail

Q_DECLARE_METATYPE(morvane::mail::MailResult)
Q_DECLARE_METATYPE(morvane::mail::ServerMessage)
Q_DECLARE_METATYPE(morvane::mail::ReceivedMessage)
