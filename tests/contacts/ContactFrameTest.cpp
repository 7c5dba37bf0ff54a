/*
 * Drives the contact section's frame and its edit dialog against a test database, with scripts and
 * canned answers in place of the user. A test usually prepares rights and rows by SQL, calls
 * makeFrame, picks a group or a row and then acts through the frame. Results are read back from
 * the list, the database or the texts of the message boxes. Frame, dialog and tests share one data
 * set, main.cdContact, so what a script writes into the dialog's row is what the frame saves. Rows
 * and rights the first list depends on have to be in place before makeFrame, which builds that
 * list.
 */
#include "AddInfoInnerFrame.h"
#include "ContactPersonEdit.h"
#include "ContactPersonFrame.h"
#include "ContactSectionFixture.h"

#include "AddInfoDataModule.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "Field.h"
#include "InterfaceTexts.h"
#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "MouseDrag.h"
#include "Passwords.h"
#include "RegistryRoutines.h"
#include "TestSupport.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using Ids = std::set<qint64>;

namespace {

// The contact dialog run by a script instead of the user: shown, scripted, and OK pressed
// unless the script closed it.
class ScriptedContactEdit : public TfrmContactEdit
{
public:
    using TfrmContactEdit::TfrmContactEdit;
    // Runs once the dialog is shown, so it can type into the edits, look at visibility or press OK
    // itself.
    std::function<void(ScriptedContactEdit &)> script;
    bool pressOk = true;
    // Runs everything inside the call with no event loop of its own, so AddRecord or EditRecord
    // returns as soon as the script and the OK are done. A script that waits for events has to
    // process them itself.
    int exec() override
    {
        // One dialog object serves several runs in a test, so the result of the run before must
        // not be taken for this one's.
        setResult(0);
        show();
        if (script)
            script(*this);
        // A script may have pressed OK already. Once that closed the dialog, a second OK here
        // would accept the same row twice.
        if (isVisible() && pressOk)
            btnOKClick();
        // Still open after OK means that OK was refused. A user would be left to correct the
        // input; here the run ends as cancelled, so the test goes on instead of waiting.
        if (isVisible()) {
            hide();
            return mrCancel;
        }
        return result();
    }
    // The row being edited, valid once dsMainEdit has a data set. Setting a field here goes past
    // the edits, so tests about typing use the edits or call the handler as well.
    DataSet &row() { return *dsMainEdit->dataSet(); }
};

} // namespace

