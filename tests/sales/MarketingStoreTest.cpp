/*
 * Exercises the marketing data module against a real SQLite database, either by calling its
 * methods or by driving its data sets, and then reads the stored rows back with plain SQL. The
 * fixture seeds a small set of contacts, companies and campaigns, fixes the clock, and replaces
 * the dialogs with lambdas that record what was shown and return a preset answer. Who the user is
 * comes from global variables that the tests switch, so rights are tried out without a login.
 * Other global state, such as the default locale and the shared settings, is put back afterwards
 * so that it does not leak into later tests.
 */
#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "DateInputForm.h"
#include "DialogQuestions.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "SharedSettings.h"

#include <QLocale>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::Money;

namespace {

// Campaign 1 with the audience: contacts 3 (responded) and 4, company 1 with its contact 3
// (a company member), company 2 (responded). The user is worker 2, who may read contact 3
// and company 1 only; Bob works at company 2.
class MarketingStoreTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the script below already writes through db().
        DataModuleDatabaseTest::SetUp();
        // A fixed Thursday morning makes every date derived from today predictable: both the
        // proposed start of a stage plan and the start of a new campaign are expected to be
        // 2026-03-05.
        modify.Clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(9, 0)); };
        CurrentUserIsAdmin = true;
        CurrentUserName = u"Admin"_s;
        dmAdmin = &admin;
        // The dialog's date is read but not altered, so mrOk accepts whatever date was proposed,
        // and shownDate tells a test what the user would have seen.
        answerer.ExecDateInput = [this](TfrmDateInput &dialog) {
            shownDate = dialog.Date();
            return dateAnswer;
        };
        // Texts pile up in boxes across calls, so a test that checks a later message clears the
        // list first.
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return answer;
        });
        // Parents go in before the rows that refer to them, since foreign keys are enforced. In
        // the two rights tables Subj_id is the record being protected and Contact_id the user who
        // gets the grant: (3, 2, 1) lets worker 2 read contact 3.
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (2, 'Worker', 1);
INSERT INTO xr_Company (id, Name, EmailAddress) VALUES (1, 'Acme', 'acme@x.ru'), (2, 'Globex', 'globex@x.ru');
INSERT INTO xr_Contact (id, Name, Company_id, EMailAddress1, Dear) VALUES (3, 'Ann', 1, 'ann@x.ru', 'Dear Ann'),
  (4, 'Bob', 2, 'bob@x.ru', 'Dear Bob');
INSERT INTO xr_EventType (id, Name) VALUES (1, 'Fair'), (2, 'Mail');
INSERT INTO xr_MarketingEvent (id, Name, EventType_id) VALUES (1, 'Spring', 1), (2, 'Autumn', 2);
INSERT INTO xr_EventMember (MarketingEvent_id, Contact_id, Company_id, HasResponse) VALUES
  (1, 3, NULL, 1), (1, 4, NULL, 0), (1, 3, 1, 0), (1, NULL, 2, 1);
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (3, 2, 1);
INSERT INTO xr_admCompanyRight (Subj_id, Contact_id, CanRead) VALUES (1, 2, 1);
)"_s);
    }
    void TearDown() override
    {
        // The global points at a member of this fixture and would dangle once the fixture is
        // destroyed.
        dmAdmin = nullptr;
        CurrentUserIsAdmin = false;
        // The default locale belongs to the whole process, and one test below sets it to German.
        QLocale::setDefault(QLocale::c());
        DataModuleDatabaseTest::TearDown();
    }

    // Gives a campaign's stages as "name begin end" in template order. Dates are cut to their
    // first ten characters, which drops the time of day.
    QStringList stages(qint64 event)
    {
        QStringList rows;
        const auto r =
            db().query(u"SELECT s.Name, i.DateBegin, i.DateEnd FROM xr_EventStageInEvent i "
                       u"JOIN xr_EventStage s ON s.id = i.EventStage_id WHERE i.MarketingEvent_id = "
                       u":e ORDER BY s.OrderNumber, i.id"_s,
                       {{u"e"_s, event}});
        for (const auto &row : r.rows)
            rows << row[0].toString() + u' ' + row[1].toString().left(10) + u' ' + row[2].toString().left(10);
        return rows;
    }
    // Shows NULL as "-", so that a figure not yet calculated can be told from a stored 0. The
    // campaign must exist, because the first row is taken without a check.
    QString counts(qint64 event)
    {
        const auto r =
            db().query(u"SELECT PlanningCoverage, RealRespCount, RealRespPercent FROM xr_MarketingEvent "
                       u"WHERE id = :e"_s,
                       {{u"e"_s, event}});
        QStringList cells;
        for (const QVariant &v : r.rows.at(0))
            cells << (v.isNull() ? u"-"_s : v.toString());
        return cells.join(u' ');
    }
    // Walks the data set itself, so its cursor ends up past the last row; a caller that needs a
    // particular row afterwards has to locate it again.
    QStringList rows(DataSet &list, const QStringList &columns)
    {
        QStringList out;
        for (list.first(); !list.eof(); list.next()) {
            QStringList cells;
            for (const QString &c : columns)
                cells << (list.field(c).isNull() ? u"-"_s : list.field(c).value().toString());
            out << cells.join(u'|');
        }
        return out;
    }

    // Members are built in the order declared, and the two modules below take admin in their
    // constructors, so it must stay ahead of them.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmMarketing marketing{connection, modify, nullptr, &admin};
    QDate shownDate;
    int dateAnswer = mrOk;
    int answer = mrOk;
};

