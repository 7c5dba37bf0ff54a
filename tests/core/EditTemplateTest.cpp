/*
 * Exercises the base record editor through a sample dialog whose editors are bound to a two-row
 * table. Values travel both ways through dsMainEdit: a row change refills the editors of a shown
 * dialog, and input puts the data set into its edit state. The dialog's own part is to check
 * required fields on OK, place the focus and find the picker button for F9. Tests that need data
 * connect the data set first; the others leave dsMainEdit without one.
 */
#include "EditTemplate.h"
#include "CoreFixtures.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "DialogQuestions.h"
#include "ListRoutines.h"
#include "ModalResult.h"
#include "WebButton.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using morvane::db::DataSet;
using morvane::db::DataSetState;

namespace {

// A record editor of the kind the sections build: one editor of each sort and "..." buttons.
class TfrmSample : public TfrmEditTemplate
{
public:
    // The object names and field names are part of the tests: F9 finds a button by the name of its
    // editor, and FocusField finds an editor by its field. Renaming one here changes what is
    // matched.
    TfrmSample()
    {
        edtName = add<TDBTextEdit>(QStringLiteral("edtName"), QStringLiteral("Name"));
        edtCompany = add<TDBTextEdit>(QStringLiteral("edtCompany"), QStringLiteral("Company_id"));
        edtDate = add<TDBDateEdit>(QStringLiteral("edtDate"), QStringLiteral("StartDate"));
        edNote = add<TDBMemo>(QStringLiteral("edNote"), QStringLiteral("Note"));
        edtAmount = add<TDBSpinEdit>(QStringLiteral("edtAmount"), QStringLiteral("Amount"));
        chFlag = add<TDBCheckBox>(QStringLiteral("chFlag"), QStringLiteral("Flag"));
        btnCompany = button<TWebStyleButton>(QStringLiteral("btnCompany"));
        btnote = button<TWebStyleButton>(QStringLiteral("btnote"));
        btnDate = button<TWebStyleButton>(QStringLiteral("btnDate"));
        edtOther = new QLineEdit(pnlControls);
        edtOther->setObjectName(QStringLiteral("edtOther"));
        button<QPushButton>(QStringLiteral("btnOther"));
    }

    // Makes an editor on the panel and binds it to a field of whatever data set dsMainEdit is
    // given later. The new editor already counts among the panel's children, so each lands 30
    // pixels below the one before and, at 25 high, does not cover it.
    template <typename Editor> Editor *add(const QString &name, const QString &field)
    {
        auto *editor = new Editor(pnlControls);
        editor->setObjectName(name);
        editor->SetDataSource(dsMainEdit);
        editor->SetDataField(field);
        editor->setGeometry(0, 30 * int(pnlControls->children().size()), 200, 25);
        return editor;
    }
    template <typename Button> Button *button(const QString &name)
    {
        auto *b = new Button(pnlControls);
        b->setObjectName(name);
        return b;
    }

    TDBTextEdit *edtName, *edtCompany;
    TDBDateEdit *edtDate;
    TDBMemo *edNote;
    TDBSpinEdit *edtAmount;
    TDBCheckBox *chFlag;
    QLineEdit *edtOther;
    TWebStyleButton *btnCompany, *btnote, *btnDate;
};

class EditTemplateTest : public testing::Test
{
protected:
    TDialogAnswerer answerer;
    // Row 1 has a value in every column, row 2 only a name and a cleared flag, so moving between
    // them shows both filled and null editors.
    void SetUp() override
    {
        morvane::test::useEnglishDictionary();
        db = morvane::test::newDatabase();
        db->exec(QStringLiteral("CREATE TABLE Sample (id INTEGER PRIMARY KEY, Name TEXT, Company_id INTEGER, "
                                "StartDate TEXT, Note TEXT, Amount REAL, Flag INTEGER)"));
        db->exec(QStringLiteral(
            "INSERT INTO Sample VALUES (1, 'Ann', 7, '2005-03-05 00:00:00', 'first', 2.5, 1)"));
        db->exec(QStringLiteral("INSERT INTO Sample VALUES (2, 'Bob', NULL, NULL, NULL, NULL, 0)"));
        data.setConnection(db.get());
        data.setSql(QStringLiteral("SELECT * FROM Sample ORDER BY id"));
        // The columns are declared TEXT and REAL, which does not tell a date from a text or an
        // amount from a plain number. The two field types are therefore set before the data set
        // opens.
        data.addField(QStringLiteral("StartDate"), morvane::db::FieldType::DateTime);
        data.addField(QStringLiteral("Amount"), morvane::db::FieldType::Currency);
        data.open();
    }

