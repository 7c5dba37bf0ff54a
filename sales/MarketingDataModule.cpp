#include "MarketingDataModule.h"

#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "ListRoutines.h"

using namespace Qt::StringLiterals;

TdmMarketing *dmMarketing = nullptr;

using namespace list_types;

TdmMarketing::TdmMarketing(TdmConnection &connection, TdmModify &modify, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    setObjectName(u"dmMarketing"_s);
    cdEventState = CreateList(this, "cdEventState", u"SELECT * FROM xr_EventState ORDER BY Name"_s,
                              {{"Name", Str, 100, true}, {"Description", Memo}});
    WireWriter(*cdEventState, modify, u"xr_EventState"_s, u"msgMarketingCantDeleteEventState"_s);

    cdEventType = CreateList(this, "cdEventType", u"SELECT * FROM xr_EventType ORDER BY Name"_s,
                             {{"Name", Str, 100, true}, {"Description", Memo}});
    WireWriter(*cdEventType, modify, u"xr_EventType"_s, u"msgMarketingCantDeleteEventType"_s);
    dsEventType = new morvane::db::DataSource(cdEventType, this);
    dsEventType->setObjectName(u"dsEventType"_s);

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
    WireWriter(*cdEventStage, modify, u"xr_EventStage"_s, u"msgMarketingCantDeleteEventStage"_s);

    cdEventRole = CreateList(this, "cdEventRole", u"SELECT * FROM xr_EventRole ORDER BY Name"_s,
                             {{"Name", Str, 100, true}, {"Description", Memo}});
    WireWriter(*cdEventRole, modify, u"xr_EventRole"_s, u"msgMarketingCantDeleteEventRole"_s);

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
    dsEventLookup = new morvane::db::DataSource(cdEventLookup, this);
    dsEventLookup->setObjectName(u"dsEventLookup"_s);
}

void TdmMarketing::Open(morvane::db::DataSet &list)
{
    OpenList(m_connection, list);
}

void TdmMarketing::OpenEventLookup()
{
    cdEventLookup->setConnection(&m_connection.ADOConnection());
    RefreshLookupIfStale(*cdEventLookup, EventChangeTick);
}
