/*
 * Helpers the tests share: a scratch folder, a child process under another user id, waiting for a
 * condition, a local socket, a time zone for a scope and the sqlite3 shell. They are largely
 * independent of each other. What outlives a call is the scratch folder, made on first use, and
 * the TZ variable, which LocalZone changes for the whole process.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvane::test {

namespace {
QTemporaryDir &scratch()
{
    // Made at the first call, under the temporary folder valid at that moment, so that call must
    // come before TMPDIR is changed. Later calls return the same folder.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/morvane-test-XXXXXX"));
    return dir;
}
} // namespace

QString scratchDir()
{
    return scratch().path();
}

int exitCodeAsUser(uid_t uid, const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // On Linux seteuid moves the file system id along, so setfsuid(0) has to come after it to
        // take that one back. The child leaves through _exit, which skips the destructors of
        // statics; a normal exit would remove the parent's scratch folder.
        if (::seteuid(uid) != 0)
            ::_exit(10);
        ::setfsuid(0);
        ::_exit(body());
    }
    if (child < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child still runs, which leaves room to serve events
    // between the looks.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The killed child was waited for first, so it does not stay behind as a zombie.
            return -1;
        }
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs, int pauseMs)
{
    for (QDeadlineTimer deadline(timeoutMs);;) {
        // Looked at before the deadline, so a timeout of 0 still gives one honest check; the
        // second look after the events saves a pause when they brought the result.
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (condition())
            return true;
        // Never sleeps past the deadline: with 3 ms left and a pause of 5 it sleeps 3.
        QThread::msleep(std::clamp<qint64>(deadline.remainingTime(), 0, pauseMs));
    }
}

int connectLocalSocket(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr = {};
    // A path that fills sun_path would leave no room for the closing zero, which comes from the
    // zeroed structure.
    if (size_t(native.size()) >= sizeof(addr.sun_path))
        return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// m_had tells an unset TZ from an empty one, which qgetenv alone would not. tzset makes the C
// library read the variable again.
LocalZone::LocalZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

LocalZone::~LocalZone()
{
    if (m_had)
        qputenv("TZ", m_previous);
    else
        qunsetenv("TZ");
    tzset();
}

ShellResult runSqliteShell(const QString &file, const QString &statements)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, statements});
    ShellResult result;
    if (!shell.waitForStarted(10000))
        return {QStringLiteral("sqlite3 could not be started: ") + shell.errorString(), -1};
    if (!shell.waitForFinished(60000)) {
        // Killed and waited for, so the QProcess is not destroyed while its program still runs.
        shell.kill();
        shell.waitForFinished(5000);
        return {QStringLiteral("sqlite3 did not finish"), -1};
    }
    result.output = QString::fromUtf8(shell.readAll());
    // After a crash exitCode() means nothing, so -1 is given instead.
    result.exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    return result;
}

QString binDir()
{
    return QString::fromUtf8(MORVANE_BIN_DIR);
}

} // namespace morvane::test
