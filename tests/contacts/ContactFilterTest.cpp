/*
 * Covers choosing contacts in two ways. In the filter frame, conditions set on its builder are
 * turned into SQL by GetFilterSql, and the tests run that SQL or compare its text, and check which
 * lookup items a user is offered. In the picker window, they check how rows are coloured and
 * masked by read right, and how adding a contact first gets the contacts section opened. Both work
 * on the seeded data of the shared fixture, where user 2 is the ordinary user.
 */
#include "ContactFilterFrame.h"
#include "ContactPersonDict.h"
#include "ContactSectionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"

using namespace Qt::StringLiterals;
namespace flt = morvane::filter;
using Ids = std::set<qint64>;

namespace {

// One condition and the contacts it must find. The expected ids are a set, so the order of the
// result does not matter.
struct FilterCase
{
    const char *name;
    const char *field;
    flt::Operator op;
    QVariantList values;
    Ids expected;
};

// Keeps the order of the lookup, so comparing the result also checks how the items are sorted.
QStringList names(const std::vector<flt::LookupItem> &items)
{
    QStringList out;
    for (const auto &item : items)
        out << item.name;
    return out;
}

} // namespace

// A field written between # signs is no column but stands for a larger condition. "#phone#" spans
// several columns: contact 11 is found through Phone3, and "empty" holds only when none of them is
// filled. The mail cases split the seven contacts into five without an address and two with one.
TEST_F(ContactSectionTest, FilterPlaceholdersSelectTheirContacts)
{
    db().execScript(u"INSERT INTO xr_Company (id, Name) VALUES (5, 'Acme Trading'), (6, 'Other');"
                    u"UPDATE xr_Contact SET Company_id = 5, Phone3 = '555' WHERE id = 11;"
                    u"UPDATE xr_Contact SET Company_id = 6, Phone1 = '777' WHERE id = 13;"
                    u"INSERT INTO xr_CompanyGroup (id, Name, IsPrivate) VALUES (8, 'Partners', 0);"
                    u"INSERT INTO xr_CompanyInGroup (CompanyGroup_id, Company_id) VALUES (8, 6);"_s);
    beAdministrator();
    TfmContactFilter filter(nullptr, &db());
    using O = flt::Operator;
    const FilterCase cases[] = {
        {"mail empty", "#email#", O::Empty, {}, {1, 2, 11, 13, 14}},
        {"mail set", "#email#", O::NotEmpty, {}, {10, 12}},
        {"mail in either column", "#email#", O::Contains, {u"clara"_s}, {12}},
        {"phone in any column", "#phone#", O::Equal, {u"555"_s}, {11}},
        {"phone empty", "#phone#", O::Empty, {}, {1, 2, 10, 12, 14}},
        {"company as text", "#companycontain#", O::Contains, {u"acme"_s}, {11}},
        {"contact group", "#group_id#", O::Equal, {2}, {10, 12}},
        {"company group", "#companygroup_id#", O::Equal, {8}, {13}},
        {"worker flag", "xr_Contact.isWorker", O::Equal, {true}, {1, 2, 13, 14}},
        {"name", "xr_Contact.Name", O::BeginsWith, {u"cl"_s}, {12}},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole list, so nothing of the previous case stays in the filter.
        filter.PSCFltBld.conditions = {flt::Condition{QString::fromLatin1(c.field), c.op, c.values}};
        const flt::SqlCondition sql = filter.GetFilterSql();
        // An empty text would leave "WHERE ()", which is not valid SQL, so the test stops here.
        ASSERT_FALSE(sql.text.isEmpty());
        EXPECT_EQ(ids(u"SELECT xr_Contact.id FROM xr_Contact WHERE ("_s + sql.text + u')', sql.params),
                  c.expected);
    }
}

TEST_F(ContactSectionTest, FilterTakesUpATableThatCameAfterItWasMade)
{
    beAdministrator();
    // Renaming hides the table while the filter is built, so the field that depends on it is not
    // created.
    db().exec(u"ALTER TABLE xr_ContactProductInterest RENAME TO xr_InterestAway"_s);
    TfmContactFilter filter(nullptr, &db());
    filter.PSCFltBld.conditions = {flt::Condition{u"#interestproductgroup_id#"_s, flt::Operator::Equal, {3}}};
    // A condition on an unknown field is left out instead of failing, and as it is the only one,
    // the SQL is empty.
    EXPECT_EQ(filter.GetFilterSql().text, QString()); // no such field yet
    // Another connection brings the table back; the lookups are built again.
    {
        morvane::db::Connection other(u"Data Source="_s + db().database().databaseName());
        other.exec(u"ALTER TABLE xr_InterestAway RENAME TO xr_ContactProductInterest"_s);
    }
    filter.AddLookupFields();
    // The condition itself was never touched; it takes effect because its field now exists. The
    // value 3 is passed as parameter :flt1 and not written into the text.
    EXPECT_EQ(filter.GetFilterSql().text,
              u"((Exists (select id from xr_ContactProductInterest where xr_ContactProductInterest.subj_id = "
              u"xr_contact.id and ProductGroup_id = :flt1)))"_s);
}

