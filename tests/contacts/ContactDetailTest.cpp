/*
 * Drives the contact frame and its detail tabs against a seeded database, without a user at the
 * screen. The fixture builds a frame with a loaded contact list, and showTab makes a contact
 * current, activates a tab and refreshes it, after which a test reads the data sets, grids and
 * labels. Message boxes are answered by a callback that also records their text, and dialogs, mail
 * and calls are replaced through hooks on the frame. SharedSettings and the default locale are
 * global, so tests that change them put the old values back before they end.
 */
#include "CellText.h"
#include "ContactDates.h"
#include "ContactPersonDict.h"
#include "ContactPersonFrame.h"
#include "ContactSectionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "PlantedValues.h"
#include "RBCalendar.h"
#include "RegistryRoutines.h"
#include "SharedSettings.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using Ids = std::set<qint64>;

// Groups dated events under a key of month * 100 + day, so 12 May gives 5 * 100 + 12 = 512
// whatever the year. Events of one full date share a single date prefix, as with "Hired" and
// "Promoted", while the same day in another year brings its own date, as with 1970 and 1990. A
// note follows its event in brackets and is left out when empty. The double space between entries
// is part of the expected text.
TEST(ContactDayIndex, OneCaptionPerMonthAndDay)
{
    const auto text = [](QDate d) { return d.toString(u"dd.MM.yyyy"_s); };
    const std::vector<TContactDateRow> rows = {
        {QDate(1970, 5, 12), u"Birthday"_s, {}}, {QDate(1990, 5, 12), u"Wedding"_s, u"church"_s},
        {QDate(2000, 3, 1), u"Hired"_s, {}},     {QDate(2000, 3, 1), u"Promoted"_s, u"team lead"_s},
        {QDate(2001, 12, 5), u"Moved"_s, {}},
    };
    const TContactDayIndex index = BuildContactDayIndex(rows, text);
    EXPECT_EQ(index, (TContactDayIndex{{301, u"01.03.2000: Hired;  Promoted (team lead); "_s},
                                       {512, u"12.05.1970: Birthday;  12.05.1990: Wedding (church); "_s},
                                       {1205, u"05.12.2001: Moved; "_s}}));
    EXPECT_EQ(ContactDayKey(QDate(2026, 5, 12)), 512);
    EXPECT_TRUE(BuildContactDayIndex({}, text).empty());
}

namespace {

// Stands in for the date dialog without waiting for input: exec() shows the window, lets the
// script fill the edited row, presses OK and returns at once. The outcome is still decided by the
// dialog's own OK handling.
class ScriptedDateEdit : public TfrmContactDateEdit
{
public:
    // Called with the data set behind the dialog before OK is pressed; may be left empty, and then
    // the row goes to OK as the frame prepared it.
    std::function<void(DataSet &)> script;
    int exec() override
    {
        // Clears the result of an earlier run, so that the value returned below comes from this
        // one.
        setResult(0);
        show();
        if (script)
            script(*dsMainEdit->dataSet());
        btnOKClick();
        // A window still open after OK means the entry was not accepted. It is closed here and
        // reported as cancelled, since nobody is there to correct it.
        if (isVisible()) {
            hide();
            return mrCancel;
        }
        return result();
    }
};

} // namespace

