/*
 * Tests the sales data module against a real database: defaults and stamps of new records, access
 * rights, uniqueness rules, currency rates, stage planning and the date prompt. Most tests open a
 * list of TdmSales, append or edit a row, post it, and then compare the list with what SQL reads
 * from the tables. The current user is a global that decides which rows a list shows and who is
 * granted rights, so tests switch it before they open a list or post. Message boxes are collected
 * in boxes and prompts are answered by the fixture, so no test waits for a user.
 */
#include "SalesDataModule.h"
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"
#include "DateInputForm.h"
#include "DbError.h"
#include "ListRoutines.h"
#include "Money.h"
#include "WebButton.h"

#include <stdexcept>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

TEST(SalesDataModuleFunctions, DateLiteralAndWeekendDays)
{
    EXPECT_EQ(TdmSales::DateToSqlLiteral(QDate(2005, 3, 5)), u"#3/5/2005#"_s);
    EXPECT_EQ(TdmSales::DateToSqlLiteral(QDate(2026, 12, 21)), u"#12/21/2026#"_s);
    // From this Monday, five days end on Friday and touch no weekend. The sixth day would be the
    // Saturday, so both weekend days are added and the work ends on the following Monday.
    const QDate monday(2026, 3, 2);
    EXPECT_EQ(CountWeekendDays(5, monday), 0);
    EXPECT_EQ(CountWeekendDays(6, monday), 2);
    EXPECT_EQ(CountWeekendDays(1, monday.addDays(5)), 2); // a Saturday reaches the Monday
    EXPECT_EQ(CountWeekendDays(0, monday), 0);
}

class SalesDataModuleTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        morvane::test::useEnglishDictionary();
        // Tables of later subsystems that the sale lists join or read.
        db().execScript(
            u"CREATE TABLE IF NOT EXISTS xr_InvoiceState (id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, "
            u"IsStart INTEGER, IsFinish INTEGER, Color INTEGER);"
            u"CREATE TABLE IF NOT EXISTS xr_MarketingEvent (id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"
            u"CREATE TABLE IF NOT EXISTS xr_ProcessItem (id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, "
            u"SaleState_id INTEGER, SaleStage_id INTEGER, StopStage_id INTEGER);"_s);
        // Posts made by the tests are stamped with this worker, who also receives the rights to
        // the new records unless a test changes CurrentUserId first.
        user = addWorker(u"Ivanov"_s);
        CurrentUserId = int(user);
        // Every reading is one higher than the last, starting at 1001, so two changes can never
        // share a tick and the greater-than checks do not depend on the speed of the machine.
        previousTicks = SetTickSource([this] { return ++tick; });
        // Stands in for the modal date prompt: it notes the date proposed to the user, types
        // enteredDate over it if a test has set one, and closes with dateAnswer.
        answerer.ExecDateInput = [this](TfrmDateInput &dialog) {
            shownDate = dialog.Date();
            if (enteredDate.isValid())
                dialog.SetDate(enteredDate);
            return dateAnswer;
        };
    }
    void TearDown() override
    {
        // The tick function captures this fixture, so it has to be replaced before the fixture
        // goes away.
        SetTickSource(previousTicks);
        CoreDatabaseTest::TearDown();
    }

    qint64 insert(const QString &sql, const morvane::db::Params &params = {})
    {
        // The identity belongs to the latest insert on this connection, so nothing may run between
        // the two calls.
        db().exec(sql, params);
        return db().identity();
    }
    qint64 saleType() { return insert(u"INSERT INTO xr_SaleType (Name) VALUES ('Deal')"_s); }
    // Appends and posts a sale through cdSale.
    qint64 postSale(const QString &name, const QVariant &responsible, const QVariant &state = {})
    {
        // Opened only once, so that a second sale in the same test does not disturb a list the
        // test has already positioned.
        if (!sales.cdSale->isActive())
            sales.Open(*sales.cdSale);
        sales.cdSale->append();
        sales.cdSale->field(u"Name"_s).setValue(name);
        // Taken from the fixture, so a test has to assign type before it calls postSale.
        sales.cdSale->field(u"SaleType_id"_s).setValue(type);
        sales.cdSale->field(u"CurrencyRate"_s).setValue(1.0);
        sales.cdSale->field(u"Responsible_id"_s).setValue(responsible);
        sales.cdSale->field(u"SaleState_id"_s).setValue(state);
        sales.cdSale->post();
        // Read after the post, when the current row is the new sale and carries the id the
        // database gave it.
        return sales.cdSale->field(u"id"_s).asLargeInt();
    }
    QStringList names(DataSet &list)
    {
        QStringList out;
        // Leaves the list at its end; a caller that needs a certain row afterwards has to locate
        // it again.
        for (list.first(); !list.eof(); list.next())
            out << list.field(u"Name"_s).asString();
        return out;
    }
    // Posts a row into a list with the fields set; false when the post was refused.
    bool postRow(DataSet &list, const std::vector<std::pair<QString, QVariant>> &values, bool append = true)
    {
        // With append false the current row is edited, so the caller must have located the right
        // one first.
        append ? list.append() : list.edit();
        for (const auto &[name, value] : values)
            list.field(name).setValue(value);
        // Only Abort counts as a refusal by the module's own checks. A database error is not
        // caught and fails the test. The cancel takes the list out of its unfinished edit so that
        // the next append starts from a settled row.
        try {
            list.post();
            return true;
        } catch (const morvane::db::Abort &) {
            list.cancel();
            return false;
        }
    }

    TdmSales sales{connection, modify, admin};
    qint64 user = 0;
    qint64 type = 0;
    qint64 tick = 1000;
    TickSource previousTicks;
    // An invalid enteredDate means that the user accepts the proposed date unchanged.
    QDate shownDate, enteredDate;
    int dateAnswer = mrOk;
};

