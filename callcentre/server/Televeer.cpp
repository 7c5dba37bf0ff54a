// The library's exports: start the ORB, serve the environment as "EnvironmentInstance" and load
// its configuration. Nothing else leaves the library (see Televeer.map).
#include "CallCenterCommonRoutines.h"
#include "ControlSocket.h"
#include "Environment_Impl.h"
#include "SimulatedProvider.h"
#include "TapiLine.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace morvane::telephony;

#define TELEVEER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The thread that runs the ORB's loop. It ends by itself when the ORB is shut down; the library
// then only forgets it.
struct TORBThread
{
    std::atomic<bool> terminated = false;
    std::atomic<bool> finished = false;
};

// Process-wide state, written by RunEnvironment and read afterwards.
// They are never freed: at process exit the ORB and the lines' devices are gone already.
CORBA::ORB_var &Orb = *new CORBA::ORB_var;
PortableServer::POA_var &RootPOA = *new PortableServer::POA_var;
PortableServer::POA_var &InsPOA = *new PortableServer::POA_var;
PortableServer::ServantBase_var &EnvironmentServant = *new PortableServer::ServantBase_var;
TEnvironment_Impl *EnvironmentObject = nullptr;
std::shared_ptr<TORBThread> &OrbThread = *new std::shared_ptr<TORBThread>;

// The telephone devices live as long as the process: a line freed late still closes its device
// on the session's thread.
struct Telephony
{
    std::unique_ptr<SimulatedProvider> provider;
    std::unique_ptr<TelephonySession> session;
    std::unique_ptr<ControlServer> control;
};
Telephony *TelephonyObjects = nullptr;

QString libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// The devices come from the file MORVANE_TELEPHONY_DEVICES names, else from Telephony.ini beside
// the library; the control socket is named by MORVANE_TELEPHONY_CONTROL, else "telephony".
TelephonySession *telephonySession()
{
    if (TelephonyObjects)
        return TelephonyObjects->session.get();
    auto *objects = new Telephony;
    QString file = qEnvironmentVariable("MORVANE_TELEPHONY_DEVICES");
    if (file.isEmpty())
        file = QDir(libraryFolder()).filePath(u"Telephony.ini"_s);
    QString error;
    QList<SimulatedDevice> devices;
    if (QFileInfo::exists(file)) {
        devices = SimulatedProvider::loadDevices(file, &error);
        if (!error.isEmpty())
            CallCenterLogError(u"RunEnvironment : %1"_s.arg(error));
    }
    objects->provider = std::make_unique<SimulatedProvider>(devices);
    objects->session = std::make_unique<TelephonySession>(objects->provider.get());
    if (const quint32 code = objects->session->open(); code != 0)
        CallCenterLogError(u"RunEnvironment : %1"_s.arg(tapiErrorText(code)));
    QString name = qEnvironmentVariable("MORVANE_TELEPHONY_CONTROL");
    if (name.isEmpty())
        name = u"telephony"_s;
    objects->control = ControlServer::start(objects->provider.get(), name, &error);
    if (!objects->control)
        CallCenterLogError(u"RunEnvironment : the control socket: %1"_s.arg(error));
    TelephonyObjects = objects;
    return objects->session.get();
}

// The earlier environment of this process goes: its objects are deactivated and its lines close
// their devices. An ORB a client shut down is destroyed; its ended thread is only forgotten.
void endEnvironment()
{
    if (EnvironmentObject) {
        try {
            PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("EnvironmentInstance");
            InsPOA->deactivate_object(id);
        } catch (...) {
            LogIgnoredFailure("deactivating EnvironmentInstance");
        }
        EnvironmentObject = nullptr;
        EnvironmentServant = nullptr;
    }
    OrbThread.reset();
    InsPOA = PortableServer::POA::_nil();
    RootPOA = PortableServer::POA::_nil();
    if (!CORBA::is_nil(Orb)) {
        try {
            Orb->destroy();
        } catch (...) {
            LogIgnoredFailure("destroying the ORB");
        }
        Orb = CORBA::ORB::_nil();
    }
}

std::vector<PortableServer::POAManager_var> poaManagers()
{
    std::vector<PortableServer::POAManager_var> managers;
    if (!CORBA::is_nil(RootPOA))
        managers.push_back(RootPOA->the_POAManager());
    if (!CORBA::is_nil(InsPOA))
        managers.push_back(InsPOA->the_POAManager());
    return managers;
}

} // namespace

TELEVEER_EXPORT bool RunORBThread(CORBA::ORB_ptr orb);

