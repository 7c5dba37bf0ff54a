#pragma once

// Records that look like other records of the same table: the contact list (kept empty) and the
// company list with the rows that share a name, a phone or the whole address with another company.

#include "DataSet.h"
#include "DataSource.h"

#include <QObject>

class TdmAdmin;
class TdmConnection;
class TdmModify;

class TdmDuplicate : public QObject
{
    Q_OBJECT
public:
    TdmDuplicate(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin, QObject *parent = nullptr);

    // The company list's text for the current user (a non-administrator sees only the companies he
    // may read; :Contact_id is bound to him).
    static QString CompanyListSql(bool administrator);
    // (Re)opens cdDuplicateCompany with the text of the current user.
    void OpenCompanies();

    morvane::db::DataSet *cdDuplicate;
    morvane::db::DataSet *cdDuplicateCompany;
    morvane::db::DataSource *dsDuplicate;
    morvane::db::DataSource *dsDuplicateCompany;

private:
    void companyBeforeDelete(morvane::db::DataSet &ds);

    TdmConnection &m_connection;
    TdmModify &m_modify;
    TdmAdmin &m_admin;
};

extern TdmDuplicate *dmDuplicate;
