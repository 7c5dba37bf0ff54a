// The commands of the sales section: sums from product lines and orders, an order from the
// plan, a task, a note, the agreement number, the notification mail and the report parameters.
#include "SalesSectionFixture.h"

#include "Connection.h"
#include "LocalizedDialogs.h"
#include "MailComposer.h"
#include "WebLabel.h"
#include "WebPageControl.h"

#include <QLocale>

using namespace sales_test;

namespace {

// Records what it is asked to send and answers with a message id.
class TComposerDouble : public morvane::core::MailComposer
{
public:
    // Reports an account as present, so the command goes on to compose the message.
    bool CheckDefaultAccount() override { return true; }
    qint64 ComposeMessage(const QString &recipients, const QString &subject, const QString &, const QString &,
                          const morvane::core::MacroValues &, const QStringList &, bool edit,
                          bool modal) override
    {
        // Keeps recipients and subject on one line; the "edit" mark is added only when the message
        // is opened for editing and modally.
        sent << recipients + u" | "_s + subject + (edit && modal ? u" | edit"_s : QString());
        return answer;
    }
    qint64 ComposeTemplateMessage(const QString &, const QString &, qint64,
                                  const morvane::core::MacroValues &, const QStringList &, bool,
                                  bool) override
    {
        return -1;
    }
    QStringList sent;
    // Returned as the id of the message. A test sets -1 to play a message that was not stored.
    qint64 answer = 77;
};

} // namespace

class SalesCommandsTest : public SalesSectionTest
{
protected:
    void SetUp() override
    {
        SalesSectionTest::SetUp();
        // Keeps the numbers in the message texts independent of the regional settings of the
        // machine.
        QLocale::setDefault(QLocale::c());
        db().execScript(uR"(
UPDATE xr_Contact SET EMailAddress1 = 'admin@firm.test' WHERE id = 1;
)"_s);
    }
    void TearDown() override
    {
        // The composer double is a local of the test that registers it, so the global pointer must
        // not outlive that test.
        morvane::core::SetMailComposer(nullptr);
        SalesSectionTest::TearDown();
    }
    // A plan line of the sale: amount, in currency, with tax, tax, discount, currency, tax, rate.
    void addLine(const char *table, int owner, const char *amount, const char *inCurrency,
                 const char *withTax, const char *tax, const char *discount, const QVariant &currency,
                 int taxId = 1, const char *rate = "1")
    {
        // Plan lines belong to a sale and order lines to an invoice, so the table name decides the
        // owner column. Units and price are the same for every line and need not agree with the
        // amounts passed in: the sums must come from the stored amounts.
        const bool plan = QString::fromLatin1(table) == u"xr_ProductInSale"_s;
        db().exec(u"INSERT INTO "_s + QString::fromLatin1(table) +
                      (plan ? u" (Sale_id"_s : u" (Invoice_id"_s) +
                      u", Product_id, Units, Price, Amount, AmountInCurrency, AmountWithTax, TaxAmount, "
                      u"DiscountAmount, Currency_id, Tax_id, CurrencyRate, Unit_id, SerialNumber) VALUES "
                      u"(:o, 1, 2, "
                      u"10, :a, :c, :w, :t, :d, :cur, :tax, :r, 1, 'SN-1')"_s,
                  {{u"o"_s, owner},
                   {u"a"_s, QString::fromLatin1(amount).toDouble()},
                   {u"c"_s, QString::fromLatin1(inCurrency).toDouble()},
                   {u"w"_s, QString::fromLatin1(withTax).toDouble()},
                   {u"t"_s, QString::fromLatin1(tax).toDouble()},
                   {u"d"_s, QString::fromLatin1(discount).toDouble()},
                   {u"cur"_s, currency},
                   {u"tax"_s, taxId},
                   {u"r"_s, QString::fromLatin1(rate).toDouble()}});
    }
    // Reads the table and not the dataset, so it shows what was really stored. NULL comes back as
    // an empty string.
    QString saleValue(const char *column, int sale = 1)
    {
        return db()
            .scalar(u"SELECT "_s + QString::fromLatin1(column) + u" FROM xr_Sale WHERE id = :id"_s,
                    {{u"id"_s, sale}})
            .toString();
    }
};