// Gives each test a fresh frame with its contact list loaded, working on two dates for contact 10,
// both on 12 May, and one more group membership for that contact. The helpers choose the current
// contact and the selected rows as a user would do by clicking.
class ContactDetailTest : public ContactSectionTest
{
protected:
    void SetUp() override
    {
        ContactSectionTest::SetUp();
        // Every question is answered with yes and its text kept in boxes, so a test can check both
        // that a box appeared and that none did. A test that needs another answer installs its own
        // callback over this one.
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return int(mrYes);
        });
        db().execScript(u"INSERT INTO xr_ContactDateType (id, Name) VALUES (1, 'Birthday'), (2, 'Wedding');"
                        u"INSERT INTO xr_ContactDate (Contact_id, ContactDateType_id, ContactDate) VALUES "
                        u"(10, 1, '1970-05-12 00:00:00'), (10, 2, '1990-05-12 00:00:00');"
                        u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (4, 10);"_s);
        // Written before the frame exists, so that its start steps find 0 here and not a value
        // left in the registry.
        WriteRegistryInteger(u"Contacts"_s, u"StartGroupID"_s, 0);
        frame = std::make_unique<TfmContact>(nullptr);
        frame->resize(1000, 700);
        frame->OpenGroups();
        frame->Suspended = false;
        // The list has to be filled at this point, because showTab looks for its contact among the
        // loaded rows.
        frame->RefreshContactList();
    }

    void TearDown() override
    {
        // The frame goes before the base class tears down what it works on, the reverse of the
        // order in SetUp.
        frame.reset();
        ContactSectionTest::TearDown();
    }

    // The contact must be in the loaded list. A failed ASSERT in here leaves only this helper, so
    // the calling test goes on and also reaches the lines that restore global settings.
    void showTab(TWebTabSheet *tab, qint64 contact)
    {
        ASSERT_TRUE(frame->grdData->locate(contact));
        frame->pcDetails->SetActivePage(tab);
        // Refreshes explicitly, so the tab is loaded for the new contact even when the page was
        // already the active one.
        frame->RefreshDetails();
    }

    // Replaces the selection with the rows whose id is in the list; an empty list just clears it.
    // The ids are those of the grid's own data set, so groups for grdGroup and contacts for
    // grdData. An id that is not loaded is passed over silently.
    void select(morvane::grid::DataGrid *grid, const QList<qint64> &ids)
    {
        QItemSelectionModel *selection = grid->view()->selectionModel();
        selection->clearSelection();
        DataSet &list = *grid->dataSet();
        for (int row = 0; row < list.rowCount(); ++row) {
            // Rows are found by their position in the data set, but the selection belongs to the
            // view, whose order may differ. indexOfSourceRow translates from one to the other.
            if (ids.contains(list.valueAt(row, list.field(u"id"_s).index()).toLongLong()))
                selection->select(grid->indexOfSourceRow(row),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    std::unique_ptr<TfmContact> frame;
};

TEST_F(ContactDetailTest, DatesMarkTheDayAndAClickLocatesTheExactDate)
{
    showTab(frame->tsDateEvent, 10);
    // Both dates of contact 10 fall on 12 May, so they share the one key 512.
    EXPECT_EQ(frame->DayIndex.size(), 1u);
    ASSERT_EQ(frame->DayIndex.count(512), 1u);
    EXPECT_TRUE(frame->DayIndex.at(512).contains(u"Birthday"_s));
    EXPECT_TRUE(frame->DayIndex.at(512).contains(u"Wedding"_s));

    // This data set belongs to the shared data module, and its current row is what a click in the
    // calendar is expected to move.
    DataSet &dates = *main.cdContactDateByPerson;
    frame->calDates->SetSelection(QDate(1990, 5, 12), QDate(1990, 5, 12));
    EXPECT_EQ(dates.field(u"ContactDate"_s).asDateTime().date(), QDate(1990, 5, 12));
    frame->calDates->SetSelection(QDate(1970, 5, 12), QDate(1970, 5, 12));
    EXPECT_EQ(dates.field(u"ContactDate"_s).asDateTime().date(), QDate(1970, 5, 12));
    // The same day of another year marks the calendar but moves no row.
    frame->calDates->SetSelection(QDate(2026, 5, 12), QDate(2026, 5, 12));
    EXPECT_EQ(dates.field(u"ContactDate"_s).asDateTime().date(), QDate(1970, 5, 12));
    // The caption is looked up by month and day only, so 12 May 2026 still shows the events of
    // 1970 and 1990.
    EXPECT_EQ(frame->lblDayCaption->text(), frame->DayIndex.at(512));
}

TEST_F(ContactDetailTest, AddTakesTheSelectedDay)
{
    // The write right and the buttons were worked out for the earlier user, so both are updated
    // after the change of user.
    beAdministrator();
    frame->UpdateWriteRight();
    frame->UpdateButtons();
    showTab(frame->tsDateEvent, 11);
    auto *dialog = new ScriptedDateEdit;
    // Only the type is filled in. The date must come from the day selected in the calendar, which
    // is what the count below proves.
    dialog->script = [](DataSet &row) { row.field(u"ContactDateType_id"_s).setValue(2); };
    frame->DateDialog = dialog;
    frame->calDates->SetSelection(QDate(2001, 2, 3), QDate(2001, 2, 3));
    frame->AddDate();
    EXPECT_EQ(
        count(
            u"SELECT count(*) FROM xr_ContactDate WHERE Contact_id = 11 AND ContactDate LIKE '2001-02-03%'"_s),
        1);
    // The new date is in the index without another refresh by the test: 3 February gives 2 * 100 +
    // 3 = 203.
    EXPECT_EQ(frame->DayIndex.count(203), 1u);
    delete dialog;
    // The test owns the dialog, so the frame's pointer is cleared before TearDown destroys the
    // frame.
    frame->DateDialog = nullptr;
}

TEST_F(ContactDetailTest, TwoSelectedGroupsRemovedAndTheDeleteKeyKeepsTheContact)
{
    // Uma may write Anna (10): she leaves the shared group 2 and Uma's own group 4.
    db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (3, 10)"_s);
    frame->UpdateWriteRight();
    showTab(frame->tsGroup, 10);
    // Group 2 comes from the base data, 4 from SetUp and 3 from the insert above.
    EXPECT_EQ(frame->cdContactGroups->recordCount(), 3);
    EXPECT_EQ(frame->cdContactGroups->field(u"Name"_s).displayLabel(), u"Group"_s);
    select(frame->grdGroup, {2, 4});
    frame->RemoveFromGroups();
    EXPECT_EQ(ids(u"SELECT Group_ID FROM xr_ContactInGroup WHERE Contact_id = 10"_s), (Ids{3}));

    frame->pcDetails->SetActivePage(frame->tsGroup);
    frame->RefreshDetails();
    ASSERT_TRUE(frame->btnDeleteFromGroup->isEnabled());
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The key goes straight to the group grid and is handled before sendEvent returns. It must
    // remove the last membership, group 3, and must not be taken as a request to delete the
    // contact, which the two counts below tell apart.
    QApplication::sendEvent(frame->grdGroup->view(), &del);
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_ContactInGroup WHERE Contact_id = 10"_s), 0);
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Contact WHERE id = 10"_s), 1);
}

// Contact 13 is an employee and group 2 is shared, so the ordinary user is refused. The box list
// holds the refusal alone, which means no confirmation question was asked before it, and the
// membership stays.
TEST_F(ContactDetailTest, WorkerLeavesASharedGroupByAnAdministratorOnly)
{
    db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (2, 13)"_s);
    frame->UpdateWriteRight();
    showTab(frame->tsGroup, 13);
    frame->UpdateWriteRight();
    frame->RemoveFromGroups();
    EXPECT_EQ(boxes, (QStringList{u"Only an administrator can remove employees from shared groups."_s}));
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_ContactInGroup WHERE Contact_id = 13"_s), 1);
}

// With several rows selected the report covers exactly those, and the readable text names them in
// the same order. With nothing selected it falls back to the current row, here contact 13.
TEST_F(ContactDetailTest, ReportFilterOfTheSelectedContacts)
{
    select(frame->grdData, {10, 11});
    const auto filter = frame->ReportFilter();
    EXPECT_EQ(filter.filter, u"xr_Contact.id in (10,11)"_s);
    EXPECT_EQ(filter.filterText, u"Contact: 'Anna' or 'Boris'"_s);
    select(frame->grdData, {});
    ASSERT_TRUE(frame->grdData->locate(13));
    EXPECT_EQ(frame->ReportFilter().filter, u"xr_Contact.id in (13)"_s);
}

// An administrator needs the write right and a contact who is an employee; the setting does not
// matter. An ordinary user needs the setting switched on and may edit only the own record, contact
// 2. For example, {false, true, true, true, 13, false} fails because contact 13 is somebody else.
TEST_F(ContactDetailTest, DefaultRightsEditability)
{
    struct
    {
        // worker tells whether the contact is an employee, and setting goes into
        // UserCanSetDefaultRights. The initialisers below rely on this order.
        bool admin, canWrite, setting, worker;
        qint64 contact;
        bool editable;
    } const cases[] = {
        {true, true, false, true, 13, true},  {true, false, false, true, 13, false},
        {true, true, true, false, 10, false}, {false, true, true, true, 2, true},
        {false, true, true, true, 13, false}, {false, true, false, true, 2, false},
    };
    // The settings are global. The loop uses EXPECT, so a failing case does not skip the line that
    // puts them back.
    const TSharedSettings saved = SharedSettings;
    for (const auto &c : cases) {
        CurrentUserIsAdmin = c.admin;
        // User 1 is the administrator and user 2 the ordinary user, matching the ids in the base
        // data.
        CurrentUserId = c.admin ? 1 : 2;
        frame->CanWrite = c.canWrite;
        SharedSettings.UserCanSetDefaultRights = c.setting;
        EXPECT_EQ(frame->DefaultRightsEditable(c.worker, c.contact), c.editable)
            << c.admin << c.canWrite << c.setting << c.worker << c.contact;
    }
    SharedSettings = saved;
}

namespace {

// One recorded call of the mail hook, kept in place of a real message.
struct Composed
{
    QString address;
    QString toName;
    bool window;
};

} // namespace

// Adds ten contacts with addresses and replaces both mail hooks, so sending only fills a list. Ten
// is the largest number of recipients that goes out without a question.
class ContactMailTest : public ContactDetailTest
{
protected:
    void SetUp() override
    {
        ContactDetailTest::SetUp();
        beAdministrator();
        db().exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                  u"INSERT INTO xr_Contact (id, Name, Dear, EMailAddress1) "
                  u"SELECT 100 + i, 'Mail ' || i, 'Dear ' || i, 'm' || i || '@x.ru' FROM n"_s);
        // The base SetUp has already loaded the list once, so it is loaded again, with the force
        // flag set first, to take up the ten new rows.
        frame->RefreshForced = true;
        frame->RefreshContactList();
        // The account check always succeeds, so the tests do not depend on mail being set up on
        // the machine.
        frame->Mail.CheckDefaultAccount = [] { return true; };
        frame->Mail.Compose = [this](const QString &address, const QMap<QString, QString> &macros, int,
                                     bool window) {
            composed.push_back({address, macros.value(u"#TONAME#"_s), window});
        };
    }

    // Returns 101 to 100 + n. Only ten such contacts are inserted, so a larger n would name rows
    // that select cannot find.
    QList<qint64> mailIds(int n)
    {
        QList<qint64> out;
        for (int i = 1; i <= n; ++i)
            out << 100 + i;
        return out;
    }

    // Grows with each composed message; a test that sends more than once clears it in between.
    std::vector<Composed> composed;
};

TEST_F(ContactMailTest, ElevenSelectedAskFirstTenDoNot)
{
    // Takes the place of the yes from the fixture: refusing must stop the whole sending, not just
    // the eleventh message.
    morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrNo);
    });
    frame->chShowEditWindow->setChecked(true);
    // Ten mail contacts and contact 10 make eleven, the smallest number that brings up the
    // question.
    select(frame->grdData, mailIds(10) << 10);
    frame->SendEmail();
    EXPECT_EQ(
        boxes,
        (QStringList{u"More than 10 recipients are selected and a message window opens for each. Go on?"_s}));
    EXPECT_TRUE(composed.empty());

    boxes.clear();
    select(frame->grdData, mailIds(10));
    frame->SendEmail();
    EXPECT_TRUE(boxes.isEmpty());
    // An ASSERT, because the lines after it read the first element.
    ASSERT_EQ(composed.size(), 10u);
    EXPECT_EQ(composed[0].address, u"m1@x.ru"_s);
    // The greeting name is taken from Dear and not from Name, which would give "Mail 1".
    EXPECT_EQ(composed[0].toName, u"Dear 1"_s);
    EXPECT_TRUE(composed[0].window);
}

