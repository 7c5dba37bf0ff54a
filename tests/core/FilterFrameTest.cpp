/*
 * Tests the filter frame from its fields to the rows that its SQL selects. A section's subclass
 * supplies the lookup fields and a placeholder template; the property fields come from rows of
 * xr_AddInfoType, read while the frame is built, so those rows must be written first. Conditions
 * live in PSCFltBld, and the box edits them, while groups and files store them as JSON. The group
 * data set's current row decides on LoadGroupFilter whether they are kept, replaced or cleared.
 */
#include "CoreDatabaseFixture.h"
#include "FilterBox.h"
#include "FilterFrameTemplate.h"
#include "SystemDictionary.h"
#include "WebButton.h"

#include <QFile>
#include <QListWidget>
#include <QMenu>

using namespace Qt::StringLiterals;
namespace flt = morvane::filter;

namespace {

// A section's filter as descendants make it: one lookup field and one placeholder template.
class ContactFilter : public TfmFilterTemplate
{
public:
    explicit ContactFilter(morvane::db::Connection &db) : TfmFilterTemplate(nullptr, &db)
    {
        // Called from this class's constructor and not the base's, so that virtual calls made on
        // the way reach the overrides below. The 2 is the section that addType uses by default.
        SetSection(2, u"xr_Contact.id"_s, u"xr_ContactInfo"_s);
    }
    void ApplyFilterTemplates() override
    {
        // Keeps the templates of the base class; the section's own is applied after them.
        TfmFilterTemplate::ApplyFilterTemplates();
        // The placeholder field is no column. Its condition becomes a subquery on the membership
        // table, with #SIGN# and #VALUE# standing for the operator and value, so a test for group
        // 5 selects the contacts that have a row for that group.
        ReplaceFilterTemplate(
            u"[].[#group_id#]"_s,
            u"xr_Contact.id in (Select Contact_id From xr_ContactInGroup where Group_id #SIGN# #VALUE#)"_s,
            u" "_s, u" "_s);
    }
    void AddLookupFields() override
    {
        // Offers public groups and the user's own private ones. The user id is bound when the
        // fields are added, so CurrentUserId has to be right by then. The 2 is the tag that
        // fieldNames shows for this field.
        AddLookupField(
            u"SELECT id, Name FROM xr_Group WHERE IsPrivate = 0 OR Owner_id = :user ORDER BY Name"_s,
            u"#group_id#"_s, {}, 2, u"Contact: group_id"_s, {{u"user"_s, CurrentUserId}});
    }
};

class FilterFrameTest : public CoreDatabaseTest
{
protected:
    // The fixture needs the property types and the dictionary in place before a test builds its
    // frame. 23 belongs to section 1 and must never turn up among the fields.
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        db().execScript(
            u"CREATE TABLE xr_ContactInfo (id INTEGER PRIMARY KEY, Subj_id INTEGER, InfoType_id INTEGER, "
            u"StringValue TEXT, IntValue INTEGER, FloatValue REAL, DateValue TEXT, DictValue_id INTEGER);"_s);
        db().exec(u"INSERT INTO xr_CustomDictionary (id, Name) VALUES (7, 'Colours')"_s);
        db().exec(u"INSERT INTO xr_CustomDictionaryValue (id, DictionaryValue, CustomDictionary_id) "
                  u"VALUES (70, 'Red', 7), (71, 'Green', 7)"_s);
        addType(21, u"Firm"_s, 1);
        addType(22, u"Colour"_s, 5, 7);
        addType(23, u"Size"_s, 2, {}, 1); // another section's
    }

    // The column names cross the parameter names: section goes into DataType and dataType into
    // FieldDataType. The code also serves as the name. Parameters left at their default are
    // written as NULL.
    void addType(qint64 id, const QString &code, int dataType, const QVariant &dictionary = {},
                 int section = 2, const QVariant &system = {})
    {
        db().exec(
            u"INSERT INTO xr_AddInfoType (id, Code, Name, DataType, FieldDataType, CustomDictionary_id, "
            u"SystemDictionary) VALUES (:id, :c, :c, :s, :t, :d, :y)"_s,
            {{u"id"_s, id},
             {u"c"_s, code},
             {u"s"_s, section},
             {u"t"_s, dataType},
             {u"d"_s, dictionary},
             {u"y"_s, system}});
    }

