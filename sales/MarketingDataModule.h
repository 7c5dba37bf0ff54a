#pragma once

// The campaign data module: campaigns with their groups, stages, team, products and audience,
// the campaign states, types, stage templates and team roles, all written through the generic
// writer, and the read-only campaign picker list. It also lays out a campaign's stages from its
// type's templates and recounts its audience and responses.

#include "DataSet.h"
#include "DataSource.h"
#include "Money.h"

#include <QDate>
#include <QObject>

#include <functional>

class TdmAdmin;
class TdmConnection;
class TdmModify;

// The recounted responses of a campaign: members who responded and their share of the coverage
// in percent (two decimals).
struct TEventResponses
{
    qint64 count = 0;
    morvane::db::Money percent;
    friend bool operator==(const TEventResponses &, const TEventResponses &) = default;
};

class TdmMarketing : public QObject
{
    Q_OBJECT
public:
    // admin grants the rights of a new campaign; the program's dmAdmin when null.
    TdmMarketing(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr,
                 TdmAdmin *admin = nullptr);

    // Opens (or reopens) a list of this module on the program's connection.
    void Open(morvane::db::DataSet &list);

    // Opens the campaign picker, or reopens it on the same campaign when a campaign was written
    // since it was loaded.
    void OpenEventLookup();

    // Adds the stages of the campaign's type, starting on a date the user confirms (proposed, or
    // today when invalid), each stage stretched over the weekends it meets. Stages the campaign
    // already has are replaced only when the user agrees. All rows are written in one
    // transaction. True when written.
    bool GenerateEventStages(qint64 eventId, qint64 eventTypeId, const QDate &proposedDate);

    // The number of the campaign's members; stored as its coverage when it counts its coverage.
    qint64 RecalcEventCoverage(qint64 eventId);
    // The members who responded and their percent of the coverage (0 and 0 without coverage),
    // stored when the campaign counts its responses.
    TEventResponses RecalcEventResponses(qint64 eventId);
    // Both recounts, the coverage first: after a change of the campaign's audience or of a
    // member's response outside the marketing section.
    void RecountEvent(qint64 eventId);

    // GetTickCount after the last write of a campaign; the campaign writer sets it.
    qint64 EventChangeTick = 0;

    // The campaigns section's list: every campaign with the names of its records and the paid sum
    // of its invoices. It has no WHERE clause of its own; the section appends one to
    // MarketingEventBaseSql.
    morvane::db::DataSet *cdMarketingEvent;
    QString MarketingEventBaseSql;
    // Further writes of a campaign's save (its additional values), run inside the save's
    // transaction with the campaign id; set by the caller around the post.
    std::function<void(qint64 id, bool inserted)> EventFollowUp;

    morvane::db::DataSet *cdEventState;
    morvane::db::DataSet *cdEventType;
    morvane::db::DataSet *cdEventStage; // with EventTypeName
    morvane::db::DataSet *cdEventRole;
    // Public groups and the current user's private ones, with their member counts.
    morvane::db::DataSet *cdMarketingEventGroup;
    // The detail lists of the campaign in the parameter Event_id; a new row belongs to it.
    // Memberships list the public groups and those of the contact in the parameter Contact_id.
    morvane::db::DataSet *cdEventInGroup;
    morvane::db::DataSet *cdEventStageInEvent;
    morvane::db::DataSet *cdEventTeam;
    morvane::db::DataSet *cdProductInEvent;
    morvane::db::DataSet *cdEventMember;
    morvane::db::DataSet *cdEventLookup;

    morvane::db::DataSource *dsMarketingEvent;
    morvane::db::DataSource *dsEventState;
    morvane::db::DataSource *dsEventType;
    morvane::db::DataSource *dsEventStage;
    morvane::db::DataSource *dsEventRole;
    morvane::db::DataSource *dsMarketingEventGroup;
    morvane::db::DataSource *dsEventInGroup;
    morvane::db::DataSource *dsEventStageInEvent;
    morvane::db::DataSource *dsEventTeam;
    morvane::db::DataSource *dsProductInEvent;
    morvane::db::DataSource *dsEventMember;
    morvane::db::DataSource *dsEventLookup;

private:
    void createEventLists();
    void createDetailLists();
    morvane::db::DataSource *sourceFor(morvane::db::DataSet *list);
    TdmAdmin &admin() const;

    TdmConnection &m_connection;
    TdmModify &m_modify;
    TdmAdmin *m_admin;
};

extern TdmMarketing *dmMarketing;
