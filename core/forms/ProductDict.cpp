/*
 * Shows the product dictionary: a group tree, the products of the chosen group and a detail
 * control whose pages follow the current product. A change of row runs currentProductChanged,
 * which works out the write right and then refreshes the buttons and the active page; another page
 * is loaded when the user turns to it. Products, groups and prices are data sets reached through
 * dmSales and shared with the edit dialogs, while the picture has a data set of its own. Some
 * pages are filled through callbacks lent by other code.
 */
#include "ProductDict.h"

#include "AdminDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "DictionaryColumns.h"
#include "Error.h"
#include "ListRoutines.h"
#include "LocalizedDialogs.h"
#include "ModifyDataModule.h"
#include "Money.h"
#include "PluginDataModule.h"
#include "ProductEdit.h"
#include "RightsFrame.h"
#include "SalesDataModule.h"
#include "ServicePageControlRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Money;
using morvane::i18n::msg;

namespace {

TWebStyleButton *pageButton(QWidget *page, QHBoxLayout *layout, const char *name)
{
    auto *button = new TWebStyleButton(page);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

// Lets callers test a data set before reading its fields: null, closed and empty all give false.
// The order of the tests matters, as each relies on the one before.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

TWebTabSheet *detailPage(TWebPageControl *pages, const char *name)
{
    auto *page = new TWebTabSheet(pages);
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

} // namespace

// The one set of callbacks for the whole program, created on first use. An entry may be unset, so
// each is tested before it is called.
TProductDetailPages &ProductDetailPages()
{
    static TProductDetailPages pages;
    return pages;
}

// The order of the steps matters: the pages exist before Retranslate sets their captions, the
// plug-ins' pages are added before the saved page settings are applied, and the product query is
// open before dsMain shows it. The closing currentProductChanged gives the buttons and the active
// page their first state.
TdictProduct::TdictProduct(QWidget *parent) : TdictTreeTemplate(u"dictProduct"_s, parent)
{
    DataSet &products = *dmSales->cdProduct;
    grdData->setCellStyleHook(FormattedColumns({{u"Price"_s, 2}, {u"StoreUnits"_s, 2}}));

    cdProductDetails = new DataSet(this);
    cdProductDetails->setObjectName(u"cdProductDetails"_s);
    // Fetches the picture of one product by id, which keeps picture data out of the product list's
    // query.
    cdProductDetails->setSql(u"SELECT id, Picture, PictureType FROM xr_Product WHERE id = :Product_id"_s);
    cdProductDetails->addField(u"id"_s, morvane::db::FieldType::Integer).setReadOnly(true);
    cdProductDetails->addField(u"Picture"_s, morvane::db::FieldType::Blob).setTag(ftSave);
    cdProductDetails->addField(u"PictureType"_s, morvane::db::FieldType::String).setTag(ftSave);
    cdProductDetails->field(u"PictureType"_s).setSize(10);
    cdProductDetails->beforePost = [](DataSet &ds) { dmModify->SaveRecordSql(u"xr_Product"_s, ds); };
    cdProductDetails->afterScroll = [this](DataSet &) { showPicture(); };
    cdProductDetails->afterOpen = [this](DataSet &) { showPicture(); };

    pcDetail = new TWebPageControl(pnlMain);
    pcDetail->setObjectName(u"pcDetail"_s);
    tsPrice = detailPage(pcDetail, "tsPrice");
    auto *pricePage = new QVBoxLayout(tsPrice);
    auto *priceButtons = new QHBoxLayout;
    btnNewPrice = pageButton(tsPrice, priceButtons, "btnNewPrice");
    btnDeletePrice = pageButton(tsPrice, priceButtons, "btnDeletePrice");
    btnEditPrice = pageButton(tsPrice, priceButtons, "btnEditPrice");
    btnCopyPrice = pageButton(tsPrice, priceButtons, "btnCopyPrice");
    priceButtons->addStretch(1);
    pricePage->addLayout(priceButtons);
    grdProductPrice = new morvane::grid::DataGrid(tsPrice);
    grdProductPrice->setObjectName(u"grdProductPrice"_s);
    grdProductPrice->setKeyField(u"id"_s);
    grdProductPrice->setGroupPanelVisible(false);
    grdProductPrice->setRegistryPath(u"\\Software\\Morvane\\CRM\\dictProduct\\grdPrice"_s);
    grdProductPrice->setCellStyleHook(
        FormattedColumns({{u"Price"_s, 2}, {u"Coeficient"_s, 2}, {u"isDefault"_s, -1, true}}));
    pricePage->addWidget(grdProductPrice, 1);

    tsAddInfo = detailPage(pcDetail, "tsAddInfo");
    new QVBoxLayout(tsAddInfo);
    tsPicture = detailPage(pcDetail, "tsPicture");
    auto *picturePage = new QVBoxLayout(tsPicture);
    auto *pictureButtons = new QHBoxLayout;
    btnAddImage = pageButton(tsPicture, pictureButtons, "btnAddImage");
    btnClearImage = pageButton(tsPicture, pictureButtons, "btnClearImage");
    pictureButtons->addStretch(1);
    picturePage->addLayout(pictureButtons);
    Image = new QLabel(tsPicture);
    Image->setObjectName(u"Image"_s);
    Image->setAlignment(Qt::AlignCenter);
    picturePage->addWidget(Image, 1);
    tsDescription = detailPage(pcDetail, "tsDescription");
    new QVBoxLayout(tsDescription);
    tsRights = detailPage(pcDetail, "tsRights");
    new QVBoxLayout(tsRights);
    for (TWebTabSheet *page : {tsAddInfo, tsDescription, tsRights})
        page->layout()->setContentsMargins(0, 0, 0, 0);
    pcDetail->SetActivePage(tsPrice);
    // Index 2 places the detail control after the first two items of the base window's layout.
    static_cast<QVBoxLayout *>(pnlMain->layout())->insertWidget(2, pcDetail);

    connect(btnNewPrice, &QAbstractButton::clicked, this, &TdictProduct::AddPrice);
    connect(btnEditPrice, &QAbstractButton::clicked, this, &TdictProduct::EditPrice);
    connect(btnCopyPrice, &QAbstractButton::clicked, this, &TdictProduct::CopyPrice);
    connect(btnDeletePrice, &QAbstractButton::clicked, this, &TdictProduct::DeletePrice);
    // A double click does not go through the button, so the button's state is tested here to hold
    // both ways to the same rule.
    connect(grdProductPrice, &morvane::grid::GridControl::nodeDoubleClicked, this, [this] {
        if (btnEditPrice->isEnabled())
            EditPrice();
    });
    connect(btnAddImage, &QAbstractButton::clicked, this, &TdictProduct::choosePicture);
    connect(btnClearImage, &QAbstractButton::clicked, this, &TdictProduct::ClearPicture);
    connect(pcDetail, &TCustomWebPageControl::OnChange, this, &TdictProduct::RefreshDetail);

    Retranslate();
    // The plug-ins' pages follow the window's own; then the user's order and visibility.
    if (dmPlugin)
        dmPlugin->CreatePluginPages(psbProduct, pcDetail);
    UsePageControlSettings(pcDetail, PagesKey);
    AddPrompt = msg(u"msgAddProduct"_s);
    EditPrompt = msg(u"msgEditProduct"_s);
    CopyPrompt = msg(u"msgCopyProduct"_s);
    DeletePrompt = msg(u"msgDelProduct"_s);
    AddGroupPrompt = msg(u"msgAddGroup"_s);
    EditGroupPrompt = msg(u"msgEditGroup"_s);
    DeleteGroupPrompt = msg(u"msgDelGroup"_s);

    ProductDialog = new TfrmProductEdit(this);
    ProductDialog->dsMainEdit->setDataSet(&products);
    GroupDialog = new TfrmProductGroupEdit(this);
    GroupDialog->dsMainEdit->setDataSet(dmSales->cdProductGroup);
    EditDialog = ProductDialog;
    GroupEditDialog = GroupDialog;

    for (const char *hidden : {"id", "Currency_id", "Product_id", "PriceType_id"})
        dmSales->cdProductPrice->field(QString::fromLatin1(hidden)).setVisible(false);
    grdProductPrice->setDataSet(dmSales->cdProductPrice);
    grdProductPrice->restoreLayout();
    // These data sets are shared and may be open already; only the closed ones are opened.
    for (DataSet *list : {dmSales->cdCurrency, dmSales->cdUnit, dmSales->cdProductGroup})
        if (!list->isActive())
            dmSales->Open(*list);
    connect(dsMain, &morvane::db::DataSource::scrolled, this, &TdictProduct::currentProductChanged);
    connect(dsMain, &morvane::db::DataSource::dataSetChanged, this, &TdictProduct::currentProductChanged);
    // The list starts with the products of all groups, since rootGroup = true leaves out the group
    // condition. Contact_id is set on the same condition under which ProductListSql adds the
    // rights clause.
    products.setSql(ProductListSql(true, CurrentUserIsAdmin));
    if (!CurrentUserIsAdmin) {
        products.setParam(u"Contact_id"_s, CurrentUserId);
    }
    if (!products.isActive())
        dmSales->Open(products);
    // Columns the query adds exist once it is open.
    for (const char *hidden : {"id", "GroupName", "UnitName", "StoreUnits", "Currency_id", "DefaultUnit_id",
                               "ProductGroup_id", "Description"})
        if (morvane::db::Field *f = products.findField(QString::fromLatin1(hidden)))
            f->setVisible(false);
    dsMain->setDataSet(&products);
    dsTree->setDataSet(dmSales->cdProductGroup);
    OpenGroupTree();
    // LocateProduct uses this id to go back to the full list. If no group has IsRoot = 1 it stays
    // null, and LocateProduct then does not change the group.
    if (dmSales->cdProductGroup->locate(u"IsRoot"_s, 1))
        m_rootId = dmSales->cdProductGroup->field(u"id"_s).value();
    AllowItems = true;
    currentProductChanged();
}

void TdictProduct::Retranslate()
{
    TdictTreeTemplate::Retranslate();
    setWindowTitle(msg(u"Products"_s));
    lblTitle->setText(msg(u"Products"_s));
    Label3->setText(msg(u"dictProductsDescription"_s));
    // The texts below need the detail pages' widgets; until the constructor has made them, only
    // the window's own texts are set.
    if (!btnAddImage)
        return;
    tsPrice->SetCaption(msg(u"Prices"_s));
    tsAddInfo->SetCaption(msg(u"dProfile"_s));
    tsPicture->SetCaption(msg(u"Image"_s));
    tsDescription->SetCaption(msg(u"dDescription"_s));
    tsRights->SetCaption(msg(u"Access rights"_s));
    btnNewPrice->setText(msg(u"Add..."_s));
    btnDeletePrice->setText(msg(u"Delete..."_s));
    btnEditPrice->setText(msg(u"Edit..."_s));
    btnCopyPrice->setText(msg(u"Copy..."_s));
    btnAddImage->setText(msg(u"Load from file..."_s));
    btnClearImage->setText(msg(u"Clear..."_s));
    // The width follows the text in the current language plus 16 pixels: a text 90 pixels wide
    // gives a minimum of 106.
    for (TWebStyleButton *button : {btnAddImage, btnClearImage})
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
}

// Builds the list's query from two independent conditions. The outer joins keep products without a
// group, unit or currency, whose names then come back null. For an administrator in an ordinary
// group the text ends in the condition on :ProductGroup_id; for an administrator on the root there
// is no WHERE at all. For other users the rights clause is merged into whichever condition there
// is.
QString TdictProduct::ProductListSql(bool rootGroup, bool administrator)
{
    QString sql =
        u"SELECT xr_Product.StoreUnits, xr_Product.id, xr_Product.Code, xr_Product.Name, "
        u"xr_Product.Description, xr_Product.Price, xr_Product.Currency_id, xr_Product.DefaultUnit_id, "
        u"xr_Product.ProductGroup_id, xr_ProductGroup.Name AS GroupName, xr_Unit.Name AS UnitName, "
        u"xr_Currency.Name AS CurrencyName "
        u"FROM ((xr_Product LEFT OUTER JOIN xr_ProductGroup ON xr_Product.ProductGroup_id = "
        u"xr_ProductGroup.id) LEFT OUTER JOIN xr_Unit ON xr_Product.DefaultUnit_id = xr_Unit.id) "
        u"LEFT OUTER JOIN xr_Currency ON xr_Product.Currency_id = xr_Currency.id"_s;
    QString where = rootGroup ? QString() : u"xr_Product.ProductGroup_id = :ProductGroup_id"_s;
    if (!administrator)
        where = TdmAdmin::AddRightsClause(where, u"xr_Product"_s, u"xr_admProductRight"_s);
    return where.isEmpty() ? sql : sql + u" WHERE "_s + where;
}

// Reloads the list for a group. The root stands for all groups and so takes no group parameter.
// The product that was current is searched for again afterwards and becomes current only if the
// new list contains it.
void TdictProduct::ShowGroupItems(const QVariant &groupId, const QVariant &isRoot)
{
    DataSet &products = *dmSales->cdProduct;
    // A null isRoot counts as an ordinary group.
    const bool root = !isRoot.isNull() && isRoot.toInt() == 1;
    products.disableControls();
    // The destructor switches the controls on again on every way out, also when opening the query
    // throws.
    struct Enable
    {
        DataSet &ds;
        ~Enable() { ds.enableControls(); }
    } enable{products};
    const bool wasOpen = products.isActive();
    const QVariant current = hasRows(&products) ? products.field(u"id"_s).value() : QVariant();
    // Closing and clearing come before the new text, so a ProductGroup_id left from the last group
    // does not linger when the root's query has no such parameter.
    products.close();
    products.clearParams();
    products.setSql(ProductListSql(root, CurrentUserIsAdmin));
    if (!root)
        products.setParam(u"ProductGroup_id"_s, groupId);
    if (!CurrentUserIsAdmin)
        products.setParam(u"Contact_id"_s, CurrentUserId);
    dmSales->Open(products);
    if (wasOpen && !current.isNull())
        products.locate(u"id"_s, current);
}

// Looks up the user's right to one product. Levels above 1 allow writing: 2 passes, 1 does not.
// Without dmAdmin only an administrator may write.
bool TdictProduct::mayWrite(const QVariant &productId) const
{
    if (CurrentUserIsAdmin)
        return true;
    return dmAdmin && dmAdmin->GetRecordRight(u"xr_admProductRight"_s, productId, CurrentUserId) > 1;
}

// Keeps the current product's right in m_writable, so that button updates need no lookup of their
// own. It has to be set first, because UpdateButtons and RefreshDetail both read it. An
// administrator gets true even on an empty list, so m_writable alone does not mean that there is a
// product.
void TdictProduct::currentProductChanged()
{
    const DataSet *products = dmSales->cdProduct;
    m_writable = CurrentUserIsAdmin || (hasRows(products) && mayWrite(products->field(u"id"_s).value()));
    UpdateButtons();
    RefreshDetail();
}

// Moves a product to another group by rewriting its ProductGroup_id. The right is looked up for
// the item itself, not taken from m_writable. An item that is not in the list, or that the user
// may not write, is left alone without a message.
void TdictProduct::MoveItemToGroup(const QVariant &itemId, const QVariant &groupId)
{
    DataSet &products = *dmSales->cdProduct;
    if (!products.locate(u"id"_s, itemId) || !mayWrite(itemId))
        return;
    // Checked before edit(), so a refusal leaves no row in Edit state.
    if (!CheckRequiredFields(products))
        return;
    products.edit();
    products.field(u"ProductGroup_id"_s).setValue(groupId);
    products.post();
}

// Makes a product current. If the shown list lacks it, the tree goes back to the root, whose list
// covers all groups, and the search is repeated. When the root is already current or unknown there
// is no wider list to try, and the call ends.
void TdictProduct::LocateProduct(qint64 productId)
{
    DataSet &products = *dmSales->cdProduct;
    if (products.isActive() && products.locate(u"id"_s, productId))
        return;
    DataSet &groups = *dmSales->cdProductGroup;
    const bool onRoot = hasRows(&groups) && groups.field(u"IsRoot"_s).asInteger() == 1;
    if (onRoot || m_rootId.isNull())
        return;
    groups.locate(u"id"_s, m_rootId);
    ShowGroupItems(m_rootId, 1);
    products.locate(u"id"_s, productId);
}

// Loads the prices of one product. An id of 0 or less leaves the data set closed, which makes
// UpdateButtons disable all the price buttons.
void TdictProduct::loadPrices(qint64 productId)
{
    DataSet &prices = *dmSales->cdProductPrice;
    prices.disableControls();
    struct Enable
    {
        DataSet &ds;
        ~Enable() { ds.enableControls(); }
    } enable{prices};
    // The parameter is set while the data set is closed, so the next opening runs with the new
    // product.
    prices.close();
    if (productId > 0) {
        prices.setParam(u"Product_id"_s, productId);
        dmSales->Open(prices);
    }
}

// Fills only the active page for the current product; OnChange calls it again when the user turns
// to another page. An active plug-in page takes the refresh, and the window's own pages are then
// skipped.
void TdictProduct::RefreshDetail()
{
    if (!pcDetail)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs at each exit from here on: the buttons are worked out after the page's data has
    // changed, and the wait cursor is removed even after an early return or an exception.
    struct Restore
    {
        TdictProduct *window;
        ~Restore()
        {
            window->UpdateButtons();
            QApplication::restoreOverrideCursor();
        }
    } restore{this};
    const DataSet *products = dmSales->cdProduct;
    // While a product is being added or edited the pages keep what they show.
    if (products->isActive() && products->state() != DataSetState::Browse)
        return;
    const qint64 id = hasRows(products) ? products->field(u"id"_s).asInteger() : 0;
    TWebTabSheet *page = pcDetail->ActivePage();
    if (dmPlugin) {
        QString selected;
        if (id > 0)
            JoinSelectedFieldValues(grdData, u"id"_s, u","_s, QString(), false, selected);
        if (dmPlugin->RefreshPluginPage(psbProduct, int(id), selected, pcDetail))
            return;
    }
    TProductDetailPages &lent = ProductDetailPages();
    if (page == tsPicture) {
        cdProductDetails->close();
        if (id > 0) {
            // Uses the list's connection, so the picture comes from the same database as the
            // product. Opening then draws it through the afterOpen hook.
            cdProductDetails->setConnection(products->connection());
            cdProductDetails->setParam(u"Product_id"_s, id);
            cdProductDetails->open();
        } else {
            Image->clear();
        }
    } else if (page == tsDescription) {
        if (id > 0 && lent.ShowDescription)
            lent.ShowDescription(tsDescription, id);
    } else if (page == tsAddInfo) {
        // The frame is created on the first visit and reused. Without a product it gets id 0 and
        // no right to edit.
        if (!ProfileFrame && lent.CreateProfile) {
            ProfileFrame = lent.CreateProfile(tsAddInfo);
            tsAddInfo->layout()->addWidget(ProfileFrame);
        }
        if (ProfileFrame && lent.ShowProfile)
            lent.ShowProfile(ProfileFrame, id, id > 0 && m_writable);
    } else if (page == tsPrice) {
        loadPrices(id);
    } else if (page == tsRights) {
        if (!RightsFrame) {
            RightsFrame = new TfmSubjectRights(tsRights);
            tsRights->layout()->addWidget(RightsFrame);
            RightsFrame->SetRightsTable(u"xr_admProductRight"_s);
            RightsFrame->HostGrid = grdData;
        }
        // The state of btnDelete is read on the next line, so it has to be current: whoever may
        // not delete the product may not change its rights either.
        UpdateButtons();
        RightsFrame->CanEdit = m_writable && btnDelete->isEnabled() && id > 0;
        RightsFrame->SetSubject(id);
    }
}

// Derives the state of the buttons from the data sets, ReadOnly and m_writable. The order counts,
// since delete and copy read the state of btnNew, and the price and picture buttons build on one
// another in the same way. btnEdit does not depend on m_writable; EditRecord passes the missing
// right on to the dialog instead.
void TdictProduct::UpdateButtons()
{
    TdictTreeTemplate::UpdateButtons();
    if (!btnAddImage || !dmSales)
        return;
    const DataSet *products = grdData->dataSet();
    const bool ro = ReadOnly();
    const bool browse = products && products->isActive() && products->state() == DataSetState::Browse;
    const bool rows = hasRows(products);
    btnNew->setEnabled(browse && !ro);
    btnDelete->setEnabled(m_writable && btnNew->isEnabled() && rows && !ro);
    btnCopy->setEnabled(btnNew->isEnabled() && rows && !ro);
    btnEdit->setEnabled(browse && rows && !ro);

    const DataSet *prices = dmSales->cdProductPrice;
    const bool pricesOpen = prices->isActive();
    // Adding needs only an open price list, as the first price has no row before it; the other
    // price buttons need a row.
    btnNewPrice->setEnabled(m_writable && pricesOpen && !ro);
    btnDeletePrice->setEnabled(m_writable && hasRows(prices) && !ro);
    btnCopyPrice->setEnabled(m_writable && btnDeletePrice->isEnabled());
    btnEditPrice->setEnabled(hasRows(prices) && !ro);

    // The picture data set is opened only by the picture page, so both buttons stay off until that
    // page has loaded a product. Clearing also needs a stored picture.
    btnAddImage->setEnabled(m_writable && hasRows(cdProductDetails) && !ro);
    btnClearImage->setEnabled(m_writable && btnAddImage->isEnabled() &&
                              !cdProductDetails->field(u"Picture"_s).isNull() && !ro);
    tsDescription->setEnabled(m_writable && !ro && rows);
}

// The description is saved before the base class closes the window.
void TdictProduct::FormClose()
{
    if (ProductDetailPages().SaveDescription)
        ProductDetailPages().SaveDescription();
    TdictTreeTemplate::FormClose();
}

// Edits the current product and offers to carry a changed price over to its price list. The result
// is false if there is no row or EditGridRecord reports false; after that it is true, whether or
// not the prices follow.
bool TdictProduct::EditRecord()
{
    DataSet &products = *dmSales->cdProduct;
    if (!hasRows(&products))
        return false;
    // Read before the dialog, because afterwards the row holds the new price.
    const QVariant oldPrice = products.field(u"Price"_s).value();
    if (!EditGridRecord(
            EditDialog, EditPrompt, grdData, [this] { UpdateButtons(); }, !m_writable))
        return false;
    // The price page may not be the active one, so the list is loaded here before its rows are
    // tested and recalculated.
    loadPrices(products.field(u"id"_s).asInteger());
    // A price entered where there was none counts as a change, and null to null does not.
    // Otherwise the two amounts are compared as Money.
    const morvane::db::Field &price = products.field(u"Price"_s);
    const bool changed =
        (oldPrice.isNull() && !price.isNull()) ||
        (!oldPrice.isNull() && Money::fromVariant(price.value()) != Money::fromVariant(oldPrice));
    DataSet &prices = *dmSales->cdProductPrice;
    if (!changed || !hasRows(&prices))
        return true;
    if (MessageDlgEx(msg(u"msgPriceChanged"_s), mtConfirmation, {mbYes, mbNo}, 0, mbOK) != mrYes)
        return true;
    const Money productPrice = Money::fromVariant(price.value());
    prices.disableControls();
    struct Enable
    {
        DataSet &ds;
        ~Enable() { ds.enableControls(); }
    } enable{prices};
    // Each price becomes the product's price times its coefficient, rounded to 4 decimals: 200
    // with a coefficient of 1.25 gives 250. Rows without a coefficient keep their price.
    for (prices.first(); !prices.eof(); prices.next()) {
        const morvane::db::Field &coefficient = prices.field(u"Coeficient"_s);
        if (coefficient.isNull())
            continue;
        prices.edit();
        prices.field(u"Price"_s)
            .setValue((productPrice * Money::fromVariant(coefficient.value())).rounded(4).toVariant());
        prices.post();
    }
    return true;
}

// Created on first use and shared by the add, edit and copy commands. The window is its parent and
// deletes it.
TfrmProductPriceEdit &TdictProduct::PriceDialog()
{
    if (!m_priceDialog) {
        m_priceDialog = new TfrmProductPriceEdit(this);
        m_priceDialog->dsMainEdit->setDataSet(dmSales->cdProductPrice);
    }
    return *m_priceDialog;
}

// Appends the row and links it to the current product before the dialog opens on it. The price
// list has to be open, which the enabled state of btnNewPrice ensures.
void TdictProduct::AddPrice()
{
    TfrmProductPriceEdit &dialog = PriceDialog();
    DataSet &prices = *dmSales->cdProductPrice;
    const QVariant product = dmSales->cdProduct->field(u"id"_s).value();
    prices.append();
    prices.field(u"Product_id"_s).setValue(product);
    EditGridRecord(
        &dialog, u"Добавить цену"_s, grdProductPrice, [this] { UpdateButtons(); }, false);
}

void TdictProduct::EditPrice()
{
    // The button stays enabled for users without the write right, so the restriction is passed on
    // in the last argument.
    EditGridRecord(
        &PriceDialog(), u"Редактировать цену"_s, grdProductPrice, [this] { UpdateButtons(); },
        ReadOnly() || !m_writable);
}

void TdictProduct::CopyPrice()
{
    CopyGridRecord(
        &PriceDialog(), u"Копировать цену"_s, grdProductPrice, [this] { UpdateButtons(); }, false, false);
}

void TdictProduct::DeletePrice()
{
    DeleteGridRecords(grdProductPrice, u"Вы действительно хотите удалить цену?"_s);
    // Deleting may have emptied the list, so the buttons are worked out again.
    UpdateButtons();
}

void TdictProduct::choosePicture()
{
    const QString file =
        QFileDialog::getOpenFileName(this, msg(u"Load from file..."_s), QString(),
                                     msg(u"Pictures"_s) + u" (*.jpg *.jpeg *.png *.bmp *.gif)"_s);
    if (file.isEmpty())
        return;
    // LoadPicture reports failure by throwing, so this slot runs it through runGuarded.
    morvane::runGuarded([&] { LoadPicture(file); });
}

// Stores a picture file in the current product's row and shows it. It needs the row loaded by the
// picture page and does nothing without one. A file that cannot be opened or decoded raises an
// error while the row is still unchanged.
void TdictProduct::LoadPicture(const QString &fileName)
{
    if (!hasRows(cdProductDetails))
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw morvane::Error(morvane::i18n::msgFormat(u"msgCantLoadPicture"_s, fileName));
    const QByteArray bytes = file.readAll();
    // An unreadable picture is refused before anything is stored.
    if (QImage::fromData(bytes).isNull())
        throw morvane::Error(morvane::i18n::msgFormat(u"msgCantLoadPicture"_s, fileName));
    const QString suffix = QFileInfo(fileName).suffix();
    cdProductDetails->edit();
    cdProductDetails->field(u"Picture"_s).setValue(bytes);
    // The type is the part after the last dot, stored with a dot in front: photo.old.png gives
    // .png. A name without a suffix gives an empty string.
    cdProductDetails->field(u"PictureType"_s).setValue(suffix.isEmpty() ? QString() : u"."_s + suffix);
    cdProductDetails->post();
    // The hooks draw the picture on scrolling and opening, not on posting, so it is drawn here.
    showPicture();
    UpdateButtons();
}

void TdictProduct::ClearPicture()
{
    if (!hasRows(cdProductDetails))
        return;
    cdProductDetails->edit();
    // A null value is what UpdateButtons tests for to tell that there is no picture to clear.
    cdProductDetails->field(u"Picture"_s).setValue(QVariant());
    cdProductDetails->post();
    Image->clear();
    UpdateButtons();
}

// Draws the current row's picture. With no row, a null value or bytes that do not decode, the
// label is cleared, so the previous product's picture does not stay on screen.
void TdictProduct::showPicture()
{
    // Shown from memory: no file is written for it.
    const morvane::db::Field *picture =
        hasRows(cdProductDetails) ? cdProductDetails->findField(u"Picture"_s) : nullptr;
    QPixmap pixmap;
    if (!picture || picture->isNull() || !pixmap.loadFromData(picture->value().toByteArray())) {
        Image->clear();
        return;
    }
    Image->setPixmap(pixmap);
}