// Without the edit window nobody could add a missing address, so the contact is reported and
// nothing is composed. With the window a placeholder is passed as the address for the user to
// overwrite.
TEST_F(ContactMailTest, AContactWithoutAddressGetsAMessageOnlyWithTheWindow)
{
    ASSERT_TRUE(frame->grdData->locate(11));
    frame->chShowEditWindow->setChecked(false);
    frame->SendEmail();
    EXPECT_EQ(boxes, (QStringList{u"Contact \"Boris\" has no e-mail address."_s}));
    EXPECT_TRUE(composed.empty());

    frame->chShowEditWindow->setChecked(true);
    frame->SendEmail();
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ(composed[0].address, u"<enter the address>"_s);

    // The second address serves when the first is empty.
    composed.clear();
    ASSERT_TRUE(frame->grdData->locate(12));
    frame->SendEmail();
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ(composed[0].address, u"clara@x.ru"_s);
}

// The refusal comes before any message is composed, so a grouped list sends nothing at all, not
// even to some of its contacts.
TEST_F(ContactMailTest, AGroupedListSendsNothing)
{
    frame->grdData->groupBy(u"Sex"_s);
    frame->SendEmailToAll();
    EXPECT_EQ(boxes, (QStringList{u"Messages cannot be sent while the list is grouped by a column."_s}));
    EXPECT_TRUE(composed.empty());
}

