#pragma once

// The objects a call-centre test server serves: a test environment over a configuration folder
// and the server objects activated by name. The directory under the object id "Objects" hands
// out their reference strings by name.
#include "Base_Impl.h"
#include "FakeServants.h"
#include "TestOrb.h"

#include <map>
#include <string>
#include <utility>

namespace morvane::testbed {

// Hands out the configuration folder and the server objects set on it (nil until set).
class TestEnvironment : public FakeEnvironment
{
public:
    explicit TestEnvironment(std::string configurationFolder)
        : m_configurationFolder(std::move(configurationFolder))
    {}
    char *GetObjectName() override { return CORBA::string_dup("Environment"); }
    char *GetIniFilesPath() override { return CORBA::string_dup(m_configurationFolder.c_str()); }
    TranslateRules_ptr GetTranslateRules() override { return TranslateRules::_duplicate(translateRules); }
    Database_ptr GetDatabase() override { return Database::_duplicate(database); }
    Rules_ptr GetRules() override { return Rules::_duplicate(rules); }
    Lines_ptr GetLines() override { return Lines::_duplicate(lines); }
    Operators_ptr GetOperators() override { return Operators::_duplicate(operators); }

    TranslateRules_var translateRules;
    Database_var database;
    Rules_var rules;
    Lines_var lines;
    Operators_var operators;

private:
    std::string m_configurationFolder;
};

class TestServerObjects
{
public:
    // Activates the directory and the environment ("Environment") in the ORB.
    void start(TestOrb &orb, const std::string &configurationFolder)
    {
        m_orb = CORBA::ORB::_duplicate(orb.orb());
        m_testOrb = &orb;
        auto *directory = new Directory(*this);
        CORBA::Object_var directoryObject = orb.activateNamed(directory, "Objects");
        directory->_remove_ref();
        m_environmentServant = new TestEnvironment(configurationFolder);
        m_objects["Environment"] = orb.activate(m_environmentServant);
        m_environment = Environment::_narrow(m_objects["Environment"]);
        m_environmentServant->_remove_ref();
    }

    // The POA keeps the servant alive while it is active.
    TestEnvironment &environment() const { return *m_environmentServant; }

    // Activates the servant under the name, linked to the environment unless told otherwise, and
    // drops the caller's reference to it. The answer is the object, held here.
    CORBA::Object_ptr serve(TBase_Impl *servant, const char *name, bool withEnvironment = true)
    {
        if (withEnvironment)
            servant->SetEnvironment(m_environment);
        CORBA::Object_var &object = m_objects[name];
        object = m_testOrb->activate(servant);
        servant->_remove_ref();
        return object.in();
    }

    // Drops every reference held here, before the ORB shuts down.
    void clear()
    {
        m_objects.clear();
        m_environment = Environment::_nil();
        m_orb = CORBA::ORB::_nil();
        m_testOrb = nullptr;
    }

private:
    class Directory : public FakeContainer
    {
    public:
        explicit Directory(TestServerObjects &owner) : m_owner(owner) {}
        char *GetItemReferenceByName(const char *name) override
        {
            const auto it = m_owner.m_objects.find(name);
            return it == m_owner.m_objects.end() ? CORBA::string_dup("")
                                                 : m_owner.m_orb->object_to_string(it->second);
        }

    private:
        TestServerObjects &m_owner;
    };

    std::map<std::string, CORBA::Object_var> m_objects;
    CORBA::ORB_var m_orb;
    TestOrb *m_testOrb = nullptr;
    TestEnvironment *m_environmentServant = nullptr;
    Environment_var m_environment;
};

} // namespace morvane::testbed
