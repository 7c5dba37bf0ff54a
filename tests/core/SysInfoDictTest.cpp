/*
 * Checks the settings dictionary and its value dialog on five settings, one for each data type,
 * spread over a root group and a child group. The fixture fills the tables, publishes its data
 * module through the global dmAddInfo and sets the user's rights. Each test then builds a
 * dictionary window and drives it or its dialog. Results are read from the widgets, from the
 * shared cdSysInfo dataset, or from the table when a change has to be stored.
 */
#include "SysInfoDict.h"
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "SysInfoEdit.h"
#include "WebButton.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

class SysInfoDictTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        morvane::test::useEnglishDictionary();
        // The expected texts depend on this locale: 2.5 reads "2,5" and 2026-03-05 reads
        // "05.03.2026".
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        dmAddInfo = &addInfo;
        // A global that the administrator test changes and TearDown leaves alone, so it is set
        // afresh here for each test.
        CurrentUserIsAdmin = true;
        // Rows 1 and 2 also carry a value in a column that is not of their type (7 and 'old'),
        // which shows whether the value text is chosen by FieldDataType. Settings 1, 3 and 5
        // belong to the root group, 2 and 4 to the child group.
        db().execScript(
            u"INSERT INTO xr_SysInfoGroup (id, Name, IsRoot, Parent_id) VALUES (1, 'All', 1, NULL), "
            u"(2, 'Mail', 0, 1);"
            u"INSERT INTO xr_SysInfo (id, Group_id, Code, FieldDataType, StringValue, IntValue, FloatValue, "
            u"DateValue) VALUES (1, 1, 'Text', 1, 'abc', 7, NULL, NULL), (2, 2, 'Count', 2, 'old', 42, NULL, "
            u"NULL), "
            u"(3, 1, 'Share', 3, NULL, NULL, 2.5, NULL), (4, 2, 'Since', 4, NULL, NULL, NULL, '2026-03-05'), "
            u"(5, 1, 'Flag', 5, NULL, 0, NULL, NULL);"_s);
    }
    void TearDown() override
    {
        // The default locale and dmAddInfo are process-wide; left as they were set here, they
        // would reach into later tests.
        QLocale::setDefault(QLocale::c());
        dmAddInfo = nullptr;
        CoreDatabaseTest::TearDown();
    }
    // Collects the ids of the rows now in the list. Being a set, it says nothing of their order.
    std::set<qint64> shown()
    {
        std::set<qint64> out;
        DataSet &list = *addInfo.cdSysInfo;
        for (int row = 0; row < list.rowCount(); ++row)
            out.insert(list.valueAt(row, list.field(u"id"_s).index()).toLongLong());
        return out;
    }
};

} // namespace