    // Returns the id given by the database, which the tests need for locate() and for conditions.
    // An owner or filter left as an empty variant is stored as NULL.
    qint64 addGroup(const QString &name, int root, int filtered, int isPrivate, const QVariant &owner,
                    const QVariant &filter = {})
    {
        db().exec(u"INSERT INTO xr_Group (Name, IsRoot, IsFiltered, IsPrivate, Owner_id, Filter) "
                  u"VALUES (:n, :r, :f, :p, :o, :flt)"_s,
                  {{u"n"_s, name},
                   {u"r"_s, root},
                   {u"f"_s, filtered},
                   {u"p"_s, isPrivate},
                   {u"o"_s, owner},
                   {u"flt"_s, filter}});
        return db().identity();
    }

    // Lists the fields in their order as name:tag. A property's tag is the negated id of its type,
    // so type 21 gives %Firm%:-21 and cannot clash with the positive tags of lookup fields.
    static QString fieldNames(const TfmFilterTemplate &frame)
    {
        QStringList names;
        for (const flt::Field &f : frame.PSCFltBld.fields())
            names << f.name + u':' + QString::number(f.tag);
        return names.join(u' ');
    }

    static flt::Condition groupIs(qint64 id) { return {u"#group_id#"_s, flt::Operator::Equal, {id}}; }
};

TEST_F(FilterFrameTest, SecondSetSectionRebuildsOnlyThePropertyFields)
{
    ContactFilter frame(db());
    frame.LoadGroupFilter();
    EXPECT_EQ(fieldNames(frame), u"%Firm%:-21 %Colour%:-22 #group_id#:2"_s);
    EXPECT_EQ(frame.lbDataSet->count(), 3);
    EXPECT_EQ(frame.PSCFltBld.field(u"%Firm%"_s)->caption, u"Property: Firm"_s);
    std::vector<QString> colours;
    for (const auto &item : frame.PSCFltBld.field(u"%Colour%"_s)->lookup())
        colours.push_back(item.name);
    // Red comes before Green, so the values are not sorted by name.
    EXPECT_EQ(colours, (std::vector<QString>{u"Red"_s, u"Green"_s}));

    // One type goes and one comes, so the refresh has to remove as well as add.
    db().exec(u"DELETE FROM xr_AddInfoType WHERE id = 21"_s);
    addType(24, u"Since"_s, 4);
    frame.Refreshproperties1Click();
    // The group field was left in place and so now comes first; the property fields were taken out
    // and added again behind it. %Firm% is gone and %Since% is new.
    EXPECT_EQ(fieldNames(frame), u"#group_id#:2 %Colour%:-22 %Since%:-24"_s);
    EXPECT_EQ(frame.lbDataSet->count(), 3);
    frame.LoadGroupFilter(); // an existing tag is not added twice
    EXPECT_EQ(frame.lbDataSet->count(), 3);
}

TEST_F(FilterFrameTest, UnknownSystemDictionaryStopsThePropertySetup)
{
    ClearLookupList();
    // 99 is no known system dictionary. The setup stops at this type, so 21 and 22 before it
    // remain and 31 after it is not added, although nothing is wrong with 31 itself.
    addType(30, u"Ref"_s, 6, {}, 2, 99);
    addType(31, u"Later"_s, 1);
    ContactFilter frame(db());
    EXPECT_EQ(boxes, QStringList{u"System lookup not found. Possible, you need to upgrade version."_s});
    // #group_id# is absent because LoadGroupFilter, which adds the lookup fields, has not been
    // called.
    EXPECT_EQ(fieldNames(frame), u"%Firm%:-21 %Colour%:-22"_s);
}

