// The stages of the selected sales on the Gantt chart, a bar's stage opened in its dialog, the
// stage dialog's refusals; the sales filter's fields and lists.
#include "SalesSectionFixture.h"

#include "DBEditors.h"
#include "FilterBuilder.h"
#include "GanttChart.h"
#include "GanttTimeGrid.h"
#include "PersonInSaleEdit.h"
#include "StageInsaleEdit.h"
#include "WebButton.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QCheckBox>

using namespace sales_test;
namespace flt = morvane::filter;

namespace {

// The chart's plan and fact bars in the order they were added.
std::vector<TGanttTdxFcObject *> bars(TGanttTdxFlowChart &chart, bool facts)
{
    // The result keeps the chart's own object order, so indexes into it follow the order of the
    // rows, and later tests rely on that when they compare plans[i] with a list.
    std::vector<TGanttTdxFcObject *> found;
    for (int i = 0; i < chart.GetObjectCount(); ++i) {
        // The cast is unchecked, so each object held by the chart has to be a TGanttTdxFcObject.
        auto *object = static_cast<TGanttTdxFcObject *>(chart.GetObjectValue(i));
        if (object->IsBar && !facts)
            found.push_back(object);
        // A fact bar is known only by a plan pointing to it. The object is therefore compared with
        // the GetFactBar of each plan bar, and one that no plan points to is left out.
        if (facts)
            for (int j = 0; j < chart.GetObjectCount(); ++j) {
                auto *plan = static_cast<TGanttTdxFcObject *>(chart.GetObjectValue(j));
                if (plan->IsBar && plan->GetFactBar() == object)
                    found.push_back(object);
            }
    }
    return found;
}

// Takes the middle of the object's display rectangle relative to the chart's left and top edges,
// which is the form of point the tests hand to GanttClicked.
QPoint centreOf(TGanttTdxFlowChart &chart, TGanttTdxFcObject *object)
{
    return chart.DisplayRect(object).center() - QPoint(chart.LeftEdge(), chart.TopEdge());
}

} // namespace

// Gives the tests six stages on top of the sales section's own data, in the states a bar can have:
// not started, started, done, and done with reversed actual dates. Tests count on the order of the
// rows, since Beta's first stage is looked up as row 3.
class SalesStagesTest : public SalesSectionTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as the stages are added to what it prepared.
        SalesSectionTest::SetUp();
        // Two stages for Alpha, Beta and Gamma; Beta's first is done, its second started.
        addStage(1, 1, "2026-03-02", "2026-03-04");
        addStage(1, 2, "2026-03-05", "2026-03-06");
        // The arguments are the sale, the stage, the planned start and end, then the actual start
        // and end. Those left out stay unset: Beta's second stage has only an actual start, so it
        // counts as started but not done.
        addStage(2, 1, "2026-03-09", "2026-03-11", "2026-03-09", "2026-03-12");
        addStage(2, 2, "2026-03-12", "2026-03-13", "2026-03-12");
        addStage(3, 1, "2026-03-16", "2026-03-18");
        // Done, its actual end before its actual start (written by a process step).
        addStage(3, 2, "2026-03-19", "2026-03-20", "2026-03-25", "2026-03-21");
    }
};