// Checks which reason is shown for the read-only rights of each contact. For contact 10, who is
// not a user, the "users only" text wins, although the contact is also not the current user. The
// own record with the setting on is editable and so has no note.
TEST_F(ContactDetailTest, DefaultRightsTabExplainsWhyItIsReadOnly)
{
    const TSharedSettings saved = SharedSettings;
    struct
    {
        bool setting;
        qint64 contact;
        const char *note; // empty: no note shown
    } const cases[] = {
        {false, 13, "Only an administrator can change the default rights"},
        {true, 13, "You can change the default rights for yourself only"},
        {true, 2, ""},
        {true, 10, "Default rights can be set for users only"},
    };
    for (const auto &c : cases) {
        SharedSettings.UserCanSetDefaultRights = c.setting;
        showTab(frame->tsDefaultAccess, c.contact);
        ASSERT_NE(frame->lblDefaultRightsNote, nullptr);
        const QString note = QString::fromUtf8(c.note);
        // The frame itself is never shown here, so isVisible() would be false for every label.
        // isHidden() tells whether the label was hidden on its own account.
        EXPECT_EQ(frame->lblDefaultRightsNote->isHidden(), note.isEmpty()) << c.contact;
        EXPECT_EQ(frame->lblDefaultRightsNote->text(), note) << c.contact;
    }
    // An administrator without the write right is not told that only administrators may.
    CurrentUserIsAdmin = true;
    // Here editing fails for lack of the write right, a case for which no note exists, so an empty
    // string is expected.
    frame->CanWrite = false;
    EXPECT_EQ(frame->DefaultRightsNote(true, 13), QString());
    // The method returns the key of the message; the label on the tab shows the translated text.
    EXPECT_EQ(frame->DefaultRightsNote(false, 10), u"msgYouCanChangeDefRightsOnlyForUsers"_s);
    SharedSettings = saved;
}

