/*
 * Checks the form that builds one editor for each property type of a subject, lays the editors out
 * in columns and saves their values. SetUp seeds the types and their links to company types. A
 * test then sets the subject and its type, calls LoadFields to build the editors, changes them and
 * calls SaveValues, and compares widgets or stored rows. Editors are looked up by type id whenever
 * they are needed, since a reload or a type change may build new ones.
 */
#include "AddInfoInnerFrame.h"
#include "DBEditors.h"
#include "DataModuleTestSupport.h"
#include "DataSource.h"
#include "DbError.h"
#include "ServiceDictionaryRoutines.h"
#include "SystemDictionary.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>

using namespace Qt::StringLiterals;

class AddInfoInnerFrameTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        owned = std::make_unique<TfmAddInfoInner>(connection.ADOConnection());
        frame = owned.get();
        // Company types 1 "Client" and 2 "Partner"; section 1 has a default text field, three fields
        // of the client type (integer, float in column two, dictionary), a default date and a partner
        // field; a contact field of section 2 never shows for companies.
        db().execScript(uR"(
INSERT INTO xr_CompanyType (id, Name) VALUES (1, 'Client'), (2, 'Partner');
INSERT INTO xr_Company (id, Name) VALUES (10, 'Acme'), (11, 'Beta');
INSERT INTO xr_CustomDictionary (id, Name) VALUES (1, 'Sizes');
INSERT INTO xr_CustomDictionaryValue (id, DictionaryValue, CustomDictionary_id) VALUES (7, 'Large', 1), (8, 'Small', 1);
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos, CustomDictionary_id) VALUES
  (1, 'note', 1, 'Note', 1, 1, 1, 1, NULL),
  (2, 'staff', 1, 'Staff', 2, 0, 1, 2, NULL),
  (3, 'rate', 1, 'Rate', 3, 0, 2, 1, NULL),
  (4, 'since', 1, 'Since', 4, 1, 1, 3, NULL),
  (5, 'size', 1, 'Size', 5, 0, 2, 2, 1),
  (6, 'share', 1, 'Share', 2, 0, 1, 4, NULL),
  (9, 'hobby', 2, 'Hobby', 1, 1, 1, 1, NULL);
INSERT INTO xr_AddInfoCompanyType (AddInfoType_id, SubjType_id) VALUES (2, 1), (3, 1), (5, 1), (6, 2);
)"_s);
        frame->DataType = 1;
        frame->SubjInfoTable = u"xr_CompanyInfo"_s;
        frame->SubjInfoTypeTable = u"xr_AddInfoCompanyType"_s;
        // Tall enough for the few seeded fields to stay clear of the height limit; the scrolling
        // test lowers it to 800.
        frame->ScreenHeight = 2000;
    }
    void TearDown() override
    {
        // A test may have registered a callback to a data set local to its body, which is gone by
        // now. The lookups must not carry it into the next test.
        ClearLookupList();
        ClearDictionaryRegistrations();
        DataModuleDatabaseTest::TearDown();
    }

    QStringList captions() const
    {
        QStringList names;
        for (QWidget *editor : frame->editors())
            names << labelOf(editor);
        return names;
    }
    // Finds the caption by position: it sits 4 pixels above the editor's top and ends right before
    // its left edge. A label at x 10 with a width of 89 belongs to an editor at x 100. Without a
    // match the answer is an empty string, so comparing captions also checks the layout.
    QString labelOf(QWidget *editor) const
    {
        for (auto *label : frame->scrollBox()->widget()->findChildren<QLabel *>())
            if (label->y() == editor->y() - 4 && label->x() < editor->x() &&
                label->geometry().right() < editor->x())
                if (label->x() + label->width() + 1 == editor->x())
                    return label->text();
        return {};
    }
    // Null when no editor has that type id, and also when the editor is of another widget class
    // than T.
    template <class T> T *editor(int typeId) const
    {
        for (QWidget *e : frame->editors())
            if (e->property("Tag").toInt() == typeId)
                return qobject_cast<T *>(e);
        return nullptr;
    }
    // One line per stored row with its cells joined by "|". Null becomes "-" while an empty string
    // leaves nothing, so "1||-|-|-|-" is type 1 with an empty text that is not null. Sorting by id
    // within a type would bring duplicate rows out side by side.
    QStringList rows(qint64 subject)
    {
        QStringList out;
        const auto r =
            db().query(u"SELECT InfoType_id, StringValue, IntValue, FloatValue, DateValue, DictValue_id "
                       u"FROM xr_CompanyInfo WHERE Subj_id = :s ORDER BY InfoType_id, id"_s,
                       {{u"s"_s, subject}});
        for (const auto &row : r.rows) {
            QStringList cells;
            for (const auto &cell : row)
                cells << (cell.isNull() ? u"-"_s : cell.toString());
            out << cells.join(u'|');
        }
        return out;
    }

    std::unique_ptr<TfmAddInfoInner> owned;
    // The same frame as owned. It stays usable when a test gives the ownership to a parent widget.
    TfmAddInfoInner *frame = nullptr;
};