TEST_F(FilterFrameTest, FilterSqlSelectsTheRows)
{
    const qint64 group = addGroup(u"G"_s, 0, 0, 0, {});
    db().exec(u"INSERT INTO xr_Contact (id, Name) VALUES (50, 'A'), (51, 'B'), (52, 'C')"_s);
    db().exec(u"INSERT INTO xr_ContactInGroup (Contact_id, Group_id) VALUES (50, :g), (52, :g)"_s,
              {{u"g"_s, group}});
    db().exec(
        u"INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, StringValue) VALUES (50, 21, 'x'), (51, 21, 'y')"_s);
    db().exec(u"INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, DictValue_id) VALUES (52, 22, 71)"_s);
    ContactFilter frame(db());
    frame.LoadGroupFilter();
    // Each condition brings its own rows: the group gives 50 and 52, the colour 52, and the firm
    // 51. The stored firm is 'y' and the condition asks for 'Y', so 51 is found only if the
    // comparison ignores case.
    frame.PSCFltBld.conditions = {groupIs(group),
                                  {u"%Colour%"_s, flt::Operator::Equal, {qint64(71)}, flt::Join::Or},
                                  {u"%Firm%"_s, flt::Operator::Equal, {u"Y"_s}, flt::Join::Or}};
    const flt::SqlCondition sql = frame.GetFilterSql();
    EXPECT_EQ(frame.FilterText, sql.text);
    // The filter's values come apart from its text and are copied into the container that the
    // query takes.
    morvane::db::Params params;
    for (auto it = sql.params.begin(); it != sql.params.end(); ++it)
        params.insert(it.key(), it.value());
    EXPECT_EQ(ids(u"SELECT id FROM xr_Contact WHERE ("_s + sql.text + u")"_s, params),
              (std::set<qint64>{50, 51, 52}));
    // Keeps only the group condition, 50 and 52. Joined by And with a filled firm, which 50 and 51
    // have, it leaves 50.
    frame.PSCFltBld.conditions.resize(1);
    frame.PSCFltBld.conditions.push_back({u"%Firm%"_s, flt::Operator::NotEmpty, {}, flt::Join::And});
    const flt::SqlCondition both = frame.GetFilterSql();
    // Values of the first filter must not stay bound for the second query.
    params.clear();
    for (auto it = both.params.begin(); it != both.params.end(); ++it)
        params.insert(it.key(), it.value());
    EXPECT_EQ(ids(u"SELECT id FROM xr_Contact WHERE ("_s + both.text + u")"_s, params),
              (std::set<qint64>{50}));
}

TEST_F(FilterFrameTest, SaveForGroupOnlyForOwnDynamicGroupsOrAnAdministrator)
{
    const qint64 other = addWorker(u"Other"_s);
    struct Case
    {
        const char *what;
        int root, filtered, isPrivate;
        bool own, admin, enabled;
    };
    // The group must be dynamic, that is filtered and no root, and the user must own it or be an
    // administrator. The root case has both owner and administrator and is still refused; a public
    // group is not enough for a user who does not own it.
    const Case cases[] = {
        {"root", 1, 1, 1, true, true, false},
        {"static own", 0, 0, 1, true, false, false},
        {"dynamic own private", 0, 1, 1, true, false, true},
        {"dynamic private of another", 0, 1, 1, false, false, false},
        {"dynamic public", 0, 1, 0, false, false, false},
        {"dynamic public, administrator", 0, 1, 0, false, true, true},
        {"dynamic private of another, administrator", 0, 1, 1, false, true, true},
    };
    ContactFilter frame(db());
    morvane::db::DataSet groups;
    groups.setConnection(&db());
    groups.setSql(u"SELECT * FROM xr_Group ORDER BY id"_s);
    frame.GroupDataSet = &groups;
    for (const Case &c : cases) {
        const qint64 id = addGroup(QString::fromLatin1(c.what), c.root, c.filtered, c.isPrivate,
                                   c.own ? QVariant(CurrentUserId) : QVariant(other));
        CurrentUserIsAdmin = c.admin;
        // Opened again so that the group just added is among the rows that locate() searches.
        groups.close();
        groups.open();
        ASSERT_TRUE(groups.locate(u"id"_s, id));
        frame.PSCFltBoxChange();
        EXPECT_EQ(frame.btnSaveForGroup->isEnabled(), c.enabled) << c.what;
    }
    // The last case left the user an administrator, so only the missing data set can disable the
    // button now.
    frame.GroupDataSet = nullptr;
    frame.PSCFltBoxChange();
    EXPECT_FALSE(frame.btnSaveForGroup->isEnabled());
}

