/*
 * Drives the product dictionary window and its edit dialog against a small seeded database,
 * checking both the widgets and the stored rows. The fixture publishes its data modules through
 * globals such as dmSales, then a test picks the user and builds the window. Window and test share
 * the datasets in sales, so moving the cursor of cdProduct changes what the window shows. Message
 * boxes take their reply from answer and are logged in boxes.
 */
#include "ProductDict.h"
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "ModifyDataModule.h"
#include "ProductEdit.h"
#include "Registry.h"
#include "RightsFrame.h"
#include "SalesDataModule.h"
#include "ServicePageControlRoutines.h"
#include "WebButton.h"

#include "WebPageControl.h"
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Runs act on the modal dialog once it is shown.
void whenShown(std::function<void(QWidget &)> act)
{
    // A modal dialog holds its caller in a nested event loop, so the action has to be armed
    // beforehand. The zero-interval timer polls from that loop and returns at once while there is
    // no modal widget.
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        // Stopped before act runs, because act may process events and a live timer would then act
        // twice. The timer is still emitting here, hence deleteLater.
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

// A4 lies in group 2, Cartridge in group 3 and Loose directly in the root, group 1. The tests
// quote these ids and prices, so changing the seed changes their expected values.
class ProductDictTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        morvane::test::useEnglishDictionary();
        dmSales = &sales;
        dmModify = &modify;
        dmAdmin = &admin;
        dmConnection = &connection;
        CurrentUserIsAdmin = true;
        answer = mrYes;
        // Price row 1 is derived, 100 * 0.9 = 90, while row 2 has a NULL coefficient and a fixed
        // 95, which separates recalculated rows from untouched ones.
        db().execScript(
            u"INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'Rouble', 'RUB', 1);"
            u"INSERT INTO xr_PriceType (id, Name) VALUES (1, 'Retail'), (2, 'Wholesale');"
            u"INSERT INTO xr_ProductGroup (id, Name, IsRoot, Parent_id) VALUES (1, 'All', 1, NULL), "
            u"(2, 'Paper', 0, 1), (3, 'Ink', 0, 1);"
            u"INSERT INTO xr_Product (id, Name, Price, Currency_id, ProductGroup_id) VALUES "
            u"(1, 'A4', 100, 1, 2), (2, 'Cartridge', 50, 1, 3), (3, 'Loose', 10, 1, 1);"
            u"INSERT INTO xr_ProductPrice (id, Currency_id, Product_id, PriceType_id, isDefault, Coeficient, "
            u"Price) "
            u"VALUES (1, 1, 1, 1, 1, 0.9, 90), (2, 1, 1, 2, 0, NULL, 95);"_s);
    }
    void TearDown() override
    {
        // Cleared so that no global is left pointing at a member of a finished fixture.
        dmSales = nullptr;
        dmModify = nullptr;
        dmAdmin = nullptr;
        dmConnection = nullptr;
        CoreDatabaseTest::TearDown();
    }
    // A user who may read products 1 to 3 and change those listed.
    void becomeUser(std::initializer_list<int> writable)
    {
        // All three products get a read row, and CanWrite is 1 just for the listed ids. The
        // administrator flag stays off afterwards, so the tests call this before building the
        // window.
        const qint64 user = addWorker(u"Clerk"_s);
        CurrentUserId = int(user);
        CurrentUserIsAdmin = false;
        for (int product : {1, 2, 3}) {
            const bool write = std::find(writable.begin(), writable.end(), product) != writable.end();
            db().exec(
                u"INSERT INTO xr_admProductRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (:p, :u, 1, :w)"_s,
                {{u"p"_s, product}, {u"u"_s, user}, {u"w"_s, write ? 1 : 0}});
        }
    }
    std::set<qint64> shown()
    {
        std::set<qint64> out;
        DataSet &list = *sales.cdProduct;
        for (int row = 0; row < list.rowCount(); ++row)
            out.insert(list.valueAt(row, list.field(u"id"_s).index()).toLongLong());
        return out;
    }

    TdmSales sales{connection, modify, admin};
};

// Enabled states in the positional order that buttonsOf and the expected tables fill in. A new
// member needs the same position in all of them.
struct Buttons
{
    bool add, remove, copy, edit, addPrice, deletePrice, copyPrice, editPrice, loadImage, clearImage;
    bool operator==(const Buttons &) const = default;
};