    // Declared before the data set that uses it, so the connection is destroyed after it.
    std::unique_ptr<morvane::db::Connection> db;
    DataSet data;
    morvane::test::MessageRecorder boxes;
};

TEST_F(EditTemplateTest, OkWithAnEmptyRequiredFieldStaysOpenFocusesItAndClosesOnceFilled)
{
    TfrmSample dialog;
    data.field(QStringLiteral("Name")).setRequired(true);
    data.field(QStringLiteral("Name")).setDisplayLabel(QStringLiteral("Contact name"));
    dialog.dsMainEdit->setDataSet(&data);
    data.append();
    // Set before show(), because showing the dialog is what moves the focus there.
    dialog.FocusControl = dialog.edtCompany;
    dialog.show();
    // The dialog's own focusWidget() names the child that last took the focus within it, and does
    // not need the window to be the active one.
    EXPECT_EQ(dialog.focusWidget(), dialog.edtCompany);

    dialog.btnOK->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Please fill in the field \"Contact name\".")});
    EXPECT_EQ(boxes.types.value(0), mtWarning);
    EXPECT_EQ(dialog.FocusControl, dialog.edtName);
    EXPECT_EQ(dialog.focusWidget(), dialog.edtName);

    QTest::keyClicks(dialog.edtName, QStringLiteral("Cid"));
    dialog.btnOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrOk);
    // Still the one message from the first click: the second OK found nothing to complain about.
    EXPECT_EQ(boxes.texts.size(), 1);
    // The dialog never posts: the caller decides.
    EXPECT_EQ(data.state(), DataSetState::Insert);
    EXPECT_EQ(data.field(QStringLiteral("Name")).asString(), QStringLiteral("Cid"));
}

TEST_F(EditTemplateTest, OkWithoutDataSetClosesWithOkAndCancelWithCancel)
{
    TfrmSample dialog;
    dialog.show();
    // Without a data set there are no required fields to check, so OK goes straight through.
    dialog.btnOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrOk);

    dialog.show();
    dialog.btnCancel->click();
    EXPECT_EQ(dialog.result(), mrCancel);
    dialog.show();
    dialog.close();
    EXPECT_EQ(dialog.result(), mrCancel);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(EditTemplateTest, FindControlForFieldMatchesEitherWayAndKeepsThePreviousControlOtherwise)
{
    TfrmSample dialog;
    struct Case
    {
        const char *field;
        QWidget *expected;
    };
    // The cases run in order on one dialog, and a name that matches nothing leaves the control of
    // the case before. AmountLookup therefore expects edtCompany from LookupCompany, and the empty
    // name expects edtName from ContactName. Reordering them changes the expected values.
    const Case cases[] = {
        {"Flag", nullptr},                    // a check box is not looked at: nothing on first use
        {"LookupCompany", dialog.edtCompany}, // matched as COMPANY, inside COMPANY_ID
        {"AmountLookup", dialog.edtCompany},  // loses its first six letters: LOOKUP matches nothing
        {"Amount", dialog.edtAmount},
        {"NoteIcon", dialog.edtAmount},  // loses its first four letters: ICON matches nothing
        {"ContactName", dialog.edtName}, // the editor's field is inside the name
        {"", dialog.edtName},
    };
    for (const Case &c : cases) {
        dialog.FocusField(QString::fromLatin1(c.field));
        EXPECT_EQ(dialog.FocusControl.data(), c.expected) << c.field;
    }
}

// The button's name is "btn" plus the editor's name without its first three letters: edtCompany
// gives btnCompany, while edNote loses "edN" and gives btnote, which is why the sample spells that
// button so.
TEST_F(EditTemplateTest, F9ClicksTheWebButtonNamedAfterTheFocusedEditor)
{
    TfrmSample dialog;
    dialog.show();
    QSignalSpy company(dialog.btnCompany, &QAbstractButton::clicked);
    QSignalSpy note(dialog.btnote, &QAbstractButton::clicked);
    QSignalSpy date(dialog.btnDate, &QAbstractButton::clicked);

    dialog.edtCompany->setFocus();
    QTest::keyClick(dialog.edtCompany, Qt::Key_F9);
    EXPECT_EQ(company.size(), 1);

    dialog.edNote->setFocus(); // two-letter prefix: "btn" + "ote"
    QTest::keyClick(dialog.edNote->viewport(), Qt::Key_F9);
    EXPECT_EQ(note.size(), 1);

    dialog.edtDate->setFocus(); // the focus sits in the date box's own line
    // That inner line is not the named editor, so the search has to get from it to edtDate before
    // it can form btnDate.
    QTest::keyClick(dialog.focusWidget(), Qt::Key_F9);
    EXPECT_EQ(date.size(), 1);

    dialog.edtOther->setFocus(); // btnOther is no web-style button
    // Called directly to see the result: false means that no button was clicked.
    EXPECT_FALSE(ClickPickerButton(&dialog));
    dialog.edtName->setFocus(); // no btnName
    EXPECT_FALSE(ClickPickerButton(&dialog));
    EXPECT_EQ(company.size() + note.size() + date.size(), 3);
}

