/*
 * Registers the dictionaries for invoice states, payment types and the campaign lists, then the
 * pickers for campaigns and sales. Each reference dictionary is a descriptor giving its number,
 * captions, list columns, edit fields and dataset. The numbers are the keys by which one
 * dictionary refers to another, as the stage dictionary does with the campaign types.
 */
#include "SalesDictionaries.h"

#include "InvoiceDataModule.h"
#include "MarketingDataModule.h"
#include "ReferenceDictionary.h"
#include "SalesDict.h"

using morvane::db::DataSet;
using Kind = TReferenceEditorKind;

// Must run once dmInvoice and dmMarketing are set, because they are passed as arguments right
// here.
void RegisterSalesDictionaries()
{
    // Name and description editors are shared by the descriptors below, so a change here alters
    // all the dictionaries that list them.
    const TReferenceEditor name{"Name", "Name"};
    const TReferenceEditor description{"Description", "Description", Kind::Memo};
    // Held in a variable because the two colour settings must be filled in before the descriptor
    // is moved into the registration.
    TReferenceDescriptor state =
        ModuleMember(43, "dictInvoiceState", "Invoice states", "dictInvoiceStatesDescription",
                     {"Name", "Description", "Color", "IsStart", "IsFinish"}, "frmInvoiceStateEdit",
                     {name,
                      description,
                      {"Color", "Color", Kind::Colour},
                      {"IsStart", "eBeginState", Kind::Check},
                      {"IsFinish", "eFinishState", Kind::Check}},
                     "InvoiceState", dmInvoice, &TdmInvoice::cdInvoiceState);
    state.colourDefault = 0;
    state.nullColour = 0; // as for sale states
    RegisterReferenceDictionary(std::move(state));
    RegisterReferenceDictionary(
        ModuleMember(49, "dictInvoicePaymentType", "Payment types", "dictPaymentTypeDescription",
                     {"Name", "Description"}, "frmInvoicePaymentType", {name, description},
                     "InvoicePaymentType", dmInvoice, &TdmInvoice::cdInvoicePaymentType));
    RegisterReferenceDictionary(ModuleMember(50, "dictEventState", "Campaign states", "dictCampaignStates",
                                             {"Name", "Description"}, "frmEventStateEdit",
                                             {name, description}, "EventState", dmMarketing,
                                             &TdmMarketing::cdEventState, false));
    RegisterReferenceDictionary(ModuleMember(51, "dictEventType", "Campaign types",
                                             "dictCampaignTypeDescription", {"Name", "Description"},
                                             "frmEventTypeEdit", {name, description}, "EventType",
                                             dmMarketing, &TdmMarketing::cdEventType, false));
    // The campaign type is picked from dictionary 51, registered just above, so that number must
    // change in both places together. The description editor is put last, after the lookup and the
    // two numbers.
    RegisterReferenceDictionary(
        ModuleMember(52, "dictEventStage", "Campaign stages", "dictCampaignstages",
                     {"Name", "OrderNumber", "Description", "AverageDuration"}, "frmEventStageEdit",
                     {name,
                      {"EventType_id", "Campaign type", Kind::Lookup, nullptr, 51, "EventTypeName"},
                      {"OrderNumber", "OrderNumber", Kind::Number},
                      {"AverageDuration", "eDays", Kind::Number},
                      description},
                     "EventStage", dmMarketing, &TdmMarketing::cdEventStage, false));
    RegisterReferenceDictionary(ModuleMember(
        53, "dictEventRole", "Role in capaign", "dictRoleInCampaignDescription", {"Name", "Description"},
        "frmEventRoleEdit", {name, description}, "Role", dmMarketing, &TdmMarketing::cdEventRole, true));
    // This entry has no edit form and no edit fields. Its opener ignores the dataset it is given
    // and calls OpenEventLookup, which serves the same cdEventLookup that the list callback
    // returns.
    TReferenceDescriptor events = ReferenceMember(
        55, "dictMarketingEvent", "Marketing events", "dictMarketingDescription",
        {"Code", "Name", "EventStateName", "ResponsibleName"}, nullptr, {}, nullptr,
        [] { return dmMarketing->cdEventLookup; }, [](DataSet &) { dmMarketing->OpenEventLookup(); }, true);
    // Set before the move, as the descriptor must not be used afterwards.
    events.readOnlyList = true;
    RegisterReferenceDictionary(std::move(events));
    // The sales picker has its own window class and therefore registers itself.
    RegisterSalesPicker();
}