// Adds the frame, its scripted dialog and a recorder of message boxes to the base fixture, which
// supplies the database and the sample contacts.
class ContactFrameTest : public ContactSectionTest
{
protected:
    void SetUp() override
    {
        ContactSectionTest::SetUp();
        // The reply is read when a box comes up, not now, so a test can change answer between two
        // actions. The texts pile up in boxes until a test clears them, which lets a test check
        // that nothing else was asked.
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return answer;
        });
    }

    // The section as the main window makes it, its first list built.
    void makeFrame()
    {
        // An earlier frame of the process left its group as the one to start on.
        WriteRegistryInteger(u"Contacts"_s, u"StartGroupID"_s, 0);
        frame = std::make_unique<TfmContact>(nullptr);
        frame->resize(1000, 700);
        dialog = std::make_unique<ScriptedContactEdit>(db());
        // The look for similar contacts is answered at once with true, so saving needs no further
        // dialog.
        dialog->CheckSimilar = [](QDialog *, const QString &, const QStringList &, const QString &,
                                  const QString &) { return true; };
        // The dialog edits the list's own data set, not a copy. That is why a test can read the
        // new contact's id from main.cdContact after AddRecord.
        dialog->dsMainEdit->setDataSet(main.cdContact);
        frame->EditDialog = dialog.get();
        // Passed as a function because the flag changes from one run of the dialog to the next.
        frame->DialogFilledFromCompany = [this] { return dialog->FilledFromCompany; };
        // No chart is drawn. The condition and its parameters are kept, so that a test can run
        // them as a query.
        frame->BuildChart = [this](QWidget *, const QString &where, const morvane::db::Params &params) {
            chartWhere = where;
            chartParams = params;
        };
        // The list is built for the current group, so the groups are opened first and the refresh
        // comes last, after Suspended is cleared.
        frame->OpenGroups();
        frame->Suspended = false;
        frame->RefreshContactList();
    }

    // Returns a set, so the order of the rows does not matter, and a contact listed twice would
    // not show: rows 10, 11, 10 equal {10, 11}.
    Ids listed()
    {
        Ids out;
        DataSet &list = *main.cdContact;
        for (int row = 0; row < list.rowCount(); ++row)
            out.insert(list.valueAt(row, list.field(u"id"_s).index()).toLongLong());
        return out;
    }

    // A failed assertion here ends only this helper. The test goes on with the group it had, so
    // later expectations may fail too.
    void selectGroup(qint64 id)
    {
        ASSERT_TRUE(frame->tlGroups->locate(id));
        frame->RefreshContactList();
    }

    // Selects exactly these contacts. An id missing from the list is passed over in the loop and
    // then caught by the count at the end, as would be an id given twice: {10, 10} asks for two
    // rows and selects one.
    void selectContacts(const QList<qint64> &contacts)
    {
        QItemSelectionModel *selection = frame->grdData->view()->selectionModel();
        // The Select flag adds to what is selected. Without clearing, {10, 14} followed by {1, 11}
        // would leave four rows selected.
        selection->clearSelection();
        DataSet &list = *main.cdContact;
        for (int row = 0; row < list.rowCount(); ++row) {
            if (contacts.contains(list.valueAt(row, list.field(u"id"_s).index()).toLongLong()))
                selection->select(frame->grdData->indexOfSourceRow(row),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        ASSERT_EQ(frame->grdData->selectedCount(), contacts.size());
    }

    // The frame keeps a plain pointer to the dialog and callbacks that use it; both objects are
    // owned here. Members go in reverse order, so the dialog is destroyed before the frame, and
    // the frame's destructor must not touch it.
    std::unique_ptr<TfmContact> frame;
    std::unique_ptr<ScriptedContactEdit> dialog;
    // Given to every message box. With the default, a question about adding a contact to the group
    // puts it there; tests about refusal set mrNo.
    int answer = mrYes;
    QString chartWhere;
    morvane::db::Params chartParams;
};

// Group 2 narrows the list to one contact and group 1 brings back the rest. Contact 11 is then
// made current, to be found again after the trip to the statistics page.
TEST_F(ContactFrameTest, GroupsListAndBackFromStatisticsOnPreviousContact)
{
    makeFrame();
    EXPECT_EQ(listed(), (Ids{2, 10, 11, 13}));
    selectGroup(2);
    EXPECT_EQ(listed(), (Ids{10}));
    selectGroup(1);
    ASSERT_TRUE(frame->grdData->locate(11));

    // Changing the page closes the list, so the statistics cannot lean on its rows and must carry
    // the choice of contacts in their own condition.
    frame->pcMain->SetActivePage(frame->tsStatistics);
    EXPECT_FALSE(main.cdContact->isActive());
    EXPECT_TRUE(chartWhere.startsWith(u"WHERE ( xr_Contact.id in"_s));
    EXPECT_EQ(chartParams.value(u"Contact_id"_s).toInt(), 2);
    // Running the chart's condition as a query shows that it is valid with its parameters and
    // picks the same four contacts as the list.
    EXPECT_EQ(ids(u"SELECT xr_Contact.id FROM xr_Contact "_s + chartWhere, chartParams),
              (Ids{2, 10, 11, 13}));

    // The list is opened anew here, so standing on 11 means that the contact was remembered and
    // located again.
    frame->pcMain->SetActivePage(frame->tsMain);
    ASSERT_TRUE(main.cdContact->isActive());
    EXPECT_EQ(main.cdContact->field(u"id"_s).asLargeInt(), 11);
}

TEST_F(ContactFrameTest, ListColumnsAreHeadedWithTheDialogsCaptions)
{
    auto &translator = morvane::i18n::translator();
    ASSERT_TRUE(translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s));
    // Set before the frame is made, so that the list gets its headings in English.
    translator.setLanguage(morvane::i18n::Language::English);
    makeFrame();
    const std::pair<const char16_t *, QString> cases[] = {{u"Sex", u"Gender"_s},
                                                          {u"CompanyName", u"Company"_s},
                                                          {u"ManagerName", u"Responsible"_s},
                                                          {u"Phone2", u"Phone 2"_s},
                                                          {u"Phone3Name", u"Phone type 3"_s},
                                                          {u"EMailAddress2", u"E-mail 2"_s},
                                                          {u"isWorker", u"Employee/user"_s},
                                                          {u"EditDate", u"Modified"_s}};
    for (const auto &[field, heading] : cases)
        EXPECT_EQ(main.cdContact->field(QString::fromUtf16(field)).displayLabel(), heading)
            << QString::fromUtf16(field).toStdString();
    // Keys and the list's own flags are no columns, so the column chooser offers none of them.
    const QAbstractItemModel *model = frame->grdData->view()->model();
    // The headings as the view shows them, in column order, rather than the fields of the data
    // set.
    QStringList offered;
    for (int column = 0; column < model->columnCount(); ++column)
        offered << model->headerData(column, Qt::Horizontal).toString();
    // A field without a caption would be headed by its raw name, in whatever letter case. isWorker
    // is in this row for that reason: it is a column, but must appear as "Employee/user".
    for (const QString &raw : {u"id"_s, u"Company_id"_s, u"Department_id"_s, u"IsAdmin"_s, u"isWorker"_s})
        EXPECT_FALSE(offered.contains(raw, Qt::CaseInsensitive)) << raw.toStdString();
    EXPECT_EQ(offered.size(), 29) << "the columns of the list but its id";
    EXPECT_EQ(offered.first(), u"Contact"_s);
    // A worker's flag reads "Yes".
    ASSERT_TRUE(frame->grdData->locate(13));
    // The cell is asked of the view's model because the word is made for display. The data set's
    // row has to be translated to the view's row first.
    const QModelIndex worker = frame->grdData->indexOfSourceRow(main.cdContact->currentRow(),
                                                                frame->grdData->columnOfField(u"isWorker"_s));
    EXPECT_EQ(worker.data().toString(), u"Yes"_s);
    ASSERT_TRUE(frame->grdData->locate(10));
    EXPECT_EQ(
        frame->grdData->indexOfSourceRow(main.cdContact->currentRow(), worker.column()).data().toString(),
        u"No"_s);
}