TEST_F(EditTemplateTest, HiddenOrDisabledFocusControlIsLeftAlone)
{
    TfrmSample dialog;
    // Gives the dialog another focus widget to keep when the disabled one is passed over.
    dialog.edtName->setFocus();
    dialog.edtCompany->setEnabled(false);
    dialog.FocusControl = dialog.edtCompany;
    dialog.show();
    EXPECT_NE(dialog.focusWidget(), dialog.edtCompany);
    dialog.hide();
    // Enabled again so that the second half depends on the hiding alone. A child hidden by its own
    // hide() stays hidden when the dialog is shown.
    dialog.edtCompany->setEnabled(true);
    dialog.edtCompany->hide();
    dialog.show();
    EXPECT_NE(dialog.focusWidget(), dialog.edtCompany);
}

TEST_F(EditTemplateTest, EditorsFollowTheCurrentRowOnlyWhileShownAndWriteWhatTheUserEnters)
{
    TfrmSample dialog;
    dialog.dsMainEdit->setDataSet(&data);
    dialog.show();
    EXPECT_EQ(dialog.edtName->text(), QStringLiteral("Ann"));
    EXPECT_EQ(dialog.edtDate->date(), QDate(2005, 3, 5));
    EXPECT_EQ(dialog.edNote->toPlainText(), QStringLiteral("first"));
    EXPECT_DOUBLE_EQ(dialog.edtAmount->value(), 2.5);
    EXPECT_TRUE(dialog.chFlag->isChecked());

    // Row 2 is null in these fields. The amount editor must then be empty and not show 0, which
    // would look like a real value.
    data.next();
    EXPECT_EQ(dialog.edtName->text(), QStringLiteral("Bob"));
    EXPECT_TRUE(dialog.edtCompany->text().isEmpty());
    EXPECT_TRUE(dialog.edtAmount->text().isEmpty());
    EXPECT_FALSE(dialog.chFlag->isChecked());

    dialog.hide();
    // A hidden dialog does not follow the data set, so Bob stays although the current row is Ann's
    // again. The next show() reads the row afresh.
    data.first();
    EXPECT_EQ(dialog.edtName->text(), QStringLiteral("Bob"));
    dialog.show();
    EXPECT_EQ(dialog.edtName->text(), QStringLiteral("Ann"));

    // Nobody calls edit() on the data set: the click itself starts the edit and writes 0 over the
    // stored 1.
    dialog.chFlag->click();
    EXPECT_EQ(data.state(), DataSetState::Edit);
    EXPECT_EQ(data.field(QStringLiteral("Flag")).asInteger(), 0);
    dialog.edtCompany->selectAll();
    // An emptied editor writes null, not an empty text or 0.
    QTest::keyClick(dialog.edtCompany, Qt::Key_Backspace);
    EXPECT_TRUE(data.field(QStringLiteral("Company_id")).isNull());
    dialog.edNote->setPlainText(QStringLiteral("changed"));
    EXPECT_EQ(data.field(QStringLiteral("Note")).asString(), QStringLiteral("changed"));
    // Cancelling restores the stored row, and the editors have to pick that up from the data set
    // although the user had changed them.
    data.cancel();
    EXPECT_EQ(dialog.edNote->toPlainText(), QStringLiteral("first"));
    EXPECT_TRUE(dialog.chFlag->isChecked());
}

TEST_F(EditTemplateTest, AmountEditorsShowAndWriteExactAmounts)
{
    TfrmSample dialog;
    dialog.dsMainEdit->setDataSet(&data);
    // A second editor on the same field, so each must show what the other writes. It is a local
    // with a parent: declared after the dialog, it is destroyed first and leaves the panel before
    // the panel deletes its children.
    TDBTextEdit text(dialog.pnlControls);
    text.SetDataSource(dialog.dsMainEdit);
    text.SetDataField(QStringLiteral("Amount"));
    dialog.show();
    EXPECT_EQ(dialog.edtAmount->decimals(), 4);
    EXPECT_EQ(text.text(), QStringLiteral("2.5"));
    const morvane::db::Field &amount = data.field(QStringLiteral("Amount"));

    dialog.edtAmount->setValue(1.0762);
    EXPECT_EQ(data.state(), DataSetState::Edit);
    EXPECT_TRUE(morvane::db::isMoney(amount.value()));
    // Money counts in units of a ten-thousandth: 1.0762 is 10762 units and must not drift through
    // the editor's double.
    EXPECT_EQ(amount.asMoney(), morvane::db::Money::fromUnits(10762));
    EXPECT_EQ(text.text(), QStringLiteral("1.0762"));

    text.selectAll();
    // The first key replaces the selected 1.0762. A comma is taken as the decimal sign, and 0,0001
    // gives one unit, the smallest amount.
    QTest::keyClicks(&text, QStringLiteral("0,0001"));
    EXPECT_EQ(amount.asMoney(), morvane::db::Money::fromUnits(1));
    EXPECT_EQ(dialog.edtAmount->text(), QStringLiteral("0.0001"));
    data.cancel();
}

} // namespace
