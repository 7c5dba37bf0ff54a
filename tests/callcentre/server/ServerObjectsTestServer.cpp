// Serves the call-centre server objects for the tests in the root POA, as the library does, with
// a test environment whose configuration folder is the first argument.
#include "ChildServer.h"
#include "Container_Impl.h"
#include "Database_Impl.h"
#include "TestServerObjects.h"
#include "TranslateRules_Impl.h"

#include <QCoreApplication>
#include <QDir>

#include <string>

using namespace morvane::testbed;

namespace {

TestServerObjects served;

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
    const std::string configurationFolder =
        QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toStdString() + "/";
    return serveUntilStdinCloses(
        [&configurationFolder](TestOrb &orb) {
            served.start(orb, configurationFolder);
            TestEnvironment &environment = served.environment();
            served.serve(new TBase_Impl(orb.orb(), orb.rootPoa()), "Base");
            served.serve(new TBase_Impl(orb.orb(), orb.rootPoa()), "Orphan", false);
            served.serve(new TContainer_Impl(orb.orb(), orb.rootPoa()), "Container");
            served.serve(new TestNestedContainer(orb.orb(), orb.rootPoa()), "Nested");
            environment.translateRules = TranslateRules::_narrow(
                served.serve(new TTranslateRules_Impl(orb.orb(), orb.rootPoa()), "TranslateRules"));
            environment.database =
                Database::_narrow(served.serve(new TDatabase_Impl(orb.orb(), orb.rootPoa()), "Database"));
            served.serve(new TDatabase_Impl(orb.orb(), orb.rootPoa()), "OtherDatabase");
        },
        [] { served.clear(); });
}
