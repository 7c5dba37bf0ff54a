#pragma once

#include <omniORB4/CORBA.h>

#include <string>
#include <thread>

namespace morvane::testbed {

// An ORB of this process for tests: listens on 127.0.0.1 at a port the system picks, has its
// root POA active and runs on a thread of its own until it is shut down (at the latest by the
// destructor). Client calls give up after ten seconds, so a hung peer cannot hang a test.
// omniORB keeps one ORB per process: use one TestOrb at a time (a new one after shutdown is fine).
class TestOrb
{
public:
    TestOrb();
    ~TestOrb();
    TestOrb(const TestOrb &) = delete;
    TestOrb &operator=(const TestOrb &) = delete;

    CORBA::ORB_ptr orb() const { return m_orb.in(); }
    PortableServer::POA_ptr rootPoa() const { return m_rootPoa.in(); }
    unsigned short port() const { return m_port; }

    // Activates the servant in omniINSPOA under the object id, so that another process reaches
    // it as corbaloc::127.0.0.1:PORT/<objectId>. The POA keeps its own reference to the servant.
    CORBA::Object_ptr activateNamed(PortableServer::Servant servant, const std::string &objectId);

    // Activates the servant in the root POA with a system id.
    CORBA::Object_ptr activate(PortableServer::Servant servant);

    static std::string corbaloc(unsigned short port, const std::string &objectId);
    CORBA::Object_ptr resolve(const std::string &url) const;

    // Stops the ORB thread and destroys the ORB; safe to call more than once.
    void shutdown();

private:
    CORBA::ORB_var m_orb;
    PortableServer::POA_var m_rootPoa;
    PortableServer::POA_var m_insPoa;
    unsigned short m_port = 0;
    std::thread m_thread;
};

} // namespace morvane::testbed
