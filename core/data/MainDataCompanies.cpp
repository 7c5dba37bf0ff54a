// The companies list of TdmMain with its writer, and a company's activities and groups.
#include "MainDataModule.h"

#include "AdminDataModule.h"
#include "DataModuleLists.h"
#include "Field.h"
#include "ListRoutines.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"
#include "Translator.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::FieldType;
using namespace list_types;

// The company list is made with MakeDataSet and gets its save and delete hooks here, because its
// save also has to handle access rights and the follow-up of the section. The two detail lists
// below pass their table and delete message to MakeWrittenList instead.
void TdmMain::buildCompanies()
{
    // The outer joins keep a company whose references are empty: without a Bank_id it still
    // appears, with a null BankName. An inner join would drop it from the list. xr_PhoneType is
    // joined three times under different aliases because each phone number has its own type, and
    // Manager is xr_Contact under another name. The fields marked Joined take their names from the
    // AS aliases, so an alias and its field must be renamed together.
    cdCompany = MakeDataSet(
        this, "cdCompany",
        u"SELECT xr_Company.Code, xr_Company.FullName, xr_Company.id, xr_Company.Name, xr_Company.Phone1, "
        u"xr_Company.Phone2, xr_Company.Phone3, xr_Company.Address, xr_Company.PostCode, "
        u"xr_Company.EMailAddress, "
        u"xr_Company.WEBAddress, xr_Company.City_id, xr_Company.Country_id, xr_Company.Region_id, "
        u"xr_Company.PhoneType1_id, xr_Company.PhoneType2_id, xr_Company.PhoneType3_id, "
        u"xr_Company.CompanyType_id, "
        u"xr_Company.AccountNumber, xr_Company.Bank_id, xr_Company.AccountManager_id, xr_Company.CreateDate, "
        u"xr_Company.EditDate, xr_Company.RecordCreator_id, xr_Company.RecordModifier_id, "
        u"xr_City.Name AS CityName, xr_Country.Name AS CountryName, xr_Region.Name AS RegionName, "
        u"PhoneType1.Name AS Phone1Name, PhoneType2.Name AS Phone2Name, PhoneType3.Name AS Phone3Name, "
        u"xr_CompanyType.Name AS CompanyTypeName, xr_Bank.Name AS BankName, Manager.Name AS ManagerName "
        u"FROM xr_Company "
        u"LEFT OUTER JOIN xr_City ON xr_Company.City_id = xr_City.id "
        u"LEFT OUTER JOIN xr_Country ON xr_Company.Country_id = xr_Country.id "
        u"LEFT OUTER JOIN xr_Region ON xr_Company.Region_id = xr_Region.id "
        u"LEFT OUTER JOIN xr_PhoneType PhoneType1 ON xr_Company.PhoneType1_id = PhoneType1.id "
        u"LEFT OUTER JOIN xr_PhoneType PhoneType2 ON xr_Company.PhoneType2_id = PhoneType2.id "
        u"LEFT OUTER JOIN xr_PhoneType PhoneType3 ON xr_Company.PhoneType3_id = PhoneType3.id "
        u"LEFT OUTER JOIN xr_CompanyType ON xr_Company.CompanyType_id = xr_CompanyType.id "
        u"LEFT OUTER JOIN xr_Bank ON xr_Company.Bank_id = xr_Bank.id "
        u"LEFT OUTER JOIN xr_Contact Manager ON xr_Company.AccountManager_id = Manager.id "
        u"ORDER BY xr_Company.Name"_s,
        {{"Name", Str, 80, true},
         {"FullName", Str, 200},
         {"Code", Str, 50},
         {"Phone1", Str, 30},
         {"Phone2", Str, 30},
         {"Phone3", Str, 30},
         {"PhoneType1_id", Int},
         {"PhoneType2_id", Int},
         {"PhoneType3_id", Int},
         {"Phone1Name", Str, 40, false, nullptr, Joined},
         {"Phone2Name", Str, 40, false, nullptr, Joined},
         {"Phone3Name", Str, 40, false, nullptr, Joined},
         {"EMailAddress", Str},
         {"WEBAddress", Str},
         {"Address", Str, 100},
         {"PostCode", Str, 10},
         {"Country_id", Int},
         {"CountryName", Str, 40, false, nullptr, Joined},
         {"Region_id", Int},
         {"RegionName", Str, 40, false, nullptr, Joined},
         {"City_id", Int},
         {"CityName", Str, 40, false, nullptr, Joined},
         {"CompanyType_id", Int},
         {"CompanyTypeName", Str, 50, false, nullptr, Joined},
         {"Bank_id", Int},
         {"BankName", Str, 80, false, nullptr, Joined},
         {"AccountNumber", Str, 30},
         {"AccountManager_id", Int},
         {"ManagerName", Str, 0, false, nullptr, Joined},
         {"CreateDate", Date},
         {"EditDate", Date},
         {"RecordCreator_id", Int},
         {"RecordModifier_id", Int}});
    // The manager's id and name are set together: the name normally comes from the join with
    // xr_Contact, and a row that has just been inserted has not been through that query.
    cdCompany->afterInsert = [](DataSet &ds) {
        ds.field(u"AccountManager_id"_s).setValue(CurrentUserId);
        ds.field(u"ManagerName"_s).setValue(CurrentUserName);
        for (const QString &name : {u"Phone1"_s, u"Phone2"_s, u"Phone3"_s, u"EMailAddress"_s})
            ds.field(name).setValue(QString());
    };
    // Stamps, the row, its rights and what the section adds to the save in one transaction.
    cdCompany->beforePost = [this](DataSet &ds) {
        // The save comes before the tick. If it throws, CompanyChangeTick keeps its value and the
        // company lookup is not marked stale for a change that did not happen.
        m_admin.SaveRecordWithRights(rsCompany, ds, {}, CompanyFollowUp);
        // RefreshLookups hands this tick to the staleness check of cdCompanyLookup, so every path
        // that changes what that lookup shows has to move it.
        CompanyChangeTick = GetTickCount();
    };
    // The hook carries out the deletion itself. An exception from DeleteRecordSql leaves the hook
    // before the tick moves, so a deletion that did not go through causes no reload of the lookup.
    cdCompany->beforeDelete = [this](DataSet &ds) {
        m_modify.DeleteRecordSql(u"xr_Company"_s, ds, morvane::i18n::msg(u"msgDeleteCompany"_s));
        CompanyChangeTick = GetTickCount();
    };

    // Company_id is a parameter that is not set here, so it has to be supplied before the list is
    // opened. An activity without a type or with a missing industry still appears, with a null
    // name in that column, because both joins are outer ones.
    cdCompanyActivity = MakeWrittenList(
        this, m_modify, "cdCompanyActivity", "xr_CompanyActivity", "msgDeleteCompanyActivity",
        u"SELECT xr_CompanyActivity.id, xr_CompanyActivity.ActivityType_id, xr_CompanyActivity.Description, "
        u"xr_CompanyActivity.Company_id, xr_CompanyActivity.Industry_id, xr_Industry.Name AS IndustryName, "
        u"xr_ActivityType.Name AS ActivityTypeName FROM (xr_CompanyActivity "
        u"LEFT OUTER JOIN xr_Industry ON xr_CompanyActivity.Industry_id = xr_Industry.id) "
        u"LEFT OUTER JOIN xr_ActivityType ON xr_CompanyActivity.ActivityType_id = xr_ActivityType.id "
        u"WHERE xr_CompanyActivity.Company_id = :Company_id ORDER BY xr_Industry.Name"_s,
        {{"ActivityType_id", Int},
         {"Description", FieldType::Memo},
         {"Company_id", Int, 0, true},
         {"Industry_id", Int, 0, true},
         {"IndustryName", Str, 40, false, nullptr, Joined},
         {"ActivityTypeName", Str, 50, false, nullptr, Joined}});

    // Only the groups the user may see: public ones and his own private ones.
    cdCompanyInGroup = MakeWrittenList(
        this, m_modify, "cdCompanyInGroup", "xr_CompanyInGroup", "msgDeleteCompanyInGroup",
        u"SELECT xr_CompanyInGroup.id, xr_CompanyInGroup.Company_id, xr_CompanyInGroup.CompanyGroup_id, "
        u"xr_CompanyGroup.Name, xr_CompanyGroup.IsPrivate FROM xr_CompanyInGroup "
        u"INNER JOIN xr_CompanyGroup ON xr_CompanyInGroup.CompanyGroup_id = xr_CompanyGroup.id "
        u"WHERE xr_CompanyInGroup.Company_id = :Company_id "
        u"AND ((xr_CompanyGroup.IsPrivate = 0) OR (xr_CompanyGroup.Owner_id = :Contact_id)) "
        u"ORDER BY xr_CompanyGroup.Name"_s,
        {{"Company_id", Int, 0, true},
         {"CompanyGroup_id", Int, 0, true},
         {"Name", Str, 40, false, "GroupName", Joined},
         {"IsPrivate", Int, 0, false, "ePrivateGroup", Joined}});
    // The user is filled in at each opening, not once when the list is built, so the filter
    // follows the current session; Company_id is left to whoever opens the list. A membership in a
    // private group with Owner_id 7 shows for user 7 and for nobody else, administrators included,
    // while a group with IsPrivate 0 shows for everyone.
    cdCompanyInGroup->beforeOpen = [](DataSet &ds) { ds.setParam(u"Contact_id"_s, CurrentUserId); };
}
