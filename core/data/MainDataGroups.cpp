// Contact and company groups of TdmMain, and the contact and company lookups limited by rights.
#include "MainDataModule.h"

#include "AdminDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "Field.h"
#include "ListRoutines.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "UserQuestions.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::FieldType;
using namespace list_types;

namespace {

// Public groups and the user's private ones, with their number of members.
QString groupListSql(const QString &table, const QString &memberTable, const QString &memberColumn)
{
    // For xr_Group the count reads "from xr_ContactInGroup where group_id = xr_Group.id", run for
    // each group, so a group without members still appears, with 0. The rule for visible groups
    // depends on Owner_id, which wireGroup keeps in step with IsPrivate.
    return u"SELECT "_s + table + u".id, "_s + table + u".parent_id, "_s + table + u".Name, "_s + table +
           u".Description, "_s + table + u".IsRoot, "_s + table + u".IsPrivate, "_s + table +
           u".Owner_id, "_s + table + u".Filter, "_s + table + u".IsFiltered, (Select count(*) from "_s +
           memberTable + u" where "_s + memberColumn + u" = "_s + table + u".id) as MemCount FROM "_s +
           table + u" WHERE ("_s + table + u".IsPrivate = 0) or ("_s + table +
           u".Owner_id = :Contact_id) order by "_s + table + u".Name"_s;
}

void refuse(const QString &messageKey)
{
    // This function does not return: the Abort ends the calling hook, so the checks that use it
    // need no return of their own.
    AskUser(morvane::i18n::msg(messageKey), mtWarning, {mbOK}, 0, mbOK);
    throw morvane::db::Abort();
}

const QString contactLookupColumns =
    u"xr_Contact.id, xr_Contact.Name, xr_Contact.IsAdmin AS isAdmin, xr_Contact.IsWorker AS isWorker, "_s;
const QString contactLookupFrom =
    u" FROM (xr_Contact LEFT OUTER JOIN xr_Company ON xr_Contact.Company_id = xr_Company.id) "
    u"LEFT OUTER JOIN xr_Department ON xr_Contact.Department_id = xr_Department.id"_s;
// Has to stay below the two strings it joins, since constants in one file are initialized from top
// to bottom. It ends without an order because buildLookups adds either a plain ORDER BY or a
// condition and a second SELECT.
const QString contactLookupSql = u"SELECT '1' AS AccessRights, "_s + contactLookupColumns +
                                 u"xr_Company.Name AS CompanyName, xr_Department.Name AS DepartmentName, "
                                 u"xr_Contact.EMailAddress1, xr_Contact.EMailAddress2, xr_Contact.Phone1"_s +
                                 contactLookupFrom;

} // namespace

void TdmMain::buildGroups()
{
    // One field list serves both kinds of group, because groupListSql gives the same columns for
    // both tables.
    const std::initializer_list<ListFieldDef> groupFields = {
        {"parent_id", Int},
        {"Name", Str, 40, true, "GroupName"},
        {"Description", Memo},
        {"IsRoot", Int},
        {"IsPrivate", Int},
        {"Owner_id", Int},
        {"Filter", Memo},
        {"IsFiltered", Int},
        {"MemCount", Int, 0, false, nullptr, 0},
    };
    cdGroup = MakeDataSet(this, "cdGroup", groupListSql(u"xr_Group"_s, u"xr_ContactInGroup"_s, u"group_id"_s),
                          groupFields);
    wireGroup(*cdGroup, u"xr_Group"_s, true);
    cdCompanyGroup = MakeDataSet(
        this, "cdCompanyGroup",
        groupListSql(u"xr_CompanyGroup"_s, u"xr_CompanyInGroup"_s, u"CompanyGroup_id"_s), groupFields);
    wireGroup(*cdCompanyGroup, u"xr_CompanyGroup"_s, false);
}

void TdmMain::wireGroup(DataSet &groups, const QString &table, bool contactGroups)
{
    // The number comes from the subquery and not from a column of the table, so there is nothing
    // an edit could be written to.
    groups.field(u"MemCount"_s).setReadOnly(true);
    groups.beforeOpen = [](DataSet &ds) { ds.setParam(u"Contact_id"_s, CurrentUserId); };
    groups.afterInsert = [this, contactGroups](DataSet &ds) {
        if (contactGroups) {
            bool ok = false;
            // The parent arrives as text: " 12 " gives 12, while text that is not a number, such
            // as "abc", gives a null parent. Company groups skip this and keep their parent_id
            // untouched.
            const qint64 parent = NewGroupParentId.trimmed().toLongLong(&ok);
            ds.field(u"parent_id"_s).setValue(ok ? QVariant(parent) : QVariant());
        }
        // A new group starts as an ordinary private one. Its owner is filled in only when it is
        // posted.
        ds.field(u"IsRoot"_s).setValue(0);
        ds.field(u"IsPrivate"_s).setValue(1);
        ds.field(u"IsFiltered"_s).setValue(0);
    };
    groups.beforePost = [this, table, contactGroups](DataSet &ds) {
        const bool isPrivate = ds.field(u"IsPrivate"_s).asInteger() == 1;
        // The owner follows from IsPrivate at each save: the current user for a private group,
        // null for a public one. Without an owner a private group would match neither half of the
        // list's condition and vanish for everybody.
        ds.field(u"Owner_id"_s).setValue(isPrivate ? QVariant(CurrentUserId) : QVariant());
        m_modify.SaveRecordSql(table, ds);
        // The grantee lists depend on the groups.
        if (contactGroups)
            contactsWritten();
    };
    groups.beforeDelete = [this, table, contactGroups](DataSet &ds) {
        // The first check holds for administrators too: a root group is refused whoever asks. The
        // second lets only them delete a public group. Private groups need no check of the owner
        // here, as the list loads only the user's own.
        if (ds.field(u"IsRoot"_s).asInteger() == 1)
            refuse(u"msgCantDeleteGroup"_s);
        if (ds.field(u"IsPrivate"_s).asInteger() == 0 && !CurrentUserIsAdmin)
            refuse(u"msgCantDeletePublicGroup"_s);
        m_modify.DeleteRecordSql(table, ds, morvane::i18n::msg(u"msgDeleteGroup"_s));
        if (contactGroups)
            contactsWritten();
    };
}

