#pragma once

#include "TestOrb.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace morvane::testbed {

// main() of a test server program: starts a TestOrb, lets `setup` activate the servants,
// prints "PORT <n>" on stdout and serves until its standard input reaches its end (the parent
// closed it or died), then runs `teardown` (to drop references the program holds) and shuts
// the ORB down. Returns the process exit code.
int serveUntilStdinCloses(const std::function<void(TestOrb &)> &setup,
                          const std::function<void()> &teardown = {});

// A test server program run as a child process. The constructor waits (bounded) for the
// child's port; the destructor closes the child's standard input and waits for it to end,
// killing it when it does not end in time.
class ChildServer
{
public:
    explicit ChildServer(const QString &program, const QStringList &arguments = {});
    ~ChildServer();
    ChildServer(const ChildServer &) = delete;
    ChildServer &operator=(const ChildServer &) = delete;

    bool isRunning() const { return m_port != 0; }
    QString errorText() const { return m_error; }
    unsigned short port() const { return m_port; }
    std::string corbaloc(const std::string &objectId) const;

    // Ends the child now (as the destructor does); true when it ended by itself.
    bool stop();

private:
    QProcess m_process;
    unsigned short m_port = 0;
    QString m_error;
};

// A program built beside the test programs.
QString testProgram(const QString &name);

} // namespace morvane::testbed
