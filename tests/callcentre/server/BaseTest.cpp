/*
 * Checks the base object through its CORBA interface: when it notifies, how it stores itself in
 * ini files, which paths it accepts and how it reports errors. SetUp attaches a recording listener
 * to the object, and the tests compare what the listener collected with what the object answers.
 * Where earlier steps may have caused notices, take() empties the listener before the action under
 * test.
 */
#include "ServerObjectsFixture.h"

#include <QFile>

#include <functional>

namespace {

// A failed open is recorded as a test failure but returns from this helper alone; the calling test
// goes on. The file is closed when the helper returns, so the object under test reads the full
// text.
void write(const std::string &name, const QByteArray &text)
{
    QFile file(QString::fromStdString(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class BaseObject : public ServerObjects
{
protected:
    void SetUp() override
    {
        ServerObjects::SetUp();
        base = object<Base>("Base");
        ASSERT_FALSE(CORBA::is_nil(base));
        // The fixture holds one reference to this counted servant and gives it back in TearDown
        // with _remove_ref; delete must not be used on it.
        listener = new RecordingBaseEvents;
        CORBA::Object_var activated = orb.activate(listener);
        BaseEvents_var reference = listener->This();
        base->SetBaseEventsListener(reference);
    }
    void TearDown() override
    {
        // The object reference goes first, while the ORB of the base fixture is still there.
        base = Base::_nil();
        listener->_remove_ref();
        ServerObjects::TearDown();
    }

    Base_var base;
    RecordingBaseEvents *listener = nullptr;
};

TEST_F(BaseObject, ChangesNotifyOnlyWhenAValueDiffersAndNoUpdateIsOpen)
{
    write(path(QStringLiteral("NoSection.ini")), "[Other]\nName=x\n");
    write(path(QStringLiteral("Stored.ini")), "[Line]\nName=Stored\nDescription=Kept here\nEnabled=0\n");
    // One row: an action, then the number of notices it may cause and the name and update counter
    // it must leave behind.
    struct Case
    {
        const char *what;
        std::function<void()> action;
        std::size_t notices;
        const char *name;
        CORBA::Long updateCount;
    };
    // Each row starts from the name "Start", enabled, with the counter at 0. Names compare by
    // case, so "START" counts as a change. An end at counter 0 leaves it at 0 and still sends one
    // notice. A missing file loads nothing and stays silent, while a file without the section
    // sends a notice though the name stays. The section "LINE" finds [Line], so section names
    // ignore case.
    const Case cases[] = {
        {"same name", [&] { base->SetObjectName("Start"); }, 0, "Start", 0},
        {"case-only change", [&] { base->SetObjectName("START"); }, 1, "START", 0},
        {"same flag", [&] { base->SetEnabled(true); }, 0, "Start", 0},
        {"update bracket around two changes",
         [&] {
             base->BeginUpdate();
             base->SetObjectName("Inside");
             base->SetDescription("d");
             base->EndUpdate();
         },
         1, "Inside", 0},
        {"two begins, one end",
         [&] {
             // The counter goes 0, 1, 2 and back to 1. The new name can be read at once, but its
             // notice waits for the outer end.
             base->BeginUpdate();
             base->BeginUpdate();
             base->SetObjectName("Held");
             base->EndUpdate();
         },
         0, "Held", 1},
        {"end without begin", [&] { base->EndUpdate(); }, 1, "Start", 0},
        {"missing file",
         [&] { EXPECT_TRUE(base->LoadFromIniFile(path(QStringLiteral("None.ini")).c_str(), "Line")); }, 0,
         "Start", 0},
        {"file without the section",
         [&] { EXPECT_TRUE(base->LoadFromIniFile(path(QStringLiteral("NoSection.ini")).c_str(), "Line")); },
         1, "Start", 0},
        {"stored values",
         [&] { EXPECT_TRUE(base->LoadFromIniFile(path(QStringLiteral("Stored.ini")).c_str(), "LINE")); }, 1,
         "Stored", 0},
    };
    for (const Case &c : cases) {
        // Back to a known state with the update counter at 0.
        while (base->GetUpdateCount() > 0)
            base->EndUpdate();
        base->SetObjectName("Start");
        base->SetEnabled(true);
        // The reset above may send notices of its own; they are thrown away so that the row's
        // count starts at zero.
        listener->take();

        c.action();
        EXPECT_EQ(listener->take().size(), c.notices) << c.what;
        EXPECT_EQ(take(base->GetObjectName()), c.name) << c.what;
        EXPECT_EQ(base->GetUpdateCount(), c.updateCount) << c.what;
    }
    // These values come from Stored.ini, so the row "stored values" must stay the last one in the
    // table.
    EXPECT_FALSE(base->GetEnabled());
    EXPECT_EQ(take(base->GetDescription()), "Kept here");
}

TEST_F(BaseObject, ASaveIntoAMissingFolderFailsWithTheErrorReported)
{
    const std::string file = path(QStringLiteral("Missing/Settings.ini"));
    EXPECT_FALSE(base->SaveToIniFile(file.c_str(), "Line"));
    const std::string error = take(base->GetLastError());
    // rfind from position 0 can match at the start only, which makes this a prefix check; the
    // reason that follows is left open.
    EXPECT_EQ(error.rfind("Cannot write the file " + file, 0), 0u) << error;
    EXPECT_EQ(listener->take(), std::vector<std::string>{"error:" + error});
}

TEST_F(BaseObject, APeerReachesOnlyIniFilesOfTheConfigurationFolder)
{
    const QString outside = QDir(folder.path()).filePath(QStringLiteral("../outside.ini"));
    // The link gives a path that looks as if it lay inside the folder but leads to /tmp.
    ASSERT_TRUE(QFile::link(QStringLiteral("/tmp"), QDir(folder.path()).filePath(QStringLiteral("escape"))));
    const std::string refused[] = {
        "/tmp/Settings.ini",
        outside.toStdString(),
        path(QStringLiteral("Settings.txt")),
        path(QStringLiteral("escape/Settings.ini")),
        "",
    };
    for (const std::string &file : refused) {
        EXPECT_FALSE(base->SaveToIniFile(file.c_str(), "Line")) << file;
        EXPECT_FALSE(base->LoadFromIniFile(file.c_str(), "Line")) << file;
        EXPECT_EQ(take(base->GetLastError()),
                  "\"" + file + "\" is not an ini file of the configuration folder");
    }

    base->SetObjectName("Saved");
    // Refused although the path would end at Lines.ini in the folder; the plain spelling in the
    // next step is accepted.
    EXPECT_FALSE(base->SaveToIniFile(path(QStringLiteral("Sub/../Lines.ini")).c_str(), "Line"));
    EXPECT_TRUE(base->SaveToIniFile(path(QStringLiteral("Lines.ini")).c_str(), "Line"));
    QFile saved(QString::fromStdString(path(QStringLiteral("Lines.ini"))));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "[Line]\nName=Saved\nDescription=\nEnabled=1\n");

    // This object has no environment, so even the path that was just accepted is refused.
    Base_var orphan = object<Base>("Orphan");
    EXPECT_FALSE(orphan->SaveToIniFile(path(QStringLiteral("Lines.ini")).c_str(), "Line"));
}

TEST_F(BaseObject, AListenerThatHasGoneDoesNotStopTheObject)
{
    // Once deactivated, the listener answers calls with OBJECT_NOT_EXIST, as a client that has
    // gone away would.
    PortableServer::ObjectId_var id = orb.rootPoa()->servant_to_id(listener);
    orb.rootPoa()->deactivate_object(id);

    // The failed error notice must not overwrite the error being reported.
    base->DoError("line busy");
    EXPECT_EQ(take(base->GetLastError()), "line busy");

    // The rename itself takes effect; the notice that could not be delivered shows up as the last
    // error.
    base->SetObjectName("Renamed");
    EXPECT_EQ(take(base->GetObjectName()), "Renamed");
    const std::string error = take(base->GetLastError());
    EXPECT_EQ(error.rfind("CORBA exception OBJECT_NOT_EXIST", 0), 0u) << error;
}

TEST_F(BaseObject, WithoutAnEnvironmentThereAreNoSubObjects)
{
    Base_var orphan = object<Base>("Orphan");
    // Answers given as reference strings are empty here, and answers given as objects are nil;
    // neither raises an exception.
    EXPECT_EQ(take(orphan->GetLinesReference()), "");
    EXPECT_EQ(take(orphan->GetDatabaseReference()), "");
    Database_var database = orphan->GetDatabase();
    EXPECT_TRUE(CORBA::is_nil(database));
    Environment_var environment = orphan->GetEnvironment();
    EXPECT_TRUE(CORBA::is_nil(environment));

    // With one, the environment answers.
    TranslateRules_var rules = base->GetTranslateRules();
    ASSERT_FALSE(CORBA::is_nil(rules));
    EXPECT_EQ(take(rules->GetObjectName()), "TranslateRules");
}

} // namespace
