// Serves the call-centre server objects for the tests in the root POA, as the library does, with
// a test environment whose configuration folder is the first argument. The directory under the
// object id "Objects" hands out their reference strings by name.
#include "ChildServer.h"
#include "Container_Impl.h"
#include "Database_Impl.h"
#include "FakeServants.h"
#include "TranslateRules_Impl.h"

#include <QCoreApplication>
#include <QDir>

#include <map>
#include <string>
#include <vector>

using namespace morvane::testbed;

namespace {

std::string configurationFolder;
std::map<std::string, CORBA::Object_var> objects;
CORBA::ORB_var orbHandle;

class TestEnvironment : public FakeEnvironment
{
public:
    char *GetObjectName() override { return CORBA::string_dup("Environment"); }
    char *GetIniFilesPath() override { return CORBA::string_dup(configurationFolder.c_str()); }
    TranslateRules_ptr GetTranslateRules() override { return TranslateRules::_duplicate(translateRules); }
    Database_ptr GetDatabase() override { return Database::_duplicate(database); }

    TranslateRules_var translateRules;
    Database_var database;
};

class Directory : public FakeContainer
{
public:
    char *GetItemReferenceByName(const char *name) override
    {
        const auto it = objects.find(name);
        return it == objects.end() ? CORBA::string_dup("") : orbHandle->object_to_string(it->second);
    }
};

// A container of containers, so nested item sections can be seen.
class TestNestedContainer : public TContainer_Impl
{
public:
    using TContainer_Impl::TContainer_Impl;
    TContainerItem_Impl *NewItem() override { return new TTranslateRules_Impl(orb(), poa()); }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    configurationFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toStdString() + "/";
    return serveUntilStdinCloses(
        [](TestOrb &orb) {
            orbHandle = CORBA::ORB::_duplicate(orb.orb());
            auto *directory = new Directory;
            CORBA::Object_var directoryObject = orb.activateNamed(directory, "Objects");
            directory->_remove_ref();
            auto *environmentServant = new TestEnvironment;
            objects["Environment"] = orb.activate(environmentServant);
            Environment_var environment = Environment::_narrow(objects["Environment"]);
            environmentServant->_remove_ref();

            const auto serve = [&](TBase_Impl *servant, const char *id, bool withEnvironment) {
                if (withEnvironment)
                    servant->SetEnvironment(environment);
                objects[id] = orb.activate(servant);
                servant->_remove_ref();
            };
            serve(new TBase_Impl(orb.orb(), orb.rootPoa()), "Base", true);
            serve(new TBase_Impl(orb.orb(), orb.rootPoa()), "Orphan", false);
            serve(new TContainer_Impl(orb.orb(), orb.rootPoa()), "Container", true);
            serve(new TestNestedContainer(orb.orb(), orb.rootPoa()), "Nested", true);
            auto *rules = new TTranslateRules_Impl(orb.orb(), orb.rootPoa());
            serve(rules, "TranslateRules", true);
            environmentServant->translateRules = TranslateRules::_narrow(objects["TranslateRules"]);
            serve(new TDatabase_Impl(orb.orb(), orb.rootPoa()), "Database", true);
            environmentServant->database = Database::_narrow(objects["Database"]);
            serve(new TDatabase_Impl(orb.orb(), orb.rootPoa()), "OtherDatabase", true);
        },
        [] {
            objects.clear();
            orbHandle = CORBA::ORB::_nil();
        });
}
