#pragma once

// The statements that add members to a campaign's audience: the contacts or companies of a group
// or of chosen rows, only those the user's section would list him, none the campaign holds.

#include "Types.h"

#include <QList>
#include <QString>

enum class TAudienceKind { ContactGroup, Contacts, CompanyGroup, Companies };

// What the audience dialog hands back after OK.
struct TAudienceChoice
{
    TAudienceKind Kind = TAudienceKind::ContactGroup;
    qint64 GroupId = 0;
    bool GroupFiltered = false; // a dynamic group: its members are its filter's condition
    QList<qint64> Ids;          // the chosen contacts or companies
};

// A condition with its bound values (a dynamic group's filter).
struct TAudienceCondition
{
    QString Text;
    morvane::db::Params Params;
};

struct TAudienceStatement
{
    QString Sql; // empty: nothing to add
    morvane::db::Params Params;
};

// restricted: the user is no administrator, so his read rights on the contacts or companies apply.
TAudienceStatement BuildAudienceInsert(const TAudienceChoice &choice, qint64 eventId,
                                       const TAudienceCondition &groupCondition, bool restricted,
                                       qint64 userId);