TEST_F(ContactFrameTest, ContactsDraggedWithTheMouseOntoAGroupBecomeMembers)
{
    makeFrame();
    // Cell rectangles and mouse events need a laid out, visible window.
    frame->show();
    QTreeView *list = frame->grdData->view();
    QTreeView *groups = frame->tlGroups->view();
    // A node under a collapsed parent has no visible rectangle to drop on.
    groups->expandAll();
    // Finds the middle of the contact's Name cell in viewport coordinates. It is worked out anew
    // for each drag, since a drop may rebuild the list. A contact not listed gives (0, 0), and the
    // drag would then start at the viewport's corner.
    const auto row = [&](qint64 contact) {
        DataSet &contacts = *main.cdContact;
        for (int r = 0; r < contacts.rowCount(); ++r)
            if (contacts.valueAt(r, contacts.field(u"id"_s).index()).toLongLong() == contact)
                return list
                    ->visualRect(
                        frame->grdData->indexOfSourceRow(r, frame->grdData->columnOfField(u"Name"_s)))
                    .center();
        return QPoint();
    };
    const auto dragContact = [&](qint64 contact, qint64 group) {
        const QModelIndex node =
            frame->tlGroups->nodeOfKey(group).siblingAtColumn(frame->tlGroups->columnOfField(u"Name"_s));
        morvane::test::mouseDrag(list->viewport(), row(contact), groups->viewport(),
                                 groups->visualRect(node).center());
    };
    // Counts rows instead of asking whether one exists, so the repeated drop of 10 onto group 2
    // also proves that no second row was added.
    const auto member = [&](qint64 contact, qint64 group) {
        return count(
            u"SELECT COUNT(*) FROM xr_ContactInGroup WHERE Contact_id = %1 AND Group_ID = %2"_s.arg(contact)
                .arg(group));
    };
    dragContact(11, 4); // her private group takes a contact she only reads
    EXPECT_EQ(member(11, 4), 1);
    dragContact(13, 2); // a worker: only an administrator puts him into a shared group
    EXPECT_EQ(member(13, 2), 0);
    // boxes was not cleared before, so this also shows that the first drag, onto the private
    // group, asked nothing.
    EXPECT_EQ(boxes, QStringList{u"Only an administrator can put employees into shared groups."_s});
    dragContact(10, 2); // already there
    EXPECT_EQ(member(10, 2), 1);
    dragContact(10, 3); // a dynamic group takes no rows
    EXPECT_EQ(member(10, 3), 0);
}

TEST_F(ContactFrameTest, OnlyWithFilterKeepsTheListClosed)
{
    makeFrame();
    // Says that the filter-only mode is on while no filter is set, so the refresh has to leave the
    // list closed instead of loading the whole group.
    frame->OnlyWithFilter = [] { return true; };
    frame->RefreshForced = true;
    selectGroup(2);
    EXPECT_FALSE(main.cdContact->isActive());
    // The frame is never shown in this test, so isVisible would be false either way. isHidden
    // tells whether the label itself was hidden.
    EXPECT_FALSE(frame->lblMessage->isHidden());
    EXPECT_EQ(frame->lblMessage->text(),
              u"Data is shown only with a filter. Set a filter and press Apply."_s);
}

TEST_F(ContactFrameTest, ActionButtonsFollowTheRowsAndTheMailStore)
{
    makeFrame();
    // The order is note, e-mail, e-mail to all, task, and the expected vectors below follow it.
    const auto states = [this] {
        return std::vector<bool>{frame->btnCreateNote->isEnabled(), frame->btnSendEmail->isEnabled(),
                                 frame->btnSendEmailToAll->isEnabled(), frame->btnCreateTask->isEnabled()};
    };
    ASSERT_FALSE(main.cdContact->isEmpty());
    frame->UpdateButtons();
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false, false})); // no mail store
    // Having a Compose function is what makes mail available. This one sends nothing;
    // UpdateButtons has to be called again for the buttons to notice it.
    frame->Mail.Compose = [](const QString &, const QMap<QString, QString> &, int, bool) {};
    frame->UpdateButtons();
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, false}));
    // An empty list leaves nothing to write to.
    frame->OnlyWithFilter = [] { return true; };
    frame->RefreshForced = true;
    selectGroup(2);
    frame->UpdateButtons();
    // Compose is still set, so the two mail buttons go off for lack of rows alone.
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(ContactFrameTest, WriteRightFollowsTheRowAfterEveryRefresh)
{
    makeFrame();
    // Forces the refresh, because the group asked for may be the one already shown.
    const auto refreshOn = [this](qint64 group) {
        frame->RefreshForced = true;
        selectGroup(group);
    };
    ASSERT_TRUE(frame->grdData->locate(11)); // read through her group only
    EXPECT_FALSE(frame->CanWrite);
    // The refresh loads the rows again and returns to contact 11. CanWrite must end up describing
    // 11, not a row the data set stood on in between.
    refreshOn(1);
    EXPECT_EQ(main.cdContact->field(u"id"_s).asLargeInt(), 11);
    EXPECT_FALSE(frame->CanWrite);
    ASSERT_TRUE(frame->grdData->locate(10));
    EXPECT_TRUE(frame->CanWrite);
    // Group 2 holds only contact 10, so here the right has to be true after the reload, the
    // opposite of the case above.
    refreshOn(2);
    EXPECT_EQ(main.cdContact->field(u"id"_s).asLargeInt(), 10);
    EXPECT_TRUE(frame->CanWrite);
    // The statistics page closes the list: nothing to write to.
    frame->pcMain->SetActivePage(frame->tsStatistics);
    EXPECT_FALSE(main.cdContact->isActive());
    // The last row was writable, so a value merely left over from it would still be true.
    EXPECT_FALSE(frame->CanWrite);
    frame->pcMain->SetActivePage(frame->tsMain);
    EXPECT_TRUE(frame->CanWrite);
    // A grant taken away meanwhile counts at the next refresh.
    db().exec(u"UPDATE xr_admContactRight SET CanWrite = 0 WHERE Subj_id = 10"_s);
    // CanWrite is a stored value: the UPDATE alone does not change it, and the refresh has to read
    // the right again.
    refreshOn(2);
    EXPECT_FALSE(frame->CanWrite);
}

