/*
 * The property dictionary window and its edit dialog are tested here against a real database with
 * three seeded properties. Moving addInfo.cdAddInfoType to another row drives the window, whose
 * message, list of linked types and buttons follow. Adding a type runs a modal pick in a
 * dictionary window that the fixture registers, and a timer makes the choice in place of a user.
 * The fixture sets the global data module pointers before a test builds the window and clears them
 * afterwards.
 */
#include "AddInfoTypeDict.h"
#include "AddInfoTypeEdit.h"
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"
#include "DBEditors.h"
#include "DBImageComboBox.h"
#include "DataGrid.h"
#include "ServiceDictionaryRoutines.h"
#include "WebButton.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Picks the row with the id in the dictionary window once it is shown modally (0: cancels).
void pickWhenShown(int id)
{
    // This has to be called before the code that opens the window, because the modal call blocks
    // until the window closes. A timer with interval 0 also fires inside the modal event loop, and
    // ticks that come before the window is active simply return and wait for the next one.
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, id] {
        auto *window = qobject_cast<TdictTemplate *>(QApplication::activeModalWidget());
        if (!window)
            return;
        // Stopped at the first hit, so one call makes one pick and cannot act on a window opened
        // later.
        timer->stop();
        timer->deleteLater();
        if (id == 0) {
            window->reject();
            return;
        }
        // The row must be current before the window is accepted, as that is what makes it the
        // picked one.
        window->grdData->locate(id);
        window->accept();
    });
    timer->start();
}

class AddInfoTypeDictTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base class opens the database that the statements below fill.
        CoreDatabaseTest::SetUp();
        morvane::test::useEnglishDictionary();
        dmAddInfo = &addInfo;
        dmModify = &modify;
        CurrentUserIsAdmin = true;
        // The tests rely on these ids. Property 1 is linked to contact type 1, property 2 differs
        // in its DataType of 5, and property 3 has IsDefault 1 and no link.
        db().execScript(u"INSERT INTO xr_CustomDictionary (id, Name) VALUES (1, 'Sizes');"
                        u"INSERT INTO xr_ContactType (id, Name) VALUES (1, 'Client'), (2, 'Partner');"
                        u"INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, "
                        u"XPos, YPos) VALUES "
                        u"(1, 'S', 2, 'Size', 1, 0, 1, 1), (2, 'W', 5, 'Weight', 1, 0, 1, 2), "
                        u"(3, 'C', 2, 'Color', 1, 1, 1, 3);"
                        u"INSERT INTO xr_AddInfoContactType (AddInfoType_id, SubjType_id) VALUES (1, 1);"_s);
        contactTypes.setConnection(&db());
        contactTypes.setSql(u"SELECT id, Name FROM xr_ContactType ORDER BY id"_s);
        contactTypes.open();
        TDictionaryRegistration registration;
        // A new window is made on request, but it shows the same contactTypes set that the list
        // function returns, so both share one current row.
        registration.createWindow = [this](QWidget *owner) {
            auto *window = new TdictTemplate(u"dictContactTypeTest"_s, owner);
            window->dsMain->setDataSet(&contactTypes);
            return window;
        };
        registration.list = [this] { return &contactTypes; };
        RegisterDictionary(9, std::move(registration));
    }
    void TearDown() override
    {
        // The registered functions capture this fixture, so they are dropped while it still
        // exists.
        ClearDictionaryRegistrations();
        dmAddInfo = nullptr;
        dmModify = nullptr;
        CoreDatabaseTest::TearDown();
    }
    // Reads the table itself rather than the window's data set, so it shows what was really
    // written. A set holds a type once however many links it has, which is why the add test checks
    // the record count too.
    std::set<qint64> linkedTypes(int property)
    {
        return ids(u"SELECT SubjType_id FROM xr_AddInfoContactType WHERE AddInfoType_id = :p"_s,
                   {{u"p"_s, property}});
    }

    // As a member of the derived class it is destroyed before the connection in the base class
    // that it uses.
    DataSet contactTypes;
};

} // namespace

