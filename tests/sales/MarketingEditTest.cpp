/*
 * Drives the campaign, group, stage, product, team and audience dialogs and the campaign filter
 * over a small database, and checks the fields, enabled controls, message boxes and stored rows
 * that result. The fixture inserts two campaigns and opens them in the marketing data module,
 * whose data sets the dialogs edit. A dialog test puts a data set on a row, sets it to edit or
 * append, shows the dialog, types or clicks, and reads the result back from that same data set.
 * Where an edit is not posted, the dialog is rejected and the data set cancelled, so that the next
 * case can start from an unedited row. Refusals are read from boxes, which is cleared just before
 * the action whose messages are checked.
 */
#include "SaleDialogFixture.h"

#include "DBEditors.h"
#include "DataGrid.h"
#include "DataTreeList.h"
#include "EventMemberEdit.h"
#include "FilterBox.h"
#include "MarketingDataModule.h"
#include "MarketingDetailEdit.h"
#include "MarketingEdit.h"
#include "MarketingFilterFrame.h"
#include "MarketingGroupEdit.h"
#include "ModalResult.h"
#include "ServiceRoutinesGrid.h"
#include "WebButton.h"

#include <QApplication>
#include <QImage>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::Money;
using sale_test::today;

namespace {

namespace flt = morvane::filter;

// The amount is given as text, so an expected value such as 33.33 is not written as a
// floating-point literal.
Money m(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// Replaces the editor's text key by key, as the user types it.
void type(QLineEdit *editor, const QString &text)
{
    // Selecting everything lets one Backspace empty the editor; without it the new keys would join
    // the old text. Key events also raise textEdited, which setText does not. The editor passes
    // through every intermediate text on the way: for 200 it holds nothing, then 2, 20 and 200, so
    // handlers that follow the typing run on those values too.
    editor->setFocus();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
}

// Campaigns 1 (type Fair, three members) and 2 (no type); the user is the administrator unless a
// test says otherwise.
class MarketingEditTest : public sale_test::SaleDialogTest
{
protected:
    // The global dmMarketing is pointed at the fixture's own module before any dialog is built.
    // The script names companies 1 and 2 as members without inserting them.
    void SetUp() override
    {
        SaleDialogTest::SetUp();
        dmMarketing = &marketing;
        // Campaign 1 has both counting switches off and campaign 2 has both on. Of the three
        // members of campaign 1 one has responded; the tests below rely on these two counts, 3 and
        // 1.
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (2, 'Worker', 1);
INSERT INTO xr_EventType (id, Name) VALUES (1, 'Fair'), (2, 'Mail');
INSERT INTO xr_EventStage (id, Name, OrderNumber, EventType_id) VALUES (1, 'Plan', 1, 1), (2, 'Run', 2, 1),
  (3, 'Send', 1, 2);
INSERT INTO xr_MarketingEvent (id, Name, EventType_id, DateBegin, DateEnd, CalcCoverage, PlanningCoverage, CalcResp)
  VALUES (1, 'Spring', 1, '2026-12-01 00:00:00', '2026-12-31 00:00:00', 0, 10, 0),
         (2, 'Autumn', NULL, '2026-12-01 00:00:00', '2026-12-31 00:00:00', 1, 0, 1);
INSERT INTO xr_EventMember (MarketingEvent_id, Company_id, HasResponse) VALUES (1, 1, 1), (1, 2, 0);
INSERT INTO xr_EventMember (MarketingEvent_id, Contact_id, HasResponse) VALUES (1, 2, 0);
)"_s);
        // Opened after the inserts, so that both campaigns are in the list when a test locates
        // them.
        marketing.Open(*marketing.cdMarketingEvent);
    }
    // The module is a member of the fixture and dies with it, so the global is cleared here;
    // otherwise it would point at a destroyed object once the test is over.
    void TearDown() override
    {
        dmMarketing = nullptr;
        SaleDialogTest::TearDown();
    }
    // Campaign id in the dialog, being edited, shown.
    DataSet &shown(TfrmMarketingEdit &dialog, qint64 id)
    {
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The
        // row is already in edit state when the dialog is shown. The caller has to cancel or post
        // the edit afterwards.
        DataSet &event = *marketing.cdMarketingEvent;
        EXPECT_TRUE(event.locate(u"id"_s, id));
        event.edit();
        dialog.show();
        return event;
    }
    // A null field reads as "-", which keeps it apart from an empty text and from 0 in the
    // comparisons.
    QString value(const char *field) const
    {
        const morvane::db::Field &f = marketing.cdMarketingEvent->field(QString::fromLatin1(field));
        return f.isNull() ? u"-"_s : f.value().toString();
    }

    // Takes the connection, the modify object and the administrator module that the base fixture
    // holds; as a member of the derived class it is built after them and destroyed before them.
    TdmMarketing marketing{connection, modify, nullptr, &admin};
};

TEST(ResponsePair, HalvesFollowTheCoverage)
{
    const struct
    {
        // With no coverage there is nothing to divide by, and the expected result is no value at
        // all rather than 0 percent. This lets a caller tell "cannot be worked out" from "nobody
        // responded".
        qint64 count, coverage;
        std::optional<Money> percent;
    } percents[] = {
        {30, 200, m("15")},   {1, 3, m("33.33")}, {2, 3, m("66.67")},
        {3, 200, m("1.5")},   {1, 32, m("3.12")}, // 0.03125 to four places is 0.0312: halves to even
        {3, 32, m("9.38")},                       // 0.09375 gives 0.0938
        {5, 0, std::nullopt},
    };
    for (const auto &p : percents)
        EXPECT_EQ(ResponsePercent(p.count, p.coverage), p.percent) << p.count << "/" << p.coverage;
    const struct
    {
        const char *percent;
        qint64 coverage, count;
    } counts[] = {{"12.5", 200, 25}, {"50", 3, 1}, {"99.99", 100, 99}, {"40", 0, 0}};
    // Members are whole, so the fraction is cut off: 50 percent of 3 is 1.5 and gives 1, and 99.99
    // percent of 100 gives 99, not 100. Zero coverage gives 0 here.
    for (const auto &c : counts)
        EXPECT_EQ(ResponseCount(m(c.percent), c.coverage), c.count) << c.percent << " of " << c.coverage;
}

// The steps build on one another: the values one step leaves behind are the starting point of the
// next, so their order cannot be changed without working out the expected numbers again.
TEST_F(MarketingEditTest, TypedCountsAndPercentsFillTheirOtherHalf)
{
    TfrmMarketingEdit dialog(nullptr, &db());
    shown(dialog, 1);
    // The coverage comes first because both halves are worked out against it; campaign 1 starts
    // with 10, and with 200 the 30 responses typed next give 15 percent.
    type(dialog.edtPlanningCoverage, u"200"_s);
    type(dialog.edtExpRespCount, u"30"_s);
    // ExpByCount remembers which half was typed last. That half is kept when the coverage changes
    // later, and the other one is worked out from it.
    EXPECT_TRUE(dialog.ExpByCount);
    EXPECT_EQ(value("ExpRespPercent"), u"15"_s);
    type(dialog.edtExpRespPercent, u"12.5"_s);
    EXPECT_FALSE(dialog.ExpByCount);
    EXPECT_EQ(value("ExpRespCount"), u"25"_s);
    // The actual pair is worked out by its own direction.
    type(dialog.edtPlanningCoverage, u"3"_s);
    // One response of the 3 now covered gives 33.33 percent. This pair was entered by its count
    // while the expected pair was last entered by its percentage, so one change of coverage drives
    // the two pairs in opposite directions.
    type(dialog.edtRealRespCount, u"1"_s);
    EXPECT_EQ(value("RealRespPercent"), u"33.33"_s);
    EXPECT_EQ(value("ExpRespCount"), u"0"_s); // 12.5 % of 3, by the percent entered last

    // Without coverage a count leaves the percent and a percent gives no members.
    type(dialog.edtPlanningCoverage, u"0"_s);
    // 33.33 is the percentage left from the step with coverage 3. Neither emptying the coverage,
    // nor the 0, nor the new count of 7 may overwrite it.
    type(dialog.edtRealRespCount, u"7"_s);
    EXPECT_EQ(value("RealRespPercent"), u"33.33"_s);
    type(dialog.edtRealRespPercent, u"20"_s);
    EXPECT_EQ(value("RealRespCount"), u"0"_s);

    // What is not a number is said and becomes 0.
    boxes.clear();
    type(dialog.edtPlanningAmount, u"-"_s);
    // Key clicks alone neither press Enter nor move the focus away, so the end of the editing is
    // signalled by hand. The test expects the message and the reset to 0 after this signal.
    emit dialog.edtPlanningAmount->editingFinished();
    EXPECT_EQ(boxes, QStringList{u"\"-\" is not a number."_s});
    EXPECT_EQ(dialog.edtPlanningAmount->text(), u"0"_s);
    EXPECT_EQ(Money::fromVariant(marketing.cdMarketingEvent->field(u"PlanningAmount"_s).value()), Money());
    dialog.reject();
    marketing.cdMarketingEvent->cancel();
}

// Checking a box counts from the member rows and locks the fields it fills; unchecking frees them
// and keeps the number. Campaign 1 starts with both switches off, which is why its fields can be
// typed in at first.
TEST_F(MarketingEditTest, CountedFieldsAreNotTypedAndCheckingCountsTheAudience)
{
    TfrmMarketingEdit dialog(nullptr, &db());
    shown(dialog, 1);
    EXPECT_TRUE(dialog.edtPlanningCoverage->isEnabled());
    EXPECT_TRUE(dialog.edtRealRespCount->isEnabled());
    // A click raises clicked as well as toggled, as the user's press does; setChecked would raise
    // only toggled. The three members give a coverage of 3.
    dialog.chCalcCoverage->click();
    EXPECT_EQ(value("PlanningCoverage"), u"3"_s);
    EXPECT_FALSE(dialog.edtPlanningCoverage->isEnabled());
    // The stored coverage of the campaign is what the responses are counted against.
    db().exec(u"UPDATE xr_MarketingEvent SET PlanningCoverage = 4 WHERE id = 1"_s);
    // One member has responded. Against the 4 just stored in the table this is 25 percent; against
    // the 3 in the row being edited it would be 33.33, so the two sources can be told apart.
    dialog.chCalcResp->click();
    EXPECT_EQ(value("RealRespCount"), u"1"_s);
    EXPECT_EQ(value("RealRespPercent"), u"25"_s);
    EXPECT_FALSE(dialog.edtRealRespCount->isEnabled());
    EXPECT_FALSE(dialog.edtRealRespPercent->isEnabled());
    dialog.chCalcCoverage->click();
    EXPECT_TRUE(dialog.edtPlanningCoverage->isEnabled());
    EXPECT_EQ(value("PlanningCoverage"), u"3"_s); // unchecking keeps the count
    dialog.reject();
    marketing.cdMarketingEvent->cancel();
}

// Opened without a write right nothing can be typed, the fields the switches free neither.
TEST_F(MarketingEditTest, ReadOnlyCampaignDialogEnablesNoField)
{
    TfrmMarketingEdit dialog(nullptr, &db());
    ASSERT_TRUE(marketing.cdMarketingEvent->locate(u"id"_s, 1)); // coverage and responses typed
    morvane::grid::DataGrid grid;
    grid.setDataSet(marketing.cdMarketingEvent);
    bool checked = false;
    // The handler is registered before EditGridRecord because that call does not return until the
    // dialog is closed; the reject inside the handler is what lets the test go on.
    sale_test::whenShown<TfrmMarketingEdit>([&](TfrmMarketingEdit &shown) {
        // With both switches off, the coverage and actual response fields would be enabled in a
        // normal edit, as the test before this one shows. They are the ones that could be freed
        // again after the dialog was locked.
        const QList<QWidget *> editors = {shown.edtName,           shown.edtPlanningCoverage,
                                          shown.edtRealRespCount,  shown.edtRealRespPercent,
                                          shown.edtExpRespCount,   shown.chCalcCoverage,
                                          shown.edtResponsibility, shown.btnEventState};
        for (QWidget *editor : editors)
            EXPECT_FALSE(editor->isEnabled()) << editor->objectName().toStdString();
        checked = true;
        shown.reject();
    });
    EXPECT_FALSE(EditGridRecord(&dialog, u"msgEditMarketingEvent"_s, &grid, {}, true));
    // Without this check the test would also pass if the dialog had never been shown and no editor
    // had been looked at.
    EXPECT_TRUE(checked);
}

TEST_F(MarketingEditTest, ANewCampaignNeedsACloseByDateFromItsStartOn)
{
    TfrmMarketingEdit dialog(nullptr, &db());
    DataSet &event = *marketing.cdMarketingEvent;
    event.append();
    event.field(u"Name"_s).setValue(u"Winter"_s);
    dialog.show();
    // The test has set only the name, so this start date is a default that the new row was given.
    EXPECT_EQ(event.field(u"DateBegin"_s).asString(), u"2026-12-21 00:00:00"_s);
    const QString refusal = u"The campaign's close-by date cannot be before its start date."_s;
    // A campaign with a start date needs a close-by date on the same day or later: a missing one
    // and one a day earlier are refused with the same text, the same day is accepted. Without a
    // start date there is nothing to compare with, and an empty close-by date is accepted too.
    const struct
    {
        QVariant begin, end;
        bool accepted;
    } cases[] = {
        {QDateTime(today, {}), QVariant(), false},
        {QDateTime(today, {}), QDateTime(today.addDays(-1), {}), false},
        {QDateTime(today, {}), QDateTime(today, {}), true},
        {QVariant(), QVariant(), true},
        {QVariant(), QDateTime(today, {}), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.begin.toString().toStdString() + " " + c.end.toString().toStdString());
        event.field(u"DateBegin"_s).setValue(c.begin);
        event.field(u"DateEnd"_s).setValue(c.end);
        boxes.clear();
        // The result of the previous case is wiped, since a leftover mrOk would make this case
        // look accepted.
        dialog.setResult(0);
        dialog.btnOKClick();
        EXPECT_EQ(boxes, c.accepted ? QStringList() : QStringList{refusal});
        EXPECT_EQ(dialog.result() == int(mrOk), c.accepted);
        // An accepted case may have closed the dialog; it is shown again so that the next one runs
        // in an open dialog.
        if (!dialog.isVisible())
            dialog.show();
    }
    dialog.reject();
    event.cancel();
}

// Group 2 is public, groups 3 and 4 are private ones owned by user 2, and only group 3 holds a
// campaign. The test runs as that user without administrator rights.
TEST_F(MarketingEditTest, GroupDialogKeepsPublicGroupsToAdministratorsAndDynamicGroupsEmpty)
{
    db().execScript(uR"(
INSERT INTO xr_MarketingEventGroup (id, Name, Parent_id, IsPrivate, Owner_id, IsFiltered) VALUES
  (2, 'Shared', 1, 0, NULL, 0), (3, 'Mine', 1, 1, 2, 0), (4, 'Empty', 1, 1, 2, 0);
INSERT INTO xr_EventInGroup (MarketingEvent_id, MarketingGroup_id) VALUES (1, 3);
)"_s);
    // The user is switched before the groups are opened and the dialog is built, so both work
    // under the ordinary user's rights from the start.
    CurrentUserIsAdmin = false;
    CurrentUserId = 2;
    DataSet &groups = *marketing.cdMarketingEventGroup;
    marketing.Open(groups);
    TfrmMarketingGroupEdit dialog;
    const auto open = [&](qint64 id) {
        EXPECT_TRUE(groups.locate(u"id"_s, id));
        groups.edit();
        dialog.show();
    };
    open(2);
    EXPECT_FALSE(dialog.chPrivate->isEnabled());
    EXPECT_FALSE(dialog.edtName->isEnabled());
    EXPECT_FALSE(dialog.chDynamic->isEnabled());
    dialog.reject();
    groups.cancel();

    // The owner may rename a private group but not change whether it is private. A group with a
    // stored member cannot become dynamic: group 3 holds campaign 1 and is refused, group 4 is
    // empty and is accepted.
    for (const auto &[id, refused] : {std::pair{3, true}, std::pair{4, false}}) {
        SCOPED_TRACE(id);
        open(id);
        EXPECT_FALSE(dialog.chPrivate->isEnabled());
        EXPECT_TRUE(dialog.edtName->isEnabled());
        // The flag is set in the field rather than by the check box; the refusal is expected from
        // OK, which has to judge the row as it stands.
        groups.field(u"IsFiltered"_s).setValue(1);
        boxes.clear();
        dialog.setResult(0);
        dialog.btnOKClick();
        EXPECT_EQ(boxes,
                  refused
                      ? QStringList{u"Only an empty group can be made dynamic: remove its members first."_s}
                      : QStringList());
        EXPECT_EQ(dialog.result() == int(mrOk), !refused);
        dialog.reject();
        groups.cancel();
    }
}

TEST_F(MarketingEditTest, StageDialogOffersTheCampaignTypesStagesAndRefusesReversedRanges)
{
    DataSet &stages = *marketing.cdEventStageInEvent;
    TfrmEventStageInEvent dialog;
    // Entries without text are left out, so an empty choice in the box does not count as a stage.
    const auto offered = [&] {
        QStringList names;
        for (int i = 0; i < dialog.edtEventStage->count(); ++i)
            if (!dialog.edtEventStage->itemText(i).isEmpty())
                names << dialog.edtEventStage->itemText(i);
        return names;
    };
    // Campaign 1 has type 1 and is offered Plan and Run but not Send, which belongs to type 2.
    // Campaign 2 has no type and is offered nothing.
    for (const auto &[event, names] :
         {std::pair{1, QStringList{u"Plan"_s, u"Run"_s}}, std::pair{2, QStringList{}}}) {
        SCOPED_TRACE(event);
        ASSERT_TRUE(marketing.cdMarketingEvent->locate(u"id"_s, event));
        // The stage list is closed before its parameter changes and then opened again, which makes
        // it read the rows of the campaign just located.
        stages.close();
        stages.setParam(u"Event_id"_s, event);
        marketing.Open(stages);
        stages.append();
        dialog.show();
        EXPECT_EQ(offered(), names);
        dialog.reject();
        stages.cancel();
    }
    // The stage list belongs to the module and outlives the dialog. A filter left on it would hide
    // the stages of other types from whatever uses the list next.
    EXPECT_FALSE(marketing.cdEventStage->filtered());

    ASSERT_TRUE(marketing.cdMarketingEvent->locate(u"id"_s, 1));
    stages.close();
    stages.setParam(u"Event_id"_s, 1);
    marketing.Open(stages);
    stages.append();
    dialog.show();
    stages.field(u"EventStage_id"_s).setValue(2);
    // The stage was set in the field and not picked in the box, so the change handler is called by
    // hand.
    dialog.edtEventStageChange();
    const auto day = [](int d) { return QDateTime(QDate(2026, 12, d), {}); };
    // A day of 0 stands for an empty date. The planned and the actual range are checked separately
    // with their own texts, and an actual start without an actual end is a stage still running,
    // which is accepted.
    const struct
    {
        int begin, end, actualBegin, actualEnd;
        const char16_t *refusal;
    } cases[] = {
        {10, 9, 0, 0, u"The start date cannot be later than the end date."},
        {9, 10, 12, 11, u"The actual start is later than the actual end."},
        {9, 10, 11, 0, nullptr},
    };
    for (const auto &c : cases) {
        stages.field(u"DateBegin"_s).setValue(day(c.begin));
        stages.field(u"DateEnd"_s).setValue(day(c.end));
        stages.field(u"ActualDateBegin"_s)
            .setValue(c.actualBegin ? QVariant(day(c.actualBegin)) : QVariant());
        stages.field(u"ActualDateEnd"_s).setValue(c.actualEnd ? QVariant(day(c.actualEnd)) : QVariant());
        boxes.clear();
        dialog.setResult(0);
        dialog.btnOKClick();
        EXPECT_EQ(boxes, c.refusal ? QStringList{QString::fromUtf16(c.refusal)} : QStringList());
        EXPECT_EQ(dialog.result() == int(mrOk), c.refusal == nullptr);
    }
    // The last case left valid dates in the row, so it can be posted. OK only sets the dialog's
    // result; storing the row is the caller's part, played here by the test.
    stages.post();
    EXPECT_EQ(
        db().scalar(u"SELECT EventStage_id FROM xr_EventStageInEvent WHERE MarketingEvent_id = 1"_s).toInt(),
        2);
    EXPECT_EQ(stages.field(u"EventStageName"_s).asString(), u"Run"_s);
}

// Opened without a write right, the stage and product dialogs change nothing.
TEST_F(MarketingEditTest, StageAndProductDialogsOpenReadOnly)
{
    db().execScript(uR"(
INSERT INTO xr_Product (id, Name) VALUES (1, 'Boiler');
INSERT INTO xr_ProductInEvent (Product_id, MarketingEvent_id) VALUES (1, 1);
INSERT INTO xr_EventStageInEvent (EventStage_id, MarketingEvent_id, DateBegin, DateEnd)
  VALUES (1, 1, '2026-12-01 00:00:00', '2026-12-02 00:00:00');
)"_s);
    TfrmEventStageInEvent stage;
    TfrmProductInEventEdit product;
    // Both dialogs derive from TfrmEditTemplate, so one loop can open them and one handler,
    // waiting for the base type, can check either.
    const struct
    {
        TfrmEditTemplate *dialog;
        DataSet *list;
        QList<QWidget *> editors;
    } cases[] = {
        {&stage,
         marketing.cdEventStageInEvent,
         {stage.edtEventStage, stage.edtDateBegin, stage.edtActualDateEnd}},
        {&product, marketing.cdProductInEvent, {product.edtProduct, product.edtDescription}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dialog->objectName().toStdString());
        c.list->setParam(u"Event_id"_s, 1);
        marketing.Open(*c.list);
        morvane::grid::DataGrid grid;
        grid.setDataSet(c.list);
        bool checked = false;
        sale_test::whenShown<TfrmEditTemplate>([&](TfrmEditTemplate &shown) {
            for (QWidget *editor : c.editors)
                EXPECT_FALSE(editor->isEnabled()) << editor->objectName().toStdString();
            EXPECT_FALSE(shown.btnOK->isEnabled());
            checked = true;
            shown.reject();
        });
        EXPECT_FALSE(EditGridRecord(c.dialog, u"msgEdit"_s, &grid, {}, true));
        // Shows that the handler ran; the checks inside it would otherwise be skipped without
        // notice.
        EXPECT_TRUE(checked);
    }
}

// Ann is inserted without the worker mark that contact 2 carries, and still has to be found in the
// person box.
TEST_F(MarketingEditTest, TeamDialogTakesAnyContactAndNamesTheRow)
{
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name) VALUES (3, 'Ann');
INSERT INTO xr_EventRole (id, Name) VALUES (1, 'Lead');
)"_s);
    DataSet &team = *marketing.cdEventTeam;
    team.setParam(u"Event_id"_s, 1);
    marketing.Open(team);
    TfrmEventTeamEdit dialog;
    team.append();
    dialog.show();
    dialog.edtPerson_id->setCurrentIndex(dialog.edtPerson_id->findText(u"Ann"_s));
    // Setting the index from code does not raise activated, which Qt keeps for the user's own
    // choice, so it is emitted after each selection.
    emit dialog.edtPerson_id->activated(dialog.edtPerson_id->currentIndex());
    dialog.edtRole_id->setCurrentIndex(dialog.edtRole_id->findText(u"Lead"_s));
    emit dialog.edtRole_id->activated(dialog.edtRole_id->currentIndex());
    EXPECT_EQ(team.field(u"ContactName"_s).asString(), u"Ann"_s);
    EXPECT_EQ(team.field(u"RoleName"_s).asString(), u"Lead"_s);
    // Delete clears a lookup and its name.
    dialog.edtRole_id->setFocus();
    QTest::keyClick(dialog.edtRole_id, Qt::Key_Delete);
    EXPECT_TRUE(team.field(u"EventRole_id"_s).isNull());
    EXPECT_TRUE(team.field(u"RoleName"_s).isNull());
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), int(mrOk));
    team.post();
    // The row is stored without a role, and a missing role has to be tested with IS NULL because
    // comparing with NULL matches nothing.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_EventTeam WHERE MarketingEvent_id = 1 AND Contact_id = 3 "
                    u"AND EventRole_id IS NULL"_s),
              1);
}