TEST_F(ContactFrameTest, DeleteRefusedWithSpecialOrCurrentUserAmongRows)
{
    // IsAdmin 2 marks the special user. It is written before the list is loaded, so that the row
    // carries it.
    db().exec(u"UPDATE xr_Contact SET IsAdmin = 2 WHERE id = 14"_s);
    beAdministrator();
    makeFrame();
    const qint64 before = count(u"SELECT count(*) FROM xr_Contact"_s);

    // Contact 10 could be deleted on its own. One forbidden row refuses the whole selection, and
    // the unchanged count below proves that nothing was deleted in part.
    selectContacts({10, 14});
    EXPECT_FALSE(frame->DeleteRecord());
    // After beAdministrator the logged-in user is contact 1.
    selectContacts({1, 11});
    EXPECT_FALSE(frame->DeleteRecord());
    // Exactly one text for each attempt: the refusal comes without a question about deleting
    // before it.
    EXPECT_EQ(boxes, (QStringList{u"The special user, the system administrator, cannot be deleted."_s,
                                  u"You cannot delete the user you are logged in as."_s}));
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Contact"_s), before);

    selectContacts({11, 13});
    EXPECT_TRUE(frame->DeleteRecord());
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Contact WHERE id IN (11, 13)"_s), 0);
}

TEST_F(ContactFrameTest, AddAsksForTheGroupAndWritesPhoneRows)
{
    beAdministrator();
    makeFrame();
    // A new contact is not yet a member of the selected group, which is what brings up the
    // question after the save.
    selectGroup(2);
    dialog->script = [](ScriptedContactEdit &d) {
        d.row().field(u"Name"_s).setValue(u"Fiona"_s);
        d.row().field(u"Phone2"_s).setValue(u"+7 (495) 111-22-33"_s);
    };
    ASSERT_TRUE(frame->AddRecord());
    const qint64 id = main.cdContact->field(u"id"_s).asLargeInt();
    EXPECT_EQ(boxes, (QStringList{
                         u"Contact \"Fiona\" is not a member of group \"Shared\". Add it to the group?"_s}));
    EXPECT_EQ(ids(u"SELECT Group_ID FROM xr_ContactInGroup WHERE Contact_id = :c"_s, {{u"c"_s, id}}),
              (Ids{2}));
    const auto phones = db().query(
        u"SELECT Phone, OptimizedPhone FROM xr_ContactPhone WHERE Contact_id = :c"_s, {{u"c"_s, id}});
    // Only Phone2 was filled, so the empty phone fields must produce no rows.
    ASSERT_EQ(phones.rows.size(), 1u);
    EXPECT_EQ(phones.rows[0][0].toString(), u"+7 (495) 111-22-33"_s);
    // The search form keeps the digits only: "+7 (495) 111-22-33" gives 7, 495, 111, 22, 33,
    // joined to 74951112233.
    EXPECT_EQ(phones.rows[0][1].toString(), u"74951112233"_s);

    // No: the contact stays out of the group.
    answer = mrNo;
    dialog->script = [](ScriptedContactEdit &d) { d.row().field(u"Name"_s).setValue(u"Gleb"_s); };
    ASSERT_TRUE(frame->AddRecord());
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_ContactInGroup pg, xr_Contact c WHERE c.id = pg.Contact_id "
                    u"AND c.Name = 'Gleb'"_s),
              0);
}

