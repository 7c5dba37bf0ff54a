/*
 * Runs a private PostgreSQL server for as long as a PostgresServer object lives. The constructor
 * finds the installed programs, prepares a folder, then runs initdb and pg_ctl through run; an
 * early return leaves m_problem set, and m_running turns true only at the very end. The destructor
 * reads m_running and m_removeDir to undo just what was done. connectionString is of use only
 * after problem() came back empty.
 */
#include "PostgresServer.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace morvane::test {

PostgresServer::PostgresServer()
{
    const QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The folders come sorted by name and a later match replaces an earlier one: with 15 and 16
    // installed, 16 is used. A folder without initdb does not count.
    for (const QString &v : versions) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            m_bin = bin;
    }
    if (m_bin.isEmpty()) {
        m_problem = QStringLiteral("PostgreSQL server programs are not installed");
        return;
    }
    // This folder lies in the scratch folder and goes with it, so m_removeDir stays false.
    m_dir = QDir(scratchDir()).filePath(QStringLiteral("pg"));
    QDir().mkpath(m_dir);
    // The server refuses to run as root: it then runs as nobody, in a folder nobody can reach.
    if (::geteuid() == 0) {
        // mkdtemp writes the final name over the X's in place and makes the folder for its owner
        // alone, which is why it must be handed over below.
        QByteArray path("/tmp/morvane-pg-XXXXXX");
        if (!::mkdtemp(path.data())) {
            m_problem = QStringLiteral("cannot make a folder for the server");
            return;
        }
        m_dir = QFile::decodeName(path);
        // Set before the hand-over, so the destructor removes the folder even when that fails.
        m_removeDir = true;
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(QFile::encodeName(m_dir).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_problem = QStringLiteral("cannot hand the data folder to nobody");
            return;
        }
        // run puts this in front of each command, so initdb, the start and the stop all run as the
        // same user.
        m_prefix = {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                    QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")};
    }
    // pg_ctl is reached only if initdb succeeded. The empty -h turns TCP off and -k puts the
    // socket into m_dir; -w waits until the server is ready, so a test can connect as soon as the
    // constructor returns.
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-U"),
              QStringLiteral("crm"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")}) ||
        !run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-w"),
              QStringLiteral("-l"), m_dir + QStringLiteral("/log"), QStringLiteral("-o"),
              QStringLiteral("-h \"\" -p %1 -k %2").arg(m_port).arg(m_dir), QStringLiteral("start")})) {
        // Installed but not running is a fault of its own, not a reason to skip.
        QFile log(m_dir + QStringLiteral("/log"));
        // The end of the log is enough. If initdb failed there is no log yet, and m_output alone
        // tells why.
        const QByteArray said = log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : QByteArray();
        ADD_FAILURE() << "The PostgreSQL server did not start:\n"
                      << m_output.toStdString() << said.toStdString();
        m_problem = QStringLiteral("the server did not start");
        return;
    }
    m_running = true;
}

PostgresServer::~PostgresServer()
{
    // An immediate stop skips the orderly shutdown, which is fine for data that is thrown away; -w
    // makes sure the server has ended before its folder is removed.
    if (m_running)
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-w"),
             QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
    if (m_removeDir)
        QDir(m_dir).removeRecursively();
}

QString PostgresServer::connectionString() const
{
    // Host is the socket folder and Port names the socket file in it. The server was set up with
    // --auth=trust, so it does not ask for the password given here.
    return QStringLiteral("Provider=PostgreSQL;Host=%1;Port=%2;Database=postgres;User "
                          "ID=crm;Password='unused'")
        .arg(m_dir)
        .arg(m_port);
}

bool PostgresServer::run(const QString &program, const QStringList &args)
{
    QProcess p;
    QStringList command = m_prefix;
    command << m_bin + u'/' + program << args;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The first entry is the program to start, setpriv when there is a prefix; start then sees the
    // list without it.
    p.start(command.takeFirst(), command);
    const bool done = p.waitForFinished(60000);
    m_output = QString::fromLocal8Bit(p.readAll());
    // Also reached when the program could not be started at all, since waitForFinished returns
    // false then too.
    if (!done)
        m_output += program + QStringLiteral(" did not finish in time.\n");
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace morvane::test
