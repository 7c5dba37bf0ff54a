/*
 * Builds the datasets for shared settings and additional-information tables, each from a SELECT, a
 * table name and a field list handed to MakeWrittenList. The constructor only defines them; rows
 * arrive when a list goes through Open, which supplies the connection. Two lists have a parameter
 * that must be set first, and OpenSysInfo and OpenCustomDictionaryValues do that before opening.
 * The dictionary id remembered by the latter decides whether a reopen is needed and is also
 * stamped on each posted dictionary value.
 */
#include "AddInfoDataModule.h"

#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "Field.h"
#include "ModifyDataModule.h"
#include "SharedSettings.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::FieldType;

TdmAddInfo *dmAddInfo = nullptr;

using namespace list_types;

namespace {

// The trailing comma and space let each SELECT of cdSysInfo append its own Value expression. A
// query that adds no further column must cut those two characters off, as cdActualSysInfo does.
const QString sysInfoColumns =
    u"id, Group_id, Code, FieldDataType, StringValue, IntValue, FloatValue, DateValue, Description, "_s;

} // namespace

TdmAddInfo::TdmAddInfo(TdmConnection &connection, TdmModify &modify, QObject *parent)
    : QObject(parent), m_connection(connection), m_modify(modify)
{
    setObjectName(u"dmAddInfo"_s);
    // Shared by cdSysInfo and cdActualSysInfo, so it holds only columns that both queries return.
    const std::initializer_list<ListFieldDef> sysInfoFields = {
        {"Group_id", Int},
        {"Code", Str, 100, true},
        {"FieldDataType", Int},
        {"StringValue", Str, 250},
        {"IntValue", Int},
        {"FloatValue", FieldType::Float},
        {"DateValue", FieldType::DateTime},
        {"Description", Str, 200},
    };
    // The Value column is the text of the value of the row's own type.
    cdSysInfo = MakeWrittenList(
        this, m_modify, "cdSysInfo", "xr_SysInfo", "msgDeleteSysInfo",
        u"SELECT "_s + sysInfoColumns +
            u"StringValue AS Value FROM xr_SysInfo WHERE FieldDataType = 1 UNION "
            u"SELECT "_s +
            sysInfoColumns +
            u"CONVERT(varchar(250), IntValue) AS Value FROM xr_SysInfo WHERE FieldDataType IN (2, 5) UNION "
            u"SELECT "_s +
            sysInfoColumns +
            u"CONVERT(varchar(250), FloatValue) AS Value FROM xr_SysInfo WHERE FieldDataType = 3 UNION "
            u"SELECT "_s +
            sysInfoColumns +
            u"CONVERT(varchar(250), DateValue, 104) AS Value FROM xr_SysInfo WHERE FieldDataType = 4 "
            u"ORDER BY Code"_s,
        sysInfoFields);
    // Value is added here and not in sysInfoFields because cdActualSysInfo does not select it. Its
    // size matches the varchar(250) conversions: a row of type 2 with IntValue 7 shows the text 7,
    // while a date of type 4 is shown as dd.mm.yyyy.
    cdSysInfo->addField(u"Value"_s, Str).setSize(250);
    // Runs when a row is inserted, not now, so it may use cdSysInfoGroup although that list is
    // created further down.
    cdSysInfo->afterInsert = [this](DataSet &ds) {
        // A new setting starts as text. The type must not stay null: the SELECTs of cdSysInfo pick
        // rows by types 1 to 5, so a row without one would be gone after the next reopen.
        ds.field(u"FieldDataType"_s).setValue(1);
        // The new setting joins the group on which the group list stands. With that list closed or
        // empty there is no current id to take, and Group_id is left as it was.
        if (cdSysInfoGroup->isActive() && !cdSysInfoGroup->isEmpty())
            ds.field(u"Group_id"_s).setValue(cdSysInfoGroup->field(u"id"_s).value());
    };

    // Unlike cdSysInfo, this query does not filter by FieldDataType and has no Value column, so
    // the reader picks the typed column itself. :Code is a LIKE pattern and needs a value before
    // the list is opened.
    cdActualSysInfo = MakeWrittenList(this, m_modify, "cdActualSysInfo", "xr_SysInfo", "msgDeleteSysInfo",
                                      u"SELECT "_s + sysInfoColumns.chopped(2) +
                                          u" FROM xr_SysInfo WHERE code like :Code"_s,
                                      sysInfoFields);

    cdSysInfoGroup = MakeWrittenList(
        this, m_modify, "cdSysInfoGroup", "xr_SysInfoGroup", "msgDeleteGroup",
        u"SELECT id, Name, IsRoot, Parent_id, Description FROM xr_SysInfoGroup ORDER BY Name"_s,
        {{"Name", Str, 50, true, "GroupName"}, {"IsRoot", Int}, {"Parent_id", Int}, {"Description", Memo}});

    // The outer join keeps property types that have no dictionary; their DictionaryName is null.
    // That column is marked Joined because it comes from xr_CustomDictionary and not from the
    // list's own table.
    cdAddInfoType = MakeWrittenList(
        this, m_modify, "cdAddInfoType", "xr_AddInfoType", "msgDeleteAddInfoType",
        u"SELECT xr_AddInfoType.id, xr_AddInfoType.Code, xr_AddInfoType.DataType, xr_AddInfoType.Name, "
        u"xr_AddInfoType.FieldDataType, xr_AddInfoType.IsDefault, xr_AddInfoType.CustomDictionary_id, "
        u"xr_AddInfoType.XPos, xr_AddInfoType.YPos, xr_AddInfoType.SystemDictionary, "
        u"xr_CustomDictionary.Name AS DictionaryName "
        u"FROM xr_AddInfoType LEFT OUTER JOIN xr_CustomDictionary "
        u"ON xr_AddInfoType.CustomDictionary_id = xr_CustomDictionary.id ORDER BY xr_AddInfoType.Name"_s,
        {{"Code", Str, 50, true},
         {"DataType", Int},
         {"Name", Str, 100, true, "PropertyName"},
         {"FieldDataType", Int},
         {"IsDefault", Int, 0, false, "UseForAllTypes"},
         {"CustomDictionary_id", Int},
         {"XPos", Int, 0, false, "Column"},
         {"YPos", Int, 0, false, "Row"},
         {"SystemDictionary", Int},
         {"DictionaryName", Str, 100, false, nullptr, Joined}});

    cdInterest = MakeWrittenList(this, m_modify, "cdInterest", "xr_Interest", "msgDeleteRecord",
                                 u"SELECT id, Name FROM xr_Interest ORDER BY Name"_s,
                                 {{"Name", Str, 50, false, "InterestName"}});
    cdInterestType =
        MakeWrittenList(this, m_modify, "cdInterestType", "xr_InterestType", "msgDeleteRecord",
                        u"SELECT id, Name FROM xr_InterestType ORDER BY Name"_s, {{"Name", Str, 50}});
    cdLoyaltyType = MakeWrittenList(this, m_modify, "cdLoyaltyType", "xr_LoyaltyType", "msgDeleteRecord",
                                    u"SELECT id, Name, Description FROM xr_LoyaltyType ORDER BY Name"_s,
                                    {{"Name", Str, 50, true}, {"Description", Memo}});
    cdCustomDictionary = MakeWrittenList(
        this, m_modify, "cdCustomDictionary", "xr_CustomDictionary", "msgDeleteCustomDictionary",
        u"SELECT id, Name, Description FROM xr_CustomDictionary ORDER BY Name"_s,
        {{"Name", Str, 100}, {"Description", Memo}});
    // Shows the values of one dictionary at a time. Open it through OpenCustomDictionaryValues,
    // which sets the query parameter together with m_dictionaryShown; the handler below relies on
    // the two being the same.
    cdCustomDictionaryValue =
        MakeWrittenList(this, m_modify, "cdCustomDictionaryValue", "xr_CustomDictionaryValue",
                        "msgDeleteCustomDictionaryValue",
                        u"SELECT id, DictionaryValue, CustomDictionary_id FROM xr_CustomDictionaryValue "
                        u"WHERE CustomDictionary_id = :CustomDictionary_id ORDER BY DictionaryValue"_s,
                        {{"DictionaryValue", Str, 200, true}, {"CustomDictionary_id", Int}});
    // A value always belongs to the dictionary shown.
    cdCustomDictionaryValue->beforePost = [this](DataSet &ds) {
        // Must come before the save, which writes the row from ds. Whatever id the row held is
        // replaced by that of the dictionary shown.
        ds.field(u"CustomDictionary_id"_s).setValue(m_dictionaryShown);
        m_modify.SaveRecordSql(u"xr_CustomDictionaryValue"_s, ds);
    };
}

void TdmAddInfo::Open(DataSet &list)
{
    OpenList(m_connection, list);
}

DataSet &TdmAddInfo::OpenSysInfo(const QString &codePattern)
{
    // The pattern has to be set before the open that uses it. Every call works on the same
    // dataset, so a caller should finish with the returned rows before another pattern is
    // requested.
    cdActualSysInfo->setParam(u"Code"_s, codePattern);
    Open(*cdActualSysInfo);
    return *cdActualSysInfo;
}

void TdmAddInfo::LoadSharedSettings()
{
    SharedSettings = ReadSharedSettings(&OpenSysInfo(u"%"_s));
}

void TdmAddInfo::OpenCustomDictionaryValues(const QVariant &dictionaryId)
{
    // With dictionary 5 shown, a second request for 5 keeps the loaded rows, while a request for 7
    // loads again. A closed list is opened even when the id is unchanged.
    if (cdCustomDictionaryValue->isActive() && m_dictionaryShown == dictionaryId)
        return;
    m_dictionaryShown = dictionaryId;
    cdCustomDictionaryValue->setParam(u"CustomDictionary_id"_s, dictionaryId);
    Open(*cdCustomDictionaryValue);
}