// Builds the chart from three selected sales and checks it row by row, then takes away the fact
// bars and finally the selection to see what each of them changes.
TEST_F(SalesStagesTest, SelectedSalesGiveCaptionedRowsColoursAndFactBars)
{
    TfmSales &f = makeFrame();
    f.dxShowFact->setChecked(true);
    selectSales({1, 2, 3});
    // Sales are selected and "Show fact" is ticked before the Gantt page is opened, so the chart
    // read below is built with both in place.
    f.pcDetail->SetActivePage(f.tsGantt);
    TGanttTdxFlowChart &chart = *f.GanttChart;
    // Three sales with two stages each give 3 x 2 = 6 lines.
    EXPECT_EQ(chart.GetLinesCount(), 6);
    EXPECT_EQ(chart.LineCaptions,
              (QStringList{u"Alpha: Talks"_s, u"Alpha: Contract"_s, u"Beta: Talks"_s, u"Beta: Contract"_s,
                           u"Gamma: Talks"_s, u"Gamma: Contract"_s}));
    // From the earliest start to the latest end, the actual dates included.
    EXPECT_EQ(DateOfDayCount(chart.DateFrom()), QDate(2026, 3, 2));
    // The latest date in the rows is the 25th, the actual start of Gamma's second stage, though
    // its planned end is the 20th and its actual end the 21st. The range closes one day after it,
    // on the 26th.
    EXPECT_EQ(DateOfDayCount(chart.DateTo()), QDate(2026, 3, 26));
    const std::vector<TGanttTdxFcObject *> plans = bars(chart, false);
    // An ASSERT, because the checks below index plans up to 5 and would read past the end of a
    // shorter list.
    ASSERT_EQ(plans.size(), 6u);
    const QColor work(128, 128, 128); // plans not started are grey
    EXPECT_EQ(f.shNotStarted->palette().color(QPalette::Window), work);
    EXPECT_EQ(f.shFact->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_EQ(chart.Grid().WeekEndColor, QColor(232, 232, 232));
    EXPECT_EQ(chart.Grid().Scale2Color, QColor(Qt::white));
    EXPECT_EQ(chart.Grid().Scale1Color, QColor(179, 190, 230));
    // In row order: Alpha's two stages are not started, Beta's first is done (0, 0, 130) and its
    // second started (128, 128, 255), Gamma's first is not started and its second done. The
    // reversed actual dates do not change the colour of a done stage.
    const std::vector<QColor> colours{
        work, work, QColor(0, 0, 130), QColor(128, 128, 255), work, QColor(0, 0, 130)};
    for (std::size_t i = 0; i < plans.size(); ++i) {
        EXPECT_EQ(plans[i]->BkColor(), colours[i]) << i;
        // Data carries the id of the sale, two bars to a sale: bars 0 and 1 give 1, bars 2 and 3
        // give 2, bars 4 and 5 give 3.
        EXPECT_EQ(plans[i]->Data, i < 2 ? 1 : i < 4 ? 2 : 3) << i;
    }
    // Fact bars for the done stages only; the reversed one is one day at its actual start.
    const std::vector<TGanttTdxFcObject *> facts = bars(chart, true);
    // Only plans 2 and 5 have both actual dates. Plan 3 has an actual start alone, which colours
    // it but gives it no fact bar.
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(plans[2]->GetFactBar(), facts[0]);
    EXPECT_EQ(plans[3]->GetFactBar(), nullptr);
    ASSERT_NE(plans[5]->GetFactBar(), nullptr);
    EXPECT_EQ(DateOfDayCount(plans[5]->GetFactBar()->FactStart), QDate(2026, 3, 25));
    EXPECT_EQ(DateOfDayCount(plans[5]->GetFactBar()->FactFinish), QDate(2026, 3, 25));

    // Without "Show fact" no fact bar, but the range still holds the actual dates.
    f.dxShowFact->setChecked(false);
    EXPECT_TRUE(bars(chart, true).empty());
    // Still the day after Gamma's actual start on the 25th; a range taken from the planned dates
    // alone would close earlier, as the last of them is the 20th.
    EXPECT_EQ(DateOfDayCount(chart.DateTo()), QDate(2026, 3, 26));

    // One sale focused and none selected: its rows without the name.
    selectSales({1});
    // Clearing the selection leaves the current row where it was, so the chart falls back to the
    // focused sale. With a single sale the captions need no "Alpha: " in front.
    f.grdData->view()->selectionModel()->clearSelection();
    f.BuildGantt();
    EXPECT_EQ(chart.LineCaptions, (QStringList{u"Talks"_s, u"Contract"_s}));
}

// Covers the case with no dates to take a range from: the chart has no lines and starts on the day
// of the test's clock.
TEST_F(SalesStagesTest, ASaleWithoutStagesGivesAnEmptyChartAtThePresentMoment)
{
    // The clock is set before the frame is made, so the start date checked below does not depend
    // on the day the test runs.
    now = at("2026-03-16 09:00:00");
    TfmSales &f = makeFrame();
    selectSales({6});
    f.grdData->view()->selectionModel()->clearSelection();
    f.pcDetail->SetActivePage(f.tsGantt);
    EXPECT_EQ(f.GanttChart->GetLinesCount(), 0);
    EXPECT_EQ(DateOfDayCount(f.GanttChart->DateFrom()), QDate(2026, 3, 16));
    // isVisibleTo asks whether the panel would show if the frame did, so the check holds even when
    // the frame itself is not on screen. The panel follows the active page: shown with the Gantt
    // page, hidden with the stage page.
    EXPECT_TRUE(f.pnlGantt->isVisibleTo(&f));
    f.pcDetail->SetActivePage(f.tsStage);
    EXPECT_FALSE(f.pnlGantt->isVisibleTo(&f));
}

// Runs the same click twice, first without and then with the right to write, and follows it from
// the bar through the dialog to the stored row.
TEST_F(SalesStagesTest, AFactBarOpensItsStageReadOnlyWithoutWriteRight)
{
    for (const bool mayWrite : {false, true}) {
        SCOPED_TRACE(mayWrite);
        useUser(2, false);
        // Subj_id is the sale here: 2 is Beta, the sale whose bar is clicked. The right is set
        // before the frame is made.
        if (mayWrite)
            db().exec(u"UPDATE xr_admSaleRight SET CanWrite = 1 WHERE Subj_id = 2"_s);
        TfmSales &f = makeFrame();
        f.dxShowFact->setChecked(true);
        selectSales({1, 2});
        f.pcDetail->SetActivePage(f.tsGantt);
        const std::vector<TGanttTdxFcObject *> facts = bars(*f.GanttChart, true);
        // Of the four stages of Alpha and Beta only Beta's first has both actual dates, so
        // facts[0] is that stage's bar.
        ASSERT_EQ(facts.size(), 1u);
        f.GanttChart->show();
        // Starts as the opposite of what is expected, so the check below also fails if the answer
        // never gets to read the button.
        bool okEnabled = !mayWrite;
        QVariant stage;
        // One answer is scripted: its first value says whether the dialog is accepted, and the
        // function runs while the dialog is open. The edit is made in both passes, so the
        // read-only pass also shows that a cancelled change does not reach the table.
        TDialogAnswers answers(
            {{mayWrite, [&](QDialog *) {
                  okEnabled = stageDialog->btnOK->isEnabled();
                  stage = sales.cdSaleStageInSale->field(u"id"_s).value();
                  sales.cdSaleStageInSale->field(u"ActualDateEnd"_s).setValue(at("2026-03-13 00:00:00"));
              }}});
        const bool posted = f.GanttClicked(centreOf(*f.GanttChart, facts[0]));
        EXPECT_EQ(answers.shown, 1);
        EXPECT_EQ(okEnabled, mayWrite);
        EXPECT_EQ(stage.toInt(), 3); // Beta's first stage, the third row written
        EXPECT_EQ(posted, mayWrite);
        // Read from the table and not from the data set: the 13th once posted, or still the 12th
        // that SetUp wrote.
        EXPECT_EQ(db().scalar(u"SELECT ActualDateEnd FROM xr_SaleStageInSale WHERE id = 3"_s).toString(),
                  mayWrite ? u"2026-03-13 00:00:00"_s : u"2026-03-12 00:00:00"_s);
        // Beside the bars nothing opens.
        EXPECT_FALSE(f.GanttClicked(QPoint(1, 1)));
        // Takes the right back on all sales, so no pass leaves it behind.
        db().exec(u"UPDATE xr_admSaleRight SET CanWrite = 0"_s);
    }
}

// Opens one stage dialog three times through AddStage, with two refused date ranges and then a
// valid one, and looks at the stage list each time.
TEST_F(SalesStagesTest, StageDialogRefusesReversedRangesAndOffersTheSalesStagesOnly)
{
    // A second sale type with a stage of its own; "Support" has to be missing from the list
    // offered for a sale of another type.
    db().exec(u"INSERT INTO xr_SaleType (id, Name) VALUES (2, 'Service')"_s);
    db().exec(u"INSERT INTO xr_SaleStage (id, Name, OrderNumber, SaleType_id) VALUES (3, 'Support', 1, 2)"_s);
    TfmSales &f = makeFrame();
    TfrmStageInsaleEdit dialog;
    dialog.dsMainEdit->setDataSet(sales.cdSaleStageInSale);
    // The frame asks this function for its dialog, so all three calls of AddStage get the same
    // object and the script can reach its controls.
    f.StageDialog = [&dialog] { return &dialog; };
    ASSERT_TRUE(f.LocateSale(1));
    f.pcDetail->SetActivePage(f.tsStage);
    // A null actual date leaves the field empty, and an empty refusal means that OK must be
    // accepted.
    struct Step
    {
        const char *begin, *end, *actualBegin, *actualEnd;
        QStringList refusal;
    };
    // The first step reverses the planned dates (5th to 4th). The second has a valid plan but
    // reversed actual dates (6th to 5th). The third starts and ends on the same day in both pairs,
    // which is allowed, since only a start later than the end is refused.
    const Step steps[] = {
        {"2026-03-05",
         "2026-03-04",
         nullptr,
         nullptr,
         {u"The start date cannot be later than the end date."_s}},
        {"2026-03-04",
         "2026-03-05",
         "2026-03-06",
         "2026-03-05",
         {u"The actual start is later than the actual end."_s}},
        {"2026-03-04", "2026-03-04", "2026-03-05", "2026-03-05", {}},
    };
    int shown = 0;
    QStringList offered;
    bool stayed = true;
    std::vector<TDialogAnswers::Answer> script;
    // One answer for each step, accepted only where no refusal is expected. The step is captured
    // by value, so each function keeps its own dates until its dialog opens.
    for (const Step &step : steps)
        script.push_back({step.refusal.isEmpty(), [&, step](QDialog *) {
                              ++shown;
                              offered.clear();
                              for (int i = 0; i < dialog.edtSaleStage->count(); ++i)
                                  offered << dialog.edtSaleStage->itemText(i);
                              DataSet &row = *sales.cdSaleStageInSale;
                              const auto day = [](const char *d) {
                                  return d ? QVariant(at((std::string(d) + " 00:00:00").c_str()))
                                           : QVariant();
                              };
                              row.field(u"SaleStage_id"_s).setValue(1);
                              row.field(u"DateBegin"_s).setValue(day(step.begin));
                              row.field(u"DateEnd"_s).setValue(day(step.end));
                              row.field(u"ActualDateBegin"_s).setValue(day(step.actualBegin));
                              row.field(u"ActualDateEnd"_s).setValue(day(step.actualEnd));
                              // Emptied just before the click, so the comparison sees the messages
                              // of this OK only.
                              boxes.clear();
                              dialog.btnOK->click();
                              EXPECT_EQ(boxes, step.refusal);
                              // Turns false for good if a refused OK closes the dialog; the
                              // accepted step is not held to this.
                              stayed = stayed && (step.refusal.isEmpty() || dialog.isVisible());
                          }});
    TDialogAnswers answers(script);
    EXPECT_FALSE(f.AddStage());
    EXPECT_FALSE(f.AddStage());
    EXPECT_TRUE(f.AddStage());
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(offered, (QStringList{u"Talks"_s, u"Contract"_s}));
    // Alpha had two stages from SetUp. The two cancelled dialogs add none and the accepted one
    // adds one, which gives 3.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_SaleStageInSale WHERE Sale_id = 1"_s), 3);
    // The narrowing to the sale's type must not stay on the shared stage list after the dialog has
    // closed.
    EXPECT_FALSE(sales.cdSaleStage->filtered());
}

// Checks the sales list against conditions on computed values, then the choices offered by the
// filter's lookups to an ordinary user and to an administrator.
TEST_F(SalesStagesTest, FilterOnOrderSumProductGroupsAndResponsibles)
{
    // The invoices add up to 1000 for sale 1, 1000.01 for sale 2 and 0.3 for sale 3, values on or
    // just beside the limits tested. Sale 3 gets product 2 and sale 6 product 1. The four groups
    // differ in owner, privacy and IsFiltered, and the last row lets contact 2 read contact 3.
    db().execScript(uR"(
INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, Amount, Sale_id, Currency_id) VALUES
  (1, 1, '2026-03-01 00:00:00', 600.1, 1, 1), (2, 1, '2026-03-02 00:00:00', 399.9, 1, 1),
  (3, 1, '2026-03-02 00:00:00', 1000.01, 2, 1), (4, 1, '2026-03-02 00:00:00', 0.1, 3, 1),
  (5, 1, '2026-03-02 00:00:00', 0.2, 3, 1);
INSERT INTO xr_ProductInSale (Sale_id, Product_id, Units, Price, AmountInCurrency, CurrencyRate) VALUES
  (3, 2, 1, 5, 5, 1), (6, 1, 1, 10, 10, 1);
INSERT INTO xr_CompanyGroup (id, Name, IsRoot, IsPrivate, Owner_id, IsFiltered) VALUES
  (20, 'Key clients', 0, 0, NULL, 0), (21, 'Dynamic', 0, 0, NULL, 1), (22, 'Boris own', 0, 1, 3, 0),
  (23, 'Anna own', 0, 1, 2, 0);
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (3, 2, 1);
)"_s);
    TfmSales &f = makeFrame();
    using O = flt::Operator;
    struct Case
    {
        flt::Condition condition;
        std::set<int> ids;
    } cases[] = {
        // 600.1 + 399.9 is 1000 exactly: not more than 1000.
        {{u"#orderamount#"_s, O::More, {1000}}, {2}},
        {{u"#orderamount#"_s, O::MoreOrEqual, {1000}}, {1, 2}},
        // A floating-point sum makes 0.1 + 0.2 a little more than 0.3.
        {{u"#orderamount#"_s, O::Equal, {0.3}}, {3}},
        {{u"#productinsale#"_s, O::Equal, {1}}, {6}},
        {{u"#productinsale#"_s, O::Equal, {2}}, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition.field.toStdString());
        // The whole list of conditions is replaced, so the cases do not add up, and FilterApplied
        // then fills the list again.
        f.FilterFrame()->PSCFltBld.conditions = {c.condition};
        f.FilterApplied();
        EXPECT_EQ(listed(), c.ids) << f.LastListSql.toStdString();
    }
    // A missing field or one without a lookup gives an empty list, so the comparison fails with a
    // message and nothing is called through a null pointer.
    const auto namesOf = [](const flt::Field *field) {
        QStringList names;
        if (field && field->lookup)
            for (const flt::LookupItem &item : field->lookup())
                names << item.name;
        return names;
    };
    useUser(2, false);
    // Made after the change of user, because its lists depend on who is logged in; the
    // administrator gets a new filter further down for the same reason.
    TfmSaleFilter filter(nullptr, &db());
    // She sees the public group and her own private one. "Boris own" is private to owner 3, and
    // "Dynamic" is left out although it is public, as it has IsFiltered set.
    EXPECT_EQ(namesOf(filter.PSCFltBld.fieldByTag(2)),
              (QStringList{u"Все"_s, u"Anna own"_s, u"Key clients"_s}));
    // Workers she may read, never clients.
    EXPECT_EQ(namesOf(filter.PSCFltBld.fieldByTag(1)), QStringList{u"Boris"_s});
    useUser(1, true);
    TfmSaleFilter admin(nullptr, &db());
    // The administrator gets all three workers without any row in the rights table being added for
    // it.
    EXPECT_EQ(namesOf(admin.PSCFltBld.fieldByTag(1)),
              (QStringList{u"Administrator"_s, u"Anna"_s, u"Boris"_s}));
}

