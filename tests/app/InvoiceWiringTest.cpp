// The invoices section as the program registers it: its commands on a small file, the home
// page's invoice rows and "Create Invoice" on the New menu.
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "CompanyFilter.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "EditTemplate.h"
#include "FilterBuilder.h"
#include "GridHeadings.h"
#include "HomeFrame.h"
#include "HomePanelFrames.h"
#include "InvoiceDataModule.h"
#include "InvoiceEdit.h"
#include "InvoiceFrame.h"
#include "InvoiceSection.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "OptionValues.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "SharedSettings.h"
#include "WebButton.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHeaderView>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::Money;
namespace flt = morvane::filter;

namespace {

// Confirms the next modal edit dialog once it is up, after act.
class TDialogConfirmer
{
public:
    // The dialog blocks its caller in a nested event loop, so the confirmer has to exist before
    // the call that opens the dialog. The timer keeps firing inside that loop, finds the dialog,
    // lets act change the edited row and presses OK, which lets the blocked call return.
    explicit TDialogConfirmer(std::function<void(DataSet &)> act = {})
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
            // The cast gives null while no modal window is up and also when the modal window is of
            // another kind, so such ticks do nothing and are not counted.
            auto *dialog = qobject_cast<TfrmEditTemplate *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // A second showing means the first OK was refused: give up.
            if (++shown > 1) {
                // Rejecting ends the modal loop, so a refused OK shows up as shown being 2 in the
                // test's check instead of a hang.
                dialog->reject();
                return;
            }
            // The row is changed before OK is pressed, so the dialog checks and saves the values
            // act has set.
            if (act)
                act(*dialog->dsMainEdit->dataSet());
            dialog->btnOK->click();
        });
        m_timer.start(5);
    }
    // Counts the ticks that found an edit dialog: 0 if none came up, 1 if the first OK was
    // accepted.
    int shown = 0;

private:
    // As a member, the timer stops with the confirmer, so no tick can reach a destroyed this.
    QTimer m_timer;
};

// Builds the main form over the test database with the invoices section registered. The global
// module pointers refer to the members below, so SetUp sets them before the form is created and
// TearDown clears them after it is gone.
class InvoiceWiring : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmAddInfo = &addInfo;
        dmSales = &sales;
        dmInvoice = &invoices;
        dmMarketing = &marketing;
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
        CurrentUserName = u"Administrator"_s;
        // Invoice 5 is stored out of step with its lines: the amount is 7 in currency 2, while the
        // lines add up to 1.10 + 2.20 = 3.30 and the default currency is 1. A recalculation
        // therefore has to change both fields.
        db().execScript(uR"(
INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'RUB', 'RUB', 1), (2, 'USD', 'USD', 0);
INSERT INTO xr_Company (id, Name) VALUES (20, 'Acme');
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoicePaymentType (id, Name) VALUES (1, 'Cash');
INSERT INTO xr_InvoiceState (id, Name, IsStart, IsFinish) VALUES (1, 'New', 1, 0), (2, 'Paid', 0, 1);
INSERT INTO xr_Product (id, Name) VALUES (1, 'Bolt');
INSERT INTO xr_InvoiceInSale (id, InvoiceNumber, InvoiceType_id, InvoiceDate, PaymentDate, Amount, Currency_id, InvoiceState_id,
  Company_id, SupplierCompany_id, Responsible_id, InvoicePaymentType_id) VALUES
  (5, 'B-5', 1, '2025-06-01 00:00:00', '2025-06-20 00:00:00', 7, 2, 2, 20, 20, 1, 1);
