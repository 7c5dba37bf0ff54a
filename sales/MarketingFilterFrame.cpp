/*
 * Sets up the campaign section's filter from one table of field definitions. The constructor turns
 * each definition into a filter field, adds the lookup fields and then replaces the SQL template
 * of the one field that is no real column, the actual sales. Lookup values are read through
 * functions called later, so the lists need not be open, nor the data modules exist, when the
 * frame is built. A mouse press on the filter box refreshes the lookups before the box handles it.
 */
#include "MarketingFilterFrame.h"

#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "Field.h"
#include "FilterBox.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"

#include <QEvent>

using namespace Qt::StringLiterals;
namespace flt = morvane::filter;
using morvane::db::DataSet;

namespace {

using flt::Category;

// A list's rows ("id", "Name") as lookup values, the list opened on first use.
std::function<std::vector<flt::LookupItem>()> listReader(std::function<DataSet *()> list)
{
    // Captures the function that finds the list, not the list itself, so the data module is looked
    // up at each call and may be missing; the result is then empty.
    return [list] {
        std::vector<flt::LookupItem> items;
        DataSet *ds = list();
        if (!ds)
            return items;
        if (!ds->isActive() && dmConnection)
            OpenList(*dmConnection, *ds);
        // A list without either column, for instance one left closed for lack of a connection, may
        // yield no fields; it gives no items instead of failing.
        const morvane::db::Field *id = ds->findField(u"id"_s);
        const morvane::db::Field *name = ds->findField(u"Name"_s);
        if (!id || !name)
            return items;
        // Rows are read by number, which leaves the list's current record where it is for the
        // editors that share it.
        for (int r = 0; r < ds->rowCount(); ++r)
            items.push_back(
                {ds->valueAt(r, id->index()).toLongLong(), ds->valueAt(r, name->index()).toString()});
        return items;
    };
}

struct TFieldDef
{
    const char16_t *caption;
    const char16_t *column; // a column of xr_MarketingEvent, or a placeholder key
    Category category;
    // Filled for the Lookup category and empty otherwise; addFields tests it before making a
    // reader.
    std::function<DataSet *()> list = {};
};

const std::vector<TFieldDef> &fieldDefs()
{
    // Built once, at the first call; the list functions are stored here but not run. The order
    // matters, since addFields numbers the fields by position.
    static const std::vector<TFieldDef> defs = {
        {u"Campaign: MarketingName", u"Name", Category::Text},
        {u"Campaign: StartPrepare", u"StartPrepare", Category::DateTime},
        {u"Campaign: PlanningAmount", u"PlanningAmount", Category::Number},
        {u"Campaign: RealAmount", u"RealAmount", Category::Number},
        {u"Campaign: Code", u"Code", Category::Text},
        {u"Campaign: PlanningCoverage", u"PlanningCoverage", Category::Number},
        {u"Campaign: ExpRespCount", u"ExpRespCount", Category::Number},
        {u"Campaign: RealRespCount", u"RealRespCount", Category::Number},
        {u"Campaign: ExpSaleAmount", u"ExpSaleAmount", Category::Number},
        {u"Campaign: RealSaleAmount", u"#realsaleamount#", Category::Number},
        {u"Campaign: ExpRespPercent", u"ExpRespPercent", Category::Number},
        {u"Campaign: RealRespPercent", u"RealRespPercent", Category::Number},
        {u"Campaign: Responsible_id", u"Responsible_id", Category::Lookup,
         [] { return dmMain ? dmMain->cdContactLookup : nullptr; }},
        {u"Campaign: EventType_id", u"EventType_id", Category::Lookup,
         [] { return dmMarketing ? dmMarketing->cdEventType : nullptr; }},
        {u"Campaign: EventState_id", u"EventState_id", Category::Lookup,
         [] { return dmMarketing ? dmMarketing->cdEventState : nullptr; }},
        {u"Campaign: DateBegin", u"DateBegin", Category::Date},
        {u"Campaign: DateEnd", u"DateEnd", Category::Date},
    };
    return defs;
}

} // namespace

const QList<TfmMarketingFilter::TTemplate> &TfmMarketingFilter::Templates()
{
    // The actual sales are the payments of the campaign's invoices, added exactly (the money sum of
    // the database layer); a campaign without paid invoices has none.
    static const QString paid = u"(SELECT Sum(PaymentAmount) FROM xr_InvoiceInSale WHERE "
                                u"xr_InvoiceInSale.MarketingEvent_id = xr_MarketingEvent.id)"_s;
    // The key has an empty table part because addFields gives placeholder columns no table. With
    // the sign > and the value 1000 the condition reads as the sum > 1000. Sum over no rows is
    // NULL, so a campaign without payments fails even a "less than" test and is found through the
    // IS NULL form.
    static const QList<TTemplate> templates = {
        {u"[].[#realsaleamount#]"_s, u"("_s + paid + u" #SIGN# #VALUE#)"_s, u"("_s + paid + u" IS NULL)"_s,
         u"("_s + paid + u" IS NOT NULL)"_s},
    };
    return templates;
}

TfmMarketingFilter::TfmMarketingFilter(QWidget *owner, morvane::db::Connection *connection)
    : TfmFilterTemplate(owner, connection)
{
    setObjectName(u"fmMarketingFilter"_s);
    // The same 7 and xr_MarketingEventInfo are given to the additional information frame of the
    // campaign dialog.
    SetSection(7, u"xr_MarketingEvent.id"_s, u"xr_MarketingEventInfo"_s);
    addFields();
    AddLookupFields();
    ApplyFilterTemplates();
    PSCFltBox->installEventFilter(this);
}

void TfmMarketingFilter::addFields()
{
    // Tags run from 101 for the first definition to 117 for the last; inserting a definition
    // shifts the tags of those after it.
    int tag = 100;
    for (const TFieldDef &def : fieldDefs()) {
        ++tag;
        flt::Field f;
        f.category = def.category;
        f.tag = tag;
        const QString column = QString::fromUtf16(def.column);
        // "Name" becomes xr_MarketingEvent.Name, while "#realsaleamount#" stays bare so that its
        // template key matches.
        if (!column.startsWith(u'#'))
            f.table = u"xr_MarketingEvent"_s;
        f.column = column;
        f.name = f.table.isEmpty() ? column : f.table + u'.' + column;
        if (def.list)
            f.lookup = listReader(def.list);
        AddField(std::move(f), QString::fromUtf16(def.caption));
    }
    PSCFltBox->rebuild();
}

void TfmMarketingFilter::ApplyFilterTemplates()
{
    // The inherited templates go first, so the replacements below are applied on top of them.
    TfmFilterTemplate::ApplyFilterTemplates();
    for (const TTemplate &t : Templates())
        ReplaceFilterTemplate(t.key, t.sql, t.isNull, t.isNotNull);
}

bool TfmMarketingFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The press is not consumed: it goes on to the inherited filter after the refresh.
    if (watched == PSCFltBox && event->type() == QEvent::MouseButtonPress)
        PSCFltBoxMouseDown();
    return TfmFilterTemplate::eventFilter(watched, event);
}

void TfmMarketingFilter::PSCFltBoxMouseDown()
{
    if (dmMain)
        dmMain->RefreshLookups();
}
