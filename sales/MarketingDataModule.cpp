/*
 * Builds the campaign lists once, with their SQL, fields and the handlers that run later when a
 * list is opened, inserted into, posted or deleted from. Campaigns are saved through the admin
 * module's writer with rights, the other editable lists through WireWriter. Detail lists take
 * their campaign from the parameter Event_id, which the caller binds before opening. A campaign
 * post or delete stamps EventChangeTick, and OpenEventLookup uses the stamp to judge whether the
 * picker is stale. Stage generation and the recounts bypass the lists and write by SQL; the
 * coverage has to be stored before the responses are divided by it.
 */
#include "MarketingDataModule.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "Field.h"
#include "ListRoutines.h"
#include "ModifyDataModule.h"
#include "MoneyColumns.h"
#include "RecordTables.h"
#include "SalesDataModule.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "UserQuestions.h"

#include <cmath>

using namespace Qt::StringLiterals;

// The constructor does not set this pointer. The detail forms use it without a null test while
// they are being built, so it has to point to a live module before one of them is created.
TdmMarketing *dmMarketing = nullptr;

using namespace list_types;
using morvane::db::DataSet;
using morvane::db::Money;
using morvane::i18n::msg;

namespace {

const QVariant zeroAmount = 0.0;

// The columns that a campaign's beforePost rounds to two decimals before the row is written. The
// two percents are listed because they are Cur fields like the amounts. RealSaleAmount is left
// out: it is a subquery result and not a column of xr_MarketingEvent, so there is nothing to save.
const std::vector<TMoneyColumn> &EventMoneyColumns()
{
    static const std::vector<TMoneyColumn> columns{{"PlanningAmount", 2},
                                                   {"RealAmount", 2},
                                                   {"ExpSaleAmount", 2},
                                                   {"ExpRespPercent", 2},
                                                   {"RealRespPercent", 2}};
    return columns;
}

// The outer joins keep a campaign whose contact, type or state is empty. Sum over no invoices is
// NULL, and 0.0 + NULL stays NULL, so RealSaleAmount is null and not 0 for a campaign without
// invoices.
const QString EventListSql =
    u"SELECT xr_MarketingEvent.*, xr_EventState.Name AS EventStateName, xr_EventType.Name AS EventTypeName, "
    u"xr_Contact.Name AS ResponsibleName, "
    u"0.0+(SELECT Sum(PaymentAmount) FROM xr_InvoiceInSale "
    u"WHERE xr_InvoiceInSale.MarketingEvent_id = xr_MarketingEvent.id) AS RealSaleAmount "
    u"FROM ((xr_MarketingEvent LEFT OUTER JOIN xr_Contact ON xr_MarketingEvent.Responsible_id = "
    u"xr_Contact.id) "
    u"LEFT OUTER JOIN xr_EventType ON xr_MarketingEvent.EventType_id = xr_EventType.id) "
    u"LEFT OUTER JOIN xr_EventState ON xr_MarketingEvent.EventState_id = xr_EventState.id"_s;

// amount / base * 100 while base rounds to a whole number other than 0, else 0.
double ReturnOnInvestment(const morvane::db::Field &amount, const morvane::db::Field &base)
{
    const auto b = Money::tryFromVariant(base.value());
    const auto a = Money::tryFromVariant(amount.value());
    // The test on the rounded base keeps tiny divisors out as well as 0: a base of 0.4 rounds to 0
    // and gives 0. An amount of 150 on a base of 200 gives 75, and equal amounts give 100.
    if (!b || !a || b->rounded(0) == Money())
        return 0;
    return a->toDouble() / b->toDouble() * 100;
}

// The team and audience lists of a non-administrator leave out the company and addresses of the
// contacts and companies he may not read.
QString Readable(const QString &table, const QString &rightsTable, const QString &column,
                 const QString &alias)
{
    // Both branches end in the same alias, so the list has the same columns for every user and its
    // field definitions fit either text. A row the user may not read stays in the list with NULL
    // in this column; it is not filtered out.
    if (CurrentUserIsAdmin)
        return column + u" AS "_s + alias;
    return u"CASE WHEN "_s + TdmAdmin::RightsClause(table, rightsTable) + u" THEN "_s + column +
           u" ELSE NULL END AS "_s + alias;
}

// Composed anew at each call, because Readable looks at CurrentUserIsAdmin at that moment. The
// company is the one of the contact, reached through xr_Contact, and only its name is subject to
// the rights; the contact's own name is shown to everyone who sees the list.
QString TeamSql()
{
    return u"SELECT xr_EventTeam.id, xr_EventTeam.MarketingEvent_id, xr_EventTeam.EventRole_id, "
           u"xr_EventTeam.Contact_id, xr_EventTeam.Description, xr_EventRole.Name AS RoleName, "
           u"xr_Contact.Name AS ContactName, "_s +
           Readable(u"xr_Contact"_s, u"xr_admContactRight"_s, u"xr_Company.Name"_s, u"CompanyName"_s) +
           u", xr_Contact.AccountManager_id, xr_Contact.Company_id "
           u"FROM ((xr_EventTeam LEFT OUTER JOIN xr_Contact ON xr_EventTeam.Contact_id = xr_Contact.id) "
           u"LEFT OUTER JOIN xr_Company ON xr_Contact.Company_id = xr_Company.id) "
           u"LEFT OUTER JOIN xr_EventRole ON xr_EventTeam.EventRole_id = xr_EventRole.id "
           u"WHERE xr_EventTeam.MarketingEvent_id = :Event_id ORDER BY xr_Contact.Name"_s;
}

// Two different rights apply in one row: Dear and email1 follow the right to the contact, email2
// the right to the company. Both names stay visible. Unlike in TeamSql, the company is the one
// stored in the member row itself, not the company of the contact.
QString MemberSql()
{
    return u"SELECT xr_EventMember.id, xr_EventMember.MarketingEvent_id, xr_EventMember.Contact_id, "
           u"xr_EventMember.Company_id, xr_EventMember.HasResponse, "_s +
           Readable(u"xr_Contact"_s, u"xr_admContactRight"_s, u"xr_Contact.Dear"_s, u"Dear"_s) +
           u", xr_Contact.Name AS ContactName, xr_Contact.IsWorker, "_s +
           Readable(u"xr_Contact"_s, u"xr_admContactRight"_s, u"xr_Contact.EMailAddress1"_s, u"email1"_s) +
           u", xr_Company.Name AS CompanyName, "_s +
           Readable(u"xr_Company"_s, u"xr_admCompanyRight"_s, u"xr_Company.EmailAddress"_s, u"email2"_s) +
           u" FROM (xr_EventMember LEFT OUTER JOIN xr_Contact ON xr_EventMember.Contact_id = xr_Contact.id) "
           u"LEFT OUTER JOIN xr_Company ON xr_EventMember.Company_id = xr_Company.id "
           u"WHERE xr_EventMember.MarketingEvent_id = :Event_id ORDER BY xr_EventMember.id"_s;
}

// Rebuilds a list whose text depends on the user, and binds the user where the text names him.
void BindUser(DataSet &ds, const QString &sql)
{
    // The text is replaced only when it differs, so reopening for the same kind of user leaves the
    // list's definition untouched.
    if (ds.sql() != sql)
        ds.setSql(sql);
    // An administrator's text holds no rights clause and so no such parameter, and there is
    // nothing to bind.
    if (sql.contains(u":Contact_id"_s))
        ds.setParam(u"Contact_id"_s, CurrentUserId);
}

void warn(const QString &text)
{
    AskUser(text, mtWarning, {mbOK}, 0, mbOK);
}

} // namespace

