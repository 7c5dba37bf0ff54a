/*
 * Checks that references between tables hold, both through the lists of the data modules and in
 * plain SQL. The first test runs one table of cases over lists from several modules: it posts two
 * rows, makes another row refer to the first, and expects that one to be refused with a message
 * and the second to be deleted. The second test skips the lists and expects the database itself to
 * reject rows that name a missing id. Ids that go into a statement's text must exist before that
 * text is built, while the id under test is bound as a parameter when the statement runs.
 */
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "DataModuleLists.h"
#include "DataModuleTestSupport.h"
#include "InvoiceDataModule.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "TaskDataModule.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Holds the modules side by side over one connection, so that lists of different modules can go
// through the same loop.
class ReferenceIntegrityTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    // Runs an INSERT of one row and returns the id it was given. The id is asked for straight
    // after the statement, since another insert in between would change the answer.
    qint64 insert(const QString &sql)
    {
        db().exec(sql);
        return db().identity();
    }

    // The order of these members matters: admin is passed to main, sales and tasks, and sales to
    // tasks, and members are constructed in the order they are declared.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmAddInfo addInfo{connection, modify};
    TdmInvoice invoices{connection, modify};
    TdmMarketing marketing{connection, modify};
    TdmTask tasks{connection, modify, admin, sales};
};

