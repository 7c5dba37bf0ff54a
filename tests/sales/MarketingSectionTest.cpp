// The marketing section over a small database: the campaign list by group and user, memberships
// and drops, the audience added, recounted and toggled, mail to the audience through a composer
// double, and the Gantt chart of the stages.
#include "AdminDataModule.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataTreeList.h"
#include "EditTemplate.h"
#include "Field.h"
#include "FilterBuilder.h"
#include "FilterFrameTemplate.h"
#include "GanttChart.h"
#include "LocalizedDialogs.h"
#include "MailComposer.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "MarketingFrame.h"
#include "RegistryRoutines.h"
#include "SalesDataModule.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
namespace flt = morvane::filter;

namespace {

// Notes every message the section composes.
class TComposerDouble : public morvane::core::MailComposer
{
public:
    // One composed message as the section asked for it. A templateId of 0 marks a message made
    // without a template.
    struct Call
    {
        QString recipients;
        qint64 templateId;
        morvane::core::MacroValues macros;
        bool edit;
    };
    // Answers from the hasAccount flag, so a test can take the mail account away and give it back.
    bool CheckDefaultAccount() override { return hasAccount; }
    qint64 ComposeMessage(const QString &recipients, const QString &, const QString &, const QString &,
                          const morvane::core::MacroValues &macros, const QStringList &, bool edit,
                          bool) override
    {
        // The remaining arguments are dropped because no test looks at them. The number returned
        // is the count so far, so the first message gets 1 and no call returns 0.
        calls.push_back({recipients, 0, macros, edit});
        return qint64(calls.size());
    }
    qint64 ComposeTemplateMessage(const QString &recipients, const QString &, qint64 templateId,
                                  const morvane::core::MacroValues &macros, const QStringList &, bool edit,
                                  bool) override
    {
        calls.push_back({recipients, templateId, macros, edit});
        return qint64(calls.size());
    }
    bool hasAccount = true;
    std::vector<Call> calls;
};

// Holds the data modules, the composer double and one section frame at a time. A test picks a
// user, makes the frame at a group, and then calls the frame's methods directly; results are read
// both from the module's data sets and from the tables.
class MarketingSectionTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // The globals are pointed at the fixture's modules before any frame exists, since code
        // that uses the globals would otherwise find them null.
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmSales = &sales;
        dmMarketing = &marketing;
        // 1 is the administrator; Anna (2) reads campaigns 1 and 2 (2 through her group 10) and
        // writes 1; she reads contacts 5 and 6 and company 20.
        db().execScript(uR"(
INSERT INTO xr_Company (id, Name, EmailAddress) VALUES (20, 'Acme', 'office@acme.test'), (21, 'Globex', NULL),
  (22, 'Initech', 'info@initech.test');
INSERT INTO xr_Contact (id, Name, IsWorker, Dear, EMailAddress1, Company_id) VALUES
  (2, 'Anna', 1, NULL, 'anna@firm.test', NULL), (3, 'Boris', 1, NULL, NULL, NULL),
  (5, 'Client Five', 0, 'Dear Five', 'five@client.test', 20), (6, 'Client Six', 0, 'Dear Six', NULL, 20),
  (7, 'Client Seven', 0, NULL, 'seven@client.test', NULL);
INSERT INTO xr_Group (id, Name, IsRoot, IsPrivate) VALUES (10, 'Sales team', 0, 0), (11, 'Clients', 0, 0);
INSERT INTO xr_ContactInGroup (Contact_id, Group_id) VALUES (2, 10), (5, 11), (6, 11), (7, 11);
INSERT INTO xr_CompanyGroup (id, Name, IsRoot, IsPrivate) VALUES (30, 'Partners', 0, 0);
INSERT INTO xr_CompanyInGroup (Company_id, CompanyGroup_id) VALUES (20, 30), (21, 30), (22, 30);
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (5, 2, 1, 0), (6, 2, 1, 0);
INSERT INTO xr_admCompanyRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (20, 2, 1, 0), (21, 2, 1, 0);
INSERT INTO xr_EventType (id, Name) VALUES (1, 'Mailing');
INSERT INTO xr_EventStage (id, Name, OrderNumber, EventType_id, AverageDuration) VALUES (1, 'Prepare', 1, 1, 2),
  (2, 'Send', 2, 1, 1);
INSERT INTO xr_MarketingEvent (id, Name, DateBegin, DateEnd, Responsible_id, EventType_id, CalcCoverage, CalcResp,
  PlanningCoverage) VALUES
  (1, 'Spring', '2026-03-01 00:00:00', '2026-03-31 00:00:00', 2, 1, 1, 1, 0),
  (2, 'Summer', '2026-06-01 00:00:00', '2026-06-30 00:00:00', 1, 1, 0, 1, 200),
  (3, 'Autumn', '2026-09-01 00:00:00', '2026-09-30 00:00:00', 1, 1, 1, 1, 0),
  (4, 'Winter', '2026-12-01 00:00:00', '2026-12-31 00:00:00', 1, 1, 1, 1, 0);
INSERT INTO xr_admMarketingEventRight (Subj_id, Contact_id, Group_id, CanRead, CanWrite) VALUES
  (1, 2, NULL, 1, 1), (2, NULL, 10, 1, 0);
INSERT INTO xr_MarketingEventGroup (id, Name, Parent_id, IsRoot, IsPrivate, Owner_id, IsFiltered) VALUES
  (101, 'Static', 1, 0, 0, NULL, 0), (102, 'Dynamic', 1, 0, 0, NULL, 1), (103, 'Anna own', 1, 0, 1, 2, 0);
INSERT INTO xr_EventInGroup (MarketingEvent_id, MarketingGroup_id) VALUES (1, 101), (3, 101);
)"_s);
        // The dynamic group keeps "Name contains 'umm'".
        flt::FilterBuilder stored;
        // The filter is stored in the form that FilterBuilder itself saves, over the same field
        // that makeFrame registers, so the condition on the name can be matched to a known field
        // when the group is opened.
        stored.addField(nameField());
        stored.conditions = {{u"xr_MarketingEvent.Name"_s, flt::Operator::Contains, {u"umm"_s}}};
        db().exec(u"UPDATE xr_MarketingEventGroup SET Filter = :f WHERE id = 102"_s,
                  {{u"f"_s, QString::fromUtf8(stored.save())}});
        // The earlier composer is kept so that TearDown can put it back; the double lives only as
        // long as this fixture.
        previousComposer = morvane::core::SetMailComposer(&composer);
        useUser(1, true);
    }
    void TearDown() override
    {
        // The frame goes first, while the modules and the composer it works with are still in
        // place. Then the earlier composer is restored and the globals are cleared, before the
        // fixture's members are destroyed.
        frame.reset();
        morvane::core::SetMailComposer(previousComposer);
        dmMarketing = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // Shared by the stored filter of group 102 and by the frame's filter, so that both describe
    // the column in the same way.
    static flt::Field nameField()
    {
        flt::Field name;
        name.name = u"xr_MarketingEvent.Name"_s;
        name.table = u"xr_MarketingEvent"_s;
        name.column = u"Name"_s;
        return name;
    }
    // Changes the three user globals together. The tests call it before makeFrame, so that the
    // lists are read under the new user's rights.
    void useUser(int id, bool admin)
    {
        CurrentUserId = id;
        CurrentUserIsAdmin = admin;
        CurrentUserName = admin ? u"Administrator"_s : u"Anna"_s;
    }

    // The section as the main window makes it, at the group.
    TfmMarketing &makeFrame(qint64 group = 1)
    {
        // The old frame is destroyed before anything else, so two frames never share the module's
        // data sets.
        frame.reset();
        QFile::remove(folder + u"/Logs/LastMarketingFilter.flt"_s); // each frame starts without a filter
        // The module outlives the frames, so its lists are closed here; otherwise the new frame
        // could meet rows read for the previous group or user.
        marketing.cdMarketingEvent->close();
        marketing.cdMarketingEventGroup->close();
        auto *filter = new TfmFilterTemplate(nullptr, &db());
        filter->PSCFltBld.addField(nameField());
        // The clock is fixed at noon on 16 March 2026, so results that depend on the current day
        // do not change with the date of the run.
        frame = std::make_unique<TfmMarketing>(nullptr, filter,
                                               [] { return QDateTime(QDate(2026, 3, 16), QTime(12, 0)); });
        // The path and size are set before Start, which opens the section at the group.
        frame->LastFilterPath = folder + u"/Logs/LastMarketingFilter.flt"_s;
        frame->resize(1000, 700);
        frame->Start(group);
        return *frame;
    }
    void selectGroup(qint64 id) { ASSERT_TRUE(frame->tlGroup->locate(id)); }
    // A closed list gives an empty set. Being a set, the result ignores order and also hides
    // duplicates, so a test that cares about those has to count rows as well.
    std::set<int> listed(const DataSet &list)
    {
        std::set<int> ids;
        if (!list.isActive())
            return ids;
        for (int row = 0; row < list.recordCount(); ++row)
            ids.insert(list.valueAt(row, list.field(u"id"_s).index()).toInt());
        return ids;
    }
    std::set<int> events() { return listed(*marketing.cdMarketingEvent); }
    // The members of the campaign as (contact or company) ids: contacts positive, companies negative.
    std::set<int> members(int event)
    {
        std::set<int> ids;
        const morvane::db::ResultSet rows =
            db().query(u"SELECT Contact_id, Company_id FROM xr_EventMember WHERE MarketingEvent_id = :e"_s,
                       {{u"e"_s, event}});
        for (std::size_t i = 0; i < rows.rows.size(); ++i)
            ids.insert(rows.value(int(i), u"Company_id"_s).isNull()
                           ? rows.value(int(i), u"Contact_id"_s).toInt()
                           : -rows.value(int(i), u"Company_id"_s).toInt());
        return ids;
    }
    QVariant eventValue(int event, const char *column)
    {
        // A column name cannot be bound as a parameter, so it is joined into the text; the id is
        // bound. The value comes from the table and not from the open list.
        return db().scalar(u"SELECT "_s + QString::fromLatin1(column) +
                               u" FROM xr_MarketingEvent WHERE id = :e"_s,
                           {{u"e"_s, event}});
    }
    // Callers pass an empty QVariant for the half that does not apply. The row goes straight into
    // the table, so neither the counts of the campaign nor an open list follow until the frame
    // reads again.
    void addMember(int event, QVariant contact, QVariant company, int response = 0)
    {
        db().exec(u"INSERT INTO xr_EventMember (MarketingEvent_id, Contact_id, Company_id, HasResponse) "
                  u"VALUES (:e, :c, :f, :r)"_s,
                  {{u"e"_s, event}, {u"c"_s, contact}, {u"f"_s, company}, {u"r"_s, response}});
    }
    // The campaign focused on the audience tab, its members listed.
    void showAudience(int event)
    {
        // The campaign is focused before the tab is chosen and refreshed, because the members
        // listed depend on it. A failed ASSERT leaves only this helper, not the test that called
        // it.
        ASSERT_TRUE(frame->LocateEvent(event));
        frame->pcDetail->SetActivePage(frame->tsSubject);
        frame->RefreshDetails();
    }
    // Selects the rows of these campaigns in the list, the first one focused.
    void selectEvents(const std::vector<int> &ids)
    {
        // The list of ids must not be empty, since the first one is focused. Persistent indexes
        // are kept because further calls to locate may change the view. Focusing can alter the
        // selection, so it is done before the selection is cleared and built up.
        morvane::grid::DataGrid *grid = frame->grdData;
        QList<QPersistentModelIndex> nodes;
        for (int id : ids) {
            ASSERT_TRUE(grid->locate(id));
            nodes << QPersistentModelIndex(grid->focusedNode());
        }
        ASSERT_TRUE(grid->locate(ids.front()));
        QItemSelectionModel *selection = grid->view()->selectionModel();
        selection->clearSelection();
        for (const QPersistentModelIndex &node : std::as_const(nodes))
            selection->select(QModelIndex(node), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Yes to the questions from now on.
    void answerYes()
    {
        // The texts are still noted in boxes, so a test can check what was asked as well as go on
        // past the question.
        morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &request) {
            boxes.push_back(request.text);
            return int(mrYes);
        });
    }
    // A count of 0 only clears the selection and leaves the focused row; the tests use this to
    // make an action apply to that row alone.
    void selectRows(morvane::grid::DataGrid *grid, int count)
    {
        QItemSelectionModel *selection = grid->view()->selectionModel();
        selection->clearSelection();
        for (int row = 0; row < count; ++row)
            selection->select(grid->indexOfSourceRow(row),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The order matters: admin is passed to the modules after it and must be built first. Members
    // are destroyed from the last up, so the frame, had TearDown not released it, would still go
    // before the composer and the modules.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmMarketing marketing{connection, modify, nullptr, &admin};
    TComposerDouble composer;
    morvane::core::MailComposer *previousComposer = nullptr;
    std::unique_ptr<TfmMarketing> frame;
};

// The list.

TEST_F(MarketingSectionTest, GroupsListTheirCampaignsWithinTheUsersReadRights)
{
    struct Case
    {
        qint64 group;
        bool admin;
        std::set<int> ids;
    };
    // Group 1 is the root and lists every campaign the user may read. Group 101 holds campaigns 1
    // and 3, of which Anna sees only 1. Group 102 has no membership rows and finds Summer by its
    // stored filter on "umm"; Anna reads that one through her group.
    const Case cases[] = {
        {1, true, {1, 2, 3, 4}}, {101, true, {1, 3}}, {102, true, {2}},
        {1, false, {1, 2}},      {101, false, {1}},   {102, false, {2}},
    };
    for (const Case &c : cases) {
        useUser(c.admin ? 1 : 2, c.admin);
        makeFrame(c.group);
        EXPECT_EQ(events(), c.ids) << c.group << (c.admin ? " admin" : " user");
    }
}

// In a group without campaigns the audience tab shows its columns as they will be, not the list's
// raw fields.
TEST_F(MarketingSectionTest, AnEmptyGroupsAudienceTabShowsItsColumnsOnly)
{
    db().exec(
        u"INSERT INTO xr_MarketingEventGroup (id, Name, Parent_id, IsRoot, IsPrivate, Owner_id, IsFiltered) "
        u"VALUES (104, 'Empty', 1, 0, 0, NULL, 0)"_s);
    TfmMarketing &f = makeFrame(104);
    ASSERT_TRUE(events().empty());
    // No campaign is focused, so the member list is never opened. Its fields may be absent or
    // hidden, but none of the raw ids may show as a column.
    f.pcDetail->SetActivePage(f.tsSubject);
    f.RefreshDetails();
    DataSet *members = f.grdObjects->dataSet();
    ASSERT_NE(members, nullptr);
    ASSERT_FALSE(members->isActive());
    for (const char16_t *raw : {u"id", u"MarketingEvent_id", u"Contact_id", u"Company_id"}) {
        const morvane::db::Field *field = members->findField(QString::fromUtf16(raw));
        EXPECT_TRUE(!field || !field->visible()) << QString::fromUtf16(raw).toStdString();
    }
}

TEST_F(MarketingSectionTest, TheSameGroupAndFilterKeepTheListWhileAMembershipGoneReadsItAgain)
{
    TfmMarketing &f = makeFrame(101);
    // ReloadCount tells how often the list was read. Rebuilding the query and reporting the group
    // again without any change must not read it once more.
    const int reads = f.ReloadCount;
    f.BuildMarketingEventSql();
    f.GroupChanged();
    EXPECT_EQ(f.ReloadCount, reads);

    // Campaign 3 leaves the static group from its memberships tab.
    ASSERT_TRUE(f.LocateEvent(3));
    f.pcDetail->SetActivePage(f.tsGroup);
    f.RefreshDetails();
    ASSERT_TRUE(f.btnDeleteGroup->isEnabled());
    // The deletion asks for confirmation, so the answer has to be in place before it starts.
    answerYes();
    f.DeleteFromGroups();
    // Campaign 3 no longer belongs to the group shown, so the list is read again although group
    // and filter are the same. Exactly one read is allowed.
    EXPECT_EQ(f.ReloadCount, reads + 1);
    EXPECT_EQ(events(), (std::set<int>{1}));
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_EventInGroup WHERE MarketingEvent_id = 3"_s), 0);
}

TEST_F(MarketingSectionTest, CampaignsDropOnlyOnStaticGroupsAndOnlyOnce)
{
    struct Case
    {
        bool admin;
        qint64 group;
        bool accepted;
    };
    // Anna may delete campaign 1 but not 2: campaign 2 goes only into her private group.
    const Case cases[] = {{true, 1, false},    {true, 102, false}, {true, 101, true},
                          {false, 101, false}, {false, 103, true}, {false, 102, false}};
    for (const Case &c : cases) {
        useUser(c.admin ? 1 : 2, c.admin);
        TfmMarketing &f = makeFrame();
        ASSERT_TRUE(f.LocateEvent(2));
        EXPECT_EQ(f.CanDropOnGroup(c.group), c.accepted) << c.group << (c.admin ? " admin" : " user");
    }

    useUser(1, true);
    TfmMarketing &f = makeFrame();
    // All four campaigns are dropped on a group that holds two of them, so two rows are added.
    selectRows(f.grdData, 4);
    f.DropEventsOnGroup(101);
    // 1 and 3 were members already.
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_EventInGroup WHERE MarketingGroup_id = 101"_s), 4);
    // The plain count and the count of distinct campaigns are both 4, which together show that
    // everyone is in and nobody twice.
    EXPECT_EQ(
        count(
            u"SELECT count(DISTINCT MarketingEvent_id) FROM xr_EventInGroup WHERE MarketingGroup_id = 101"_s),
        4);
}

// The audience.

TEST_F(MarketingSectionTest, AnAudienceAddsWhatTheUserReadsAndNothingTwice)
{
    struct Case
    {
        const char *name;
        TAudienceChoice choice;
        TAudienceCondition condition;
        std::set<int> members; // contacts positive, companies negative
    };
    // Each case starts with contact 5 as the only member. Anna's read rights cover contacts 5 and
    // 6 and companies 20 and 21, so contact 7 and company 22 are left out even where they are
    // chosen by hand or belong to the chosen group. An already present contact 5 is not added
    // again, and an empty choice changes nothing.
    const Case cases[] = {
        {"static contact group", {TAudienceKind::ContactGroup, 11, false, {}}, {}, {5, 6}},
        {"dynamic contact group",
         {TAudienceKind::ContactGroup, 11, true, {}},
         {u"xr_Contact.Name LIKE :name"_s, {{u"name"_s, u"%Six%"_s}}},
         {5, 6}},
        {"dynamic group, empty condition", {TAudienceKind::ContactGroup, 11, true, {}}, {}, {5, 6}},
        {"chosen contacts", {TAudienceKind::Contacts, 0, false, {6, 7}}, {}, {5, 6}},
        {"static company group", {TAudienceKind::CompanyGroup, 30, false, {}}, {}, {5, -20, -21}},
        {"dynamic company group",
         {TAudienceKind::CompanyGroup, 30, true, {}},
         {u"xr_Company.Name = :n"_s, {{u"n"_s, u"Globex"_s}}},
         {5, -21}},
        {"chosen companies", {TAudienceKind::Companies, 0, false, {21, 22}}, {}, {5, -21}},
        {"no chosen row", {TAudienceKind::Contacts, 0, false, {}}, {}, {5}},
    };
    useUser(2, false);
    for (const Case &c : cases) {
        // The audience is reset before the frame is made, so that the frame reads only the one
        // starting member.
        db().exec(u"DELETE FROM xr_EventMember"_s);
        addMember(1, 5, QVariant());
        TfmMarketing &f = makeFrame();
        showAudience(1);
        // These two functions replace the audience dialog and the lookup of a dynamic group's
        // condition. They refer to the current case, which lives until the end of this turn of the
        // loop.
        f.Host.ChooseAudience = [&c] { return std::optional<TAudienceChoice>(c.choice); };
        f.Host.GroupCondition = [&c](bool, qint64) { return c.condition; };
        ASSERT_TRUE(f.btnAddObject->isEnabled()) << c.name;
        f.AddObjects();
        EXPECT_EQ(members(1), c.members) << c.name;
        // Campaign 1 counts its coverage from its audience.
        EXPECT_EQ(eventValue(1, "PlanningCoverage").toInt(), int(c.members.size())) << c.name;
        // The set compared above would hide a member added twice; the row count of the list does
        // not.
        EXPECT_EQ(marketing.cdEventMember->recordCount(), int(c.members.size())) << c.name;
    }
}

TEST_F(MarketingSectionTest, ResponsesAndCoverageAreRecountedAfterEveryChange)
{
    addMember(1, 5, QVariant());
    addMember(1, 6, QVariant());
    addMember(1, QVariant(), 20);
    TfmMarketing &f = makeFrame();
    showAudience(1);
    // An empty optional stands for a dialog that was cancelled.
    f.Host.ChooseAudience = [] { return std::optional<TAudienceChoice>(); };
    // A cancelled dialog still refreshes the counts.
    f.AddObjects();
    // The three members were inserted directly into the table, so the stored coverage was still 0
    // until this call recounted it.
    EXPECT_EQ(eventValue(1, "PlanningCoverage").toInt(), 3);

    ASSERT_TRUE(marketing.cdEventMember->locate(u"Contact_id"_s, 6));
    // One response among three members gives 33.33 percent. The next check reads the campaign
    // list, which has to show the new count as well as the table.
    f.ToggleResponse();
    EXPECT_EQ(eventValue(1, "RealRespCount").toInt(), 1);
    EXPECT_DOUBLE_EQ(eventValue(1, "RealRespPercent").toDouble(), 33.33);
    EXPECT_EQ(marketing.cdMarketingEvent->field(u"RealRespCount"_s).value().toInt(), 1);

    ASSERT_TRUE(marketing.cdEventMember->locate(u"Contact_id"_s, 5));
    // With no row selected the focused one, contact 5, is deleted. Contact 6, who responded,
    // remains with company 20, so coverage falls to 2 and the share rises to 50 percent.
    selectRows(f.grdObjects, 0);
    answerYes();
    f.DeleteObjects();
    EXPECT_EQ(eventValue(1, "PlanningCoverage").toInt(), 2);
    EXPECT_EQ(eventValue(1, "RealRespCount").toInt(), 1);
    EXPECT_DOUBLE_EQ(eventValue(1, "RealRespPercent").toDouble(), 50);

    // Campaign 2 keeps its typed coverage of 200 but counts its responses: 3 give 1.5 %.
    for (int contact : {2, 3, 5})
        addMember(2, contact, QVariant(), 1);
    addMember(2, 6, QVariant());
    showAudience(2);
    ASSERT_TRUE(marketing.cdEventMember->locate(u"Contact_id"_s, 6));
    // Two toggles leave contact 6 as it was but make the frame recount twice. The members were
    // inserted directly into the table, so without a toggle the count of 3 would not have been
    // worked out; 3 of 200 is 1.5 percent.
    f.ToggleResponse();
    f.ToggleResponse();
    EXPECT_EQ(eventValue(2, "PlanningCoverage").toInt(), 200);
    EXPECT_EQ(eventValue(2, "RealRespCount").toInt(), 3);
    EXPECT_DOUBLE_EQ(eventValue(2, "RealRespPercent").toDouble(), 1.5);
}

TEST_F(MarketingSectionTest, TheTasksAndInvoicesTabsReadTheirDatesAsDates)
{
    db().execScript(uR"(
INSERT INTO xr_TaskState (ID, Name, Color, isFinish, isStart) VALUES (1, 'Open', 255, 0, 1);
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_Task (ID, Name, Type_id, Priority_id, TaskState_ID, Manager_ID, StartDateTime, EndDateTime,
  MarketingEvent_id, isTask) VALUES (1, 'Call', 1, 1, 1, 2, '2026-03-11 09:00:00', '2026-03-11 10:30:00', 1, 1);
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'Rouble', 'RUB', 1);
INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, Amount, Currency_id, PaymentDate, MarketingEvent_id)
  VALUES (1, 1, '2026-03-12 00:00:00', 100, 1, '2026-03-20 00:00:00', 1);
)"_s);
    TfmMarketing &f = makeFrame();
    ASSERT_TRUE(f.LocateEvent(1));
    struct Case
    {
        TWebTabSheet *tab;
        DataSet *list;
        QString field;
        QDateTime value;
    };
    // Tasks and invoices have two date fields each. The task times carry hours and minutes, which
    // shows that the time of day is kept as well as the date.
    const Case cases[] = {
        {f.tsTask, f.qrTaskByEvent, u"StartDateTime"_s, QDateTime(QDate(2026, 3, 11), QTime(9, 0))},
        {f.tsTask, f.qrTaskByEvent, u"EndDateTime"_s, QDateTime(QDate(2026, 3, 11), QTime(10, 30))},
        {f.tsInvoice, f.qrInvoiceInEvent, u"InvoiceDate"_s, QDateTime(QDate(2026, 3, 12), QTime(0, 0))},
        {f.tsInvoice, f.qrInvoiceInEvent, u"PaymentDate"_s, QDateTime(QDate(2026, 3, 20), QTime(0, 0))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        f.pcDetail->SetActivePage(c.tab);
        f.RefreshDetails();
        ASSERT_EQ(c.list->recordCount(), 1);
        const QVariant shown = c.list->valueAt(0, c.list->field(c.field).index());
        // The type is checked before the value because toDateTime would also convert a text, and a
        // date delivered as text would then pass unnoticed.
        EXPECT_EQ(shown.typeId(), QMetaType::QDateTime);
        EXPECT_EQ(shown.toDateTime(), c.value);
    }
}

TEST_F(MarketingSectionTest, AResponseNeedsTheWriteRight)
{
    addMember(2, 5, QVariant());
    // Anna reads campaign 2 through her group but has no right to write it, so the audience is
    // visible and cannot be changed.
    useUser(2, false);
    TfmMarketing &f = makeFrame();
    showAudience(2);
    ASSERT_FALSE(f.CanWrite);
    EXPECT_FALSE(f.btnAddObject->isEnabled());
    // The method is called directly and not through a button, so it has to check the right on its
    // own.
    f.ToggleResponse();
    // The last message is meant. With no messages at all the index is out of range and value
    // returns an empty text, so the comparison fails instead of crashing.
    EXPECT_EQ(boxes.value(boxes.size() - 1), u"You are not allowed to change this record."_s);
    EXPECT_EQ(count(u"SELECT HasResponse FROM xr_EventMember WHERE MarketingEvent_id = 2"_s), 0);
}

// Mail to the audience.

TEST_F(MarketingSectionTest, ElevenMembersAskFirstOnlyWhenEachMessageIsShown)
{
    // The same contact is added eleven times straight into the table. Eleven is the smallest
    // number above the limit of 10 named in the question.
    for (int i = 0; i < 11; ++i)
        addMember(1, 5, QVariant());
    struct Case
    {
        bool editWindow;
        int answer;
        std::size_t composed;
        int asked;
    };
    // The question belongs to messages opened one by one: No composes nothing and Yes composes all
    // eleven. When the messages are not shown nothing is asked, so the prepared No has no effect.
    const Case cases[] = {{true, mrNo, 0, 1}, {true, mrYes, 11, 1}, {false, mrNo, 11, 0}};
    for (const Case &c : cases) {
        composer.calls.clear();
        int asked = 0;
        morvane::controls::setMessageBoxAnswerer([&](const morvane::controls::MessageBoxRequest &request) {
            // Only the question about the number of messages is counted; other boxes get the same
            // answer but do not disturb the count.
            if (request.text.startsWith(u"More than 10"_s))
                ++asked;
            return c.answer;
        });
        TfmMarketing &f = makeFrame();
        f.dxUseTemplate->setChecked(false);
        f.dxShowEditWindow->setChecked(c.editWindow);
        showAudience(1);
        selectRows(f.grdObjects, 11);
        f.SendEmail();
        EXPECT_EQ(asked, c.asked) << c.editWindow;
        EXPECT_EQ(composer.calls.size(), c.composed) << c.editWindow;
        for (const TComposerDouble::Call &call : composer.calls)
            EXPECT_EQ(call.edit, c.editWindow);
    }
}

TEST_F(MarketingSectionTest, MembersAreAddressedByTheirOwnAddressOrLeftForTheUser)
{
    addMember(1, 5, QVariant());  // contact with an address
    addMember(1, 6, QVariant());  // contact without one; his employer has one
    addMember(1, QVariant(), 20); // company
    TfmMarketing &f = makeFrame();
    f.dxUseTemplate->setChecked(true);
    // Stands for the user picking template 9; the number has to arrive unchanged in the composer
    // call.
    f.Host.PickTemplate = [] { return qint64(9); };

    // Unseen, the addressless contact is only warned about.
    f.dxShowEditWindow->setChecked(false);
    showAudience(1);
    boxes.clear();
    selectRows(f.grdObjects, 3);
    f.SendEmail();
    // Contact 5 and company 20 get a message and contact 6 does not. Contact 6 belongs to company
    // 20, whose address is known, but it is not used in place of the missing one.
    ASSERT_EQ(composer.calls.size(), 2u);
    // Looks a message up by its recipient, so the order of composing does not matter. When there
    // is none, an empty Call is returned and the comparison of its macros fails.
    const auto byAddress = [this](const QString &address) {
        for (const TComposerDouble::Call &call : composer.calls)
            if (call.recipients == address)
                return call;
        return TComposerDouble::Call{};
    };
    // A contact is greeted by its Dear text, while a company, which has none here, is addressed by
    // its name.
    EXPECT_EQ(byAddress(u"five@client.test"_s).macros,
              (morvane::core::MacroValues{{u"#TONAME#"_s, u"Dear Five"_s},
                                          {u"#TOADDR#"_s, u"five@client.test"_s}}));
    EXPECT_EQ(
        byAddress(u"office@acme.test"_s).macros,
        (morvane::core::MacroValues{{u"#TONAME#"_s, u"Acme"_s}, {u"#TOADDR#"_s, u"office@acme.test"_s}}));
    EXPECT_EQ(byAddress(u"office@acme.test"_s).templateId, 9);
    EXPECT_EQ(boxes, (QStringList{u"No e-mail address found for \"Client Six\"."_s}));

    // Shown, it is composed for the user to fill in the address.
    composer.calls.clear();
    f.dxShowEditWindow->setChecked(true);
    // Only the focused contact 6 is mailed, as the selection is cleared next. The prompt text
    // takes the place of the address both in the recipients and in the address macro.
    ASSERT_TRUE(marketing.cdEventMember->locate(u"Contact_id"_s, 6));
    selectRows(f.grdObjects, 0);
    f.SendEmail();
    ASSERT_EQ(composer.calls.size(), 1u);
    EXPECT_EQ(composer.calls[0].recipients, u"<enter the address>"_s);
    EXPECT_EQ(composer.calls[0].macros,
              (morvane::core::MacroValues{{u"#TONAME#"_s, u"Dear Six"_s},
                                          {u"#TOADDR#"_s, u"<enter the address>"_s}}));
}

TEST_F(MarketingSectionTest, MailStopsWithoutAudienceAccountOrTemplateAndIsOffWithoutComposer)
{
    TfmMarketing &f = makeFrame();
    showAudience(1);
    f.SendEmail();
    EXPECT_EQ(boxes.value(boxes.size() - 1), u"No target audience objects in list for sending e-mail!!!"_s);

    addMember(1, 5, QVariant());
    // The member was inserted directly into the table, so the audience is shown again to bring it
    // into the list.
    showAudience(1);
    // The two obstacles are tried one at a time: first no account, then, with the account back, a
    // template choice of 0, which means none was picked. Neither may reach the composer.
    composer.hasAccount = false;
    f.SendEmail();
    composer.hasAccount = true;
    f.dxUseTemplate->setChecked(true);
    f.Host.PickTemplate = [] { return qint64(0); };
    f.SendEmail();
    EXPECT_TRUE(composer.calls.empty());

    // Replacing the composer does not by itself touch the labels; the state is worked out again by
    // UpdateButtons after each switch.
    morvane::core::SetMailComposer(nullptr);
    f.UpdateButtons();
    EXPECT_FALSE(f.lblSendEmail->isEnabled());
    EXPECT_FALSE(f.lblSendEmailToAll->isEnabled());
    morvane::core::SetMailComposer(&composer);
    f.UpdateButtons();
    EXPECT_TRUE(f.lblSendEmail->isEnabled());
}

TEST_F(MarketingSectionTest, TheMailSwitchesAreKeptWhenTheyChange)
{
    TfmMarketing &f = makeFrame();
    f.dxShowEditWindow->setChecked(false);
    // The switch is turned on and off again so that it certainly changes at least once; setting a
    // check box to the state it already has raises no signal.
    f.dxUseTemplate->setChecked(true);
    f.dxUseTemplate->setChecked(false);
    frame.reset();
    // The new frame has to read the switches from where the old one kept them, since nothing but
    // the changes themselves told the old frame to save.
    TfmMarketing &again = makeFrame();
    EXPECT_FALSE(again.dxShowEditWindow->isChecked());
    EXPECT_FALSE(again.dxUseTemplate->isChecked());
    again.dxShowEditWindow->setChecked(true);
    frame.reset();
    EXPECT_TRUE(makeFrame().dxShowEditWindow->isChecked());
}

// The Gantt chart.

TEST_F(MarketingSectionTest, TheChartShowsTheStagesOfTheSelectedCampaigns)
{
    // The first stage is finished two days after its planned end, the second has started without
    // an actual end, and the third, of campaign 3, has not started. These are the three states the
    // bar colours distinguish.
    db().execScript(uR"(
INSERT INTO xr_EventStageInEvent (MarketingEvent_id, EventStage_id, DateBegin, DateEnd, ActualDateBegin, ActualDateEnd)
VALUES (1, 1, '2026-03-07 00:00:00', '2026-03-10 00:00:00', '2026-03-07 00:00:00', '2026-03-12 00:00:00'),
       (1, 2, '2026-03-11 00:00:00', '2026-03-11 00:00:00', '2026-03-11 00:00:00', NULL),
       (3, 1, '2026-09-01 00:00:00', '2026-09-02 00:00:00', NULL, NULL);
)"_s);
    TfmMarketing &f = makeFrame();
    f.dxShowFact->setChecked(true);
    // The selection is made first because choosing the Gantt tab draws the chart for the campaigns
    // selected at that moment.
    selectEvents({1});
    f.pcDetail->SetActivePage(f.tsGantt);
    TGanttTdxFlowChart &chart = *f.GanttChart;
    EXPECT_EQ(chart.LineCaptions, (QStringList{u"Spring: Prepare"_s, u"Spring: Send"_s}));
    // From the first begin to the end of the last day, the actual ones included.
    EXPECT_EQ(DateOfDayCount(chart.DateFrom()), QDate(2026, 3, 7));
    // The latest day is the actual end on 12 March, later than any planned end. The chart runs to
    // the end of that day, which is the start of the 13th.
    EXPECT_EQ(DateOfDayCount(chart.DateTo()), QDate(2026, 3, 13));

    selectEvents({1, 3});
    // The tab is already open, so after the change of selection the chart is rebuilt explicitly.
    f.BuildGantt();
    EXPECT_EQ(chart.LineCaptions,
              (QStringList{u"Spring: Prepare"_s, u"Spring: Send"_s, u"Autumn: Prepare"_s}));
    std::vector<TGanttTdxFcObject *> plans;
    for (int i = 0; i < chart.GetObjectCount(); ++i) {
        auto *object = static_cast<TGanttTdxFcObject *>(chart.GetObjectValue(i));
        // The chart holds other objects besides the planned bars; only those marked IsBar are
        // collected, in the order of the captions.
        if (object->IsBar)
            plans.push_back(object);
    }
    ASSERT_EQ(plans.size(), 3u);
    // Done, started, not started; a Saturday begin stays on its Saturday.
    EXPECT_EQ(plans[0]->BkColor(), QColor(0, 0, 130));
    EXPECT_EQ(plans[1]->BkColor(), QColor(128, 128, 255));
    EXPECT_EQ(plans[2]->BkColor(), chart.DefaultWorkColor);
    EXPECT_EQ(plans[2]->Data, 3);
    ASSERT_NE(plans[0]->GetFactBar(), nullptr);
    EXPECT_EQ(DateOfDayCount(plans[0]->GetFactBar()->FactStart), QDate(2026, 3, 7));
    // A bar for the actual dates needs both of them: the second stage has an actual start but no
    // end and gets none, although its colour shows it as started.
    EXPECT_EQ(plans[1]->GetFactBar(), nullptr);
    // Autumn has only planned dates, the last being 2 September, so the chart now ends at the
    // start of the 3rd.
    EXPECT_EQ(DateOfDayCount(chart.DateTo()), QDate(2026, 9, 3));
}

} // namespace