INSERT INTO xr_ProductInInvoice (Invoice_id, Product_id, Units, Price, AmountInCurrency, CurrencyRate, AmountWithTax, Currency_id)
  VALUES (5, 1, 1, 1, 1, 1, 1.10, 1), (5, 1, 2, 1, 2, 1, 2.20, 2);
)"_s);
        // The form is given this same folder, so the language file is put there before the form is
        // built.
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        frmMain = form.get();
        // The tests compare message and caption texts in English. Setting the language each time
        // also undoes the switch to Russian made by one of them.
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        RegisterInvoiceSection(*form);
    }
    void TearDown() override
    {
        // One test installs the address of a local OptionValues, which no longer exists here. It
        // is dropped first so that nothing run during the teardown reads it.
        morvane::core::SetCurrentOptions(nullptr);
        // The form goes while the modules and the global pointers to them are still in place.
        form.reset();
        frmMain = nullptr;
        // The filter lists, the section registry and the home navigator are shared by the whole
        // process, so what this test put there would carry over into the next one.
        TfmCompanyFilter::OtherLists().clear();
        for (TSectionId id : {SectionId::Invoices, SectionId::Home})
            Sections().Unregister(id);
        HomeNavigator() = {};
        dmMarketing = nullptr;
        dmInvoice = nullptr;
        dmSales = nullptr;
        dmAddInfo = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }
    // The section shown at invoice 5, with its product lines open.
    TfmInvoice &atInvoice5()
    {
        // These are EXPECT checks because the fatal ASSERT macros return without a value and
        // cannot be used in a function that returns a reference.
        EXPECT_TRUE(form->ShowSection(SectionId::Invoices, 5));
        TfmInvoice *frame = InvoiceFrame();
        EXPECT_NE(frame, nullptr);
        EXPECT_EQ(invoices.cdInvoiceInSale->field(u"id"_s).value().toInt(), 5);
        frame->RefreshDetails();
        return *frame;
    }
    // Returns the first value as text, so the tests compare with the database's own spelling, such
    // as 3.3 and not 3.30. A NULL comes back as an empty string.
    QString query(const QString &sql) { return db().scalar(sql).toString(); }

    // The order matters: main, sales and invoices take admin, so it is constructed before them.
    // The form stands last and would be destroyed first.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmAddInfo addInfo{connection, modify};
    TdmSales sales{connection, modify, admin};
    TdmInvoice invoices{connection, modify, nullptr, &admin};
    TdmMarketing marketing{connection, modify};
    std::unique_ptr<TfrmMain> form;
};

} // namespace

// The navigator is handed invoice 5 with its own dates. The section must start at the given 1 June
// 2025 but end at today, not at the given 20 June.
TEST_F(InvoiceWiring, AHomePageInvoiceRowOpensTheSectionAtItInItsPeriod)
{
    RegisterHomeSection(connection);
    HomeNavigator().ShowInvoiceSection(5, QDate(2025, 6, 1), QDate(2025, 6, 20));
    EXPECT_EQ(form->CurrentSection(), SectionId::Invoices);
    TfmInvoice *frame = InvoiceFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(invoices.cdInvoiceInSale->field(u"id"_s).value().toInt(), 5);
    EXPECT_EQ(frame->edtFrom->date(), QDate(2025, 6, 1));
    EXPECT_EQ(frame->edtTo->date(), QDate::currentDate());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(InvoiceWiring, ACopyCarriesEveryLineAndNoNumber)
{
    TfmInvoice &frame = atInvoice5();
    // Set up before CopyRecord, which does not return until its dialog is closed. The number is
    // checked as the dialog opens, before anything is saved.
    TDialogConfirmer confirm([](DataSet &row) {
        EXPECT_TRUE(row.field(u"InvoiceNumber"_s).isNull());
        row.field(u"Description"_s).setValue(u"Second half"_s);
    });
    ASSERT_TRUE(frame.CopyRecord()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(confirm.shown, 1) << boxes.join(u'\n').toStdString();
    // Invoice 5 is the only one seeded, so the highest id is the copy's. It would still be 5 if
    // nothing had been inserted.
    const QString copy = query(u"SELECT MAX(id) FROM xr_InvoiceInSale"_s);
    EXPECT_NE(copy, u"5"_s);
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM xr_InvoiceInSale WHERE id = "_s + copy +
                    u" AND InvoiceNumber IS NULL"_s),
              u"1"_s);
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM xr_ProductInInvoice WHERE Invoice_id = "_s + copy), u"2"_s);
    // The seed holds no rights rows, so the single one found here came into being with the copy.
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM xr_admInvoiceInSaleRight WHERE Subj_id = "_s + copy), u"1"_s);
}

