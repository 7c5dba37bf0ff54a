// The contacts section as the program registers it with the main window: its own dialog with the
// additional fields, and the detail page a request names, from the home page and the messages.
#include "AddInfoInnerFrame.h"
#include "CallCentreServices.h"
#include "ContactPersonEdit.h"
#include "ContactPersonFrame.h"
#include "ContactSection.h"
#include "ContactSectionFixture.h"
#include "DialogSteps.h"

#include "DBEditors.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"
#include "HomeFrame.h"
#include "HomePanelFrames.h"
#include "MainForm.h"
#include "RegistryRoutines.h"
#include "SectionRegistry.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Keys the editor's values by field id, so a comparison does not depend on the order in which the
// editor returns them.
QMap<int, QVariant> valuesOf(const TfmAddInfoInner &editor)
{
    TAddInfoValues values;
    editor.GetValues(values);
    QMap<int, QVariant> out;
    for (const TAddInfoValue &value : values)
        out.insert(value.InfoType_id, value.Value);
    return out;
}

} // namespace

class ContactSectionRegistration : public ContactSectionTest
{
protected:
    // The base setup ends as the ordinary user, so the switch to administrator has to follow it.
    // The main window must exist and be published in frmMain before the section is registered.
    void SetUp() override
    {
        ContactSectionTest::SetUp();
        beAdministrator();
        // Starts from closed datasets, so the rows a test sees were loaded after the switch to
        // administrator.
        main.cdContact->close();
        main.cdGroup->close();
        // Sets the start group for every test, so a stored value cannot decide where the section
        // opens.
        WriteRegistryInteger(u"Contacts"_s, u"StartGroupID"_s, 0);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        frmMain = form.get();
        RegisterContactSection();
    }

    void TearDown() override
    {
        // The window goes first, while the data modules it may use are still published; the base
        // TearDown clears those last. The navigator, the editor factory and the section registry
        // outlive a test and are emptied here so that nothing reaches the next one.
        form.reset();
        frmMain = nullptr;
        HomeNavigator() = {};
        CallCentreServices().CreateAddInfoEditor = nullptr;
        for (TSectionId id : {SectionId::Home, SectionId::Contacts})
            Sections().Unregister(id);
        ContactSectionTest::TearDown();
    }

    // Opens the section through the main window, as a request from elsewhere would. An empty
    // record names no contact, a plain id names one, and a TRecordRequest can name a detail page
    // as well.
    TfmContact *showContacts(const QVariant &record = {})
    {
        EXPECT_TRUE(form->ShowSection(SectionId::Contacts, record));
        return ContactFrame();
    }
    qint64 currentContact() const { return main.cdContact->field(u"id"_s).asLargeInt(); }
    QString currentPage() const
    {
        return ContactFrame() && ContactFrame()->pcDetails->ActivePage()
                   ? ContactFrame()->pcDetails->ActivePage()->objectName()
                   : QString();
    }

    std::unique_ptr<TfrmMain> form;
};