TEST_F(ContactSectionTest, FilterLookupsOfAUser)
{
    TfmContactFilter filter(nullptr, &db());
    const flt::Field *managers = filter.PSCFltBld.fieldByTag(1);
    const flt::Field *groups = filter.PSCFltBld.fieldByTag(2);
    ASSERT_TRUE(managers && groups);
    // Workers she may read; shared and her own static groups.
    EXPECT_EQ(names(managers->lookup()), (QStringList{u"Denis"_s, u"Uma"_s}));
    EXPECT_EQ(names(groups->lookup()), (QStringList{u"All"_s, u"Mine"_s, u"Shared"_s}));
    const flt::Field *company = filter.PSCFltBld.field(u"xr_Contact.Company_id"_s);
    ASSERT_TRUE(company);
    EXPECT_TRUE(company->lookup().empty());
}

// Asks the grid's style callback for the look of a row directly, so no painting is needed.
class ContactPickerTest : public ContactSectionTest
{
protected:
    morvane::grid::CellStyle styleOf(TdictContact &window, qint64 id)
    {
        morvane::db::DataSet &list = *main.cdContactLookup;
        morvane::grid::CellStyle style;
        // Starts from black, so a row the callback leaves alone, or an id that is not in the list,
        // comes back black.
        style.textColor = Qt::black;
        for (int row = 0; row < list.rowCount(); ++row) {
            if (list.valueAt(row, list.field(u"id"_s).index()).toLongLong() != id)
                continue;
            morvane::grid::CellDrawInfo info;
            info.grid = window.grdData;
            info.sourceRow = row;
            window.grdData->cellStyleHook()(info, style);
        }
        return style;
    }
};

// Contact 13 is a readable employee and navy. Contact 14 is an employee too but unreadable, and
// grey takes precedence. Contact 10 is neither and keeps its colour.
TEST_F(ContactPickerTest, UnreadableRowsGreyWorkersNavy)
{
    main.Open(*main.cdContactLookup);
    TdictContact window;
    window.dsMain->setDataSet(main.cdContactLookup);
    EXPECT_EQ(styleOf(window, 13).textColor, QColor(0, 0, 128));
    EXPECT_EQ(styleOf(window, 12).textColor, QColor(128, 128, 128));
    EXPECT_EQ(styleOf(window, 14).textColor, QColor(128, 128, 128));
    EXPECT_EQ(styleOf(window, 10).textColor, QColor(Qt::black));
    ASSERT_TRUE(main.cdContactLookup->locate(u"id"_s, 12));
    // The data set itself holds the replacement text, so hiding the details does not depend on the
    // colouring.
    EXPECT_EQ(main.cdContactLookup->field(u"Phone1"_s).asString(), u"no access"_s);
    EXPECT_EQ(main.cdContactLookup->field(u"EMailAddress2"_s).asString(), u"no access"_s);
}

// Walks through three outcomes: the user declines, the user agrees but the section does not open
// its list, and the list opens. The contact is added only in the last one.
TEST_F(ContactPickerTest, AddFromANeverOpenedSectionAsksFirst)
{
    int answer = mrNo;
    // The answer is captured by reference, so changing the variable later changes the reply.
    morvane::controls::setMessageBoxAnswerer([&](const auto &request) {
        boxes.push_back(request.text);
        return answer;
    });
    TdictContact window;
    int ensured = 0, added = 0;
    // Counts the call but opens nothing, which stands for a section that failed to open.
    window.EnsureContactSection = [&] { ++ensured; };
    window.AddContact = [&] { return ++added > 0; };
    EXPECT_FALSE(window.AddRecord());
    EXPECT_EQ(boxes, (QStringList{u"The contacts section is not open. Open it?"_s}));
    EXPECT_EQ(ensured, 0);

    answer = mrYes;
    boxes.clear();
    EXPECT_FALSE(window.AddRecord());
    EXPECT_EQ(boxes, (QStringList{u"The contacts section is not open. Open it?"_s,
                                  u"The contacts list could not be opened."_s}));
    EXPECT_EQ(ensured, 1);
    EXPECT_EQ(added, 0);

    // The section opened its list: the contact is added at once.
    boxes.clear();
    // Opening cdContact is all this hook does, and it is enough for AddRecord to go on to
    // AddContact.
    window.EnsureContactSection = [&] { main.Open(*main.cdContact); };
    EXPECT_TRUE(window.AddRecord());
    EXPECT_EQ(boxes, (QStringList{u"The contacts section is not open. Open it?"_s}));
    EXPECT_EQ(added, 1);
}
