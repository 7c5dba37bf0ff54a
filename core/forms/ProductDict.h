#pragma once

// The product catalogue: products in a tree of groups with their prices and picture. Also the
// picker of the sale, invoice and campaign product lines.

#include "TreeDictionaryTemplate.h"

#include <QByteArray>

#include <functional>

class QLabel;
class TWebPageControl;
class TWebTabSheet;
class TfrmProductEdit;
class TfrmProductGroupEdit;
class TfrmProductPriceEdit;
class TfmSubjectRights;

// The detail pages the contacts part lends the catalogue: its profile tab and its one description
// editor. While they are not set the two pages stay empty.
struct TProductDetailPages
{
    // Makes the profile tab of the products' values (xr_ProductInfo, section 5) on the page.
    std::function<QWidget *(QWidget *page)> CreateProfile;
    // Shows the product's values; canEdit enables the tab's commands.
    std::function<void(QWidget *profile, qint64 productId, bool canEdit)> ShowProfile;
    // Puts the description editor on the page with the product's description.
    std::function<void(QWidget *page, qint64 productId)> ShowDescription;
    // Stores the editor's pending text.
    std::function<void()> SaveDescription;
};
TProductDetailPages &ProductDetailPages();

class TdictProduct : public TdictTreeTemplate
{
    Q_OBJECT
public:
    // Shows dmSales's catalogue; opens the currency, unit, group and product lists.
    explicit TdictProduct(QWidget *parent = nullptr);

    TfrmProductEdit *ProductDialog = nullptr;
    TfrmProductGroupEdit *GroupDialog = nullptr;
    TWebPageControl *pcDetail = nullptr;
    // Then one page for each detail plug-in of products.
    TWebTabSheet *tsPrice = nullptr, *tsAddInfo = nullptr, *tsPicture = nullptr, *tsDescription = nullptr,
                 *tsRights = nullptr;
    // Made when their pages are first shown.
    QWidget *ProfileFrame = nullptr;
    TfmSubjectRights *RightsFrame = nullptr;
    TWebStyleButton *btnNewPrice = nullptr, *btnDeletePrice = nullptr, *btnEditPrice = nullptr,
                    *btnCopyPrice = nullptr;
    morvane::grid::DataGrid *grdProductPrice = nullptr;
    QLabel *Image = nullptr;
    TWebStyleButton *btnAddImage = nullptr, *btnClearImage = nullptr;
    morvane::db::DataSet *cdProductDetails = nullptr;

    // The product list's text for the group (all products for the root) and the current user.
    static QString ProductListSql(bool rootGroup, bool administrator);
    void ShowGroupItems(const QVariant &groupId, const QVariant &isRoot) override;
    // Moves a product the user may change; others stay where they are.
    void MoveItemToGroup(const QVariant &itemId, const QVariant &groupId) override;
    // Selects the product, moving to the root group when the shown group lacks it.
    void LocateProduct(qint64 productId);

    bool EditRecord() override;
    void UpdateButtons() override;
    bool Writable() const { return m_writable; }

    // Made on the first price command and kept.
    TfrmProductPriceEdit &PriceDialog();
    void AddPrice();
    void EditPrice();
    void CopyPrice();
    void DeletePrice();

    // Stores the picture file in the product (its extension as the type) and shows it.
    void LoadPicture(const QString &fileName);
    void ClearPicture();

    void RefreshDetail();

    static inline const QString PagesKey = QStringLiteral("\\Software\\Morvane\\CRM\\dictProduct\\Pages");

protected:
    void Retranslate() override;
    // Stores the description being typed.
    void FormClose() override;

private:
    void currentProductChanged();
    bool mayWrite(const QVariant &productId) const;
    void showPicture();
    void choosePicture();
    void loadPrices(qint64 productId);

    TfrmProductPriceEdit *m_priceDialog = nullptr;
    bool m_writable = false;
    QVariant m_rootId;
};
