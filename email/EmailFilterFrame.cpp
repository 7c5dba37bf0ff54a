/*
 * Builds the e-mail filter from a table of six fields. Plain columns are tied to xr_mailmessage,
 * while a column starting with # is a placeholder key that ApplyFilterTemplates swaps for a
 * subquery. The constructor therefore adds the fields, rebuilds the box and then applies the
 * templates.
 */
#include "EmailFilterFrame.h"

#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "EmailDataModule.h"
#include "Field.h"
#include "FilterBox.h"

using namespace Qt::StringLiterals;
namespace flt = morvane::filter;

namespace {

// The user's accounts by their sender names, the list opened on first use.
std::vector<flt::LookupItem> accountItems()
{
    std::vector<flt::LookupItem> items;
    // Without the data module, or without the id or sendername column, the lookup is simply empty.
    if (!dmEmail)
        return items;
    morvane::db::DataSet &accounts = *dmEmail->cdAccount;
    if (!accounts.isActive())
        dmEmail->OpenAccounts();
    const morvane::db::Field *id = accounts.findField(u"id"_s);
    const morvane::db::Field *name = accounts.findField(u"sendername"_s);
    if (!id || !name)
        return items;
    for (int r = 0; r < accounts.rowCount(); ++r)
        items.push_back(
            {accounts.valueAt(r, id->index()).toLongLong(), accounts.valueAt(r, name->index()).toString()});
    return items;
}

struct TFieldDef
{
    const char16_t *caption;
    const char16_t *column; // a column of xr_mailmessage, or a placeholder key
    flt::Category category;
};

} // namespace

TfmEmailFilter::TfmEmailFilter(QWidget *owner, morvane::db::Connection *connection)
    : TfmFilterTemplate(owner, connection)
{
    setObjectName(u"fmEmailFilter"_s);
    static const TFieldDef defs[] = {
        {u"SenderName", u"SenderName", flt::Category::Text},
        {u"SenderAddress", u"SenderAddress", flt::Category::Text},
        {u"MessageSubject", u"MessageSubject", flt::Category::Text},
        {u"Account_id", u"Account_id", flt::Category::Lookup},
        {u"ReceiverAddress", u"#receiveraddress#", flt::Category::Text},
        {u"MessageDate", u"messagedate", flt::Category::DateTime},
    };
    int tag = 100;
    for (const TFieldDef &def : defs) {
        flt::Field f;
        f.category = def.category;
        // The increment comes first, so the tags run from 101 to 106 in table order.
        f.tag = ++tag;
        f.column = QString::fromUtf16(def.column);
        if (!f.column.startsWith(u'#'))
            f.table = u"xr_mailmessage"_s;
        // SenderName becomes xr_mailmessage.SenderName, while #receiveraddress# keeps its bare
        // form because it has no table.
        f.name = f.table.isEmpty() ? f.column : f.table + u'.' + f.column;
        // The function itself is stored, not its result, so building the filter does not open the
        // account list.
        if (def.category == flt::Category::Lookup)
            f.lookup = accountItems;
        AddField(std::move(f), QString::fromUtf16(def.caption));
    }
    PSCFltBox->rebuild();
    // Called from a constructor, this runs the version of this class even if a further class
    // overrides it.
    ApplyFilterTemplates();
    pnlSaveForGroup->hide();
}

void TfmEmailFilter::ApplyFilterTemplates()
{
    TfmFilterTemplate::ApplyFilterTemplates();
    // Recipients are rows of their own table. Testing the message id against a subquery keeps a
    // message with three matching recipients as one row, where a join would give three.
    ReplaceFilterTemplate(ReceiverAddressKey,
                          u"xr_mailmessage.id in (select mailmessage_id from xr_mailmessagerecipient where "
                          u"xr_mailmessagerecipient.emailaddress #SIGN# #VALUE#)"_s,
                          u" "_s, u" "_s);
}
