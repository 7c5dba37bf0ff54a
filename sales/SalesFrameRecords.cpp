// The sales section's own records and the rows of its tabs: through the dialogs the program gives.
#include "SalesFrame.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DbError.h"
#include "EditTemplate.h"
#include "Field.h"
#include "FilterFrameTemplate.h"
#include "MainDataModule.h"
#include "SalesDataModule.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// While it lives, a sale's post writes its additional values in its own transaction.
class TSaleFollowUp
{
public:
    using Writes = std::function<void(qint64 id, bool inserted)>;
    // The exchange stores the new handler and keeps the former one in a single step, so the
    // destructor can put it back.
    explicit TSaleFollowUp(Writes writes)
        : m_previous(std::exchange(dmSales->SaleFollowUp, std::move(writes)))
    {}
    // Runs on every way out of the scope, an exception from the dialog included. Without it a
    // later post would call a handler whose captured frame may be gone.
    ~TSaleFollowUp() { dmSales->SaleFollowUp = std::move(m_previous); }
    TSaleFollowUp(const TSaleFollowUp &) = delete;
    TSaleFollowUp &operator=(const TSaleFollowUp &) = delete;

private:
    Writes m_previous;
};

} // namespace

// The row is appended and prefilled first, then handed to the dialog. A companyId above 0 fills in
// the company; AddRecord passes -1 and leaves it empty. The additional values are written from
// inside the post, because only then does the new sale have an id.
bool TfmSales::NewSale(qint64 companyId)
{
    DataSet &list = *dmSales->cdSale;
    if (!list.isActive())
        return false;
    dmMain->RefreshLookups();
    if (EditDialog)
        EditDialog->dsMainEdit->setDataSet(&list);
    // A new sale has no id yet, so the additional values start with subject 0. The follow-up below
    // switches them to the real id.
    if (SetAddInfoSubject)
        SetAddInfoSubject(0);
    list.append();
    if (companyId > 0) {
        list.field(u"Company_id"_s).setValue(companyId);
        // The name is set beside the id, since setting the id here does not by itself look the
        // name up. If the lookup is closed, the name becomes null and the id still stands.
        list.field(u"CompanyName"_s)
            .setValue(dmMain->cdCompanyLookup->isActive()
                          ? dmMain->cdCompanyLookup->lookup(u"id"_s, {companyId}, u"Name"_s)
                          : QVariant());
    }
    bool posted = false;
    {
        // The inner block limits the handler to the dialog. It is gone before afterSalePosted
        // refreshes anything.
        const TSaleFollowUp values([this](qint64 id, bool inserted) {
            // Only the insert itself matters here. A post of an existing row must not move the
            // additional values to another subject.
            if (!inserted)
                return;
            // The subject must change before the save; otherwise the values would be saved while
            // the subject is still 0.
            if (SetAddInfoSubject)
                SetAddInfoSubject(id);
            if (SaveAddInfoValues)
                SaveAddInfoValues();
        });
        posted = EditGridRecord(
            EditDialog, AddPrompt, grdData, [this] { UpdateButtons(); }, false);
    }
    if (posted)
        afterSalePosted(true);
    else
        UpdateButtons();
    return posted;
}

bool TfmSales::AddRecord()
{
    return NewSale(-1);
}

bool TfmSales::EditRecord()
{
    if (!HasSales())
        return false;
    dmMain->RefreshLookups();
    if (EditDialog)
        EditDialog->dsMainEdit->setDataSet(dmSales->cdSale);
    // The sale already has its id, so the subject is set once, before the dialog, and the
    // follow-up below can ignore both of its arguments.
    if (SetAddInfoSubject)
        SetAddInfoSubject(CurrentId().toLongLong());
    bool posted = false;
    {
        const TSaleFollowUp values([this](qint64, bool) {
            if (SaveAddInfoValues)
                SaveAddInfoValues();
        });
        // The negated write right goes to the dialog call instead of stopping the edit here, so a
        // user without the right is not turned away by this method.
        posted = EditGridRecord(
            EditDialog, EditPrompt, grdData, [this] { UpdateButtons(); }, !CanWrite);
    }
    if (posted)
        afterSalePosted(false);
    return posted;
}