// Field 1 is a default for contacts, field 2 belongs to contact type 5, and field 3 has another
// DataType and must not appear. One dialog serves all three operations, so the test also shows
// that values from one use do not leak into the next.
TEST_F(ContactSectionRegistration, TheDialogSavesTheAdditionalFieldsOfTheContactsTypeAfterAddEditAndCopy)
{
    db().execScript(uR"(
INSERT INTO xr_ContactType (id, Name) VALUES (5, 'Client');
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos) VALUES
  (1, 'hobby', 2, 'Hobby', 1, 1, 1, 1), (2, 'size', 2, 'Shoe size', 2, 0, 1, 2),
  (3, 'branch', 1, 'Branch', 1, 1, 1, 1);
INSERT INTO xr_AddInfoContactType (AddInfoType_id, SubjType_id) VALUES (2, 5);
)"_s);
    TfmContact *section = showContacts();
    ASSERT_NE(section, nullptr);
    TfrmContactEdit *dialog = ContactEditDialog();
    ASSERT_NE(dialog, nullptr);
    // Joins id, text and number with blanks and trims the end. A text field gives "1 chess", a
    // number field has an empty text and gives "2  42" with two blanks, and a field stored without
    // a value gives "2".
    const auto stored = [&](qint64 contact) {
        QStringList rows;
        for (const auto &row : db().query(u"SELECT InfoType_id, StringValue, IntValue FROM xr_ContactInfo "
                                          u"WHERE Subj_id = :id ORDER BY InfoType_id"_s,
                                          {{u"id"_s, contact}})
                                   .rows)
            rows << u"%1 %2 %3"_s.arg(row[0].toString(), row[1].toString(), row[2].toString()).trimmed();
        return rows;
    };

    // Add, then Edit, then Copy; each time what the editor showed is kept.
    QList<QMap<int, QVariant>> shown;
    // One step runs for each showing of the dialog, in the order Add, Edit, Copy. Each step
    // records the editor's values before it changes them, so shown holds what the user would have
    // seen on opening.
    onEachShow<TfrmContactEdit>(dialog,
                                {[&](TfrmContactEdit &d) {
                                     shown << valuesOf(*d.AddInfo);
                                     d.dsMainEdit->dataSet()->field(u"Name"_s).setValue(u"Fiona"_s);
                                     d.dsMainEdit->dataSet()->field(u"Contacttype_id"_s).setValue(5);
                                     // Field 2 can be set here because the line above gave the
                                     // contact type 5; before that the editor offered field 1
                                     // alone.
                                     d.AddInfo->SetValues({{1, u"chess"_s}, {2, 42}});
                                     return 1;
                                 },
                                 [&](TfrmContactEdit &d) {
                                     shown << valuesOf(*d.AddInfo);
                                     // Names field 1 only. Field 2 must keep its 42, which the
                                     // stored rows confirm after the edit.
                                     d.AddInfo->SetValues({{1, u"go"_s}});
                                     return 1;
                                 },
                                 [&](TfrmContactEdit &d) {
                                     shown << valuesOf(*d.AddInfo);
                                     d.dsMainEdit->dataSet()->field(u"Name"_s).setValue(u"Fiona's twin"_s);
                                     d.AddInfo->SetValues({{1, u"poker"_s}});
                                     return 1;
                                 }});

    // A new contact without a type has the section's default field; the type adds its own.
    ASSERT_TRUE(section->AddRecord());
    // Stops the test if the dialog was not shown exactly once, since the next line indexes the
    // list.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].keys(), QList<int>{1});
    const qint64 fiona = currentContact();
    EXPECT_EQ(main.cdContact->field(u"Name"_s).asString(), u"Fiona"_s);
    EXPECT_EQ(stored(fiona), (QStringList{u"1 chess"_s, u"2  42"_s}));

    // Edit shows what was stored and changes it in place.
    ASSERT_TRUE(section->EditRecord());
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], (QMap<int, QVariant>{{1, u"chess"_s}, {2, 42.0}}));
    EXPECT_EQ(stored(fiona), (QStringList{u"1 go"_s, u"2  42"_s}));

    // A copy starts with empty fields of its own and leaves the original's alone.
    ASSERT_TRUE(section->CopyRecord());
    ASSERT_EQ(shown.size(), 3);
    // The copy keeps type 5, so both fields are present, but with an empty text and a null number.
    EXPECT_EQ(shown[2], (QMap<int, QVariant>{{1, QString()}, {2, QVariant()}}));
    const qint64 twin = currentContact();
    EXPECT_NE(twin, fiona);
    // The number nobody filled in still gets its own row, with no value in it.
    EXPECT_EQ(stored(twin), (QStringList{u"1 poker"_s, u"2"_s}));
    EXPECT_EQ(stored(fiona), (QStringList{u"1 go"_s, u"2  42"_s}));
}

