/*
 * Starts an omniORB ORB inside the test process, learns which port it got and serves requests on a
 * separate thread. The constructor activates both POAs, reads the port out of a probe reference
 * and then starts the thread. Servants enter through activate or activateNamed, and corbaloc and
 * resolve lead from a port and an object id back to a reference. shutdown leaves m_orb nil, which
 * tells a later call, such as the one from the destructor, that nothing is left to do.
 */
#include "TestOrb.h"

#include <QtGlobal>

#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

#include <stdexcept>
#include <vector>

namespace morvane::testbed {

namespace {

// The port of the first IIOP profile in the reference: the endpoint the ORB really listens on.
unsigned short publishedPort(CORBA::Object_ptr reference)
{
    omniIOR_var ior = reference->_PR_getobj()->_getIOR();
    const IOP::TaggedProfileList &profiles = ior->iopProfiles();
    for (CORBA::ULong i = 0; i < profiles.length(); ++i) {
        // A reference can carry profiles of other kinds, whose bodies unmarshalProfile for IIOP
        // cannot read.
        if (profiles[i].tag != IOP::TAG_INTERNET_IOP)
            continue;
        IIOP::ProfileBody body;
        IIOP::unmarshalProfile(profiles[i], body);
        return body.address.port;
    }
    throw std::runtime_error("the test ORB publishes no IIOP endpoint");
}

} // namespace

TestOrb::TestOrb()
{
    // An empty port lets the system choose a free one; only loopback is served.
    std::vector<std::string> options = {"morvane-test",
                                        "-ORBendPoint",
                                        "giop:tcp:127.0.0.1:",
                                        "-ORBclientCallTimeOutPeriod",
                                        "10000",
                                        "-ORBtraceLevel",
                                        "0"};
    // The pointers lead into the strings of options, so that vector must stay alive and unchanged
    // until ORB_init has returned.
    std::vector<char *> argv;
    for (auto &option : options)
        argv.push_back(option.data());
    int argc = static_cast<int>(argv.size());
    m_orb = CORBA::ORB_init(argc, argv.data());

    CORBA::Object_var root = m_orb->resolve_initial_references("RootPOA");
    m_rootPoa = PortableServer::POA::_narrow(root);
    CORBA::Object_var ins = m_orb->resolve_initial_references("omniINSPOA");
    m_insPoa = PortableServer::POA::_narrow(ins);
    PortableServer::POAManager_var manager = m_rootPoa->the_POAManager();
    manager->activate();
    PortableServer::POAManager_var insManager = m_insPoa->the_POAManager();
    insManager->activate();

    // No servant stands behind this reference; it is made just to read the endpoint from its
    // profiles.
    CORBA::Object_var probe = m_rootPoa->create_reference("IDL:omg.org/CORBA/Object:1.0");
    m_port = publishedPort(probe);

    // The thread gets a duplicated reference and releases it itself, so it does not depend on
    // m_orb.
    m_thread = std::thread([orb = CORBA::ORB::_duplicate(m_orb)]() mutable {
        // A busy machine may start this thread only after a short test shut the ORB down:
        // run() then refuses with BAD_INV_ORDER, which is no failure of the test.
        try {
            orb->run();
        } catch (const CORBA::BAD_INV_ORDER &) {
            qDebug("test ORB shut down before its loop started");
        }
        CORBA::release(orb);
    });
}

TestOrb::~TestOrb()
{
    shutdown();
}

CORBA::Object_ptr TestOrb::activateNamed(PortableServer::Servant servant, const std::string &objectId)
{
    PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(objectId.c_str());
    m_insPoa->activate_object_with_id(id, servant);
    return m_insPoa->id_to_reference(id);
}

CORBA::Object_ptr TestOrb::activate(PortableServer::Servant servant)
{
    PortableServer::ObjectId_var id = m_rootPoa->activate_object(servant);
    return m_rootPoa->id_to_reference(id);
}

std::string TestOrb::corbaloc(unsigned short port, const std::string &objectId)
{
    return "corbaloc::127.0.0.1:" + std::to_string(port) + "/" + objectId;
}

CORBA::Object_ptr TestOrb::resolve(const std::string &url) const
{
    return m_orb->string_to_object(url.c_str());
}

void TestOrb::shutdown()
{
    if (CORBA::is_nil(m_orb))
        return;
    // With true the call waits for running requests to finish, so it must not come from inside a
    // servant's method. It also makes run() return, without which the join below would block.
    m_orb->shutdown(true);
    if (m_thread.joinable())
        m_thread.join();
    m_insPoa = PortableServer::POA::_nil();
    m_rootPoa = PortableServer::POA::_nil();
    m_orb->destroy();
    m_orb = CORBA::ORB::_nil();
}

} // namespace morvane::testbed