Buttons buttonsOf(const TdictProduct &w)
{
    return {w.btnNew->isEnabled(),       w.btnDelete->isEnabled(),    w.btnCopy->isEnabled(),
            w.btnEdit->isEnabled(),      w.btnNewPrice->isEnabled(),  w.btnDeletePrice->isEnabled(),
            w.btnCopyPrice->isEnabled(), w.btnEditPrice->isEnabled(), w.btnAddImage->isEnabled(),
            w.btnClearImage->isEnabled()};
}

} // namespace

TEST_F(ProductDictTest, RootShowsAllProductsAndAGroupOnlyItsOwn)
{
    TdictProduct w;
    // Group 1 itself holds just product 3, so seeing all three there proves that the root flag
    // lifts the group filter. The root comes again at the end to show that a leaf's filter does
    // not stick.
    const struct
    {
        int group, isRoot;
        std::set<qint64> products;
    } cases[] = {{1, 1, {1, 2, 3}}, {2, 0, {1}}, {3, 0, {2}}, {1, 1, {1, 2, 3}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.group);
        w.ShowGroupItems(c.group, c.isRoot);
        EXPECT_EQ(shown(), c.products);
    }
}

TEST_F(ProductDictTest, UserSeesOnlyTheProductsHeMayRead)
{
    const qint64 user = addWorker(u"Clerk"_s);
    CurrentUserId = int(user);
    CurrentUserIsAdmin = false;
    // Product 2 gets write without read and product 3 no row at all, so neither counts as
    // readable.
    db().exec(
        u"INSERT INTO xr_admProductRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (1, :u, 1, 0), "
        u"(2, :u, 0, 1)"_s,
        {{u"u"_s, user}});
    TdictProduct w;
    EXPECT_EQ(shown(), (std::set<qint64>{1}));
    w.ShowGroupItems(3, 0);
    EXPECT_EQ(shown(), (std::set<qint64>{}));
}

TEST_F(ProductDictTest, ButtonsFollowTheProductsWriteRight)
{
    const struct
    {
        bool admin;
        Buttons prices, picture; // the price list stays loaded on the picture page
    } cases[] = {
        {true,
         {true, true, true, true, true, true, true, true, false, false},
         {true, true, true, true, true, true, true, true, true, false}},
        {false,
         {true, false, true, true, false, false, false, true, false, false},
         {true, false, true, true, false, false, false, true, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.admin);
        // The administrator case has to come first, since this switches the user for good. Write
        // access goes to product 2 while the cursor is on product 1, so the buttons must follow
        // the selected product.
        if (!c.admin)
            becomeUser({2});
        TdictProduct w;
        w.show();
        ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, 1));
        EXPECT_EQ(w.Writable(), c.admin);
        EXPECT_EQ(buttonsOf(w), c.prices);
        // Loading is enabled just on this page and for a writable product. Clearing stays disabled
        // in both cases because no seeded product has a picture.
        w.pcDetail->SetActivePage(w.tsPicture);
        EXPECT_EQ(buttonsOf(w), c.picture);
    }
}

TEST_F(ProductDictTest, ChangedPriceRecalculatesThePricesWithACoefficient)
{
    // The cases share one window and database, so later ones start from what was stored before.
    // 120 with Yes gives 120 * 0.9 = 108 and leaves 95 alone; 130 with No keeps 108, where a
    // recalculation would give 117.
    const struct
    {
        QVariant price;
        QString name;
        int answer;
        QStringList boxes;
        std::set<qint64> prices; // the stored prices afterwards
    } cases[] = {
        {120,
         u"A4"_s,
         mrYes,
         {u"The product's price has changed. Recalculate the prices that have a coefficient?"_s},
         {95, 108}},
        {130,
         u"A4"_s,
         mrNo,
         {u"The product's price has changed. Recalculate the prices that have a coefficient?"_s},
         {95, 108}},
        {130, u"A4 white"_s, mrYes, {}, {95, 108}}, // only the name: nothing asked
    };
    TdictProduct w;
    w.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.price.toInt());
        ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, 1));
        boxes.clear();
        answer = c.answer;
        // Armed before EditRecord, which runs the dialog and returns after it closes. The callback
        // therefore runs within this iteration, while the captured references are still valid.
        whenShown([&](QWidget &dialog) {
            sales.cdProduct->field(u"Price"_s).setValue(c.price);
            sales.cdProduct->field(u"Name"_s).setValue(c.name);
            static_cast<TfrmProductEdit &>(dialog).btnOKClick();
        });
        EXPECT_TRUE(w.EditRecord());
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(ids(u"SELECT Price FROM xr_ProductPrice WHERE Product_id = 1"_s), c.prices);
        EXPECT_EQ(count(u"SELECT Price FROM xr_Product WHERE id = 1"_s), c.price.toInt());
    }
}