bool TfmSales::CopyRecord()
{
    if (!HasSales())
        return false;
    dmMain->RefreshLookups();
    if (EditDialog)
        EditDialog->dsMainEdit->setDataSet(dmSales->cdSale);
    // The copy is a new sale, so its additional values are detached from the source sale's id
    // until the insert reports the new one.
    if (SetAddInfoSubject)
        SetAddInfoSubject(0);
    bool posted = false;
    {
        const TSaleFollowUp values([this](qint64 id, bool inserted) {
            if (!inserted)
                return;
            if (SetAddInfoSubject)
                SetAddInfoSubject(id);
            if (SaveAddInfoValues)
                SaveAddInfoValues();
        });
        posted = CopyGridRecord(
            EditDialog, CopyPrompt, grdData, [this] { UpdateButtons(); }, false, true);
    }
    if (posted)
        afterSalePosted(true);
    return posted;
}

bool TfmSales::DeleteRecord()
{
    if (!btnDelete->isEnabled())
        return false;
    // Stays false unless the template's deletion returns true, so a cancelled question skips the
    // refresh below.
    bool deleted = false;
    try {
        deleted = TfmInnerTemplate::DeleteRecord();
    } catch (const morvane::db::Abort &) {
        UpdateButtons(); // refused: the data module has said why
        return false;
    }
    if (deleted) {
        // The deleted sale is no longer the current one, so the write right and the detail tabs
        // must be worked out again for what is current now.
        UpdateWriteRight();
        RefreshDetails();
    }
    return deleted;
}

// Common end of adding, copying and editing a sale. Only an added sale needs a new write right,
// because editing keeps the same record. The right is renewed before the details and buttons are
// refreshed.
void TfmSales::afterSalePosted(bool added)
{
    if (added)
        UpdateWriteRight();
    RefreshDetails();
    UpdateButtons();
}

// Contacts.

bool TfmSales::AddContact()
{
    if (!btnAddContact->isEnabled())
        return false;
    dmMain->RefreshLookups();
    const bool posted = AddGridRecord(dialogOf(ContactDialog), msg(u"msgAddContactToProject"_s), grdContacts,
                                      [this] { UpdateButtons(); });
    // Rereads the contacts after a successful post and keeps the place in the grid. A cancelled
    // dialog changes nothing, so the reread is skipped.
    if (posted)
        RefreshGridKeepPosition(grdContacts);
    UpdateButtons();
    return posted;
}

bool TfmSales::EditContact()
{
    if (!btnEditContact->isEnabled())
        return false;
    const bool posted = EditGridRecord(
        dialogOf(ContactDialog), msg(u"msgEditContactInProject"_s), grdContacts, [this] { UpdateButtons(); },
        !CanWrite);
    if (posted)
        RefreshGridKeepPosition(grdContacts);
    return posted;
}

bool TfmSales::CopyContact()
{
    if (!btnCopyContact->isEnabled())
        return false;
    const bool posted = CopyGridRecord(
        dialogOf(ContactDialog), msg(u"msgAddContactToProject"_s), grdContacts, [this] { UpdateButtons(); },
        false, true);
    if (posted)
        RefreshGridKeepPosition(grdContacts);
    return posted;
}

bool TfmSales::DeleteContacts()
{
    if (!btnDeleteContact->isEnabled())
        return false;
    bool deleted = false;
    // Only Abort is caught, as a refusal. Other errors pass on to the caller, and then the button
    // update below does not run.
    try {
        deleted = DeleteGridRecords(grdContacts, msg(u"msgDelContactFromProject"_s));
    } catch (const morvane::db::Abort &) {
        deleted = false; // refused: the data module has said why
    }
    UpdateButtons();
    return deleted;
}

// Products.

void TfmSales::afterProductChange()
{
    // The first test covers a host that supplied no callback, since calling an empty one would
    // fail. The sale's sum is recalculated only when the callback exists and answers true.
    if (Host.AutoCalcSum && Host.AutoCalcSum())
        CalcSaleSum();
}

