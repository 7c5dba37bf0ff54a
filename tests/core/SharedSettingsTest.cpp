/*
 * Checks how rows of xr_SysInfo become the global SharedSettings, and how the lists of settings
 * and of custom dictionary values are edited. A row names its type in FieldDataType and keeps its
 * value in the column for that type; setting() writes such rows directly, and LoadSharedSettings()
 * or Open() then reads them. A missing code, an unknown type or an unreadable number leaves the
 * default in force. The last test needs no database and covers the marking of required fields.
 */
#include "CoreDatabaseFixture.h"

#include "DataSet.h"
#include "Field.h"

using namespace Qt::StringLiterals;

namespace {

class SharedSettingsTest : public CoreDatabaseTest
{
protected:
    // The column name is joined into the statement because a name cannot be bound as a parameter;
    // the values are bound. Type and column are passed separately, so a test can store a type that
    // the program does not know.
    void setting(const QString &code, int type, const QString &column, const QVariant &value)
    {
        db().exec(u"INSERT INTO xr_SysInfo (Code, FieldDataType, "_s + column + u") VALUES (:c, :t, :v)"_s,
                  {{u"c"_s, code}, {u"t"_s, type}, {u"v"_s, value}});
    }
};

TEST_F(SharedSettingsTest, MissingCodesGiveTheirDefaults)
{
    // The test adds no settings of its own, so what is loaded here are the defaults.
    addInfo.LoadSharedSettings();
    const TSharedSettings &s = SharedSettings;
    EXPECT_TRUE(s.UserCanExportGrid);
    EXPECT_FALSE(s.SetWriteAccessAfterInsert);
    EXPECT_TRUE(s.UserCanDeleteRecords);
    EXPECT_EQ(s.SetRightsToResponsible, 2);
    EXPECT_EQ(s.AmountDivisibleBy, morvane::db::Money());
    EXPECT_EQ(s.ObligatoryContactFields, u"#NAME#"_s);
    // Field names stand between # signs, so searching with both signs finds a whole name and not a
    // part of a longer one.
    EXPECT_TRUE(s.ObligatoryTaskFields.contains(u"#StartDateTime#"_s));
    EXPECT_TRUE(s.ObligatoryOrderFields.contains(u"#InvoicePaymentType_id#SupplierCompany_id#"_s));
    EXPECT_FALSE(s.ProductPriceIncludeTax);
}

TEST_F(SharedSettingsTest, StoredValuesAreReadByTheirType)
{
    setting(u"UserCanDeleteRecords"_s, sdtBoolean, u"IntValue"_s, 2); // 2 is not "on"
    setting(u"SetWriteAccessAfterInsert"_s, sdtBoolean, u"IntValue"_s, 1);
    setting(u"UserCanExportGrid"_s, 7, u"IntValue"_s, 0);                        // unknown type: default
    setting(u"SetRightsToResponsible"_s, sdtString, u"StringValue"_s, u"три"_s); // not a number: default
    setting(u"AmountDivisibleBy"_s, sdtFloat, u"FloatValue"_s, 0.05);
    setting(u"PhoneMask"_s, sdtString, u"StringValue"_s, QVariant());             // null text: empty
    setting(u"ObligatoryContactFields"_s, sdtInteger, u"IntValue"_s, QVariant()); // null number: "0"
    setting(u"usercanprintdata"_s, sdtBoolean, u"IntValue"_s, 0);                 // codes match exactly
    addInfo.LoadSharedSettings();
    const TSharedSettings &s = SharedSettings;
    EXPECT_FALSE(s.UserCanDeleteRecords);
    EXPECT_TRUE(s.SetWriteAccessAfterInsert);
    EXPECT_TRUE(s.UserCanExportGrid);
    EXPECT_EQ(s.SetRightsToResponsible, 2);
    // One unit is a ten-thousandth, so 500 units are 0.05 without the rounding error of a
    // floating-point number.
    EXPECT_EQ(s.AmountDivisibleBy, morvane::db::Money::fromUnits(500)); // exactly 0.05
    EXPECT_EQ(s.PhoneMask, QString());
    EXPECT_EQ(s.ObligatoryContactFields, u"0"_s);
    EXPECT_TRUE(s.UserCanPrintData);

    setting(u"SomeDate"_s, sdtDate, u"DateValue"_s, QDateTime(QDate(2005, 3, 2), QTime(0, 0)));
    // Opens just the codes that match the pattern, here one row.
    morvane::db::DataSet &rows = addInfo.OpenSysInfo(u"Some%"_s);
    EXPECT_EQ(rows.recordCount(), 1);
    QVariant value;
    ReadSysInfoValue(&rows, u"SomeDate"_s, 5, value);
    // The date was stored without a zone and is expected back as UTC.
    EXPECT_EQ(value.toDateTime(), QDateTime(QDate(2005, 3, 2), QTime(0, 0), Qt::UTC));
    // The setting exists in the table, but the lookup is limited to the rows given, so the default
    // 5 is returned. A null data set likewise gives the default.
    ReadSysInfoValue(&rows, u"UserCanDeleteRecords"_s, 5, value); // not among the rows opened
    EXPECT_EQ(value.toInt(), 5);
    ReadSysInfoValue(nullptr, u"SomeDate"_s, u"d"_s, value);
    EXPECT_EQ(value.toString(), u"d"_s);
}

TEST_F(SharedSettingsTest, SettingsListShowsEachValueAsTextAndNewRowsJoinTheCurrentGroup)
{
    CurrentUserIsAdmin = true;
    // The posted group is the current row of the group list, and the append below takes its id
    // from there.
    const QVariant group = postNewRow(*addInfo.cdSysInfoGroup, u"Name"_s, u"Задачи"_s);

    addInfo.Open(*addInfo.cdSysInfo);
    auto &list = *addInfo.cdSysInfo;
    list.append();
    EXPECT_EQ(list.field(u"FieldDataType"_s).asInteger(), sdtString);
    EXPECT_EQ(list.field(u"Group_id"_s).value(), group);
    list.field(u"Code"_s).setValue(u"A_Date"_s);
    list.field(u"FieldDataType"_s).setValue(sdtDate);
    list.field(u"DateValue"_s).setValue(QDateTime(QDate(2005, 3, 2), QTime(0, 0)));
    list.post();
    setting(u"B_Int"_s, sdtInteger, u"IntValue"_s, 42);
    setting(u"C_Flag"_s, sdtBoolean, u"IntValue"_s, 1);
    setting(u"D_Text"_s, sdtString, u"StringValue"_s, u"Привет"_s);
    // Type 9 is unknown to the list, and the row is missing from the values expected below.
    setting(u"E_Odd"_s, 9, u"IntValue"_s, 1);
    addInfo.Open(list);
    QStringList values;
    for (list.first(); !list.eof(); list.next())
        values << list.field(u"Code"_s).asString() + u'=' + list.field(u"Value"_s).asString();
    EXPECT_EQ(values,
              (QStringList{u"A_Date=02.03.2005"_s, u"B_Int=42"_s, u"C_Flag=1"_s, u"D_Text=Привет"_s}));
    // The group filled in on append was saved with the row.
    EXPECT_EQ(count(u"SELECT Group_id FROM xr_SysInfo WHERE Code = 'A_Date'"_s), group.toLongLong());
}

TEST_F(SharedSettingsTest, DictionaryValuesBelongToTheDictionaryShown)
{
    db().exec(u"INSERT INTO xr_CustomDictionary (Name) VALUES ('Цвета'), ('Размеры')"_s);
    // The two dictionaries inserted above have the ids 1 and 2 in that order.
    addInfo.OpenCustomDictionaryValues(2);
    auto &values = *addInfo.cdCustomDictionaryValue;
    values.append();
    values.field(u"DictionaryValue"_s).setValue(u"XL"_s);
    values.post();
    // Stored as 'XL' and found as 'xl': the database compares text without regard to case.
    EXPECT_EQ(
        count(u"SELECT CustomDictionary_id FROM xr_CustomDictionaryValue WHERE DictionaryValue = 'xl'"_s), 2);
    // The value just posted belongs to dictionary 2, so dictionary 1 shows none.
    addInfo.OpenCustomDictionaryValues(1);
    EXPECT_TRUE(values.isEmpty());
    values.append();
    EXPECT_THROW(values.post(), std::exception); // the value is required
    // The refused row is still pending after the exception and has to be dropped.
    values.cancel();
}

} // namespace

namespace {

// Names are compared whole between the # signs, and one that the data set does not have is passed
// over without an error. Marking can only add the requirement: Description is not in the list and
// stays required.
TEST(ObligatoryFields, ListMarksFieldsRequiredWithoutRegardToCase)
{
    morvane::db::DataSet tasks;
    for (const char *name : {"Name", "Manager_ID", "StartDateTime", "Description"})
        tasks.addField(QString::fromLatin1(name), morvane::db::FieldType::String);
    tasks.field(u"Description"_s).setRequired(true);
    MarkObligatoryFields(tasks, u"#name#Manager_id#NoSuchField#StartDate#"_s);
    EXPECT_TRUE(tasks.field(u"Name"_s).required());
    EXPECT_TRUE(tasks.field(u"Manager_ID"_s).required());
    EXPECT_FALSE(tasks.field(u"StartDateTime"_s).required()); // "StartDate" names another field
    EXPECT_TRUE(tasks.field(u"Description"_s).required());    // never made optional
}

} // namespace