TELEVEER_EXPORT bool RunEnvironment(const char *host, const char *port)
{
    try {
        const QString hostName = QString::fromUtf8(host ? host : "");
        QString portText = QString::fromUtf8(port ? port : "");
        CallCenterLog(u"RunEnvironment: %1 : %2"_s.arg(hostName, portText));
        endEnvironment();
        bool ok = false;
        const uint number = portText.toUInt(&ok);
        if (!ok || number > 65535)
            throw std::runtime_error("The port is no number from 0 to 65535");
        // Loopback only, whatever the host name; port 0 lets the system choose.
        std::string endPoint = "giop:tcp:127.0.0.1:" + (number == 0 ? std::string() : std::to_string(number));
        // A listener that does not answer within a few seconds counts as failed.
        std::vector<std::string> options = {"televeer", "-ORBendPoint", endPoint,
                                            "-ORBclientCallTimeOutPeriod", "3000"};
        std::vector<char *> argv;
        for (auto &option : options)
            argv.push_back(option.data());
        int argc = static_cast<int>(argv.size());
        Orb = CORBA::ORB_init(argc, argv.data());
        CORBA::Object_var root = Orb->resolve_initial_references("RootPOA");
        RootPOA = PortableServer::POA::_narrow(root);
        CORBA::Object_var ins = Orb->resolve_initial_references("omniINSPOA");
        InsPOA = PortableServer::POA::_narrow(ins);

        TelephonySession *session = telephonySession();
        EnvironmentObject = new TEnvironment_Impl(Orb, InsPOA, RootPOA, session);
        EnvironmentServant = EnvironmentObject;
        PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("EnvironmentInstance");
        InsPOA->activate_object_with_id(id, EnvironmentObject);
        CORBA::Object_var reference = InsPOA->id_to_reference(id);
        Environment_var environment = Environment::_narrow(reference);
        EnvironmentObject->SetItemsEnvironment(environment);
        for (auto &manager : poaManagers())
            manager->activate();
        return RunORBThread(Orb);
    } catch (const CORBA::Exception &failure) {
        CallCenterLogError(u"RunEnvironment : %1"_s.arg(CorbaFailureText(failure)));
    } catch (const std::exception &failure) {
        CallCenterLogError(u"RunEnvironment : %1"_s.arg(QString::fromUtf8(failure.what())));
    } catch (...) {
        CallCenterLogError(u"RunEnvironment : Unknown failure"_s);
    }
    return false;
}

TELEVEER_EXPORT bool InitEnvironment()
{
    try {
        CallCenterLog(u"InitEnvironment"_s);
        if (!EnvironmentObject)
            return false;
        if (!EnvironmentObject->LoadFromRegistry())
            return false;
        CORBA::String_var folder = EnvironmentObject->GetIniFilesPath();
        return EnvironmentObject->LoadFromIniFiles(folder);
    } catch (...) {
        CallCenterLogError(u"InitEnvironment : failed"_s);
    }
    return false;
}

TELEVEER_EXPORT bool RunORBThread(CORBA::ORB_ptr orb)
{
    try {
        if (CORBA::is_nil(orb))
            return false;
        if (OrbThread && !OrbThread->finished) {
            for (auto &manager : poaManagers())
                manager->activate();
            return true;
        }
        auto state = std::make_shared<TORBThread>();
        std::thread([state, orb = CORBA::ORB::_duplicate(orb)]() mutable {
            try {
                orb->run();
            } catch (...) {
                // An ORB shut down before its loop started: the thread just ends.
                LogIgnoredFailure("ORB thread");
            }
            CORBA::release(orb);
            state->finished = true;
        }).detach();
        OrbThread = state;
        return true;
    } catch (...) {
        return false;
    }
}

TELEVEER_EXPORT bool StopORBThread()
{
    if (OrbThread)
        OrbThread->terminated = true;
    OrbThread.reset();
    return true;
}

// Holding the POA managers keeps incoming requests waiting until the thread is resumed.
TELEVEER_EXPORT bool SuspendORBThread()
{
    try {
        if (!OrbThread)
            return true;
        for (auto &manager : poaManagers())
            manager->hold_requests(false);
        return true;
    } catch (...) {
        return false;
    }
}

TELEVEER_EXPORT bool ResumeORBThread()
{
    try {
        if (!OrbThread)
            return true;
        for (auto &manager : poaManagers())
            manager->activate();
        return true;
    } catch (...) {
        return false;
    }
}