// The button follows the connection state asked for at UpdateButtons, so the test calls that again
// after changing the flag. The first argument of the call hook tells the kinds apart: 1 for
// employee 13, 2 for plain contact 10.
TEST_F(ContactDetailTest, CallDialsAnEmployeeOrAContactWhileConnected)
{
    bool connected = false;
    QList<std::pair<int, qint64>> dialled;
    // Both hooks capture local variables by reference, so they may be called only while this test
    // body runs.
    frame->CallConnected = [&] { return connected; };
    frame->CallContact = [&](int kind, qint64 id) { dialled.append({kind, id}); };
    ASSERT_TRUE(frame->grdData->locate(13));
    frame->UpdateButtons();
    EXPECT_FALSE(frame->btnCall->isEnabled());

    connected = true;
    frame->UpdateButtons();
    ASSERT_TRUE(frame->btnCall->isEnabled());
    frame->btnCall->click();
    ASSERT_TRUE(frame->grdData->locate(10));
    frame->btnCall->click();
    EXPECT_EQ(dialled, (QList<std::pair<int, qint64>>{{1, 13}, {2, 10}}));
}

TEST_F(ContactDetailTest, SalesTabShowsNoAccessInTheAmountColumn)
{
    db().execScript(
        u"INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Retail');"
        u"INSERT INTO xr_Sale (id, Name, StartDate, Responsible_id, SaleType_id, CurrencyRate, Amount) "
        u"VALUES (1, 'Open', '2026-01-01', 10, 1, 1, 100), (2, 'Closed', '2026-01-02', 10, 1, 1, 200);"
        u"INSERT INTO xr_admSaleRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (1, 2, 1, 0);"_s);
    const TSharedSettings saved = SharedSettings;
    // With this on, the sale without a read right is listed too, but its amount is replaced by
    // text. Otherwise only sale 1 would appear.
    SharedSettings.ShowAllSalesInDetail = true;
    showTab(frame->tsProject, 10);
    ASSERT_TRUE(frame->cdSale->isActive());
    QStringList amounts;
    for (int row = 0; row < frame->cdSale->rowCount(); ++row)
        amounts << frame->cdSale->valueAt(row, frame->cdSale->field(u"Amount1"_s).index()).toString();
    // Sorted so that the check does not depend on the order of the query.
    amounts.sort();
    EXPECT_EQ(amounts, (QStringList{u"100.0"_s, u"no access"_s}));
    EXPECT_EQ(frame->cdSale->field(u"Amount1"_s).displayLabel(), u"Amount"_s);
    SharedSettings = saved;
}

