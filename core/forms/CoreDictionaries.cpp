/*
 * Registers the program's reference dictionaries, each under a number by which other code opens it
 * or picks a record from it. Most are plain descriptors that name the window, the columns, the
 * dialog editors and the dataset of a data module. Where a dictionary needs more, callbacks in its
 * descriptor adjust the window or dialog when it is set up, shown, confirmed or closed. The
 * callbacks work on datasets shared with the rest of the program, so filters and cursor positions
 * they change are visible elsewhere. RegisterCoreDictionaries is the entry point and also installs
 * the picker for grantees.
 */
#include "CoreDictionaries.h"

#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DictionaryWindows.h"
#include "Field.h"
#include "ListColumns.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "PluginDataModule.h"
#include "PluginEdit.h"
#include "ReferenceDictionary.h"
#include "RightsFrame.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;
using Kind = TReferenceEditorKind;

namespace {

// Editors shared by many of the dictionaries below. The first string is the dataset field and the
// second the caption key, so they suit only tables that have fields of these names.
const TReferenceEditor name{"Name", "Name"};
const TReferenceEditor description{"Description", "Description", Kind::Memo};
const TReferenceEditor code{"Code", "Code"};

// The city list of the bank dialog follows the chosen country.
void filterCitiesByCountry(TfrmReferenceEdit &dialog)
{
    DataSet *bank = dialog.dsMainEdit->dataSet();
    DataSet *cities = dmMain->cdCity;
    // The field stays null when the dialog has no open dataset or the dataset has no such field.
    // That case is treated like an empty country, and all cities are listed.
    const morvane::db::Field *country = bank && bank->isActive() ? bank->findField(u"Country_id"_s) : nullptr;
    if (country && !country->isNull()) {
        // Country 7 gives the filter "country_id= 7". The text is set before filtering is switched
        // on, so the list is not first narrowed by an older filter.
        cities->setFilter(u"country_id= "_s + QString::number(country->asInteger()));
        cities->setFiltered(true);
    } else {
        // Filtering is switched off before its text is cleared, the reverse of the order above.
        cities->setFiltered(false);
        cities->setFilter(QString());
    }
}

// Users and groups that may be given rights: groups bold, users navy.
class TdictContactAndGroup : public TdictTemplate
{
public:
    // The window serves for picking only, so the four record buttons are hidden. The title is set
    // in a callback, so the window caption and the label inside it receive the same translated
    // text.
    explicit TdictContactAndGroup(QWidget *parent) : TdictTemplate(u"dictContactAndGroup"_s, parent)
    {
        morvane::i18n::keepTranslated(this, u"Contacts and groups"_s, [this](const QString &text) {
            setWindowTitle(text);
            lblTitle->setText(text);
        });
        for (TWebStyleButton *b : {btnNew, btnEdit, btnCopy, btnDelete})
            b->hide();
        grdData->setCellStyleHook(
            [](const morvane::grid::CellDrawInfo &info, morvane::grid::CellStyle &style) {
                // The stripe colour comes first, and the font and text colour are then laid over
                // it.
                GetGridStripeColor(info, style);
                const DataSet *ds = info.grid->dataSet();
                // A group row or a row without a source record has no values to look up, so it
                // keeps just the stripe.
                if (info.groupRow || !ds || info.sourceRow < 0)
                    return;
                const morvane::db::Field *image = ds->findField(u"ImageIndex"_s);
                const morvane::db::Field *isUser = ds->findField(u"IsUser"_s);
                if (image && ds->valueAt(info.sourceRow, image->index()).toInt() == 1)
                    style.font.setBold(true);
                // A selected row keeps its own text colour, as navy could be hard to read on the
                // selection background. Bold is applied whether or not the row is selected.
                if (isUser && ds->valueAt(info.sourceRow, isUser->index()).toInt() == 1 && !info.selected)
                    style.textColor = QColor(0, 0, 128);
            });
    }
    // The base runs first because it sets the buttons by the state of the list. Disabling them
    // after it makes sure its result does not stand.
    void UpdateButtons() override
    {
        TdictTemplate::UpdateButtons();
        for (TWebStyleButton *b : {btnNew, btnEdit, btnCopy, btnDelete})
            b->setEnabled(false);
    }
};

// Lets code that knows only the IGranteePicker interface open dictionary 26, without depending on
// this window.
class TGranteePicker : public IGranteePicker
{
public:
    bool PickGrantee(DataSet &) override
    {
        // No target dataset or field names are passed, so the outcome shows only in the returned
        // id: above 0 a grantee was picked, otherwise not.
        return PickDictionaryRecord(26, nullptr, {}, {}, true, false, true, 0) > 0;
    }
};

// Registers the window under number 26 with its own creation function, because it is a
// TdictTemplate of its own class and not described by a TReferenceDescriptor.
void registerGranteeList()
{
    TDictionaryRegistration r;
    r.createWindow = [](QWidget *owner) -> TdictTemplate * { return new TdictContactAndGroup(owner); };
    r.list = [] { return dmAdmin->qrAdmUserAndGroup; };
    r.prepare = [](TdictTemplate &window) {
        // ContactChangeTick is passed along with the refresh request; without a main data module
        // the tick is 0.
        dmAdmin->RefreshUserLists(dmMain ? dmMain->ContactChangeTick : 0);
        // The dataset is attached before the columns are set up, because ShowListColumns works on
        // the grid of this window.
        window.dsMain->setDataSet(dmAdmin->qrAdmUserAndGroup);
        // The picture of the grantee, then his name.
        TListLayout layout;
        // The picture column has no caption. Its callback reads ImageIndex of the row being drawn
        // and turns it into an image, so the number itself is not what the user sees.
        layout.columns = {{u"ImageIndex", nullptr, TColumnShow::Image,
                           [](const DataSet &list, int row) {
                               return GranteeImage(
                                   list.valueAt(row, list.field(u"ImageIndex"_s).index()).toInt());
                           }},
                          {u"Name", u"Contact/Group"}};
        layout.inner = {u"isUser"};
        layout.inListedOrder = true;
        ShowListColumns(*window.grdData, layout);
    };
    RegisterDictionary(26, std::move(r));
    // The picker is handed over by address, so it must outlive this function; being static, it
    // lasts until the program ends.
    static TGranteePicker picker;
    SetGranteePicker(&picker);
}

// Registers two linked dictionaries: 47 lists the user dictionaries and 48 the values of one of
// them. The "Values..." button of the first opens the second, after loading the values of the
// current row.
void registerUserDictionaries()
{
    TReferenceDescriptor custom =
        ModuleMember(47, "dictCustom", "Users dictionary", "dictUserDictDescription", {"Name", "Description"},
                     "frmCustomDict", {{"Name", "Name"}, description}, "Dictionary", dmAddInfo,
                     &TdmAddInfo::cdCustomDictionary);
    custom.setupWindow = [](TdictReference &window) {
        auto *values = new TWebStyleButton(window.pnlButtons);
        values->setObjectName(u"btnValues"_s);
        morvane::i18n::translatedText(values, u"Values..."_s);
        // Index 4 places the button after the first four items of the row. The cast relies on
        // pnlButtons having a QHBoxLayout, and insertWidget needs that type.
        static_cast<QHBoxLayout *>(window.pnlButtons->layout())->insertWidget(4, values);
        // The button follows btnDelete, so it is enabled exactly when a record may be deleted. The
        // callback is kept in the window it refers to.
        window.OnUpdateButtons = [values, &window] { values->setEnabled(window.btnDelete->isEnabled()); };
        // Run once now, so the new button has the right state before the next change in the list.
        window.UpdateButtons();
        QObject::connect(values, &QAbstractButton::clicked, &window, [&window] {
            DataSet *list = window.dsMain->dataSet();
            // Without a current row there is no id whose values could be opened.
            if (!list || list->isEmpty())
                return;
            // The values must be opened before window 48 is shown, because its prepare callback
            // reads the dictionary's id from the parameter of that dataset.
            dmAddInfo->OpenCustomDictionaryValues(list->field(u"id"_s).value());
            PickDictionaryRecord(48, nullptr, {}, {}, false, true, true, 0);
        });
    };
    RegisterReferenceDictionary(std::move(custom));

    // The note key is null because the description shown in this window is data: showDictionary
    // copies it from the current user dictionary.
    TReferenceDescriptor values =
        ModuleMember(48, "dictCustomDictValue", "Users dictionary", nullptr, {"DictionaryValue"},
                     "frmCustomDictValue", {{"DictionaryValue", "DictionaryValue"}}, "CustomValue", dmAddInfo,
                     &TdmAddInfo::cdCustomDictionaryValue);
    // The window is titled with the dictionary it shows the values of, in either language.
    const auto showDictionary = [](TdictReference &window) {
        const DataSet &dictionaries = *dmAddInfo->cdCustomDictionary;
        // With the list closed or empty there is no current row to read, so the title and
        // description are left blank.
        const bool any = dictionaries.isActive() && !dictionaries.isEmpty();
        const QString name = any ? dictionaries.field(u"Name"_s).asString() : QString();
        window.setWindowTitle(name);
        window.lblTitle->setText(u"  "_s + name);
        window.Label3->setText(any ? dictionaries.field(u"Description"_s).asString() : QString());
    };
    // The window is the context object of the connection, so Qt drops the connection when the
    // window is destroyed and the captured reference is not used after that.
    values.setupWindow = [showDictionary](TdictReference &window) {
        QObject::connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, &window,
                         [showDictionary, &window] { showDictionary(window); });
    };
    values.prepare = [showDictionary](TdictReference &window) {
        DataSet &dictionaries = *dmAddInfo->cdCustomDictionary;
        // The list may not have been opened yet when the values are shown, and locate needs its
        // rows.
        if (!dictionaries.isActive())
            dmAddInfo->Open(dictionaries);
        // The parameter tells which dictionary the loaded values belong to. Locating that id moves
        // the cursor of the shared list, and showDictionary then reads the name and description
        // from the current row, so the search has to come first.
        const QVariant id = dmAddInfo->cdCustomDictionaryValue->param(u"CustomDictionary_id"_s);
        if (!dictionaries.locate(u"id"_s, id))
            MessageDlgEx(morvane::i18n::msgFormat(u"msgCantSetCursorInDict"_s, id.toString()), mtError,
                         {mbOK}, 0, mbOK);
        showDictionary(window);
    };
    RegisterReferenceDictionary(std::move(values));
}