void TdmMain::buildLookups()
{
    cdContactLookup = MakeDataSet(this, "cdContactLookup", contactLookupSql + u" ORDER BY xr_Contact.Name"_s,
                                  {{"AccessRights", Str, 1, false, nullptr, 0},
                                   {"Name", Str, 0, false, "ContactName", 0},
                                   {"isAdmin", Int, 0, false, nullptr, 0},
                                   {"isWorker", Int, 0, false, nullptr, 0},
                                   {"CompanyName", Str, 0, false, nullptr, 0},
                                   {"DepartmentName", Str, 0, false, nullptr, 0},
                                   {"EMailAddress1", Str, 0, false, nullptr, 0},
                                   {"EMailAddress2", Str, 0, false, nullptr, 0},
                                   {"Phone1", Str, 0, false, nullptr, 0}});
    cdContactLookup->setReadOnly(true);
    // A user who is not an administrator sees every contact, those he may not read without their
    // company, department and addresses. Built on the first opening of the run.
    cdContactLookup->beforeOpen = [this](DataSet &ds) {
        // The statement depends on the user's role, which is why it is chosen when the list is
        // opened and not when it is made. An administrator keeps the plain text given above. The
        // flag is set for both, so the choice is made once.
        if (!m_contactLookupBuilt && !CurrentUserIsAdmin) {
            // Both halves must list the same columns in the same order. A contact the user may not
            // read comes from the second half with '0', his id, name and role flags, then the "no
            // access" text five times. The final order applies to the whole union, so it uses the
            // result column Name and not xr_Contact.Name.
            ds.setSql(contactLookupSql + u" WHERE "_s +
                      TdmAdmin::RightsClause(u"xr_Contact"_s, u"xr_admContactRight"_s) +
                      u" UNION ALL SELECT '0' AS AccessRights, "_s + contactLookupColumns +
                      u":NoAccess AS CompanyName, :NoAccess AS DepartmentName, :NoAccess AS EMailAddress1, "
                      u":NoAccess AS EMailAddress2, :NoAccess AS Phone1 FROM xr_Contact WHERE "_s +
                      TdmAdmin::RightsClause(u"xr_Contact"_s, u"xr_admContactRight"_s, true) +
                      u" ORDER BY Name"_s);
        }
        m_contactLookupBuilt = true;
        // The parameters are filled at each opening, but only if the text has them: the
        // administrator's statement contains neither.
        if (ds.sql().contains(u":NoAccess"_s))
            ds.setParam(u"NoAccess"_s, morvane::i18n::msg(u"no access"_s));
        if (ds.sql().contains(u":Contact_id"_s))
            ds.setParam(u"Contact_id"_s, CurrentUserId);
    };

    cdCompanyLookup =
        MakeDataSet(this, "cdCompanyLookup", QString(),
                    {{"Name", Str, 80, false, nullptr, 0}, {"CompanyType", Str, 50, false, nullptr, 0}});
    cdCompanyLookup->setReadOnly(true);
    cdCompanyLookup->beforeOpen = [this](DataSet &ds) {
        // Unlike contacts, companies the user may not read are left out altogether. The dataset is
        // made with an empty statement, so it cannot be opened without this step.
        if (!m_companyLookupBuilt) {
            QString sql = u"SELECT xr_Company.id, xr_Company.Name, xr_CompanyType.Name AS CompanyType "
                          u"FROM xr_Company LEFT OUTER JOIN xr_CompanyType "
                          u"ON xr_Company.CompanyType_id = xr_CompanyType.id"_s;
            if (!CurrentUserIsAdmin)
                sql += u" WHERE "_s + TdmAdmin::RightsClause(u"xr_Company"_s, u"xr_admCompanyRight"_s);
            // The order goes on last, since the rights condition may come before it.
            ds.setSql(sql + u" ORDER BY xr_Company.Name"_s);
            m_companyLookupBuilt = true;
        }
        // The base text has no such parameter; it can come only from the rights condition.
        if (ds.sql().contains(u":Contact_id"_s))
            ds.setParam(u"Contact_id"_s, CurrentUserId);
    };
}
