#pragma once

// The test mail servers (Python, on free 127.0.0.1 ports) and the certificates they use.

#include "MailTypes.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <memory>

namespace morvane::test {

// A CA with a server certificate for localhost and 127.0.0.1, and a rogue CA's certificate for the
// same names; made once per test program.
struct TestCerts
{
    QString dir;
    QString path(const QString &name) const { return dir + u'/' + name; }
    QByteArray caPem() const;
};
const TestCerts &testCerts();

// What the mail library trusts in these tests: the test CA only.
morvane::mail::TransportOptions trustingTestCa();

// One server process. Its folder is the mailbox (POP3) or where received messages land (SMTP).
class MailServer
{
public:
    enum class Kind { Pop3, Smtp };
    // `config` gets cert and key filled in unless it names them.
    MailServer(Kind kind, QJsonObject config);
    ~MailServer();
    MailServer(const MailServer &) = delete;
    MailServer &operator=(const MailServer &) = delete;

    int port() const { return m_port; }
    QString dir() const { return m_dir; }
    QString problem() const { return m_problem; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_dir;
    QString m_problem;
    int m_port = 0;
};

// "security" of the servers' configuration for each setting of the client.
QString serverSecurity(morvane::mail::Security security);

} // namespace morvane::test