// The connection and the writer are kept by reference and used by handlers that run long after
// construction, so both must outlive this module. A null admin is allowed and is resolved later,
// at the time of use.
TdmMarketing::TdmMarketing(TdmConnection &connection, TdmModify &modify, QObject *parent, TdmAdmin *admin)
    : QObject(parent), m_connection(connection), m_modify(modify), m_admin(admin)
{
    setObjectName(u"dmMarketing"_s);
    createEventLists();
    createDetailLists();
}

// Takes the source's name from the list's by swapping the first two letters: cdEventRole gives
// dsEventRole. The list must therefore have its object name already. The source is a child of this
// module and is deleted with it.
morvane::db::DataSource *TdmMarketing::sourceFor(DataSet *list)
{
    auto *source = new morvane::db::DataSource(list, this);
    source->setObjectName(u"ds"_s + list->objectName().mid(2));
    return source;
}

// Resolved at each call and not in the constructor, so dmAdmin may be set after this module is
// built. It has to be set by the first post or delete that asks for rights.
TdmAdmin &TdmMarketing::admin() const
{
    return m_admin ? *m_admin : *dmAdmin;
}

void TdmMarketing::createEventLists()
{
    MarketingEventBaseSql = EventListSql;
    // CalcCoverage and CalcResp start at 1, so a new campaign takes part in the recounts; both
    // updates further down skip a campaign where the flag has another value. The four fields at
    // the end come from the joins and the invoice sum, not from the campaign's own table.
    cdMarketingEvent = CreateList(this, "cdMarketingEvent", MarketingEventBaseSql,
                                  {{"Name", Str, 100, true, {}, "CampaignName"},
                                   {"Code", Str, 20},
                                   {"DateBegin", Date},
                                   {"DateEnd", Date},
                                   {"StartPrepare", Date},
                                   {"Responsible_id", Int},
                                   {"EventState_id", Int},
                                   {"EventType_id", Int},
                                   {"PlanningAmount", Cur, 0, false, zeroAmount},
                                   {"RealAmount", Cur, 0, false, zeroAmount},
                                   {"ExpSaleAmount", Cur, 0, false, zeroAmount},
                                   {"Target", Memo},
                                   {"TargetSegment", Memo},
                                   {"PlanningCoverage", Int},
                                   {"CalcCoverage", Int, 0, false, 1},
                                   {"ExpRespCount", Int},
                                   {"ExpRespPercent", Cur, 0, false, zeroAmount},
                                   {"RealRespCount", Int},
                                   {"RealRespPercent", Cur, 0, false, zeroAmount},
                                   {"CalcResp", Int, 0, false, 1},
                                   ShownField("EventStateName", Str, 100),
                                   ShownField("EventTypeName", Str, 100),
                                   ShownField("ResponsibleName", Str, 152),
                                   ShownField("RealSaleAmount", Cur)});
    cdMarketingEvent->addField(u"ExpROI"_s, Float, morvane::db::FieldKind::Calculated);
    cdMarketingEvent->addField(u"RealROI"_s, Float, morvane::db::FieldKind::Calculated);
    // Neither result is stored. The expected figure sets the expected sales against the planned
    // amount, the real one the invoiced payments against the real amount. With no invoices the
    // real figure is 0, as it is while RealAmount is still at its default of 0.
    cdMarketingEvent->onCalcFields = [](DataSet &ds) {
        ds.field(u"ExpROI"_s)
            .setValue(ReturnOnInvestment(ds.field(u"ExpSaleAmount"_s), ds.field(u"PlanningAmount"_s)));
        ds.field(u"RealROI"_s)
            .setValue(ReturnOnInvestment(ds.field(u"RealSaleAmount"_s), ds.field(u"RealAmount"_s)));
    };
    // The name is set beside the id because ResponsibleName comes from a join, which the database
    // has not yet made for a row that exists only in the list. DateEnd is left empty.
    AddAfterInsert(*cdMarketingEvent, [this](DataSet &ds) {
        // Uses the writer's Clock when one is set, so that the date can be supplied from outside.
        // The time is cut to midnight since these are plain dates.
        const QDateTime today((m_modify.Clock ? m_modify.Clock() : QDateTime::currentDateTime()).date(),
                              QTime(0, 0));
        ds.field(u"Responsible_id"_s).setValue(CurrentUserId);
        ds.field(u"ResponsibleName"_s).setValue(CurrentUserName);
        ds.field(u"DateBegin"_s).setValue(today);
        ds.field(u"StartPrepare"_s).setValue(today);
    });
    // The order matters: rounding comes first so that the rounded amounts are what gets saved, and
    // the tick comes last so that a save that throws does not mark the picker as stale.
    cdMarketingEvent->beforePost = [this](DataSet &ds) {
        RoundMoneyColumns(ds, EventMoneyColumns());
        // EventFollowUp is looked up while the save runs, not when the handler is made, so a
        // caller can set it just before a post and clear it afterwards. An empty one is skipped.
        admin().SaveRecordWithRights(rsMarketingEvent, ds, {}, [this](qint64 id, bool inserted) {
            if (EventFollowUp)
                EventFollowUp(id, inserted);
        });
        EventChangeTick = GetTickCount();
    };
    cdMarketingEvent->beforeDelete = [this](DataSet &ds) {
        // Deleting is a change: a reader of the campaign may not delete it.
        if (!CurrentUserIsAdmin && admin().GetRecordRight(u"xr_admMarketingEventRight"_s,
                                                          ds.field(u"id"_s).value(), CurrentUserId) <= 1) {
            warn(msg(u"msgNoRightToChangeRecord"_s));
            // Throwing leaves the handler before the delete statement and the tick, so a refused
            // deletion changes neither the table nor the picker's state.
            throw morvane::db::Abort();
        }
        m_modify.DeleteRecordSql(u"xr_MarketingEvent"_s, ds, msg(u"msgMarketingCantDeleteMarketingEvent"_s));
        EventChangeTick = GetTickCount();
    };
    dsMarketingEvent = sourceFor(cdMarketingEvent);

    cdEventState = CreateList(this, "cdEventState", u"SELECT * FROM xr_EventState ORDER BY Name"_s,
                              {{"Name", Str, 100, true}, {"Description", Memo}});
    // The dictionaries and detail lists share this pattern: WireWriter is given the table to write
    // and the key of the list's own message. It also fills beforePost, so a handler that must run
    // ahead of the write has to be wrapped around it afterwards, as the group list does.
    WireWriter(*cdEventState, m_modify, u"xr_EventState"_s, u"msgMarketingCantDeleteEventState"_s);
    dsEventState = sourceFor(cdEventState);

    cdEventType = CreateList(this, "cdEventType", u"SELECT * FROM xr_EventType ORDER BY Name"_s,
                             {{"Name", Str, 100, true}, {"Description", Memo}});
    WireWriter(*cdEventType, m_modify, u"xr_EventType"_s, u"msgMarketingCantDeleteEventType"_s);
    dsEventType = sourceFor(cdEventType);

    // Lists the templates of all types together; the stage form narrows them with a filter on
    // EventType_id. GenerateEventStages reads the table by itself and so does not depend on this
    // list being open or filtered. AverageDuration is used there as a number of days.
    cdEventStage =
        CreateList(this, "cdEventStage",
                   u"SELECT xr_EventStage.*, xr_EventType.Name AS EventTypeName FROM xr_EventStage "
                   u"LEFT OUTER JOIN xr_EventType ON xr_EventStage.EventType_id = xr_EventType.id "
                   u"ORDER BY xr_EventStage.OrderNumber"_s,
                   {{"Name", Str, 50, true},
                    {"Description", Memo},
                    {"OrderNumber", Int, 0, true},
                    {"EventType_id", Int},
                    {"AverageDuration", Int},
                    ShownField("EventTypeName", Str, 100)});
    WireWriter(*cdEventStage, m_modify, u"xr_EventStage"_s, u"msgMarketingCantDeleteEventStage"_s);
    dsEventStage = sourceFor(cdEventStage);

    cdEventRole = CreateList(this, "cdEventRole", u"SELECT * FROM xr_EventRole ORDER BY Name"_s,
                             {{"Name", Str, 100, true}, {"Description", Memo}});
    WireWriter(*cdEventRole, m_modify, u"xr_EventRole"_s, u"msgMarketingCantDeleteEventRole"_s);
    dsEventRole = sourceFor(cdEventRole);

    cdMarketingEventGroup =
        CreateList(this, "cdMarketingEventGroup",
                   u"SELECT xr_MarketingEventGroup.*, (SELECT count(*) FROM xr_EventInGroup "
                   u"WHERE xr_EventInGroup.MarketingGroup_id = xr_MarketingEventGroup.id) AS MemCount "
                   u"FROM xr_MarketingEventGroup WHERE (xr_MarketingEventGroup.IsPrivate = 0) OR "
                   u"(xr_MarketingEventGroup.Owner_id = :Contact_id) ORDER BY xr_MarketingEventGroup.Name"_s,
                   {{"Name", Str, 50, true},
                    {"Parent_id", Int},
                    {"Target", Memo},
                    {"TargetSegment", Memo},
                    {"IsRoot", Int},
                    {"IsPrivate", Int},
                    {"Owner_id", Int},
                    {"IsFiltered", Int},
                    {"Filter", Memo},
                    ShownField("MemCount", Int)});
    // MemCount is counted by the subquery and has no column in the group table that an entered
    // value could go to.
    cdMarketingEventGroup->field(u"MemCount"_s).setReadOnly(true);
    // Binds the user at every opening and overwrites whatever was there, whereas cdEventInGroup
    // keeps a contact that is already bound.
    cdMarketingEventGroup->beforeOpen = [](DataSet &ds) { ds.setParam(u"Contact_id"_s, CurrentUserId); };
    // A new group starts as private, so unless the user changes that, it is seen by nobody else
    // once saved.
    AddAfterInsert(*cdMarketingEventGroup, [](DataSet &ds) {
        ds.field(u"IsRoot"_s).setValue(0);
        ds.field(u"IsPrivate"_s).setValue(1);
        ds.field(u"IsFiltered"_s).setValue(0);
    });
    WireWriter(*cdMarketingEventGroup, m_modify, u"xr_MarketingEventGroup"_s,
               u"msgMarketingCantDeleteEventGroup"_s);
    // Has to follow WireWriter, whose handler is copied into the lambda and called at the end. The
    // owner is derived from IsPrivate at each post: making a public group private gives it to the
    // current user and hides it from others, and making it public clears the owner.
    cdMarketingEventGroup->beforePost = [write = cdMarketingEventGroup->beforePost](DataSet &ds) {
        const bool isPrivate = ds.field(u"IsPrivate"_s).asInteger() == 1;
        ds.field(u"Owner_id"_s).setValue(isPrivate ? QVariant(CurrentUserId) : QVariant());
        write(ds);
    };
    dsMarketingEventGroup = sourceFor(cdMarketingEventGroup);

    cdEventLookup = CreateList(
        this, "cdEventLookup",
        u"SELECT xr_MarketingEvent.Name, xr_MarketingEvent.DateBegin, xr_MarketingEvent.DateEnd, "
        u"xr_EventState.Name AS EventStateName, xr_EventType.Name AS EventTypeName, xr_MarketingEvent.Code, "
        u"xr_MarketingEvent.id, xr_Contact.Name AS ResponsibleName "
        u"FROM ((xr_MarketingEvent LEFT OUTER JOIN xr_Contact ON xr_MarketingEvent.Responsible_id = "
        u"xr_Contact.id) "
        u"LEFT OUTER JOIN xr_EventType ON xr_MarketingEvent.EventType_id = xr_EventType.id) "
        u"LEFT OUTER JOIN xr_EventState ON xr_MarketingEvent.EventState_id = xr_EventState.id"_s,
        {ShownField("Name", Str, 100), ShownField("DateBegin", Date), ShownField("DateEnd", Date),
         ShownField("EventStateName", Str, 100), ShownField("EventTypeName", Str, 100),
         ShownField("Code", Str, 20), ShownField("ResponsibleName", Str)});
    cdEventLookup->setReadOnly(true);
    // The text above stops after the joins because the rights condition and the sort order are
    // supplied here, each with its leading keyword. A WHERE or ORDER BY written into the text
    // itself would clash with them.
    AddRightsOnFirstOpen(*cdEventLookup, u"xr_MarketingEvent"_s, u"xr_admMarketingEventRight"_s, u" WHERE "_s,
                         u" ORDER BY xr_MarketingEvent.Name"_s);
    dsEventLookup = sourceFor(cdEventLookup);
}