// Three recalculations of invoice 5 follow: with both lines valid, with one line lacking a
// currency, and with no lines at all.
TEST_F(InvoiceWiring, RecalculationAddsTheLinesOrRefusesACurrencylessOne)
{
    TfmInvoice &frame = atInvoice5();
    boxes.clear();
    frame.CalcInvoiceSums();
    // The sum takes AmountWithTax, 1.10 + 2.20 = 3.30. AmountInCurrency would have given 1 + 2 =
    // 3.
    EXPECT_EQ(Money::fromVariant(invoices.cdInvoiceInSale->field(u"Amount"_s).value()),
              Money::fromString(u"3.3"));
    // The invoice moves from currency 2 to currency 1, the default one.
    EXPECT_EQ(query(u"SELECT Currency_id FROM xr_InvoiceInSale WHERE id = 5"_s), u"1"_s);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().contains(u"3.30"_s)) << boxes.front().toStdString();

    // Matches the second line only. The change goes straight to the database without a reload, so
    // the refusal below shows that the recalculation sees the stored lines.
    db().exec(u"UPDATE xr_ProductInInvoice SET Currency_id = NULL WHERE AmountWithTax = 2.2"_s);
    boxes.clear();
    frame.CalcInvoiceSums();
    EXPECT_EQ(boxes,
              QStringList{u"Cannot recalculate the invoice amount: a product line has no currency."_s});
    // The refusal leaves the earlier result in place; the remaining valid line is not summed alone
    // to 1.1.
    EXPECT_EQ(query(u"SELECT Amount FROM xr_InvoiceInSale WHERE id = 5"_s), u"3.3"_s);

    db().exec(u"DELETE FROM xr_ProductInInvoice"_s);
    db().exec(u"UPDATE xr_InvoiceInSale SET Currency_id = 2 WHERE id = 5"_s);
    // The currency was changed behind the data set, so the list is reloaded and invoice 5 made
    // current again before the recalculation.
    frame.ReloadInvoices();
    ASSERT_TRUE(frame.LocateInvoice(5));
    frame.CalcInvoiceSums();
    // Without lines the amount becomes zero and the currency goes from 2 back to the default 1, so
    // no line is needed to determine it.
    EXPECT_EQ(query(u"SELECT Amount || ' ' || Currency_id FROM xr_InvoiceInSale WHERE id = 5"_s), u"0.0 1"_s);
}

TEST_F(InvoiceWiring, AutoCalcRecalculatesAfterALineDeleteAnsweredNo)
{
    morvane::core::OptionValues options;
    options.autoCalcSale = true;
    // The program keeps using this local object through the pointer until TearDown resets it.
    morvane::core::SetCurrentOptions(&options);
    TfmInvoice &frame = atInvoice5();
    frame.pcDetail->SetActivePage(frame.tsProduct);
    // Repeated after the page change so that the details and the delete button match the product
    // page.
    frame.RefreshDetails();
    ASSERT_TRUE(frame.btnDeleteProduct->isEnabled());
    // Answers No to every question and keeps its text, so DeleteProducts is refused.
    morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrNo);
    });
    frame.DeleteProducts();
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM xr_ProductInInvoice"_s), u"2"_s);
    // Both lines are still there, yet the stored amount went from 7 to 3.3: with autoCalcSale on,
    // the recalculation runs even when the deletion was declined.
    EXPECT_EQ(query(u"SELECT Amount FROM xr_InvoiceInSale WHERE id = 5"_s), u"3.3"_s);
}