TEST_F(FilterFrameTest, GroupsKeepOrReplaceTheConditions)
{
    ContactFilter frame(db());
    frame.LoadGroupFilter();
    const qint64 target = addGroup(u"target"_s, 0, 0, 0, {});
    frame.PSCFltBld.conditions = {groupIs(target)};
    // Taken from the frame's own save(), so the group stored below holds exactly what the frame
    // would write.
    const QString stored = QString::fromUtf8(frame.PSCFltBld.save());
    const qint64 s1 = addGroup(u"s1"_s, 0, 0, 0, {}), s2 = addGroup(u"s2"_s, 0, 0, 0, {});
    const qint64 d1 = addGroup(u"d1"_s, 0, 1, 1, CurrentUserId, stored);
    // d2 holds JSON that breaks off in the middle; d3 is well formed but names a field that the
    // frame does not have.
    const qint64 d2 =
        addGroup(u"d2"_s, 0, 1, 1, CurrentUserId, u"{\"version\":1,\"conditions\":[{\"field\":"_s);
    const qint64 d3 = addGroup(u"d3"_s, 0, 1, 1, CurrentUserId,
                               u"{\"version\":1,\"conditions\":[{\"field\":"
                               u"\"xr_Contact.Passwd\",\"operator\":\"equal\","
                               u"\"values\":[\"x\"],\"join\":\"and\",\"level\":0}]}"_s);
    morvane::db::DataSet groups;
    groups.setConnection(&db());
    groups.setSql(u"SELECT * FROM xr_Group ORDER BY id"_s);
    groups.open();
    frame.GroupDataSet = &groups;
    int applied = 0;
    frame.OnApply = [&] { ++applied; };

    // Does what a section does when the user picks a group: moves the current row, then has the
    // frame load. Returns the number of conditions left.
    const auto enter = [&](qint64 id) {
        EXPECT_TRUE(groups.locate(u"id"_s, id));
        frame.LoadGroupFilter();
        return frame.PSCFltBld.conditions.size();
    };
    frame.PSCFltBld.conditions = {groupIs(s1), groupIs(s2)};
    EXPECT_EQ(enter(s1), 2u) << "static to static keeps";
    EXPECT_EQ(enter(s2), 2u) << "static to static keeps";
    EXPECT_EQ(enter(d1), 1u) << "entering a dynamic group replaces";
    EXPECT_EQ(frame.PSCFltBld.save(), stored.toUtf8());
    // An unusable blob leaves the conditions of d1 standing, so the count stays 1 and the text
    // saved below is still that of d1.
    EXPECT_EQ(enter(d2), 1u) << "a damaged blob is ignored";
    EXPECT_EQ(enter(d3), 1u) << "a blob naming an unknown field is ignored";
    EXPECT_EQ(frame.PSCFltBld.save(), stored.toUtf8());
    EXPECT_FALSE(frame.btnApply->isEnabled());

    // Only the data set moves back. The frame is not loaded again, so it still holds the one
    // condition of d1, and the next line makes it two.
    EXPECT_TRUE(groups.locate(u"id"_s, d1));
    frame.PSCFltBld.conditions.push_back(groupIs(s2));
    // Writes the conditions into the current group's Filter, disables the button and calls OnApply
    // once.
    frame.btnSaveForGroupClick();
    EXPECT_EQ(groups.field(u"Filter"_s).asString().toUtf8(), frame.PSCFltBld.save());
    EXPECT_FALSE(frame.btnSaveForGroup->isEnabled());
    EXPECT_EQ(applied, 1);

    EXPECT_EQ(enter(s1), 0u) << "leaving a dynamic group clears";
    // Clearing on a change of group does not call OnApply, so the count stays at the one call from
    // saving.
    EXPECT_EQ(applied, 1);
}