TEST_F(ContactSectionRegistration, ARequestOpensTheContactOnTheDetailPageItNames)
{
    TfmContact *section = showContacts(10);
    ASSERT_NE(section, nullptr);
    // Starts from a page that is not the first expected one, so the first request has to switch
    // pages to pass.
    section->pcDetails->SetActivePage(section->tsGroup);
    section->tsPlan->SetTabVisible(false); // hidden by the user
    // The rows run in order on one frame, so a request that cannot be met expects the page left by
    // the row before. Page 16 opens dPhones, and 8, 15 and 99 then stay there while the contact
    // still changes. Moving or removing a row changes what the following ones expect.
    const struct
    {
        QVariant request;
        qint64 contact;
        QString page;
    } cases[] = {
        {TRecordRequest{{u"id"_s, 11}, {u"DetailTab"_s, 3}}, 11, u"dDateEvent"_s},
        {13, 13, u"dDateEvent"_s}, // a plain id keeps the page
        {TRecordRequest{{u"id"_s, 10}, {u"DetailTab"_s, -1}}, 10, u"dDateEvent"_s},
        {TRecordRequest{{u"id"_s, 11}, {u"DetailTab"_s, 16}}, 11, u"dPhones"_s},
        {TRecordRequest{{u"id"_s, 13}, {u"DetailTab"_s, 8}}, 13, u"dPhones"_s},  // the hidden page
        {TRecordRequest{{u"id"_s, 10}, {u"DetailTab"_s, 15}}, 10, u"dPhones"_s}, // a page not built
        {TRecordRequest{{u"id"_s, 11}, {u"DetailTab"_s, 99}}, 11, u"dPhones"_s}, // none there
        {TRecordRequest{{u"id"_s, 10}, {u"DetailTab"_s, 0}}, 10, u"dTask"_s},
    };
    for (const auto &c : cases) {
        showContacts(c.request);
        EXPECT_EQ(currentContact(), c.contact) << c.request.toString().toStdString();
        EXPECT_EQ(currentPage(), c.page) << c.contact;
    }
    // A page the user moved elsewhere is still found by its place in the designed order.
    section->tsDateEvent->SetPageIndex(0);
    showContacts(TRecordRequest{{u"id"_s, 13}, {u"DetailTab"_s, 3}});
    EXPECT_EQ(currentPage(), u"dDateEvent"_s);

    // The message the duplicate check posts opens the first page.
    form->HandleMessage(1045, 11, 0);
    EXPECT_EQ(currentContact(), 11);
    EXPECT_EQ(currentPage(), u"dTask"_s);
    // The second argument carries the contact's id and the third the page number, here 2 for the
    // group page.
    form->HandleMessage(1045, 13, 2);
    EXPECT_EQ(currentContact(), 13);
    EXPECT_EQ(currentPage(), u"dGroup"_s);
}

TEST_F(ContactSectionRegistration, AContactDateOnTheHomePageOpensTheContactOnItsDates)
{
    db().exec(u"INSERT INTO xr_ContactDateType (id, Name) VALUES (1, 'Birthday')"_s);
    // The date is computed from the current day thirty years back, so the test does not depend on
    // a fixed calendar date.
    db().exec(
        u"INSERT INTO xr_ContactDate (Contact_id, ContactDateType_id, ContactDate) VALUES (13, 1, :d)"_s,
        {{u"d"_s, QDateTime(QDate::currentDate().addYears(-30), QTime(0, 0))}});
    RegisterHomeSection(connection);
    form->resize(1200, 900);
    form->show();
    ASSERT_TRUE(form->ShowSection(SectionId::Home));
    auto *dates = form->findChild<TfmHPContactDate *>();
    ASSERT_NE(dates, nullptr);
    // Exactly one row is needed, because the click below goes to row 0 and expects contact 13.
    ASSERT_EQ(dates->qrMain->recordCount(), 1);
    QTreeView *view = dates->grdData->view();
    // Lets pending events run until the view is visible, for at most five seconds. A row has a
    // usable rectangle only in a laid-out view; if the wait runs out, the check on the rectangle
    // can stop the test before the click.
    for (QDeadlineTimer shown(5000); !view->isVisible() && !shown.hasExpired();)
        QApplication::processEvents();
    const QRect row = view->visualRect(view->model()->index(0, 0));
    ASSERT_TRUE(row.isValid());
    // A single left click on the row has to be enough to change the section, the contact and the
    // page.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());

    EXPECT_EQ(form->CurrentSection(), SectionId::Contacts);
    EXPECT_EQ(currentContact(), 13);
    EXPECT_EQ(currentPage(), u"dDateEvent"_s);
}