TEST_F(MarketingEditTest, AudienceDialogChoosesByTheListPressedAndGivesTheSelectedRows)
{
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name) VALUES (3, 'Ann'), (4, 'Bob');
INSERT INTO xr_Group (id, Name, parent_id, IsPrivate) VALUES (5, 'Clients', 1, 0);
)"_s);
    // Nothing is pressed yet: the dialog starts on contact groups, with the root group chosen in
    // both trees.
    TfrmEventMemberEdit dialog;
    dialog.show();
    EXPECT_EQ(dialog.Kind(), TfrmEventMemberEdit::ekContactGroup);
    EXPECT_EQ(dialog.ContactGroupId().toInt(), 1); // the root
    EXPECT_EQ(dialog.CompanyGroupId().toInt(), 1);
    // The list in use has a white background and the others a grey one, so the colour shows which
    // list the choice will be taken from.
    const auto base = [](morvane::grid::GridControl *g) {
        return g->view()->palette().color(QPalette::Base);
    };
    EXPECT_EQ(base(dialog.tlContactGroup), QColor(Qt::white));
    EXPECT_EQ(base(dialog.grdCompany), QColor(0xE4, 0xE4, 0xE4));

    // The click goes to the viewport because that is the widget of an item view that receives the
    // mouse. Pressing in the company list alone changes the kind, without touching a radio button.
    QTest::mouseClick(dialog.grdCompany->view()->viewport(), Qt::LeftButton);
    EXPECT_EQ(dialog.Kind(), TfrmEventMemberEdit::ekCompanies);
    EXPECT_EQ(base(dialog.grdCompany), QColor(Qt::white));
    EXPECT_EQ(base(dialog.tlContactGroup), QColor(0xE4, 0xE4, 0xE4));

    dialog.rbContacts->click();
    dialog.grdContact->view()->selectionModel()->clearSelection();
    // The rows are selected as 4, then 3, and the ids are sorted before the comparison, so the
    // test does not depend on the order in which the dialog returns them.
    for (const qint64 id : {4, 3}) {
        const int row = [&] {
            DataSet &contacts = *dmMain->cdContactLookup;
            for (int r = 0; r < contacts.rowCount(); ++r)
                if (contacts.valueAt(r, contacts.field(u"id"_s).index()).toLongLong() == id)
                    return r;
            return -1;
        }();
        ASSERT_GE(row, 0);
        // The position in the data set is turned into the view's own index, as the two may differ.
        // Select without Clear adds the row to those already selected.
        dialog.grdContact->view()->selectionModel()->select(dialog.grdContact->indexOfSourceRow(row),
                                                            QItemSelectionModel::Select |
                                                                QItemSelectionModel::Rows);
    }
    QList<qint64> picked = dialog.SelectedContactIds();
    std::sort(picked.begin(), picked.end());
    EXPECT_EQ(picked, (QList<qint64>{3, 4}));
    EXPECT_EQ(dialog.Kind(), TfrmEventMemberEdit::ekContacts);
    dialog.reject();
}

