// The sales section as the program registers it: "Create Opportunity" from another section, a
// company's "Create sale", the home page's and the companies' ways to a sale.
#include "AdminDataModule.h"
#include "ChartPages.h"
#include "CompanyDetails.h"
#include "CompanyFrame.h"
#include "CompanySection.h"
#include "ContactSection.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "EditTemplate.h"
#include "EmailDataModule.h"
#include "GridHeadings.h"
#include "HomeFrame.h"
#include "HomePanelFrames.h"
#include "InvoiceDataModule.h"
#include "InvoiceEdit.h"
#include "InvoiceFrame.h"
#include "InvoiceSection.h"
#include "LocalizedDialogs.h"
#include "MailComposer.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "OptionValues.h"
#include "SaleEdit.h"
#include "SaleGraphFrame.h"
#include "SaleSection.h"
#include "SalesDataModule.h"
#include "SalesFrame.h"
#include "SectionRegistry.h"
#include "TaskDataModule.h"
#include "TaskSection.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Checks the row of the sale dialog when it comes up, fills what it needs and presses OK.
class TSaleDialogAnswer
{
public:
    // The dialog is modal, so the call that opens it does not return until it closes. The timer
    // ticks inside the dialog's own event loop and answers from there, which is why this object
    // must exist before the dialog is opened.
    explicit TSaleDialogAnswer(std::function<void(DataSet &)> check)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, check] {
            // With no modal widget, or one of another class, the cast gives null and the tick does
            // nothing; the next tick looks again.
            auto *dialog = qobject_cast<TfrmSaleEdit *>(QApplication::activeModalWidget());
            if (!dialog || shown > 0)
                return;
            // Counted before the row is touched, so a tick that arrives while OK is being handled
            // returns at the guard above. It also means a second dialog would go unanswered.
            ++shown;
            DataSet &row = *dmSales->cdSale;
            // Runs before the fields are filled, so the check sees the presets the program made
            // and not the values set below.
            check(row);
            row.field(u"Name"_s).setValue(u"New deal"_s);
            row.field(u"SaleType_id"_s).setValue(1);
            row.field(u"CurrencyRate"_s).setValue(1.0);
            dialog->btnOK->click();
            // A refused OK leaves the dialog open with nobody to close it. Rejecting it lets the
            // blocked call return, and the test fails instead of hanging.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the sale dialog refused OK";
                dialog->reject();
            }
        });
        m_timer.start(5);
    }
    // Stays 0 if the dialog never came up, so the tests compare it with 1 to be sure that check
    // ran at all.
    int shown = 0;

private:
    // Dies with the object, so the polling ends with the scope of the answer.
    QTimer m_timer;
};

} // namespace