// The call tab reaches the editor through a factory and a set of functions, without knowing the
// frame's class. Field 1 is a default for tasks, field 2 belongs to task type 1, and field 3 has
// the contacts' DataType and stays out.
TEST_F(ContactSectionRegistration, TheCallTabsEditorShowsTheFieldsOfTheCallsTaskType)
{
    db().execScript(uR"(
INSERT INTO xr_TaskType (id, Name) VALUES (1, 'Call'), (2, 'Meeting');
INSERT INTO xr_TaskState (id, Name) VALUES (1, 'Open');
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos) VALUES
  (1, 'mood', 4, 'Mood', 1, 1, 1, 1), (2, 'minutes', 4, 'Minutes', 2, 0, 1, 2),
  (3, 'hobby', 2, 'Hobby', 1, 1, 1, 1);
INSERT INTO xr_AddInfoTaskType (AddInfoType_id, SubjType_id) VALUES (2, 1);
INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, EndDateTime)
  VALUES (7, 'Call back', 1, 1, 1, 1, '2026-01-01 10:00:00', '2026-01-01 10:30:00');
INSERT INTO xr_TaskInfo (Subj_id, InfoType_id, StringValue) VALUES (7, 1, 'calm');
)"_s);
    // Registering the contacts section in SetUp fills this factory, and TearDown empties it again.
    const auto &make = CallCentreServices().CreateAddInfoEditor;
    ASSERT_TRUE(make);
    QWidget tab;
    const TCallAddInfoEditor editor = make(&tab);
    // Confirms the widget's class before the static_cast below relies on it.
    ASSERT_NE(qobject_cast<TfmAddInfoInner *>(editor.widget), nullptr);
    const auto *frame = static_cast<TfmAddInfoInner *>(editor.widget);
    EXPECT_TRUE(frame->Docked);
    EXPECT_FALSE(frame->edtSubjectType->isEnabled());

    // A new call's task: the task fields of its type and the defaults, empty.
    editor.SetTypeAndSubject(1, -1);
    EXPECT_EQ(frame->edtSubjectType->currentText(), u"Call"_s);
    EXPECT_EQ(editor.GetValues(), (TCallAddInfoValues{{1, QString()}, {2, QVariant()}}));
    // Values are matched by field id and not by position: field 2 is given first here.
    editor.SetValues({{2, 15}, {1, u"happy"_s}});
    EXPECT_EQ(editor.GetValues(), (TCallAddInfoValues{{1, u"happy"_s}, {2, 15.0}}));

    // The call's own task shows what it keeps; another type offers only its fields.
    editor.SetTypeAndSubject(1, 7);
    // The unsaved "happy" and 15 are gone after the switch. Task 7 has a stored row for field 1
    // only, so field 2 comes back null.
    EXPECT_EQ(editor.GetValues(), (TCallAddInfoValues{{1, u"calm"_s}, {2, QVariant()}}));
    editor.SetTypeAndSubject(2, -1);
    // No field is tied to task type 2, which leaves the default field 1.
    EXPECT_EQ(editor.GetValues(), (TCallAddInfoValues{{1, QString()}}));
}