// A start date at midnight is shown as a date alone, while 14:05:09 is added to the date. Amounts
// get two decimals and German separators, so 4537 becomes 4.537,00 and 1234567.5 becomes
// 1.234.567,50. The masked amount must pass through the formatting unchanged.
TEST_F(ContactDetailTest, SalesTabShowsDatesAndAmountsInTheLocale)
{
    db().execScript(
        u"INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Retail');"
        u"INSERT INTO xr_Sale (id, Name, StartDate, Responsible_id, SaleType_id, CurrencyRate, Amount) "
        u"VALUES "
        u"(1, 'Open', '2026-12-28 00:00:00', 10, 1, 1, 4537), (2, 'Hidden', '2026-01-02', 10, 1, 1, 200), "
        u"(3, 'Small', '2026-03-09 14:05:09', 10, 1, 1, 1234567.5);"
        u"INSERT INTO xr_admSaleRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (1, 2, 1, 0), (3, 2, 1, 0);"_s);
    // A default-constructed QLocale holds the current default, so this keeps the value to go back
    // to.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const TSharedSettings saved = SharedSettings;
    SharedSettings.ShowAllSalesInDetail = true;
    showTab(frame->tsProject, 10);
    const morvane::grid::DataGrid &grid = *frame->grdSales;
    QStringList rows;
    for (int row = 0; row < grid.dataModel()->rowCount(); ++row) {
        QStringList cells;
        // Goes through the grid's model and cellText instead of the data set, because the
        // formatting under test is applied on the way to the cell.
        for (const QString &field : {u"Name"_s, u"StartDate"_s, u"Amount1"_s})
            cells << morvane::grid::cellText(grid.dataModel()->index(row, grid.columnOfField(field)).data());
        rows << cells.join(u" | "_s);
    }
    rows.sort();
    // Both globals are restored before the comparison, once all cells have been read.
    SharedSettings = saved;
    QLocale::setDefault(previous);
    EXPECT_EQ(rows, (QStringList{u"Hidden | 02.01.2026 | no access"_s, u"Open | 28.12.2026 | 4.537,00"_s,
                                 u"Small | 09.03.2026 14:05:09 | 1.234.567,50"_s}));
}

// The same rule for other columns: 09:30:00 is shown with its date, while midnight values and
// plain dates appear without a time.
TEST_F(ContactDetailTest, TasksAndInvoicesTabsShowTheirDatesInTheLocale)
{
    db().execScript(
        u"INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');"
        u"INSERT INTO xr_TaskState (ID, Name) VALUES (1, 'Open');"
        u"INSERT INTO xr_TaskPriority (ID, Name, OrderNumber) VALUES (1, 'Normal', 1);"
        u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime) VALUES (1, 'Call', 1, 1, 1, 10, '2026-12-28 09:30:00', '2026-12-29 00:00:00');"
        u"INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (1, 2, 1, 0);"
        u"INSERT INTO xr_Currency (id, Name, Code) VALUES (1, 'RUB', 'RUB');"
        u"INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');"
        u"INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, PaymentDate, Amount, Currency_id, "
        u"Contact_id, InvoiceNumber) VALUES (1, 1, '2026-12-28', '2027-01-15 00:00:00', 10, 1, 10, 'A-1');"
        u"INSERT INTO xr_admInvoiceInSaleRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (1, 2, 1, 0);"_s);
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case
    {
        TWebTabSheet *page;
        morvane::grid::DataGrid *grid;
        QStringList fields;
        const char16_t *shown;
    } cases[] = {
        {frame->tsTask,
         frame->grdTask,
         {u"StartDateTime"_s, u"EndDateTime"_s},
         u"28.12.2026 09:30:00 | 29.12.2026"},
        {frame->tsInvoices,
         frame->grdInvoice,
         {u"InvoiceDate"_s, u"PaymentDate"_s},
         u"28.12.2026 | 15.01.2027"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grid->objectName().toStdString());
        showTab(c.page, 10);
        // Deliberately not fatal: an ASSERT would return from the test before the default locale
        // is put back.
        EXPECT_EQ(c.grid->dataModel()->rowCount(), 1);
        QStringList cells;
        for (const QString &field : c.fields)
            cells << morvane::grid::cellText(
                c.grid->dataModel()->index(0, c.grid->columnOfField(field)).data());
        EXPECT_EQ(cells.join(u" | "_s), QString::fromUtf16(c.shown));
    }
    QLocale::setDefault(previous);
}

