/*
 * Checks the property tab of a subject against a seeded database. SetUp stores one company with a
 * value of each field data type and binds the tab to the company table; ShowSubject then loads the
 * rows, and the tests look at the buttons, the listed text, the edit dialog or the stored rows.
 * The dialog is driven by queued steps, one for each time it is shown, and the texts of message
 * boxes gather in boxes.
 */
#include "AddInfoFrame.h"
#include "AddInfoEdit.h"
#include "AddInfoInnerFrame.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "DbError.h"
#include "DialogSteps.h"
#include "Field.h"
#include "WebButton.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

using namespace Qt::StringLiterals;

class AddInfoFrameTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // Each value sits in the column of its type, for example 42 in IntValue for type 2. The
        // dictionary type 5 carries 7 in both IntValue and DictValue_id. Type 6 names system
        // dictionary 999, which is not registered here, and type 9 belongs to section 2. Subject
        // 11 has no rows and serves as the empty case.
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
        // The 1 limits the types offered in the dialog to those with DataType 1. Stored values of
        // another section are still listed.
        tab->SetSubjectTable(u"xr_CompanyInfo"_s, 1);
    }
    // Walks the tab's own data set and leaves its cursor at the end, so a test that needs a
    // current row has to locate it again.
    QStringList listed()
    {
        QStringList out;
        auto &ds = *tab->cdAddInfo;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.field(u"Name"_s).asString() + u'=' + ds.field(u"AValue"_s).asString();
        return out;
    }
    // Has the same name as the global helper, which it hides inside the class; the leading :: is
    // what reaches the global one. A step that returns 1 presses OK, while steps that only look
    // return 0.
    void onEachShow(std::vector<std::function<int(TfrmAddInfoEdit &)>> steps)
    {
        ::onEachShow(tab->ValueDialog(), std::move(steps));
    }
    // Destroyed with the fixture, after TearDown but before the members of the base class, which
    // include the connection it uses.
    std::unique_ptr<TfmAddInfo> tab;
};

TEST_F(AddInfoFrameTest, ButtonsFollowTheWriteRightAndTheRows)
{
    // With rows but no write right, Edit alone stays enabled although its panel is hidden: the
    // dialog can still be opened to read a value.
    const struct
    {
        bool canEdit;
        int subject;
        bool add, copy, edit, del, panel;
    } cases[] = {
        {true, 11, true, false, false, false, true},
        {true, 10, true, true, true, true, true},
        {false, 10, false, false, true, false, false},
        {false, 11, false, false, false, false, false},
    };
    // isVisible() is true only when the parents are shown too, so the panel column needs the tab
    // on screen.
    tab->show();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.canEdit << ' ' << c.subject);
        tab->CanEdit = c.canEdit;
        tab->ShowSubject(c.subject);
        EXPECT_EQ(tab->btnAdd->isEnabled(), c.add);
        EXPECT_EQ(tab->btnCopy->isEnabled(), c.copy);
        EXPECT_EQ(tab->btnEdit->isEnabled(), c.edit);
        EXPECT_EQ(tab->btnDelete->isEnabled(), c.del);
        EXPECT_EQ(tab->pnlButtons->isVisible(), c.panel);
    }
}

TEST_F(AddInfoFrameTest, WithoutTheWriteRightF2ShowsTheValueReadOnly)
{
    tab->CanEdit = false;
    tab->ShowSubject(10);
    // Starts as true, so the test fails if the dialog never opens.
    bool okEnabled = true;
    QString title;
    onEachShow({[&](TfrmAddInfoEdit &d) {
        okEnabled = d.btnOK->isEnabled();
        title = d.windowTitle();
        return 0;
    }});
    // sendEvent delivers the key within the call, so the dialog has come and gone before the
    // expectations run.
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(tab->grdInfo->view(), &f2);
    EXPECT_EQ(title, u"Edit property"_s);
    EXPECT_FALSE(okEnabled);
}

