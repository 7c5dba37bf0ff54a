/*
 * Drives the dialogs for product lines of sales and invoices through their editors and checks what
 * they compute and what gets stored. The fixture fills a small catalogue, opens the lists and the
 * lines of sale 1, and only then creates the dialog. Most tests let newLine append a row and
 * choose a product, type into the editors and read the results back from the same dataset row, so
 * computed amounts can be checked before anything is posted. Two tests go on to post the row and
 * compare the columns in the database.
 */
#include "SaleDialogFixture.h"

#include "DBEditors.h"
#include "FieldView.h"
#include "ModalResult.h"
#include "ProductLineEdit.h"
#include "WebButton.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::Money;
using sale_test::today;

namespace {

// Makes an expected amount from decimal text, so that the expectation does not pass through a
// double first.
Money m(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// Sends key events instead of calling setText, because QLineEdit emits textEdited only for changes
// made by the user.
void type(QLineEdit *editor, const QString &text)
{
    // The old text has to go first, otherwise the keys would be added to it.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
}

// Products: 1 "Pump" at 10 USD in pieces; 2 "Valve" at 0.30 RUB without a unit; 3 "Hose" with
// three price types, the second the default; 4 "Tank" at 120 RUB.
class ProductLineEditTest : public sale_test::SaleDialogTest
{
protected:
    void SetUp() override
    {
        SaleDialogTest::SetUp();
        // Hose has a base price of 5 in currency 1, while its default price type gives 4 in
        // currency 2. The sale is there for the lines to belong to.
        db().execScript(uR"(
INSERT INTO xr_Unit (id, Name, Code) VALUES (1, 'pcs', 'PCS');
INSERT INTO xr_Product (id, Name, Price, Currency_id, DefaultUnit_id) VALUES (1, 'Pump', 10, 2, 1),
  (2, 'Valve', 0.3, 1, NULL), (3, 'Hose', 5, 1, 1), (4, 'Tank', 120, 1, NULL);
INSERT INTO xr_PriceType (id, Name) VALUES (1, 'A retail'), (2, 'B dealer'), (3, 'C export');
INSERT INTO xr_ProductPrice (Currency_id, Product_id, PriceType_id, isDefault, Price) VALUES
  (1, 3, 1, 0, 7), (2, 3, 2, 1, 4), (1, 3, 3, 0, 6);
INSERT INTO xr_Sale (id, Name, StartDate, CurrencyRate, SaleType_id, AmountInCurrency) VALUES
  (1, 'Pumps', '2026-12-01 00:00:00', 1, 1, 0);
)"_s);
        for (DataSet *list : {sales.cdProduct, sales.cdProductLookup, sales.cdUnit, sales.cdSale})
            sales.Open(*list);
        // The parameter is set before Open, so that the lines are those of sale 1.
        sales.cdProductInSale->setParam(u"Sale_id"_s, 1);
        sales.Open(*sales.cdProductInSale);
        dialog = std::make_unique<TfrmProductInSaleEdit>();
        // A fixed day keeps results that depend on the date from changing with the clock.
        dialog->Today = [] { return today; };
    }
    void TearDown() override
    {
        // The dialog works on the fixture's datasets, so it goes before the base class tears down.
        // Left to the member's destructor, it would outlive that step.
        dialog.reset();
        SaleDialogTest::TearDown();
    }
    DataSet &lines() { return *sales.cdProductInSale; }
    // A new line of the product, as chosen in the product lookup of the shown dialog.
    DataSet &newLine(int product)
    {
        // The row is appended before the dialog is shown, so the dialog opens on a line in insert
        // state. It stays in that state on return: the caller posts or cancels it.
        lines().append();
        dialog->show();
        lines().field(u"Product_id"_s).setValue(product);
        // The product was set in code and not picked in the widget, so the change handler is
        // called directly.
        dialog->edtProductChange();
        return lines();
    }
    Money amount(const char *field) { return lines().field(QString::fromLatin1(field)).asMoney(); }

    std::unique_ptr<TfrmProductLineEdit> dialog;
};

} // namespace

// 3 x 10 USD at 2, 10 % off, VAT 20 %, with price steps of 0, 5 and 6.
TEST_F(ProductLineEditTest, LineAmountsWithDiscountStepAndTax)
{
    // The price is 10 x 2 = 20, less 10 % = 18; three units make 54, the tax 10.8 and the total
    // 64.8, or 21.6 a unit. A step of 5 moves 18 to 20, which gives 60, 12, 72 and 24 and shows
    // the message. 18 is already a multiple of 6, so that step changes nothing and the strip stays
    // empty.
    const struct
    {
        const char *step;
        bool percentTyped;
        const char *price, *amount, *tax, *withTax, *priceWithTax;
        QString strip;
    } cases[] = {
        {"0", true, "18", "54", "10.8", "64.8", "21.6", {}},
        {"0", false, "18", "54", "10.8", "64.8", "21.6", {}},
        {"5", true, "20", "60", "12", "72", "24", u"Выполнено округление цены"_s},
        {"6", true, "18", "54", "10.8", "64.8", "21.6", {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.step) + (k.percentTyped ? " percent" : " amount"));
        // The step is set before the line is made, so that it already applies to the first
        // calculation.
        SharedSettings.AmountDivisibleBy = m(k.step);
        DataSet &line = newLine(1);
        EXPECT_EQ(line.field(u"Unit_id"_s).asInteger(), 1);
        EXPECT_EQ(line.field(u"UnitName"_s).asString(), u"pcs"_s);
        EXPECT_EQ(line.field(u"Currency_id"_s).asInteger(), 2);
        EXPECT_EQ(amount("CurrencyRate"), m("2"));
        EXPECT_EQ(amount("PriceInCurrency"), m("10"));
        EXPECT_EQ(line.field(u"Tax_id"_s).asInteger(), 1);
        // The units come before the discount: an amount of 6 is 10 % only of the full 3 x 10 = 30.
        // Whichever of the two discount fields is typed, the other must follow.
        type(dialog->edtunits, u"3"_s);
        if (k.percentTyped)
            type(dialog->edtDiscountPercent, u"10"_s);
        else
            type(dialog->edtDiscountAmount, u"6"_s);
        // This amount is in the line's currency and before the discount; Price and the amounts
        // after it are converted at the rate and discounted.
        EXPECT_EQ(amount("AmountInCurrency"), m("30"));
        EXPECT_EQ(amount("DiscountAmount"), m("6"));
        EXPECT_EQ(amount("DiscountPercent"), m("10"));
        EXPECT_EQ(amount("Price"), m(k.price));
        EXPECT_EQ(amount("Amount"), m(k.amount));
        EXPECT_EQ(amount("TaxAmount"), m(k.tax));
        EXPECT_EQ(amount("AmountWithTax"), m(k.withTax));
        EXPECT_EQ(amount("PriceWithTax"), m(k.priceWithTax));
        EXPECT_EQ(dialog->CalcMessage(), k.strip);
        dialog->reject();
        // Drops the inserted row, so that the next case starts from a new one.
        line.cancel();
    }
}

TEST_F(ProductLineEditTest, PriceAlreadyOnATenthStepStays)
{
    // In doubles 0.3 / 0.1 is 2.9999999999999996, so a calculation in doubles could take 0.3 for a
    // price off the step and change it.
    SharedSettings.AmountDivisibleBy = m("0.1");
    DataSet &line = newLine(2);
    EXPECT_TRUE(line.field(u"Unit_id"_s).isNull());
    EXPECT_EQ(amount("Price"), m("0.3"));
    EXPECT_EQ(dialog->CalcMessage(), QString());
    // newLine has shown the dialog, so a false here speaks of the panel itself and not of a hidden
    // parent.
    EXPECT_FALSE(dialog->pnlMessage->isVisible());
}

TEST_F(ProductLineEditTest, DefaultPriceTypeIsChosenAndProposed)
{
    DataSet &line = newLine(3);
    QStringList items;
    for (int i = 0; i < dialog->edtPrices->count(); ++i)
        items << dialog->edtPrices->itemText(i);
    EXPECT_EQ(items, (QStringList{u"Базовая цена"_s, u"A retail"_s, u"B dealer"_s, u"C export"_s}));
    EXPECT_EQ(dialog->edtPrices->currentText(), u"B dealer"_s);
    // The currency comes with the chosen price: 4 in currency 2 at a rate of 2 makes 8 for the
    // single unit a new line starts with.
    EXPECT_EQ(line.field(u"Currency_id"_s).asInteger(), 2);
    EXPECT_EQ(amount("PriceInCurrency"), m("4"));
    EXPECT_EQ(amount("Amount"), m("8"));
    // Back to the base price of the catalogue.
    dialog->edtPrices->setCurrentIndex(0);
    // The button takes over the price picked in the list, and the currency returns to the
    // product's own with it.
    dialog->btnSetPrice->click();
    EXPECT_EQ(line.field(u"Currency_id"_s).asInteger(), 1);
    EXPECT_EQ(amount("PriceInCurrency"), m("5"));
}

TEST_F(ProductLineEditTest, BasePriceIncludingTheDefaultTaxIsProposedWithoutIt)
{
    // Set before the product is chosen, as the price is proposed at that moment: 120 / 1.2 = 100,
    // and the tax of 20 brings the line back to 120.
    SharedSettings.ProductPriceIncludeTax = true;
    newLine(4);
    EXPECT_EQ(amount("PriceInCurrency"), m("100"));
    EXPECT_EQ(amount("AmountWithTax"), m("120"));
}

TEST_F(ProductLineEditTest, OkAsksWhenMoreIsLoadedThanOrderedAndRefusesRateZero)
{
    DataSet &line = newLine(1);
    type(dialog->edtunits, u"3"_s);
    line.field(u"Loaded"_s).setValue(5.0);
    int answer = int(mrNo);
    // The answer is captured by reference, so assigning mrYes below changes the reply without a
    // new answerer.
    morvane::controls::setMessageBoxAnswerer([&](const auto &request) {
        boxes.push_back(request.text);
        return answer;
    });
    dialog->btnOKClick();
    EXPECT_EQ(boxes, QStringList{u"More is loaded than was ordered. Continue?"_s});
    EXPECT_TRUE(dialog->isVisible());
    answer = int(mrYes);
    dialog->btnOKClick();
    EXPECT_EQ(dialog->result(), int(mrOk));

    // The accepted dialog has closed, so it is shown again for the second check.
    dialog->show();
    boxes.clear();
    line.field(u"CurrencyRate"_s).setValue(0.0);
    dialog->btnOKClick();
    // Loaded is still 5 against 3 units, yet only this message appears: the rate is refused before
    // the question about loading is asked.
    EXPECT_EQ(boxes, QStringList{u"The rate cannot be zero."_s});
    EXPECT_TRUE(dialog->isVisible());
}

// A copy arrives in insert state with the source's tax; it gets the default one.
TEST_F(ProductLineEditTest, CopiedLineGetsTheDefaultTax)
{
    // The fields are filled before the dialog is shown and the product handler is not called, so
    // it is showing the dialog that replaces tax 2 with 1. The currency of the copy stays.
    lines().append();
    lines().field(u"Product_id"_s).setValue(1);
    lines().field(u"Tax_id"_s).setValue(2);
    lines().field(u"Currency_id"_s).setValue(2);
    dialog->show();
    EXPECT_EQ(lines().field(u"Tax_id"_s).asInteger(), 1);
    EXPECT_EQ(lines().field(u"TaxName"_s).asString(), u"VAT"_s);
    EXPECT_EQ(lines().field(u"Currency_id"_s).asInteger(), 2);
}

// The invoice twin edits the invoice's lines over the whole catalogue; a stored line holds its
// amounts at the columns' scales.
TEST_F(ProductLineEditTest, InvoiceLinesAreEditedAndStoredAtTheirScales)
{
    db().execScript(uR"(
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, Amount, Currency_id) VALUES (7, 1, '2026-12-21 00:00:00', 0, 1);
)"_s);
    // This local name hides the fixture's lines(), which are those of the sale.
    DataSet &lines = *invoices.cdProductInInvoice;
    lines.setParam(u"Invoice_id"_s, 7);
    invoices.Open(lines);
    TfrmProductInInvoiceEdit edit;
    edit.Today = [] { return today; };
    lines.append();
    edit.show();
    EXPECT_EQ(edit.dsMainEdit->dataSet(), &lines);
    EXPECT_EQ(edit.windowTitle(), u"Product in invoice"_s);
    lines.field(u"Product_id"_s).setValue(1);
    edit.edtProductChange();
    type(edit.edtPriceInCurrency, u"3.3333"_s);
    // One unit at 3.3333 and a rate of 2. The row keeps four decimals until it is posted; then
    // each column is rounded on its own, so 6.67 is stored beside 3.33 and not 2 x 3.33 = 6.66.
    EXPECT_EQ(lines.field(u"Amount"_s).asMoney(), m("6.6666"));
    edit.btnOKClick();
    ASSERT_EQ(edit.result(), int(mrOk));
    lines.post();
    EXPECT_EQ(
        db().scalar(u"SELECT printf('%d %.4f %.4f %.4f', Invoice_id, PriceInCurrency, Amount, CurrencyRate) "
                    u"FROM xr_ProductInInvoice"_s)
            .toString(),
        u"7 3.3300 6.6700 2.0000"_s);
}