TEST_F(SalesCommandsTest, PlanSumsNeedOneCurrencyTaxAndRate)
{
    // Apart from the case with no lines, each case has two lines that differ in exactly one of
    // currency, tax and rate. A missing currency counts as a different one.
    struct Case
    {
        const char *name;
        std::function<void()> lines;
        bool refused;
    } cases[] = {
        {"no lines", [] {}, true},
        {"two currencies",
         [this] {
             addLine("xr_ProductInSale", 1, "10", "10", "12", "2", "0", 1);
             addLine("xr_ProductInSale", 1, "10", "10", "12", "2", "0", 2);
         },
         true},
        {"two taxes",
         [this] {
             addLine("xr_ProductInSale", 1, "10", "10", "12", "2", "0", 1, 1);
             addLine("xr_ProductInSale", 1, "10", "10", "10", "0", "0", 1, 2);
         },
         true},
        {"two rates",
         [this] {
             addLine("xr_ProductInSale", 1, "10", "10", "12", "2", "0", 1, 1, "1");
             addLine("xr_ProductInSale", 1, "10", "10", "12", "2", "0", 1, 1, "1.5");
         },
         true},
        {"a line without currency",
         [this] {
             addLine("xr_ProductInSale", 1, "10", "10", "12", "2", "0", 1);
             addLine("xr_ProductInSale", 1, "10", "10", "12", "2", "0", QVariant());
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the lines of the previous case, which would otherwise mix with the new ones.
        db().exec(u"DELETE FROM xr_ProductInSale"_s);
        // 7 is a marker: it is still there after a refusal only if the sale was not written.
        db().exec(u"UPDATE xr_Sale SET Amount = 7 WHERE id = 1"_s);
        c.lines();
        TfmSales &f = makeFrame();
        // The command works on the current sale, so the frame has to be moved to it first.
        ASSERT_TRUE(f.LocateSale(1));
        boxes.clear();
        EXPECT_FALSE(f.CalcSaleSum());
        EXPECT_EQ(boxes,
                  QStringList{u"The sums are not calculated: the products of the project must have one "
                              u"currency, one tax and one rate."_s});
        EXPECT_EQ(saleValue("Amount"), u"7"_s);
    }
}

TEST_F(SalesCommandsTest, SumsAddTheLinesExactlyWithTheDiscountPercent)
{
    // Tenths that a floating-point sum does not add exactly.
    addLine("xr_ProductInSale", 1, "1200.1", "1300.1", "1440.12", "240.02", "100", 2, 1, "1.5");
    // With the line above: amount 1200.1 + 0.2 = 1200.3, in currency 1300.1 + 200.2 = 1500.3, tax
    // 240.02 + 0.04 = 240.06, with tax 1440.12 + 0.24 = 1440.36 and discount 100 + 200 = 300.
    addLine("xr_ProductInSale", 1, "0.2", "200.2", "0.24", "0.04", "200", 2, 1, "1.5");
    TfmSales &f = makeFrame();
    ASSERT_TRUE(f.LocateSale(1));
    boxes.clear();
    ASSERT_TRUE(f.CalcSaleSum());
    EXPECT_EQ(boxes, QStringList{u"Project \"Alpha\"\nAmount in currency: 1,500.30 (Euro)\nDiscount: 300.00\n"
                                 u"Amount: 1,200.30\nTax amount: 240.06\nAmount with tax: 1,440.36"_s});
    // Turns the stored value into Money, so the comparison is made on its decimal text.
    const auto sum = [this](const char *column) {
        return morvane::db::Money::fromVariant(
            db().scalar(u"SELECT "_s + QString::fromLatin1(column) + u" FROM xr_Sale WHERE id = 1"_s));
    };
    EXPECT_EQ(sum("Amount").toString(), u"1200.3"_s);
    EXPECT_EQ(sum("AmountInCurrency").toString(), u"1500.3"_s);
    EXPECT_EQ(sum("AmountWithTax").toString(), u"1440.36"_s);
    EXPECT_EQ(sum("TaxAmount").toString(), u"240.06"_s);
    EXPECT_EQ(sum("DiscountAmount").toString(), u"300"_s);
    // 300 / (1200.3 + 300) x 100, stored at the column's two places.
    EXPECT_EQ(sum("DiscountPercent").toString(), u"20"_s);
    EXPECT_EQ(saleValue("Currency_id"), u"2"_s);
    EXPECT_EQ(sum("CurrencyRate").toString(), u"1.5"_s);
    // The lines have tax 1 in common, which the calculation demands, yet the sale's own Tax_id
    // stays empty.
    EXPECT_EQ(saleValue("Tax_id"), QString());
    // The open dataset follows the table, including the name that belongs to the new currency.
    EXPECT_EQ(sales.cdSale->field(u"CurrencyName"_s).asString(), u"Euro"_s);

    // Lines that add up to nothing give no percent.
    db().exec(u"DELETE FROM xr_ProductInSale"_s);
    // Amount plus discount is 0 here, so the percent cannot be found by division and is stored as
    // 0.
    addLine("xr_ProductInSale", 1, "0", "0", "0", "0", "0", 1);
    ASSERT_TRUE(f.CalcSaleSum());
    EXPECT_EQ(saleValue("DiscountPercent"), u"0"_s);
}

TEST_F(SalesCommandsTest, OrderSumsComeFromTheLinesOfTheSalesInvoices)
{
    TfmSales &f = makeFrame();
    ASSERT_TRUE(f.LocateSale(1));
    boxes.clear();
    // With no orders there are no lines, and the refusal is the one for mixed lines, worded for
    // orders.
    EXPECT_FALSE(f.CalcOrderSum());
    EXPECT_EQ(boxes,
              QStringList{u"The sums are not calculated: the products in the project's orders must have one "
                          u"currency, one tax and one rate."_s});
    // Invoices 1 and 2 belong to sale 1, invoice 3 to sale 2. They are inserted after the frame
    // was built, so the sums have to be read when the command runs.
    db().exec(u"INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, Amount, Sale_id, Currency_id) "
              u"VALUES "
              u"(1, 1, '2026-03-01 00:00:00', 1, 1, 1), (2, 1, '2026-03-01 00:00:00', 1, 1, 1), "
              u"(3, 1, '2026-03-01 00:00:00', 1, 2, 1)"_s);
    addLine("xr_ProductInInvoice", 1, "0.1", "0.1", "0.12", "0.02", "0", 1);
    addLine("xr_ProductInInvoice", 2, "0.2", "0.2", "0.24", "0.04", "0", 1);
    // If this line were counted, its other currency alone would make the command refuse.
    addLine("xr_ProductInInvoice", 3, "100", "100", "120", "20", "0", 2); // another sale's
    ASSERT_TRUE(f.CalcOrderSum());
    EXPECT_EQ(
        morvane::db::Money::fromVariant(db().scalar(u"SELECT Amount FROM xr_Sale WHERE id = 1"_s)).toString(),
        u"0.3"_s);
    // 0.12 + 0.24, added over two different invoices.
    EXPECT_EQ(saleValue("AmountWithTax"), u"0.36"_s);
}

TEST_F(SalesCommandsTest, CreateOrderCopiesEveryLineInOneWrite)
{
    addLine("xr_ProductInSale", 1, "54", "60", "64.8", "10.8", "6", 1);
    addLine("xr_ProductInSale", 1, "18", "20", "21.6", "3.6", "2", 1);
    addLine("xr_ProductInSale", 2, "5", "5", "6", "1", "0", 1); // another sale's
    // 86.4 is 64.8 + 21.6, the two lines with tax. This value and the currency are expected in the
    // new invoice.
    db().exec(u"UPDATE xr_Sale SET AmountWithTax = 86.4, Currency_id = 1 WHERE id = 1"_s);
    TfmSales &f = makeFrame();
    TfrmEditTemplate invoiceDialog;
    // Puts a plain template dialog in place of the real invoice dialog; the scripted answers below
    // do the filling in.
    f.InvoiceDialog = [&invoiceDialog] { return &invoiceDialog; };
    f.OrderList = [this] {
        // The list is opened on first use and then stays open, so later calls meet the same
        // dataset.
        if (!invoices.cdInvoiceInSale->isActive())
            invoices.Open(*invoices.cdInvoiceInSale);
        return invoices.cdInvoiceInSale;
    };
    QList<qint64> shownInvoices;
    // Records where the section would navigate to; the id is compared with the stored invoice at
    // the end.
    f.Host.ShowInvoice = [&](qint64 id, const QDateTime &, const QDateTime &) { shownInvoices << id; };
    f.Host.GoToCreatedRecord = [] { return true; };
    ASSERT_TRUE(f.LocateSale(1));
    f.UpdateButtons();
    ASSERT_TRUE(f.lblCreateOrder->isEnabled());
    // What the invoice dialog asks for beyond the sale's presets.
    const auto fillInvoice = [this] {
        // Leaves out sale, company, currency and amount on purpose: these must arrive as presets
        // from the sale.
        morvane::db::DataSet &row = *invoices.cdInvoiceInSale;
        row.field(u"InvoiceType_id"_s).setValue(1);
        row.field(u"InvoiceDate"_s).setValue(QDate(2026, 3, 2));
        row.field(u"SupplierCompany_id"_s).setValue(1);
        row.field(u"InvoiceState_id"_s).setValue(1);
        row.field(u"InvoicePaymentType_id"_s).setValue(1);
    };
    const auto invoiceCount = [this] { return count(u"SELECT COUNT(*) FROM xr_InvoiceInSale"_s); };
    const auto lineCount = [this] { return count(u"SELECT COUNT(*) FROM xr_ProductInInvoice"_s); };

    // Cancelled: nothing stored.
    {
        // The scripted answers live only inside the braces, so each attempt starts with its own
        // list and its own count of dialogs shown.
        TDialogAnswers answers({TDialogAnswers::Answer{false}});
        EXPECT_FALSE(f.CreateOrder());
        EXPECT_EQ(answers.shown, 1);
    }
    EXPECT_EQ(invoiceCount(), 0);
    // The row begun for the dialog has to be cancelled too, or the next attempt would start in the
    // middle of an edit.
    EXPECT_EQ(invoices.cdInvoiceInSale->state(), morvane::db::DataSetState::Browse);

    // A failing line copy takes the invoice and its rights with it.
    db().exec(
        u"CREATE TRIGGER no_lines BEFORE INSERT ON xr_ProductInInvoice BEGIN SELECT RAISE(ABORT, 'refused'); "
        u"END"_s);
    {
        // The dialog is filled in correctly this time, so the failure comes from the trigger,
        // which aborts each insert of an order line.
        TDialogAnswers answers({{true, [&fillInvoice](QDialog *) { fillInvoice(); }}});
        EXPECT_ANY_THROW(f.CreateOrder());
    }
    // Zero shows that the invoice and its lines share one transaction: an invoice stored on its
    // own would still be here.
    EXPECT_EQ(invoiceCount(), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_admInvoiceInSaleRight"_s), 0);
    // The successful attempt below inserts into the same table.
    db().exec(u"DROP TRIGGER no_lines"_s);

    // OK without the required fields shows the dialog again; then the invoice, its rights and both lines.
    int openTransactions = -1;
    // Replaces the usual answerer but still records the texts. The question about the new record
    // is answered Yes, any other box OK.
    const auto previous = morvane::controls::setMessageBoxAnswerer([&](const auto &request) {
        boxes.push_back(request.text);
        if (request.text == u"Go to the record just created?"_s) {
            // Measured while the question is on screen. Zero means the work was committed before
            // the user was asked, so a slow answer holds no transaction open.
            openTransactions = morvane::db::OpenTransactionCount();
            return int(mrYes);
        }
        return int(mrOk);
    });
    boxes.clear();
    {
        // The first OK leaves the row unfilled and is turned down; the second fills it. Hence two
        // dialogs for one order.
        TDialogAnswers answers({{true}, {true, [&fillInvoice](QDialog *) { fillInvoice(); }}});
        EXPECT_TRUE(f.CreateOrder());
        EXPECT_EQ(answers.shown, 2);
    }
    // The lambda refers to locals of this test, so the former answerer is put back.
    morvane::controls::setMessageBoxAnswerer(previous);
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(openTransactions, 0);
    EXPECT_EQ(invoiceCount(), 1);
    const morvane::db::ResultSet invoice =
        db().query(u"SELECT id, Sale_id, Company_id, Currency_id, Amount, "
                   u"InvoiceState_id, InvoicePaymentType_id FROM xr_InvoiceInSale"_s);
    EXPECT_EQ(invoice.value(0, u"Sale_id"_s).toInt(), 1);
    EXPECT_EQ(invoice.value(0, u"Company_id"_s).toInt(), 1);
    EXPECT_EQ(invoice.value(0, u"Currency_id"_s).toInt(), 1);
    // The invoice amount is the sale's amount with tax, not its net amount.
    EXPECT_EQ(invoice.value(0, u"Amount"_s).toString(), u"86.4"_s);
    // What the dialog sets beyond the sale's presets is stored too.
    EXPECT_EQ(invoice.value(0, u"InvoiceState_id"_s).toInt(), 1);
    EXPECT_EQ(invoice.value(0, u"InvoicePaymentType_id"_s).toInt(), 1);
    const qint64 invoiceId = invoice.value(0, u"id"_s).toLongLong();
    EXPECT_EQ(shownInvoices, QList<qint64>{invoiceId});
    // Two, although three plan lines exist: the one of sale 2 stays out.
    EXPECT_EQ(lineCount(), 2);
    EXPECT_EQ(db().scalar(u"SELECT group_concat(Amount || '/' || DiscountAmount || '/' || SerialNumber, ' ') "
                          u"FROM (SELECT * FROM xr_ProductInInvoice ORDER BY Amount)"_s)
                  .toString(),
              u"18.0/2.0/SN-1 54.0/6.0/SN-1"_s);
    // Contact 1 receives exactly one read right for the new invoice, written together with it.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_admInvoiceInSaleRight WHERE Contact_id = 1 AND CanRead = 1"_s),
              1);
}

TEST_F(SalesCommandsTest, NotificationGoesToTheSalesWorkersAndIsLinked)
{
    // Three people are attached to the sale, one of them the client, who must not get the message.
    db().exec(u"INSERT INTO xr_ContactInSale (Sale_id, Contact_id) VALUES (1, 3), (1, 5), (1, 2)"_s);
    TComposerDouble composer;
    // Must be in place before the command runs, since the frame reaches the composer through this
    // global registration.
    morvane::core::SetMailComposer(&composer);
    TfmSales &f = makeFrame();
    QList<std::pair<qint64, qint64>> links;
    f.Host.LinkMessage = [&links](qint64 message, qint64 sale) { links.push_back({message, sale}); };
    ASSERT_TRUE(f.LocateSale(1));
    f.SendNotification();
    // The responsible is also the creator: twice. The client is no worker.
    EXPECT_EQ(composer.sent, QStringList{u"admin@firm.test;admin@firm.test;boris@firm.test;b@home.test;"
                                         u"anna@firm.test | Alpha | edit"_s});
    // 77 is the id the composer double answered with, linked here to sale 1.
    EXPECT_EQ(links, (QList<std::pair<qint64, qint64>>{{77, 1}}));
    // Sending also brings the page with the people of the sale to the front.
    EXPECT_EQ(f.pcDetail->ActivePage(), f.tsPersonInSale);

    // Nothing stored: no link.
    composer.answer = -1;
    f.SendNotification();
    // Still the single link of the first message; the answer -1 added none.
    EXPECT_EQ(links.size(), 1);

    // People without addresses: nothing to send.
    db().exec(u"UPDATE xr_Contact SET EMailAddress1 = '', EMailAddress2 = ''"_s);
    composer.sent.clear();
    boxes.clear();
    f.SendNotification();
    // The command stops before the composer is called, so nothing is recorded there and the user
    // sees only the warning.
    EXPECT_TRUE(composer.sent.isEmpty());
    EXPECT_EQ(boxes, QStringList{u"A message cannot be sent without recipients."_s});
}

TEST_F(SalesCommandsTest, ReportParametersNameTheSelectedSales)
{
    TfmSales &f = makeFrame();
    // The order matters: Sale_id and SaleID are expected to be 2, the first in this list, while
    // the filter names the ids in ascending order.
    selectSales({2, 1, 3});
    f.SetReportParameters();
    const auto parameter = [this](const char *name) {
        return reports.ReportParameter(QString::fromLatin1(name));
    };
    EXPECT_EQ(parameter("Sale_id").toInt(), 2);
    EXPECT_EQ(parameter("Filter").toString(), u"xr_Sale.id in (1,2,3)"_s);
    EXPECT_EQ(parameter("FilterText").toString(), u"Sale: 'Alpha' or 'Beta' or 'Gamma'"_s);
    EXPECT_EQ(parameter("Filter2").toString(), QString());
    EXPECT_EQ(parameter("FilterText2").toString(), QString());
    EXPECT_EQ(parameter("SaleID").toString(), u"2"_s);

    // The user is switched before the second frame is made, so that frame loads under the new
    // user's rights.
    useUser(3, false); // sees no sale
    TfmSales &empty = makeFrame();
    empty.SetReportParameters();
    // With no current sale the id falls back to 0, and the filter has an empty list, which in
    // SQLite matches no row.
    EXPECT_EQ(parameter("SaleID").toString(), u"0"_s);
    EXPECT_EQ(parameter("Filter").toString(), u"xr_Sale.id in ()"_s);
}

TEST_F(SalesCommandsTest, TaskNoteAndAgreementNumber)
{
    TfmSales &f = makeFrame();
    QStringList calls;
    // Writes down the sale and company handed over, so the later comparison covers the arguments
    // as well as the order of the calls.
    f.Host.NewTask = [&calls](qint64 sale, const QVariant &company) {
        calls << u"task %1 %2"_s.arg(sale).arg(company.toInt());
        return qint64(5);
    };
    f.Host.CreateNote = [&calls](const QString &text) { calls << u"note "_s + text; };
    // Sale 3 is Gamma of company 1, which explains both "task 3 1" and "note Gamma".
    ASSERT_TRUE(f.LocateSale(3));
    f.UpdateButtons();
    EXPECT_TRUE(f.lblCreateTask->isEnabled());
    f.lblCreateTask->click();
    f.lblCreateNote->click();
    EXPECT_EQ(calls, (QStringList{u"task 3 1"_s, u"note Gamma"_s}));
    boxes.clear();
    f.lblSetAgreementNumber->click();
    EXPECT_EQ(boxes, QStringList{u"This function is not available in this version of the program."_s});
    // The click ends with the message; the sale's number stays empty.
    EXPECT_EQ(saleValue("AgreementNumber", 3), QString());
}

TEST_F(SalesCommandsTest, AutoCalcSumFollowsEveryProductChange)
{
    TfmSales &f = makeFrame();
    TfrmEditTemplate productDialog;
    // The template dialog has to edit the plan lines of the sale, the same dataset that fill
    // writes to.
    productDialog.dsMainEdit->setDataSet(sales.cdProductInSale);
    f.ProductDialog = [&productDialog] { return &productDialog; };
    // Captured by reference, so the setting can be switched between two commands on the same
    // frame.
    bool autoCalc = false;
    f.Host.AutoCalcSum = [&autoCalc] { return autoCalc; };
    ASSERT_TRUE(f.LocateSale(1));
    // The product commands are used from this page, so it is made active before the first line is
    // added.
    f.pcDetail->SetActivePage(f.tsProductInSale);
    const auto fill = [this](QDialog *) {
        DataSet &line = *sales.cdProductInSale;
        line.field(u"Product_id"_s).setValue(1);
        line.field(u"Price"_s).setValue(10.0);
        line.field(u"Amount"_s).setValue(20.0);
        line.field(u"AmountInCurrency"_s).setValue(20.0);
        line.field(u"AmountWithTax"_s).setValue(24.0);
        line.field(u"Currency_id"_s).setValue(1);
        line.field(u"CurrencyRate"_s).setValue(1.0);
    };
    {
        TDialogAnswers answers({{true, fill}});
        EXPECT_TRUE(f.AddProduct());
    }
    EXPECT_EQ(saleValue("Amount"), u"0"_s); // the setting is off
    autoCalc = true;
    boxes.clear();
    {
        TDialogAnswers answers({{true, fill}});
        EXPECT_TRUE(f.AddProduct());
    }
    // 20 + 20: the sum is built anew from the lines, so the one added while the setting was off is
    // counted too.
    EXPECT_EQ(saleValue("Amount"), u"40"_s);
    EXPECT_EQ(boxes.size(), 1);
    // A delete recalculates whatever the answer.
    boxes.clear();
    EXPECT_FALSE(f.DeleteProducts()); // the question is answered OK, not Yes
    // The delete question and then the message with the sums.
    EXPECT_EQ(boxes.size(), 2);
    // Nothing was deleted, so the new calculation arrives at the same 40.
    EXPECT_EQ(saleValue("Amount"), u"40"_s);
}