TEST_F(MarketingEditTest, AudienceGroupTreesShowTheMemberCountsInBlue)
{
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name) VALUES (3, 'Ann'), (4, 'Bob');
INSERT INTO xr_Group (id, Name, parent_id, IsPrivate) VALUES (5, 'Clients', 1, 0);
INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (5, 3), (5, 4);
)"_s);
    TfrmEventMemberEdit dialog;
    dialog.resize(700, 500);
    dialog.show();
    QTreeView *view = dialog.tlContactGroup->view();
    view->expandAll();
    // Selection and current row are removed so that no highlight is painted over the row, and
    // pending events are handled before the picture is taken.
    view->selectionModel()->clearSelection();
    view->setCurrentIndex(QModelIndex());
    QApplication::processEvents();
    QModelIndex clients;
    for (int row = 0; row < dialog.tlContactGroup->dataSet()->rowCount() && !clients.isValid(); ++row)
        if (dialog.tlContactGroup->dataSet()->valueAt(
                row, dialog.tlContactGroup->dataSet()->field(u"id"_s).index()) == QVariant(5))
            clients =
                dialog.tlContactGroup->indexOfSourceRow(row, dialog.tlContactGroup->columnOfField(u"Name"_s));
    ASSERT_TRUE(clients.isValid());
    // The name alone as the cell's text, the count drawn after it in blue.
    EXPECT_EQ(clients.data().toString(), u"Clients"_s);
    const QRect cell = view->visualRect(clients);
    const QImage shot = view->viewport()->grab().toImage();
    int blue = 0;
    // The scan runs to the right edge of the viewport, past the cell itself, since the count is
    // drawn after the name. Only pure blue counts; pixels blended at the edge of a digit do not.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x < view->viewport()->width(); ++x)
            blue += shot.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_GT(blue, 0);
    dialog.reject();
}