TEST_F(MarketingStoreTest, StagesFollowTheTemplatesOverWeekendsAndReplaceOnlyWhenAgreed)
{
    // The first two templates belong to event type 1 and the next two to type 2. 'Other' has no
    // type and is expected in neither campaign's plan.
    db().execScript(uR"(
INSERT INTO xr_EventStage (Name, OrderNumber, EventType_id, AverageDuration) VALUES
  ('Plan', 1, 1, 5), ('Run', 2, 1, 3), ('Call', 1, 2, 0), ('Send', 2, 2, 1), ('Other', 1, NULL, 4);
)"_s);
    // Type 0 stands for no type chosen: the call gives a message and returns false.
    EXPECT_FALSE(marketing.GenerateEventStages(1, 0, QDate()));
    EXPECT_EQ(boxes, QStringList{u"Please set the campaign type."_s});
    // Cancelling the date dialog must leave the table empty, not half filled.
    dateAnswer = mrCancel;
    EXPECT_FALSE(marketing.GenerateEventStages(1, 1, QDate()));
    EXPECT_EQ(shownDate, QDate(2026, 3, 5)); // no proposed date: today
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_EventStageInEvent"_s), 0);

    dateAnswer = mrOk;
    const QDate thursday(2026, 3, 5);
    ASSERT_TRUE(marketing.GenerateEventStages(1, 1, thursday));
    // The first day counts and weekends do not. Plan takes 5 days: 5, 6, 9, 10 and 11 March. Run
    // starts the day after and takes 3: 12, 13 and 16 March.
    EXPECT_EQ(stages(1), (QStringList{u"Plan 2026-03-05 2026-03-11"_s, u"Run 2026-03-12 2026-03-16"_s}));
    // A stage of no days on a Saturday ends on Monday, where the next one begins.
    ASSERT_TRUE(marketing.GenerateEventStages(2, 2, QDate(2026, 3, 7)));
    EXPECT_EQ(stages(2), (QStringList{u"Call 2026-03-07 2026-03-09"_s, u"Send 2026-03-09 2026-03-09"_s}));

    boxes.clear();
    // Refusing the replacement returns false and leaves both old stages in place.
    answer = mrNo;
    EXPECT_FALSE(marketing.GenerateEventStages(1, 1, QDate(2026, 3, 9)));
    EXPECT_EQ(boxes, QStringList{u"The campaign already has stages. Replace them with new ones?"_s});
    EXPECT_EQ(stages(1).size(), 2);
    answer = mrYes;
    ASSERT_TRUE(marketing.GenerateEventStages(1, 1, QDate(2026, 3, 9)));
    // A stage that falls on a weekend still begins there.
    EXPECT_EQ(stages(1), (QStringList{u"Plan 2026-03-09 2026-03-13"_s, u"Run 2026-03-14 2026-03-18"_s}));
    // Replacing the stages of campaign 1 must not remove those of campaign 2.
    EXPECT_EQ(stages(2).size(), 2);
}