// A field named by the shared settings' contact list is required after the main window read them:
// OK in the contact dialog keeps it open with the message, and nothing is saved until it is filled.
TEST_F(ContactFrameTest, ObligatoryListKeepsTheDialogOpenUntilTheFieldIsFilled)
{
    beAdministrator();
    // Field names stand between # signs and match whatever their letter case: emailaddress1 means
    // EMailAddress1. The row must exist before LoadSystemSettings reads it.
    db().exec(u"INSERT INTO xr_SysInfo (Code, FieldDataType, StringValue) "
              u"VALUES ('ObligatoryContactFields', 1, '#NAME#emailaddress1#')"_s);
    TdmAddInfo addInfo{connection, modify};
    dmAddInfo = &addInfo;
    // The global pointer must not outlive addInfo, even if the test leaves early. The guard is
    // declared after addInfo and before the window, so the window goes first, then the pointer is
    // cleared, then addInfo is destroyed.
    const auto forget = qScopeGuard([] { dmAddInfo = nullptr; });
    QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
    TfrmMain window(nullptr, folder);
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
    window.LoadSystemSettings();
    makeFrame();
    answer = mrNo; // not into the group
    // In the first pass the e-mail stays empty: OK is refused in the script and again in exec, so
    // AddRecord returns false. In the second the script's OK is refused, the e-mail is typed, and
    // the OK in exec saves.
    for (const bool fillIn : {false, true}) {
        SCOPED_TRACE(fillIn);
        bool refusedOpen = false;
        dialog->script = [&](ScriptedContactEdit &d) {
            // Typed as keys, so the text takes the way from the edit to the row that a user's
            // typing takes.
            QTest::keyClicks(d.edtName, u"Fiona"_s);
            d.btnOKClick();
            refusedOpen = d.isVisible();
            if (fillIn)
                QTest::keyClicks(d.edtEmail1, u"fiona@x.ru"_s);
        };
        boxes.clear();
        EXPECT_EQ(frame->AddRecord(), fillIn);
        EXPECT_TRUE(refusedOpen);
        // Only the first box is compared, because others follow: a second refusal in one pass, the
        // group question in the other. value(0) gives an empty text if there was no box at all.
        EXPECT_EQ(boxes.value(0), u"Please fill in the field \"E-mail 1\"."_s)
            << boxes.join(u'|').toStdString();
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Contact WHERE Name = 'Fiona'"_s), fillIn ? 1 : 0);
    }
}

// The group question comes after the save is committed, so a refused phone row leaves nothing:
// neither the contact, nor its rights, its additional value or its other phone rows.
TEST_F(ContactFrameTest, APhoneRowThatCannotBeWrittenUndoesTheWholeSave)
{
    // The trigger refuses one number only, so other phone rows can be written before the save
    // fails. The additional type with id 1 is the one that SetValues fills below.
    db().execScript(uR"(
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos) VALUES (1, 'note', 2, 'Note', 1, 1, 1, 1);
CREATE TRIGGER refuse_phone BEFORE INSERT ON xr_ContactPhone WHEN NEW.Phone = '666'
BEGIN SELECT RAISE(ABORT, 'phone refused'); END;
)"_s);
    makeFrame();
    selectGroup(4); // Uma's own static group: the membership question follows the save
    const auto rows = [this](const QString &table) { return count(u"SELECT COUNT(*) FROM "_s + table); };
    // Contacts and rights exist beforehand, so they are compared with these counts. Additional
    // values and phone rows start empty and are compared with 0.
    const qint64 contacts = rows(u"xr_Contact"_s), rights = rows(u"xr_admContactRight"_s);
    dialog->script = [](ScriptedContactEdit &d) {
        d.row().field(u"Name"_s).setValue(u"Fiona"_s);
        // This number passes the trigger. If the save were not one transaction, its row could stay
        // behind.
        d.row().field(u"Phone1"_s).setValue(u"555"_s);
        d.row().field(u"Phone2"_s).setValue(u"666"_s);
        d.AddInfo->SetValues({{1, u"vip"_s}});
    };
    EXPECT_THROW(frame->AddRecord(), std::exception);
    EXPECT_EQ(rows(u"xr_Contact"_s), contacts);
    EXPECT_EQ(rows(u"xr_admContactRight"_s), rights);
    EXPECT_EQ(rows(u"xr_ContactInfo"_s), 0);
    EXPECT_EQ(rows(u"xr_ContactPhone"_s), 0);
    // The list must drop the unsaved row too, not only the database.
    EXPECT_FALSE(main.cdContact->locate(u"Name"_s, u"Fiona"_s));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    // An edit whose phone is refused keeps the stored contact as it was.
    selectGroup(1);
    ASSERT_TRUE(frame->grdData->locate(10));
    dialog->script = [](ScriptedContactEdit &d) {
        d.row().field(u"Dear"_s).setValue(u"Annie"_s);
        d.row().field(u"Phone3"_s).setValue(u"666"_s);
        d.AddInfo->SetValues({{1, u"gold"_s}});
    };
    EXPECT_THROW(frame->EditRecord(), std::exception);
    // Both fields are joined into one text with nulls read as empty, so a lone "|" means that
    // neither Annie nor 666 was stored.
    EXPECT_EQ(db().scalar(u"SELECT COALESCE(Dear, '') || '|' || COALESCE(Phone3, '') FROM xr_Contact "
                          u"WHERE id = 10"_s)
                  .toString(),
              u"|"_s);
    EXPECT_EQ(rows(u"xr_ContactInfo"_s), 0);

    // Once the phone is accepted the same save goes through whole, and only then is asked about.
    db().exec(u"DROP TRIGGER refuse_phone"_s);
    selectGroup(4);
    answer = mrNo;
    dialog->script = [](ScriptedContactEdit &d) {
        d.row().field(u"Name"_s).setValue(u"Fiona"_s);
        d.row().field(u"Phone2"_s).setValue(u"666"_s);
        d.AddInfo->SetValues({{1, u"vip"_s}});
    };
    ASSERT_TRUE(frame->AddRecord());
    const qint64 id = main.cdContact->field(u"id"_s).asLargeInt();
    EXPECT_EQ(rows(u"xr_Contact"_s), contacts + 1);
    EXPECT_EQ(db().scalar(u"SELECT Phone FROM xr_ContactPhone WHERE Contact_id = :c"_s, {{u"c"_s, id}}),
              QVariant(u"666"_s));
    EXPECT_EQ(db().scalar(u"SELECT StringValue FROM xr_ContactInfo WHERE Subj_id = :c"_s, {{u"c"_s, id}}),
              QVariant(u"vip"_s));
    EXPECT_EQ(boxes.size(), 1); // the group question
}