TEST_F(SalesStagesTest, AContactAddedWithItsRoleGivesAWorkerReadAccess)
{
    db().exec(u"INSERT INTO xr_SaleRole (id, Name) VALUES (1, 'Decision maker')"_s);
    // Gives Boris a phone number, so that the test can see it arrive in the row when he is chosen.
    db().exec(u"UPDATE xr_Contact SET Phone1 = '222-33' WHERE id = 3"_s);
    TfmSales &f = makeFrame();
    TfrmContactInSaleEdit dialog;
    dialog.dsMainEdit->setDataSet(sales.cdContactInSale);
    f.ContactDialog = [&dialog] { return &dialog; };
    ASSERT_TRUE(f.LocateSale(1));
    f.pcDetail->SetActivePage(f.tsPersonInSale);
    ASSERT_TRUE(f.btnAddContact->isEnabled());
    // OK without a contact keeps the dialog; then Boris as the decision maker.
    TDialogAnswers answers(
        {{true, [&](QDialog *) {
              boxes.clear();
              dialog.btnOK->click();
              EXPECT_TRUE(dialog.isVisible());
              EXPECT_EQ(boxes.size(), 1);
              dialog.edtPerson_id->setCurrentIndex(dialog.edtPerson_id->findText(u"Boris"_s));
              // QComboBox emits activated only for a choice made by the user, not for
              // setCurrentIndex, so the test emits it itself to have the choice handled.
              emit dialog.edtPerson_id->activated(dialog.edtPerson_id->currentIndex());
              dialog.edtRole_id->setCurrentIndex(dialog.edtRole_id->findText(u"Decision maker"_s));
              emit dialog.edtRole_id->activated(dialog.edtRole_id->currentIndex());
              DataSet &row = *sales.cdContactInSale;
              // The displayed name, phone and role are filled in as soon as the choices are made,
              // before the row is saved.
              EXPECT_EQ(row.field(u"ContactName"_s).asString(), u"Boris"_s);
              EXPECT_EQ(row.field(u"Phone1"_s).asString(), u"222-33"_s);
              EXPECT_EQ(row.field(u"SaleRoleName"_s).asString(), u"Decision maker"_s);
          }}});
    EXPECT_TRUE(f.AddContact());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ContactInSale WHERE Sale_id = 1 AND Contact_id = 3 AND "
                    u"SaleRole_id = 1"_s),
              1);
    // A worker added to the sale reads it with the default settings.
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM xr_admSaleRight WHERE Subj_id = 1 AND Contact_id = 3 AND CanRead = 1"_s),
        1);
    // Only Boris is listed: the OK refused for want of a contact has left no extra row behind.
    EXPECT_EQ(sales.cdContactInSale->recordCount(), 1);
}
