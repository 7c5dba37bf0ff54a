/*
 * Finds companies that resemble another company and lets the user delete them. The constructor
 * builds both lists with their data sources but loads nothing; OpenCompanies chooses the query for
 * the current user and opens the company list. A delete in that list passes through
 * companyBeforeDelete, which checks the user's right, has TdmModify delete the record and then
 * moves the company change tick, so that lookup lists compared with that tick reload.
 */
#include "DuplicateDataModule.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "ListRoutines.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "UserQuestions.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using namespace list_types;

TdmDuplicate *dmDuplicate = nullptr;

namespace {

// A company is listed when another one shares its name, one of its phones (each with the same
// phone column only) or its whole address. Nulls never match.
const QString kCompanySelect =
    u"SELECT xr_Company.Name AS DblName, xr_Company.EMailAddress AS EmailAddress, xr_Company.id, "
    u"xr_Company.Name, xr_Company.FullName, xr_Company.Phone1, xr_Company.Phone2, xr_Company.Phone3, "
    u"xr_Country.Name AS CountryName, xr_City.Name AS CityName, xr_Company.PostCode, xr_Company.Address, "
    u"xr_Company.City_id, xr_Company.Country_id "
    u"FROM xr_Company LEFT OUTER JOIN xr_City ON xr_Company.City_id = xr_City.id "
    u"LEFT OUTER JOIN xr_Country ON xr_Company.Country_id = xr_Country.id "
    u"WHERE EXISTS (SELECT 1 FROM xr_Company C2 WHERE C2.id <> xr_Company.id AND ("
    u"C2.Name = xr_Company.Name OR C2.Phone1 = xr_Company.Phone1 OR C2.Phone2 = xr_Company.Phone2 "
    u"OR C2.Phone3 = xr_Company.Phone3 OR (C2.City_id = xr_Company.City_id AND "
    u"C2.Country_id = xr_Company.Country_id AND C2.PostCode = xr_Company.PostCode AND "
    u"C2.Address = xr_Company.Address)))"_s;

} // namespace

TdmDuplicate::TdmDuplicate(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin, QObject *parent)
    : QObject(parent), m_connection(connection), m_modify(modify), m_admin(admin)
{
    setObjectName(u"dmDuplicate"_s);
    // Nothing opens the contact list; it keeps its fields for the window that shows it.
    cdDuplicate = CreateList(this, "cdDuplicate", QString(),
                             {ShownField("FullName", Str, 152),
                              ShownField("Phone1", Str, 30),
                              ShownField("Phone2", Str, 30),
                              ShownField("Phone3", Str, 30),
                              ShownField("Phone4", Str, 30),
                              ShownField("Address", Str, 100),
                              ShownField("City_id", Int),
                              ShownField("Country_id", Int),
                              ShownField("PostCode", Str, 10),
                              ShownField("CityName", Str, 40),
                              ShownField("CountryName", Str, 40),
                              {"DblName", Str, 153, false, {}, "Dubl", false},
                              {"EmailAddress1", Str, 100, false, {}, "E-mail", false},
                              {"EmailAddress2", Str, 100, false, {}, "E-mail2", false}});
    // The names must match the column names and aliases of kCompanySelect; id is added by
    // CreateList. DblName is the company's own Name selected a second time under another label.
    // None of the fields is marked as saved.
    cdDuplicateCompany = CreateList(this, "cdDuplicateCompany", QString(),
                                    {ShownField("Name", Str, 80),
                                     ShownField("FullName", Str, 200),
                                     ShownField("Phone1", Str, 30),
                                     ShownField("Phone2", Str, 30),
                                     ShownField("Phone3", Str, 30),
                                     ShownField("CountryName", Str, 40),
                                     ShownField("CityName", Str, 40),
                                     ShownField("PostCode", Str, 10),
                                     ShownField("Address", Str, 100),
                                     ShownField("City_id", Int),
                                     ShownField("Country_id", Int),
                                     {"DblName", Str, 80, false, {}, "Duplicate", false},
                                     {"EmailAddress", Str, 100, false, {}, "E-mail", false}});
    // Set directly instead of through WireWriter, because the right has to be checked before the
    // delete. No beforePost handler is set here, so edits are not passed to the writer.
    cdDuplicateCompany->beforeDelete = [this](DataSet &ds) { companyBeforeDelete(ds); };
    dsDuplicate = new morvane::db::DataSource(this);
    dsDuplicate->setDataSet(cdDuplicate);
    dsDuplicateCompany = new morvane::db::DataSource(this);
    dsDuplicateCompany->setDataSet(cdDuplicateCompany);
}

QString TdmDuplicate::CompanyListSql(bool administrator)
{
    // EXISTS yields each company once, however many others it matches. If companies 1 and 2 both
    // have 555 in Phone1, both are listed; if company 2 has it only in Phone2, that number matches
    // neither.
    if (administrator)
        return kCompanySelect;
    // The select already ends in a WHERE whose OR conditions are enclosed in the EXISTS brackets,
    // so AND limits the whole result. The clause applies to the listed company, not to C2: a
    // company can be listed because of a match the user may not read.
    return kCompanySelect + u" AND "_s + TdmAdmin::RightsClause(u"xr_Company"_s, u"xr_admCompanyRight"_s);
}

void TdmDuplicate::OpenCompanies()
{
    DataSet &list = *cdDuplicateCompany;
    // The text is built anew on each call, so a change of user takes effect at the next opening.
    // Old parameters are dropped because the administrator's text has no rights clause and gets no
    // Contact_id.
    list.close();
    list.clearParams();
    list.setSql(CompanyListSql(CurrentUserIsAdmin));
    if (!CurrentUserIsAdmin)
        list.setParam(u"Contact_id"_s, CurrentUserId);
    OpenList(m_connection, list);
}

void TdmDuplicate::companyBeforeDelete(DataSet &ds)
{
    // A user deletes only the companies he may change, as in the companies section.
    if (!CurrentUserIsAdmin &&
        m_admin.GetRecordRight(u"xr_admCompanyRight"_s, ds.field(u"id"_s).value(), CurrentUserId) < 2) {
        // Rights 0 and 1 end here, 2 and above go on to the delete. The user has already been told
        // why, and the throw leaves before DeleteRecordSql is reached.
        AskUser(morvane::i18n::msg(u"msgNoRightToChangeRecord"_s), mtWarning, {mbOK}, 0, mbOK);
        throw morvane::db::Abort();
    }
    m_modify.DeleteRecordSql(u"xr_Company"_s, ds, morvane::i18n::msg(u"msgDeleteCompany"_s));
    // Reached only when DeleteRecordSql did not throw. A lookup list loaded at tick 500 and
    // compared with a change tick of 700 is then stale for RefreshLookupIfStale. dmMain may be
    // null, in which case there is no tick to move.
    if (dmMain)
        dmMain->CompanyChangeTick = GetTickCount();
}