// Brings up the main window with six sections registered as the program does, over two companies
// and two sales. The tests share the module pointers and the registry with the rest of the
// process, so TearDown undoes both.
class SaleWiring : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmSales = &sales;
        dmInvoice = &invoices;
        dmTask = &tasks;
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
        // Sale 3 is dated today so that it falls in the period the sales list shows, whenever the
        // tests run.
        const QString today = QDate::currentDate().toString(u"yyyy-MM-dd 00:00:00"_s);
        db().execScript(uR"(
INSERT INTO xr_Company (id, Name) VALUES (20, 'Acme'), (21, 'Globex');
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Project');
INSERT INTO xr_SaleState (id, Name, IsFinish) VALUES (1, 'Open', 0);
)"_s);
        // Sale 3 is current and in the open state; sale 4 dates from 2001 and has no state, so the
        // list's period leaves it out. Both belong to company 21, which leaves company 20 without
        // sales. The one bound value d fills both dates of sale 3.
        db().exec(
            u"INSERT INTO xr_Sale (id, Name, StartDate, CloseByDate, SaleType_id, CurrencyRate, Company_id, "
            u"SaleState_id, Responsible_id) VALUES (3, 'Boiler', :d, :d, 1, 1, 21, 1, 1), "
            u"(4, 'Old', '2001-01-01 00:00:00', '2001-01-02 00:00:00', 1, 1, 21, NULL, 1)"_s,
            {{u"d"_s, today}});
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        frmMain = form.get();
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        // Comes after the global pointers, the form and the language are set, as the registrations
        // work with the form and the sections use the modules.
        RegisterCompanySection(*form);
        RegisterContactSection();
        RegisterTaskSection(*form);
        RegisterSaleSection(*form);
        RegisterInvoiceSection(*form);
        RegisterHomeSection(connection);
    }
    void TearDown() override
    {
        // The form and its frames are destroyed while the modules and their pointers are still
        // valid; the sections are unregistered only after that.
        form.reset();
        frmMain = nullptr;
        for (TSectionId id : {SectionId::Companies, SectionId::Contacts, SectionId::Tasks, SectionId::Sales,
                              SectionId::Invoices, SectionId::Home})
            Sections().Unregister(id);
        // The navigator is process-wide and was filled for this form, so it is emptied before
        // another test can call into a form that is gone.
        HomeNavigator() = {};
        dmTask = nullptr;
        dmInvoice = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }
    // Declaration order is construction order: admin comes before the modules that refer to it,
    // and sales before tasks.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    TdmInvoice invoices{connection, modify, nullptr, &admin};
    std::unique_ptr<TfrmMain> form;
};

TEST_F(SaleWiring, CreateSaleOfACompanyPresetsThatCompany)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TfmCompany *companies = CompanySection();
    ASSERT_NE(companies, nullptr);
    companies->UpdateButtons();
    ASSERT_TRUE(companies->btnNewSale->isEnabled());
    // The sales list is closed: the section is made and loaded after the question.
    form->EnsureSectionFrame(SectionId::Sales);
    // Making the frame may leave the list open, so the dataset is closed explicitly; a closed list
    // is what brings up the question.
    sales.cdSale->close();
    // Answers Yes to every box and notes its text. The previous answerer is put back right after
    // the click, because this one captures the fixture.
    const auto previous = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrYes);
    });
    // Company 20 has to be in the row already when the dialog appears. The answer never sets a
    // company, so the count below proves that the preset was stored.
    TSaleDialogAnswer answer([](DataSet &row) { EXPECT_EQ(row.field(u"Company_id"_s).value().toInt(), 20); });
    companies->btnNewSale->click();
    morvane::controls::setMessageBoxAnswerer(previous);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(boxes.first(), u"The sales section is not open. Open it?"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Sale WHERE Company_id = 20 AND Name = 'New deal'"_s), 1);
    // The new sale also has to get one right row of its own.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_admSaleRight WHERE Subj_id = (SELECT id FROM xr_Sale WHERE "
                    u"Name = 'New deal')"_s),
              1);
}

TEST_F(SaleWiring, CreateOpportunityFromAnotherSectionAsksForTheClosedList)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    // Found by object name, which here is the command's English name with its space.
    QAction *create = form->findChild<QAction *>(u"Create Opportunity"_s);
    ASSERT_NE(create, nullptr);
    form->UpdateSectionCommands();
    EXPECT_TRUE(create->isEnabled());
    boxes.clear();
    // Answered OK (not Yes): nothing is made.
    create->trigger();
    EXPECT_EQ(boxes, QStringList{u"The sales section is not open. Open it?"_s});
    // A null frame shows that the refusal came before the section was made, not merely before the
    // dialog.
    EXPECT_EQ(SalesFrame(), nullptr);
    // With the list open the dialog comes at once, for no company.
    form->EnsureSectionFrame(SectionId::Sales);
    boxes.clear();
    TSaleDialogAnswer answer([](DataSet &row) { EXPECT_TRUE(row.field(u"Company_id"_s).isNull()); });
    create->trigger();
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Sale WHERE Name = 'New deal' AND Company_id IS NULL"_s), 1);
    // Making the sale needs the sales frame but must not switch to it: the user stays in the
    // companies section.
    EXPECT_EQ(form->CurrentSection(), SectionId::Companies);
}

