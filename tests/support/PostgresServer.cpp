#include "PostgresServer.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane::test {

namespace {

int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

} // namespace

PostgresServer::PostgresServer()
{
    const QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &v : versions) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            m_bin = bin;
    }
    if (m_bin.isEmpty()) {
        m_problem = QStringLiteral("PostgreSQL server programs are not installed");
        return;
    }
    m_dir = QDir(scratchDir()).filePath(QStringLiteral("pg"));
    QDir().mkpath(m_dir);
    // The server refuses to run as root: it then runs as nobody, in a folder nobody can reach.
    if (::geteuid() == 0) {
        QByteArray path("/tmp/morvane-pg-XXXXXX");
        if (!::mkdtemp(path.data())) {
            m_problem = QStringLiteral("cannot make a folder for the server");
            return;
        }
        m_dir = QFile::decodeName(path);
        m_removeDir = true;
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(QFile::encodeName(m_dir).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_problem = QStringLiteral("cannot hand the data folder to nobody");
            return;
        }
        m_prefix = {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                    QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")};
    }
    m_port = freePort();
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-U"),
              QStringLiteral("crm"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")}) ||
        !run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-w"),
              QStringLiteral("-l"), m_dir + QStringLiteral("/log"), QStringLiteral("-o"),
              QStringLiteral("-h 127.0.0.1 -p %1 -k %2").arg(m_port).arg(m_dir), QStringLiteral("start")})) {
        m_problem = QStringLiteral("the server did not start");
        return;
    }
    m_running = true;
}

PostgresServer::~PostgresServer()
{
    if (m_running)
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-w"),
             QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
    if (m_removeDir)
        QDir(m_dir).removeRecursively();
}

QString PostgresServer::connectionString() const
{
    return QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=%1;Database=postgres;User "
                          "ID=crm;Password='unused'")
        .arg(m_port);
}

bool PostgresServer::run(const QString &program, const QStringList &args)
{
    QProcess p;
    QStringList command = m_prefix;
    command << m_bin + u'/' + program << args;
    p.start(command.takeFirst(), command);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace morvane::test
