/*
 * Tests the invoice edit dialog through the dataset row it edits: the values a new or copied
 * invoice starts with, what a final state or a linked sale fills in, and which input the OK button
 * refuses. The fixture opens the look-up lists and the invoice list, then builds one dialog for
 * each test. A test usually puts the row into insert or edit state, shows the dialog, acts on it
 * and reads the same row back. Message box texts collect in boxes, so a refusal is checked by its
 * wording. Closing the dialog and cancelling the row leaves the list ready for the next case.
 */
#include "SaleDialogFixture.h"

#include "DBEditors.h"
#include "DataGrid.h"
#include "InvoiceEdit.h"
#include "ListRoutines.h"
#include "ModalResult.h"
#include "ServiceRoutinesGrid.h"

#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::Money;
using sale_test::today;

namespace {

// Invoice 1 "A-1" of Acme, 100 RUB, unpaid; Globex (2) is the user's company.
class InvoiceEditTest : public sale_test::SaleDialogTest
{
protected:
    void SetUp() override
    {
        SaleDialogTest::SetUp();
        // A global that outlives the test, so TearDown sets it back to an empty value. The
        // supplier default is expected to follow it.
        CurrentUserCompanyId = 2;
        // The rows are chosen so that a default differs from simply taking the first id: the start
        // state is 2, and "Cash" (2) sorts before "Transfer" (1). The sale likewise has two
        // different amounts, 10 in currency and 1234.5 with tax, to show which one is taken.
        db().execScript(uR"(
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoicePaymentType (id, Name) VALUES (1, 'Transfer'), (2, 'Cash');
INSERT INTO xr_InvoiceState (id, Name, IsStart, IsFinish, Color) VALUES (1, 'New', 0, 0, 1), (2, 'Issued', 1, 0, 2), (3, 'Paid', 0, 1, 3);
INSERT INTO xr_Sale (id, Name, Company_id, Currency_id, StartDate, CurrencyRate, SaleType_id, AmountInCurrency, AmountWithTax)
  VALUES (1, 'Pumps', 2, 2, '2026-01-01 00:00:00', 1, 1, 10, 1234.5);
INSERT INTO xr_InvoiceInSale (id, InvoiceNumber, InvoiceType_id, InvoiceDate, Amount, PaymentAmount, Currency_id, Company_id,
  SupplierCompany_id, Responsible_id, InvoicePaymentType_id) VALUES (1, 'A-1', 1, '2026-12-01 00:00:00', 100, 0, 1, 1, 2, 1, 1);
)"_s);
        for (DataSet *list : {invoices.cdInvoiceState, invoices.cdInvoicePaymentType})
            invoices.Open(*list);
        sales.Open(*sales.cdInvoiceType);
        DataSet &list = *invoices.cdInvoiceInSale;
        // The base statement is used as it is, without period or rights conditions, so no
        // parameters are set before opening.
        list.setSql(invoices.InvoiceListBaseSql);
        invoices.Open(list);
        dialog = std::make_unique<TfrmInvoiceEdit>(nullptr, &db());
        // Pins the dialog's clock to the fixture's date; the default invoice date and the filled
        // payment date are compared with that same constant.
        dialog->Today = [] { return today; };
    }
    void TearDown() override
    {
        // The dialog was given a pointer to the database, so it goes before the base class tears
        // its part down.
        dialog.reset();
        CurrentUserCompanyId = QVariant();
        SaleDialogTest::TearDown();
    }
    DataSet &row() { return *invoices.cdInvoiceInSale; }
    // Leaves the row in insert state with the dialog open. The row is appended first because the
    // dialog works on the current row; the caller has to close the dialog and cancel the row.
    DataSet &shownNew()
    {
        row().append();
        dialog->show();
        return row();
    }

