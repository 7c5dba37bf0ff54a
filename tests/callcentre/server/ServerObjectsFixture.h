/*
 * Gives each test its own server child process, a client ORB and the server's directory object,
 * through which a name is turned into a typed remote reference. SetUp checks the folder and the
 * server before it resolves the directory, so a failed start is reported with the server's error
 * text. Notices sent back by the server gather in the recording listeners until a test takes them.
 */
#pragma once

// The server objects served by server_objects_test_server in a child process, reached over IIOP
// on 127.0.0.1; the listeners live in this process.
#include "CallCenterListeners.h"
#include "ChildServer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// Every notice a listener received, in order: "change", "error:<text>", "add 7", ...
class RecordingListener
{
public:
    void record(std::string notice)
    {
        std::lock_guard guard(m_lock);
        m_notices.push_back(std::move(notice));
    }
    // Emptying and reading happen under one lock, so a notice that arrives between two calls is
    // returned exactly once.
    std::vector<std::string> take()
    {
        std::lock_guard guard(m_lock);
        return std::exchange(m_notices, {});
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_notices;
};

class RecordingBaseEvents : public TBaseEvents_serv, public RecordingListener
{
public:
    void DoError(const char *error) override { record("error:" + std::string(error)); }
    void DoChange() override { record("change"); }
};

class RecordingContainerEvents : public TContainerEvents_serv, public RecordingListener
{
public:
    void DoItemAdd(CORBA::Long id) override { record("add " + std::to_string(id)); }
    void DoItemDelete(CORBA::Long id) override { record("delete " + std::to_string(id)); }
    void DoItemChange(CORBA::Long id) override { record("change " + std::to_string(id)); }
};

class ServerObjects : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        CORBA::Object_var object = orb.resolve(server.corbaloc("Objects"));
        directory = Container::_narrow(object);
        ASSERT_FALSE(CORBA::is_nil(directory));
    }

    // The remote reference is released before the ORB behind it shuts down.
    void TearDown() override
    {
        directory = Container::_nil();
        orb.shutdown();
    }

    // The served object of that name, narrowed to T.
    template <class T> typename T::_var_type object(const char *name)
    {
        CORBA::String_var text = directory->GetItemReferenceByName(name);
        CORBA::Object_var reference = orb.orb()->string_to_object(text);
        return T::_narrow(reference);
    }

    // A file name inside the configuration folder.
    std::string path(const QString &name) const { return QDir(folder.path()).filePath(name).toStdString(); }

    // Declared before the server because its path is the server's argument. Members are destroyed
    // in reverse order, so the folder outlives the server.
    QTemporaryDir folder;
    morvane::testbed::ChildServer server{
        morvane::testbed::testProgram(QStringLiteral("server_objects_test_server")), {folder.path()}};
    morvane::testbed::TestOrb orb;
    Container_var directory;
};

// For strings that a CORBA call returns to its caller: the String_var frees the text once it has
// been copied.
inline std::string take(char *text)
{
    CORBA::String_var owned = text;
    return std::string(owned.in());
}
