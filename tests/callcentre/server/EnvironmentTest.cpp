/*
 * Exercises the call-centre environment from two sides: one test loads the library into this
 * process and calls its exports directly, while the others talk over IIOP to an Environment
 * reference in a child host. The fixture supplies that child, the configuration folder and the
 * reference. Tests change state through remote calls or by rewriting ini files, then read it back
 * through further calls or compare saved files with golden ones. Rewritten files take effect only
 * through LoadFromIniFiles, and references taken before a restart are dead after it, so the test
 * that restarts has to connect again.
 */
#include "HostedEnvironment.h"

#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

#include <dlfcn.h>

namespace {

QByteArray contents(const QString &name)
{
    // A file that cannot be opened yields the text "<missing>", which keeps it apart from an empty
    // file and shows up in the failure message.
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray golden(const char *name)
{
    return contents(QStringLiteral(SERVER_GOLDEN_DIR "/environment/") + QLatin1String(name));
}

// Every IIOP endpoint of the reference as "host:port".
std::vector<std::string> endpoints(CORBA::Object_ptr reference)
{
    std::vector<std::string> result;
    // The var owns the IOR and releases it on return. The profile list below is a reference into
    // it, so the IOR must stay in scope for the whole loop.
    omniIOR_var ior = reference->_PR_getobj()->_getIOR();
    const IOP::TaggedProfileList &profiles = ior->iopProfiles();
    for (CORBA::ULong i = 0; i < profiles.length(); ++i) {
        if (profiles[i].tag != IOP::TAG_INTERNET_IOP)
            continue;
        IIOP::ProfileBody body;
        IIOP::unmarshalProfile(profiles[i], body);
        result.push_back(std::string(body.address.host) + ":" + std::to_string(body.address.port));
        // An alternate address is recorded as a fixed text instead of being decoded: its presence
        // alone makes the list longer than the single endpoint a caller expects, and the
        // comparison fails.
        for (CORBA::ULong c = 0; c < body.components.length(); ++c)
            if (body.components[c].tag == IOP::TAG_ALTERNATE_IIOP_ADDRESS)
                result.push_back("alternate address");
    }
    return result;
}

TEST(TeleveerLibrary, ExportsAnswerWithoutAnEnvironment)
{
    // RTLD_NOW resolves undefined functions at load time, so a missing dependency fails here with
    // dlerror text and not later inside one of the calls.
    void *library = dlopen(TELEVEER_BIN_DIR "/libTeleveer.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : {"InitEnvironment", "StopORBThread", "SuspendORBThread", "ResumeORBThread"}) {
        auto *proc = reinterpret_cast<bool (*)()>(dlsym(library, name));
        ASSERT_NE(proc, nullptr) << name;
        // The comparison gives the expected answer for each name: false for InitEnvironment, true
        // for the three thread functions.
        EXPECT_EQ(proc(), std::string(name) != "InitEnvironment") << name;
    }
    EXPECT_EQ(dlsym(library, "TEnvironment_Impl"), nullptr);
}

TEST_F(HostedEnvironment, ServesOnLoopbackOnlyWithItsSubObjects)
{
    EXPECT_EQ(endpoints(environment), std::vector<std::string>{"127.0.0.1:" + std::to_string(host->port())});
    EXPECT_TRUE(environment->_is_a("IDL:Environment:1.0"));
    EXPECT_EQ(environment->GetServerType(), Local);
    EXPECT_EQ(take(environment->GetObjectName()), "Environment");
    EXPECT_EQ(take(environment->GetIniFilesPath()), config.toStdString());
    Lines_var lines = environment->GetLines();
    ASSERT_EQ(lines->GetItemsCount(), 2);
    EXPECT_EQ(take(lines->GetItemName(1)), "Sales");
    Operators_var operators = environment->GetOperators();
    EXPECT_EQ(take(operators->GetObjectName()), "Operators");
    Rules_var rules = environment->GetRules();
    EXPECT_EQ(take(rules->GetObjectName()), "Rules");
    // The string returned by take is a temporary that lives until the end of this statement, so
    // its c_str() stays valid during the call.
    CORBA::Object_var byString = orb.orb()->string_to_object(take(environment->GetRulesReference()).c_str());
    EXPECT_TRUE(byString->_is_equivalent(rules));
    // Logs of the configured folder.
    EXPECT_EQ(QDir(config + QStringLiteral("Logs"))
                  .entryList({QStringLiteral("CallCenterServerInfo *.log")})
                  .size(),
              1);
}

TEST_F(HostedEnvironment, FoldersAreAbsoluteAndEndInASlash)
{
    struct Case
    {
        std::string given;
        std::string stored;
    };
    const std::string absolute = folder.path().toStdString() + "/other";
    // The cases share one served object and must run in this order. The relative path is refused,
    // so the value of the case before it, absolute + "/", is still held; the empty path is
    // accepted and stays empty, without a slash.
    for (const Case &c : std::vector<Case>{{absolute, absolute + "/"},
                                           {absolute + "/", absolute + "/"},
                                           {"relative/folder", absolute + "/"},
                                           {"", ""}}) {
        environment->SetIniFilesPath(c.given.c_str());
        EXPECT_EQ(take(environment->GetIniFilesPath()), c.stored) << c.given;
    }
    EXPECT_TRUE(environment->GetIsDirectoryExists(folder.path().toUtf8().constData()));
    EXPECT_FALSE(environment->GetIsDirectoryExists("config"));
    // Saving needs an absolute folder, so an empty or relative one answers false, whereas loading
    // from an empty folder name answers true.
    EXPECT_FALSE(environment->SaveToIniFiles(""));
    EXPECT_FALSE(environment->SaveToIniFiles("relative"));
    EXPECT_TRUE(environment->LoadFromIniFiles(""));
}

TEST_F(HostedEnvironment, SavesTheThreeFiles)
{
    Database_var database = environment->GetDatabase();
    database->SetConnectionString("Provider=SQLite;Data Source=/srv/crm.db");
    Rules_var rules = environment->GetRules();
    rules->SetCallsDistributionType(Order);
    rules->SetSystemPhoneNumber("100");
    ContainerItem_var created = rules->CreateItem(true);
    Rule_var rule = Rule::_narrow(created);
    rule->SetObjectName("Day");
    // This first action keeps its initial values; only the second one is given a type, a group and
    // a number, so the saved rule covers both situations.
    ContainerItem_var first = rule->CreateItem(true);
    RuleAction_var manager = RuleAction::_narrow(first);
    ContainerItem_var second = rule->CreateItem(true);
    RuleAction_var group = RuleAction::_narrow(second);
    group->SetActionType(Group);
    group->SetGroupID(3);
    group->SetPhoneNumber("555");
    Lines_var lines = environment->GetLines();
    Line_var line = item<Line>(lines, 1);
    line->SetRule(rule);
    TranslateRules_var translate = environment->GetTranslateRules();
    ContainerItem_var translation = translate->CreateItem(true);
    TranslateRule_var translateRule = TranslateRule::_narrow(translation);
    translateRule->SetOldMask("8XXX");
    translateRule->SetNewMask("9XXX");

    // Neither "new" nor "deeper" exists yet, so the save has to create both levels.
    const QString target = QDir(folder.path()).filePath(QStringLiteral("new/deeper"));
    ASSERT_TRUE(environment->SaveToIniFiles(target.toUtf8().constData()));
    for (const char *name : {"Settings.ini", "Rules.ini", "Lines.ini"})
        EXPECT_EQ(contents(target + u'/' + QLatin1String(name)), golden(name)) << name;
}

TEST_F(HostedEnvironment, AFailedRulesLoadStopsTheLoad)
{
    struct Case
    {
        QByteArray rules;
        bool loaded;
        bool lineIsOuter;
    };
    writeFile(config + QStringLiteral("Lines.ini"), "[Lines_Items]\nCount=1\n[Lines_0]\nID=0\nIsOuter=1\n");
    for (const Case &c :
         {Case{"[Rules_Items]\nCount=20000\n", false, false}, Case{"[Rules]\nName=Rules\n", true, true}}) {
        writeFile(config + QStringLiteral("Rules.ini"), c.rules);
        EXPECT_EQ(environment->LoadFromIniFiles(config.toUtf8().constData()), c.loaded)
            << c.rules.constData();
        Lines_var lines = environment->GetLines();
        Line_var line = item<Line>(lines, 0);
        EXPECT_EQ(line->GetIsOuter(), c.lineIsOuter) << c.rules.constData();
    }
}

// Values a client cannot be served (out of range) load as missing keys do; a value holding a
// lone carriage return is saved as it was read, with the action after it.
TEST_F(HostedEnvironment, RulesIniValuesLoadInRangeAndSaveAsRead)
{
    struct Case
    {
        const char *distribution;
        const char *actionType;
        QByteArray phone;
        CallsDistributionType servedDistribution;
        RuleActionType servedType;
    };
    // In the second case distribution 2 and type 7 are out of range, so the Order set beforehand
    // and the Manager of a new action remain. "x" is treated likewise, while "2x" is served just
    // as "2" is, as PhoneNumber. The last case puts a lone carriage return inside the number.
    const std::vector<Case> cases = {
        {"0", "3", "101", Loading, Group},      {"2", "7", "101", Order, Manager},
        {"-1", "-5", "101", Order, Manager},    {"1", "4", "101", Order, Manager},
        {"x", "2x", "101", Order, PhoneNumber}, {"0", "2", "12\r34", Loading, PhoneNumber},
    };
    Rules_var rules = environment->GetRules();
    // The served rules outlive a case: the first one leaves Loading behind, and without the reset
    // below the second would be served Loading where Order is expected.
    for (const Case &c : cases) {
        // A missing key keeps what is held; a new action holds Manager.
        rules->SetCallsDistributionType(Order);
        const QByteArray &phone = c.phone;
        writeFile(config + QStringLiteral("Rules.ini"),
                  QByteArray("[Rules]\nCallsDistributionType=") + c.distribution +
                      "\n[Rules_Items]\nCount=1\n[Rules_0]\nName=Day\n[Rules_0_Items]\nCount=2\n"
                      "[Rules_0_0]\nActionType=" +
                      c.actionType + "\nPhoneNumber=" + phone +
                      "\n[Rules_0_1]\nActionType=2\nPhoneNumber=555\n");
        for (int pass = 0; pass < 2; ++pass) {
            const std::string where = std::string(c.actionType) + " pass " + std::to_string(pass);
            ASSERT_TRUE(environment->LoadFromIniFiles(config.toUtf8().constData())) << where;
            EXPECT_EQ(rules->GetCallsDistributionType(), c.servedDistribution) << where;
            // The counts stay 1 and 2 on the second pass as well, so a load replaces the items
            // held and does not add to them.
            ASSERT_EQ(rules->GetItemsCount(), 1) << where;
            Rule_var rule = item<Rule>(rules, 0);
            ASSERT_EQ(rule->GetItemsCount(), 2) << where;
            RuleAction_var first = item<RuleAction>(rule, 0);
            EXPECT_EQ(first->GetActionType(), c.servedType) << where;
            EXPECT_EQ(take(first->GetPhoneNumber()), phone.toStdString()) << where;
            RuleAction_var second = item<RuleAction>(rule, 1);
            EXPECT_EQ(take(second->GetPhoneNumber()), "555") << where;
            // The second pass reads what the first one saved.
            ASSERT_TRUE(environment->SaveToIniFiles(config.toUtf8().constData())) << where;
        }
    }
}

TEST_F(HostedEnvironment, ASecondRunEndsTheEarlierEnvironment)
{
    Lines_var lines = environment->GetLines();
    Line_var oldLine = item<Line>(lines, 0);
    // The port may differ after a restart, and restart() stores the new one, which connect() then
    // uses. The old line reference is expected to throw.
    ASSERT_NE(host->restart(), 0);
    EXPECT_THROW(oldLine->GetID(), CORBA::SystemException);
    connect();
    Lines_var newLines = environment->GetLines();
    EXPECT_EQ(newLines->GetItemsCount(), 2);
    QStringList reply;
    QString error;
    ASSERT_TRUE(morvane::telephony::sendControlCommand(control, QStringLiteral("list"), &reply, &error))
        << error.toStdString();
    EXPECT_EQ(reply, (QStringList{QStringLiteral("device 0: Reception [101] open"),
                                  QStringLiteral("device 1: Sales [102] open")}));
}

TEST_F(HostedEnvironment, SuspendHoldsRequestsUntilResumed)
{
    ASSERT_EQ(host->command("suspend"), "OK");
    // The limit of 300 ms belongs to this reference. Without it the next call would wait for a
    // resume that comes only after it, and the test would block. It still applies to the last
    // call, which must be answered within that time.
    omniORB::setClientCallTimeout(environment, 300);
    EXPECT_THROW(environment->GetServerType(), CORBA::TIMEOUT);
    ASSERT_EQ(host->command("resume"), "OK");
    EXPECT_EQ(environment->GetServerType(), Local);
}

} // namespace