// Every reference list refuses to delete a row that another row still names, with its own message,
// and keeps the row; an unused row of the same list is deleted.
TEST_F(ReferenceIntegrityTest, RowsInUseStayWithTheirListsMessage)
{
    CurrentUserIsAdmin = true; // companies are main records
    // These rows fill the other references that the statements below need, so that the row under
    // test is the only one in question.
    const qint64 country = insert(u"INSERT INTO xr_Country (Name) VALUES ('Россия')"_s);
    const qint64 company = insert(u"INSERT INTO xr_Company (Name) VALUES ('Ромашка')"_s);
    const qint64 contact = insert(u"INSERT INTO xr_Contact (Name) VALUES ('Анна')"_s);
    const qint64 industry = insert(u"INSERT INTO xr_Industry (Name) VALUES ('Связь')"_s);
    const qint64 type = insert(u"INSERT INTO xr_SaleType (Name) VALUES ('Сделка')"_s);
    const qint64 currency = insert(u"INSERT INTO xr_Currency (Name, Code) VALUES ('Рубль', 'RUB')"_s);
    const qint64 product = insert(u"INSERT INTO xr_Product (Name) VALUES ('Котёл')"_s);
    const qint64 sale = insert(u"INSERT INTO xr_Sale (Name, StartDate, CurrencyRate, SaleType_id) "
                               u"VALUES ('Котельная', '2026-03-05', 1, %1)"_s.arg(type));
    // Fills the template in two steps and leaves one place open. The first arg puts the type's id
    // at %1. The second call takes two values in a single pass: %2 becomes the text "%1" and %3
    // the currency's id. Two chained calls would not do, as the second would replace the "%1" just
    // put in. What remains is a statement whose column name a case supplies, as in
    // invoice.arg(u"InvoiceState_id"_s), with :p still to be bound.
    const QString invoice =
        u"INSERT INTO xr_InvoiceInSale (InvoiceType_id, InvoiceDate, Amount, Currency_id, %2) "
        u"VALUES (%1, '2026-03-05', 10, %3, :p)"_s
            .arg(insert(u"INSERT INTO xr_InvoiceType (Name) VALUES ('Счёт')"_s))
            .arg(u"%1"_s, QString::number(currency));

    // One list under test, with all that the loop needs to fill it, hold its first row and
    // recognise the refusal.
    struct Case
    {
        // Points to a dataset of one of the fixture's modules; the case does not own it.
        DataSet *list;
        Values values; // of the two rows, the first with " 1" or 1 added to its name
        // Either an INSERT of a new row or an UPDATE of the sale made above; both take the id as
        // :p.
        QString user;  // a row that names :p, the first row's id
        // The whole text is compared, including the count in brackets where there is one, so just
        // one row may refer to the first row.
        QString message;
    };
    // Rows made by earlier cases stay in the database. The counts still read 1, because each
    // message counts only what refers to the row its own case has just added. A new case needs a
    // Name among its values, which keeps its two rows apart, and a statement that uses :p once for
    // the reference.
    const Case cases[] = {
        {main.cdContactType,
         {{u"Name"_s, u"Клиент"_s}},
         u"INSERT INTO xr_Contact (Name, ContactType_id) VALUES ('x', :p)"_s,
         u"Cannot delete the contact type: it is in use.\nIt is still referred to by: contacts (1)."_s},
        {main.cdPhoneType,
         {{u"Name"_s, u"Мобильный"_s}},
         u"INSERT INTO xr_Company (Name, PhoneType2_id) VALUES ('x', :p)"_s,
         u"Cannot delete the phone type: it is in use.\nIt is still referred to by: companies (1)."_s},
        {main.cdDepartment,
         {{u"Name"_s, u"Склад"_s}},
         u"INSERT INTO xr_Contact (Name, Department_id) VALUES ('x', :p)"_s,
         u"Cannot delete the department: it is in use.\nIt is still referred to by: contacts (1)."_s},
        {main.cdCountry,
         {{u"Name"_s, u"Литва"_s}},
         u"INSERT INTO xr_City (Name, Country_id) VALUES ('x', :p)"_s,
         u"Cannot delete the country: it is in use.\nIt is still referred to by: cities (1)."_s},
        {main.cdCity,
         {{u"Name"_s, u"Тверь"_s}, {u"Country_id"_s, country}},
         u"INSERT INTO xr_Bank (Name, Code, City_id) VALUES ('x', 'x', :p)"_s,
         u"Cannot delete the city: it is in use.\nIt is still referred to by: banks (1)."_s},
        {main.cdPosition,
         {{u"Name"_s, u"Кладовщик"_s}},
         u"INSERT INTO xr_Contact (Name, Position_id) VALUES ('x', :p)"_s,
         u"Cannot delete the position: it is in use.\nIt is still referred to by: contacts (1)."_s},
        {main.cdRegion,
         {{u"Name"_s, u"Север"_s}},
         u"INSERT INTO xr_Company (Name, Region_id) VALUES ('x', :p)"_s,
         u"Cannot delete the region: it is in use.\nIt is still referred to by: companies (1)."_s},
        {main.cdIndustry,
         {{u"Name"_s, u"Торговля"_s}},
         u"INSERT INTO xr_CompanyActivity (Company_id, Industry_id) VALUES (%1, :p)"_s.arg(company),
         u"Cannot delete the industry: it is in use.\nIt is still referred to by: company activities (1)."_s},
        {main.cdContactDateType,
         {{u"Name"_s, u"Юбилей"_s}},
         u"INSERT INTO xr_ContactDate (Contact_id, ContactDateType_id, ContactDate) VALUES (%1, :p, '2026-03-05')"_s
             .arg(contact),
         u"Cannot delete the date type: it is in use.\nIt is still referred to by: contact dates (1)."_s},
        {main.cdCompanyType,
         {{u"Name"_s, u"Партнёр"_s}},
         u"INSERT INTO xr_Company (Name, CompanyType_id) VALUES ('x', :p)"_s,
         u"Cannot delete the company type: it is in use.\nIt is still referred to by: companies (1)."_s},
        {main.cdActivityType,
         {{u"Name"_s, u"Опт"_s}},
         u"INSERT INTO xr_CompanyActivity (Company_id, Industry_id, ActivityType_id) VALUES (%1, %2, :p)"_s
             .arg(company)
             .arg(industry),
         u"Cannot delete the activity type: it is in use.\nIt is still referred to by: company activities (1)."_s},
        {main.cdBank,
         {{u"Name"_s, u"Банк"_s}, {u"Code"_s, u"044"_s}},
         u"INSERT INTO xr_Company (Name, Bank_id) VALUES ('x', :p)"_s,
         u"Cannot delete the bank: it is in use.\nIt is still referred to by: companies (1)."_s},
        // The company's own grants go with it; a contact working there keeps it.
        {main.cdCompany,
         {{u"Name"_s, u"Лютик"_s}},
         u"INSERT INTO xr_Contact (Name, Company_id) VALUES ('x', :p)"_s,
         u"Cannot delete the company.\nIt is still referred to by: contacts (1)."_s},
        {sales.cdSaleType,
         {{u"Name"_s, u"Поставка"_s}},
         u"INSERT INTO xr_SaleStage (Name, OrderNumber, SaleType_id) VALUES ('x', 1, :p)"_s,
         u"Cannot delete the project type: it is in use.\nIt is still referred to by: stages (1)."_s},
        {sales.cdSaleStage,
         {{u"Name"_s, u"Оферта"_s}, {u"OrderNumber"_s, 1}, {u"SaleType_id"_s, type}},
         u"INSERT INTO xr_SaleStageInSale (SaleStage_id, Sale_id, DateBegin, DateEnd) VALUES (:p, %1, "
         u"'2026-03-05', "
         u"'2026-03-06')"_s.arg(sale),
         u"Cannot delete the stage: it is in use.\nIt is still referred to by: sales (1)."_s},
        {sales.cdSaleState,
         {{u"Name"_s, u"Торг"_s}},
         u"UPDATE xr_Sale SET SaleState_id = :p WHERE id = %1"_s.arg(sale),
         u"Cannot delete the project state: it is in use.\nIt is still referred to by: sales (1)."_s},
        {sales.cdSaleRole,
         {{u"Name"_s, u"Эксперт"_s}},
         u"INSERT INTO xr_ContactInSale (Contact_id, SaleRole_id, Sale_id) VALUES (%1, :p, %2)"_s.arg(contact)
             .arg(sale),
         u"Cannot delete the role: it is in use.\nIt is still referred to by: sales (1)."_s},
        {sales.cdInvoiceType,
         {{u"Name"_s, u"Акт"_s}},
         u"INSERT INTO xr_InvoiceInSale (InvoiceType_id, InvoiceDate, Amount, Currency_id) VALUES (:p, "
         u"'2026-03-05', 1, "
         u"%1)"_s.arg(currency),
         u"Cannot delete the invoice type: it is in use.\nIt is still referred to by: invoices (1)."_s},
        {sales.cdProductGroup,
         {{u"Name"_s, u"Котлы"_s}},
         u"INSERT INTO xr_Product (Name, ProductGroup_id) VALUES ('x', :p)"_s,
         u"Cannot delete the product group: it is in use.\nIt is still referred to by: products (1)."_s},
        {sales.cdUnit,
         {{u"Name"_s, u"Штука"_s}, {u"Code"_s, u"шт"_s}},
         u"INSERT INTO xr_Product (Name, DefaultUnit_id) VALUES ('x', :p)"_s,
         u"Cannot delete the unit: it is in use.\nIt is still referred to by: products (1)."_s},
        {sales.cdProduct,
         {{u"Name"_s, u"Горелка"_s}},
         u"INSERT INTO xr_ProductInSale (Sale_id, Product_id, Units, Price, AmountInCurrency, CurrencyRate) "
         u"VALUES (%1, :p, 1, 1, 1, 1)"_s.arg(sale),
         u"Cannot delete the product: it is in use.\nIt is still referred to by: sales (1)."_s},
        {sales.cdCurrency,
         {{u"Name"_s, u"Евро"_s}, {u"Code"_s, u"EUR"_s}},
         u"INSERT INTO xr_CurrencyRate (DateBegin, DateEnd, Rate, Currency_id, CurCount) VALUES "
         u"('2026-03-01', "
         u"'2026-03-31', 90, :p, 1)"_s,
         u"Cannot delete the currency: it is in use.\nIt is still referred to by: exchange rates (1)."_s},
        {sales.cdPriceType,
         {{u"Name"_s, u"Опт"_s}},
         u"INSERT INTO xr_ProductPrice (Currency_id, Product_id, PriceType_id, Price) VALUES (%1, %2, :p, 5)"_s
             .arg(currency)
             .arg(product),
         u"Cannot delete the price type: it is in use.\nIt is still referred to by: products (1)."_s},
        {sales.cdTax,
         {{u"Name"_s, u"НДС"_s}},
         u"UPDATE xr_Sale SET Tax_id = :p WHERE id = %1"_s.arg(sale),
         u"Cannot delete the tax: it is in use.\nIt is still referred to by: sales (1)."_s},
        {invoices.cdInvoiceState,
         {{u"Name"_s, u"Оплачен"_s}},
         invoice.arg(u"InvoiceState_id"_s),
         u"Невозможно удалить состояние счёта.\nВозможные причины:\n - есть счёт в таком состоянии."_s},
        {invoices.cdInvoicePaymentType,
         {{u"Name"_s, u"Наличные"_s}},
         invoice.arg(u"InvoicePaymentType_id"_s),
         u"Невозможно удалить форму оплаты.\nВозможные причины:\n - есть счёт с такой формой оплаты."_s},
        {marketing.cdEventState,
         {{u"Name"_s, u"План"_s}},
         u"INSERT INTO xr_MarketingEvent (Name, EventState_id) VALUES ('x', :p)"_s,
         u"Cannot delete the campaign state: it is in use.\nIt is still referred to by: campaigns (1)."_s},
        {marketing.cdEventType,
         {{u"Name"_s, u"Рассылка"_s}},
         u"INSERT INTO xr_EventStage (Name, OrderNumber, EventType_id) VALUES ('x', 1, :p)"_s,
         u"Cannot delete the campaign type: it is in use.\nIt is still referred to by: stages (1)."_s},
        {tasks.cdTaskType,
         {{u"Name"_s, u"Звонок"_s}},
         u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('x', :p)"_s,
         u"Cannot delete the task type: it is in use.\nIt is still referred to by: task results (1)."_s},
        {addInfo.cdCustomDictionary,
         {{u"Name"_s, u"Цвета"_s}},
         u"INSERT INTO xr_AddInfoType (Code, Name, CustomDictionary_id) VALUES ('c', 'Цвет', :p)"_s,
         u"Cannot delete the dictionary: it is in use.\nIt is still referred to by: additional information properties (1)."_s},
        {addInfo.cdSysInfoGroup,
         {{u"Name"_s, u"Почта"_s}},
         u"INSERT INTO xr_SysInfo (Code, Group_id) VALUES ('x', :p)"_s,
         u"Cannot delete the group.\nIt is still referred to by: system settings (1)."_s},
    };
    for (const Case &k : cases) {
        DataSet &list = *k.list;
        // All lists run through the same lines, so a failure has to say which list it belongs to.
        SCOPED_TRACE(list.objectName().toStdString());
        OpenList(connection, list);
        qint64 ids[2] = {};
        // Two rows of the same kind: the first will be referred to, the second stays unused and
        // shows that the list does not simply refuse every deletion.
        for (int i = 0; i < 2; ++i) {
            list.append();
            // Only Name gets the index added, so "Клиент" is posted as "Клиент0" and "Клиент1".
            // Other fields are set as given; both banks, for instance, carry the code 044.
            for (const auto &[name, value] : k.values)
                list.field(name).setValue(name == u"Name"_s ? QVariant(value.toString() + QString::number(i))
                                                            : value);
            list.post();
            // Read after the post, when the row has been stored and has its id.
            ids[i] = list.field(u"id"_s).asLargeInt();
        }
        // The reference is written by a direct statement while the list stays open, so the list's
        // own rows show nothing of it. The refusal has to come from what the database holds at the
        // time of the deletion.
        db().exec(k.user, {{u"p"_s, ids[0]}});
        // Drops earlier messages, so that the comparison below sees only those of this deletion.
        boxes.clear();
        // remove acts on the current row, so the right one has to be found first. ASSERT ends the
        // whole test if it is not, rather than letting the next line delete some other row.
        ASSERT_TRUE(list.locate(u"id"_s, ids[0]));
        // The caller gets Abort and not a database error; by then the explanation has been shown
        // and stands in boxes.
        EXPECT_THROW(list.remove(), morvane::db::Abort);
        // The list's message, then what holds the row.
        EXPECT_EQ(boxes.join(u'|').toStdString(), k.message.toStdString());
        // The list must still be usable after the refusal: the same dataset now deletes the row
        // that nothing refers to.
        ASSERT_TRUE(list.locate(u"id"_s, ids[1]));
        list.remove();
        // The list is opened anew before the last look, in which the refused row must still be
        // found and the unused one must be gone.
        OpenList(connection, list);
        EXPECT_TRUE(list.locate(u"id"_s, ids[0]));
        EXPECT_FALSE(list.locate(u"id"_s, ids[1]));
    }
}

