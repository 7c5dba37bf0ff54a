#pragma once

#include <QString>
#include <QStringList>

namespace morvane::test {

// A throwaway PostgreSQL server on 127.0.0.1 and a free port, removed when it goes; problem() says
// why there is none (the server programs are not installed).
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
    QStringList m_prefix;
    int m_port = 0;
    bool m_running = false;
    bool m_removeDir = false;
};

} // namespace morvane::test