TEST_F(ProductDictTest, LocateProductMovesToTheRootWhenTheGroupLacksIt)
{
    TdictProduct w;
    ASSERT_TRUE(sales.cdProductGroup->locate(u"id"_s, 2));
    w.ShowGroupItems(2, 0);
    ASSERT_EQ(shown(), (std::set<qint64>{1}));
    w.LocateProduct(1);
    EXPECT_EQ(sales.cdProductGroup->field(u"id"_s).asInteger(), 2);
    // Product 2 belongs to group 3 and is missing from the filtered list, so the search falls back
    // to the root and selects it there. Product 1 above was already listed, so the group stayed.
    w.LocateProduct(2);
    EXPECT_EQ(sales.cdProductGroup->field(u"id"_s).asInteger(), 1);
    EXPECT_EQ(shown(), (std::set<qint64>{1, 2, 3}));
    EXPECT_EQ(sales.cdProduct->field(u"id"_s).asInteger(), 2);
}

TEST_F(ProductDictTest, DropMovesOnlyTheProductsTheUserMayChange)
{
    becomeUser({1});
    TdictProduct w;
    // Product 1 is writable and joins product 2 in group 3. Product 3 is only readable; it is
    // skipped and stays in group 1.
    w.DropItemsOnGroup({1, 3}, 3);
    EXPECT_EQ(ids(u"SELECT id FROM xr_Product WHERE ProductGroup_id = 3"_s), (std::set<qint64>{1, 2}));
    EXPECT_EQ(count(u"SELECT ProductGroup_id FROM xr_Product WHERE id = 3"_s), 1);
}

TEST_F(ProductDictTest, PictureIsStoredAndShownFromMemory)
{
    TdictProduct w;
    w.show();
    ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, 1));
    w.pcDetail->SetActivePage(w.tsPicture);
    const QString png = folder + u"/shot.png"_s;
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(png));
    const QString text = folder + u"/notes.txt"_s;
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();

    // The file is refused before anything is written, so no product gains a picture.
    EXPECT_THROW(w.LoadPicture(text), std::exception);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Product WHERE Picture IS NOT NULL"_s), 0);

    w.LoadPicture(png);
    QFile stored(png);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The file's bytes are stored unchanged, not re-encoded, and the type is the extension with
    // its dot.
    EXPECT_EQ(db().scalar(u"SELECT Picture FROM xr_Product WHERE id = 1"_s).toByteArray(), stored.readAll());
    EXPECT_EQ(db().scalar(u"SELECT PictureType FROM xr_Product WHERE id = 1"_s).toString(), u".png"_s);
    EXPECT_EQ(w.Image->pixmap().size(), QSize(3, 2));
    EXPECT_TRUE(w.btnClearImage->isEnabled());

    // Shown again from the stored bytes when the product is selected again.
    ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, 2));
    // Product 2 has no picture, so the image must empty; otherwise the next check could pass on a
    // leftover pixmap.
    EXPECT_TRUE(w.Image->pixmap().isNull());
    ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, 1));
    EXPECT_EQ(w.Image->pixmap().size(), QSize(3, 2));

    w.ClearPicture();
    EXPECT_TRUE(db().scalar(u"SELECT Picture FROM xr_Product WHERE id = 1"_s).isNull());
    // Clearing nulls the bytes but keeps the type, so a type alone does not mean that a picture
    // exists.
    EXPECT_EQ(db().scalar(u"SELECT PictureType FROM xr_Product WHERE id = 1"_s).toString(), u".png"_s);
    EXPECT_TRUE(w.Image->pixmap().isNull());
}