TEST_F(AddInfoFrameTest, TheDialogShowsTheEditorOfTheTypeAndStoresADictionaryValue)
{
    // Leaves the table empty, so that the single row found at the end must be the one the dialog
    // stored.
    db().exec(u"DELETE FROM xr_CompanyInfo"_s);
    tab->CanEdit = true;
    tab->ShowSubject(10);
    QStringList types;
    QStringList visible;
    onEachShow({
        // No type: OK is refused by the required-field check and the dialog comes back.
        [&](TfrmAddInfoEdit &d) {
            for (int i = 0; i < d.edtType->count(); ++i)
                types << d.edtType->itemText(i);
            return 1;
        },
        [&](TfrmAddInfoEdit &d) {
            // "E size" comes last on purpose: it is still selected when the loop ends, and the
            // dictionary value picked next belongs to it.
            for (const char *name : {"B int", "C float", "D date", "A text", "E size"}) {
                d.edtType->setCurrentIndex(d.edtType->findText(QString::fromLatin1(name)));
                QStringList shown;
                for (QWidget *w : std::initializer_list<QWidget *>{d.edtString, d.edtInt, d.edtFloat,
                                                                   d.edtDate, d.edtDict, d.btnDict})
                    if (w->isVisibleTo(&d))
                        shown << w->objectName();
                visible << QString::fromLatin1(name) + u'=' + shown.join(u',');
            }
            d.edtDict->setCurrentIndex(d.edtDict->findText(u"Small"_s));
            // Setting the index in code does not emit activated, which Qt keeps for choices made
            // by the user, so the signal is sent by hand.
            emit d.edtDict->activated(d.edtDict->currentIndex());
            return 1;
        },
    });
    tab->btnAdd->click();
    // Only the section's types are offered.
    EXPECT_EQ(types, (QStringList{u"A text"_s, u"B int"_s, u"C float"_s, u"D date"_s, u"E size"_s,
                                  u"F unknown list"_s}));
    EXPECT_EQ(visible, (QStringList{u"B int=edtInt"_s, u"C float=edtFloat"_s, u"D date=edtDate"_s,
                                    u"A text=edtString"_s, u"E size=edtDict,btnDict"_s}));
    // One box for two showings: the first OK was refused and the second accepted.
    EXPECT_EQ(boxes, QStringList{u"Please fill in the field \"Property\"."_s});
    const auto stored =
        db().query(u"SELECT Subj_id, InfoType_id, IntValue, DictValue_id, ShowInEdit FROM xr_CompanyInfo"_s);
    ASSERT_EQ(stored.rows.size(), 1u);
    // "Small" has the id 8, which is stored in both IntValue and DictValue_id.
    EXPECT_EQ(stored.rows[0], (morvane::db::Row{10, 5, 8, 8, 1}));
    EXPECT_EQ(listed(), QStringList{u"E size=Small"_s});
    EXPECT_FALSE(tab->ValueDialog()->isVisible());
}

TEST_F(AddInfoFrameTest, AnUnknownSystemListWarnsInTheDialog)
{
    tab->CanEdit = true;
    tab->ShowSubject(10);
    ASSERT_TRUE(tab->cdAddInfo->locate(u"InfoType_id"_s, 6));
    // Starts at -1 so that a 0 can only come from a dialog that opened with an empty list.
    int entries = -1;
    onEachShow({[&](TfrmAddInfoEdit &d) {
        entries = d.edtDict->count();
        return 0;
    }});
    tab->btnEdit->click();
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(boxes, QStringList{u"System lookup not found. Possible, you need to upgrade version."_s});
}

TEST_F(AddInfoFrameTest, ListsEveryStoredValueWithItsTextPerType)
{
    // The C locale's short date names the month in English: the list shows the date in digits.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    tab->ShowSubject(10);
    const QStringList shown = listed();
    // The default locale is shared by the whole process, so it is put back before anything is
    // compared.
    QLocale::setDefault(previous);
    // The unknown list shows no text although 3 is stored for it.
    EXPECT_EQ(shown,
              (QStringList{u"A text=hello"_s, u"B int=42"_s, u"C float=1.25"_s, u"D date=01.03.2026"_s,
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
    // A new row is visible in the editor unless it says otherwise.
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
    // A text value leaves both number columns null, not 0.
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
    // Tag holds the type id, and the tooltip is "0" while the field has no stored row.
    for (QWidget *e : editor.editors())
        shown << e->property("Tag").toString() + u':' + e->toolTip();
    // The hidden text is left out; the other defaults come as empty fields.
    EXPECT_EQ(shown.size(), 5);
    // Of the six default types of section 1, the hidden one drops out, which leaves five. It must
    // not return as an empty field either, as saving that would add a second row for type 1.
    EXPECT_FALSE(shown.contains(u"1:0"_s));
    EXPECT_TRUE(shown.contains(u"2:0"_s));
}

// The refusal comes from the call that sets the table, not later when a subject is shown.
TEST_F(AddInfoFrameTest, UnknownTableIsRefused)
{
    EXPECT_THROW(tab->SetSubjectTable(u"xr_Contact"_s, 2), morvane::db::DbError);
}
