/*
 * Covers three helpers: the reload of a lookup list after its table has changed, the check of
 * required fields, and integers kept in the registry. The lookup tests replace the clock with the
 * fixture's now and play the tick of the last change against the load tick kept in the list's tag,
 * while afterOpen counts the openings.
 */
#include "ListRoutines.h"
#include "CoreFixtures.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DialogQuestions.h"
#include "Registry.h"
#include "RegistryError.h"
#include "RegistryRoutines.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using morvane::db::DataSet;

namespace {

class LookupListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tick source reads now through this, so TearDown has to put the previous one back
        // before the fixture is gone.
        previous = SetTickSource([this] { return now; });
        db = morvane::test::newDatabase();
        db->exec(QStringLiteral("CREATE TABLE Town (id INTEGER PRIMARY KEY, Name TEXT)"));
        db->exec(QStringLiteral("INSERT INTO Town (Name) VALUES ('Omsk'), ('Perm'), ('Tver')"));
        list.setConnection(db.get());
        list.setSql(QStringLiteral("SELECT id, Name FROM Town ORDER BY Name"));
        list.afterOpen = [this](DataSet &) { ++opens; };
    }
    void TearDown() override { SetTickSource(previous); }

    TickSource previous;
    qint64 now = 1000;
    std::unique_ptr<morvane::db::Connection> db;
    DataSet list;
    int opens = 0;
};

TEST_F(LookupListTest, ReloadsOnceAfterAChangeOnTheSameRowWithViewsSilentMeanwhile)
{
    // A change tick of 0 still counts as stale against a tag of 0, which is why the second call
    // loads again. That load sets the tag to 1010; from then on 0 is older, and the third call
    // does nothing.
    qint64 changeTick = 0;
    RefreshLookupIfStale(list, changeTick); // closed: only opened, its tick stays
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(list.tag(), 0);
    now = 1010;
    RefreshLookupIfStale(list, changeTick); // so the next call loads it once more
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(list.tag(), 1010);
    now = 1020;
    RefreshLookupIfStale(list, changeTick);
    EXPECT_EQ(opens, 2);

    list.locate(QStringLiteral("Name"), QStringLiteral("Perm"));
    // Abakan sorts first and pushes Perm from second place to third, so standing on Perm after the
    // reload shows that the position is not kept by row number.
    db->exec(QStringLiteral("INSERT INTO Town (Name) VALUES ('Abakan')"));
    changeTick = now = 1030; // a write in the same tick as the load still counts
    morvane::db::DataSource view(&list);
    QSignalSpy resets(&view, &morvane::db::DataSource::dataSetChanged);
    now = 1040;
    RefreshLookupIfStale(list, changeTick);
    EXPECT_EQ(opens, 3);
    EXPECT_EQ(list.recordCount(), 4);
    EXPECT_EQ(list.field(QStringLiteral("Name")).asString(), QStringLiteral("Perm"));
    EXPECT_FALSE(list.controlsDisabled());
    EXPECT_EQ(resets.size(), 1); // one resend when the controls come back
    RefreshLookupIfStale(list, changeTick);
    RefreshLookupIfStale(list, changeTick);
    EXPECT_EQ(opens, 3);
}

TEST_F(LookupListTest, AListBeingEditedIsLeftAloneAndAFailedReloadEnablesTheControls)
{
    RefreshLookupIfStale(list, 0);
    // Change tick 5000 makes the list stale, but a reload now would throw away the pending edit,
    // so opens stays at 1.
    list.edit();
    RefreshLookupIfStale(list, 5000);
    EXPECT_EQ(opens, 1);
    list.cancel();

    list.setSql(QStringLiteral("SELECT id, Name FROM NoSuchTable"));
    EXPECT_THROW(RefreshLookupIfStale(list, 5000), std::exception);
    EXPECT_FALSE(list.controlsDisabled());
}

TEST(CheckRequiredFieldsTest, FirstRequiredFieldThatIsNullOrEmptyIsNamed)
{
    morvane::test::useEnglishDictionary();
    TDialogAnswerer answerer;
    morvane::test::MessageRecorder boxes;
    auto db = morvane::test::newDatabase();
    DataSet data;
    data.setConnection(db.get());
    data.setSql(QStringLiteral("SELECT 1 AS id, NULL AS Code, '' AS Name, 'x' AS Note"));
    data.open();
    morvane::db::Field *missing = nullptr;
    EXPECT_TRUE(CheckRequiredFields(data, &missing)); // nothing required
    EXPECT_EQ(missing, nullptr);

    // The query order Code, Name, Note decides which field is named. Note is filled and passes,
    // Name fails on empty text, and once Code is required too, its NULL is reported first although
    // it was marked last. The message uses the display label where one was set, as for Name.
    data.field(QStringLiteral("Note")).setRequired(true);
    data.field(QStringLiteral("Name")).setRequired(true);
    data.field(QStringLiteral("Name")).setDisplayLabel(QStringLiteral("Full name"));
    EXPECT_FALSE(CheckRequiredFields(data, &missing)); // empty text
    EXPECT_EQ(missing, &data.field(QStringLiteral("Name")));
    data.field(QStringLiteral("Code")).setRequired(true);
    EXPECT_FALSE(CheckRequiredFields(data, &missing)); // null, and earlier in the row
    EXPECT_EQ(missing, &data.field(QStringLiteral("Code")));
    EXPECT_EQ(boxes.texts, (QStringList{QStringLiteral("Please fill in the field \"Full name\"."),
                                        QStringLiteral("Please fill in the field \"Code\".")}));
    EXPECT_EQ(boxes.types, (QList<TMsgDlgType>{mtWarning, mtWarning}));
}

TEST(RegistryIntegerTest, RoundTripsUnderTheProgramKeyWithDefaultAndTypeError)
{
    // Nothing is stored yet, so the caller's default comes back.
    EXPECT_EQ(ReadRegistryInteger(QStringLiteral("Options"), QStringLiteral("Width"), 42), 42);
    WriteRegistryInteger(QStringLiteral("Options"), QStringLiteral("Width"), -7);
    // Key and value names are matched without regard to letter case.
    EXPECT_EQ(ReadRegistryInteger(QStringLiteral("options"), QStringLiteral("WIDTH"), 42), -7);

    morvane::registry::Registry other; // another reader of the same file sees the value
    ASSERT_TRUE(other.openKey(QStringLiteral("\\Software\\Morvane\\CRM\\Options"), false));
    EXPECT_EQ(other.readInteger(QStringLiteral("Width")), -7);
    // The text 12 could be converted to a number, but a value of another type raises an error, and
    // the default does not stand in for it.
    other.writeString(QStringLiteral("Text"), QStringLiteral("12"));
    EXPECT_THROW(ReadRegistryInteger(QStringLiteral("Options"), QStringLiteral("Text"), 0),
                 morvane::registry::RegistryError);
}

} // namespace
