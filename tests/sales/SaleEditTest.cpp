/*
 * Drives the sale dialog on the database of the shared fixture. The dialog and the tests work on
 * the same current row of cdSale: a test types into an editor, or sets a field and calls the
 * change handler, and then reads the row back. Texts of message boxes collect in boxes, which a
 * test clears before the step it wants to check. The last two tests open modal windows, so their
 * actions are scheduled before the call that blocks.
 */
#include "SaleDialogFixture.h"

#include "AddInfoInnerFrame.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "FieldView.h"
#include "ModalResult.h"
#include "SaleEdit.h"
#include "SalesDict.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "WebButton.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::Money;
using sale_test::today;

namespace {

Money m(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// Replaces the editor's text key by key, as the user types it.
void type(QLineEdit *editor, const QString &text)
{
    editor->selectAll();
    // Backspace on the selected text empties the editor, so an empty text can be "typed" as well;
    // the missing rate case relies on that.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
}

// Owns one dialog per test, built over the data modules that the base fixture creates and
// publishes through the global pointers.
class SaleEditTest : public sale_test::SaleDialogTest
{
protected:
    void SetUp() override
    {
        // The base goes first: it prepares the database, the global data module pointers and the
        // reference rows used below.
        SaleDialogTest::SetUp();
        // newSale() appends to this dataset, so it has to be open by then.
        sales.Open(*sales.cdSale);
        dialog = std::make_unique<TfrmSaleEdit>(nullptr, &db());
        // Fixes the date before the dialog is shown. The fixture's only currency rate covers
        // December 2026, so with the real date the rate lookup and the expected dates would change
        // from day to day.
        dialog->Today = [] { return today; };
    }
    void TearDown() override
    {
        // The dialog must go while the data modules are still published and the database is there;
        // left to the destructor of the fixture, it would outlive both.
        dialog.reset();
        SaleDialogTest::TearDown();
    }
    // A new sale in the dialog, shown.
    DataSet &newSale()
    {
        // This is the shared dataset, not a copy. A test that calls newSale() twice has to cancel
        // the first row before the second append.
        DataSet &sale = *sales.cdSale;
        sale.append();
        sale.field(u"Name"_s).setValue(u"Pumps"_s);
        sale.field(u"SaleType_id"_s).setValue(1);
        dialog->show();
        return sale;
    }
    Money amount(const char *field) const
    {
        // Reads the row in memory, which may hold more decimals than the table does until the row
        // is posted.
        return sales.cdSale->field(QString::fromLatin1(field)).asMoney();
    }
    void storeSale(int company, const QVariant &state)
    {
        // Writes straight to the table, past cdSale, so an open dataset has to be opened again to
        // show the row. An invalid QVariant as the state stores NULL.
        db().exec(
            u"INSERT INTO xr_Sale (Name, Company_id, StartDate, CurrencyRate, SaleType_id, SaleState_id, "
            u"AmountInCurrency) VALUES ('s', :c, '2026-01-01 00:00:00', 1, 1, :s, 0)"_s,
            {{u"c"_s, company}, {u"s"_s, state}});
    }

    std::unique_ptr<TfrmSaleEdit> dialog;
};

} // namespace

TEST_F(SaleEditTest, NewSaleStartsWithTheUserTheStartStateAndTheBaseCurrency)
{
    DataSet &sale = newSale();
    EXPECT_EQ(sale.field(u"Responsible_id"_s).asInteger(), 1);
    // State 1 is the fixture's row marked IsStart, and 255 is the colour of that row; currency 1
    // is the one marked isDefault.
    EXPECT_EQ(sale.field(u"SaleState_id"_s).asInteger(), 1);
    EXPECT_EQ(sale.field(u"color"_s).asInteger(), 255);
    EXPECT_EQ(sale.field(u"Currency_id"_s).asInteger(), 1);
    EXPECT_EQ(sale.field(u"CurrencyName"_s).asString(), u"RUB"_s);
    EXPECT_EQ(amount("CurrencyRate"), m("1"));
    EXPECT_EQ(sale.field(u"StartDate"_s).asDateTime().date(), today);
    EXPECT_EQ(sale.field(u"CloseByDate"_s).asDateTime().date(), today);
    EXPECT_TRUE(sale.field(u"ActualCloseDate"_s).isNull());
    EXPECT_TRUE(dialog->DialogActive);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The discount typed as percent or as amount; the other one follows and the amounts agree.
TEST_F(SaleEditTest, DiscountTypedEitherWayGivesTheSameAmounts)
{
    // Both rows describe one discount of a gross 1000 x 30 = 30000: 10 % of it is 3000, and 3000
    // is 10 % of it. The amounts checked below are therefore the same.
    const struct
    {
        const char *what;
        bool percent;
        const char *typed;
        const char *derivedField, *derived;
    } cases[] = {
        {"percent", true, "10", "DiscountAmount", "3000"},
        {"amount", false, "3000", "DiscountPercent", "10"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        DataSet &sale = newSale();
        // Tax 1 is the 20 % row, giving 5400 on 27000. It is set on the field directly, before the
        // typing that makes the dialog calculate.
        sale.field(u"Tax_id"_s).setValue(1);
        type(dialog->edtCurrencyRate, u"30"_s);
        // QLineEdit sends this signal on Enter or on loss of focus. Key clicks alone cause
        // neither, so the test sends it.
        emit dialog->edtCurrencyRate->editingFinished();
        type(dialog->edtAmountInCurrency, u"1000"_s);
        type(k.percent ? dialog->edtDiscountPercent : dialog->edtDiscountAmount,
             QString::fromLatin1(k.typed));
        EXPECT_EQ(dialog->DiscountByPercent, k.percent);
        EXPECT_EQ(amount(k.derivedField), m(k.derived));
        EXPECT_EQ(amount("Amount"), m("27000"));
        EXPECT_EQ(amount("TaxAmount"), m("5400"));
        EXPECT_EQ(amount("AmountWithTax"), m("32400"));
        EXPECT_EQ(dialog->edtAmountWithTax->text(), u"32400.00"_s);
        EXPECT_EQ(dialog->CalcMessage(), QString());
        dialog->reject();
        // The row was never posted. Without the cancel the next pass would append while this one
        // is still being edited.
        sale.cancel();
    }
}

// 1.05 x 1.025 = 1.07625: the row holds it at four decimals, halves to even; the file holds the
// column's two.
TEST_F(SaleEditTest, AmountIsRoundedOnceAndStoredAtItsScale)
{
    DataSet &sale = newSale();
    type(dialog->edtCurrencyRate, u"1.025"_s);
    emit dialog->edtCurrencyRate->editingFinished();
    type(dialog->edtAmountInCurrency, u"1.05"_s);
    EXPECT_EQ(amount("Amount"), m("1.0762"));
    EXPECT_EQ(amount("AmountWithTax"), m("1.0762"));
    dialog->btnOKClick();
    EXPECT_EQ(dialog->result(), int(mrOk));
    sale.post();
    // Read with four decimals to show what the file really holds: 1.0762 became 1.08, while the
    // rate kept its third decimal.
    EXPECT_EQ(db().scalar(u"SELECT printf('%.4f %.4f', Amount, CurrencyRate) FROM xr_Sale"_s).toString(),
              u"1.0800 1.0250"_s);
    // After the post the row in memory agrees with the stored value and no longer holds 1.0762.
    EXPECT_EQ(amount("Amount"), m("1.08"));
}

TEST_F(SaleEditTest, MissingOrNonPositiveRateShowsTheStripAndKeepsTheAmounts)
{
    newSale();
    type(dialog->edtCurrencyRate, u"30"_s);
    emit dialog->edtCurrencyRate->editingFinished();
    type(dialog->edtAmountInCurrency, u"1000"_s);
    // The starting value that the bad rates must leave alone; without it the checks in the loop
    // would prove nothing.
    ASSERT_EQ(amount("Amount"), m("30000"));
    const struct
    {
        const char *rate;
        QString strip;
    } cases[] = {
        {"0", u"Значение поля \"Курс\" дожно быть больше 0."_s},
        {"", u"Необходимо ввести значение поля \"Курс\"."_s},
    };
    // Zero and empty are told apart by the strip, yet both keep the 30000 of the last valid rate.
    for (const auto &k : cases) {
        type(dialog->edtCurrencyRate, QString::fromLatin1(k.rate));
        emit dialog->edtCurrencyRate->editingFinished();
        EXPECT_EQ(dialog->CalcMessage(), k.strip);
        EXPECT_TRUE(dialog->pnlMessage->isVisible());
        EXPECT_EQ(dialog->lblMessage->text(), u"  "_s + k.strip);
        EXPECT_EQ(amount("Amount"), m("30000"));
    }
    // A valid rate takes the strip away and calculates again: 1000 x 2 = 2000.
    type(dialog->edtCurrencyRate, u"2"_s);
    emit dialog->edtCurrencyRate->editingFinished();
    EXPECT_FALSE(dialog->pnlMessage->isVisible());
    EXPECT_EQ(amount("Amount"), m("2000"));
}

TEST_F(SaleEditTest, FinishingStateClosesTheSaleTodayAndAnOpenOneReopensIt)
{
    DataSet &sale = newSale();
    // A value other than 100, so that the jump made by the finishing state can be seen.
    sale.field(u"Probability"_s).setValue(40);
    sale.field(u"SaleState_id"_s).setValue(2);
    // Setting the field does not stand in for the user's choice in the combo box, so the handler
    // is called explicitly.
    dialog->edtSaleStateChange();
    EXPECT_EQ(sale.field(u"ActualCloseDate"_s).asDateTime().date(), today);
    EXPECT_EQ(sale.field(u"Probability"_s).asInteger(), 100);
    EXPECT_EQ(sale.field(u"color"_s).asInteger(), 65280);
    EXPECT_EQ(dialog->edtActualCloseDate->text(), u"21.12.2026"_s);
    sale.field(u"SaleState_id"_s).setValue(1);
    dialog->edtSaleStateChange();
    EXPECT_TRUE(sale.field(u"ActualCloseDate"_s).isNull());
    // Reopening clears the close date and changes the colour, but the former 40 does not come
    // back.
    EXPECT_EQ(sale.field(u"Probability"_s).asInteger(), 100);
    EXPECT_EQ(sale.field(u"color"_s).asInteger(), 255);
}

TEST_F(SaleEditTest, CompanyWithSalesShowsOneLinePerStateWithItsCount)
{
    storeSale(1, 2);
    storeSale(1, 2);
    storeSale(1, 3);
    storeSale(1, QVariant()); // no state: not counted
    storeSale(2, 1);          // another company
    DataSet &sale = newSale();
    boxes.clear();
    dialog->edtCompanyChange(); // no company: nothing to say
    EXPECT_TRUE(boxes.isEmpty());
    sale.field(u"Company_id"_s).setValue(1);
    dialog->edtCompanyChange();
    ASSERT_EQ(boxes.size(), 1);
    // Lost (id 3) comes before Won (id 2), so the lines are not in id order. The new sale itself
    // is in the Open state but not stored, and no Open line appears.
    EXPECT_EQ(boxes[0], u"This company already has projects:\nLost \t1\nWon \t2"_s);
}

TEST_F(SaleEditTest, PlannedCloseBeforeTheStartRefusesOk)
{
    DataSet &sale = newSale();
    // The start date was preset to today, so yesterday is the nearest date that must be refused.
    sale.field(u"CloseByDate"_s).setValue(QDateTime(today.addDays(-1), QTime(0, 0)));
    boxes.clear();
    dialog->btnOKClick();
    EXPECT_EQ(boxes, QStringList{u"The planned close of the project cannot be before its start."_s});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), int(mrOk));
    // The same day as the start is accepted: only an earlier one is refused.
    sale.field(u"CloseByDate"_s).setValue(QDateTime(today, QTime(0, 0)));
    dialog->btnOKClick();
    EXPECT_EQ(dialog->result(), int(mrOk));
}

TEST_F(SaleEditTest, CurrencyWithoutARateForTodayWarnsAndTakesRateOne)
{
    DataSet &sale = newSale();
    type(dialog->edtAmountInCurrency, u"100"_s);
    // USD has a rate of 2 for a period that contains today, so 100 becomes 200.
    sale.field(u"Currency_id"_s).setValue(2);
    dialog->edtCurrencyChange();
    EXPECT_EQ(amount("CurrencyRate"), m("2"));
    EXPECT_EQ(amount("Amount"), m("200"));
    boxes.clear();
    // The combo box is moved along with the field, as when a user picks EUR; the warning quotes
    // that name.
    dialog->edtCurrency->setCurrentIndex(dialog->edtCurrency->findText(u"EUR"_s));
    sale.field(u"Currency_id"_s).setValue(3);
    dialog->edtCurrencyChange();
    EXPECT_EQ(boxes,
              QStringList{u"There is no rate of the currency \"EUR\" for today. The rate is set to 1."_s});
    EXPECT_EQ(amount("CurrencyRate"), m("1"));
    // The fallback rate is applied to the amounts as well: 100 x 1.
    EXPECT_EQ(amount("Amount"), m("100"));
}

// Opened by the section without a write grant: nothing can be changed, not even the additional
// fields, and nothing is recalculated.
TEST_F(SaleEditTest, ReadOnlyDialogDisablesEveryEditor)
{
    db().exec(
        u"INSERT INTO xr_AddInfoType (Code, Name, DataType, FieldDataType) VALUES ('DEPTH', 'Depth', 3, 1)"_s);
    // Ties the additional field to sale type 1, the type of the stored sale, so that the dialog
    // has an additional editor to check. identity() supplies the id of the row inserted just
    // before.
    db().exec(u"INSERT INTO xr_AddInfoSaleType (AddInfoType_id, SubjType_id) VALUES (:t, 1)"_s,
              {{u"t"_s, db().identity()}});
    storeSale(1, 1);
    // Loads the sale that storeSale() wrote past the dataset.
    sales.Open(*sales.cdSale);
    morvane::grid::DataGrid grid;
    grid.setDataSet(sales.cdSale);
    // Set by the callback. If the dialog never appeared, its expectations would not run and the
    // test would pass without checking anything.
    bool checked = false;
    // Has to be scheduled first, because EditGridRecord blocks until the dialog closes.
    sale_test::whenShown<TfrmSaleEdit>([&](TfrmSaleEdit &shown) {
        const QList<QWidget *> editors = {shown.edtName,
                                          shown.edtAgreementNumber,
                                          shown.edtCompany,
                                          shown.btnCompany,
                                          shown.edtSaleState,
                                          shown.edtStartDate,
                                          shown.edtProbability,
                                          shown.edtCurrency,
                                          shown.edtCurrencyRate,
                                          shown.edtAmountInCurrency,
                                          shown.edtDiscountPercent,
                                          shown.edtDiscountAmount,
                                          shown.edtTax,
                                          shown.btnTax};
        for (QWidget *editor : editors)
            EXPECT_FALSE(editor->isEnabled()) << editor->objectName().toStdString();
        EXPECT_FALSE(shown.btnOK->isEnabled());
        EXPECT_FALSE(shown.btnRecalc->isEnabled());
        // A loop over an empty list would pass unnoticed.
        ASSERT_FALSE(shown.AddInfo->editors().isEmpty());
        for (QWidget *editor : shown.AddInfo->editors())
            EXPECT_FALSE(editor->isEnabled());
        checked = true;
        // Closes the dialog and so lets EditGridRecord return, with false.
        shown.reject();
    });
    EXPECT_FALSE(EditGridRecord(dialog.get(), u"msgEditProject"_s, &grid, {}, true));
    EXPECT_TRUE(checked);
}

// The picker's Add... goes through the sales section (a double here) and leaves the new sale
// picked; while the sale dialog is on screen it is off.
TEST_F(SaleEditTest, SalesPickerAddsThroughTheSectionAndPicksTheNewSale)
{
    RegisterSalesPicker();
    storeSale(1, 1);
    int added = 0;
    // Stored outside the test object, while the lambda refers to locals of this test; hence the
    // reset at the end.
    TdictSales::NewSaleInSection() = [&] {
        DataSet &sale = *sales.cdSale;
        sale.append();
        sale.field(u"Name"_s).setValue(u"Added"_s);
        sale.field(u"SaleType_id"_s).setValue(1);
        sale.field(u"Responsible_id"_s).setValue(1);
        sale.field(u"CurrencyRate"_s).setValue(1.0);
        // Posted here so that the sale has an id the picker can find and return.
        sale.post();
        ++added;
        return true;
    };
    // Schedules the given action and a click on OK, then opens the picker, which blocks until that
    // click. The result is the id picked.
    const auto pick = [](std::function<void(TdictSales &)> act) {
        sale_test::whenShown<TdictSales>([act](TdictSales &picker) {
            act(picker);
            picker.btnOK->click();
        });
        return PickDictionaryRecord(24, nullptr, {}, {}, true, false, true, 0);
    };
    bool offered = false;
    const int picked = pick([&](TdictSales &picker) {
        offered = picker.btnNew->isEnabled();
        EXPECT_FALSE(picker.btnEdit->isVisible());
        picker.btnNew->click();
    });
    EXPECT_TRUE(offered);
    EXPECT_EQ(added, 1);
    // The test selects no row itself, so the id of the added sale shows that the picker moved to
    // it.
    EXPECT_EQ(picked, db().scalar(u"SELECT id FROM xr_Sale WHERE Name = 'Added'"_s).toInt());

    // The first pick ran with this dialog hidden; now it is visible, and the Add button must be
    // off.
    dialog->show();
    pick([&](TdictSales &picker) { offered = picker.btnNew->isEnabled(); });
    EXPECT_FALSE(offered);
    dialog->reject();
    TdictSales::NewSaleInSection() = nullptr;
    // Registrations are global and would otherwise carry over into later tests.
    ClearDictionaryRegistrations();
}
