// Serves a lines container over three simulated line devices, with a rules container, the
// server's database object and a test environment; the configuration folder is the first
// argument, the control name of the simulated devices the second. Line events are handled on
// this program's main thread, as in the host program.
#include "Container_Impl.h"
#include "ControlSocket.h"
#include "Database_Impl.h"
#include "LinesLib.h"
#include "SimulatedProvider.h"
#include "TapiLine.h"
#include "TestServerObjects.h"
#include "TranslateRules_Impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace morvane::telephony;
using namespace morvane::testbed;

namespace {

TestServerObjects served;

// A routing rule that sends every call to the number in its description; none when it is empty.
class TestRule : public virtual POA_Rule, public TContainer_Impl
{
public:
    using TContainer_Impl::TContainer_Impl;
    // GetDescription hands back a string owned here, which the String_var frees on the early
    // return. An empty description answers false and leaves target as it came.
    CORBA::Boolean Apply(const char *, const char *, char *&target) override
    {
        CORBA::String_var number = GetDescription();
        if (number.in()[0] == '\0')
            return false;
        // target is an inout string, so its old value must be freed before it is replaced. _retn
        // gives up the String_var's ownership; otherwise the new value would be freed when number
        // leaves scope. A description of 102 ends as target 102 with the answer true.
        CORBA::string_free(target);
        target = number._retn();
        return true;
    }
};

class TestRules : public virtual POA_Rules, public TContainer_Impl
{
public:
    using TContainer_Impl::TContainer_Impl;
    TContainerItem_Impl *NewItem() override { return new TestRule(orb(), poa()); }
    CallsDistributionType GetCallsDistributionType() override { return Loading; }
    void SetCallsDistributionType(CallsDistributionType) override {}
    char *GetSystemPhoneNumber() override { return CORBA::string_dup(""); }
    void SetSystemPhoneNumber(const char *) override {}
};

// An operator that keeps only its line link.
class TestOperator : public virtual POA_Operator, public TContainerItem_Impl
{
public:
    using TContainerItem_Impl::TContainerItem_Impl;
    OperatorStatus GetStatus() override { return OperatorReady; }
    void SetStatus(OperatorStatus) override {}
    Line_ptr GetLine() override
    {
        // The lock keeps reading m_line and duplicating it in one piece; otherwise a SetLine on
        // another thread could release the reference between the two steps.
        std::lock_guard guard(m_fields);
        return Line::_duplicate(m_line);
    }
    void SetLine(Line_ptr line) override
    {
        std::lock_guard guard(m_fields);
        // The argument stays the caller's, so the operator takes a reference of its own. Assigning
        // it releases the line held before, and a nil line just empties the link.
        m_line = Line::_duplicate(line);
    }
    char *GetComputerName() override { return CORBA::string_dup(""); }
    void SetComputerName(const char *) override {}
    CORBA::Long GetCallsCount() override { return 0; }
    void SetCallsCount(CORBA::Long) override {}
    ServerDateTime GetLoginTime() override { return {}; }
    void SetLoginTime(const ServerDateTime &) override {}
    CORBA::Long GetLineID() override { return -1; }
    void SetLineID(CORBA::Long) override {}
    char *GetLineName() override { return CORBA::string_dup(""); }
    char *GetLinePhoneNumber() override { return CORBA::string_dup(""); }
    CORBA::Boolean GetIsInGroup(CORBA::Long) override { return false; }
    CORBA::Long IncCallsCount() override { return 0; }

private:
    Line_var m_line;
};

class TestOperators : public virtual POA_Operators, public TContainer_Impl
{
public:
    using TContainer_Impl::TContainer_Impl;
    TContainerItem_Impl *NewItem() override { return new TestOperator(orb(), poa()); }
    CORBA::Boolean SortByCallsCount() override { return false; }
    ContainerItem_ptr GetItemByLine(Line_ptr) override { return ContainerItem::_nil(); }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3)
        return 2;
    const std::string configurationFolder =
        QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toStdString() + "/";
    // The session and the control server are both given this object's address. Locals are
    // destroyed in reverse order, so declaring it first makes it outlive them.
    SimulatedProvider provider(
        {{QStringLiteral("Line A"), {QStringLiteral("101")}, SimulatedDevice::Fault::None},
         {QStringLiteral("Line B"), {QStringLiteral("102")}, SimulatedDevice::Fault::None},
         {QStringLiteral("Line C"), {QString()}, SimulatedDevice::Fault::None}});
    TelephonySession session(&provider);
    if (session.open() != 0)
        return 3;
    QString error;
    auto control = ControlServer::start(&provider, QString::fromLocal8Bit(argv[2]), &error);
    if (!control) {
        std::cerr << "lines test server: " << error.toStdString() << '\n';
        return 4;
    }
    try {
        TestOrb orb;
        served.start(orb, configurationFolder);
        TestEnvironment &environment = served.environment();
        environment.translateRules = TranslateRules::_narrow(
            served.serve(new TTranslateRules_Impl(orb.orb(), orb.rootPoa()), "TranslateRules"));
        environment.database =
            Database::_narrow(served.serve(new TDatabase_Impl(orb.orb(), orb.rootPoa()), "Database"));
        environment.rules = Rules::_narrow(served.serve(new TestRules(orb.orb(), orb.rootPoa()), "Rules"));
        environment.operators =
            Operators::_narrow(served.serve(new TestOperators(orb.orb(), orb.rootPoa()), "Operators"));
        auto *lines = new TLines_Impl(orb.orb(), orb.rootPoa(), &session);
        // The raw pointer stays in use here until after the event loop, so main holds a reference
        // of its own and gives it back only after ClearItems.
        lines->_add_ref();
        environment.lines = Lines::_narrow(served.serve(lines, "Lines"));
        lines->LoadTransferTimeout(QString::fromStdString(configurationFolder) +
                                   QStringLiteral("Settings.ini"));
        const bool loaded =
            lines->LoadFromIni(QString::fromStdString(configurationFolder) + QStringLiteral("Lines.ini"),
                               QStringLiteral("Lines"));
        // Printed after the load attempt, so whoever reads the port finds it already decided; a
        // failed load does not stop the server. The flush matters when stdout is a pipe, where the
        // line would otherwise wait in the buffer.
        std::printf("PORT %u\n", static_cast<unsigned>(orb.port()));
        std::fflush(stdout);
        if (!loaded)
            std::cerr << "lines test server: the lines did not load\n";

        // Standard input is the stop signal: its bytes are thrown away, and the loop ends when
        // fread returns 0 on end of file or error.
        std::thread reader([&application] {
            char buffer[256];
            while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
            }
            // Queued, because this runs on the reader thread and quit belongs to the main thread's
            // event loop. If input ends before exec starts, the request waits in the queue,
            // whereas a direct quit would have no effect yet.
            QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        application.exec();
        reader.join();
        // The items, main's servant reference, the object references and the served objects are
        // given up while the ORB still runs; its shutdown comes last.
        lines->ClearItems();
        lines->_remove_ref();
        environment.lines = Lines::_nil();
        environment.operators = Operators::_nil();
        served.clear();
        orb.shutdown();
        return 0;
    } catch (const CORBA::Exception &e) {
        std::cerr << "lines test server: CORBA exception " << e._name() << '\n';
    }
    return 1;
}