TEST_F(SaleWiring, HomePageAndCompaniesShowTheSectionAtTheSale)
{
    // Goes through the hook the home page uses, not through the form, so it also checks that
    // registration filled it.
    HomeNavigator().ShowSaleSection(3);
    EXPECT_EQ(form->CurrentSection(), SectionId::Sales);
    ASSERT_NE(SalesFrame(), nullptr);
    EXPECT_EQ(sales.cdSale->field(u"id"_s).value().toInt(), 3);
    // A sale outside the period is not found.
    boxes.clear();
    form->ShowSection(SectionId::Companies, 21);
    // Sale 4 lies in 2001. ShowSection still returns true, since the section itself comes up; the
    // missing record is told by the box alone.
    EXPECT_TRUE(form->ShowSection(SectionId::Sales, 4));
    EXPECT_EQ(boxes, QStringList{u"The record was not found: a filter may be hiding it."_s});
    // The companies' sales tab leads there too.
    TfmCompany *companies = CompanySection();
    ASSERT_NE(companies, nullptr);
    ASSERT_TRUE(companies->Host.ShowRecord);
    // Sale 4 was asked for last, so ending on 3 shows that this call moved the list.
    companies->Host.ShowRecord(SectionId::Sales, 3);
    EXPECT_EQ(form->CurrentSection(), SectionId::Sales);
    EXPECT_EQ(sales.cdSale->field(u"id"_s).value().toInt(), 3);
}

TEST_F(SaleWiring, TheStatisticsPageChartsTheListedSalesWithTheListsCondition)
{
    // The chart frames linked in, as the charts library would make them.
    const TChartPageMaker previous =
        SetChartPageMaker([](TChartKind kind, morvane::db::Connection &db, int userId, QWidget *parent,
                             QString *) { return MakeChartPage(int(kind), db, userId, parent); });
    // Runs on each way out, including an early return from a failed ASSERT, so the chart maker
    // does not leak into other tests.
    const auto restore = qScopeGuard([&previous] { SetChartPageMaker(previous); });
    // A user's chart takes the rights and the open sales as the list does, with bound values.
    CurrentUserIsAdmin = false;
    // The user may read sale 3 only. Sale 5, added below, is open as well but has no right row, so
    // a chart that ignored the rights would count 2 instead of 1.
    db().exec(u"INSERT INTO xr_admSaleRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (3, 1, 1, 0)"_s);
    db().exec(
        u"INSERT INTO xr_Sale (id, Name, StartDate, CloseByDate, SaleType_id, CurrencyRate, SaleState_id) "
        u"VALUES (5, 'Unreadable', '2001-01-01 00:00:00', '2001-01-02 00:00:00', 1, 1, 1)"_s);
    ASSERT_TRUE(form->ShowSection(SectionId::Sales));
    TfmSales *frame = SalesFrame();
    ASSERT_NE(frame, nullptr);
    // Asks for the unfinished sales too, so that the condition holds more than the period when the
    // chart takes it over.
    frame->dxShowAllNonComplete->setChecked(true);
    boxes.clear();
    // Activating the page is what builds the chart; the frame is looked up under the tab
    // afterwards.
    frame->pcMain->SetActivePage(frame->tsAnalytic);
    auto *chart = frame->tsAnalytic->findChild<TfmSaleGraph *>();
    ASSERT_NE(chart, nullptr);
    // A box here would mean that the chart reported a problem; its text is added to the failure.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    // Turns the bars of all bar series into label=value strings and skips other series. One sale
    // of type Project gives Project=1.
    const auto counts = [chart] {
        QStringList bars;
        for (QAbstractSeries *series : chart->Chart->series())
            if (auto *barSeries = qobject_cast<QAbstractBarSeries *>(series))
                for (QBarSet *set : barSeries->barSets())
                    for (int i = 0; i < set->count(); ++i)
                        bars << set->label() + u'=' + QString::number(set->at(i));
        return bars;
    };
    EXPECT_EQ(counts(), QStringList{u"Project=1"_s});
    // The Data page shows the list again.
    frame->pcMain->SetActivePage(frame->tsMain);
    EXPECT_TRUE(sales.cdSale->isActive());
    EXPECT_EQ(sales.cdSale->recordCount(), 1);
}

