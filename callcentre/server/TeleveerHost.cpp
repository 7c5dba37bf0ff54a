// A test and development tool: loads the call-centre library by its path and serves it on
// 127.0.0.1, with the Qt event loop where the line events arrive on the thread that ran
// InitEnvironment. Prints "PORT <n>" once serving. Lines on standard input: "restart" shuts the
// ORB down as a disconnecting client does and starts the environment again (printing the port
// again); "suspend" and "resume" hold and release incoming requests (printing "OK" or "FAILED");
// the end of standard input ends the program.
#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QtGlobal>

#include <omniORB4/CORBA.h>
#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using RunEnvironmentProc = bool (*)(const char *, const char *);
using InitEnvironmentProc = bool (*)();
using ThreadProc = bool (*)();

RunEnvironmentProc runEnvironment = nullptr;
InitEnvironmentProc initEnvironment = nullptr;
ThreadProc suspendOrbThread = nullptr;
ThreadProc resumeOrbThread = nullptr;
std::string portArgument = "10002";

CORBA::ORB_ptr processOrb()
{
    int argc = 0;
    return CORBA::ORB_init(argc, nullptr);
}

// The port the environment's reference names, 0 when there is none.
unsigned environmentPort()
{
    try {
        CORBA::ORB_var orb = processOrb();
        CORBA::Object_var object = orb->resolve_initial_references("omniINSPOA");
        PortableServer::POA_var ins = PortableServer::POA::_narrow(object);
        PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("EnvironmentInstance");
        CORBA::Object_var reference = ins->id_to_reference(id);
        omniIOR_var ior = reference->_PR_getobj()->_getIOR();
        const IOP::TaggedProfileList &profiles = ior->iopProfiles();
        for (CORBA::ULong i = 0; i < profiles.length(); ++i) {
            if (profiles[i].tag != IOP::TAG_INTERNET_IOP)
                continue;
            IIOP::ProfileBody body;
            IIOP::unmarshalProfile(profiles[i], body);
            return body.address.port;
        }
    } catch (const CORBA::Exception &failure) {
        qWarning("televeer-host: the environment's port could not be read: %s", failure._name());
    }
    return 0;
}

bool start()
{
    runEnvironment(QCoreApplication::applicationName().toLocal8Bit().constData(), portArgument.c_str());
    initEnvironment();
    const unsigned port = environmentPort();
    if (port == 0) {
        std::fputs("televeer-host: the environment is not served\n", stderr);
        return false;
    }
    std::printf("PORT %u\n", port);
    std::fflush(stdout);
    return true;
}

void shutDownOrb()
{
    try {
        CORBA::ORB_var orb = processOrb();
        orb->shutdown(true);
    } catch (const CORBA::Exception &failure) {
        qWarning("televeer-host: the ORB could not be shut down: %s", failure._name());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size();) {
        if (args[i] == QLatin1String("--devices"))
            qputenv("MORVANE_TELEPHONY_DEVICES", args[i + 1].toLocal8Bit());
        else if (args[i] == QLatin1String("--control"))
            qputenv("MORVANE_TELEPHONY_CONTROL", args[i + 1].toLocal8Bit());
        else {
            ++i;
            continue;
        }
        args.remove(i, 2);
    }
    if (args.isEmpty() || args.size() > 2) {
        std::fputs("usage: televeer-host LIBRARY [PORT|0] [--devices FILE] [--control NAME]\n", stderr);
        return 2;
    }
    if (args.size() == 2)
        portArgument = args[1].toStdString();
    void *library = dlopen(args[0].toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "televeer-host: %s\n", dlerror());
        return 1;
    }
    runEnvironment = reinterpret_cast<RunEnvironmentProc>(dlsym(library, "RunEnvironment"));
    initEnvironment = reinterpret_cast<InitEnvironmentProc>(dlsym(library, "InitEnvironment"));
    suspendOrbThread = reinterpret_cast<ThreadProc>(dlsym(library, "SuspendORBThread"));
    resumeOrbThread = reinterpret_cast<ThreadProc>(dlsym(library, "ResumeORBThread"));
    if (!runEnvironment || !initEnvironment || !suspendOrbThread || !resumeOrbThread) {
        std::fputs("televeer-host: the library lacks one of its exports\n", stderr);
        return 1;
    }
    if (!start())
        return 1;

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, size);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "restart") {
                shutDownOrb();
                if (!start())
                    app.exit(1);
            } else if (line == "suspend" || line == "resume") {
                const bool done = line == "suspend" ? suspendOrbThread() : resumeOrbThread();
                std::puts(done ? "OK" : "FAILED");
                std::fflush(stdout);
            }
        }
    });
    const int result = app.exec();
    shutDownOrb();
    std::fflush(stdout);
    std::fflush(stderr);
    // The library stays loaded to the end; its objects went with the ORB.
    _exit(result);
}