TEST_F(AddInfoTypeDictTest, MessageAndTypeButtonsFollowTheSectionAndTheAllTypesFlag)
{
    TdictAddInfoType w;
    w.show();
    // Property 1 has a section with types and IsDefault 0, so its list opens. Property 2 has
    // DataType 5, for which SubjectTypeTables returns nullptr. Property 3 has the same section as
    // property 1, but IsDefault 1 makes a list pointless.
    const struct
    {
        int id;
        const char *message; // empty: hidden
        bool listOpen, add, remove;
    } cases[] = {{1, "", true, true, true},
                 {2, "Not used for this section", false, false, false},
                 {3, "The property is used for all types", false, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Nothing is called on the window itself: the change of the current row must be enough to
        // update it.
        ASSERT_TRUE(addInfo.cdAddInfoType->locate(u"id"_s, c.id));
        EXPECT_EQ(w.pnlMessage->isVisible(), *c.message != 0);
        EXPECT_EQ(w.lblMessage->text(), QString::fromLatin1(c.message));
        EXPECT_EQ(w.cdAddInfoSubjType->isActive(), c.listOpen);
        EXPECT_EQ(w.btnNewType->isEnabled(), c.add);
        EXPECT_EQ(w.btnDeleteType->isEnabled(), c.remove);
    }
}

TEST_F(AddInfoTypeDictTest, TypeQueryBindsTheIdAndTakesItsTablesFromTheSection)
{
    TdictAddInfoType w;
    ASSERT_TRUE(addInfo.cdAddInfoType->locate(u"id"_s, 1));
    // Table names cannot be bound as parameters, so they are part of the text, while the property
    // id stays a parameter and is checked separately below.
    EXPECT_EQ(
        w.cdAddInfoSubjType->sql(),
        u"SELECT xr_AddInfoContactType.id, xr_AddInfoContactType.AddInfoType_id, "
        u"xr_AddInfoContactType.SubjType_id, xr_ContactType.Name AS SubjTypeName FROM xr_AddInfoContactType "
        u"INNER JOIN xr_ContactType ON xr_AddInfoContactType.SubjType_id = xr_ContactType.ID "
        u"WHERE xr_AddInfoContactType.AddInfoType_id = :AddInfoType_id"_s);
    EXPECT_EQ(w.cdAddInfoSubjType->param(u"AddInfoType_id"_s).toInt(), 1);
    EXPECT_EQ(w.cdAddInfoSubjType->field(u"SubjTypeName"_s).asString(), u"Client"_s);
    // Sections without record types give a null pointer, which callers have to test before they
    // read the table names.
    EXPECT_EQ(SubjectTypeTables(5), nullptr);
    EXPECT_EQ(SubjectTypeTables(8), nullptr);
    EXPECT_STREQ(SubjectTypeTables(7)->link, "xr_AddInfoEventType");
    EXPECT_EQ(SubjectTypeTables(4)->dictionary, 18);
}

// Kept over letting the window add a type twice: the unique index refuses the second link (it would
// list the type twice and show the property twice on its records), and the window says why.
TEST_F(AddInfoTypeDictTest, AddingATypeWritesOneLinkAndRefusesASecondForTheSameType)
{
    TdictAddInfoType w;
    w.show();
    ASSERT_TRUE(addInfo.cdAddInfoType->locate(u"id"_s, 1));
    // The rows build on each other in one database. Picking 2 turns {1} into {1, 2}, the cancelled
    // pick leaves that alone, and picking 1 meets the existing link and is refused with a box.
    const struct
    {
        int picked; // 0: the pick is cancelled
        std::set<qint64> linked;
        QStringList boxes;
    } cases[] = {{2, {1, 2}, {}},
                 {0, {1, 2}, {}},
                 {1, {1, 2}, {u"This record type is already listed for the property."_s}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picked);
        boxes.clear();
        // Armed before AddSubjectType, which does not return until the pick is over.
        pickWhenShown(c.picked);
        w.AddSubjectType();
        EXPECT_EQ(linkedTypes(1), c.linked);
        EXPECT_EQ(boxes, c.boxes);
        // Browse shows that a cancelled or refused add leaves no half-entered row in the data set.
        EXPECT_EQ(w.cdAddInfoSubjType->state(), morvane::db::DataSetState::Browse);
        EXPECT_EQ(w.cdAddInfoSubjType->recordCount(), 2);
    }
}

// Kept over the stale remembered id: a property just unmarked for all types shows its types and its
// Add button at once, not only after another property was selected and this one again.
TEST_F(AddInfoTypeDictTest, PostingAPropertyForgetsTheLoadedIdSoItsTypesShowAtOnce)
{
    TdictAddInfoType w;
    w.show();
    DataSet &properties = *addInfo.cdAddInfoType;
    ASSERT_TRUE(properties.locate(u"id"_s, 3));
    EXPECT_EQ(w.LoadedId().toInt(), 3);
    EXPECT_FALSE(w.cdAddInfoSubjType->isActive());
    properties.edit();
    properties.field(u"IsDefault"_s).setValue(0);
    properties.post();
    // The null id makes the next LoadSubjectTypes load again, although the current property is
    // still number 3.
    EXPECT_TRUE(w.LoadedId().isNull());
    w.LoadSubjectTypes();
    EXPECT_TRUE(w.cdAddInfoSubjType->isActive());
    EXPECT_FALSE(w.pnlMessage->isVisible());
    EXPECT_TRUE(w.btnNewType->isEnabled());
}

TEST_F(AddInfoTypeDictTest, OkNeedsTheDictionaryOfTheValueType)
{
    TdictAddInfoType w;
    TfrmAddInfoTypeEdit &dialog = *w.PropertyDialog;
    DataSet &properties = *addInfo.cdAddInfoType;
    ASSERT_TRUE(properties.locate(u"id"_s, 1));
    // Type 5 needs the user dictionary and type 6 the system one; accepting either clears the
    // other, so {5, 1, 12} ends as 1 and null. Type 1 needs neither and keeps both. In the refused
    // rows, type 5 has the system value cleared already, while type 6 keeps the user value.
    const struct
    {
        int type;
        QVariant custom, system;
        const char *message; // nullptr: closes
        QVariant customAfter, systemAfter;
    } cases[] = {
        {5, {}, 12, "Please fill in the field \"User dictionary\".", {}, {}},
        {5, 1, 12, nullptr, 1, {}},
        {6, 1, {}, "Please fill in the field \"System dictionary\".", 1, {}},
        {6, 1, 12, nullptr, {}, 12},
        {1, 1, 12, nullptr, 1, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        boxes.clear();
        properties.edit();
        properties.field(u"FieldDataType"_s).setValue(c.type);
        properties.field(u"CustomDictionary_id"_s).setValue(c.custom);
        properties.field(u"DictionaryName"_s).setValue(c.custom.isNull() ? QVariant() : QVariant(u"Sizes"_s));
        properties.field(u"SystemDictionary"_s).setValue(c.system);
        // Shown without a modal loop, so the OK handler can be called directly and visibility
        // tells whether it closed the dialog.
        dialog.show();
        dialog.btnOKClick();
        EXPECT_EQ(dialog.isVisible(), c.message != nullptr);
        EXPECT_EQ(boxes, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
        EXPECT_EQ(properties.field(u"CustomDictionary_id"_s).value().toInt(), c.customAfter.toInt());
        // toInt() gives 0 for a null as well, so the null check is what tells a cleared field from
        // a stored 0.
        EXPECT_EQ(properties.field(u"CustomDictionary_id"_s).isNull(), c.customAfter.isNull());
        EXPECT_EQ(properties.field(u"DictionaryName"_s).isNull(), c.customAfter.isNull());
        EXPECT_EQ(properties.field(u"SystemDictionary"_s).value().toInt(), c.systemAfter.toInt());
        EXPECT_EQ(properties.field(u"SystemDictionary"_s).isNull(), c.systemAfter.isNull());
        dialog.hide();
        // Dropping the edit gives the next row an unchanged property 1 to start from.
        properties.cancel();
    }
}

TEST_F(AddInfoTypeDictTest, DialogEnablesTheDictionaryEditorOfTheValueType)
{
    TdictAddInfoType w;
    TfrmAddInfoTypeEdit &dialog = *w.PropertyDialog;
    DataSet &properties = *addInfo.cdAddInfoType;
    ASSERT_TRUE(properties.locate(u"id"_s, 1));
    const struct
    {
        int type;
        bool user, system;
    } cases[] = {{1, false, false}, {5, true, false}, {6, false, true}};
    // The type is set before the dialog is shown, and the editors must already match it then:
    // neither for 1, the user dictionary with its button for 5, the system lookup for 6.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        properties.edit();
        properties.field(u"FieldDataType"_s).setValue(c.type);
        dialog.show();
        EXPECT_EQ(dialog.edtUserDict->isEnabled(), c.user);
        EXPECT_EQ(dialog.btnUserDict->isEnabled(), c.user);
        EXPECT_EQ(dialog.edtSystemLookup->isEnabled(), c.system);
        dialog.hide();
        properties.cancel();
    }
}