TEST_F(InvoiceWiring, PeriodsFollowThePresetsTheRangeCheckAndTheSavedOptions)
{
    TfmInvoice &frame = atInvoice5();
    // A fixed day makes the presets predictable. The 31st is an edge case, since the month before
    // has no such day.
    frame.Today = [] { return QDate(2027, 3, 31); };
    // Preset 7 gives the whole previous month: from 31 March 2027 that is 1 to 28 February.
    frame.SetPeriodIndex(7);
    EXPECT_EQ(frame.edtFrom->date(), QDate(2027, 2, 1));
    EXPECT_EQ(frame.edtTo->date(), QDate(2027, 2, 28));

    boxes.clear();
    // The end is still 28 February, so a start of 10 March reverses the range. After the message
    // the end is moved up to the start, and the preset falls back to index 0 because the dates no
    // longer match it.
    frame.edtFrom->setDate(QDate(2027, 3, 10));
    frame.DateChanged(true);
    EXPECT_EQ(boxes, QStringList{u"The start date cannot be later than the end date."_s});
    EXPECT_EQ(frame.edtTo->date(), QDate(2027, 3, 10));
    EXPECT_EQ(frame.edtPeriod->currentIndex(), 0);

    frame.frbDate->setChecked(true);
    frame.dxShowAllNonComplete->setChecked(false);
    // The first frame is still alive, so its dates and switches must have been saved as they
    // changed, not on closing. 10 March is not the given today, so the dates cannot be defaults.
    TfmInvoice again(nullptr, [] { return QDate(2027, 3, 31); });
    EXPECT_EQ(again.edtFrom->date(), QDate(2027, 3, 10));
    EXPECT_EQ(again.edtTo->date(), QDate(2027, 3, 10));
    EXPECT_TRUE(again.frbDate->isChecked());
    EXPECT_FALSE(again.frbPaymentDate->isChecked());
    EXPECT_FALSE(again.dxShowAllNonComplete->isChecked());
}

TEST_F(InvoiceWiring, CreateInvoiceOnTheNewMenuGivesTheInvoiceWithItsDates)
{
    const TSectionDef *def = Sections().Find(SectionId::Invoices);
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->NewRecords.size(), 1);
    EXPECT_EQ(def->NewRecords.front().Name, u"Create Invoice"_s);
    TDialogConfirmer confirm([](DataSet &row) {
        row.field(u"Company_id"_s).setValue(20);
        row.field(u"SupplierCompany_id"_s).setValue(20);
        row.field(u"PaymentDate"_s).setValue(QDateTime(QDate(2030, 1, 2), QTime(0, 0)));
    });
    // Create runs the dialog and returns a request describing the new record; an empty map means
    // that no invoice was made.
    const TRecordRequest made = def->NewRecords.front().Create().toMap();
    EXPECT_EQ(confirm.shown, 1);
    ASSERT_FALSE(made.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(
        query(u"SELECT Company_id FROM xr_InvoiceInSale WHERE id = "_s + made.value(u"id"_s).toString()),
        u"20"_s);
    // The handler above sets no invoice date, so the period starts today; it ends at the payment
    // date entered in the dialog.
    EXPECT_EQ(made.value(u"DateFrom"_s).toDateTime().date(), QDate::currentDate());
    EXPECT_EQ(made.value(u"DateTo"_s).toDateTime().date(), QDate(2030, 1, 2));
}

TEST_F(InvoiceWiring, TheCompanyFilterOffersTheOrderStatesAndPaymentTypes)
{
    TfmCompanyFilter filter(nullptr, &db());
    // An unknown field or one without a lookup gives an empty list, so a missing registration
    // fails the comparison instead of dereferencing null.
    const auto namesOf = [&filter](const QString &field) {
        QStringList names;
        if (const flt::Field *f = filter.PSCFltBld.field(field); f && f->lookup)
            for (const flt::LookupItem &item : f->lookup())
                names << item.name;
        return names;
    };
    EXPECT_EQ(namesOf(u"#orderstate#"_s), (QStringList{u"New"_s, u"Paid"_s}));
    EXPECT_EQ(namesOf(u"#orderpaymentype#"_s), QStringList{u"Cash"_s});
}

