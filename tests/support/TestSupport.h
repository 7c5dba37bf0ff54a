#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <ostream>

#include <sys/types.h>

namespace morvane::test {

// Sets the environment every test program runs in; the mains call it first.
void useTestEnvironment();

// A folder private to this test process, removed when the process ends.
QString scratchDir();

// The folder holding the built programs, libTeleveer.so and MorvaneCRM.mld.
QString binDir();

// Runs `body` in a forked child whose effective user id is `uid` while its file system id stays
// root's, so it still reaches a folder private to root but a socket's peer shows `uid`. Events of
// this process are served while it waits, so a server under test here can answer. Returns the
// child's exit code, which is what `body` returns (keep it below 10: 10 means the user could not
// be taken); -1 when the child did not end by itself within 20 seconds.
int exitCodeAsUser(uid_t uid, const std::function<int()> &body);

// What the standard sqlite3 shell prints (output and errors) for the statements on the file, and
// its exit code; exit code -1 when the shell is not installed or does not end within 60 seconds.
struct ShellResult
{
    QString output;
    int exitCode = -1;
};
ShellResult runSqliteShell(const QString &file, const QString &statements);

// Lets this thread's events run until `condition` holds or `timeoutMs` has passed, looking every
// `pauseMs`; whether it holds. For what another thread or process brings about: a test waits for
// the outcome, never for a time.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 20000, int pauseMs = 5);

// A stream socket connected to the local socket at `path`; -1 when it cannot connect.
int connectLocalSocket(const QString &path);

// Runs the scope in the given local time zone ("Europe/Berlin") and restores the previous one.
class LocalZone
{
public:
    explicit LocalZone(const char *zone);
    ~LocalZone();
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};

} // namespace morvane::test

// Failed comparisons show texts as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