// Fills the descriptor member by member, with its own function for opening the list and its own
// dialog class.
void registerPlugins()
{
    TReferenceDescriptor d;
    d.number = 46;
    d.window = "dictPlugin";
    d.caption = "Plugins";
    d.columns = {"CRC", "FileName"};
    d.dialog = "frmPluginEdit";
    d.editors = {{"CRC", "CRC"}, {"FileName", "FileName"}};
    d.promptStem = "Plugin";
    d.list = [] { return dmPlugin->cdPlugin; };
    d.open = [](DataSet &ds) { dmPlugin->Open(ds); };
    // Returns a TfrmPluginEdit through the base pointer, so the caller can treat it as any other
    // reference dialog.
    d.makeDialog = [](const TReferenceDescriptor &descriptor, QWidget *owner) -> TfrmReferenceEdit * {
        return new TfrmPluginEdit(descriptor, owner);
    };
    RegisterReferenceDictionary(std::move(d));
}

} // namespace

// The numbers are references, not just an order: 3, 6 and 38 are used below as lookup sources, and
// 26, 47 and 48 are passed to PickDictionaryRecord. Changing one means changing every place that
// names it.
void RegisterCoreDictionaries()
{
    const std::vector<const char *> nameAndNote{"Name", "Description"};
    const std::vector<TReferenceEditor> nameEditors{name, description};
    // Covers tables of dmMain with just a name and a description. The last argument is a pointer
    // to member that selects the dataset. The lambda captures locals by reference, so it must not
    // be kept beyond this function.
    auto simple = [&](int number, const char *window, const char *caption, const char *note,
                      const char *dialog, const char *stem, DataSet *TdmMain::*list) {
        RegisterReferenceDictionary(ModuleMember(number, window, caption, note, nameAndNote, dialog,
                                                 nameEditors, stem, dmMain, list));
    };
    simple(2, "dictIndustry", "Industries", "dictIndustryDescription", "frmIndustryEdit", "Industry",
           &TdmMain::cdIndustry);
    simple(3, "dictCountry", "Countries", "dictCountryDescription", "frmCountryEdit", "Country",
           &TdmMain::cdCountry);
    simple(4, "dictRegion", "Regions", "dictRegionDescription", "frmRegionEdit", "Region",
           &TdmMain::cdRegion);
    RegisterReferenceDictionary(ModuleMember(5, "dictPhoneType", "Phone types", "dictPhoneTypesDescription",
                                             {"Name"}, "frmPhoneTypeEdit", {name}, "PhoneType", dmMain,
                                             &TdmMain::cdPhoneType));
    // The editor stores Country_id, picked from dictionary 3, the countries registered above. The
    // grid shows the readable CountryName instead of the id.
    RegisterReferenceDictionary(
        ModuleMember(6, "dictCity", "Cities", "dictCitiesDescription", {"Name", "CountryName", "Description"},
                     "frmCityEdit",
                     {name, {"Country_id", "Country", Kind::Lookup, nullptr, 3, "CountryName"}, description},
                     "City", dmMain, &TdmMain::cdCity));
    simple(7, "dictDepartment", "Departments", "dictDepartmentsDescription", "frmDepartmentEdit",
           "Department", &TdmMain::cdDepartment);
    TReferenceDescriptor position =
        ModuleMember(8, "dictPosition", "Positions", "dictPositionDescription", nameAndNote,
                     "frmPositionEdit", nameEditors, "Position", dmMain, &TdmMain::cdPosition);
    position.dialogCaption = "Edit position";
    RegisterReferenceDictionary(std::move(position));
    simple(9, "dictPersonType", "Contact types", "dictContactTypesDescription", "frmPersonTypeEdit",
           "ContactType", &TdmMain::cdContactType);
    simple(10, "dictSource", "Information sources", "dictSourceDescription", "frmSourceEdit",
           "InfoSourceType", &TdmMain::cdSource);
    simple(11, "dictPersonDateType", "Contact dates", "dictContactDatesDescription", "frmPersonDateTypeEdit",
           "ContactDate", &TdmMain::cdContactDateType);
    simple(30, "dictCompanyType", "Company type", "dictCompanyTypeDesription", "frmCompanyTypeEdit",
           "CompanyType", &TdmMain::cdCompanyType);
    // Country and city are lookups into dictionaries 3 and 6. The callbacks below tie them
    // together, so that the city list holds only cities of the chosen country.
    TReferenceDescriptor bank =
        ModuleMember(31, "dictBank", "Banks", "dictBankDescription", {"Code", "Name"}, "frmBankEdit",
                     {code,
                      name,
                      {"Country_id", "Country", Kind::Lookup, nullptr, 3, "CountryName"},
                      {"City_id", "City", Kind::Lookup, nullptr, 6, "CityName"},
                      {"PostCode", "PostCode"},
                      {"Address", "Address"}},
                     "Bank", dmMain, &TdmMain::cdBank);
    bank.setupDialog = [](TfrmReferenceEdit &dialog) {
        // Filters at once for the record being opened, which may already have a country.
        dialog.OnShow = [&dialog] { filterCitiesByCountry(dialog); };
        dialog.OnLookupChanged = [&dialog](const QString &field) {
            // Only a change of country affects the list; choosing a city must not filter again.
            if (field == u"Country_id"_s)
                filterCitiesByCountry(dialog);
        };
        // cdCity is also the dataset of the city dictionary, so the filter has to be removed on
        // closing. Otherwise that window would go on showing the cities of one country.
        dialog.OnClose = [] {
            dmMain->cdCity->setFiltered(false);
            dmMain->cdCity->setFilter(QString());
        };
    };
    RegisterReferenceDictionary(std::move(bank));
    TReferenceDescriptor activity =
        ModuleMember(42, "dictActivityType", "Activity types", "dictActivityTypes", nameAndNote,
                     "frmActivityTypeEdit", nameEditors, "ActivityType", dmMain, &TdmMain::cdActivityType);
    activity.reopen = true;
    RegisterReferenceDictionary(std::move(activity));
    RegisterReferenceDictionary(ModuleMember(
        41, "dictLoyaltyType", "Loyalty reason", "dictLoyaltyreasonDescription", nameAndNote,
        "frmLoyaltyTypeEdit", nameEditors, "LoyaltyType", dmAddInfo, &TdmAddInfo::cdLoyaltyType));

    // The project type is a lookup into dictionary 38, registered at the end of this function.
    // OrderNumber and AverageDuration are edited as numbers.
    TReferenceDescriptor stage =
        ModuleMember(12, "dictSaleStage", "Project stages", "dictProjectStagesDescription",
                     {"OrderNumber", "Name", "Description", "AverageDuration"}, "frmSaleStageEdit",
                     {name,
                      {"SaleType_id", "Project type", Kind::Lookup, nullptr, 38, "SaleTypeName"},
                      {"OrderNumber", "OrderNumber", Kind::Number},
                      {"AverageDuration", "eDays", Kind::Number},
                      description},
                     "ProjectStage", dmSales, &TdmSales::cdSaleStage, false);
    // The sale dialogs show the stage as "type: name".
    stage.setupDialog = [](TfrmReferenceEdit &dialog) {
        // Puts the combined text together when the user confirms, from the type shown in the
        // lookup and the name in the record. Type "Retail" and name "Offer" give "Retail: Offer".
        dialog.OnOk = [&dialog] {
            DataSet *ds = dialog.dsMainEdit->dataSet();
            // The cast gives null if there is no such editor or it is of another class, and the
            // combined name is then left as it was.
            auto *type = qobject_cast<TDBLookupComboBox *>(dialog.Editor(u"SaleType_id"_s));
            if (ds && type)
                ds->field(u"TypeStageName"_s)
                    .setValue(type->currentText() + u": "_s + ds->field(u"Name"_s).asString());
        };
    };
    RegisterReferenceDictionary(std::move(stage));
    // IsStart and IsFinish are edited as check boxes and Color through a colour editor; all three
    // also appear as columns in the list.
    TReferenceDescriptor state =
        ModuleMember(13, "dictSaleState", "Project states", "dictProjectStatesDescription",
                     {"Name", "Description", "Color", "IsStart", "IsFinish"}, "frmSaleStateEdit",
                     {name,
                      description,
                      {"Color", "Color", Kind::Colour},
                      {"IsStart", "eBeginState", Kind::Check},
                      {"IsFinish", "eFinishState", Kind::Check}},
                     "ProjectState", dmSales, &TdmSales::cdSaleState, false);
    state.colourDefault = 0;
    state.nullColour = 0;
    RegisterReferenceDictionary(std::move(state));
    RegisterReferenceDictionary(
        ModuleMember(15, "dictSaleRole", "Role in project", "dictRoleInProjectDescription", nameAndNote,
                     "frmSaleRoleEdit", nameEditors, "ProjectRole", dmSales, &TdmSales::cdSaleRole, true));
    TReferenceDescriptor invoiceType = ModuleMember(
        29, "dictInvoiceType", "Invoice types", "dictInvoiceTypesDescription", nameAndNote,
        "frmInvoiceTypeEdit", nameEditors, "InvoiceType", dmSales, &TdmSales::cdInvoiceType, false);
    // This dictionary names its own key for the question asked before a delete.
    invoiceType.deletePrompt = "msgDeleteInvoiceType";
    RegisterReferenceDictionary(std::move(invoiceType));
    RegisterReferenceDictionary(ModuleMember(34, "dictUnit", "Units", "dictUnitsDescription",
                                             {"Code", "Name"}, "frmUnitEdit", {code, name}, "Unit", dmSales,
                                             &TdmSales::cdUnit, true));
    RegisterReferenceDictionary(ModuleMember(36, "dictPriceType", "Price types", "dictPriceTypesDescriptions",
                                             {"Code", "Name"}, "frmPriceTypeEdit", {code, name}, "PriceType",
                                             dmSales, &TdmSales::cdPriceType, true));
    RegisterReferenceDictionary(
        ModuleMember(37, "dictTax", "Taxes", "dictTaxesDescription",
                     {"Name", "FixedAmount", "PercentAmount", "IsDefault"}, "frmTaxEdit",
                     {name,
                      {"FixedAmount", "FixedAmount", Kind::Number},
                      {"PercentAmount", "PercentAmount", Kind::Number},
                      {"IsDefault", "edtUseByDefault", Kind::Check, "edtUseByDefault"}},
                     "Tax", dmSales, &TdmSales::cdTax, true));
    // Number 38 is the one the project stage editor above names as the source of its SaleType_id
    // lookup.
    RegisterReferenceDictionary(
        ModuleMember(38, "dictSaleType", "Project types", "dictProjectTypesDescription", nameAndNote,
                     "frmSaleTypeEdit", nameEditors, "ProjectType", dmSales, &TdmSales::cdSaleType, false));

    // These add the dictionaries that do not fit the pattern above: 46, then 47 with 48, then 26
    // together with the grantee picker.
    registerPlugins();
    registerUserDictionaries();
    registerGranteeList();
    RegisterDictionaryWindows();
}