TEST_F(SysInfoDictTest, DialogShowsTheEditorOfTheTypeAndTheValueText)
{
    TdictSysInfo w;
    TfrmSysInfoEdit &dialog = *w.ValueDialog;
    DataSet &list = *addInfo.cdSysInfo;
    const struct
    {
        int id;
        const char *editor;
        const char *value;
    } cases[] = {{1, "edtString", "abc"},
                 {2, "edtInt", "42"},
                 {3, "edtFloat", "2,5"},
                 {4, "edtDate", "05.03.2026"},
                 {5, "edtBoolValue", "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // The dialog works on the dataset's current row, so the row is found and put into edit
        // state before the dialog is shown.
        ASSERT_TRUE(list.locate(u"id"_s, c.id));
        list.edit();
        dialog.show();
        // Exactly one of the five editors may be visible, the one named in the case.
        for (QWidget *editor : std::initializer_list<QWidget *>{
                 dialog.edtString, dialog.edtInt, dialog.edtFloat, dialog.edtDate, dialog.edtBoolValue})
            EXPECT_EQ(editor->isVisible(), editor->objectName() == QLatin1String(c.editor))
                << editor->objectName().toStdString();
        EXPECT_EQ(list.field(u"Value"_s).asString(), QString::fromLatin1(c.value));
        dialog.hide();
        // Leaves edit state without posting, so the next case starts from an unchanged row.
        list.cancel();
    }
}

TEST_F(SysInfoDictTest, BooleanCheckBoxStoresOneZeroOrMinusOne)
{
    TdictSysInfo w;
    TfrmSysInfoEdit &dialog = *w.ValueDialog;
    DataSet &list = *addInfo.cdSysInfo;
    ASSERT_TRUE(list.locate(u"id"_s, 5));
    list.edit();
    dialog.show();
    // Clicks cycle unchecked, grayed, checked.
    const struct
    {
        Qt::CheckState state;
        int stored;
        const char *value;
    } cases[] = {{Qt::PartiallyChecked, -1, "-1"}, {Qt::Checked, 1, "1"}, {Qt::Unchecked, 0, "0"}};
    // The order of the cases matters, as each click starts from the state the last one left.
    // Setting 5 begins at 0, unchecked, and goes to -1, 1 and back to 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        dialog.edtBoolValue->click();
        EXPECT_EQ(dialog.edtBoolValue->checkState(), c.state);
        EXPECT_EQ(list.field(u"IntValue"_s).asInteger(), c.stored);
        EXPECT_EQ(list.field(u"Value"_s).asString(), QString::fromLatin1(c.value));
    }
    // Another type shows its own column; the integer stays in the row.
    list.field(u"FieldDataType"_s).setValue(1);
    // The dialog stays open and has to follow the type change by itself. The value text turns
    // empty because setting 5 has no StringValue.
    EXPECT_TRUE(dialog.edtString->isVisible());
    EXPECT_FALSE(dialog.edtBoolValue->isVisible());
    EXPECT_EQ(list.field(u"Value"_s).asString(), QString());
    EXPECT_EQ(list.field(u"IntValue"_s).asInteger(), 0);
    dialog.hide();
    list.cancel();
}

TEST_F(SysInfoDictTest, OnlyAdministratorsChangeSettingsWhateverTheSwitchSays)
{
    // The switch is on in both cases, yet the user who is no administrator still gets a read-only
    // window.
    db().exec(u"INSERT INTO xr_SysInfo (Group_id, Code, FieldDataType, IntValue) "
              u"VALUES (1, 'UserCanChangeDictionary', 2, 1)"_s);
    const struct
    {
        bool admin;
        bool readOnly;
    } cases[] = {{false, true}, {true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.admin);
        // Set before the window is built; each case gets a new window.
        CurrentUserIsAdmin = c.admin;
        TdictSysInfo w;
        w.show();
        EXPECT_EQ(w.ReadOnly(), c.readOnly);
        EXPECT_EQ(w.btnNew->isEnabled(), !c.readOnly);
        EXPECT_EQ(w.btnDelete->isEnabled(), !c.readOnly);
        EXPECT_EQ(w.btnEdit->isEnabled(), !c.readOnly);
    }
}

TEST_F(SysInfoDictTest, RootShowsAllSettingsAGroupItsOwnAndADropMovesThem)
{
    TdictSysInfo w;
    w.show();
    EXPECT_EQ(shown(), (std::set<qint64>{1, 2, 3, 4, 5}));
    // The second argument agrees with the IsRoot column of the group: 0 for group 2, 1 for group
    // 1.
    w.ShowGroupItems(2, 0);
    EXPECT_EQ(shown(), (std::set<qint64>{2, 4}));
    w.ShowGroupItems(1, 1);
    w.DropItemsOnGroup({1, 3}, 2);
    // Read from the table, so the move is known to be stored and not just displayed. Setting 5 was
    // not dropped and stays in group 1.
    EXPECT_EQ(ids(u"SELECT id FROM xr_SysInfo WHERE Group_id = 2"_s), (std::set<qint64>{1, 2, 3, 4}));
    w.ShowGroupItems(2, 0);
    EXPECT_EQ(shown(), (std::set<qint64>{1, 2, 3, 4}));
}