// Unreadable records carry the marker SECRET or the amount 7777777, and no visible tab may show
// either. The task and the invoice have no right at all, and the group is private and owned by
// user 1. The name of the unreadable sale is not a marker, since listing it is allowed.
TEST_F(ContactDetailTest, NoTabShowsAnythingOfARecordTheUserMayNotRead)
{
    // Anna's records Uma may not read, marked in every column a tab could show; the sale is
    // listed (all sales are shown) with "no access" for its amount.
    db().execScript(
        u"INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Retail');"
        u"INSERT INTO xr_Sale (id, Name, StartDate, Responsible_id, SaleType_id, CurrencyRate, Amount) "
        u"VALUES (1, 'Open', '2026-01-01', 10, 1, 1, 100), (2, 'Hidden', '2026-01-02', 10, 1, 1, 7777777);"
        u"INSERT INTO xr_admSaleRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (1, 2, 1, 0);"
        u"INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');"
        u"INSERT INTO xr_TaskState (ID, Name) VALUES (1, 'Open');"
        u"INSERT INTO xr_TaskPriority (ID, Name, OrderNumber) VALUES (1, 'Normal', 1);"
        u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime) VALUES (1, 'SECRET', 1, 1, 1, 10, '2026-01-01', '2026-01-01');"
        u"INSERT INTO xr_Currency (id, Name, Code) VALUES (1, 'RUB', 'RUB');"
        u"INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');"
        u"INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, Amount, Currency_id, Contact_id, "
        u"InvoiceNumber) VALUES (1, 1, '2026-01-05', 7777777, 1, 10, 'SECRET');"
        u"INSERT INTO xr_Group (id, Name, parent_id, IsRoot, IsPrivate, Owner_id, IsFiltered) VALUES "
        u"(5, 'SECRET', 1, 0, 1, 1, 0);"
        u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (5, 10);"_s);
    const TSharedSettings saved = SharedSettings;
    SharedSettings.ShowAllSalesInDetail = true;
    QStringList grids;
    for (int p = 0; p < frame->pcDetails->GetPageCount(); ++p) {
        TWebTabSheet *page = frame->pcDetails->GetPage(p);
        // A hidden page cannot be opened by the user, so it is not examined.
        if (!page->TabVisible())
            continue;
        showTab(page, 10);
        grids << morvane::test::expectNoPlantedValues(*page);
    }
    // Makes sure the loop really examined the grids: a page that was skipped or had no grid would
    // otherwise pass without a check.
    for (const QString &name : {u"grdTask"_s, u"grdSales"_s, u"grdInvoice"_s, u"grdGroup"_s, u"grdRights"_s})
        EXPECT_TRUE(grids.contains(name)) << name.toStdString() << " was looked at";
    showTab(frame->tsProject, 10);
    QStringList amounts;
    for (int row = 0; row < frame->cdSale->rowCount(); ++row)
        amounts << frame->cdSale->valueAt(row, frame->cdSale->field(u"Name"_s).index()).toString() + u' ' +
                       frame->cdSale->valueAt(row, frame->cdSale->field(u"Amount1"_s).index()).toString();
    amounts.sort();
    EXPECT_EQ(amounts, (QStringList{u"Hidden no access"_s, u"Open 100.0"_s}));
    SharedSettings = saved;
}

// Compares the visible headings from left to right, joined by a bar. No tasks, sales or invoices
// are added, as the headings must not depend on rows.
TEST_F(ContactDetailTest, TabsHeadTheirColumnsWithCaptionsAndShowNoKeys)
{
    struct Case
    {
        TWebTabSheet *tab;
        morvane::grid::DataGrid *grid;
        const char *headings;
    } cases[] = {
        {frame->tsTask, frame->grdTask, "Task|Start time|End time|Responsible person|Type|State"},
        {frame->tsProject, frame->grdSales, "Sale|Start date|Company|State|Responsible person|Amount"},
        {frame->tsInvoices, frame->grdInvoice,
         "Invoice number|Invoice date|Payment date|Amount|Paid amount|Company"},
        {frame->tsGroup, frame->grdGroup, "Group"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.headings);
        showTab(c.tab, 10);
        QStringList shown;
        const QHeaderView *header = c.grid->view()->header();
        for (int visual = 0; visual < header->count(); ++visual) {
            // Columns can be moved, so the position on screen is translated to the model's column
            // before it is tested for being hidden and read.
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical))
                shown << c.grid->view()->model()->headerData(logical, Qt::Horizontal).toString();
        }
        EXPECT_EQ(shown.join(u'|').toStdString(), c.headings);
    }
    // Hidden sections count here as well: one column is the name and the other the privacy, so an
    // added id column would give 3.
    EXPECT_EQ(frame->grdGroup->view()->header()->count(), 2)
        << "the group's privacy is offered, its id is not";
}