// A row naming a reference that is not there is refused, also where a trigger holds the reference.
TEST_F(ReferenceIntegrityTest, RowsNamingMissingReferencesAreRefused)
{
    // A valid type and currency, so that the invoices below can fail only over the reference set
    // to 99.
    const qint64 type = insert(u"INSERT INTO xr_InvoiceType (Name) VALUES ('Счёт')"_s);
    const qint64 currency = insert(u"INSERT INTO xr_Currency (Name, Code) VALUES ('Рубль', 'RUB')"_s);
    // Here the args are chained and fill the lowest number left each time: the column name, then
    // the type, then the currency. The closing 99 is the value for the named column, an id that no
    // row has.
    const QString invoice =
        u"INSERT INTO xr_InvoiceInSale (InvoiceType_id, InvoiceDate, Amount, Currency_id, %1) "
        u"VALUES (%2, '2026-03-05', 1, %3, 99)"_s;
    // The two grants name a missing row from different sides: the campaign's right has 99 as its
    // Subj_id, the contact's right as its Contact_id.
    for (const QString &sql : {
             u"INSERT INTO xr_Contact (Name, Company_id) VALUES ('x', 99)"_s,
             invoice.arg(u"Sale_id"_s).arg(type).arg(currency),
             invoice.arg(u"InvoiceState_id"_s).arg(type).arg(currency),
             invoice.arg(u"InvoicePaymentType_id"_s).arg(type).arg(currency),
             invoice.arg(u"MarketingEvent_id"_s).arg(type).arg(currency),
             u"INSERT INTO xr_MarketingEvent (Name, EventState_id) VALUES ('x', 99)"_s,
             u"INSERT INTO xr_admMarketingEventRight (Subj_id, Contact_id, CanRead) VALUES (99, 1, 1)"_s,
             u"INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (1, 99, 1)"_s,
         })
        EXPECT_THROW(db().exec(sql), morvane::db::DbError) << sql.toStdString();
    // The refused inserts must leave nothing behind, not even an invoice without its reference.
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_InvoiceInSale"_s), 0);

    // The same statement with 99 in a column that is no reference goes through, which shows that
    // the reference was what failed above. It also supplies the row for the next check: an UPDATE
    // that finds no rows would change nothing and throw nothing.
    db().exec(invoice.arg(u"Description"_s).arg(type).arg(currency));
    // An existing row must not be turned to a missing campaign either, so the check has to cover
    // updates as well as inserts.
    EXPECT_THROW(db().exec(u"UPDATE xr_InvoiceInSale SET MarketingEvent_id = 99"_s), morvane::db::DbError);
    // A campaign's grants go with it.
    const qint64 event = insert(u"INSERT INTO xr_MarketingEvent (Name) VALUES ('Весна')"_s);
    // Contact 1 is accepted here, so the similar grant above was refused for its missing campaign
    // and not for the contact.
    db().exec(u"INSERT INTO xr_admMarketingEventRight (Subj_id, Contact_id, CanRead) VALUES (:e, 1, 1)"_s,
              {{u"e"_s, event}});
    // Deleted by plain SQL and not through a list, so the grant has to be removed by the database
    // itself.
    db().exec(u"DELETE FROM xr_MarketingEvent WHERE id = :e"_s, {{u"e"_s, event}});
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_admMarketingEventRight"_s), 0);
}

} // namespace