TEST_F(MarketingSectionTest, WithoutTheWriteRightAStageOpensReadOnlyAlsoFromTheChart)
{
    db().exec(u"INSERT INTO xr_EventStageInEvent (MarketingEvent_id, EventStage_id, DateBegin, DateEnd) "
              u"VALUES (2, 1, '2026-06-01 00:00:00', '2026-06-02 00:00:00')"_s);
    TfrmEditTemplate stageDialog;
    stageDialog.dsMainEdit->setDataSet(marketing.cdEventStageInEvent);
    // Notes whether OK could be pressed and cancels.
    std::vector<bool> okEnabled;
    // Opening a stage blocks in the dialog's own event loop, so the answer comes from a timer that
    // fires inside it. It acts only when the stage dialog is the active modal window, and
    // rejecting at once gives one note per opening.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != &stageDialog)
            return;
        okEnabled.push_back(stageDialog.btnOK->isEnabled());
        stageDialog.reject();
    });
    answer.start(5);
    // Anna may read campaign 2 but not write it, the administrator may do both. The same two ways
    // of opening a stage are tried for each.
    for (const bool admin : {false, true}) {
        okEnabled.clear();
        useUser(admin ? 1 : 2, admin);
        TfmMarketing &f = makeFrame();
        f.StageDialog = [&stageDialog] { return &stageDialog; };
        selectEvents({2});
        f.pcDetail->SetActivePage(f.tsStage);
        EXPECT_EQ(f.btnAddStage->isEnabled(), admin);
        // The edit button stays enabled without the write right, since it also serves to look at a
        // stage; what differs is whether OK can be pressed.
        ASSERT_TRUE(f.btnEditStage->isEnabled());
        f.EditStage();
        f.pcDetail->SetActivePage(f.tsGantt);
        TGanttTdxFcObject *bar = nullptr;
        for (int i = 0; i < f.GanttChart->GetObjectCount() && !bar; ++i) {
            auto *object = static_cast<TGanttTdxFcObject *>(f.GanttChart->GetObjectValue(i));
            if (object->IsBar)
                bar = object;
        }
        ASSERT_NE(bar, nullptr);
        // The centre of the bar is moved back by the scrolled distance, because the click is given
        // in coordinates of the visible area and the rectangle in those of the whole chart.
        f.GanttClicked(f.GanttChart->DisplayRect(bar).center() -
                       QPoint(f.GanttChart->LeftEdge(), f.GanttChart->TopEdge()));
        // Two entries are expected, one from the button and one from the chart. A way that did not
        // open the dialog would leave the list too short.
        EXPECT_EQ(okEnabled, (std::vector<bool>{admin, admin})) << admin;
    }
}