TEST_F(ProductDictTest, MistypedPriceKeepsItsTextAndOkRefusesIt)
{
    TdictProduct w;
    TfrmProductEdit &dialog = *w.ProductDialog;
    ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, 1));
    // The dialog is opened with show() and not through EditRecord, so the test keeps control. It
    // starts the edit itself and cancels it at the end to drop the 12.
    sales.cdProduct->edit();
    dialog.show();
    dialog.edtPrice->selectAll();
    QTest::keyClicks(dialog.edtPrice, u"-"_s);
    emit dialog.edtPrice->editingFinished();
    dialog.edtPrice->setText(QString()); // what leaving the editor shows
    // After pending events have run, the mistyped text must be back in place of the empty one.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.edtPrice->text(), u"-"_s);
    EXPECT_EQ(boxes, QStringList{u"\"-\" is not a number."_s});
    dialog.btnOKClick();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.size(), 2);
    // Corrected, it is taken.
    dialog.edtPrice->selectAll();
    QTest::keyClicks(dialog.edtPrice, u"12"_s);
    dialog.btnOKClick();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(sales.cdProduct->field(u"Price"_s).asInteger(), 12);
    sales.cdProduct->cancel();
}

TEST_F(ProductDictTest, RightsPageShowsTheGrantsAndIsEditableWhenTheProductIsWritable)
{
    becomeUser({1});
    TdictProduct w;
    w.show();
    // The page is opened once, and the frame then has to follow the product cursor. becomeUser
    // wrote one grant per product, hence the count of 1.
    w.pcDetail->SetActivePage(w.tsRights);
    const struct
    {
        int product;
        bool editable;
    } cases[] = {{1, true}, {3, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product);
        ASSERT_TRUE(sales.cdProduct->locate(u"id"_s, c.product));
        ASSERT_NE(w.RightsFrame, nullptr);
        EXPECT_EQ(w.RightsFrame->SubjectId(), c.product);
        EXPECT_EQ(w.RightsFrame->CanEdit, c.editable);
        EXPECT_EQ(w.RightsFrame->cdRight->recordCount(), 1);
    }
}

namespace {

// A hidden page keeps its index, so the full list shows the order and the filtered one the tabs on
// view.
QStringList pageOrder(const TdictProduct &w, bool visibleOnly)
{
    QStringList out;
    for (int i = 0; i < w.pcDetail->GetPageCount(); ++i)
        if (!visibleOnly || w.pcDetail->GetPage(i)->TabVisible())
            out << w.pcDetail->GetPage(i)->Caption();
    return out;
}

} // namespace

// The detail pages come in their designed order until the user stores another under the window's
// key; the tab strip's right click offers the visible pages and the customizing under that key.
TEST_F(ProductDictTest, DetailPagesFollowTheOrderAndVisibilityStoredForTheWindow)
{
    // An order left by an earlier run would hide the designed one, so the key is removed here and
    // again at the end.
    morvane::registry::Registry().deleteKey(TdictProduct::PagesKey);
    {
        TdictProduct w;
        EXPECT_EQ(pageOrder(w, false),
                  (QStringList{u"Prices"_s, u"Profile"_s, u"Image"_s, u"Description"_s, u"Access rights"_s}));
    }
    {
        morvane::registry::Registry reg;
        ASSERT_TRUE(reg.openKey(TdictProduct::PagesKey, true));
        // The data is a page caption, and -Unvisible in the value's name hides that page without
        // losing its place: Profile is third in the full list and absent from the visible one.
        reg.writeString(u"A"_s, u"Image"_s);
        reg.writeString(u"B"_s, u"Prices"_s);
        reg.writeString(u"C-Unvisible"_s, u"Profile"_s);
        reg.writeString(u"D"_s, u"Description"_s);
        reg.writeString(u"E-Unvisible"_s, u"Access rights"_s);
    }
    TdictProduct w;
    EXPECT_EQ(pageOrder(w, false),
              (QStringList{u"Image"_s, u"Prices"_s, u"Profile"_s, u"Description"_s, u"Access rights"_s}));
    EXPECT_EQ(pageOrder(w, true), (QStringList{u"Image"_s, u"Prices"_s, u"Description"_s}));
    bool handled = false;
    emit w.pcDetail->OnButtonPopup(QPoint(10, 10), handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(frmPageControlProperties()->RegistryKey, u"\\Software\\Morvane\\CRM\\dictProduct\\Pages"_s);
    QMenu *menu = frmPageControlProperties()->PM;
    menu->hide();
    QStringList items;
    for (QAction *item : menu->actions())
        items << item->text();
    // The empty string is the separator before the customizing entry.
    EXPECT_EQ(items, (QStringList{u"Image"_s, u"Prices"_s, u"Description"_s, QString(), u"Customize..."_s}));
    morvane::registry::Registry().deleteKey(TdictProduct::PagesKey);
}