TEST_F(AddInfoInnerFrameTest, NewRecordListsTheTypeFieldsEmptyAndSavesOneRowEach)
{
    // Subject 0 is a record that does not exist yet, so its fields come from the types alone.
    frame->SubjectId = 0;
    frame->SubjectTypeId = 1;
    frame->LoadFields();
    // Ordered by column, then row; the partner field and the contact field stay out.
    EXPECT_EQ(captions(), (QStringList{u"Note"_s, u"Staff"_s, u"Since"_s, u"Rate"_s, u"Size"_s}));
    for (QWidget *e : frame->editors())
        EXPECT_EQ(e->toolTip(), u"0"_s);
    EXPECT_EQ(editor<QLineEdit>(1)->text(), u""_s);
    EXPECT_EQ(editor<QComboBox>(5)->currentIndex(), -1);
    EXPECT_EQ(editor<QComboBox>(5)->count(), 2);
    // Second column starts again at the top, right of the first.
    EXPECT_EQ(editor<QDoubleSpinBox>(3)->y(), editor<QLineEdit>(1)->y());
    EXPECT_EQ(editor<QDoubleSpinBox>(3)->x(), 468);

    // The id is set between loading and saving, as for a record that has just been stored, and the
    // new rows go to it.
    frame->SubjectId = 10;
    frame->SaveValues();
    // Every listed field gets a row even when nothing was entered. The untouched text is saved as
    // an empty string, the others as null.
    EXPECT_EQ(rows(10), (QStringList{u"1||-|-|-|-"_s, u"2|-|-|-|-|-"_s, u"3|-|-|-|-|-"_s, u"4|-|-|-|-|-"_s,
                                     u"5|-|-|-|-|-"_s}));
}