TEST_F(SaleWiring, TheNotificationMailIsLinkedToTheSaleThroughTheMailStore)
{
    TdmEmail email(connection, modify, admin);
    dmEmail = &email;
    // Takes the place of the mail window: it stores a message under the fixed id 40 and returns
    // that id, as if the user had sent it.
    struct Composer : morvane::core::MailComposer
    {
        bool CheckDefaultAccount() override { return true; }
        qint64 ComposeMessage(const QString &, const QString &subject, const QString &, const QString &,
                              const morvane::core::MacroValues &, const QStringList &, bool, bool) override
        {
            db->exec(u"INSERT INTO xr_MailMessage (id, messagesubject) VALUES (40, :s)"_s,
                     {{u"s"_s, subject}});
            return 40;
        }
        qint64 ComposeTemplateMessage(const QString &, const QString &, qint64,
                                      const morvane::core::MacroValues &, const QStringList &, bool,
                                      bool) override
        {
            // Stores nothing, so message 40 can come only from ComposeMessage.
            return -1;
        }
        morvane::db::Connection *db = nullptr;
    } composer;
    // Set before the composer is installed, as ComposeMessage uses the pointer without a check.
    composer.db = &db();
    morvane::core::SetMailComposer(&composer);
    // Contact 1 is responsible for sale 3 and gets an address here for the notification.
    db().exec(u"UPDATE xr_Contact SET EMailAddress1 = 'admin@firm.test' WHERE id = 1"_s);
    ASSERT_TRUE(form->ShowSection(SectionId::Sales, 3));
    SalesFrame()->SendNotification();
    // The composer and the mail module are locals, so the global pointers to them are cleared
    // before the test ends.
    morvane::core::SetMailComposer(nullptr);
    dmEmail = nullptr;
    // Ties the two ends together: the id the composer returned has to be linked to the sale that
    // was current.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_SaleInMessage WHERE Subj_id = 3 AND Message_id = 40"_s), 1);
}

