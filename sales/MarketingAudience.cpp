/*
 * Builds one INSERT ... SELECT that adds contacts or companies to an event, along with its bound
 * values. The base query skips members the event already has; the choice then narrows it by group,
 * filter or ids, and a restricted user's rights narrow it last. Nothing is executed here: the
 * caller gets the text and parameters together.
 */
#include "MarketingAudience.h"

#include "AdminDataModule.h"

using namespace Qt::StringLiterals;

TAudienceStatement BuildAudienceInsert(const TAudienceChoice &choice, qint64 eventId,
                                       const TAudienceCondition &groupCondition, bool restricted,
                                       qint64 userId)
{
    const bool companies =
        choice.Kind == TAudienceKind::CompanyGroup || choice.Kind == TAudienceKind::Companies;
    const bool group =
        choice.Kind == TAudienceKind::ContactGroup || choice.Kind == TAudienceKind::CompanyGroup;
    // Without ids the IN list would be empty, so the empty statement is returned; a group choice
    // needs no ids.
    if (!group && choice.Ids.isEmpty())
        return {};
    const QString table = companies ? u"xr_Company"_s : u"xr_Contact"_s;
    const QString memberColumn = companies ? u"Company_id"_s : u"Contact_id"_s;
    TAudienceStatement statement;
    statement.Params.insert(u"Event_id"_s, eventId);
    // Each row fills either Contact_id or Company_id and leaves the other null. The IS NOT NULL
    // test matters because a single null in a NOT IN list would keep every candidate out.
    QString sql =
        u"INSERT INTO xr_EventMember (Contact_id, Company_id, MarketingEvent_id, HasResponse) SELECT "_s +
        (companies ? u"null, xr_Company.id"_s : u"xr_Contact.id, null"_s) + u", :Event_id, 0 FROM "_s +
        table + u" WHERE "_s + table + u".id not in (SELECT xr_EventMember."_s + memberColumn +
        u" FROM xr_EventMember WHERE xr_EventMember.MarketingEvent_id = :Event_id AND xr_EventMember."_s +
        memberColumn + u" IS NOT NULL)"_s;
    if (group && !choice.GroupFiltered) {
        sql += companies ? u" AND xr_Company.id IN (SELECT Company_id FROM xr_CompanyInGroup WHERE "
                           u"CompanyGroup_id = :Group_id)"_s
                         : u" AND xr_Contact.id IN (SELECT Contact_ID FROM xr_ContactInGroup WHERE "
                           u"group_id = :Group_id)"_s;
        statement.Params.insert(u"Group_id"_s, choice.GroupId);
    } else if (group) {
        // An empty filter lists every member the section shows, so it narrows nothing here either.
        if (!groupCondition.Text.trimmed().isEmpty()) {
            // The parentheses keep an OR inside the filter from bypassing the exclusion above.
            sql += u" AND ("_s + groupCondition.Text + u')';
            for (auto it = groupCondition.Params.cbegin(); it != groupCondition.Params.cend(); ++it)
                statement.Params.insert(it.key(), it.value());
        }
    } else {
        // Ids are integers, so they go into the text unquoted: 4 and 9 give IN (4,9).
        QStringList ids;
        for (qint64 id : choice.Ids)
            ids << QString::number(id);
        sql += u" AND "_s + table + u".id IN ("_s + ids.join(u',') + u')';
    }
    if (restricted) {
        sql += u" AND "_s +
               TdmAdmin::RightsClause(table, companies ? u"xr_admCompanyRight"_s : u"xr_admContactRight"_s);
        // Contact_id is bound to the user's own id here, not to a member's.
        statement.Params.insert(u"Contact_id"_s, userId);
    }
    statement.Sql = sql;
    return statement;
}