bool TfmSales::AddProduct()
{
    if (!btnAddProduct->isEnabled())
        return false;
    const bool posted = AddGridRecord(dialogOf(ProductDialog), msg(u"msgAddProductInProject"_s), grdProducts,
                                      [this] { UpdateButtons(); });
    // A new product changes what the sale's sum is built from, so the recalculation runs only
    // after a real post.
    if (posted)
        afterProductChange();
    UpdateButtons();
    return posted;
}

bool TfmSales::EditProduct()
{
    if (!btnEditProduct->isEnabled())
        return false;
    const bool posted = EditGridRecord(
        dialogOf(ProductDialog), msg(u"msgEditProductInProject"_s), grdProducts, [this] { UpdateButtons(); },
        !CanWrite);
    if (posted)
        afterProductChange();
    return posted;
}

bool TfmSales::CopyProduct()
{
    if (!btnCopyProduct->isEnabled())
        return false;
    const bool posted = CopyGridRecord(
        dialogOf(ProductDialog), msg(u"msgAddProductInProject"_s), grdProducts, [this] { UpdateButtons(); },
        false, true);
    if (posted)
        afterProductChange();
    return posted;
}

bool TfmSales::DeleteProducts()
{
    if (!btnDeleteProduct->isEnabled())
        return false;
    bool deleted = false;
    // The refusal is caught here, so the buttons and the sums below are still brought up to date
    // after it.
    try {
        deleted = DeleteGridRecords(grdProducts, msg(u"msgDelProductFromProject"_s));
    } catch (const morvane::db::Abort &) {
        deleted = false; // refused: the data module has said why
    }
    UpdateButtons();
    // The sums follow whatever the answer was.
    afterProductChange();
    return deleted;
}

// Stages.

bool TfmSales::AddStage()
{
    if (!btnAddStage->isEnabled())
        return false;
    DataSet *stages = dmSales->cdSaleStageInSale;
    // Read before the append, so the new stage is tied to the sale that was current when the user
    // pressed the button.
    const QVariant sale = CurrentId();
    TfrmEditTemplate *dialog = dialogOf(StageDialog);
    // Without a dialog nothing is appended. The grid helper is still called with no dialog, and
    // the early return keeps an unfinished row out of the stage set.
    if (!dialog) {
        EditGridRecord(nullptr, QString(), grdStage, {}, false);
        return false;
    }
    stages->append();
    // The link to the sale has to be set by hand on the appended row, as the dialog has no editor
    // for it.
    stages->field(u"Sale_id"_s).setValue(sale);
    const bool posted = EditGridRecord(
        dialog, msg(u"msgAddStageToProject"_s), grdStage, [this] { UpdateButtons(); }, false);
    // A row appended here may still be in Insert when the dialog ends without a post. Cancelling
    // it keeps a half-filled stage from staying in the grid or being posted later. The state is
    // checked because the dialog may already have cancelled it.
    if (!posted && stages->state() == DataSetState::Insert)
        stages->cancel();
    UpdateButtons();
    return posted;
}

bool TfmSales::EditStage()
{
    if (!btnEditStage->isEnabled())
        return false;
    return EditGridRecord(
        dialogOf(StageDialog), msg(u"msgEditStageInProject"_s), grdStage, [this] { UpdateButtons(); },
        !CanWrite);
}

bool TfmSales::CopyStage()
{
    if (!btnCopyStage->isEnabled())
        return false;
    return CopyGridRecord(
        dialogOf(StageDialog), msg(u"msgAddStageToProject"_s), grdStage, [this] { UpdateButtons(); }, false,
        true);
}

bool TfmSales::DeleteStages()
{
    if (!btnDeleteStage->isEnabled())
        return false;
    bool deleted = false;
    try {
        deleted = DeleteGridRecords(grdStage, msg(u"msgDelStageFromProject"_s));
    } catch (const morvane::db::Abort &) {
        deleted = false; // refused: the data module has said why
    }
    UpdateButtons();
    return deleted;
}