TEST_F(ContactFrameTest, CompanyPhonesOnlyAfterACompanyFillNeverOnCopy)
{
    // The two sources differ on purpose: 222 is only in the company's own columns, 333 only among
    // its phone rows, and 111 in both. The result therefore tells where each number came from.
    db().execScript(
        u"INSERT INTO xr_Company (id, Name, Phone1, Phone2, Phone3, EMailAddress) VALUES "
        u"(5, 'Acme', '111', '222', NULL, 'info@acme.ru');"
        u"INSERT INTO xr_CompanyPhone (Phone, OptimizedPhone, Company_id) VALUES ('111', '111', 5), "
        u"('333', '333', 5);"_s);
    beAdministrator();
    makeFrame();
    // Returns a sorted list and not a set, so a number written twice would be seen.
    const auto phonesOf = [this](qint64 id) {
        QStringList out;
        for (const auto &r :
             db().query(u"SELECT Phone FROM xr_ContactPhone WHERE Contact_id = :c ORDER BY Phone"_s,
                        {{u"c"_s, id}})
                 .rows)
            out << r[0].toString();
        return out;
    };

    // Company set without the fill: only the contact's own phones.
    dialog->script = [](ScriptedContactEdit &d) {
        d.row().field(u"Name"_s).setValue(u"Plain"_s);
        d.row().field(u"Company_id"_s).setValue(5);
        d.row().field(u"Phone1"_s).setValue(u"999"_s);
    };
    ASSERT_TRUE(frame->AddRecord());
    EXPECT_EQ(phonesOf(main.cdContact->field(u"id"_s).asLargeInt()), (QStringList{u"999"_s}));

    // Filled from the company: its rows the contact lacks come too, once.
    dialog->script = [](ScriptedContactEdit &d) {
        d.row().field(u"Name"_s).setValue(u"Filled"_s);
        // The fill puts 111 and 222 into the contact's phone fields, and the save writes a row for
        // each. Of the company's rows, 111 is already there and is skipped, and 333 is added.
        d.FillFromCompany(5);
    };
    ASSERT_TRUE(frame->AddRecord());
    const qint64 filled = main.cdContact->field(u"id"_s).asLargeInt();
    EXPECT_EQ(phonesOf(filled), (QStringList{u"111"_s, u"222"_s, u"333"_s}));

    // A copy of the filled contact, filled again in the dialog: no company rows.
    dialog->script = [](ScriptedContactEdit &d) {
        d.row().field(u"Name"_s).setValue(u"Copied"_s);
        d.FillFromCompany(5);
    };
    // Copies the contact just added, which is still current. The fill raises its flag again, but
    // on a copy the company's rows are left out: 111 and 222 come from the contact's own fields,
    // and 333 is missing.
    ASSERT_TRUE(frame->CopyRecord());
    EXPECT_EQ(phonesOf(main.cdContact->field(u"id"_s).asLargeInt()), (QStringList{u"111"_s, u"222"_s}));
}

TEST_F(ContactFrameTest, CompanyFillOverwritesFirstThreePhonesKeepsFourthAndSecondMail)
{
    // Phone2 and Phone3 are left null to show that the fill also clears: a, b, c, d must become
    // 111, empty, empty, d.
    db().exec(u"INSERT INTO xr_Company (id, Name, Phone1, Phone2, Phone3, EMailAddress, Address, PostCode) "
              u"VALUES (5, 'Acme', '111', NULL, NULL, 'info@acme.ru', 'Main st 1', '101000')"_s);
    db().exec(u"UPDATE xr_Contact SET Phone1 = 'a', Phone2 = 'b', Phone3 = 'c', Phone4 = 'd', "
              u"EMailAddress2 = 'own@x.ru' WHERE id = 10"_s);
    beAdministrator();
    makeFrame();
    ASSERT_TRUE(frame->grdData->locate(10));
    // Declines the question asked by the fill. The dialog is still accepted, so EditRecord returns
    // true while the contact keeps its own phones.
    answer = mrNo;
    dialog->script = [](ScriptedContactEdit &d) { d.FillFromCompany(5); };
    ASSERT_TRUE(frame->EditRecord());
    EXPECT_FALSE(dialog->FilledFromCompany);
    EXPECT_EQ(main.cdContact->field(u"Phone1"_s).asString(), u"a"_s);

    answer = mrYes;
    ASSERT_TRUE(frame->EditRecord());
    EXPECT_TRUE(dialog->FilledFromCompany);
    const auto row =
        db().query(u"SELECT Phone1, Phone2, Phone3, Phone4, EMailAddress1, EMailAddress2, Address, "
                   u"PostCode, Company_id FROM xr_Contact WHERE id = 10"_s)
            .rows.at(0);
    EXPECT_EQ(row[0].toString(), u"111"_s);
    // A cleared phone may be stored as null or as an empty text; both count as cleared.
    EXPECT_TRUE(row[1].isNull() || row[1].toString().isEmpty());
    EXPECT_TRUE(row[2].isNull() || row[2].toString().isEmpty());
    EXPECT_EQ(row[3].toString(), u"d"_s);
    EXPECT_EQ(row[4].toString(), u"info@acme.ru"_s);
    EXPECT_EQ(row[5].toString(), u"own@x.ru"_s);
    EXPECT_EQ(row[6].toString(), u"Main st 1"_s);
    EXPECT_EQ(row[7].toString(), u"101000"_s);
    EXPECT_EQ(row[8].toLongLong(), 5);
}