    std::unique_ptr<TfrmInvoiceEdit> dialog;
};

TEST_F(InvoiceEditTest, ANewInvoiceStartsWithTheDefaults)
{
    DataSet &ds = shownNew();
    EXPECT_EQ(ds.field(u"InvoiceDate"_s).asDateTime().date(), today);
    EXPECT_EQ(ds.field(u"Amount"_s).asMoney(), Money());
    EXPECT_EQ(ds.field(u"PaymentAmount"_s).asMoney(), Money());
    EXPECT_EQ(ds.field(u"Currency_id"_s).asInteger(), 1);
    EXPECT_EQ(ds.field(u"CurrencyName"_s).asString(), u"RUB"_s);
    EXPECT_EQ(ds.field(u"InvoiceState_id"_s).asInteger(), 2);
    EXPECT_EQ(ds.field(u"StateName"_s).asString(), u"Issued"_s);
    EXPECT_EQ(ds.field(u"Responsible_id"_s).asInteger(), 1);
    EXPECT_EQ(ds.field(u"SupplierCompany_id"_s).asInteger(), 2);
    EXPECT_EQ(ds.field(u"SupplierName"_s).asString(), u"Globex"_s);
    // The payment types are read by name: "Cash" comes first.
    EXPECT_EQ(ds.field(u"InvoicePaymentType_id"_s).asInteger(), 2);
    EXPECT_EQ(ds.field(u"InvoiceType_id"_s).asInteger(), 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    dialog->reject();
    ds.cancel();
}

// Choosing a state with IsFinish set completes the payment from today's date and the invoice
// amount, but keeps what the user has already entered.
TEST_F(InvoiceEditTest, AFinalStateFillsAnEmptyPaymentOnly)
{
    struct Case
    {
        QVariant paymentDate, paid;
        QDate expectedDate;
        const char *expectedPaid;
    };
    // With no date and 0 paid, the row gets today and the full 100. With 5 December and 40 paid,
    // both stay, so a partial payment is not raised to 100.
    const Case cases[] = {
        {{}, 0.0, today, "100"},
        {QDateTime(QDate(2026, 12, 5), {}), 40.0, QDate(2026, 12, 5), "40"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(row().locate(u"id"_s, 1));
        row().edit();
        row().field(u"PaymentDate"_s).setValue(c.paymentDate);
        row().field(u"PaymentAmount"_s).setValue(c.paid);
        dialog->show();
        dialog->edtInvoiceState->setCurrentIndex(dialog->edtInvoiceState->findText(u"Paid"_s));
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
        // sent by hand to run the dialog's handler.
        emit dialog->edtInvoiceState->activated(dialog->edtInvoiceState->currentIndex());
        EXPECT_EQ(row().field(u"InvoiceState_id"_s).asInteger(), 3);
        EXPECT_EQ(row().field(u"StateName"_s).asString(), u"Paid"_s);
        EXPECT_EQ(row().field(u"PaymentDate"_s).asDateTime().date(), c.expectedDate);
        EXPECT_EQ(row().field(u"PaymentAmount"_s).asMoney(),
                  Money::fromString(QString::fromLatin1(c.expectedPaid)));
        // IsFinish and Color belong to the state, not the invoice; they must change in the row
        // together with the state id, here to the values of state 3.
        EXPECT_EQ(row().field(u"IsFinish"_s).asInteger(), 1);
        EXPECT_EQ(row().field(u"Color"_s).asInteger(), 3);
        dialog->reject();
        row().cancel();
    }
}

// A copy keeps the payer and the amount of its source, while the supplier and payment type are set
// afresh and the number is left empty.
TEST_F(InvoiceEditTest, ACopyHasNoNumberAndTheCurrentDefaults)
{
    // The source had supplier 2, the same as the default. Changing it to 1 makes a copied value
    // distinguishable from a default one; the refresh below brings the change into the open list.
    db().exec(
        u"UPDATE xr_InvoiceInSale SET SupplierCompany_id = 1, InvoicePaymentType_id = 1 WHERE id = 1"_s);
    row().refresh();
    morvane::grid::DataGrid grid;
    grid.setDataSet(&row());
    ASSERT_TRUE(row().locate(u"id"_s, 1));
    // Registered before the copy starts, because the checks must run while the dialog is open and
    // the copied row is still being edited. Rejecting then lets CopyGridRecord return.
    sale_test::whenShown<TfrmInvoiceEdit>([this](TfrmInvoiceEdit &shown) {
        EXPECT_TRUE(row().field(u"InvoiceNumber"_s).isNull());
        EXPECT_EQ(row().field(u"Company_id"_s).asInteger(), 1);
        EXPECT_EQ(row().field(u"Amount"_s).asMoney(), Money::fromInt(100));
        EXPECT_EQ(row().field(u"SupplierCompany_id"_s).asInteger(), 2);
        EXPECT_EQ(row().field(u"InvoicePaymentType_id"_s).asInteger(), 2);
        shown.reject();
    });
    // The dialog was rejected, so the copy reports false.
    EXPECT_FALSE(CopyGridRecord(dialog.get(), u"Copy"_s, &grid, {}, false, true));
}

TEST_F(InvoiceEditTest, UniqueNumbersAreCheckedOnlyWhenChanged)
{
    SharedSettings.InvoiceNumberUnique = true;
    struct Case
    {
        bool isNew;
        QString number;
        bool accepted;
    };
    // Keeping A-1 on invoice 1 is no clash with itself. A-2 is accepted twice because the edit
    // that used it is cancelled, never stored. A new A-1 meets the stored invoice, and a blank or
    // missing number is refused as well.
    const Case cases[] = {
        {false, u"A-1"_s, true}, {false, u"A-2"_s, true}, {true, u"A-2"_s, true},
        {true, u"A-1"_s, false}, {true, u"  "_s, false},  {false, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number.toStdString() + (c.isNew ? " new" : " edited"));
        boxes.clear();
        if (c.isNew) {
            shownNew();
            // The payer has no default, and without one OK would be refused for a reason other
            // than the number.
            row().field(u"Company_id"_s).setValue(1);
        } else {
            ASSERT_TRUE(row().locate(u"id"_s, 1));
            row().edit();
            dialog->show();
        }
        // A null string becomes a NULL field, while the two spaces stay as text, so both kinds of
        // blank number are tried.
        row().field(u"InvoiceNumber"_s).setValue(c.number.isNull() ? QVariant() : QVariant(c.number));
        dialog->btnOKClick();
        EXPECT_EQ(dialog->result() == mrOk, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(boxes, QStringList{u"An invoice numbered \""_s + c.number + u"\" already exists."_s});
        }
        dialog->reject();
        row().cancel();
        // The same dialog serves the next case, which must not begin with an mrOk left from this
        // one.
        dialog->setResult(0);
    }
}

// The defaults leave only the payer to be entered, so pressing OK at once gives exactly one
// message and does not accept the dialog.
TEST_F(InvoiceEditTest, APayerIsNeeded)
{
    DataSet &ds = shownNew();
    dialog->btnOKClick();
    EXPECT_NE(dialog->result(), mrOk);
    EXPECT_EQ(boxes.size(), 1);
    dialog->reject();
    ds.cancel();
}

// One field is cleared at a time and the message must use its caption. Currency_id and
// CurrencyName share the caption "Currency", so the user sees no difference between the id and its
// name.
TEST_F(InvoiceEditTest, ARequiredFieldLeftEmptyIsNamedAsTheUserKnowsIt)
{
    const struct
    {
        const char16_t *field;
        const char16_t *box;
    } cases[] = {
        {u"InvoiceDate", u"Please fill in the field \"Invoice date\"."},
        {u"InvoiceType_id", u"Please fill in the field \"Type\"."},
        {u"Amount", u"Please fill in the field \"Amount\"."},
        {u"Currency_id", u"Please fill in the field \"Currency\"."},
        {u"CurrencyName", u"Please fill in the field \"Currency\"."},
        {u"SupplierCompany_id", u"Please fill in the field \"Supplier\"."},
        {u"Responsible_id", u"Please fill in the field \"Responsible person\"."},
        {u"InvoicePaymentType_id", u"Please fill in the field \"Payment type\"."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.field).toStdString());
        DataSet &ds = shownNew();
        // With the payer filled in, the cleared field is the only one missing and a single box is
        // expected.
        ds.field(u"Company_id"_s).setValue(1);
        ds.field(QString::fromUtf16(c.field)).clear();
        boxes.clear();
        EXPECT_FALSE(CheckRequiredFields(ds));
        EXPECT_EQ(boxes, QStringList{QString::fromUtf16(c.box)});
        dialog->reject();
        ds.cancel();
    }
}

// The answer decides whether the sale's values overwrite the invoice; the link to the sale stays
// in either case.
TEST_F(InvoiceEditTest, ASaleFillsTheInvoiceWhenTheUserAgrees)
{
    for (const int answer : {int(mrNo), int(mrYes)}) {
        morvane::controls::setMessageBoxAnswerer([answer](const auto &) { return answer; });
        DataSet &ds = shownNew();
        ds.field(u"Sale_id"_s).setValue(1);
        dialog->FillFromSale();
        EXPECT_EQ(ds.field(u"Sale_id"_s).asInteger(), 1);
        if (answer == mrYes) {
            // The amount comes from the sale's total with tax, 1234.5, not from its 10 in
            // currency. The display names must change along with the ids, or the form would show
            // the old currency beside the new one.
            EXPECT_EQ(ds.field(u"Amount"_s).asMoney(), Money::fromString(u"1234.5"));
            EXPECT_EQ(ds.field(u"Currency_id"_s).asInteger(), 2);
            EXPECT_EQ(ds.field(u"CurrencyName"_s).asString(), u"USD"_s);
            EXPECT_EQ(ds.field(u"Company_id"_s).asInteger(), 2);
            EXPECT_EQ(ds.field(u"CompanyName"_s).asString(), u"Globex"_s);
            EXPECT_EQ(ds.field(u"SaleName"_s).asString(), u"Pumps"_s);
        } else {
            // After a "no" the defaults remain: zero amount and currency 1.
            EXPECT_EQ(ds.field(u"Amount"_s).asMoney(), Money());
            EXPECT_EQ(ds.field(u"Currency_id"_s).asInteger(), 1);
        }
        dialog->reject();
        ds.cancel();
    }
}

} // namespace