void TdmMarketing::createDetailLists()
{
    // A new detail row belongs to the campaign the list shows.
    const auto ofEvent = [](DataSet &ds) {
        // Reads the parameter at the moment of the insert. Binding another Event_id without
        // reopening would therefore put new rows into a campaign other than the one on display.
        ds.field(u"MarketingEvent_id"_s).setValue(ds.param(u"Event_id"_s));
    };

    // The inner join together with the condition on the owner drops memberships in other people's
    // private groups, so this list can be shorter than the number of groups the campaign is really
    // in.
    cdEventInGroup = CreateList(
        this, "cdEventInGroup",
        u"SELECT xr_EventInGroup.id, xr_EventInGroup.MarketingEvent_id, xr_EventInGroup.MarketingGroup_id, "
        u"xr_MarketingEventGroup.Name, xr_MarketingEventGroup.IsPrivate "
        u"FROM xr_EventInGroup INNER JOIN xr_MarketingEventGroup ON "
        u"xr_EventInGroup.MarketingGroup_id = xr_MarketingEventGroup.id "
        u"WHERE xr_EventInGroup.MarketingEvent_id = :Event_id AND ((xr_MarketingEventGroup.IsPrivate = 0) OR "
        u"(xr_MarketingEventGroup.Owner_id = :Contact_id)) ORDER BY xr_MarketingEventGroup.Name"_s,
        {{"MarketingEvent_id", Int, 0, true},
         {"MarketingGroup_id", Int, 0, true},
         {"Name", Str, 50, false, {}, "Group", false},
         ShownField("IsPrivate", Int)});
    // The user's own private groups: an unbound name would list nothing.
    cdEventInGroup->beforeOpen = [](DataSet &ds) {
        // A contact bound beforehand is respected, which lets a caller list the private groups of
        // someone other than the current user.
        if (ds.param(u"Contact_id"_s).isNull())
            ds.setParam(u"Contact_id"_s, CurrentUserId);
    };
    AddAfterInsert(*cdEventInGroup, ofEvent);
    WireWriter(*cdEventInGroup, m_modify, u"xr_EventInGroup"_s, u"msgMarketingCantDeleteEventInGroup"_s);
    dsEventInGroup = sourceFor(cdEventInGroup);

    // EventType_id is the type of the campaign, not of the stage; the stage form uses it to offer
    // fitting templates. Sorting by id after OrderNumber gives stages with equal numbers a fixed
    // order.
    cdEventStageInEvent = CreateList(
        this, "cdEventStageInEvent",
        u"SELECT xr_EventStageInEvent.*, xr_EventStage.Name AS EventStageName, "
        u"xr_MarketingEvent.EventType_id "
        u"FROM (xr_EventStageInEvent LEFT OUTER JOIN xr_EventStage ON "
        u"xr_EventStageInEvent.EventStage_id = xr_EventStage.id) "
        u"LEFT OUTER JOIN xr_MarketingEvent ON xr_EventStageInEvent.MarketingEvent_id = xr_MarketingEvent.id "
        u"WHERE xr_EventStageInEvent.MarketingEvent_id = :Event_id "
        u"ORDER BY xr_EventStage.OrderNumber, xr_EventStageInEvent.id"_s,
        {{"EventStage_id", Int, 0, true},
         {"MarketingEvent_id", Int, 0, true},
         {"DateBegin", Date, 0, true},
         {"DateEnd", Date, 0, true},
         {"ActualDateBegin", Date},
         {"ActualDateEnd", Date},
         {"EventStageName", Str, 100, true, {}, nullptr, false},
         ShownField("EventType_id", Int)});
    AddAfterInsert(*cdEventStageInEvent, ofEvent);
    WireWriter(*cdEventStageInEvent, m_modify, u"xr_EventStageInEvent"_s,
               u"msgMarketingCantDeleteEventStageInEvent"_s);
    dsEventStageInEvent = sourceFor(cdEventStageInEvent);

    cdEventTeam = CreateList(this, "cdEventTeam", TeamSql(),
                             {{"MarketingEvent_id", Int, 0, true},
                              {"EventRole_id", Int},
                              {"Contact_id", Int, 0, true},
                              {"Description", Memo},
                              ShownField("RoleName", Str, 100),
                              ShownField("ContactName", Str, 152),
                              ShownField("CompanyName", Str, 80),
                              ShownField("AccountManager_id", Int),
                              ShownField("Company_id", Int)});
    // The text given at construction may belong to a different state of the user's rights, so it
    // is composed again and compared before each opening.
    cdEventTeam->beforeOpen = [](DataSet &ds) { BindUser(ds, TeamSql()); };
    AddAfterInsert(*cdEventTeam, ofEvent);
    WireWriter(*cdEventTeam, m_modify, u"xr_EventTeam"_s, u"cmdMarketingCantDeleteEventTeam"_s);
    dsEventTeam = sourceFor(cdEventTeam);

    cdProductInEvent = CreateList(
        this, "cdProductInEvent",
        u"SELECT xr_ProductInEvent.*, xr_Product.Name AS ProductName "
        u"FROM xr_ProductInEvent LEFT OUTER JOIN xr_Product ON xr_ProductInEvent.Product_id = xr_Product.id "
        u"WHERE xr_ProductInEvent.MarketingEvent_id = :Event_id ORDER BY xr_Product.Name"_s,
        {{"Product_id", Int, 0, true, {}, "Product"},
         {"Description", Memo},
         {"MarketingEvent_id", Int, 0, true},
         ShownField("ProductName", Str, 100)});
    AddAfterInsert(*cdProductInEvent, ofEvent);
    WireWriter(*cdProductInEvent, m_modify, u"xr_ProductInEvent"_s,
               u"cmdMarketingCantDeleteProductInEvent"_s);
    dsProductInEvent = sourceFor(cdProductInEvent);

    // Contact_id and Company_id are both optional here, since a member may be given by either one;
    // only the campaign is required.
    cdEventMember = CreateList(this, "cdEventMember", MemberSql(),
                               {{"MarketingEvent_id", Int, 0, true},
                                {"Contact_id", Int},
                                {"Company_id", Int},
                                {"HasResponse", Int, 0, false, 0, "HasResponce"},
                                ShownField("Dear", Str, 250),
                                ShownField("ContactName", Str, 152),
                                ShownField("IsWorker", Int),
                                ShownField("email1", Str, 100),
                                ShownField("CompanyName", Str, 100),
                                ShownField("email2", Str, 100)});
    cdEventMember->addField(u"ImageIndexField"_s, Int, morvane::db::FieldKind::Calculated);
    cdEventMember->addField(u"Subject"_s, Str, morvane::db::FieldKind::Calculated)
        .setTranslatedLabel(morvane::i18n::translation(u"EventObject"_s));
    // The same 200 is used for the cut in onCalcFields below, so the two have to change together.
    cdEventMember->field(u"Subject"_s).setSize(200);
    // A row naming a company is a company member, even when it names a contact too.
    cdEventMember->onCalcFields = [](DataSet &ds) {
        // The test looks at the company alone. A row with contact 5 and no company gets image 1
        // and the contact's name; with company 7 added it gets image 2 and the company's name. A
        // row with neither counts as a contact with an empty Subject.
        const bool contact = ds.field(u"Company_id"_s).isNull();
        ds.field(u"ImageIndexField"_s).setValue(contact ? 1 : 2);
        ds.field(u"Subject"_s)
            .setValue(ds.field(contact ? u"ContactName"_s : u"CompanyName"_s).value().toString().left(200));
    };
    cdEventMember->beforeOpen = [](DataSet &ds) { BindUser(ds, MemberSql()); };
    AddAfterInsert(*cdEventMember, ofEvent);
    WireWriter(*cdEventMember, m_modify, u"xr_EventMember"_s, u"cmdMarketingCantDeleteEventMember"_s);
    dsEventMember = sourceFor(cdEventMember);
}