TEST_F(MarketingStoreTest, CoverageAndResponsesAreRecountedByTheirSwitches)
{
    // Responses are written with a decimal point whatever the user's number format.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case
    {
        // A piece of an UPDATE's SET list, also used as the trace text when a case fails.
        const char16_t *setup;
        // What the recount returns, which is the audience of 4 even where CalcCoverage is 0 and
        // the stored coverage stays as entered.
        qint64 coverage;
        TEventResponses responses;
        const char16_t *stored; // PlanningCoverage RealRespCount RealRespPercent
    };
    // Two of the four members responded, and the percentage is taken from the stored coverage: 2
    // of 4 is 50, 2 of 200 is 1, and 2 of 3 is rounded to 66.67. In the last case CalcResp is 0,
    // so 2 and 25 are returned while the stored 7 and 9 remain.
    const Case cases[] = {
        {u"CalcCoverage = 1, CalcResp = 1", 4, {2, Money::fromInt(50)}, u"4 2 50"},
        {u"CalcCoverage = 0, PlanningCoverage = 200, CalcResp = 1", 4, {2, Money::fromInt(1)}, u"200 2 1"},
        {u"CalcCoverage = 0, PlanningCoverage = 3, CalcResp = 1",
         4,
         {2, Money::fromString(u"66.67")},
         u"3 2 66.67"},
        // Without coverage nothing responded: 0 and 0 replace what was stored.
        {u"CalcCoverage = 0, PlanningCoverage = 0, RealRespCount = 7, RealRespPercent = 9, CalcResp = 1",
         4,
         {},
         u"0 0 0"},
        {u"CalcCoverage = 0, PlanningCoverage = NULL, RealRespCount = 7, CalcResp = 1", 4, {}, u"- 0 0"},
        {u"CalcCoverage = 0, PlanningCoverage = 8, RealRespCount = 7, RealRespPercent = 9, CalcResp = 0",
         4,
         {2, Money::fromInt(25)},
         u"8 7 9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.setup).toStdString());
        // The resets clear what the previous case left. Where the setup names the same column
        // again, SQLite uses the rightmost assignment, so the setup wins.
        db().exec(u"UPDATE xr_MarketingEvent SET PlanningCoverage = NULL, RealRespCount = NULL, "
                  u"RealRespPercent = 0, "_s +
                  QString::fromUtf16(c.setup) + u" WHERE id = 1"_s);
        // Coverage must be recounted before responses, which divide by it. In the first case
        // PlanningCoverage is NULL until this call stores 4; the other way round the percentage
        // would come out as 0.
        EXPECT_EQ(marketing.RecalcEventCoverage(1), c.coverage);
        EXPECT_EQ(marketing.RecalcEventResponses(1), c.responses);
        EXPECT_EQ(counts(1), QString::fromUtf16(c.stored));
    }
    EXPECT_EQ(counts(2), u"- - 0"_s); // the other campaign is untouched

    // Company 2 is entered twice and both rows count, giving 3 responses out of 200, or 1.5
    // percent.
    db().execScript(uR"(
UPDATE xr_MarketingEvent SET CalcCoverage = 0, PlanningCoverage = 200, CalcResp = 1 WHERE id = 2;
INSERT INTO xr_EventMember (MarketingEvent_id, Company_id, HasResponse) VALUES (2, 1, 1), (2, 2, 1), (2, 2, 1);
)"_s);
    marketing.RecountEvent(2);
    EXPECT_EQ(counts(2), u"200 3 1.5"_s);
    // A German "1,5" would have been kept by SQLite as text, so the storage type shows that the
    // number was written with a point.
    EXPECT_EQ(db().scalar(u"SELECT typeof(RealRespPercent) FROM xr_MarketingEvent WHERE id = 2"_s).toString(),
              u"real"_s);
}

TEST_F(MarketingStoreTest, TeamAndAudienceShowTheirRowsAndHideWhatTheUserMayNotRead)
{
    db().execScript(uR"(
INSERT INTO xr_EventRole (id, Name) VALUES (1, 'Lead');
INSERT INTO xr_EventTeam (MarketingEvent_id, EventRole_id, Contact_id) VALUES (1, 1, 3), (1, NULL, 4), (1, NULL, 2), (2, 1, 4);
)"_s);
    DataSet &team = *marketing.cdEventTeam;
    DataSet &members = *marketing.cdEventMember;
    const QStringList teamColumns{u"ContactName"_s, u"RoleName"_s, u"CompanyName"_s, u"Company_id"_s};
    const QStringList memberColumns{u"Subject"_s, u"ImageIndexField"_s, u"Dear"_s,
                                    u"email1"_s,  u"email2"_s,          u"HasResponse"_s};
    // The same lists are read first as administrator and then as worker 2, so the differences
    // below come from rights alone.
    for (const bool administrator : {true, false}) {
        SCOPED_TRACE(administrator);
        CurrentUserIsAdmin = administrator;
        CurrentUserId = administrator ? 1 : 2;
        for (DataSet *list : {&team, &members}) {
            // The list is closed and reopened so that its rows are fetched again for the user just
            // set.
            list->close();
            list->setParam(u"Event_id"_s, 1);
            marketing.Open(*list);
        }
        // A team contact without a company is listed too.
        EXPECT_EQ(rows(team, teamColumns),
                  (QStringList{u"Ann|Lead|Acme|1"_s, administrator ? u"Bob|-|Globex|2"_s : u"Bob|-|-|2"_s,
                               u"Worker|-|-|-"_s}));
        // ImageIndexField is 1 for a contact and 2 for a company. A company member takes its
        // greeting and first address from its contact and the second address from the company, as
        // Acme does with Ann. Without the right to read them, Bob and Globex keep their names but
        // lose greeting and addresses.
        const QStringList audience =
            administrator
                ? QStringList{u"Ann|1|Dear Ann|ann@x.ru|-|1"_s, u"Bob|1|Dear Bob|bob@x.ru|-|0"_s,
                              u"Acme|2|Dear Ann|ann@x.ru|acme@x.ru|0"_s, u"Globex|2|-|-|globex@x.ru|1"_s}
                : QStringList{u"Ann|1|Dear Ann|ann@x.ru|-|1"_s, u"Bob|1|-|-|-|0"_s,
                              u"Acme|2|Dear Ann|ann@x.ru|acme@x.ru|0"_s, u"Globex|2|-|-|-|1"_s};
        EXPECT_EQ(rows(members, memberColumns), audience);
    }
    // A new row belongs to the campaign listed.
    members.append();
    // The value comes from the Event_id parameter the list was opened with; the test does not set
    // it.
    EXPECT_EQ(members.field(u"MarketingEvent_id"_s).value().toInt(), 1);
    members.field(u"Contact_id"_s).setValue(2);
    members.post();
    // HasResponse was not filled in and must be stored as 0, not NULL.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_EventMember WHERE MarketingEvent_id = 1 AND Contact_id = 2 "
                    u"AND HasResponse = 0"_s),
              1);
}