TEST_F(ContactFrameTest, DearAndFullPositionFollow)
{
    beAdministrator();
    makeFrame();
    QString dear, dearAfterOwn;
    dialog->script = [&](ScriptedContactEdit &d) {
        d.row().field(u"Name"_s).setValue(u"Ivan"_s);
        d.edtName->setText(u"Ivan Petrov"_s);
        // setText does not emit textEdited, so the handler for a typed name is called by hand.
        d.NameEdited(u"Ivan Petrov"_s);
        dear = d.row().field(u"Dear"_s).asString();
        // Stands for the user typing a salutation of his own. From then on the name no longer
        // overwrites it, which the next NameEdited puts to the test.
        emit d.edtDear->textEdited(u"Vanya"_s);
        d.row().field(u"Dear"_s).setValue(u"Vanya"_s);
        d.NameEdited(u"Ivan P."_s);
        dearAfterOwn = d.row().field(u"Dear"_s).asString();
    };
    ASSERT_TRUE(frame->AddRecord());
    EXPECT_EQ(dear, u"Ivan Petrov"_s);
    EXPECT_EQ(dearAfterOwn, u"Vanya"_s);

    // An existing contact whose salutation is its name keeps them together; another does not.
    db().exec(u"UPDATE xr_Contact SET Dear = Name WHERE id = 10"_s);
    // The salutation was changed directly in the database, so the list has to read it again before
    // the dialog opens on the row.
    frame->RefreshKeepPosition();
    // Both start with the opposite of what is expected, so a script that never runs fails the
    // test.
    bool follows10 = false, follows11 = true;
    ASSERT_TRUE(frame->grdData->locate(10));
    dialog->script = [&](ScriptedContactEdit &d) { follows10 = d.DearFollowsName; };
    frame->EditRecord();
    ASSERT_TRUE(frame->grdData->locate(11));
    main.cdContact->edit();
    main.cdContact->field(u"Dear"_s).setValue(u"Bob"_s);
    main.cdContact->post();
    dialog->script = [&](ScriptedContactEdit &d) { follows11 = d.DearFollowsName; };
    frame->EditRecord();
    EXPECT_TRUE(follows10);
    EXPECT_FALSE(follows11);
}

namespace {

// One way through the dialog: whose row is edited, whether the user properties are opened, what is
// typed there and how they are closed, then which password must match afterwards and which must
// not.
struct PasswordCase
{
    const char *name;
    qint64 contact;
    bool openProperties;
    // An empty password means that the boxes are not touched at all, which differs from typing an
    // empty text.
    QString password, confirmation;
    // Has no effect when the properties are not opened.
    bool propertiesOk;
    // What the login accepts afterwards.
    QString accepted;
    // Empty where the old password stays valid and there is no other one to test.
    QString refused;
};

} // namespace

TEST_F(ContactFrameTest, PasswordKeptChangedOrCancelled)
{
    db().exec(u"UPDATE xr_Contact SET Passwd = :p WHERE id IN (2, 14)"_s, {{u"p"_s, PasswordCopy(u"old"_s)}});
    db().exec(u"UPDATE xr_Contact SET IsAdmin = 2 WHERE id = 14"_s);
    const PasswordCase cases[] = {
        {"untouched", 2, false, {}, {}, false, u"old"_s, u""_s},
        {"properties opened, boxes left empty", 2, true, {}, {}, true, u"old"_s, u""_s},
        {"changed", 2, true, u"n3w"_s, u"n3w"_s, true, u"n3w"_s, u"old"_s},
        {"cancelled", 2, true, u"n3w"_s, u"n3w"_s, false, u"old"_s, u"n3w"_s},
        {"old placeholder text is a real password", 2, true, u"5820193746"_s, u"5820193746"_s, true,
         u"5820193746"_s, u"old"_s},
        {"special user", 14, true, u"root!"_s, u"root!"_s, true, u"root!"_s, u"old"_s},
    };
    beAdministrator();
    makeFrame();
    for (const PasswordCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases change the same contact, so each starts again from the password "old".
        db().exec(u"UPDATE xr_Contact SET Passwd = :p WHERE id = :id"_s,
                  {{u"p"_s, PasswordCopy(u"old"_s)}, {u"id"_s, c.contact}});
        ASSERT_TRUE(frame->grdData->locate(c.contact));
        // Stays true when the properties are never opened, which is what the first case expects of
        // contact 2.
        bool flagsEnabled = true;
        // Takes the place of the modal run of the properties window: it fills the boxes and
        // returns the code with which the user would have closed it.
        dialog->ShowUserProperty = [&](TfrmUserProperty &p) {
            p.show();
            flagsEnabled = p.chWorker->isEnabled();
            if (!c.password.isEmpty()) {
                p.edtPassword->setText(c.password);
                // The signal is sent by hand because setText does not send it. Without it the
                // window would see no typing.
                emit p.edtPassword->textEdited(c.password);
                p.edtPassword2->setText(c.confirmation);
            }
            p.hide();
            return c.propertiesOk ? int(mrOk) : int(mrCancel);
        };
        bool supervisor = false;
        dialog->script = [&](ScriptedContactEdit &d) {
            // Read inside the script, because a panel counts as visible only while its dialog is
            // shown.
            supervisor = d.pnlSupervisor->isVisible();
            if (c.openProperties)
                d.UserPropertiesClick();
        };
        ASSERT_TRUE(frame->EditRecord());
        // Read from the database and not from the list, so the check covers what was really saved.
        const QVariant stored =
            db().scalar(u"SELECT Passwd FROM xr_Contact WHERE id = :id"_s, {{u"id"_s, c.contact}});
        EXPECT_TRUE(PasswordMatches(c.accepted, stored));
        if (!c.refused.isEmpty()) {
            EXPECT_FALSE(PasswordMatches(c.refused, stored));
        }
        // The special user's worker flag is locked and only his row shows the supervisor panel;
        // contact 2 must give the reverse in both.
        EXPECT_EQ(flagsEnabled, c.contact != 14);
        EXPECT_EQ(supervisor, c.contact == 14);
    }
}

