// The sales section's list: which sales a period shows to whom, with the open sales, the rights
// and the filter; when it reloads; the period presets; the section's tab rules.
#include "GridHeadings.h"
#include "SalesSectionFixture.h"

#include "FilterBuilder.h"
#include "SaleListQuery.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>

using namespace sales_test;
namespace flt = morvane::filter;

// Builds a new frame for each mix of user, open-sales box and filter. For the administrator the
// period gives 1, 2, 3 and 6. The box adds Delta (4), which is in the state Open, but not Epsilon
// (5), which has no state. Anna gets the same without Zeta (6), for which she has no grant.
TEST_F(SalesSectionTest, ListsThePeriodsSalesByRightsOpenSalesAndFilter)
{
    // The join ties a condition to the one before it, so in a pair the second one carries the Or
    // and the first keeps the default.
    const auto nameIs = [](const char16_t *name, flt::Join join = flt::Join::And) {
        return flt::Condition{u"xr_Sale.Name"_s, flt::Operator::Equal, {QString::fromUtf16(name)}, join, 0};
    };
    // Zeta is no sale of Anna's: an OR of the filter must not show it to her.
    const std::vector<flt::Condition> alphaOrZeta{nameIs(u"Alpha"), nameIs(u"Zeta", flt::Join::Or)};
    struct Case
    {
        bool admin, showAll;
        std::vector<flt::Condition> filter;
        std::set<int> ids;
    };
    // The last case brings all the rules together: the filter names Delta and Epsilon, both
    // planned to end before the period. The box lets Delta in as an open sale that Anna may read,
    // while Epsilon has neither a state nor a grant, so 4 alone is left.
    const Case cases[] = {
        {true, false, {}, {1, 2, 3, 6}},
        {true, true, {}, {1, 2, 3, 4, 6}},
        {false, false, {}, {1, 2, 3}},
        {false, true, {}, {1, 2, 3, 4}},
        {true, false, alphaOrZeta, {1, 6}},
        {false, false, alphaOrZeta, {1}},
        {false, true, {nameIs(u"Delta"), nameIs(u"Epsilon", flt::Join::Or)}, {4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "admin " << c.admin << " open " << c.showAll << " filter " << c.filter.size());
        useUser(c.admin ? 1 : 2, c.admin);
        TfmSales &f = makeFrame();
        f.dxShowAllNonComplete->setChecked(c.showAll);
        f.FilterFrame()->PSCFltBld.conditions = c.filter;
        // The conditions were put straight into the builder, so the frame has to be told to take
        // them up.
        f.FilterApplied();
        EXPECT_EQ(listed(), c.ids) << f.LastListSql.toStdString();
        // The chart gets the same condition with its values bound, no dates written as text.
        EXPECT_FALSE(f.StatisticsWhere.contains(u'#'));
        EXPECT_EQ(f.StatisticsParams.value(u"DateBegin"_s), QVariant(at("2026-03-10 00:00:00")));
    }
}

TEST_F(SalesSectionTest, ReloadsOnlyWhenSomethingChangedOrApplyIsPressed)
{
    TfmSales &f = makeFrame();
    // makeFrame has loaded the list already, so the counts below are taken relative to this one.
    const int loaded = f.ReloadCount;
    f.ReloadSales();
    f.ReloadSales();
    EXPECT_EQ(f.ReloadCount, loaded);
    // Apply reads again even though the filter is the same, and does so exactly once.
    f.FilterFrame()->btnApplyClick();
    EXPECT_EQ(f.ReloadCount, loaded + 1);
    // Changing a date reloads by itself. Eta starts on 25 March, so it comes in when the period is
    // stretched to the 30th.
    f.edtToDate->setDate(QDate(2026, 3, 30));
    EXPECT_EQ(f.ReloadCount, loaded + 2);
    EXPECT_EQ(listed(), (std::set<int>{1, 2, 3, 6, 7}));
    // From after To: To follows From and the list shows that one day.
    boxes.clear();
    f.edtFromDate->setDate(QDate(2026, 4, 1));
    EXPECT_EQ(f.edtToDate->date(), QDate(2026, 4, 1));
    // Comparing the whole list of messages shows that moving To along with From does not raise the
    // warning a second time.
    EXPECT_EQ(boxes, QStringList{u"The start date cannot be later than the end date."_s});
    // Gamma and Eta are both planned to close on 1 April, so the last day of a sale still counts
    // as inside the period.
    EXPECT_EQ(listed(), (std::set<int>{3, 7}));
    // A suspended frame reads nothing.
    f.SuspendReload = true;
    f.ForceReload = true;
    // ForceReload is set as well, so an unchanged count shows that suspension wins over it.
    const int suspended = f.ReloadCount;
    f.ReloadSales();
    EXPECT_EQ(f.ReloadCount, suspended);
}

// Presets come in threes of previous, current and next for weeks (4-6), months (7-9) and years
// (10-12), while 1, 2 and 3 are today, yesterday and tomorrow. The table is run both ways: from
// number to dates and from dates back to number.
TEST_F(SalesSectionTest, PeriodPresetsAtMonthAndYearEnds)
{
    using D = QDate;
    struct Case
    {
        D today;
        int period;
        D from, to;
    };
    // 31 December 2024 is a Tuesday, so the current week runs from Monday 30 December to Sunday 5
    // January and crosses the year. The same day also makes tomorrow, next week and next month
    // fall in 2025.
    const Case cases[] = {
        {D(2024, 12, 31), 1, D(2024, 12, 31), D(2024, 12, 31)},
        {D(2024, 12, 31), 2, D(2024, 12, 30), D(2024, 12, 30)},
        {D(2024, 12, 31), 3, D(2025, 1, 1), D(2025, 1, 1)},
        {D(2024, 12, 31), 4, D(2024, 12, 23), D(2024, 12, 29)},
        {D(2024, 12, 31), 5, D(2024, 12, 30), D(2025, 1, 5)},
        {D(2024, 12, 31), 6, D(2025, 1, 6), D(2025, 1, 12)},
        {D(2024, 12, 31), 7, D(2024, 11, 1), D(2024, 11, 30)},
        {D(2024, 12, 31), 8, D(2024, 12, 1), D(2024, 12, 31)},
        {D(2024, 12, 31), 9, D(2025, 1, 1), D(2025, 1, 31)},
        {D(2024, 12, 31), 10, D(2023, 1, 1), D(2023, 12, 31)},
        {D(2024, 12, 31), 11, D(2024, 1, 1), D(2024, 12, 31)},
        {D(2024, 12, 31), 12, D(2025, 1, 1), D(2025, 12, 31)},
        // The end of a month moves into a shorter one: its first and last days.
        {D(2024, 3, 31), 7, D(2024, 2, 1), D(2024, 2, 29)},
        {D(2025, 1, 31), 9, D(2025, 2, 1), D(2025, 2, 28)},
        {D(2024, 1, 31), 7, D(2023, 12, 1), D(2023, 12, 31)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.today.toString(Qt::ISODate).toStdString() << " " << c.period);
        const auto dates = SalePeriodDates(c.period, c.today);
        // The result may be empty, so it is checked before the dates are read from it.
        ASSERT_TRUE(dates);
        EXPECT_EQ(dates->first, c.from);
        EXPECT_EQ(dates->second, c.to);
        EXPECT_EQ(SalePeriodOfDates(c.from, c.to, c.today), c.period);
    }
    // 0 is the empty item: it gives no dates, and it is what comes back for dates that fit no
    // preset. 2-31 December misses the current month by one day.
    EXPECT_FALSE(SalePeriodDates(0, D(2024, 12, 31)));
    EXPECT_EQ(SalePeriodOfDates(D(2024, 12, 2), D(2024, 12, 31), D(2024, 12, 31)), 0);

    // The frame takes the preset with its clock, and hand-edited dates show the empty item.
    now = at("2024-12-31 18:00:00");
    TfmSales &f = makeFrame();
    // The index in the box is the preset number, so 11 sets the whole of the current year.
    f.edtPeriod->setCurrentIndex(11);
    EXPECT_EQ(f.edtFromDate->date(), D(2024, 1, 1));
    EXPECT_EQ(f.edtToDate->date(), D(2024, 12, 31));
    // To is still 31 December, so moving From to the 1st makes the pair equal to the current month
    // and the box goes to 8. One day later the pair fits no preset and the box goes to 0.
    f.edtFromDate->setDate(D(2024, 12, 1));
    EXPECT_EQ(f.edtPeriod->currentIndex(), 8);
    f.edtFromDate->setDate(D(2024, 12, 2));
    EXPECT_EQ(f.edtPeriod->currentIndex(), 0);
}

TEST_F(SalesSectionTest, AnEmptyListLeavesTheTabsClosedAndTheCommandsOff)
{
    // Boris is no administrator, has no grant on a sale and is in no group, so his list is empty.
    useUser(3, false);
    TfmSales &f = makeFrame();
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(f.CanWrite);
    EXPECT_EQ(f.AddPrompt, u"Add project"_s);
    EXPECT_EQ(f.DeletePrompt, u"Delete the project?"_s);
    // Showing the tab must not open its data set, because there is no current sale whose contacts
    // could be read.
    f.pcDetail->SetActivePage(f.tsPersonInSale);
    EXPECT_FALSE(sales.cdContactInSale->isActive());
    for (QWidget *command : std::initializer_list<QWidget *>{
             f.lblCalcSaleSum, f.lblCalcSum2, f.lblCreateOrder, f.lblCreateTask, f.lblCreateNote,
             f.lblSetAgreementNumber, f.lblCreateGantt, f.btnEdit, f.btnDelete, f.btnCopy, f.btnAddContact})
        EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
}

TEST_F(SalesSectionTest, AUserWithoutWriteGrantReadsTheSaleOnly)
{
    db().exec(u"INSERT INTO xr_ContactInSale (Sale_id, Contact_id) VALUES (1, 3), (1, 5)"_s);
    // Anna may read the worker Boris, not the client.
    db().exec(u"UPDATE xr_Contact SET Phone1 = '111' WHERE id = 3; "_s);
    db().exec(u"UPDATE xr_Contact SET Phone1 = '555' WHERE id = 5"_s);
    // Anna gets a read right on Boris alone, so the two contacts of sale 1 show both outcomes in
    // one list.
    db().exec(
        u"INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (3, 2, 1, 0)"_s);
    useUser(2, false);
    TfmSales &f = makeFrame();
    ASSERT_TRUE(f.LocateSale(1));
    EXPECT_FALSE(f.CanWrite);
    // Edit stays enabled for a user who can only read, while deleting and calculating need the
    // write right.
    EXPECT_TRUE(f.btnEdit->isEnabled());
    EXPECT_FALSE(f.btnDelete->isEnabled());
    EXPECT_FALSE(f.lblCalcSaleSum->isEnabled());
    f.pcDetail->SetActivePage(f.tsPersonInSale);
    DataSet &contacts = *sales.cdContactInSale;
    ASSERT_EQ(contacts.recordCount(), 2);
    // Keyed by contact id, so the check does not depend on the order of the rows.
    std::map<int, QString> phones;
    for (int row = 0; row < 2; ++row)
        phones[contacts.valueAt(row, contacts.field(u"Contact_id"_s).index()).toInt()] =
            contacts.valueAt(row, contacts.field(u"Phone1"_s).index()).toString();
    // A contact she may not read keeps its row, and the phone is replaced by a text.
    EXPECT_EQ(phones, (std::map<int, QString>{{3, u"111"_s}, {5, u"no access"_s}}));
    EXPECT_FALSE(f.btnAddContact->isEnabled());
    EXPECT_TRUE(f.btnEditContact->isEnabled());
    // The write grant of her group opens the commands.
    grant(1, 2, QVariant(), 1);
    // Sale 1 now has two grants for Anna herself, the one from SetUp without writing and the one
    // just added. The update raises both, so the result does not depend on which row is looked at.
    db().exec(u"UPDATE xr_admSaleRight SET CanWrite = 1 WHERE Subj_id = 1"_s);
    // The grants were changed directly in the table, so the frame has to read the right again
    // before the details and commands are refreshed.
    f.UpdateWriteRight();
    f.RefreshDetails();
    EXPECT_TRUE(f.CanWrite);
    EXPECT_TRUE(f.lblCalcSaleSum->isEnabled());
    EXPECT_TRUE(f.btnAddContact->isEnabled());
}

TEST_F(SalesSectionTest, TheTasksTabListsOnlyTasksTheUserMayRead)
{
    // Tasks 1 and 2 belong to sale 1 and task 3 to sale 3, and Anna may read 1 and 3. Sale 1 must
    // therefore show her task 1 alone: 2 fails on rights, and 3 on the sale although she may read
    // it.
    db().execScript(uR"(
INSERT INTO xr_TaskState (ID, Name, Color, isFinish, isStart) VALUES (1, 'Open', 255, 0, 1);
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_Task (ID, Name, Type_id, Priority_id, TaskState_ID, Manager_ID, StartDateTime, EndDateTime, Sale_id, isTask, isAppointment)
  VALUES (1, 'Call', 1, 1, 1, 2, '2026-03-11 09:00:00', '2026-03-11 10:00:00', 1, 1, 1),
         (2, 'Visit', 1, 1, 1, 3, '2026-03-12 09:00:00', '2026-03-12 10:00:00', 1, 1, 1),
         (3, 'Other sale', 1, 1, 1, 2, '2026-03-12 09:00:00', '2026-03-12 10:00:00', 3, 1, 1);
INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (1, 2, 1, 0), (3, 2, 1, 0);
)"_s);
    for (const auto &[admin, ids] :
         {std::pair{true, std::set<int>{1, 2}}, std::pair{false, std::set<int>{1}}}) {
        useUser(admin ? 1 : 2, admin);
        TfmSales &f = makeFrame();
        ASSERT_TRUE(f.LocateSale(1));
        f.pcDetail->SetActivePage(f.tsTask);
        std::set<int> tasks;
        for (int row = 0; row < f.qrTaskBySale->recordCount(); ++row)
            tasks.insert(f.qrTaskBySale->valueAt(row, f.qrTaskBySale->field(u"Task_id"_s).index()).toInt());
        EXPECT_EQ(tasks, ids);
    }
}

TEST_F(SalesSectionTest, TheTasksTabReadsItsDatesAsDates)
{
    // The three times all differ, so a column that showed another one's value would be noticed.
    db().execScript(uR"(
INSERT INTO xr_TaskState (ID, Name, Color, isFinish, isStart) VALUES (1, 'Open', 255, 0, 1);
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_Task (ID, Name, Type_id, Priority_id, TaskState_ID, Manager_ID, StartDateTime, EndDateTime,
  CompletedDateTime, Sale_id, isTask) VALUES
  (1, 'Call', 1, 1, 1, 2, '2026-03-11 09:00:00', '2026-03-11 10:30:00', '2026-03-11 11:15:00', 1, 1);
)"_s);
    useUser(1, true);
    TfmSales &f = makeFrame();
    ASSERT_TRUE(f.LocateSale(1));
    f.pcDetail->SetActivePage(f.tsTask);
    ASSERT_EQ(f.qrTaskBySale->recordCount(), 1);
    for (const auto &[field, value] :
         {std::pair{u"StartDateTime"_s, QDateTime(QDate(2026, 3, 11), QTime(9, 0))},
          std::pair{u"EndDateTime"_s, QDateTime(QDate(2026, 3, 11), QTime(10, 30))},
          std::pair{u"CompletedDateTime"_s, QDateTime(QDate(2026, 3, 11), QTime(11, 15))}}) {
        SCOPED_TRACE(field.toStdString());
        const QVariant shown = f.qrTaskBySale->valueAt(0, f.qrTaskBySale->field(field).index());
        // The type is checked apart from the value, because a QVariant holding text can also
        // convert in toDateTime and pass the comparison below.
        EXPECT_EQ(shown.typeId(), QMetaType::QDateTime);
        EXPECT_EQ(shown.toDateTime(), value);
    }
}

TEST_F(SalesSectionTest, AnEmptyListHeadsTheTabsAsTheyWillBe)
{
    useUser(3, false);
    TfmSales &f = makeFrame();
    ASSERT_TRUE(listed().empty());
    // Pairs each tab with its grid and the first three headings expected, from left to right. No
    // sale is listed, so the headings cannot depend on loaded rows.
    const struct
    {
        TWebTabSheet *tab;
        morvane::grid::DataGrid *grid;
        QStringList first;
    } cases[] = {
        {f.tsPersonInSale, f.grdContacts, {u"Contact"_s, u"Role"_s, u"Phone"_s}},
        {f.tsProductInSale, f.grdProducts, {u"Product"_s, u"Quantity"_s, u"Currency"_s}},
        {f.tsInvoiceInSale, f.grdInvoice, {u"Invoice number"_s, u"Type"_s, u"Invoice date"_s}},
    };
    for (const auto &c : cases) {
        f.pcDetail->SetActivePage(c.tab);
        // Only the first three shown columns are compared, so a column added further right does
        // not break the test.
        EXPECT_EQ(morvane::test::ShownHeadings(*c.grid, 3), c.first) << c.grid->objectName().toStdString();
    }
}

TEST_F(SalesSectionTest, TheProductTabsNameTheQuantityAsTheLineDialogDoes)
{
    db().execScript(uR"(
INSERT INTO xr_ProductInSale (Sale_id, Product_id, Units, Price, AmountInCurrency, CurrencyRate)
  VALUES (1, 1, 3, 10, 30, 1);
)"_s);
    // The language is switched before makeFrame, so the grids are built with Russian already
    // chosen.
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
    useUser(1, true);
    TfmSales &f = makeFrame();
    ASSERT_TRUE(f.LocateSale(1));
    for (const auto &[tab, grid] :
         {std::pair{f.tsProductInSale, f.grdProducts}, std::pair{f.tsPurchaise, f.grdPurchaise}}) {
        f.pcDetail->SetActivePage(tab);
        // The column is looked up by its field, so the test does not rely on its position. A
        // negative result means the grid has no such column and stops the test before the heading
        // is read.
        const int column = grid->columnOfField(u"Units"_s);
        ASSERT_GE(column, 0) << grid->objectName().toStdString();
        EXPECT_EQ(grid->view()->model()->headerData(column, Qt::Horizontal).toString(), u"Количество"_s)
            << grid->objectName().toStdString();
    }
}
