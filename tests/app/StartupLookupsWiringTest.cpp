// The start-up's lookup steps as the program registers them: after them the reference lists that
// the dialogs look their values up in are open, before any dialog opens them.
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "Field.h"
#include "InvoiceDataModule.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "StartupLookups.h"
#include "TaskDataModule.h"

#include <QFile>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

// Runs the registered start-up steps against a small database and checks the lists they open. The
// fixture points the global data-module pointers at its own members, inserts a few known rows and
// builds a main form. The test registers the lookups on that form, calls its hooks with the step
// keys, and then reads the data modules' lists directly. The modules are shared by form, globals
// and test, so the form has to go before the globals are cleared.
class StartupLookupsWiring : public morvane::test::DataModuleDatabaseTest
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
        dmTask = &task;
        dmInvoice = &invoice;
        dmMarketing = &marketing;
        // Tables with two rows get them in reverse alphabetical order ('Work' before 'Mobile',
        // 'Meeting' before 'Call'), so a list that starts with the second one shows that it is
        // sorted by name and not by id. Moscow's Country_id 7 refers to the Russia row inserted
        // just before it.
        db().execScript(uR"(
INSERT INTO xr_PhoneType (id, Name) VALUES (1, 'Work'), (2, 'Mobile');
INSERT INTO xr_Country (id, Name) VALUES (7, 'Russia');
INSERT INTO xr_City (id, Name, Country_id) VALUES (3, 'Moscow', 7);
INSERT INTO xr_Department (id, Name) VALUES (4, 'Sales');
INSERT INTO xr_LoyaltyType (id, Name) VALUES (5, 'Price');
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Meeting'), (2, 'Call');
INSERT INTO xr_Tax (id, Name, PercentAmount) VALUES (1, 'VAT', 20);
INSERT INTO xr_InvoicePaymentType (id, Name) VALUES (1, 'Cash'), (2, 'Bank transfer');
INSERT INTO xr_InvoiceState (id, Name) VALUES (1, 'Issued');
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Wholesale');
INSERT INTO xr_CustomDictionary (id, Name) VALUES (1, 'Hobbies');
INSERT INTO xr_AddInfoType (id, Code, Name, CustomDictionary_id) VALUES (1, 'HOBBY', 'Hobby', 1);
INSERT INTO xr_MarketingEvent (id, Name) VALUES (1, 'Spring fair');
)"_s);
        // The form is given this folder as its directory, so the copy is put there before the form
        // is built.
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
    }
    void TearDown() override
    {
        // The form goes first, while the modules and the global pointers to them still stand. The
        // pointers are then cleared because the members they refer to end with the fixture.
        form.reset();
        dmMarketing = nullptr;
        dmInvoice = nullptr;
        dmTask = nullptr;
        dmSales = nullptr;
        dmAddInfo = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // Members are built in the order of declaration and some take earlier ones by reference: sales
    // needs admin, and task needs both admin and sales. Keep the order when adding a module.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmAddInfo addInfo{connection, modify};
    TdmSales sales{connection, modify, admin};
    TdmTask task{connection, modify, admin, sales};
    TdmInvoice invoice{connection, modify, nullptr, &admin};
    TdmMarketing marketing{connection, modify, nullptr, &admin};
    std::unique_ptr<TfrmMain> form;
};

TEST_F(StartupLookupsWiring, TheLookupStepsOpenTheReferenceLists)
{
    RegisterStartupLookups(*form, {main, addInfo, sales, task, invoice, marketing});
    // Stands in for the start-up itself: every hook is called with every key, in the order of the
    // keys, so a hook also receives keys of steps that are not its own.
    for (const QString &key : TfrmMain::StartupStepKeys())
        for (const auto &hook : form->StartupStepHooks)
            hook(key);
    struct Case
    {
        const char *name;
        DataSet *list;
        int rows;
        // The name expected in the list's first row, which pins down the order as well as the
        // content.
        const char *first;
    };
    // The rows expected here are those of SetUp, except the contact lookup's Administrator, which
    // SetUp does not insert.
    const Case cases[] = {
        {"phone types", main.cdPhoneType, 2, "Mobile"},
        {"countries", main.cdCountry, 1, "Russia"},
        {"cities", main.cdCity, 1, "Moscow"},
        {"departments", main.cdDepartment, 1, "Sales"},
        {"loyalty reasons", addInfo.cdLoyaltyType, 1, "Price"},
        {"contact lookup", main.cdContactLookup, 1, "Administrator"},
        {"campaign lookup", marketing.cdEventLookup, 1, "Spring fair"},
        {"task types", task.cdTaskType, 2, "Call"},
        {"taxes", sales.cdTax, 1, "VAT"},
        {"payment types", invoice.cdInvoicePaymentType, 2, "Bank transfer"},
        {"invoice states", invoice.cdInvoiceState, 1, "Issued"},
        {"opportunity types", sales.cdSaleType, 1, "Wholesale"},
        {"user dictionaries", addInfo.cdCustomDictionary, 1, "Hobbies"},
        {"additional-information types", addInfo.cdAddInfoType, 1, "Hobby"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A closed list ends the test here, before its records are read; a wrong count or name is
        // only noted and the next list is still checked.
        ASSERT_TRUE(c.list->isActive());
        EXPECT_EQ(c.list->recordCount(), c.rows);
        c.list->first();
        EXPECT_EQ(c.list->field(u"Name"_s).asString(), QString::fromUtf8(c.first));
    }
    // SetUp puts no rows into these lists, so only their being open is checked.
    for (DataSet *list :
         {main.cdRegion, main.cdPosition, main.cdIndustry, main.cdSource, main.cdContactDateType,
          main.cdCompanyType, main.cdBank, main.cdActivityType, main.cdContactType})
        EXPECT_TRUE(list->isActive()) << list->objectName().toStdString();
}