void TdmMarketing::Open(DataSet &list)
{
    OpenList(m_connection, list);
}

void TdmMarketing::OpenEventLookup()
{
    // This list does not pass through Open, so its connection is set here before it may be loaded.
    // The recounts leave EventChangeTick alone, and the picker shows none of the columns they
    // write.
    cdEventLookup->setConnection(&m_connection.ADOConnection());
    RefreshLookupIfStale(*cdEventLookup, EventChangeTick);
}

// All questions are asked before the transaction begins, so no transaction waits for the user's
// answer. Each refusal returns false with nothing written.
bool TdmMarketing::GenerateEventStages(qint64 eventId, qint64 eventTypeId, const QDate &proposedDate)
{
    // An id of 0 stands for a campaign without a type, which has no templates to take stages from.
    if (eventTypeId == 0) {
        warn(msg(u"msgMarketingTypeMustBeSet"_s));
        return false;
    }
    const QDate today = (m_modify.Clock ? m_modify.Clock() : QDateTime::currentDateTime()).date();
    const std::optional<QDate> entered = AskDate(proposedDate.isValid() ? proposedDate : today);
    if (!entered)
        return false;

    morvane::db::Connection &db = m_connection.ADOConnection();
    const morvane::db::Params event{{u"Event_id"_s, eventId}};
    const bool hasStages =
        db.scalar(u"SELECT COUNT(*) FROM xr_EventStageInEvent WHERE MarketingEvent_id = :Event_id"_s, event)
            .toLongLong() > 0;
    // No is the default answer because agreeing deletes the present rows, including any actual
    // dates entered in them.
    if (hasStages &&
        AskUser(msg(u"msgReplaceEventStages"_s), mtConfirmation, {mbYes, mbNo}, 0, mbNo) != mrYes)
        return false;
    // Ordering by id after OrderNumber fixes the sequence of templates with equal numbers, and
    // with it their dates. If the type has no templates, the loop below adds nothing, yet agreed
    // replacement still removes the old stages and the result is true.
    const morvane::db::ResultSet stages =
        db.query(u"SELECT id, AverageDuration FROM xr_EventStage WHERE EventType_id = :EventType_id "
                 u"ORDER BY OrderNumber, id"_s,
                 {{u"EventType_id"_s, eventTypeId}});

    // The deletion and the inserts are committed together at the end; an exception in between
    // leaves before the commit.
    morvane::db::Transaction transaction(db);
    if (hasStages)
        db.exec(u"DELETE FROM xr_EventStageInEvent WHERE MarketingEvent_id = :Event_id"_s, event);
    QDate next = *entered;
    for (std::size_t i = 0; i < stages.rows.size(); ++i) {
        const QDate begin = next;
        // An empty duration converts to 0. Such a stage does not advance the date itself, so on a
        // working day it begins and ends on that day and the following stage starts there too.
        const int duration = stages.value(i, u"AverageDuration"_s).toInt();
        QDate end = next;
        if (duration > 0) {
            // The end is the last day of the stage, hence the minus one: a duration of 1 ends on
            // the day it begins, and 5 ends four days later with the next stage on the fifth.
            end = next.addDays(duration - 1);
            next = next.addDays(duration);
        }
        // The begin stays where it falls; the end and the next stage move past the weekends.
        const int weekend = CountWeekendDays(int(begin.daysTo(end)) + 1, begin);
        next = next.addDays(weekend);
        end = end.addDays(weekend);
        // ActualDateBegin and ActualDateEnd are not written, so only the planned dates are laid
        // out.
        db.exec(u"INSERT INTO xr_EventStageInEvent (MarketingEvent_id, EventStage_id, DateBegin, DateEnd) "
                u"VALUES (:Event_id, :EventStage_id, :DateBegin, :DateEnd)"_s,
                {{u"Event_id"_s, eventId},
                 {u"EventStage_id"_s, stages.value(i, u"id"_s)},
                 {u"DateBegin"_s, begin},
                 {u"DateEnd"_s, end}});
    }
    transaction.commit();
    return true;
}

