/*
 * Runs a CORBA test server as a child process and holds both ends of the handshake with it. The
 * child sets up its servants before it prints its port, and the parent takes a missing or invalid
 * port as a failed start. Closing the child's standard input asks it to stop; it then tears down
 * and exits with 0, or is killed when it takes too long.
 */
#include "ChildServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <cstdio>
#include <exception>
#include <iostream>

namespace morvane::testbed {

namespace {

constexpr int startTimeoutMs = 15000;
constexpr int stopTimeoutMs = 5000;
const QByteArray portPrefix = QByteArrayLiteral("PORT ");

} // namespace

int serveUntilStdinCloses(const std::function<void(TestOrb &)> &setup, const std::function<void()> &teardown)
{
    try {
        TestOrb orb;
        setup(orb);
        std::printf("PORT %u\n", static_cast<unsigned>(orb.port()));
        // Output to a pipe is normally buffered in full, so without the flush the parent would
        // wait for the port until its timeout.
        std::fflush(stdout);
        char buffer[256];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
        }
        if (teardown)
            teardown();
        orb.shutdown();
        return 0;
    } catch (const CORBA::Exception &e) {
        std::cerr << "test server: CORBA exception " << e._name() << '\n';
    } catch (const std::exception &e) {
        std::cerr << "test server: " << e.what() << '\n';
    }
    return 1;
}

ChildServer::ChildServer(const QString &program, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
        return;
    }
    const QDeadlineTimer deadline(startTimeoutMs);
    QByteArray line;
    while (!deadline.hasExpired()) {
        // Checked before waiting, since one read may bring just part of a line and the loop must
        // then go round again.
        if (m_process.canReadLine()) {
            line = m_process.readLine().trimmed();
            break;
        }
        if (m_process.state() != QProcess::Running ||
            !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    bool ok = false;
    const uint port = line.startsWith(portPrefix) ? line.mid(portPrefix.size()).toUInt(&ok) : 0;
    // Rejects "PORT 0", "PORT 70000" and text that is not a number.
    if (!ok || port == 0 || port > 65535) {
        m_error =
            QStringLiteral("%1 gave no port (first line: \"%2\")").arg(program, QString::fromLocal8Bit(line));
        stop();
        return;
    }
    m_port = static_cast<unsigned short>(port);
}

ChildServer::~ChildServer()
{
    stop();
}

bool ChildServer::stop()
{
    // Cleared first, so isRunning() is false however the child ends.
    m_port = 0;
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.closeWriteChannel();
    if (m_process.waitForFinished(stopTimeoutMs))
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.kill();
    m_process.waitForFinished(stopTimeoutMs);
    return false;
}

std::string ChildServer::corbaloc(const std::string &objectId) const
{
    return TestOrb::corbaloc(m_port, objectId);
}

QString testProgram(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

} // namespace morvane::testbed