TEST_F(MarketingEditTest, FilterFieldsSelectTheirCampaignsAndActualSalesArePaidInvoices)
{
    db().execScript(uR"(
INSERT INTO xr_MarketingEvent (id, Name, ExpSaleAmount) VALUES (3, 'Summer', 0.3);
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoiceInSale (InvoiceType_id, InvoiceDate, Amount, Currency_id, MarketingEvent_id, PaymentAmount) VALUES
  (1, '2026-12-01 00:00:00', 100, 1, 1, 0.1), (1, '2026-12-01 00:00:00', 100, 1, 1, 0.2),
  (1, '2026-12-01 00:00:00', 100, 1, 2, NULL), (1, '2026-12-01 00:00:00', 1, 1, 3, 5);
UPDATE xr_MarketingEvent SET ExpSaleAmount = 0.3 WHERE id = 2;
)"_s);
    TfmMarketingFilter filter(nullptr, &db());
    using O = flt::Operator;
    // The first case needs care with fractions: 0.1 plus 0.2 in binary floating point is not
    // exactly 0.3, yet the sum has to match 0.3. A null payment counts as nothing paid, so
    // campaign 2 is found by Empty and missed by NotEmpty. The name case shows that letter case
    // does not matter, as "s" finds Spring and Summer.
    const struct
    {
        const char *name;
        const char16_t *field;
        O op;
        QVariantList values;
        QList<qint64> ids;
    } cases[] = {
        {"paid sum", u"#realsaleamount#", O::Equal, {0.3}, {1}},
        {"paid more", u"#realsaleamount#", O::More, {1}, {3}},
        {"nothing paid", u"#realsaleamount#", O::Empty, {}, {2}},
        {"something paid", u"#realsaleamount#", O::NotEmpty, {}, {1, 3}},
        {"expected sales", u"xr_MarketingEvent.ExpSaleAmount", O::Equal, {0.3}, {2, 3}},
        {"name", u"xr_MarketingEvent.Name", O::BeginsWith, {u"s"_s}, {1, 3}},
        {"type", u"xr_MarketingEvent.EventType_id", O::Equal, {1}, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        filter.PSCFltBld.conditions = {flt::Condition{QString::fromUtf16(c.field), c.op, c.values}};
        const flt::SqlCondition sql = filter.GetFilterSql();
        ASSERT_FALSE(sql.text.isEmpty());
        morvane::db::Params params;
        for (auto it = sql.params.cbegin(); it != sql.params.cend(); ++it)
            params[it.key()] = it.value();
        QList<qint64> ids;
        // The condition is put in parentheses and run as a real query, so the test checks which
        // campaigns it selects and not how its text is written.
        for (const auto &row : db().query(u"SELECT xr_MarketingEvent.id FROM xr_MarketingEvent WHERE ("_s +
                                              sql.text + u") ORDER BY id"_s,
                                          params)
                                   .rows)
            ids << row[0].toLongLong();
        EXPECT_EQ(ids, c.ids);
    }
    // The types and states are offered from the campaign store.
    const flt::Field *types = filter.PSCFltBld.field(u"xr_MarketingEvent.EventType_id"_s);
    ASSERT_TRUE(types);
    EXPECT_EQ(types->lookup().size(), 2u);
}

} // namespace
