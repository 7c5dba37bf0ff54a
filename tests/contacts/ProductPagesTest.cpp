/*
 * Runs the catalogue's detail pages against a database seeded with two products and a user who may
 * write the first and only read the second. The fixture points the global data modules at its own
 * members and registers the pages. Each test then opens the dictionary window, picks a tab and
 * moves the product cursor with locate(). The expected values follow from the seeded rows, and the
 * cursor move is what has to refresh the frame on the active tab.
 */
#include "AddInfoFrame.h"
#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "ProductDetailPages.h"
#include "ProductDict.h"
#include "RichFrame.h"
#include "SalesDataModule.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QTextEdit>

using namespace Qt::StringLiterals;

// The catalogue's profile and description pages as the program lends them (the contacts part's
// registration), over two products: 1 the user may change, 2 only read.
class ProductPagesTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    // CurrentUserId 2 is the id of the seeded contact 'Clerk', whom both rights rows name; admin
    // is off so that those rows count.
    void SetUp() override
    {
        // The base fixture goes first, because db() is used by the very next statement.
        DataModuleDatabaseTest::SetUp();
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (2, 'Clerk', 1);
INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'Rouble', 'RUB', 1);
INSERT INTO xr_ProductGroup (id, Name, IsRoot, Parent_id) VALUES (1, 'All', 1, NULL), (2, 'Empty', 0, 1);
INSERT INTO xr_Product (id, Name, Price, Currency_id, ProductGroup_id, Description) VALUES
  (1, 'A4', 100, 1, 1, 'Glossy'), (2, 'Ink', 50, 1, 1, 'Black');
INSERT INTO xr_admProductRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (1, 2, 1, 1), (2, 2, 1, 0);
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos) VALUES
  (1, 'weight', 5, 'Weight', 1, 1, 1, 1), (2, 'note', 1, 'Company note', 1, 1, 1, 1);
INSERT INTO xr_ProductInfo (Subj_id, InfoType_id, StringValue, ShowInEdit) VALUES (1, 1, '80 g', 1);
)"_s);
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmSales = &sales;
        CurrentUserId = 2;
        CurrentUserIsAdmin = false;
        RegisterProductDetailPages();
    }
    void TearDown() override
    {
        // The registered pages and the global pointers outlive a test, so they are emptied here;
        // the pointers would otherwise dangle once the fixture's members are gone.
        ProductDetailPages() = {};
        dmSales = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        DataModuleDatabaseTest::TearDown();
    }
    QString stored(qint64 product)
    {
        return db()
            .scalar(u"SELECT Description FROM xr_Product WHERE id = :id"_s, {{u"id"_s, product}})
            .toString();
    }

    // Members are built in the order declared, and sales takes admin, so admin has to stand first.
    TdmAdmin admin{connection, modify};
    TdmSales sales{connection, modify, admin};
};

TEST_F(ProductPagesTest, ProfileListsTheProductsValuesAndIsEditableOnlyWhenWritable)
{
    TdictProduct w;
    w.show();
    w.pcDetail->SetActivePage(w.tsAddInfo);
    // Product 1 has one stored value, of the type 'Weight'; product 2 has none and its CanWrite is
    // 0. The 'Company note' type must show up for neither.
    const struct
    {
        int product;
        QStringList values;
        bool canAdd;
    } cases[] = {{1, {u"Weight"_s}, true}, {2, {}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product);
        ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, c.product));
        auto *profile = qobject_cast<TfmAddInfo *>(w.ProfileFrame);
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->parentWidget(), w.tsAddInfo);
        EXPECT_EQ(profile->SubjectId(), c.product);
        EXPECT_EQ(profile->CanEdit, c.canAdd);
        EXPECT_EQ(profile->btnAdd->isEnabled(), c.canAdd);
        QStringList names;
        for (profile->cdAddInfo->first(); !profile->cdAddInfo->eof(); profile->cdAddInfo->next())
            names << profile->cdAddInfo->field(u"Name"_s).asString();
        EXPECT_EQ(names, c.values);
    }
}

TEST_F(ProductPagesTest, DescriptionIsTheProductsOwnEnabledWhenWritableAndStoredOnClose)
{
    // Held by pointer so that the window can be destroyed before the last checks.
    auto w = std::make_unique<TdictProduct>();
    w->show();
    w->pcDetail->SetActivePage(w->tsDescription);
    ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, 2));
    TfrmRich *editor = frmRich();
    EXPECT_EQ(editor->parentWidget(), w->tsDescription);
    EXPECT_EQ(editor->Editor->toPlainText(), u"Black"_s);
    EXPECT_FALSE(w->tsDescription->isEnabled()); // read only for this user
    // An empty group leaves nothing to describe.
    w->ShowGroupItems(2, 0);
    EXPECT_FALSE(w->tsDescription->isEnabled());
    // Group 1 holds both products, group 2 none, so the list has to return to group 1 before
    // product 1 can be located.
    w->ShowGroupItems(1, 1);
    ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, 1));
    EXPECT_TRUE(w->tsDescription->isEnabled());
    EXPECT_EQ(editor->Editor->toPlainText(), u"Glossy"_s);
    editor->Editor->moveCursor(QTextCursor::End);
    editor->Editor->insertPlainText(u" paper"_s);
    // Typing alone writes nothing; closing with reject() does.
    EXPECT_EQ(stored(1), u"Glossy"_s);
    w->reject();
    EXPECT_TRUE(stored(1).contains(u"Glossy paper"_s)) << stored(1).toStdString();
    // The editor goes with the window that held it; the next use makes a new one.
    w.reset();
    // With window and editor gone there is nothing to store, which counts as success and shows no
    // box.
    EXPECT_TRUE(SaveDescriptionTab());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}