// The user may read both tasks, so it is the contact alone that decides which one is listed.
// Moving to contact 13 must replace the task of contact 10.
TEST_F(ContactDetailTest, TasksTabListsTheContactsTasks)
{
    db().execScript(
        u"INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');"
        u"INSERT INTO xr_TaskState (ID, Name) VALUES (1, 'Open');"
        u"INSERT INTO xr_TaskPriority (ID, Name, OrderNumber) VALUES (1, 'Normal', 1);"
        u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime) VALUES (1, 'Call Anna', 1, 1, 1, 10, '2026-01-01', '2026-01-01'), "
        u"(2, 'Other', 1, 1, 1, 13, '2026-01-01', '2026-01-01');"
        u"INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead) VALUES (1, 2, 1), (2, 2, 1);"_s);
    showTab(frame->tsTask, 10);
    ASSERT_TRUE(frame->cdTask->isActive());
    EXPECT_EQ(frame->cdTask->recordCount(), 1);
    EXPECT_EQ(frame->cdTask->field(u"Name"_s).asString(), u"Call Anna"_s);
    showTab(frame->tsTask, 13);
    EXPECT_EQ(frame->cdTask->field(u"Name"_s).asString(), u"Other"_s);
}

TEST_F(ContactDetailTest, ListMenuGoesToTheCompanyAndTheResponsible)
{
    db().execScript(u"INSERT INTO xr_Company (id, Name) VALUES (5, 'Acme');"
                    u"UPDATE xr_Contact SET Company_id = 5, AccountManager_id = 13 WHERE id = 10;"_s);
    // The columns were changed directly in the database, so the list has to be read again before
    // the menu can see them.
    frame->RefreshKeepPosition();
    qint64 company = 0, contact = 0;
    frame->GotoCompany = [&](qint64 id) { company = id; };
    frame->GotoContact = [&](qint64 id) { contact = id; };
    ASSERT_TRUE(frame->grdData->locate(11));
    // The menu items are enabled or disabled when the menu is about to open. Emitting the signal
    // does this for the current row without showing a menu; it is needed again after moving to
    // another contact.
    emit frame->pmGrid->aboutToShow();
    EXPECT_FALSE(frame->miGotoCompany->isEnabled());
    EXPECT_FALSE(frame->miGotoResponsible->isEnabled());
    ASSERT_TRUE(frame->grdData->locate(10));
    emit frame->pmGrid->aboutToShow();
    ASSERT_TRUE(frame->miGotoCompany->isEnabled());
    frame->miGotoCompany->trigger();
    frame->miGotoResponsible->trigger();
    EXPECT_EQ(company, 5);
    EXPECT_EQ(contact, 13);
}

// A day picked on one contact's dates stays while that contact's tab is refreshed; another contact's
// dates start at today, showing nothing of the contact before.
TEST_F(ContactDetailTest, AnotherContactsDatesStartAtToday)
{
    db().exec(u"INSERT INTO xr_ContactDate (Contact_id, ContactDateType_id, ContactDate) VALUES "
              u"(13, 1, '1985-03-01 00:00:00')"_s);
    const QString today = QDate::currentDate().toString(u"dd.MM.yyyy"_s);
    showTab(frame->tsDateEvent, 10);
    frame->calDates->SetSelection(QDate(1990, 5, 12), QDate(1990, 5, 12));
    ASSERT_EQ(frame->lblSelectedDay->text(), u"12.05.1990"_s);
    frame->RefreshDetails();
    EXPECT_EQ(frame->lblSelectedDay->text(), u"12.05.1990"_s);
    // Unlike a change of contact, a refresh for the same one keeps the picked day and so its
    // caption for key 512.
    EXPECT_EQ(frame->lblDayCaption->text(), frame->DayIndex.at(512));
    const struct
    {
        qint64 contact;
        const char16_t *caption; // of the current date row
    } cases[] = {{11, u""}, {13, u"01.03.1985: Birthday; "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.contact);
        // Goes back to contact 10 and picks its day again, so that each case starts with something
        // that could wrongly be carried over.
        showTab(frame->tsDateEvent, 10);
        frame->calDates->SetSelection(QDate(1990, 5, 12), QDate(1990, 5, 12));
        showTab(frame->tsDateEvent, c.contact);
        QDate selected;
        ASSERT_TRUE(frame->calDates->GetSelectedDate(selected));
        EXPECT_EQ(selected, QDate::currentDate());
        EXPECT_EQ(frame->lblSelectedDay->text(), today);
        // Although today is selected, the caption follows the current date row: contact 13 shows
        // the entry of 1985, and contact 11, who has no dates, shows nothing.
        EXPECT_EQ(frame->lblDayCaption->text(), QString::fromUtf16(c.caption));
    }
}