TEST_F(SalesDataModuleTest, NewSaleGetsDefaultsStampsAndRights)
{
    type = saleType();
    sales.Open(*sales.cdSale);
    sales.cdSale->append();
    // QDateTime compares moments in time, so the expected midnight has to be given in UTC; a local
    // midnight would differ wherever the machine's zone is not UTC.
    const QDateTime today(now.date(), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(sales.cdSale->field(u"StartDate"_s).asDateTime(), today);
    EXPECT_EQ(sales.cdSale->field(u"CloseByDate"_s).asDateTime(), today);
    EXPECT_EQ(sales.cdSale->field(u"Probability"_s).asInteger(), 100);
    for (const char *f : {"Amount", "AmountInCurrency", "AmountWithTax", "TaxAmount", "DiscountAmount"})
        EXPECT_EQ(sales.cdSale->field(QString::fromLatin1(f)).asFloat(), 0.0) << f;
    // Dropped without saving, so the tick and rights checks below concern only the sale that is
    // really posted.
    sales.cdSale->cancel();

    const qint64 before = sales.SaleChangeTick();
    const qint64 id = postSale(u"Boiler"_s, user);
    EXPECT_GT(sales.SaleChangeTick(), before);
    // Read past the list, straight from the table; the check after it confirms that the open row
    // shows the same creator without a reload.
    const auto row =
        db().query(u"SELECT RecordCreator_id, CreateDate, RecordModifier_id FROM xr_Sale WHERE id = :id"_s,
                   {{u"id"_s, id}});
    EXPECT_EQ(row.value(0, u"RecordCreator_id"_s).toLongLong(), user);
    EXPECT_EQ(row.value(0, u"CreateDate"_s).toString(), u"2026-03-05 10:15:30"_s);
    EXPECT_EQ(sales.cdSale->field(u"RecordCreator_id"_s).asLargeInt(), user);
    // A right of 3 means read and write, 1 means read only and 0 none. The user gets full access
    // to the sale he has just created.
    EXPECT_EQ(admin.GetRecordRight(u"xr_admSaleRight"_s, id, user), 3);

    // Potential = Amount x Probability / 100, exact to four decimals.
    sales.cdSale->edit();
    sales.cdSale->field(u"Amount"_s).setValue(150.0);
    sales.cdSale->field(u"Probability"_s).setValue(33);
    sales.cdSale->post();
    EXPECT_DOUBLE_EQ(sales.cdSale->field(u"PrSumm"_s).asFloat(), 49.5);
    // Amounts are exact; a half at the fifth decimal goes to the even neighbour.
    sales.cdSale->edit();
    // Given as text, so the amount never passes through a binary double. Half of 0.0005 is
    // 0.00025, midway between 0.0002 and 0.0003; the even neighbour is 0.0002, which is two units
    // of 0.0001.
    sales.cdSale->field(u"Amount"_s).setValue(u"0.0005"_s);
    sales.cdSale->field(u"Probability"_s).setValue(50);
    // Checked before the post: the potential follows the amount and probability while the row is
    // still being edited.
    EXPECT_EQ(sales.cdSale->field(u"PrSumm"_s).asMoney(), Money::fromUnits(2)); // 0.00025
    sales.cdSale->field(u"Amount"_s).setValue(u"1234567890.0762"_s);
    sales.cdSale->post();
    // Stored at the column's two decimals, and the row shows what was stored.
    EXPECT_EQ(sales.cdSale->field(u"Amount"_s).asString(), u"1234567890.08"_s);
    // Four decimals are printed to prove that the rounding reached the table: 0.0762 became 0.0800
    // there and was not just shortened for display.
    EXPECT_EQ(db().scalar(u"SELECT printf('%.4f', Amount) FROM xr_Sale WHERE id = :id"_s, {{u"id"_s, id}})
                  .toString(),
              u"1234567890.0800"_s);
}

TEST_F(SalesDataModuleTest, SavingAnExistingSaleStampsAMissingCreatorOnly)
{
    type = saleType();
    const qint64 orphan = postSale(u"Orphan"_s, user);
    const qint64 owned = postSale(u"Owned"_s, user);
    const qint64 creator = addWorker(u"Petrov"_s);
    // These updates go past the module and produce two rows it would not write itself: one without
    // a creator, one created by somebody else long ago.
    db().exec(u"UPDATE xr_Sale SET RecordCreator_id = NULL, CreateDate = NULL WHERE id = :id"_s,
              {{u"id"_s, orphan}});
    db().exec(
        u"UPDATE xr_Sale SET RecordCreator_id = :c, CreateDate = '2020-01-01 00:00:00' WHERE id = :id"_s,
        {{u"c"_s, creator}, {u"id"_s, owned}});
    // Opened again, because the rows were changed behind the list's back.
    sales.Open(*sales.cdSale);
    // A day later than the first posts, so a stamp written by this save cannot be mistaken for one
    // left from the creation.
    now = now.addDays(1);
    for (qint64 id : {orphan, owned}) {
        ASSERT_TRUE(sales.cdSale->locate(u"id"_s, id));
        ASSERT_TRUE(postRow(*sales.cdSale, {{u"AgreementNumber"_s, u"A-1"_s}}, false));
    }
    const auto read = [&](qint64 id) {
        return db().query(
            u"SELECT RecordCreator_id, CreateDate, RecordModifier_id, EditDate FROM xr_Sale WHERE id = :id"_s,
            {{u"id"_s, id}});
    };
    // The missing creator is filled in with the person saving and the time of saving. The other
    // row keeps its creator and its 2020 date, and only its modifier and edit date move on.
    EXPECT_EQ(read(orphan).value(0, u"RecordCreator_id"_s).toLongLong(), user);
    EXPECT_EQ(read(orphan).value(0, u"CreateDate"_s).toString(), u"2026-03-06 10:15:30"_s);
    EXPECT_EQ(read(owned).value(0, u"RecordCreator_id"_s).toLongLong(), creator);
    EXPECT_EQ(read(owned).value(0, u"CreateDate"_s).toString(), u"2020-01-01 00:00:00"_s);
    EXPECT_EQ(read(owned).value(0, u"RecordModifier_id"_s).toLongLong(), user);
    EXPECT_EQ(read(owned).value(0, u"EditDate"_s).toString(), u"2026-03-06 10:15:30"_s);
}

TEST_F(SalesDataModuleTest, FinishedStateShowsAtOnceAfterSaving)
{
    type = saleType();
    const qint64 won = insert(u"INSERT INTO xr_SaleState (Name, IsFinish, Color) VALUES ('Won', 1, 255)"_s);
    sales.Open(*sales.cdSaleState);
    sales.cdSaleState->append();
    EXPECT_EQ(sales.cdSaleState->field(u"Color"_s).value(), QVariant(0));
    sales.cdSaleState->cancel();
    postSale(u"Deal"_s, user, won);
    // The flag belongs to the state, not to the sale, and must be in the row right after the post,
    // without opening the list again.
    EXPECT_EQ(sales.cdSale->field(u"IsFinish"_s).asInteger(), 1);
}

TEST_F(SalesDataModuleTest, DeletingASaleNeedsTheWriteRight)
{
    type = saleType();
    const qint64 id = postSale(u"Boiler"_s, user);
    const qint64 reader = addWorker(u"Petrov"_s);
    // The arguments after the record id are the group, the contact, and the read and write flags;
    // a grant names either a group or a contact. This one lets the reader see the sale but not
    // change it.
    admin.InsertRight(u"xr_admSaleRight"_s, id, QVariant(), reader, 1, 0);
    CurrentUserId = int(reader);
    sales.Open(*sales.cdSale);
    ASSERT_TRUE(sales.cdSale->locate(u"id"_s, id));
    // Refused by the module with a message that names the sale, and the row is still in the table
    // afterwards.
    EXPECT_THROW(sales.cdSale->remove(), morvane::db::Abort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], u"You are not allowed to delete the project \"Boiler\"."_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Sale"_s), 1);

    // The list is not opened again for this user, so the delete must look at the rights of whoever
    // is current at that moment. The refused attempt has left the cursor on the same row.
    CurrentUserId = int(user);
    const qint64 before = sales.SaleChangeTick();
    sales.cdSale->remove();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Sale"_s), 0);
    EXPECT_GT(sales.SaleChangeTick(), before);
}

TEST_F(SalesDataModuleTest, PickersShowANonAdministratorOnlyWhatHeMayRead)
{
    type = saleType();
    const qint64 other = addWorker(u"Sidorov"_s);
    // The sales are posted by another worker, so the automatic rights go to him and user starts
    // with none.
    CurrentUserId = int(other);
    postSale(u"Zeta"_s, other);
    postSale(u"Alpha"_s, other);
    const qint64 grouped = postSale(u"Mid"_s, other);
    // A sale without a responsible person is missing from the picker even for the administrator
    // below.
    postSale(u"NoResponsible"_s, QVariant());
    const qint64 group = insert(u"INSERT INTO xr_Group (Name) VALUES ('Team')"_s);
    // The user gets his only sale through membership of the group; he has no grant of his own on
    // it.
    db().exec(u"INSERT INTO xr_ContactInGroup (Contact_id, Group_ID) VALUES (:c, :g)"_s,
              {{u"c"_s, user}, {u"g"_s, group}});
    admin.InsertRight(u"xr_admSaleRight"_s, grouped, group, QVariant(), 1, 0);
    sales.Open(*sales.cdProduct);
    ASSERT_TRUE(postRow(*sales.cdProduct, {{u"Name"_s, u"Hidden"_s}}));
    ASSERT_TRUE(postRow(*sales.cdProduct, {{u"Name"_s, u"Shared"_s}}));
    // Uses the current row, which is the product posted last, so the grant falls on Shared and
    // Hidden stays without one for this user.
    admin.InsertRight(u"xr_admProductRight"_s, sales.cdProduct->field(u"id"_s).value(), QVariant(), user, 1,
                      0);

    CurrentUserId = int(user);
    sales.RefreshLookups();
    EXPECT_EQ(names(*sales.cdSaleLookup), QStringList{u"Mid"_s});
    EXPECT_EQ(names(*sales.cdProductLookup), QStringList{u"Shared"_s});

    // A second module is used because the pickers of the first were already opened with the rights
    // of an ordinary user. The administrator sees the rows without any grants, in order of name.
    TdmSales asAdmin{connection, modify, admin};
    CurrentUserIsAdmin = true;
    asAdmin.RefreshLookups();
    EXPECT_EQ(names(*asAdmin.cdSaleLookup), (QStringList{u"Alpha"_s, u"Mid"_s, u"Zeta"_s}));
    EXPECT_EQ(names(*asAdmin.cdProductLookup), (QStringList{u"Hidden"_s, u"Shared"_s}));
}

TEST_F(SalesDataModuleTest, DeletedProductLeavesThePicker)
{
    CurrentUserIsAdmin = true;
    sales.Open(*sales.cdProduct);
    ASSERT_TRUE(postRow(*sales.cdProduct, {{u"Name"_s, u"Kettle"_s}}));
    sales.RefreshLookups();
    sales.RefreshLookups(); // the first call only opened it
    ASSERT_EQ(names(*sales.cdProductLookup), QStringList{u"Kettle"_s});
    const qint64 before = sales.ProductChangeTick();
    sales.cdProduct->remove();
    // The tick is how a picker learns that products have changed; the refresh that follows must
    // then drop the deleted row.
    EXPECT_GT(sales.ProductChangeTick(), before);
    sales.RefreshLookups();
    EXPECT_TRUE(names(*sales.cdProductLookup).isEmpty());
}

TEST_F(SalesDataModuleTest, NewProductIsPlacedInTheSelectedGroupWithRights)
{
    insert(u"INSERT INTO xr_ProductGroup (Name, IsRoot) VALUES ('All', 1)"_s);
    const qint64 pumps = insert(u"INSERT INTO xr_ProductGroup (Name) VALUES ('Pumps')"_s);
    sales.Open(*sales.cdProductGroup);
    // The new product takes its group from the current row of the group list, so the cursor is
    // moved off the root group first.
    ASSERT_TRUE(sales.cdProductGroup->locate(u"id"_s, pumps));
    sales.Open(*sales.cdProduct);
    sales.cdProduct->append();
    EXPECT_EQ(sales.cdProduct->field(u"ProductGroup_id"_s).asLargeInt(), pumps);
    // The group's name is filled in together with its id, before anything is saved.
    EXPECT_EQ(sales.cdProduct->field(u"GroupName"_s).asString(), u"Pumps"_s);
    sales.cdProduct->field(u"Name"_s).setValue(u"P-100"_s);
    sales.cdProduct->post();
    EXPECT_EQ(admin.GetRecordRight(u"xr_admProductRight"_s, sales.cdProduct->field(u"id"_s).value(), user),
              3);
}

TEST_F(SalesDataModuleTest, WorkerAddedToASaleGetsTheConfiguredRights)
{
    type = saleType();
    const QString rights = u"xr_admSaleRight"_s;
    // Each case starts with the grants a contact already holds, adds him to the sale and states
    // the outcome. The flags can only widen access: an own read grant is raised in its existing
    // row, which is why ownRows stays 1, while a read grant through a group is topped up with a
    // row of the contact's own. Somebody who is not a worker gets nothing, whatever the flags say.
    struct Case
    {
        const char *name;
        bool readFlag, writeFlag;
        int ownRead, ownWrite; // an own grant before, -1: none
        bool groupRead;        // a read grant through a group before
        bool worker;
        int right; // GetRecordRight afterwards
        qint64 ownRows;
    } cases[] = {
        {"no rights, read flag", true, false, -1, -1, false, true, 1, 1},
        {"no rights, both flags", true, true, -1, -1, false, true, 3, 1},
        {"own read, write flag", true, true, 1, 0, false, true, 3, 1},
        {"group read, write flag", true, true, -1, -1, true, true, 3, 1},
        {"own read, read flag only", true, false, 1, 0, false, true, 1, 1},
        {"both flags off", false, false, -1, -1, false, true, 0, 0},
        {"not a worker", true, true, -1, -1, false, false, 0, 0},
    };
    const qint64 sale = postSale(u"Boiler"_s, user);
    // The parameter picks the sale whose contacts are listed and is also what a new row takes as
    // its Sale_id.
    sales.cdContactInSale->setParam(u"Sale_id"_s, sale);
    sales.Open(*sales.cdContactInSale);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SharedSettings.SetReadAccessAfterInsert = c.readFlag;
        SharedSettings.SetWriteAccessAfterInsert = c.writeFlag;
        qint64 contact = c.worker ? addWorker(QString::fromLatin1(c.name)) : 0;
        if (!c.worker)
            contact = insert(u"INSERT INTO xr_Contact (Name, IsWorker) VALUES ('Guest', 0)"_s);
        if (c.ownRead >= 0)
            admin.InsertRight(rights, sale, QVariant(), contact, c.ownRead, c.ownWrite);
        if (c.groupRead) {
            const qint64 group = insert(u"INSERT INTO xr_Group (Name) VALUES ('Readers')"_s);
            db().exec(u"INSERT INTO xr_ContactInGroup (Contact_id, Group_ID) VALUES (:c, :g)"_s,
                      {{u"c"_s, contact}, {u"g"_s, group}});
            admin.InsertRight(rights, sale, group, QVariant(), 1, 0);
        }
        sales.cdContactInSale->append();
        EXPECT_EQ(sales.cdContactInSale->field(u"Sale_id"_s).asLargeInt(), sale);
        sales.cdContactInSale->field(u"Contact_id"_s).setValue(contact);
        sales.cdContactInSale->post();
        EXPECT_EQ(admin.GetRecordRight(rights, sale, contact), c.right);
        // Counts rows that name the contact himself, so a grant through the group does not show up
        // here.
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_admSaleRight WHERE Subj_id = :s AND Contact_id = :c"_s,
                        {{u"s"_s, sale}, {u"c"_s, contact}}),
                  c.ownRows);
    }
}