TEST_F(AddInfoInnerFrameTest, EveryDataTypeSavesAndReloads)
{
    // A value from a system dictionary, here the company types.
    morvane::db::DataSet companyTypes;
    companyTypes.setConnection(&db());
    companyTypes.setSql(u"SELECT id, Name FROM xr_CompanyType ORDER BY id"_s);
    TDictionaryRegistration registration;
    registration.list = [&] { return &companyTypes; };
    RegisterDictionary(30, std::move(registration));
    // Comes after the registration and before LoadFields, so that dictionary 30 is known when the
    // drop-down of type 7 is filled. As a default type, 7 needs no link to the company type.
    BuildLookupList();
    db().exec(u"INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos, "
              u"SystemDictionary) VALUES (7, 'kind', 1, 'Kind', 6, 1, 2, 3, 30)"_s);

    frame->SubjectId = 10;
    frame->SubjectTypeId = 1;
    frame->LoadFields();
    editor<QLineEdit>(1)->setText(u"Key account"_s);
    editor<QSpinBox>(2)->setValue(12);
    editor<QDoubleSpinBox>(3)->setValue(2.5);
    editor<QDateEdit>(4)->setDate(QDate(2026, 3, 1));
    editor<QComboBox>(5)->setCurrentIndex(editor<QComboBox>(5)->findText(u"Small"_s));
    editor<QComboBox>(7)->setCurrentIndex(editor<QComboBox>(7)->findText(u"Partner"_s));
    frame->SaveValues();
    // The dictionary value goes into DictValue_id and IntValue, the system dictionary's into IntValue.
    const QStringList stored{u"1|Key account|-|-|-|-"_s,         u"2|-|12|-|-|-"_s, u"3|-|-|2.5|-|-"_s,
                             u"4|-|-|-|2026-03-01 00:00:00|-"_s, u"5|-|8|-|-|8"_s,  u"7|-|2|-|-|-"_s};
    EXPECT_EQ(rows(10), stored);

    frame->LoadFields();
    EXPECT_EQ(editor<QLineEdit>(1)->text(), u"Key account"_s);
    EXPECT_EQ(editor<QSpinBox>(2)->value(), 12);
    EXPECT_DOUBLE_EQ(editor<QDoubleSpinBox>(3)->value(), 2.5);
    EXPECT_EQ(editor<QDateEdit>(4)->date(), QDate(2026, 3, 1));
    EXPECT_EQ(editor<QComboBox>(5)->currentText(), u"Small"_s);
    EXPECT_EQ(editor<QComboBox>(7)->currentText(), u"Partner"_s);
    EXPECT_NE(editor<QLineEdit>(1)->toolTip(), u"0"_s);

    // Emptied fields save null, not 0, and a second save updates the same rows.
    editor<QLineEdit>(1)->clear();
    // Spin boxes and date fields cannot be blank, so their minimum stands for "no value" and is
    // saved as null.
    editor<QSpinBox>(2)->setValue(editor<QSpinBox>(2)->minimum());
    editor<QDoubleSpinBox>(3)->setValue(editor<QDoubleSpinBox>(3)->minimum());
    editor<QDateEdit>(4)->setDate(editor<QDateEdit>(4)->minimumDate());
    editor<QComboBox>(5)->setCurrentIndex(-1);
    editor<QComboBox>(7)->setCurrentIndex(-1);
    frame->SaveValues();
    // The cleared text is stored as an empty string, not as null. Still six rows: the second save
    // added none.
    EXPECT_EQ(rows(10), (QStringList{u"1||-|-|-|-"_s, u"2|-|-|-|-|-"_s, u"3|-|-|-|-|-"_s, u"4|-|-|-|-|-"_s,
                                     u"5|-|-|-|-|-"_s, u"7|-|-|-|-|-"_s}));
    EXPECT_TRUE(rows(11).isEmpty());
}

TEST_F(AddInfoInnerFrameTest, NullTypeListsTheDefaultsAndATypeChangeRebuilds)
{
    frame->SubjectId = 11;
    frame->SubjectTypeId = QVariant();
    frame->LoadFields();
    // Without a type only the default fields remain, here types 1 and 4.
    EXPECT_EQ(captions(), (QStringList{u"Note"_s, u"Since"_s}));
    int changes = 0;
    // Set after the first load, so the count covers the type change alone.
    frame->OnTypeChange = [&](TfmAddInfoInner *) { ++changes; };
    frame->SubjectTypeChanged(2);
    // Share is linked to company type 2 and, with row position 4, comes after Since.
    EXPECT_EQ(captions(), (QStringList{u"Note"_s, u"Since"_s, u"Share"_s}));
    EXPECT_EQ(changes, 1);
}

TEST_F(AddInfoInnerFrameTest, HiddenAndForeignValues)
{
    // A hidden value stays out and is not written again; a value of a type no longer linked shows.
    db().execScript(uR"(
INSERT INTO xr_CompanyInfo (Subj_id, InfoType_id, StringValue, ShowInEdit) VALUES (11, 1, 'secret', 0);
INSERT INTO xr_CompanyInfo (Subj_id, InfoType_id, IntValue, ShowInEdit) VALUES (11, 6, 40, NULL);
)"_s);
    frame->SubjectId = 11;
    frame->SubjectTypeId = 1;
    frame->LoadFields();
    // Note is a default field but its value is hidden, so it is left out. Share is not linked to
    // type 1 and appears because a value is stored; its null ShowInEdit counts as visible.
    EXPECT_EQ(captions(), (QStringList{u"Staff"_s, u"Since"_s, u"Share"_s, u"Rate"_s, u"Size"_s}));
    EXPECT_EQ(editor<QSpinBox>(6)->value(), 40);
    frame->SaveValues();
    // The hidden row keeps its text and gets no twin. The four fields without a value each gain a
    // row of nulls.
    EXPECT_EQ(rows(11), (QStringList{u"1|secret|-|-|-|-"_s, u"2|-|-|-|-|-"_s, u"3|-|-|-|-|-"_s,
                                     u"4|-|-|-|-|-"_s, u"5|-|-|-|-|-"_s, u"6|-|40|-|-|-"_s}));
}