// The state field exists only through the program's lists, so the condition reaches the companies
// that carry an invoice in that state.
TEST_F(InvoiceWiring, TheOrderStatusConditionFindsACompanyByItsInvoice)
{
    db().execScript(uR"(
INSERT INTO xr_Company (id, Name) VALUES (21, 'Beta'), (22, 'Gamma');
INSERT INTO xr_InvoiceInSale (id, InvoiceNumber, InvoiceType_id, InvoiceDate, Amount, Currency_id, InvoiceState_id,
  Company_id) VALUES (6, 'B-6', 1, '2025-06-02 00:00:00', 3, 1, 1, 21);
)"_s);
    TfmCompanyFilter filter(nullptr, &db());
    // Acme (20) has invoice 5 in state 2 and Beta (21) has invoice 6 in state 1. Gamma (22) has no
    // invoice and must appear in neither result.
    const struct
    {
        int state;
        const char *companies;
    } cases[] = {{2, "20"}, {1, "21"}};
    for (const auto &c : cases) {
        filter.PSCFltBld.conditions = {
            flt::Condition{u"#orderstate#"_s, flt::Operator::Equal, {c.state}, flt::Join::And, 0}};
        const flt::SqlCondition sql = filter.GetFilterSql();
        // The text is placed right after WHERE, so an empty condition has to stop the test before
        // the query is built.
        ASSERT_FALSE(sql.text.isEmpty()) << c.state;
        // The ids are joined with commas, so any extra company would make the text differ from the
        // single expected id.
        EXPECT_EQ(db().scalar(u"SELECT group_concat(id) FROM (SELECT id FROM xr_Company WHERE "_s + sql.text +
                                  u" ORDER BY id)"_s,
                              sql.params)
                      .toString(),
                  QString::fromLatin1(c.companies))
            << c.state;
    }
}

// A user who may only read an invoice sees it in a dialog he cannot confirm; a write grant opens it
// for editing.
TEST_F(InvoiceWiring, TheDialogIsReadOnlyWithoutAWriteGrant)
{
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (3, 'Ann', 1);
INSERT INTO xr_InvoiceInSale (id, InvoiceNumber, InvoiceType_id, InvoiceDate, Amount, Currency_id, InvoiceState_id,
  Company_id) VALUES (6, 'B-6', 1, '2025-06-02 00:00:00', 3, 1, 1, 20);
INSERT INTO xr_admInvoiceInSaleRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (5, 3, 1, 0), (6, 3, 1, 1);
)"_s);
    CurrentUserId = 3;
    CurrentUserIsAdmin = false;
    CurrentUserName = u"Ann"_s;
    // Invoice 5 comes round again after 6 to show that the editable state of one dialog does not
    // carry over to the next.
    const struct
    {
        int invoice;
        bool editable;
    } cases[] = {{5, false}, {6, true}, {5, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.invoice);
        ASSERT_TRUE(form->ShowSection(SectionId::Invoices, c.invoice));
        ASSERT_EQ(invoices.cdInvoiceInSale->field(u"id"_s).value().toInt(), c.invoice);
        // They stay empty if the dialog never appears, which is thus told apart from a disabled
        // button.
        std::optional<bool> okEnabled, amountEnabled;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TfrmInvoiceEdit *>(QApplication::activeModalWidget());
            // Only the first look counts; later ticks must not overwrite what was read.
            if (!dialog || okEnabled)
                return;
            okEnabled = dialog->btnOK->isEnabled();
            amountEnabled = dialog->edtamount->isEnabled();
            dialog->reject();
        });
        // Must be running before EditRecord, which blocks until the handler rejects the dialog.
        // Rejecting also keeps the test from saving anything.
        look.start(5);
        InvoiceFrame()->EditRecord();
        ASSERT_TRUE(okEnabled.has_value()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(*okEnabled, c.editable);
        EXPECT_EQ(*amountEnabled, c.editable);
    }
    EXPECT_EQ(query(u"SELECT InvoiceNumber FROM xr_InvoiceInSale WHERE id = 5"_s), u"B-5"_s);
}

