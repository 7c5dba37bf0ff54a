#include "AddInfoFrame.h"
#include "AddInfoInnerFrame.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "DbError.h"
#include "Field.h"

#include <QLocale>

using namespace Qt::StringLiterals;

class AddInfoFrameTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        db().execScript(uR"(
INSERT INTO xr_CompanyType (id, Name) VALUES (1, 'Client');
INSERT INTO xr_Company (id, Name) VALUES (10, 'Acme');
INSERT INTO xr_CustomDictionary (id, Name) VALUES (1, 'Sizes');
INSERT INTO xr_CustomDictionaryValue (id, DictionaryValue, CustomDictionary_id) VALUES (7, 'Large', 1), (8, 'Small', 1);
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos, CustomDictionary_id, SystemDictionary) VALUES
  (1, 'a', 1, 'A text', 1, 1, 1, 1, NULL, NULL),
  (2, 'b', 1, 'B int', 2, 1, 1, 2, NULL, NULL),
  (3, 'c', 1, 'C float', 3, 1, 1, 3, NULL, NULL),
  (4, 'd', 1, 'D date', 4, 1, 1, 4, NULL, NULL),
  (5, 'e', 1, 'E size', 5, 1, 1, 5, 1, NULL),
  (6, 'f', 1, 'F unknown list', 6, 1, 1, 6, NULL, 999),
  (9, 'g', 2, 'G contact field', 1, 1, 1, 1, NULL, NULL);
INSERT INTO xr_CompanyInfo (Subj_id, InfoType_id, StringValue, IntValue, FloatValue, DateValue, DictValue_id, ShowInEdit) VALUES
  (10, 1, 'hello', NULL, NULL, NULL, NULL, 1),
  (10, 2, NULL, 42, NULL, NULL, NULL, 1),
  (10, 3, NULL, NULL, 1.25, NULL, NULL, 1),
  (10, 4, NULL, NULL, NULL, '2026-03-01 00:00:00', NULL, 1),
  (10, 5, NULL, 7, NULL, NULL, 7, 1),
  (10, 6, NULL, 3, NULL, NULL, NULL, 1),
  (10, 9, 'other section', NULL, NULL, NULL, NULL, 0);
)"_s);
        tab = std::make_unique<TfmAddInfo>(connection.ADOConnection(), modify);
        tab->SetSubjectTable(u"xr_CompanyInfo"_s, 1);
    }
    QStringList listed()
    {
        QStringList out;
        auto &ds = *tab->cdAddInfo;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.field(u"Name"_s).asString() + u'=' + ds.field(u"AValue"_s).asString();
        return out;
    }
    std::unique_ptr<TfmAddInfo> tab;
};

TEST_F(AddInfoFrameTest, ListsEveryStoredValueWithItsTextPerType)
{
    tab->ShowSubject(10);
    const QString date = QLocale().toString(QDate(2026, 3, 1), QLocale::ShortFormat);
    EXPECT_EQ(listed(),
              (QStringList{u"A text=hello"_s, u"B int=42"_s, u"C float=1.25"_s, u"D date="_s + date,
                           u"E size=Large"_s, u"F unknown list="_s, u"G contact field=other section"_s}));
    tab->ShowSubject(11);
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(AddInfoFrameTest, ShowInEditDecidesWhatTheEditorShowsAndADictionaryValueFillsBothColumns)
{
    db().exec(u"DELETE FROM xr_CompanyInfo"_s);
    tab->ShowSubject(10);
    auto &ds = *tab->cdAddInfo;
    ds.append();
    EXPECT_EQ(ds.field(u"ShowInEdit"_s).asInteger(), 1);
    ds.field(u"InfoType_id"_s).setValue(5);
    ds.field(u"FieldDataType"_s).setValue(5);
    tab->SetDictionaryValue(8, u"Small"_s);
    ds.post();
    ds.append();
    ds.field(u"InfoType_id"_s).setValue(1);
    ds.field(u"StringValue"_s).setValue(u"hidden"_s);
    ds.field(u"ShowInEdit"_s).setValue(0);
    ds.post();
    const auto stored = db().query(
        u"SELECT Subj_id, InfoType_id, IntValue, DictValue_id, ShowInEdit FROM xr_CompanyInfo ORDER BY InfoType_id"_s);
    ASSERT_EQ(stored.rows.size(), 2u);
    EXPECT_EQ(stored.rows[0], (morvane::db::Row{10, 1, QVariant(), QVariant(), 0}));
    EXPECT_EQ(stored.rows[1], (morvane::db::Row{10, 5, 8, 8, 1}));

    TfmAddInfoInner editor(connection.ADOConnection());
    editor.DataType = 1;
    editor.SubjInfoTable = u"xr_CompanyInfo"_s;
    editor.SubjInfoTypeTable = u"xr_AddInfoCompanyType"_s;
    editor.SubjectId = 10;
    editor.ScreenHeight = 2000;
    editor.LoadFields();
    QStringList shown;
    for (QWidget *e : editor.editors())
        shown << e->property("Tag").toString() + u':' + e->toolTip();
    // The hidden text is left out; the other defaults come as empty fields.
    EXPECT_EQ(shown.size(), 5);
    EXPECT_FALSE(shown.contains(u"1:0"_s));
    EXPECT_TRUE(shown.contains(u"2:0"_s));
}

TEST_F(AddInfoFrameTest, UnknownTableIsRefused)
{
    EXPECT_THROW(tab->SetSubjectTable(u"xr_Contact"_s, 2), morvane::db::DbError);
}