TEST_F(MarketingStoreTest, ANewCampaignIsTheUsersFromTodayAndKeepsItsRights)
{
    // The identity is set before the append, since the new row takes its responsible person from
    // it.
    CurrentUserIsAdmin = false;
    CurrentUserId = 2;
    CurrentUserName = u"Worker"_s;
    DataSet &list = *marketing.cdMarketingEvent;
    marketing.Open(list);
    list.append();
    EXPECT_EQ(list.field(u"Responsible_id"_s).value().toInt(), 2);
    EXPECT_EQ(list.field(u"ResponsibleName"_s).asString(), u"Worker"_s);
    EXPECT_EQ(list.field(u"DateBegin"_s).asString(), u"2026-03-05 00:00:00"_s);
    EXPECT_EQ(list.field(u"StartPrepare"_s).asString(), u"2026-03-05 00:00:00"_s);
    EXPECT_EQ(list.field(u"CalcCoverage"_s).asInteger(), 1);
    EXPECT_EQ(list.field(u"CalcResp"_s).asInteger(), 1);
    list.field(u"Name"_s).setValue(u"Winter"_s);
    // An amount exactly halfway between two cents, which is expected to be stored as 200.00 and
    // not 200.01.
    list.field(u"PlanningAmount"_s).setValue(Money::fromString(u"200.005").toVariant());
    // Taken before the post, so that the comparison below proves that saving a campaign moves the
    // counter on.
    const qint64 tick = marketing.EventChangeTick;
    list.post();
    const qint64 id = list.field(u"id"_s).value().toLongLong();
    EXPECT_GT(marketing.EventChangeTick, tick);
    EXPECT_EQ(db().scalar(u"SELECT PlanningAmount FROM xr_MarketingEvent WHERE id = :id"_s, {{u"id"_s, id}})
                  .toDouble(),
              200.0);
    // Without a read grant of their own, creators who are not administrators could not see the
    // campaign they had just saved.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_admMarketingEventRight WHERE Subj_id = "_s +
                    QString::number(id) + u" AND Contact_id = 2 AND CanRead = 1"_s),
              1);
}