// Read with the shared settings: the invoice fields the order list names are required in the
// section's list and in a sale's, whatever their case; a name of no field changes nothing.
TEST_F(InvoiceWiring, TheInvoiceFieldsTheSettingsNameAreRequiredInBothLists)
{
    // The names are enclosed in # signs. The first differs in case from the field Description, and
    // the last matches no field.
    db().exec(u"INSERT INTO xr_SysInfo (Code, FieldDataType, StringValue) "
              u"VALUES ('ObligatoryOrderFields', 1, '#description#MarketingEvent_id#NoSuchField#')"_s);
    // SharedSettings is global, so the guard puts the old values back even if a check ends the
    // test early.
    const TSharedSettings saved = SharedSettings;
    const auto restore = qScopeGuard([saved] { SharedSettings = saved; });
    form->LoadSystemSettings();
    // Amount is required without being named, so the setting adds to the fields already required
    // and does not replace them. Contact_id is not named and stays optional.
    const struct
    {
        const char *field;
        bool required;
    } cases[] = {{"Description", true}, {"MarketingEvent_id", true}, {"Amount", true}, {"Contact_id", false}};
    // The two modules each have their own data set of this name, and both must get the setting.
    for (DataSet *list : {invoices.cdInvoiceInSale, sales.cdInvoiceInSale})
        for (const auto &c : cases)
            EXPECT_EQ(list->field(QString::fromLatin1(c.field)).required(), c.required)
                << list->objectName().toStdString() << " " << c.field;
}

TEST_F(InvoiceWiring, TheLinesNameTheQuantityApartFromTheUnit)
{
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
    TfmInvoice &frame = atInvoice5();
    // Finds the column by field name, so the check does not depend on column order. A field
    // without a column gives an empty heading and fails the comparison.
    const auto header = [&frame](const QString &field) {
        const int column = frame.grdProductInInvoice->columnOfField(field);
        return column < 0 ? QString()
                          : frame.grdProductInInvoice->view()
                                ->model()
                                ->headerData(column, Qt::Horizontal)
                                .toString();
    };
    EXPECT_EQ(header(u"Units"_s), u"Количество"_s);
    EXPECT_EQ(header(u"UnitName"_s), u"Единица"_s);
}

TEST_F(InvoiceWiring, AnEmptyListStillHeadsTheDetailsWithHistory)
{
    db().exec(u"DELETE FROM xr_ProductInInvoice"_s);
    db().exec(u"DELETE FROM xr_InvoiceInSale"_s);
    // A null id asks for the section without a particular record.
    form->ShowSection(SectionId::Invoices, QVariant());
    TfmInvoice *frame = InvoiceFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(invoices.cdInvoiceInSale->isEmpty());
    // With no invoice to name, the caption is just the History label with its surrounding spaces.
    EXPECT_EQ(frame->wpDetail->caption(), u" History: "_s);
}

TEST_F(InvoiceWiring, TheLinesAreHeadedBeforeAnyInvoiceAndAfter)
{
    const QStringList first{u"Product"_s, u"Quantity"_s, u"Unit"_s, u"Currency"_s};
    // Out of the section's first period: the list opens empty.
    db().exec(
        u"UPDATE xr_InvoiceInSale SET InvoiceDate = '2001-01-01 00:00:00', PaymentDate = '2001-01-02 00:00:00'"_s);
    form->ShowSection(SectionId::Invoices, QVariant());
    TfmInvoice *frame = InvoiceFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(invoices.cdInvoiceInSale->isEmpty());
    frame->pcDetail->SetActivePage(frame->tsProduct);
    frame->RefreshDetails();
    // The lines data set is not even open here, so the headings must come from elsewhere than its
    // opened data.
    EXPECT_FALSE(invoices.cdProductInInvoice->isActive());
    EXPECT_EQ(morvane::test::ShownHeadings(*frame->grdProductInInvoice, 4), first);

    // The invoice now dates from 2001, yet asking for it by id must still bring it up and open its
    // lines. The headings then have to be the same as before.
    atInvoice5();
    ASSERT_TRUE(invoices.cdProductInInvoice->isActive());
    EXPECT_EQ(morvane::test::ShownHeadings(*frame->grdProductInInvoice, 4), first);
}
