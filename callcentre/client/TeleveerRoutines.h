#pragma once

#include "Error.h"

// The connection of a client program to a call-centre server: in this process (local mode, the
// library beside the program is loaded and started) or on a computer named by the settings
// (distributed mode, reached by its corbaloc address with an ORB of this process).

#include "CallCenter.h"

#include <QString>

#include <array>
#include <stdexcept>

// A failure of the connection layer, with the text the caller shows.
class CallCenterError : public morvane::Error
{
public:
    explicit CallCenterError(const QString &text);
    QString text() const { return message(); }
};

// The port by server type: 0 local, 1 distributed. Tests replace them.
extern std::array<QString, 2> CallCenterPorts;

// The folder libTeleveer.so is loaded from: the program's own unless a test set another.
QString CallCenterLibraryFolder();
void SetCallCenterLibraryFolder(const QString &folder);

// Loads the library once per process; it stays loaded until the program ends.
void LoadCallCenterLibrary();
// The export of that name, the library loaded first.
void *GetCallCenterProc(const char *name);
bool CallRunEnvironment(const QString &host, const QString &port);
bool CallInitEnvironment();

struct CallCenterConnection
{
    CORBA::ORB_var orb;
    PortableServer::POA_var poa;
    Environment_var environment;
};

// The process's one connection; only the main thread changes it.
CallCenterConnection &CallCenter();

// Drops an earlier connection, then connects; throws CallCenterError, leaving nothing set.
void InitCallCenter(int serverType, const QString &serverName, CallCenterConnection &connection);
// Stops the ORB thread, shuts the ORB down and destroys it; the references are emptied whatever
// happens.
void DoneCallCenter(CallCenterConnection &connection);

// The local address from which this computer reaches the host: loopback for this computer.
// Empty when the name cannot be resolved.
QString AddressTowards(const QString &serverName);
