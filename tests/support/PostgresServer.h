#pragma once

#include <QString>
#include <QStringList>

namespace morvane::test {

// A throwaway PostgreSQL server, removed when it goes; problem() says why there is none (the server
// programs are not installed, or it did not start, which fails the test too). It listens on a
// socket in its own folder only: a TCP port found free could be taken by anyone before the server
// binds it.
class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    QString problem() const { return m_problem; }
    QString connectionString() const;

private:
    bool run(const QString &program, const QStringList &args);

    QString m_bin, m_dir, m_problem;
    QString m_output; // of the last server program run
    QStringList m_prefix;
    int m_port = 5432; // names the socket file; the folder is private
    bool m_running = false;
    bool m_removeDir = false;
};

} // namespace morvane::test
