/*
 * Creates what the mail tests need outside their own process: certificates made by a shell script,
 * and a Python mail server run as a child process. The certificates are made on first use and
 * shared by the later callers. Each server gets its own folder and a JSON configuration, then
 * announces its port on standard output, which the constructor waits for. A failed start leaves a
 * text in `problem()` instead of throwing, so a test must check that before it uses the port.
 */
#include "MailServers.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>

using namespace Qt::StringLiterals;

namespace morvane::test {

QByteArray TestCerts::caPem() const
{
    QFile f(path(u"ca.pem"_s));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const TestCerts &testCerts()
{
    // A function-local static runs the script once, whichever caller comes first.
    static const TestCerts certs = [] {
        TestCerts c;
        c.dir = scratchDir() + u"/certs"_s;
        QProcess p;
        p.start(u"/bin/sh"_s, {QStringLiteral(MAIL_TEST_DIR "/make_certs.sh"), c.dir});
        p.waitForFinished(60000);
        return c;
    }();
    return certs;
}

morvane::mail::TransportOptions trustingTestCa()
{
    morvane::mail::TransportOptions options;
    options.trust.systemRoots = false;
    options.trust.extraRootsPem = {testCerts().caPem()};
    options.timeoutMs = 15000;
    return options;
}

QString serverSecurity(morvane::mail::Security security)
{
    switch (security) {
    case morvane::mail::Security::StartTls:
        return u"starttls"_s;
    case morvane::mail::Security::Tls:
        return u"tls"_s;
    case morvane::mail::Security::None:
        break;
    }
    return u"none"_s;
}

MailServer::MailServer(Kind kind, QJsonObject config)
{
    // The serial keeps several servers of one test program in separate folders: server1, server2
    // and so on.
    static std::atomic<int> serial{0};
    m_dir = scratchDir() + u"/server"_s + QString::number(++serial);
    QDir().mkpath(m_dir);
    const TestCerts &certs = testCerts();
    if (!config.contains(u"cert"))
        config[u"cert"_s] = certs.path(u"server.pem"_s);
    if (!config.contains(u"key"))
        config[u"key"_s] = certs.path(u"server.key"_s);
    // The configuration lies beside the folder, as server1.json next to server1/, so that the
    // mailbox itself holds no foreign file.
    const QString configPath = m_dir + u".json"_s;
    QFile f(configPath);
    if (!f.open(QIODevice::WriteOnly)) {
        m_problem = u"cannot write "_s + configPath;
        return;
    }
    f.write(QJsonDocument(config).toJson());
    f.close();
    m_process = std::make_unique<QProcess>();
    // Standard error stays apart, so warnings cannot get in front of the PORT line and are still
    // there for the problem text.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    const QString script = kind == Kind::Pop3 ? QStringLiteral(MAIL_TEST_DIR "/pop3_server.py")
                                              : QStringLiteral(MAIL_TEST_DIR "/smtp_server.py");
    // The system's interpreter: it has the Debian packages (aiosmtpd) that another on PATH may not.
    m_process->start(u"/usr/bin/python3"_s, {script, kind == Kind::Pop3 ? u"--maildir"_s : u"--outdir"_s,
                                             m_dir, u"--config"_s, configPath});
    QByteArray out;
    // The line may arrive in pieces, so output is gathered until a newline. A process that has
    // already exited ends the wait at once rather than after 20 seconds.
    waitFor(
        [&] {
            out += m_process->readAllStandardOutput();
            return out.contains('\n') || m_process->state() == QProcess::NotRunning;
        },
        20000);
    // "PORT 40123\n" gives 40123. Any other output leaves the port 0, which the next check reports
    // along with what the server printed.
    if (out.startsWith("PORT "))
        m_port = out.mid(5).trimmed().toInt();
    if (m_port <= 0)
        m_problem = u"server did not start: "_s + QString::fromUtf8(out + m_process->readAllStandardError());
}

MailServer::~MailServer()
{
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

} // namespace morvane::test