TEST_F(SalesDataModuleTest, OnlyOneBaseCurrencyDefaultTaxAndDefaultPricePerProduct)
{
    sales.Open(*sales.cdCurrency);
    ASSERT_TRUE(
        postRow(*sales.cdCurrency, {{u"Name"_s, u"Rouble"_s}, {u"Code"_s, u"RUB"_s}, {u"isDefault"_s, 1}}));
    const qint64 rouble = sales.cdCurrency->field(u"id"_s).asLargeInt();
    EXPECT_FALSE(
        postRow(*sales.cdCurrency, {{u"Name"_s, u"Euro"_s}, {u"Code"_s, u"EUR"_s}, {u"isDefault"_s, 1}}));
    // Reading with value gives an empty string if no box appeared, so the test fails cleanly
    // instead of stopping on a bad index.
    EXPECT_EQ(boxes.value(0), u"There can be only one base currency. The base currency now is \"Rouble\"."_s);
    // Saving the base currency again must not collide with itself, so the check has to leave out
    // the row being edited.
    ASSERT_TRUE(sales.cdCurrency->locate(u"id"_s, rouble));
    EXPECT_TRUE(postRow(*sales.cdCurrency, {{u"ShortName"_s, u"rub."_s}}, false)); // the base itself
    EXPECT_TRUE(postRow(*sales.cdCurrency, {{u"Name"_s, u"Euro"_s}, {u"Code"_s, u"EUR"_s}}));
    const qint64 euro = sales.cdCurrency->field(u"id"_s).asLargeInt();
    // Two users at once: the index holds even when the check is bypassed.
    EXPECT_THROW(db().exec(u"UPDATE xr_Currency SET isDefault = 1 WHERE id = :id"_s, {{u"id"_s, euro}}),
                 morvane::db::DbError);

    boxes.clear();
    sales.Open(*sales.cdTax);
    // The same rule for taxes: a second default is refused with a message, and the same tax goes
    // in once the flag is left out.
    ASSERT_TRUE(postRow(*sales.cdTax, {{u"Name"_s, u"VAT"_s}, {u"IsDefault"_s, 1}}));
    EXPECT_FALSE(postRow(*sales.cdTax, {{u"Name"_s, u"Sales tax"_s}, {u"IsDefault"_s, 1}}));
    EXPECT_EQ(boxes, QStringList{u"Only one tax can be the default."_s});
    EXPECT_TRUE(postRow(*sales.cdTax, {{u"Name"_s, u"Sales tax"_s}}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Tax"_s), 2);

    boxes.clear();
    const qint64 priceType = insert(u"INSERT INTO xr_PriceType (Name) VALUES ('Retail')"_s);
    sales.Open(*sales.cdProduct);
    ASSERT_TRUE(postRow(*sales.cdProduct, {{u"Name"_s, u"Other"_s}}));
    // Prices are listed for one product at a time. The parameter has to be set again and the list
    // reopened whenever the product changes, as happens below for the second one.
    sales.cdProductPrice->setParam(u"Product_id"_s, sales.cdProduct->field(u"id"_s).value());
    sales.Open(*sales.cdProductPrice);
    const std::vector<std::pair<QString, QVariant>> price = {
        {u"Currency_id"_s, rouble}, {u"PriceType_id"_s, priceType}, {u"Price"_s, 10.0}, {u"isDefault"_s, 1}};
    ASSERT_TRUE(postRow(*sales.cdProductPrice, price));
    ASSERT_TRUE(postRow(*sales.cdProduct, {{u"Name"_s, u"Kettle"_s}}));
    sales.cdProductPrice->setParam(u"Product_id"_s, sales.cdProduct->field(u"id"_s).value());
    sales.Open(*sales.cdProductPrice);
    EXPECT_TRUE(postRow(*sales.cdProductPrice, price)); // another product's default does not count
    EXPECT_EQ(sales.cdProductPrice->field(u"Product_id"_s).value(), sales.cdProduct->field(u"id"_s).value());
    // Now the product does have a default price, so the very values accepted a moment ago are
    // refused.
    EXPECT_FALSE(postRow(*sales.cdProductPrice, price));
    EXPECT_EQ(boxes, QStringList{u"A product can have only one default price."_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProductPrice"_s), 2);
}

TEST_F(SalesDataModuleTest, RatePeriodsOfACurrencyDoNotOverlap)
{
    const qint64 euro = insert(u"INSERT INTO xr_Currency (Name, Code) VALUES ('Euro', 'EUR')"_s);
    sales.Open(*sales.cdCurrency);
    ASSERT_TRUE(sales.cdCurrency->locate(u"id"_s, euro));
    sales.cdCurrencyRate->setParam(u"Currency_id"_s, euro);
    sales.Open(*sales.cdCurrencyRate);
    // Enters a rate for whole days of March 2026, both ends included.
    const auto rate = [&](int from, int to, bool append = true) {
        return postRow(*sales.cdCurrencyRate,
                       {{u"DateBegin"_s, QDateTime(QDate(2026, 3, from), QTime(0, 0))},
                        {u"DateEnd"_s, QDateTime(QDate(2026, 3, to), QTime(0, 0))},
                        {u"Rate"_s, 90.5}},
                       append);
    };
    ASSERT_TRUE(rate(1, 10));
    const QVariant first = sales.cdCurrencyRate->field(u"id"_s).value();
    EXPECT_EQ(sales.cdCurrencyRate->field(u"Currency_id"_s).asLargeInt(), euro);
    EXPECT_TRUE(rate(11, 20));
    // The 10th already belongs to the first period, so sharing that single day is an overlap,
    // while starting on the 11th was not.
    EXPECT_FALSE(rate(10, 15));
    // A period of one day gets the shorter message with a single date.
    EXPECT_FALSE(rate(5, 5));
    ASSERT_TRUE(rate(25, 31));
    EXPECT_FALSE(rate(21, 25)); // ends on the day the last one begins
    // Built with the program's own formatter, so the expected messages match whatever short date
    // format is in force.
    const auto day = [](int d) { return FormatShortDate(QDateTime(QDate(2026, 3, d), QTime())); };
    EXPECT_EQ(boxes, (QStringList{u"A rate for the period from "_s + day(10) + u" to "_s + day(15) +
                                      u" overlaps a rate already entered."_s,
                                  u"A rate for "_s + day(5) + u" has already been entered."_s,
                                  u"A rate for the period from "_s + day(21) + u" to "_s + day(25) +
                                      u" overlaps a rate already entered."_s}));
    ASSERT_TRUE(sales.cdCurrencyRate->locate(u"id"_s, first));
    EXPECT_TRUE(postRow(*sales.cdCurrencyRate, {{u"Rate"_s, 91.0}}, false)); // the only hit is itself
    EXPECT_FALSE(rate(12, 10, false));                                       // moved over the second period
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CurrencyRate"_s), 3);
    // The refused edit must not have reached the table: the first period still begins on the 1st.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CurrencyRate WHERE DateBegin = '2026-03-01 00:00:00'"_s), 1);

    boxes.clear();
    // The 1st of April is clear of the periods entered above, so the zero unit count is the only
    // reason left for a refusal.
    EXPECT_FALSE(postRow(*sales.cdCurrencyRate, {{u"DateBegin"_s, QDateTime(QDate(2026, 4, 1), QTime(0, 0))},
                                                 {u"DateEnd"_s, QDateTime(QDate(2026, 4, 1), QTime(0, 0))},
                                                 {u"Rate"_s, 1.0},
                                                 {u"CurCount"_s, 0}}));
    EXPECT_EQ(boxes, QStringList{u"The number of currency units of a rate must be greater than zero."_s});
}

TEST_F(SalesDataModuleTest, CurrencyRateOfADay)
{
    const qint64 rouble =
        insert(u"INSERT INTO xr_Currency (Name, Code, isDefault) VALUES ('Rouble', 'RUB', 1)"_s);
    const qint64 yen = insert(u"INSERT INTO xr_Currency (Name, Code) VALUES ('Yen', 'JPY')"_s);
    const qint64 odd = insert(u"INSERT INTO xr_Currency (Name, Code) VALUES ('Odd', 'ODD')"_s);
    // Inserted directly, because the list would refuse the zero unit count of the second row.
    db().exec(u"INSERT INTO xr_CurrencyRate (DateBegin, DateEnd, Rate, Currency_id, CurCount) VALUES "
              u"('2026-03-01 00:00:00', '2026-03-10 00:00:00', 2500, :yen, 100), "
              u"('2026-03-01 00:00:00', '2026-03-10 00:00:00', 5, :odd, 0)"_s,
              {{u"yen"_s, yen}, {u"odd"_s, odd}});
    // Late in the day on purpose: the period ends on the 10th, stored as midnight, and must still
    // cover the whole of that day.
    const QDateTime lastDay(QDate(2026, 3, 10), QTime(18, 30));
    EXPECT_EQ(sales.GetCurrencyRate(rouble, lastDay), Money::fromInt(1)); // cdCurrency closed
    // The rate is quoted for 100 yen, so one yen is 2500 / 100 = 25. The base currency above is 1
    // without having any rate row.
    EXPECT_EQ(sales.GetCurrencyRate(yen, lastDay), Money::fromInt(25));
    // A day without a rate gives the special value NoCurrencyRate, whereas a unit count of zero
    // raises an error, since the rate cannot be divided by it.
    EXPECT_EQ(sales.GetCurrencyRate(yen, lastDay.addDays(1)), NoCurrencyRate);
    EXPECT_THROW(sales.GetCurrencyRate(odd, lastDay), std::runtime_error);

    sales.Open(*sales.cdCurrency);
    // The cursor stands on the yen while the rouble is asked for, to show that the lookup does not
    // move a list the user may be looking at.
    ASSERT_TRUE(sales.cdCurrency->locate(u"id"_s, yen));
    EXPECT_EQ(sales.GetCurrencyRate(rouble, lastDay), Money::fromInt(1));
    EXPECT_EQ(sales.cdCurrency->field(u"id"_s).asLargeInt(), yen); // no row moved

    // The rate list proposes the unit count of its earliest period for a new rate.
    sales.cdCurrencyRate->setParam(u"Currency_id"_s, yen);
    sales.Open(*sales.cdCurrencyRate);
    EXPECT_EQ(sales.LastRateUnitCount, 100);
    sales.cdCurrencyRate->append();
    EXPECT_EQ(sales.cdCurrencyRate->field(u"CurCount"_s).asInteger(), 100);
    EXPECT_EQ(sales.cdCurrencyRate->field(u"Currency_id"_s).asLargeInt(), yen);
    EXPECT_EQ(sales.cdCurrencyRate->field(u"DateBegin"_s).asDateTime(),
              QDateTime(now.date(), QTime(0, 0), Qt::UTC));
}

TEST_F(SalesDataModuleTest, StagesAreGeneratedFromTheTypeSkippingWeekends)
{
    type = saleType();
    // The durations are in days. The stage with 0 days is there to show that it still gets dates
    // of its own.
    for (const auto &[order, days] : {std::pair{1, 5}, std::pair{2, 0}, std::pair{3, 3}})
        db().exec(
            u"INSERT INTO xr_SaleStage (Name, OrderNumber, SaleType_id, AverageDuration) VALUES ('S', :o, :t, :d)"_s,
            {{u"o"_s, order}, {u"t"_s, type}, {u"d"_s, days}});
    const qint64 sale = postSale(u"Boiler"_s, user);
    // Sorted by stage number and then by id, so a stage generated twice would show up as two
    // neighbouring rows.
    const QString schedule = u"SELECT s.OrderNumber, i.DateBegin, i.DateEnd FROM xr_SaleStageInSale i "
                             u"JOIN xr_SaleStage s ON s.id = i.SaleStage_id ORDER BY s.OrderNumber, i.id"_s;

    // No type, or a cancelled prompt, writes nothing.
    EXPECT_FALSE(sales.GenerateSaleStages(sale, 0, QDate()));
    EXPECT_EQ(boxes, QStringList{u"Please set the project type."_s});
    dateAnswer = mrCancel;
    EXPECT_FALSE(sales.GenerateSaleStages(sale, type, QDate()));
    EXPECT_EQ(shownDate, now.date()); // no proposed date: today
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_SaleStageInSale"_s), 0);

    dateAnswer = mrOk;
    const QDate monday(2026, 3, 9);
    ASSERT_TRUE(sales.GenerateSaleStages(sale, type, monday));
    EXPECT_EQ(shownDate, monday);
    const auto rows = db().query(schedule).rows;
    ASSERT_EQ(rows.size(), 3u);
    // Five days from Monday the 9th end on the 13th, and the next stage starts the day after, a
    // Saturday. Its end is pushed to Monday the 16th, and the third stage begins on that same
    // Monday, its three days ending on the 18th.
    const QStringList expected[] = {
        {u"2026-03-09 00:00:00"_s, u"2026-03-13 00:00:00"_s}, // Monday to Friday
        {u"2026-03-14 00:00:00"_s, u"2026-03-16 00:00:00"_s}, // Saturday to Monday
        {u"2026-03-16 00:00:00"_s, u"2026-03-18 00:00:00"_s}, // Monday to Wednesday
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((QStringList{rows[i][1].toString(), rows[i][2].toString()}), expected[i]) << i;

    // Existing stages are replaced only when the user agrees, and never doubled.
    boxes.clear();
    answer = mrNo;
    // A week later than the proposed date, so the final check can tell which of the two was used.
    enteredDate = monday.addDays(7);
    EXPECT_FALSE(sales.GenerateSaleStages(sale, type, monday));
    EXPECT_EQ(boxes, QStringList{u"The project already has stages. Replace them with new ones?"_s});
    EXPECT_EQ(db().query(schedule).rows[0][1].toString(), u"2026-03-09 00:00:00"_s);
    answer = mrYes;
    ASSERT_TRUE(sales.GenerateSaleStages(sale, type, monday));
    const auto replaced = db().query(schedule).rows;
    // Three rows and not six: the old stages were removed. They start on the 16th, the date typed
    // into the prompt, not on the proposed 9th.
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[0][1].toString(), u"2026-03-16 00:00:00"_s);
}

TEST_F(SalesDataModuleTest, ProcessStepSetsTheSaleStateAndStageDates)
{
    type = saleType();
    const qint64 sale = postSale(u"Boiler"_s, user);
    const qint64 state = insert(u"INSERT INTO xr_SaleState (Name, Color) VALUES ('Talks', 0)"_s);
    // The ids are fixed because the process step below refers to them: it starts stage 2 and stops
    // stage 1.
    db().exec(u"INSERT INTO xr_SaleStage (id, Name, OrderNumber, SaleType_id) VALUES (1, 'Meet', 1, :t), "
              u"(2, 'Offer', 2, :t)"_s,
              {{u"t"_s, type}});
    db().exec(
        u"INSERT INTO xr_SaleStageInSale (Sale_id, SaleStage_id, DateBegin, DateEnd) VALUES "
        u"(:s, 1, '2026-03-01 00:00:00', '2026-03-02 00:00:00'), (:s, 2, '2026-03-03 00:00:00', '2026-03-04 00:00:00')"_s,
        {{u"s"_s, sale}});
    const qint64 step = insert(
        u"INSERT INTO xr_ProcessItem (Name, SaleState_id, SaleStage_id, StopStage_id) VALUES ('Call', :st, 2, 1)"_s,
        {{u"st"_s, state}});
    // A step id of zero leaves the sale without a state.
    sales.ApplyProcessItemToSale(sale, 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Sale WHERE SaleState_id IS NOT NULL"_s), 0);
    sales.ApplyProcessItemToSale(sale, step);
    // Here count reads a single number, the state's id, rather than a number of rows.
    EXPECT_EQ(count(u"SELECT SaleState_id FROM xr_Sale WHERE id = :id"_s, {{u"id"_s, sale}}), state);
    const auto stages =
        db().query(u"SELECT SaleStage_id, ActualDateBegin, ActualDateEnd FROM xr_SaleStageInSale "
                   u"ORDER BY SaleStage_id"_s);
    // Only one actual date is stamped for each stage: the stopped one gets its end and the started
    // one its beginning, both at the current time. The other two stay null.
    EXPECT_TRUE(stages.rows[0][1].isNull());
    EXPECT_EQ(stages.rows[0][2].toString(), u"2026-03-05 10:15:30"_s);
    EXPECT_EQ(stages.rows[1][1].toString(), u"2026-03-05 10:15:30"_s);
    EXPECT_TRUE(stages.rows[1][2].isNull());
}

TEST_F(SalesDataModuleTest, ProductLinePriceWithTaxAndInvoiceDefaults)
{
    type = saleType();
    const qint64 sale = postSale(u"Boiler"_s, user);
    sales.cdProductInSale->setParam(u"Sale_id"_s, sale);
    sales.Open(*sales.cdProductInSale);
    sales.cdProductInSale->append();
    EXPECT_EQ(sales.cdProductInSale->field(u"Sale_id"_s).asLargeInt(), sale);
    EXPECT_EQ(sales.cdProductInSale->field(u"Units"_s).asFloat(), 1.0);
    sales.cdProductInSale->field(u"Product_id"_s)
        .setValue(insert(u"INSERT INTO xr_Product (Name) VALUES ('Boiler')"_s));
    // Price and amount are set so that they would give 10 per unit. The expected 0.3333 can
    // therefore only come from the amount with tax, 1 / 3 cut to four decimals.
    sales.cdProductInSale->field(u"Price"_s).setValue(10.0);
    sales.cdProductInSale->field(u"AmountInCurrency"_s).setValue(30.0);
    sales.cdProductInSale->field(u"CurrencyRate"_s).setValue(1.0);
    sales.cdProductInSale->field(u"AmountWithTax"_s).setValue(1.0);
    sales.cdProductInSale->field(u"Units"_s).setValue(3.0);
    sales.cdProductInSale->post();
    EXPECT_DOUBLE_EQ(sales.cdProductInSale->field(u"PriceWithTax"_s).asFloat(), 0.3333);
    // With no units there is nothing to divide by, so the price becomes null rather than zero or
    // an error.
    ASSERT_TRUE(postRow(*sales.cdProductInSale, {{u"Units"_s, 0.0}}, false));
    EXPECT_TRUE(sales.cdProductInSale->field(u"PriceWithTax"_s).isNull());

    sales.cdInvoiceInSale->setParam(u"Sale_id"_s, sale);
    sales.Open(*sales.cdInvoiceInSale);
    // A new invoice is dated today and tied to the sale of the list's parameter; it is only looked
    // at and then cancelled.
    sales.cdInvoiceInSale->append();
    EXPECT_EQ(sales.cdInvoiceInSale->field(u"InvoiceDate"_s).asDateTime(),
              QDateTime(now.date(), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(sales.cdInvoiceInSale->field(u"Sale_id"_s).asLargeInt(), sale);
    sales.cdInvoiceInSale->cancel();
}

TEST_F(SalesDataModuleTest, InvoicesOfASaleAreFilteredByRights)
{
    type = saleType();
    const qint64 sale = postSale(u"Boiler"_s, user);
    db().execScript(u"INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');"
                    u"INSERT INTO xr_Currency (id, Name, Code) VALUES (1, 'Rouble', 'RUB');"_s);
    // Writes the invoice straight into the table, so no rights are granted along the way.
    const auto invoice = [&](const char *number) {
        return insert(
            u"INSERT INTO xr_InvoiceInSale (InvoiceType_id, InvoiceDate, Amount, Currency_id, Sale_id, "
            u"InvoiceNumber) VALUES (1, '2026-03-05 00:00:00', 10, 1, :s, :n)"_s,
            {{u"s"_s, sale}, {u"n"_s, QString::fromLatin1(number)}});
    };
    invoice("hidden");
    // The user has full rights to the sale itself, but each invoice needs a grant of its own, and
    // only this one gets it.
    admin.InsertRight(u"xr_admInvoiceInSaleRight"_s, invoice("shown"), QVariant(), user, 1, 0);
    sales.cdInvoiceInSale->setParam(u"Sale_id"_s, sale);
    sales.Open(*sales.cdInvoiceInSale);
    ASSERT_EQ(sales.cdInvoiceInSale->recordCount(), 1);
    EXPECT_EQ(sales.cdInvoiceInSale->field(u"InvoiceNumber"_s).asString(), u"shown"_s);
}

TEST_F(SalesDataModuleTest, DatePromptRefusesAnEmptyDate)
{
    TfrmDateInput &dialog = answerer.DateInput();
    // The same dialog is handed out each time, so a date set on it is still there when it is asked
    // for again.
    EXPECT_EQ(&dialog, &answerer.DateInput());
    dialog.SetDate(QDate());
    // Shown without a modal loop, so the test can go on and press the button itself.
    dialog.show();
    dialog.btnOK->click();
    // With no date the OK button only reports the problem and the dialog stays open; once a date
    // is set, the same button closes it with mrOk.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes, QStringList{u"Please enter a date."_s});
    dialog.SetDate(QDate(2026, 3, 9));
    dialog.btnOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(mrOk));
}
