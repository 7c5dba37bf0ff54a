#include "SalesDictionaries.h"

#include "InvoiceDataModule.h"
#include "MarketingDataModule.h"
#include "ReferenceDictionary.h"

using morvane::db::DataSet;
using Kind = TReferenceEditorKind;

namespace {

TReferenceDescriptor invoiceMember(int number, const char *window, const char *caption, const char *note,
                                   std::vector<const char *> columns, const char *dialog,
                                   std::vector<TReferenceEditor> editors, const char *stem,
                                   DataSet *TdmInvoice::*list)
{
    return ReferenceMember(
        number, window, caption, note, std::move(columns), dialog, std::move(editors), stem,
        [list] { return dmInvoice->*list; }, [](DataSet &ds) { dmInvoice->Open(ds); }, false);
}

TReferenceDescriptor marketingMember(int number, const char *window, const char *caption, const char *note,
                                     std::vector<const char *> columns, const char *dialog,
                                     std::vector<TReferenceEditor> editors, const char *stem,
                                     DataSet *TdmMarketing::*list, bool reopen)
{
    return ReferenceMember(
        number, window, caption, note, std::move(columns), dialog, std::move(editors), stem,
        [list] { return dmMarketing->*list; }, [](DataSet &ds) { dmMarketing->Open(ds); }, reopen);
}

} // namespace

void RegisterSalesDictionaries()
{
    const TReferenceEditor name{"Name", "Name"};
    const TReferenceEditor description{"Description", "Description", Kind::Memo};
    TReferenceDescriptor state =
        invoiceMember(43, "dictInvoiceState", "Invoice states", "dictInvoiceStatesDescription",
                      {"Name", "Description", "Color", "IsStart", "IsFinish"}, "frmInvoiceStateEdit",
                      {name,
                       description,
                       {"Color", "Color", Kind::Colour},
                       {"IsStart", "eBeginState", Kind::Check},
                       {"IsFinish", "eFinishState", Kind::Check}},
                      "InvoiceState", &TdmInvoice::cdInvoiceState);
    state.colourDefault = 0;
    state.nullColour = 0; // as for sale states
    RegisterReferenceDictionary(std::move(state));
    RegisterReferenceDictionary(invoiceMember(49, "dictInvoicePaymentType", "Payment types",
                                              "dictPaymentTypeDescription", {"Name", "Description"},
                                              "frmInvoicePaymentType", {name, description},
                                              "InvoicePaymentType", &TdmInvoice::cdInvoicePaymentType));
    RegisterReferenceDictionary(marketingMember(
        50, "dictEventState", "Campaign states", "dictCampaignStates", {"Name", "Description"},
        "frmEventStateEdit", {name, description}, "EventState", &TdmMarketing::cdEventState, false));
    RegisterReferenceDictionary(marketingMember(
        51, "dictEventType", "Campaign types", "dictCampaignTypeDescription", {"Name", "Description"},
        "frmEventTypeEdit", {name, description}, "EventType", &TdmMarketing::cdEventType, false));
    RegisterReferenceDictionary(
        marketingMember(52, "dictEventStage", "Campaign stages", "dictCampaignstages",
                        {"Name", "OrderNumber", "Description", "AverageDuration"}, "frmEventStageEdit",
                        {name,
                         {"EventType_id", "Campaign type", Kind::Lookup, nullptr, 51, "EventTypeName"},
                         {"OrderNumber", "OrderNumber", Kind::Number},
                         {"AverageDuration", "eDays", Kind::Number},
                         description},
                        "EventStage", &TdmMarketing::cdEventStage, false));
    RegisterReferenceDictionary(marketingMember(
        53, "dictEventRole", "Role in capaign", "dictRoleInCampaignDescription", {"Name", "Description"},
        "frmEventRoleEdit", {name, description}, "Role", &TdmMarketing::cdEventRole, true));
    TReferenceDescriptor events = ReferenceMember(
        55, "dictMarketingEvent", "Marketing events", "dictMarketingDescription",
        {"Code", "Name", "EventStateName", "ResponsibleName"}, nullptr, {}, nullptr,
        [] { return dmMarketing->cdEventLookup; }, [](DataSet &) { dmMarketing->OpenEventLookup(); }, true);
    events.readOnlyList = true;
    RegisterReferenceDictionary(std::move(events));
}