qint64 TdmMarketing::RecalcEventCoverage(qint64 eventId)
{
    morvane::db::Connection &db = m_connection.ADOConnection();
    const qint64 coverage = db.scalar(u"SELECT count(xr_EventMember.Id) as Coverage FROM xr_EventMember "
                                      u"WHERE xr_EventMember.MarketingEvent_id = :Event_id"_s,
                                      {{u"Event_id"_s, eventId}})
                                .toLongLong();
    // The condition on CalcCoverage protects a coverage that was entered by hand. The count is
    // returned in either case, so the result can differ from what the campaign has stored.
    db.exec(
        u"UPDATE xr_MarketingEvent SET PlanningCoverage = :Coverage WHERE xr_MarketingEvent.id = :Event_id "
        u"AND xr_MarketingEvent.CalcCoverage = 1"_s,
        {{u"Coverage"_s, coverage}, {u"Event_id"_s, eventId}});
    return coverage;
}

TEventResponses TdmMarketing::RecalcEventResponses(qint64 eventId)
{
    morvane::db::Connection &db = m_connection.ADOConnection();
    const morvane::db::Params event{{u"Event_id"_s, eventId}};
    // Takes the stored coverage and does not count the members again, so a figure entered by hand
    // also serves as the divisor.
    const qint64 coverage =
        db.scalar(u"SELECT PlanningCoverage FROM xr_MarketingEvent WHERE id = :Event_id"_s, event)
            .toLongLong();
    TEventResponses responses;
    // Guards the division; a missing coverage converts to 0 as well. The zeros are still written
    // below and replace earlier figures when the campaign counts its responses.
    if (coverage != 0) {
        responses.count =
            db.scalar(u"SELECT count(*) FROM xr_EventMember WHERE MarketingEvent_id = :Event_id "
                      u"AND HasResponse = 1"_s,
                      event)
                .toLongLong();
        // Multiplying by 100 before dividing keeps the precision: 1 response of 3 gives 33.33. A
        // half goes to the even digit, so 1 of 32, which is 3.125, gives 3.12.
        responses.percent = (Money::fromInt(responses.count * 100) / coverage).roundedToEven(2);
    }
    // Bound values: the percent never passes through the user's number format.
    db.exec(u"UPDATE xr_MarketingEvent SET RealRespCount = :Count, RealRespPercent = :Percent "
            u"WHERE xr_MarketingEvent.id = :Event_id AND xr_MarketingEvent.CalcResp = 1"_s,
            {{u"Count"_s, responses.count},
             {u"Percent"_s, responses.percent.toDouble()},
             {u"Event_id"_s, eventId}});
    return responses;
}

// The second recount reads the coverage the first has just stored; in the reverse order the
// percent would rest on the old audience. The shared transaction keeps the two results consistent
// with each other.
void TdmMarketing::RecountEvent(qint64 eventId)
{
    morvane::db::Transaction transaction(m_connection.ADOConnection());
    RecalcEventCoverage(eventId);
    RecalcEventResponses(eventId);
    transaction.commit();
}
