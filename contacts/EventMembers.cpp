#include "EventMembers.h"

#include "Connection.h"
#include "DataSet.h"
#include "Field.h"

using namespace Qt::StringLiterals;

void AddEventMembers(morvane::db::Connection &connection, morvane::db::DataSet &members,
                     const QString &memberField, const QVariantList &ids, const QVariant &eventId,
                     bool responded)
{
    try {
        morvane::db::Transaction transaction(connection);
        for (const QVariant &id : ids) {
            members.append();
            members.field(memberField).setValue(id);
            members.field(u"MarketingEvent_id"_s).setValue(eventId);
            members.field(u"HasResponse"_s).setValue(responded ? 1 : 0);
            members.post();
        }
        transaction.commit();
    } catch (...) {
        if (members.state() != morvane::db::DataSetState::Browse)
            members.cancel();
        throw;
    }
}