TEST_F(MarketingSectionTest, ANewCampaignInAStaticGroupJoinsItWhenTheUserAgrees)
{
    TfrmEditTemplate dialog;
    dialog.dsMainEdit->setDataSet(marketing.cdMarketingEvent);
    // AddRecord blocks while the dialog is open, so a timer fills in the row and presses OK as
    // soon as the dialog is the active modal window. The closing date lies years after the frame's
    // fixed clock.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&dialog] {
        if (QApplication::activeModalWidget() != &dialog)
            return;
        DataSet &row = *dialog.dsMainEdit->dataSet();
        row.field(u"Name"_s).setValue(u"Autumn fair"_s);
        row.field(u"DateEnd"_s).setValue(QDateTime(QDate(2036, 1, 1), QTime(0, 0)));
        dialog.btnOK->click();
    });
    answer.start(5);
    // The campaign is created in both turns, whatever the answer; the answer decides only about
    // the membership.
    for (const int agreed : {int(mrNo), int(mrYes)}) {
        TfmMarketing &f = makeFrame(101);
        f.EditDialog = &dialog;
        QStringList asked;
        morvane::controls::setMessageBoxAnswerer([&](const morvane::controls::MessageBoxRequest &request) {
            asked << request.text;
            return agreed;
        });
        ASSERT_TRUE(f.AddRecord());
        // The whole list is compared, so the question has to come exactly once and no other box
        // may appear.
        EXPECT_EQ(asked,
                  QStringList{u"Campaign \"Autumn fair\" is not a member of group \"Static\". Add it to this "
                              u"group?"_s});
        // After AddRecord the list stands on the new campaign, which gives the id to look for.
        // Both turns use the same name, so the name could not tell the two campaigns apart.
        const qint64 id = marketing.cdMarketingEvent->field(u"id"_s).value().toLongLong();
        EXPECT_EQ(
            count(
                u"SELECT count(*) FROM xr_EventInGroup WHERE MarketingGroup_id = 101 AND MarketingEvent_id = "_s +
                QString::number(id)),
            agreed == mrYes ? 1 : 0);
    }
}