TEST_F(MarketingStoreTest, RealSalesSumThePaidInvoicesAndGiveTheReturns)
{
    // The payments 0.1, 0.2 and NULL should sum to exactly 0.3, which adding binary doubles would
    // miss. Each invoice's Amount is 100, so a sum over the wrong column would show at once.
    db().execScript(uR"(
INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'RUB', 'RUB', 1);
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoiceInSale (InvoiceType_id, InvoiceDate, Amount, Currency_id, MarketingEvent_id, PaymentAmount) VALUES
  (1, '2026-03-01 00:00:00', 100, 1, 1, 0.1), (1, '2026-03-01 00:00:00', 100, 1, 1, 0.2),
  (1, '2026-03-01 00:00:00', 100, 1, 1, NULL);
UPDATE xr_MarketingEvent SET PlanningAmount = 0.4, ExpSaleAmount = 10, RealAmount = 0.6 WHERE id = 1;
UPDATE xr_MarketingEvent SET PlanningAmount = 50, ExpSaleAmount = 75, RealAmount = 10 WHERE id = 2;
)"_s);
    DataSet &list = *marketing.cdMarketingEvent;
    marketing.Open(list);
    ASSERT_TRUE(list.locate(u"id"_s, 1));
    EXPECT_EQ(Money::fromVariant(list.field(u"RealSaleAmount"_s).value()), Money::fromString(u"0.3"));
    // A budget that rounds to nothing gives no return.
    EXPECT_EQ(list.field(u"ExpROI"_s).value().toDouble(), 0.0);
    // The return is sales as a percentage of cost, with the cost not subtracted: 0.3 / 0.6 gives
    // 50. The cost of 0.6 is used unrounded, as dividing by 1 would give 30.
    EXPECT_EQ(list.field(u"RealROI"_s).value().toDouble(), 50.0);
    ASSERT_TRUE(list.locate(u"id"_s, 2));
    // With no invoices the sum stays NULL, yet the return below is 0. The expected return is 75 /
    // 50, or 150 percent.
    EXPECT_TRUE(list.field(u"RealSaleAmount"_s).isNull());
    EXPECT_EQ(list.field(u"ExpROI"_s).value().toDouble(), 150.0);
    EXPECT_EQ(list.field(u"RealROI"_s).value().toDouble(), 0.0);
}

