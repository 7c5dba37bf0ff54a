/*
 * Provides the picker window for sales, where existing sales are chosen and new ones are made
 * through a hook supplied by the sales section. Registration ties the window to the sale lookup,
 * which is refreshed and attached each time the window is prepared. After a sale is added, the
 * lookup is refreshed and placed on the new row.
 */
#include "SalesDict.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "ListColumns.h"
#include "SaleEdit.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

// Used both when the window is prepared and when the language changes, so columns and headings
// stay in step.
TListLayout salesLayout()
{
    TListLayout layout;
    layout.columns = {
        {u"Name", u"ProjectName"}, {u"CompanyName", u"Company"}, {u"ResponsibleName", u"eResponsible:"}};
    layout.inner = {u"Company_id"};
    layout.inListedOrder = true;
    return layout;
}

} // namespace

TdictSales::TdictSales(QWidget *parent) : TdictTemplate(u"dictSales"_s, parent)
{
    for (TWebStyleButton *b : {btnEdit, btnCopy, btnDelete})
        b->hide();
    // Named with its class because virtual dispatch does not reach further derived classes during
    // construction.
    TdictSales::Retranslate();
}

// Returns a reference to one shared hook, so the caller assigns through it. It is empty until
// then.
std::function<bool()> &TdictSales::NewSaleInSection()
{
    static std::function<bool()> hook;
    return hook;
}

void TdictSales::Retranslate()
{
    TdictTemplate::Retranslate();
    setWindowTitle(msg(u"Projects"_s));
    lblTitle->setText(msg(u"Projects"_s));
    Label3->setText(msg(u"dictProjectsDescriptions"_s));
    // The headings wait for the dataset, which prepare attaches after the window is built.
    if (grdData->dataSet())
        HeadListColumns(*grdData, salesLayout());
}

// The base's result is overridden: the four buttons go off, and only New can come back on. It
// needs a visible window, the hook, and no visible sale dialog among the top-level windows; a
// hidden dialog does not count.
void TdictSales::UpdateButtons()
{
    TdictTemplate::UpdateButtons();
    for (TWebStyleButton *b : {btnNew, btnEdit, btnCopy, btnDelete})
        b->setEnabled(false);
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool dialogShown = std::any_of(windows.begin(), windows.end(), [](const QWidget *w) {
        return qobject_cast<const TfrmSaleEdit *>(w) && w->isVisible();
    });
    btnNew->setEnabled(isVisible() && NewSaleInSection() && !dialogShown);
}

bool TdictSales::AddRecord()
{
    // The first pair of brackets fetches the hook, the second runs it. A false result means
    // nothing was stored, and the lookup stays untouched.
    if (!btnNew->isEnabled() || !NewSaleInSection() || !NewSaleInSection()())
        return false;
    DataSet &lookup = *dmSales->cdSaleLookup;
    // The id is taken from the section's current record before the refresh. With the section's
    // list closed it stays null, and the lookup is not moved.
    const QVariant created =
        dmSales->cdSale->isActive() ? dmSales->cdSale->field(u"id"_s).value() : QVariant();
    dmSales->RefreshLookups();
    if (!created.isNull())
        lookup.locate(u"id"_s, created);
    UpdateButtons();
    return true;
}

// The callbacks capture nothing and read dmSales when they run.
void RegisterSalesPicker()
{
    TDictionaryRegistration r;
    r.createWindow = [](QWidget *owner) -> TdictTemplate * { return new TdictSales(owner); };
    r.list = [] { return dmSales->cdSaleLookup; };
    r.prepare = [](TdictTemplate &window) {
        // The refresh comes before the lookup is attached and the columns are shown, and the
        // buttons are set last.
        dmSales->RefreshLookups();
        window.dsMain->setDataSet(dmSales->cdSaleLookup);
        ShowListColumns(*window.grdData, salesLayout());
        window.UpdateButtons();
    };
    RegisterDictionary(24, std::move(r));
}