TEST_F(SaleWiring, CreateOrderShowsTheInvoiceDialogAndGoesToTheStoredInvoice)
{
    db().execScript(uR"(
INSERT INTO xr_Currency (id, Name, Code, IsDefault) VALUES (1, 'RUB', 'RUB', 1);
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoiceState (id, Name) VALUES (1, 'Issued');
INSERT INTO xr_InvoicePaymentType (id, Name) VALUES (1, 'Transfer');
UPDATE xr_Sale SET Currency_id = 1, AmountWithTax = 120 WHERE id = 3;
)"_s);
    morvane::core::OptionValues options;
    // Makes the program ask, after storing, whether to go to the new record.
    options.checkGotoRecord = true;
    morvane::core::SetCurrentOptions(&options);
    // Hides the fixture's list of the same name, so the comparison below sees just the boxes of
    // this test.
    QStringList boxes;
    const auto previous = morvane::controls::setMessageBoxAnswerer([&boxes](const auto &request) {
        boxes << request.text;
        // Yes where the box offers it, otherwise OK, so the go-to question is accepted and a plain
        // message is closed.
        return request.buttons.contains(mbYes) ? int(mrYes) : int(mrOk);
    });
    int shown = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&shown] {
        auto *dialog = qobject_cast<TfrmInvoiceEdit *>(QApplication::activeModalWidget());
        // Waits until the dialog is really visible: the check after OK takes an invisible dialog
        // for an accepted one.
        if (!dialog || !dialog->isVisible() || shown > 0)
            return;
        ++shown;
        DataSet &row = *dmInvoice->cdInvoiceInSale;
        // The sale's presets, then what the user chooses.
        EXPECT_EQ(row.field(u"Sale_id"_s).value().toInt(), 3);
        EXPECT_EQ(row.field(u"Company_id"_s).value().toInt(), 21);
        row.field(u"InvoiceType_id"_s).setValue(1);
        row.field(u"InvoiceNumber"_s).setValue(u"A-7"_s);
        row.field(u"SupplierCompany_id"_s).setValue(20);
        row.field(u"InvoiceState_id"_s).setValue(1);
        row.field(u"InvoicePaymentType_id"_s).setValue(1);
        dialog->btnOK->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the invoice dialog refused OK";
            dialog->reject();
        }
    });
    answer.start(5);
    ASSERT_TRUE(form->ShowSection(SectionId::Sales, 3));
    ASSERT_TRUE(SalesFrame()->lblCreateOrder->isEnabled());
    EXPECT_TRUE(SalesFrame()->CreateOrder());
    morvane::controls::setMessageBoxAnswerer(previous);
    morvane::core::SetCurrentOptions(nullptr);
    EXPECT_EQ(shown, 1);
    // Joins sale, company, supplier, state and payment type into one string. In SQL a NULL in any
    // of them makes the whole result NULL, so a field that was not stored fails the test too.
    EXPECT_EQ(db().scalar(u"SELECT Sale_id || ' ' || Company_id || ' ' || SupplierCompany_id || ' ' || "
                          u"InvoiceState_id || ' ' || InvoicePaymentType_id FROM xr_InvoiceInSale"_s)
                  .toString(),
              u"3 21 20 1 1"_s);
    EXPECT_EQ(boxes, QStringList{u"Go to the record just created?"_s});
    EXPECT_EQ(form->CurrentSection(), SectionId::Invoices);
    // The list has to stand on the stored row itself, so the database's id is compared, not just
    // the section.
    EXPECT_EQ(dmInvoice->cdInvoiceInSale->field(u"id"_s).value(),
              db().scalar(u"SELECT id FROM xr_InvoiceInSale"_s));
    // The section shows that invoice as its current one, ready to be edited.
    TfmInvoice *invoiceFrame = InvoiceFrame();
    ASSERT_NE(invoiceFrame, nullptr);
    EXPECT_EQ(invoiceFrame->wpDetail->caption(), u" History: No. A-7"_s);
    EXPECT_TRUE(invoiceFrame->btnEdit->isEnabled());
    EXPECT_TRUE(invoiceFrame->btnAddProduct->isEnabled());
}

TEST_F(SaleWiring, AnOrderOfASaleMadeInThisRunNamesThatSale)
{
    db().execScript(uR"(
INSERT INTO xr_Currency (id, Name, Code, IsDefault) VALUES (1, 'RUB', 'RUB', 1);
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoiceState (id, Name) VALUES (1, 'Issued');
INSERT INTO xr_InvoicePaymentType (id, Name) VALUES (1, 'Transfer');
)"_s);
    // The sale picker's list is read before the sale exists.
    sales.RefreshLookups();
    ASSERT_TRUE(form->ShowSection(SectionId::Sales, 3));
    {
        // The block ends the sale answer and its timer before the invoice dialog is opened, and
        // frees the name for the next timer.
        TSaleDialogAnswer answer([](DataSet &) {});
        SalesFrame()->NewSale(-1);
        ASSERT_EQ(answer.shown, 1);
    }
    // CreateOrder works from the current sale, so the new one has to be current first.
    ASSERT_EQ(sales.cdSale->field(u"Name"_s).asString(), u"New deal"_s);
    QString shownSale;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&shownSale] {
        auto *dialog = qobject_cast<TfrmInvoiceEdit *>(QApplication::activeModalWidget());
        // A null text means that the dialog has not been answered yet; reading the sale box below
        // ends the polling.
        if (!dialog || !dialog->isVisible() || !shownSale.isNull())
            return;
        // Read before any field is set, so it is the text the dialog came up with. A picker still
        // using its old list would have no name for the new sale.
        shownSale = dialog->edtSale->currentText();
        DataSet &row = *dmInvoice->cdInvoiceInSale;
        row.field(u"InvoiceType_id"_s).setValue(1);
        // The new sale was given no company, so the invoice's has to be chosen here, unlike in the
        // test before.
        row.field(u"Company_id"_s).setValue(21);
        row.field(u"SupplierCompany_id"_s).setValue(20);
        row.field(u"InvoicePaymentType_id"_s).setValue(1);
        dialog->btnOK->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the invoice dialog refused OK";
            dialog->reject();
        }
    });
    answer.start(5);
    EXPECT_TRUE(SalesFrame()->CreateOrder());
    EXPECT_EQ(shownSale, u"New deal"_s);
    // The invoice list resolves the sale's name as well, although the lookups were read before
    // that sale existed.
    EXPECT_EQ(dmInvoice->cdInvoiceInSale->field(u"SaleName"_s).asString(), u"New deal"_s);
}