TEST_F(MarketingStoreTest, GroupsArePublicOrTheirOwnersAndMembershipsFollowThem)
{
    CurrentUserIsAdmin = false;
    CurrentUserId = 2;
    // The new groups hang under group 1, the root that the database already contains.
    db().execScript(uR"(
INSERT INTO xr_MarketingEventGroup (id, Name, Parent_id, IsPrivate, Owner_id) VALUES
  (2, 'Mine', 1, 1, 2), (3, 'Others', 1, 1, 1), (4, 'Open', 1, 0, NULL);
INSERT INTO xr_EventInGroup (MarketingEvent_id, MarketingGroup_id) VALUES (1, 2), (1, 3), (1, 4), (2, 4);
)"_s);
    DataSet &groups = *marketing.cdMarketingEventGroup;
    marketing.Open(groups);
    // 'Others' is private to contact 1 and stays hidden from worker 2. MemCount covers a group's
    // direct campaigns, so the root shows 0 although its subgroups have some.
    EXPECT_EQ(rows(groups, {u"Name"_s, u"IsRoot"_s, u"MemCount"_s}),
              (QStringList{u"Все|1|0"_s, u"Mine|0|1"_s, u"Open|0|2"_s}));
    DataSet &memberships = *marketing.cdEventInGroup;
    memberships.setParam(u"Event_id"_s, 1); // the user's own groups without a further parameter
    marketing.Open(memberships);
    // Campaign 1 is also in 'Others', but that membership is hidden along with the group.
    EXPECT_EQ(rows(memberships, {u"Name"_s, u"MarketingGroup_id"_s}),
              (QStringList{u"Mine|2"_s, u"Open|4"_s}));

    // A new group is private to its creator; made public it has no owner.
    groups.append();
    EXPECT_EQ(groups.field(u"IsPrivate"_s).asInteger(), 1);
    groups.field(u"Name"_s).setValue(u"New"_s);
    groups.post();
    // IFNULL turns a missing owner into 0, so that both states can be compared as numbers.
    const QString owner = u"SELECT IFNULL(Owner_id, 0) FROM xr_MarketingEventGroup WHERE Name = 'New'"_s;
    EXPECT_EQ(count(owner), 2);
    groups.edit();
    groups.field(u"IsPrivate"_s).setValue(0);
    groups.post();
    EXPECT_EQ(count(owner), 0);
}