// 2.5 x 333.33 RUB with VAT 20 %: the amount and the tax end in a half cent, and the dialog shows
// them as the line will be stored.
TEST_F(ProductLineEditTest, HalfCentAmountsShowAsTheyAreStored)
{
    DataSet &line = newLine(2);
    type(dialog->edtPriceInCurrency, u"333.33"_s);
    type(dialog->edtunits, u"2.5"_s);
    EXPECT_EQ(amount("Amount"), m("833.325"));
    EXPECT_EQ(amount("TaxAmount"), m("166.665"));
    // Both halves go to the even cent: 833.325 to 833.32 and 166.665 to 166.66. The total is
    // rounded from the exact sum of 999.99, so it is a cent more than the two rounded parts
    // together.
    EXPECT_EQ(dialog->edtAmountInCurrency->text(), u"833.32"_s);
    EXPECT_EQ(dialog->edtAmount->text(), u"833.32"_s);
    EXPECT_EQ(dialog->edtTaxAmount->text(), u"166.66"_s);
    EXPECT_EQ(dialog->edtAmountWithTax->text(), u"999.99"_s);
    dialog->btnOKClick();
    ASSERT_EQ(dialog->result(), int(mrOk));
    line.post();
    EXPECT_EQ(db().scalar(u"SELECT printf('%.2f %.2f %.2f %.2f', AmountInCurrency, Amount, TaxAmount, "
                          u"AmountWithTax) FROM xr_ProductInSale"_s)
                  .toString(),
              u"833.32 833.32 166.66 999.99"_s);
}
