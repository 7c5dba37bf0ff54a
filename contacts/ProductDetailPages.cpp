/*
 * Fills the hooks through which the product pages create and show a profile tab and load or save a
 * description.
 */
#include "ProductDetailPages.h"

#include "AddInfoFrame.h"
#include "ConnectionDataModule.h"
#include "ModifyDataModule.h"
#include "ProductDict.h"
#include "RichFrame.h"

using namespace Qt::StringLiterals;

void RegisterProductDetailPages()
{
    TProductDetailPages &pages = ProductDetailPages();
    // dmConnection and dmModify are read when a page is made, not here, so registration may come
    // before they exist.
    pages.CreateProfile = [](QWidget *page) -> QWidget * {
        auto *frame = new TfmAddInfo(dmConnection->ADOConnection(), *dmModify, page);
        frame->SetSubjectTable(u"xr_ProductInfo"_s, 5);
        return frame;
    };
    // The cast is unchecked: profile must be a widget that CreateProfile returned.
    pages.ShowProfile = [](QWidget *profile, qint64 productId, bool canEdit) {
        auto *frame = static_cast<TfmAddInfo *>(profile);
        frame->CanEdit = canEdit;
        frame->ShowSubject(int(productId));
    };
    pages.ShowDescription = [](QWidget *page, qint64 productId) {
        ShowDescriptionTab(page, u"xr_product"_s, productId);
    };
    pages.SaveDescription = [] { SaveDescriptionTab(); };
}