TEST_F(AddInfoInnerFrameTest, ValueArraysRoundTrip)
{
    frame->SubjectTypeId = 1;
    frame->LoadFields();
    // The pairs are matched by type id, so their order does not matter. Rate (type 3) is left out
    // on purpose.
    frame->SetValues({{5, 7}, {2, 3.0}, {4, QDate(2025, 1, 2)}, {1, u"x"_s}});
    TAddInfoValues values;
    frame->GetValues(values);
    // The values come back in editor order: Note, Staff, Since, Rate, Size. That puts the field
    // that was not set at index 3, where null is expected.
    ASSERT_EQ(values.size(), 5);
    EXPECT_EQ(values[0].Value, QVariant(u"x"_s));
    EXPECT_EQ(values[1].Value, QVariant(3.0));
    EXPECT_EQ(values[2].Value, QVariant(QDate(2025, 1, 2)));
    EXPECT_TRUE(values[3].Value.isNull());
    EXPECT_EQ(values[4].Value, QVariant(7));
    // An id no longer in the list leaves the drop-down without selection.
    frame->SetValues({{5, 99}});
    EXPECT_EQ(editor<QComboBox>(5)->currentIndex(), -1);
    EXPECT_EQ(editor<QComboBox>(5)->currentText(), u""_s);
}

TEST_F(AddInfoInnerFrameTest, ManyFieldsScrollAndTheHostStopsGrowing)
{
    // Adds 40 default types with the ids 20 to 59 in column one. With the five fields of type 1
    // that makes 45 editors.
    db().execScript(uR"(
WITH RECURSIVE n(i) AS (SELECT 20 UNION ALL SELECT i + 1 FROM n WHERE i < 59)
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos)
SELECT i, 'f' || i, 1, 'Field ' || i, 1, 1, 1, i FROM n;
)"_s);
    QWidget host;
    frame->HostForm = &host;
    frame->HostHeight = 300;
    frame->HostWidth = 700;
    frame->ScreenHeight = 800;
    frame->SubjectTypeId = 1;
    frame->LoadFields();
    EXPECT_EQ(frame->editors().size(), 45);
    // The visible part is capped, the content is taller and the host is capped at screen - 100.
    // Below the type row: lookup top 7, height 21 and 4 pixels.
    EXPECT_EQ(frame->scrollBox()->height(), 800 - 32 - 300 - 100);
    // The view gets 800 - 32 - 300 - 100 = 368 pixels, where 32 is 7 + 21 + 4 for the type row and
    // 300 the host's own height. The 45 fields need more than that, so the content has to scroll.
    EXPECT_GT(frame->scrollBox()->widget()->height(), frame->scrollBox()->height());
    EXPECT_GT(host.width(), 700);
}

TEST_F(AddInfoInnerFrameTest, UnknownTablesAreRefused)
{
    // Setting the name raises nothing; loading and saving each refuse it on their own.
    frame->SubjInfoTable = u"xr_CompanyInfo; DROP TABLE xr_Company"_s;
    EXPECT_THROW(frame->LoadFields(), morvane::db::DbError);
    EXPECT_THROW(frame->SaveValues(), morvane::db::DbError);
}