namespace {

// One case of the tables below: the page to open, its grid and the headings its first columns must
// show. The pointers belong to the frames.
struct TTabHeadings
{
    TWebTabSheet *page;
    morvane::grid::DataGrid *grid;
    QStringList headings;
};

} // namespace

TEST_F(SaleWiring, TheDetailTabsAreHeadedBeforeTheFirstRecord)
{
    // Empty sections: the tabs' lists stay closed, with only their declared fields, the dates.
    db().execScript(u"DELETE FROM xr_Sale; DELETE FROM xr_Company;"_s);
    ASSERT_TRUE(form->ShowSection(SectionId::Sales));
    // Hides the fixture's data module of the same name; from here on sales is the frame.
    TfmSales *sales = SalesFrame();
    ASSERT_NE(sales, nullptr);
    ASSERT_TRUE(sales->grdData->dataSet()->isEmpty());
    const std::vector<TTabHeadings> saleTabs{
        {sales->tsPersonInSale, sales->grdContacts, {u"Contact"_s, u"Role"_s}},
        {sales->tsProductInSale, sales->grdProducts, {u"Product"_s, u"Quantity"_s}},
        {sales->tsInvoiceInSale, sales->grdInvoice, {u"Invoice number"_s, u"Type"_s}},
        {sales->tsStage, sales->grdStage, {u"Project stage"_s, u"Start date"_s}},
    };
    for (const TTabHeadings &tab : saleTabs) {
        // The page is made active before RefreshDetails, as the refresh works on the page shown.
        // Only as many headings as the case lists are compared, so further columns do not matter.
        sales->pcDetail->SetActivePage(tab.page);
        sales->RefreshDetails();
        EXPECT_EQ(morvane::test::ShownHeadings(*tab.grid, tab.headings.size()), tab.headings)
            << tab.grid->objectName().toStdString();
    }

    ASSERT_TRUE(form->ShowSection(SectionId::Companies));
    TfmCompany *companies = CompanySection();
    ASSERT_NE(companies, nullptr);
    TCompanyDetails &details = *companies->Details;
    // The products case lists one heading, so just its first column is checked; the other pages
    // are checked on two.
    const std::vector<TTabHeadings> companyTabs{
        {details.tsSaleInCompany, details.grdSales, {u"Start date"_s, u"Close date"_s}},
        {details.tsInvoice, details.grdInvoice, {u"Invoice date"_s, u"Payment date"_s}},
        {details.tsProduct, details.grdProducts, {u"Payment date"_s}},
        {details.tsActivity, details.grdIndustry, {u"Description"_s, u"Industry"_s}},
    };
    for (const TTabHeadings &tab : companyTabs) {
        details.pcDetail->SetActivePage(tab.page);
        companies->RefreshDetails();
        EXPECT_EQ(morvane::test::ShownHeadings(*tab.grid, tab.headings.size()), tab.headings)
            << tab.grid->objectName().toStdString();
    }
}
