#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

namespace morvane::telephony {

class SimulatedProvider;

// Runs one control command against the provider. The reply's last line is "ok" or "error: <text>".
//   list                               devices and calls
//   ring DEVICE FROM [CALLED]          a call from FROM comes in on DEVICE; answers "call HANDLE"
//   answer CALL | busy CALL | hangup CALL   the far end of CALL answers, is busy, hangs up
//   digits CALL DIGITS                 the far end presses DIGITS
//   transfer DEVICE succeeds|fails|noreply  how transfers on DEVICE end from now on
QStringList runControlCommand(SimulatedProvider &provider, const QString &line);

// The socket of a control name in the user's private runtime folder; empty with `error` set when
// the name is not 1 to 40 letters, digits, '-' or '_', or the folder cannot be had.
QString controlSocketPath(const QString &name, QString *error);

// Serves control commands for a provider on a thread of its own, so that a command is answered
// whatever the thread of the lines is waiting for. Only processes of the same user may connect.
class ControlServer
{
public:
    static std::unique_ptr<ControlServer> start(SimulatedProvider *provider, const QString &name,
                                                QString *error);
    ~ControlServer();
    ControlServer(const ControlServer &) = delete;
    ControlServer &operator=(const ControlServer &) = delete;
    QString path() const { return m_path; }

private:
    ControlServer(SimulatedProvider *provider, const QString &path, int fd);

    QString m_path;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_home; // lives on m_thread; the listener and connections are its children
};

// Sends one command to the control socket of that name and collects the reply lines (without the
// final "ok"). False with `error` set when the command failed or nobody answered in time.
bool sendControlCommand(const QString &name, const QString &line, QStringList *reply, QString *error,
                        int timeoutMs = 5000);

} // namespace morvane::telephony