TEST_F(FilterFrameTest, ClearCallsTheSectionBackAtOnce)
{
    ContactFilter frame(db());
    frame.LoadGroupFilter();
    int applied = 0;
    frame.OnApply = [&] { ++applied; };
    // Added through the box and not straight into the conditions, so that the buttons are updated
    // as they would be for a user.
    frame.PSCFltBox->addCondition();
    EXPECT_TRUE(frame.btnClear->isEnabled());
    EXPECT_TRUE(frame.btnApply->isEnabled());
    frame.btnClear->click();
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(frame.PSCFltBld.conditions.empty());
    EXPECT_FALSE(frame.btnClear->isEnabled());
    // click() does nothing on a disabled button, so Apply is enabled by hand.
    frame.btnApply->setEnabled(true);
    frame.btnApply->click();
    EXPECT_EQ(applied, 2);
}

TEST_F(FilterFrameTest, LastFilterFileRoundTripAndDamagedFile)
{
    ContactFilter frame(db());
    frame.LoadGroupFilter();
    // The quote and bracket in the value, the Or and the level of 1 each have to come through the
    // file unchanged.
    frame.PSCFltBld.conditions = {groupIs(5),
                                  {u"%Firm%"_s, flt::Operator::Contains, {u"a)'"_s}, flt::Join::Or, 1}};
    const QString file = folder + u"/Logs/LastContactFilter.flt"_s;
    ASSERT_TRUE(frame.SaveToFile(file));

    ContactFilter again(db());
    // Adds the #group_id# field, which the stored conditions name.
    again.LoadGroupFilter();
    ASSERT_TRUE(again.LoadFromFile(file));
    EXPECT_EQ(again.PSCFltBld.save(), frame.PSCFltBld.save());

    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // This is valid JSON, but its condition has neither join nor level, so the whole file is
    // refused.
    damaged.write("{\"version\":1,\"conditions\":[{\"field\":\"#group_id#\",\"operator\":\"equal\","
                  "\"values\":[\"5\"]}]}");
    damaged.close();
    EXPECT_FALSE(again.LoadFromFile(file));
    // A failed load leaves the conditions as they were.
    EXPECT_EQ(again.PSCFltBld.save(), frame.PSCFltBld.save());
    EXPECT_FALSE(again.LoadFromFile(folder + u"/missing.flt"_s));
}

TEST_F(FilterFrameTest, BoxCommandsIndentOutdentDeleteAndMemory)
{
    ContactFilter frame(db());
    frame.LoadGroupFilter();
    flt::FilterBox &box = *frame.PSCFltBox;
    box.addCondition();
    box.addCondition();
    box.addCondition();
    // One digit for each condition, read anew on each call: "011" means that the second and third
    // are nested one level under the first.
    const auto levels = [&] {
        QString s;
        for (const auto &c : frame.PSCFltBld.conditions)
            s += QString::number(c.level);
        return s;
    };
    box.setCurrent(0);
    box.indent(); // the first one has nothing to nest under
    box.setCurrent(1);
    box.indent();
    box.indent(); // one level deeper than the one before at most
    box.setCurrent(2);
    // The condition before has level 1, so this one could go as deep as 2, but a single indent
    // takes it from 0 to 1.
    box.indent();
    EXPECT_EQ(levels(), u"011"_s);
    // Stores all three conditions, so the load below undoes both the outdent and the delete.
    box.saveToMemory();
    // The third condition is still current, so the outdent and then the delete both act on it.
    box.outdent();
    EXPECT_EQ(levels(), u"010"_s);
    box.deleteCurrent();
    EXPECT_EQ(levels(), u"01"_s);
    EXPECT_TRUE(box.loadFromMemory());
    EXPECT_EQ(levels(), u"011"_s);
    QStringList menu;
    for (const QAction *a : frame.PopupMenu->actions())
        menu << (a->isSeparator() ? u"-"_s : a->text());
    // Fixes the order and the grouping of the entries as well as their texts; each separator
    // counts as "-".
    EXPECT_EQ(menu.join(u'|'), u"Refresh lookups|Refresh properties|-|Delete|Clear|-|-> Ident|<- Outdent|-|"
                               u"Save to memory|Load from memory"_s);
    EXPECT_EQ(frame.Ident1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Right));
    EXPECT_EQ(frame.Loadfrommemory1->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
}

} // namespace