TEST_F(ContactFrameTest, PasswordConfirmationMustMatch)
{
    TfrmUserProperty properties;
    properties.edtPassword->setText(u"one"_s);
    properties.edtPassword2->setText(u"two"_s);
    // The handler compares the two boxes itself, so neither the frame nor a shown window is
    // needed.
    properties.btnOKClick();
    EXPECT_EQ(boxes, (QStringList{u"The password and its confirmation differ."_s}));
}
TEST_F(ContactFrameTest, ANewContactIsTypedFromItsName)
{
    beAdministrator();
    makeFrame();
    QWidget *focused = nullptr;
    dialog->script = [&](ScriptedContactEdit &d) {
        // The focus widget is null until the window is active, and activation arrives as an event,
        // so events are processed before it is read.
        d.activateWindow();
        QApplication::processEvents();
        focused = QApplication::focusWidget();
        // Filled only after the focus was read, so the check sees the dialog as it opens.
        d.row().field(u"Name"_s).setValue(u"Fiona"_s);
    };
    ASSERT_TRUE(frame->AddRecord());
    EXPECT_EQ(focused, dialog->edtName) << (focused ? focused->objectName().toStdString() : "nothing");
}

// Made in Russian, the section with every detail tab visited and its dialog read English after the
// switch and Russian again after the switch back.
TEST_F(ContactFrameTest, EveryTabFollowsASwitchOfLanguageAndBack)
{
    auto &translator = morvane::i18n::translator();
    QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
    translator.setLanguage(morvane::i18n::Language::Russian);
    // The main window gives the grids their own texts in the interface language.
    TfrmMain mainWindow(nullptr, folder);
    makeFrame();
    ASSERT_TRUE(frame->grdData->locate(10));
    // Each tab is opened once before the switch, so that controls made on a first visit exist and
    // are checked too.
    for (int i = 0; i < frame->pcDetails->GetTabCount(); ++i) {
        frame->pcDetails->SetTabIndex(i);
        QApplication::processEvents();
    }
    for (QWidget *window : std::initializer_list<QWidget *>{frame.get(), dialog.get()}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const morvane::test::LanguageSwitch result = morvane::test::switchToEnglishAndBack(window);
        EXPECT_TRUE(result.leftovers.isEmpty()) << result.leftovers.join(u'\n').toStdString();
        // Guards against an empty pass: without any English text found, the lack of leftovers
        // would prove nothing.
        EXPECT_FALSE(result.english.isEmpty());
    }
    // The translator is shared by the whole process, so the language is set back for the tests
    // that follow.
    translator.setLanguage(morvane::i18n::Language::English);
}

// The side panel is wide enough for every caption of its actions, filter and reports, in the
// language it starts in and after a switch to the other.
TEST_F(ContactFrameTest, SidePanelFitsEveryCaptionInBothLanguages)
{
    auto &translator = morvane::i18n::translator();
    ASSERT_TRUE(translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s));
    translator.setLanguage(morvane::i18n::Language::English);
    // A width stored by an earlier run that is too narrow for the captions.
    WriteRegistryInteger(u"fmContact"_s, TfmBaseTemplate::ActionsAreaWidthValue, 120);
    makeFrame();
    frame->show();
    QApplication::processEvents();
    // Measures again at each call, which lets the wait below poll it until the layout has settled.
    const auto cut = [&] { return morvane::test::cutCaptions(frame->pnlActionsArea); };
    // The first round leaves the language as it is and so checks the start with the narrow stored
    // width; the second checks the widening after a switch.
    for (const auto language : {morvane::i18n::Language::English, morvane::i18n::Language::Russian}) {
        translator.setLanguage(language);
        // The panel widens at once; the scroll areas take their new size from the next layout pass.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cut().isEmpty(); }, 2000))
            << int(language) << ": " << cut().join(u'\n').toStdString();
    }
    // Confirms that the captions really were Russian; otherwise the second round would have
    // measured the English ones again.
    EXPECT_EQ(frame->btnCreateNote->text(), u"Создать заметку"_s);
    translator.setLanguage(morvane::i18n::Language::English);
}