TEST_F(MarketingStoreTest, ACampaignWithAnAudienceStaysWithItsMessage)
{
    DataSet &list = *marketing.cdMarketingEvent;
    marketing.Open(list);
    ASSERT_TRUE(list.locate(u"id"_s, 1));
    boxes.clear();
    // The four audience rows from the set-up still refer to campaign 1. The refusal shows its
    // message and then raises Abort, leaving the record in place.
    EXPECT_THROW(list.remove(), morvane::db::Abort);
    EXPECT_EQ(boxes, QStringList{u"The campaign could not be deleted.\nIt is still referred to by: campaign "
                                 u"members (4)."_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MarketingEvent WHERE id = 1"_s), 1);
    // Nothing refers to campaign 2, so the same call deletes it and one campaign is left.
    ASSERT_TRUE(list.locate(u"id"_s, 2));
    list.remove();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MarketingEvent"_s), 1);
}

TEST_F(MarketingStoreTest, ADeleteNeedsAWriteGrant)
{
    // The setting is global and outlives the test, so its value is kept and put back at the end.
    const bool savedSetting = SharedSettings.UserCanDeleteRecords;
    SharedSettings.UserCanDeleteRecords = true;
    // Worker 2 can read campaign 3, can write to campaign 4 through group 10, and has a read grant
    // alone on campaign 5.
    db().execScript(uR"(
INSERT INTO xr_Group (id, Name) VALUES (10, 'Team');
INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (10, 2);
INSERT INTO xr_MarketingEvent (id, Name) VALUES (3, 'Read only'), (4, 'Team writes'), (5, 'Admin deletes');
INSERT INTO xr_admMarketingEventRight (Subj_id, Contact_id, Group_id, CanRead, CanWrite) VALUES
  (3, 2, NULL, 1, 0), (4, NULL, 10, 1, 1), (5, 2, NULL, 1, 0);
)"_s);
    DataSet &list = *marketing.cdMarketingEvent;
    // Opened once while the user is still the administrator, so that campaign 2, on which the
    // worker has no grant, can be located too. The right to delete is judged later, for the user
    // current at the time of the delete.
    marketing.Open(list);
    // For the worker a read grant (3) is as little use as none (2), while a write grant held by a
    // group (4) is enough. The administrator deletes campaign 5 without any write grant.
    const struct
    {
        bool admin;
        int event;
        bool deleted;
    } cases[] = {{false, 3, false}, {false, 2, false}, {false, 4, true}, {true, 5, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "admin " << c.admin << " campaign " << c.event);
        CurrentUserIsAdmin = c.admin;
        CurrentUserId = c.admin ? 1 : 2;
        ASSERT_TRUE(list.locate(u"id"_s, c.event));
        boxes.clear();
        if (c.deleted) {
            list.remove();
            EXPECT_EQ(boxes, QStringList{});
        } else {
            EXPECT_THROW(list.remove(), morvane::db::Abort);
            EXPECT_EQ(boxes, QStringList{u"You are not allowed to change this record."_s});
        }
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MarketingEvent WHERE id = "_s + QString::number(c.event)),
                  c.deleted ? 0 : 1);
    }
    SharedSettings.UserCanDeleteRecords = savedSetting;
}

// A database file made before the campaign tables existed gets them, and one root group, when it
// is opened.
TEST_F(MarketingStoreTest, AnOlderFileGetsTheCampaignTables)
{
    // The tables that refer to others are dropped before those they refer to, as xr_EventInGroup
    // is before xr_MarketingEventGroup.
    db().execScript(uR"(
DROP TABLE xr_EventInGroup; DROP TABLE xr_MarketingEventGroup; DROP TABLE xr_EventMember;
DROP TABLE xr_EventTeam; DROP TABLE xr_ProductInEvent; DROP TABLE xr_EventStageInEvent;
)"_s);
    const QString dbFile = folder + u"/crm.db"_s;
    const QString tables =
        u"SELECT COUNT(*) FROM sqlite_master WHERE name IN ('xr_EventInGroup', 'xr_MarketingEventGroup', "
        u"'xr_EventMember', 'xr_EventTeam', 'xr_ProductInEvent', 'xr_EventStageInEvent', "
        u"'IX_xr_EventMember_Event')"_s;
    // The first pass creates what is missing; the second opens a complete file and must not add
    // another root group.
    for (int open = 0; open < 2; ++open) {
        connection.Close();
        connection.Open(u"Provider=SQLite;Data Source="_s + dbFile);
        // Six tables and one index.
        EXPECT_EQ(count(tables), 7);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MarketingEventGroup WHERE IsRoot = 1 AND IsPrivate = 0"_s),
                  1);
    }
    // There is no campaign 99, so the refusal shows that the recreated table has its foreign key
    // and that the reopened connection enforces it.
    EXPECT_THROW(db().exec(u"INSERT INTO xr_EventMember (MarketingEvent_id, Contact_id) VALUES (99, 3)"_s),
                 morvane::db::DbError);
}

TEST_F(MarketingStoreTest, ThePickerListsTheCampaignsTheUserMayReadByName)
{
    // The worker reads campaign 1 by a grant of their own and campaign 3 through group 7. Campaign
    // 4 has a grant with CanRead 0 and campaign 2 has none, so both stay out.
    db().execScript(uR"(
INSERT INTO xr_Group (id, Name) VALUES (7, 'Sales');
INSERT INTO xr_ContactInGroup (Group_id, Contact_id) VALUES (7, 2);
INSERT INTO xr_MarketingEvent (id, Name) VALUES (3, 'Fair'), (4, 'Mailing');
INSERT INTO xr_admMarketingEventRight (Subj_id, Contact_id, Group_id, CanRead) VALUES
  (1, 2, NULL, 1), (3, NULL, 7, 1), (4, 2, NULL, 0);
)"_s);
    CurrentUserIsAdmin = false;
    CurrentUserId = 2;
    marketing.OpenEventLookup();
    // Fair has the higher id but comes first, which shows that the order is by name.
    EXPECT_EQ(rows(*marketing.cdEventLookup, {u"Name"_s}), (QStringList{u"Fair"_s, u"Spring"_s}));
}

} // namespace