TEST_F(AddInfoInnerFrameTest, TheBoundTypeLookupRebuildsWhileTheHostRecordIsEdited)
{
    morvane::db::DataSet host;
    host.setConnection(&db());
    db().exec(u"UPDATE xr_Company SET CompanyType_id = 1 WHERE id = 10"_s);
    // The type name is a constant column of the query, which gives the lookup a name field to
    // write to beside the id.
    host.setSql(u"SELECT id, CompanyType_id, 'Client' AS CompanyTypeName FROM xr_Company WHERE id = 10"_s);
    host.open();
    morvane::db::DataSet types;
    types.setConnection(&db());
    types.setSql(u"SELECT id, Name FROM xr_CompanyType ORDER BY id"_s);
    types.open();
    morvane::db::DataSource hostSource(&host);
    morvane::db::DataSource typeSource(&types);
    frame->TypeField = u"CompanyType_id"_s;
    frame->TypeNameField = u"CompanyTypeName"_s;
    frame->SubjectSource = &hostSource;
    frame->TypeListSource = &typeSource;
    // Binding needs both sources and the field names in place. SubjectTypeId is not set in this
    // test: the type 1 fields appear because the type comes from the bound record.
    frame->BindSubjectType();
    frame->SubjectId = 10;
    frame->LoadFields();
    EXPECT_EQ(frame->edtSubjectType->currentText(), u"Client"_s);
    EXPECT_EQ(captions(), (QStringList{u"Note"_s, u"Staff"_s, u"Since"_s, u"Rate"_s, u"Size"_s}));
    int changes = 0;
    frame->OnTypeChange = [&](TfmAddInfoInner *) { ++changes; };

    // The record has to be in edit mode for the lookup to write to it. One selection then changes
    // the id and the name, rebuilds the fields and reports a single type change.
    host.edit();
    frame->edtSubjectType->setCurrentIndex(frame->edtSubjectType->findText(u"Partner"_s));
    EXPECT_EQ(host.field(u"CompanyType_id"_s).asInteger(), 2);
    EXPECT_EQ(host.field(u"CompanyTypeName"_s).asString(), u"Partner"_s);
    EXPECT_EQ(captions(), (QStringList{u"Note"_s, u"Since"_s, u"Share"_s}));
    EXPECT_EQ(changes, 1);
    // The first-column editors and the lookup line up.
    EXPECT_EQ(frame->edtSubjectType->x(), editor<QLineEdit>(1)->x());

    host.post();
    frame->SetSubjectTypeEnabled(false);
    EXPECT_FALSE(frame->edtSubjectType->isEnabled());
    EXPECT_FALSE(frame->btnSubjectType->isEnabled());
}

TEST_F(AddInfoInnerFrameTest, DockedFieldsStackInOneColumnThatFollowsTheWidth)
{
    QWidget tab;
    tab.resize(300, 400);
    frame->setParent(&tab);
    // Qt deletes children along with their parent, so a unique_ptr that kept the frame would
    // delete it a second time.
    owned.release(); // the tab owns it now
    frame->Docked = true;
    frame->SubjectTypeId = 1;
    frame->FrameTop = 0;
    frame->FrameWidth = 295;
    // The bounds are applied before loading, so the fields are laid out for a width of 295.
    frame->ApplyBounds();
    frame->LoadFields();
    const QList<QWidget *> editors = frame->editors();
    ASSERT_EQ(editors.size(), 5);
    QStringList places;
    for (QWidget *e : editors)
        places << QString::number(e->x()) + u',' + QString::number(e->y()) + u',' +
                      QString::number(e->width());
    // Captions at the docked running top (42 apart), editors below them at the lookup's left.
    const int captionHeight = frame->findChild<QLabel *>(u"lblSubjectType"_s)->height();
    QStringList expected;
    // The width 241 is 295 less 4 on the left and 50 kept free on the right. Rows are 42 apart, so
    // with a caption height of 15 the second editor would be at y 42 + 15 + 4 = 61.
    for (int i = 0; i < 5; ++i)
        expected << u"4,"_s + QString::number(i * 42 + captionHeight + 4) + u",241"_s;
    EXPECT_EQ(places, expected);
    const auto buttons = frame->scrollBox()->widget()->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 1); // the dictionary field's
    EXPECT_EQ(buttons.first()->x(), 295 - 48);

    // Qt holds back resize events for hidden widgets, so the tab has to be shown before the new
    // width can reach the fields.
    tab.show();
    frame->resize(400, 400);
    // Follows the same rule as before: 346 pixels for the editor and the button at 352.
    EXPECT_EQ(editors.first()->width(), 400 - 4 - 50);
    EXPECT_EQ(buttons.first()->x(), 400 - 48);
    EXPECT_EQ(frame->edtSubjectType->width(), 400 - 4 - 50);
}
