// The mail library's sessions behind the send/receive window's transport.
#include "MailModule.h"

#include "Pop3Session.h"
#include "SmtpSession.h"

namespace mail = morvane::mail;

namespace {

// Stands between the TPop3Client interface the program knows and the library's Pop3Session. Calls
// go down to the session unchanged and the session's signals come back up as the interface's, so
// the caller needs no vmime type.
class TPop3Adapter final : public TPop3Client
{
public:
    TPop3Adapter(const mail::Pop3Account &account, const mail::TransportOptions &options)
        : m_session(account, options)
    {
        // Wired in the constructor, before a caller can reach start(), so nothing that start()
        // sets off is missed.
        connect(&m_session, &mail::Pop3Session::listed, this, &TPop3Client::listed);
        connect(&m_session, &mail::Pop3Session::receiving, this, &TPop3Client::receiving);
        connect(&m_session, &mail::Pop3Session::messageFetched, this, &TPop3Client::messageFetched);
        connect(&m_session, &mail::Pop3Session::messageFailed, this, &TPop3Client::messageFailed);
        connect(&m_session, &mail::Pop3Session::fetchDone, this, &TPop3Client::fetchDone);
        connect(&m_session, &mail::Pop3Session::failed, this, &TPop3Client::failed);
        connect(&m_session, &mail::Pop3Session::finished, this, &TPop3Client::finished);
    }
    void start() override { m_session.start(); }
    void fetch(const QList<int> &numbers) override { m_session.fetch(numbers); }
    void handled(int number, bool deleteOnServer) override { m_session.handled(number, deleteOnServer); }
    void finish() override { m_session.finish(); }
    void cancel() override { m_session.cancel(); }

private:
    // A member, so it lives exactly as long as the adapter and is destroyed before the QObject
    // base that its signals are connected to.
    mail::Pop3Session m_session;
};

// The sending counterpart of TPop3Adapter, built the same way; it also passes on the session's log
// lines.
class TSmtpAdapter final : public TSmtpClient
{
public:
    TSmtpAdapter(const mail::SmtpAccount &account, const mail::TransportOptions &options)
        : m_session(account, options)
    {
        connect(&m_session, &mail::SmtpSession::connected, this, &TSmtpClient::connected);
        connect(&m_session, &mail::SmtpSession::sending, this, &TSmtpClient::sending);
        connect(&m_session, &mail::SmtpSession::sent, this, &TSmtpClient::sent);
        connect(&m_session, &mail::SmtpSession::logLine, this, &TSmtpClient::logLine);
        connect(&m_session, &mail::SmtpSession::finished, this, &TSmtpClient::finished);
    }
    void start() override { m_session.start(); }
    void send(const mail::OutgoingMessage &message) override { m_session.send(message); }
    void finish() override { m_session.finish(); }
    void cancel() override { m_session.cancel(); }

private:
    mail::SmtpSession m_session;
};

} // namespace

// extern "C" keeps the name unmangled, so that dlsym finds it under kMailFactoryName. The loader
// casts the symbol without a check, so the parameters must stay in step with TCreateMailTransport.
extern "C" Q_DECL_EXPORT bool MorvaneCreateMailTransport(int version, const mail::TransportOptions &options,
                                                         TMailTransport &transport)
{
    // Checked before the options or the transport are touched, as their layout may differ between
    // versions. On a mismatch the transport stays as it was.
    if (version != kMailInterfaceVersion)
        return false;
    // The options are captured by copy because the function runs long after the caller's reference
    // may be gone. Each call makes a new session, owned by the caller.
    transport.CreatePop3 = [options](const mail::Pop3Account &account) -> std::unique_ptr<TPop3Client> {
        return std::make_unique<TPop3Adapter>(account, options);
    };
    transport.CreateSmtp = [options](const mail::SmtpAccount &account) -> std::unique_ptr<TSmtpClient> {
        return std::make_unique<TSmtpAdapter>(account, options);
    };
    return true;
}
