/*
 * Shows the lookup list dmMain->cdCompanyLookup in a picker window, while new records are made by
 * the companies section on a different data set, dmMain->cdCompany. Two callbacks link them: one
 * brings the section up, the other returns it or null, so the window can exist before the section
 * does. AddRecord checks that the section's list is open, lets the section add the company, then
 * reloads the lookup and moves it to that record. RegisterCompanyDictionary hands the window
 * factory, the list and its preparation over under number 1.
 */
#include "CompanyDict.h"

#include "CompanyFrame.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "EditTemplate.h"
#include "Field.h"
#include "ListColumns.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

TdictCompany::TdictCompany(QWidget *parent, std::function<bool()> activate,
                           std::function<TfmCompany *()> section)
    : TdictTemplate(u"dictCompany"_s, parent), m_activate(std::move(activate)), m_section(std::move(section))
{
    // Hidden as well as disabled, since this window offers adding but no changes to existing
    // companies; UpdateButtons disables them again on each call.
    for (TWebStyleButton *b : {btnEdit, btnCopy, btnDelete}) {
        b->hide();
        b->setEnabled(false);
    }
    Retranslate();
}

void TdictCompany::Retranslate()
{
    TdictTemplate::Retranslate();
    setWindowTitle(msg(u"Companies"_s));
    lblTitle->setText(windowTitle());
    Label3->setText(msg(u"dictCompanyDescription"_s));
}

void TdictCompany::UpdateButtons()
{
    // Only Add changes with the state: the company dialog cannot be opened twice.
    const TfmCompany *section = m_section ? m_section() : nullptr;
    const bool dialogShown = section && section->EditDialog && section->EditDialog->isVisible();
    btnNew->setEnabled(!dialogShown);
    for (TWebStyleButton *b : {btnEdit, btnCopy, btnDelete})
        b->setEnabled(false);
}

void TdictCompany::FormShow()
{
    TdictTemplate::FormShow();
    TListLayout layout;
    layout.columns = {{u"Name", u"eCompanyName:"}, {u"CompanyType", u"Company type"}};
    ShowListColumns(*grdData, layout);
    grdData->sortBy(u"Name"_s);
    UpdateButtons();
}

bool TdictCompany::AddRecord()
{
    if (!btnNew->isEnabled())
        return false;
    if (!dmMain->cdCompany->isActive()) {
        if (MessageDlgEx(msg(u"msgCompanyPageIsNotActive"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) !=
            mrYes)
            return false;
        if (m_activate)
            m_activate();
        // The data set is tested again instead of the callback's result, because the new record
        // needs cdCompany open.
        if (!dmMain->cdCompany->isActive()) {
            MessageDlgEx(msg(u"msgCantActivateCompanyPage"_s), mtWarning, {mbOK}, 0, mbOK);
            return false;
        }
    }
    // Asked for after the activation above, which may be what makes the section.
    TfmCompany *section = m_section ? m_section() : nullptr;
    const bool posted = section && section->AddRecord();
    // The new company, or the list's current one after a cancel.
    const DataSet *companies = dmMain->cdCompany;
    // Read before the lookups are reloaded; an empty list gives a null id, which skips the locate
    // below.
    const QVariant id = companies->isEmpty() ? QVariant() : companies->field(u"id"_s).value();
    dmMain->RefreshLookups();
    if (!id.isNull())
        dmMain->cdCompanyLookup->locate(u"id"_s, id);
    UpdateButtons();
    return posted;
}

void RegisterCompanyDictionary(std::function<bool()> activate, std::function<TfmCompany *()> section)
{
    TDictionaryRegistration r;
    r.createWindow = [activate, section](QWidget *owner) -> TdictTemplate * {
        return new TdictCompany(owner, activate, section);
    };
    r.list = [] { return dmMain->cdCompanyLookup; };
    r.prepare = [](TdictTemplate &window) {
        dmMain->RefreshLookups();
        if (!dmMain->cdCompanyLookup->isActive())
            dmMain->Open(*dmMain->cdCompanyLookup);
        window.dsMain->setDataSet(dmMain->cdCompanyLookup);
    };
    RegisterDictionary(1, std::move(r));
}
