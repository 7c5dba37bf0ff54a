/*
 * Builds and ends the process's CORBA connection to the call-centre environment, over TCP to a
 * named server (type 1) or through libTeleveer.so loaded into this process (type 0).
 * InitCallCenter ends any earlier connection, starts an ORB, activates its root POA, runs the ORB
 * on a thread of its own and then looks up EnvironmentInstance. The call-centre and CORBA failures
 * it handles tear the connection down and come out as CallCenterError. The connection, library
 * handle and ORB thread are kept once per process, so one connection exists at a time.
 */
#include "TeleveerRoutines.h"

#include "CallCenterCommonRoutines.h"

#include <QCoreApplication>
#include <QDir>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

CallCenterError::CallCenterError(const QString &text) : Error(text) {}

// Indexed by server type: 0 uses 10001 and 1 uses 10002.
std::array<QString, 2> CallCenterPorts = {u"10001"_s, u"10002"_s};

namespace {

QString &libraryFolderOverride()
{
    static QString folder;
    return folder;
}

void *Library = nullptr;
using RunEnvironmentProc = bool (*)(const char *, const char *);
using InitEnvironmentProc = bool (*)();
RunEnvironmentProc RunEnvironmentAddress = nullptr;
InitEnvironmentProc InitEnvironmentAddress = nullptr;

// The program's ORB thread: it runs the ORB's loop until the ORB is shut down.
std::unique_ptr<std::thread> &OrbThread()
{
    static std::unique_ptr<std::thread> thread;
    return thread;
}

void RunORBThread(CORBA::ORB_ptr orb)
{
    if (OrbThread())
        return;
    // The thread's function copies this reference, so the ORB object stays alive for run() after
    // connection.orb has been cleared.
    CORBA::ORB_var held = CORBA::ORB::_duplicate(orb);
    OrbThread() = std::make_unique<std::thread>([held]() {
        try {
            held->run();
        } catch (...) {
            // An exception leaving a thread function would end the program.
            LogIgnoredFailure("client ORB thread");
        }
    });
}

// Forgets the thread; it ends once the ORB's loop returns.
void StopORBThread()
{
    // Moving the pointer out frees the slot, so RunORBThread can start a new thread at once. The
    // detach is needed because destroying a joinable std::thread ends the program.
    if (auto thread = std::move(OrbThread()); thread && thread->joinable())
        thread->detach();
}

bool isLoopback(const sockaddr *address)
{
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

QString numericHost(const sockaddr *address, socklen_t length)
{
    char text[NI_MAXHOST] = {};
    if (getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return QString::fromLatin1(text);
}

} // namespace

QString CallCenterLibraryFolder()
{
    if (!libraryFolderOverride().isEmpty())
        return libraryFolderOverride();
    return QCoreApplication::applicationDirPath();
}

// Matters only before the library is first loaded, as LoadCallCenterLibrary keeps the handle it
// has. An empty folder restores the program's own.
void SetCallCenterLibraryFolder(const QString &folder)
{
    libraryFolderOverride() = folder;
}

void LoadCallCenterLibrary()
{
    if (Library)
        return;
    const QString path = QDir(CallCenterLibraryFolder()).filePath(u"libTeleveer.so"_s);
    // After a failure the handle stays null, so the next call tries again.
    Library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Library) {
        CallCenterLogError(u"LoadCallCenterLibrary : %1"_s.arg(QString::fromLocal8Bit(dlerror())));
        throw CallCenterError(u"Error loading Call Centre library."_s);
    }
}

void *GetCallCenterProc(const char *name)
{
    LoadCallCenterLibrary();
    void *address = dlsym(Library, name);
    if (!address)
        throw CallCenterError(u"Error loading Call Centre library procedure."_s);
    return address;
}

bool CallRunEnvironment(const QString &host, const QString &port)
{
    // The cast is not checked: RunEnvironmentProc has to match the exported function exactly.
    RunEnvironmentAddress = reinterpret_cast<RunEnvironmentProc>(GetCallCenterProc("RunEnvironment"));
    return RunEnvironmentAddress(host.toUtf8().constData(), port.toUtf8().constData());
}

bool CallInitEnvironment()
{
    InitEnvironmentAddress = reinterpret_cast<InitEnvironmentProc>(GetCallCenterProc("InitEnvironment"));
    return InitEnvironmentAddress();
}

CallCenterConnection &CallCenter()
{
    static CallCenterConnection connection;
    return connection;
}

// Finds the address this computer would use to reach the server, as text, or an empty string when
// the name does not resolve or no entry works. A loopback entry is answered with itself and ends
// the search.
QString AddressTowards(const QString &serverName)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(serverName.toUtf8().constData(), "9", &hints, &found) != 0 || !found)
        return {};
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
    QString result;
    for (const addrinfo *entry = found; entry && result.isEmpty(); entry = entry->ai_next) {
        if (isLoopback(entry->ai_addr)) {
            result = numericHost(entry->ai_addr, entry->ai_addrlen);
            break;
        }
        // A connected datagram socket sends nothing but makes the system pick the source address.
        const int socket = ::socket(entry->ai_family, SOCK_DGRAM, 0);
        // The system may lack this address family; the next entry can still work.
        if (socket < 0)
            continue;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::connect(socket, entry->ai_addr, entry->ai_addrlen) == 0 &&
            getsockname(socket, reinterpret_cast<sockaddr *>(&local), &length) == 0)
            result = numericHost(reinterpret_cast<sockaddr *>(&local), length);
        ::close(socket);
    }
    return result;
}

