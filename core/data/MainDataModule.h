#pragma once

// Contacts, companies, their groups and reference lists: the lists the sections, edit dialogs
// and dictionaries show, their writers (stamps, rights, change ticks) and the lookup lists
// restricted by access rights.

#include "DataSet.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

class TdmAdmin;
class TdmConnection;
class TdmModify;

// Gives a follow-up slot its writes for the posts of one command, and back what it held after.
class TPostFollowUp
{
public:
    using Writes = std::function<void(qint64 id, bool inserted)>;
    TPostFollowUp(Writes &slot, Writes writes)
        : m_slot(slot), m_previous(std::exchange(slot, std::move(writes)))
    {}
    ~TPostFollowUp() { m_slot = std::move(m_previous); }
    TPostFollowUp(const TPostFollowUp &) = delete;
    TPostFollowUp &operator=(const TPostFollowUp &) = delete;

private:
    Writes &m_slot;
    Writes m_previous;
};

class TdmMain : public QObject
{
    Q_OBJECT
public:
    TdmMain(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin, QObject *parent = nullptr);

    // Opens (or reopens) a list of this module on the program's connection.
    void Open(morvane::db::DataSet &list);
    // Reloads the contact and company lookups when their tables were written since they were loaded.
    void RefreshLookups();

    // 1 when table has a row whose field equals id, else -1. The table must be one of the
    // program's own tables and the field a plain column name.
    int RecordExists(const QString &table, const QString &field, const QVariant &id);
    // Where a contact group is used: 2 to 10 for the first rights table that names it (contact,
    // company, default, invoice, campaign, message, product, sale, task rights), else 1 when it has
    // members, -1 when it is used nowhere.
    int GetGroupUsage(const QVariant &groupId);

    // The contacts list text without a condition, and limited to the group :GroupID.
    static QString tmpContactAll();
    static QString tmpContactByGroup();

    // System ticks of the last write of contacts (and contact groups) and of companies (and bank
    // deletes).
    qint64 ContactChangeTick = 0;
    qint64 CompanyChangeTick = 0;
    // The parent group id the contacts section leaves here before it appends a contact group.
    QString NewGroupParentId;
    // Told the tick after every contact write (the sales module keeps its own contact tick).
    std::function<void(qint64 tick)> OnContactsWritten;
    // A new password for the contact being posted, stored (as PasswordCopy) with the row by an
    // administrator's post and then dropped; none keeps the stored password.
    std::optional<QString> NewContactPassword;
    // What else the company or contact being posted writes (its phone rows, its additional
    // values), run inside the row's own transaction with its id. A section sets it for one post.
    std::function<void(qint64 id, bool inserted)> CompanyFollowUp;
    std::function<void(qint64 id, bool inserted)> ContactFollowUp;
    // The day selected in the contacts section's calendar; an invalid date when there is none.
    std::function<QDate()> SelectedContactDate;

    morvane::db::DataSet *cdContactType;
    morvane::db::DataSet *cdPhoneType;
    morvane::db::DataSet *cdDepartment;
    morvane::db::DataSet *cdCountry;
    morvane::db::DataSet *cdCity;
    morvane::db::DataSet *cdPosition;
    morvane::db::DataSet *cdRegion;
    morvane::db::DataSet *cdIndustry;
    morvane::db::DataSet *cdSource;
    morvane::db::DataSet *cdContactDateType;
    morvane::db::DataSet *cdCompanyType;
    morvane::db::DataSet *cdActivityType;
    morvane::db::DataSet *cdBank;
    morvane::db::DataSet *cdGroup;
    morvane::db::DataSet *cdCompanyGroup;
    morvane::db::DataSet *cdCompanyInGroup;      // :Company_id
    morvane::db::DataSet *cdCompanyActivity;     // :Company_id
    morvane::db::DataSet *cdContactDateByPerson; // :Contact_id
    morvane::db::DataSet *cdCompany;
    morvane::db::DataSet *cdContact;
    morvane::db::DataSet *cdContactLookup;
    morvane::db::DataSet *cdCompanyLookup;

private:
    void buildContacts();
    void buildCompanies();
    void buildGroups();
    void buildLookups();
    void wireGroup(morvane::db::DataSet &groups, const QString &table, bool contactGroups);

    void contactBeforePost(morvane::db::DataSet &ds);
    void contactBeforeDelete(morvane::db::DataSet &ds);
    void keepWorkerAccess(qint64 contactId);
    void refreshSession(morvane::db::DataSet &ds);
    void contactsWritten();

    TdmConnection &m_connection;
    TdmModify &m_modify;
    TdmAdmin &m_admin;
    bool m_contactLookupBuilt = false;
    bool m_companyLookupBuilt = false;
};

extern TdmMain *dmMain;