void DoneCallCenter(CallCenterConnection &connection)
{
    // Taking the ORB out first leaves the connection empty even if the shutdown below throws, so a
    // second call finds nil and returns early.
    CORBA::ORB_var orb = connection.orb._retn();
    connection.poa = PortableServer::POA::_nil();
    connection.environment = Environment::_nil();
    StopORBThread();
    if (CORBA::is_nil(orb))
        return;
    try {
        // The true argument waits for running requests to finish, so this must not be called from
        // inside a request the ORB is serving.
        orb->shutdown(true);
        // Also the library's ORB of local mode: a shut-down ORB that is not destroyed is what the
        // next initialisation of the process would get back, in either mode.
        orb->destroy();
    } catch (const CORBA::Exception &failure) {
        throw CallCenterError(CorbaFailureText(failure));
    }
}

namespace {

void connect(int serverType, const QString &serverName, CallCenterConnection &connection)
{
    // The type is also the index into CallCenterPorts, so it is checked before use.
    if (serverType != 0 && serverType != 1)
        throw CallCenterError(u"Unknown call-centre server type %1."_s.arg(serverType));
    const QString port = CallCenterPorts[static_cast<size_t>(serverType)];
    CallCenterLog(u"InitCallCenter: %1 : %2"_s.arg(serverName, port));
    if (serverType == 1) {
        const QString address = AddressTowards(serverName);
        if (address.isEmpty())
            throw CallCenterError(u"Cannot resolve the computer name %1."_s.arg(serverName));
        const QString host = address.contains(u':') ? u"[%1]"_s.arg(address) : address;
        // The server calls the listeners back, so this ORB listens on the address that faces the
        // server. The empty port after the last colon lets the ORB pick a free one; the connect
        // timeout is 5000 milliseconds.
        std::vector<std::string> options = {"morvanecrm", "-ORBendPoint",
                                            (u"giop:tcp:"_s + host + u':').toStdString(),
                                            "-ORBclientConnectTimeOutPeriod", "5000"};
        // These pointers lead into the strings of options, which must not change before ORB_init
        // has read them.
        std::vector<char *> argv;
        for (auto &option : options)
            argv.push_back(option.data());
        int argc = static_cast<int>(argv.size());
        connection.orb = CORBA::ORB_init(argc, argv.data());
        CreateCallCenterLog(QDir(QCoreApplication::applicationDirPath()).filePath(u"Logs"_s) + u'/',
                            u"Client"_s);
    } else {
        // The library has to start its environment first, because ORB_init below then returns the
        // ORB that the library already made in this process.
        CallRunEnvironment(GetLocalComputerName(), port);
        CallInitEnvironment();
        int argc = 0;
        connection.orb = CORBA::ORB_init(argc, nullptr);
    }
    CORBA::Object_var rootObject = connection.orb->resolve_initial_references("RootPOA");
    connection.poa = PortableServer::POA::_narrow(rootObject);
    PortableServer::POAManager_var manager = connection.poa->the_POAManager();
    // A POA manager starts out holding requests; without this, callbacks to the listeners would
    // wait unanswered.
    manager->activate();
    RunORBThread(connection.orb);

    CORBA::Object_var reference;
    if (serverType == 1) {
        // An IPv6 address needs brackets, or its colons would run into the one before the port.
        const QString location = u"corbaloc::%1:%2/EnvironmentInstance"_s.arg(
            serverName.contains(u':') ? u"[%1]"_s.arg(serverName) : serverName, port);
        reference = connection.orb->string_to_object(location.toUtf8().constData());
    } else {
        CORBA::Object_var insObject = connection.orb->resolve_initial_references("omniINSPOA");
        PortableServer::POA_var ins = PortableServer::POA::_narrow(insObject);
        PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("EnvironmentInstance");
        // Throws ObjectNotActive when the library has registered no such object; InitCallCenter
        // turns that into "not started".
        reference = ins->id_to_reference(id);
    }
    connection.environment = Environment::_narrow(reference);
    if (CORBA::is_nil(connection.environment))
        throw CallCenterError(u"Call Centre server not started."_s);
}

} // namespace

void InitCallCenter(int serverType, const QString &serverName, CallCenterConnection &connection)
{
    try {
        DoneCallCenter(connection);
    } catch (const CallCenterError &) {
        // Trouble in ending the old connection is only logged and does not prevent the new one.
        LogIgnoredFailure("InitCallCenter: ending the earlier connection");
    }
    QString failure;
    try {
        connect(serverType, serverName, connection);
        return;
    } catch (const CallCenterError &error) {
        failure = error.text();
    } catch (const PortableServer::POA::ObjectNotActive &) {
        // This handler and the INITIALIZE one must stand before the general CORBA::Exception
        // handler, which would otherwise catch both.
        failure = u"Call Centre server not started."_s;
    } catch (const CORBA::INITIALIZE &error) {
        failure = CorbaFailureText(error);
        // In local mode the ORB is the library's: when it could not start (another program on
        // this computer serves its port, say), there is no server in this process.
        if (serverType == 0) {
            CallCenterLogError(u"InitCallCenter : %1"_s.arg(failure));
            failure = u"Call Centre server not started."_s;
        }
    } catch (const CORBA::Exception &error) {
        failure = CorbaFailureText(error);
    }
    CallCenterLogError(u"InitCallCenter : %1"_s.arg(failure));
    try {
        DoneCallCenter(connection);
    } catch (const CallCenterError &) {
        LogIgnoredFailure("InitCallCenter: ending the earlier connection");
    }
    // Reports the first failure; one from the clean-up above is only logged and cannot replace it.
    throw CallCenterError(failure);
}
