/*
 * Drives the two access rights tabs, one for the rights to a single record and one for default
 * rights by section, and reads the results back from the database. A tab is given its rights table
 * or section and, for adding, a host grid whose selected rows are the targets; SetSubject() then
 * loads the grants into cdRight, and toggling, adding and deleting work from there. The user's
 * part is scripted: the picker double chooses the grantee, answer replies to questions, and boxes
 * collects the texts shown. These have to be set before the action that uses them.
 */
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"
#include "DataGrid.h"
#include "DefaultRightFrame.h"
#include "ListColumns.h"
#include "MainDataModule.h"
#include "RightsFrame.h"
#include "Translator.h"
#include "WebButton.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Picks the named row of the grantee list and remembers what the list offered.
class PickerDouble : public IGranteePicker
{
public:
    // Walks the list as the tab has filtered it, so offered is what a user would see. The choice
    // goes back through the dataset position: locate() moves to the picked row and true confirms
    // it. False, for an empty pick or a name that is not offered, stands for closing the dialog.
    bool PickGrantee(DataSet &grantees) override
    {
        offered.clear();
        for (grantees.first(); !grantees.eof(); grantees.next())
            offered << grantees.field(u"Name"_s).asString();
        return !pick.isEmpty() && grantees.locate(u"Name"_s, pick);
    }
    // Name to choose; empty means that the user picks nobody.
    QString pick;
    QStringList offered;
};

class RightsTabTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        // The tests compare whole English messages, so the texts must be loaded before a tab is
        // built.
        morvane::test::useEnglishDictionary();
        // The tabs are created without arguments, so these globals are set to the fixture's own
        // modules before a test creates one.
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        SetGranteePicker(&picker);
        ann = addWorker(u"Ann"_s);
        bob = addWorker(u"Bob"_s);
        cid = addWorker(u"Cid"_s);
        CurrentUserId = int(ann);
        // One group for each rule of the grantee list: a root group, an ordinary one, a private
        // one and a filtered one. The private group belongs to Ann, the current user, and is still
        // expected to be left out, so Sales is the one group offered.
        db().exec(
            u"INSERT INTO xr_Group (Name, IsRoot, IsPrivate, Owner_id, IsFiltered) VALUES "
            u"('All', 1, 0, NULL, 0), ('Sales', 0, 0, NULL, 0), ('Mine', 0, 1, :a, 0), ('Late', 0, 0, NULL, 1)"_s,
            {{u"a"_s, ann}});
        sales = db().scalar(u"SELECT id FROM xr_Group WHERE Name = 'Sales'"_s).toLongLong();
        // Companies 1 to 5: Ann writes the first three and reads the others; Bob has 3 already.
        for (int i = 1; i <= 5; ++i) {
            db().exec(u"INSERT INTO xr_Company (id, Name) VALUES (:i, :n)"_s,
                      {{u"i"_s, i}, {u"n"_s, u"Company %1"_s.arg(i)}});
            grant(u"xr_admCompanyRight"_s, i, {}, ann, 1, i <= 3 ? 1 : 0);
        }
        grant(u"xr_admCompanyRight"_s, 3, {}, bob, 1, 1);
        companies.setConnection(&db());
        companies.setSql(u"SELECT id, Name FROM xr_Company ORDER BY id"_s);
        companies.open();
        // Records selected in this grid are the targets of an add.
        host.setDataSet(&companies);
    }
    void TearDown() override
    {
        // The picker and the modules belong to the fixture and die with it, so no global may keep
        // pointing at them.
        SetGranteePicker(nullptr);
        dmConnection = nullptr;
        dmModify = nullptr;
        dmAdmin = nullptr;
        dmMain = nullptr;
        CoreDatabaseTest::TearDown();
    }

    // Writes a grant straight into the table, past the code under test. One of group and user is
    // given and the other is null. The table name is joined into the SQL because a name cannot be
    // bound as a parameter.
    void grant(const QString &table, qint64 subject, const QVariant &group, const QVariant &user, int read,
               int write, int dataType = 0)
    {
        morvane::db::Params params{
            {u"s"_s, subject}, {u"g"_s, group}, {u"c"_s, user}, {u"r"_s, read}, {u"w"_s, write}};
        QString sql = u"INSERT INTO "_s + table +
                      u" (Subj_id, Group_id, Contact_id, CanRead, CanWrite) VALUES "
                      u"(:s, :g, :c, :r, :w)"_s;
        // A section is given for default rights; with 0 the statement leaves DataType out.
        if (dataType) {
            sql = u"INSERT INTO "_s + table +
                  u" (Subj_id, Group_id, Contact_id, CanRead, CanWrite, DataType) "
                  u"VALUES (:s, :g, :c, :r, :w, :t)"_s;
            params[u"t"_s] = dataType;
        }
        db().exec(sql, params);
    }
    // (subject, read, write) of the grantee's rows, in subject order.
    QList<QList<int>> grantsOf(const QString &table, const QString &column, qint64 grantee)
    {
        QList<QList<int>> out;
        // The second sort key, id, keeps the order fixed when a grantee has several rows for one
        // subject.
        for (const auto &row : db().query(u"SELECT Subj_id, CanRead, CanWrite FROM "_s + table +
                                              u" WHERE "_s + column + u" = :g ORDER BY Subj_id, id"_s,
                                          {{u"g"_s, grantee}})
                                   .rows)
            out << QList<int>{row[0].toInt(), row[1].toInt(), row[2].toInt()};
        return out;
    }
    QStringList shownNames(TfmSubjectRights &tab)
    {
        QStringList names;
        // Reads by row number rather than by stepping through the dataset, so the row a test has
        // located is not disturbed.
        for (int row = 0; row < tab.cdRight->rowCount(); ++row)
            names << tab.cdRight->valueAt(row, tab.cdRight->field(u"Name"_s).index()).toString();
        return names;
    }

    TdmMain main{connection, modify, admin};
    PickerDouble picker;
    DataSet companies;
    // Declared after companies, so it is destroyed first, while the dataset it shows still exists.
    morvane::grid::DataGrid host;
    qint64 ann = 0, bob = 0, cid = 0, sales = 0;
};

} // namespace

// The rules are: switching write on brings read with it, switching read off takes write away, and
// otherwise the clicked flag alone changes. So 0/0 becomes 1/1 on a click on write, and 1/1
// becomes 0/0 on a click on read.
TEST_F(RightsTabTest, FlagsToggleByTheThreeRules)
{
    const struct
    {
        int read, write;
        const char *clicked;
        QList<int> after; // read, write
    } cases[] = {
        {1, 1, "CanWrite", {1, 0}}, {1, 1, "CanRead", {0, 0}}, {0, 0, "CanWrite", {1, 1}},
        {1, 0, "CanWrite", {1, 1}}, {1, 0, "CanRead", {0, 0}}, {0, 0, "CanRead", {1, 0}},
    };
    TfmSubjectRights tab;
    tab.SetRightsTable(u"xr_admCompanyRight"_s);
    tab.HostGrid = &host;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.read * 100 + c.write * 10 + (c.clicked[4] == 'W'));
        // Also removes Ann's grant from SetUp, so each case starts with Sales as the only grantee
        // of company 4.
        db().exec(u"DELETE FROM xr_admCompanyRight WHERE Subj_id = 4"_s);
        grant(u"xr_admCompanyRight"_s, 4, sales, {}, c.read, c.write);
        // Loads the grants anew; the tab does not know about rows changed by plain SQL.
        tab.SetSubject(4);
        ASSERT_TRUE(tab.cdRight->locate(u"Name"_s, u"Sales"_s));
        tab.ToggleRight(QString::fromLatin1(c.clicked));
        const auto rows = grantsOf(u"xr_admCompanyRight"_s, u"Group_id"_s, sales);
        ASSERT_EQ(rows.size(), 1);
        // mid(1) drops the subject and leaves read and write.
        EXPECT_EQ(rows[0].mid(1), c.after);
    }
    // A click elsewhere changes nothing; without CanEdit no click does.
    tab.ToggleRight(u"Name"_s);
    tab.CanEdit = false;
    tab.ToggleRight(u"CanRead"_s);
    // The last case left read on and write off, and both later clicks must leave it so.
    EXPECT_EQ(grantsOf(u"xr_admCompanyRight"_s, u"Group_id"_s, sales), (QList<QList<int>>{{4, 1, 0}}));
}

// The kind column is an image without a caption; the flags have captions of their own.
TEST_F(RightsTabTest, HeadersShowTheCaptions)
{
    // Switches the dictionary loaded in SetUp to its other language before the tab is built, so
    // the captions come out in Russian.
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
    grant(u"xr_admCompanyRight"_s, 4, sales, {}, 1, 0);
    TfmSubjectRights tab;
    tab.SetRightsTable(u"xr_admCompanyRight"_s);
    tab.HostGrid = &host;
    tab.SetSubject(4);
    QStringList headers;
    const QHeaderView *header = tab.grdRights->view()->header();
    for (int visual = 0; visual < header->count(); ++visual) {
        // The loop counts positions on screen; the model knows columns by logical index, and the
        // two differ once columns are moved. Mapping them makes the list read from left to right.
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            headers << header->model()->headerData(logical, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headers, (QStringList{QString(), u"Контакт/группа"_s, u"Изменение"_s, u"Чтение"_s}));
    // Every column there is: no key is offered by the column chooser.
    EXPECT_EQ(header->count(), 4);
    // The kind is a picture (of a public group, of a user), the flags read yes or no.
    ASSERT_TRUE(tab.cdRight->locate(u"Group_id"_s, sales));
    const int row = tab.cdRight->currentRow();
    // Both sides become images so that the pixels are compared. Number 0 is the picture of a
    // public group, and 2, further down, that of a user.
    EXPECT_EQ(tab.grdRights->columnImage(u"IsUser"_s, row).toImage(), GranteeImage(0).toImage());
    // row counts in the dataset, so it is turned into an index of the view before the displayed
    // text is read.
    EXPECT_EQ(
        tab.grdRights->indexOfSourceRow(row, tab.grdRights->columnOfField(u"CanRead"_s)).data().toString(),
        u"Да"_s);
    EXPECT_EQ(
        tab.grdRights->indexOfSourceRow(row, tab.grdRights->columnOfField(u"CanWrite"_s)).data().toString(),
        u"Нет"_s);
    ASSERT_TRUE(tab.cdRight->locate(u"Contact_id"_s, ann));
    EXPECT_EQ(tab.grdRights->columnImage(u"IsUser"_s, tab.cdRight->currentRow()).toImage(),
              GranteeImage(2).toImage());
}

// Of the five selected companies Ann has read access alone to 4 and 5, and Bob already has 3. That
// leaves 1 and 2 to be granted, and the report says 3 of 5 with both reasons counted.
TEST_F(RightsTabTest, AddToFiveRecordsSkipsTheReadOnlyAndTheGrantedOnes)
{
    TfmSubjectRights tab;
    tab.SetRightsTable(u"xr_admCompanyRight"_s);
    tab.HostGrid = &host;
    tab.SetSubject(1);
    host.selectAll();
    picker.pick = u"Bob"_s;
    // Yes to the question means read and write; No means read only.
    answer = mrYes;
    tab.btnSetRight->click();
    // Private groups are never offered; the root and filtered groups neither.
    EXPECT_EQ(picker.offered, (QStringList{u"Sales"_s, u"Administrator"_s, u"Ann"_s, u"Bob"_s, u"Cid"_s}));
    // The list of users and groups is shared, so the filter set for the picker must be off again
    // afterwards.
    EXPECT_FALSE(admin.qrAdmUserAndGroup->filtered());
    // The row for company 3 comes from SetUp and must be neither changed nor doubled.
    EXPECT_EQ(grantsOf(u"xr_admCompanyRight"_s, u"Contact_id"_s, bob),
              (QList<QList<int>>{{1, 1, 1}, {2, 1, 1}, {3, 1, 1}}));
    ASSERT_EQ(boxes.size(), 2);
    // The first box was the question about full access; the report follows it.
    EXPECT_EQ(boxes[1], u"Access rights could not be set for 3 of 5 records.\nReason:\n"
                        u"you have no full access to 2 of them\n1 of them already have these rights"_s);
    EXPECT_EQ(shownNames(tab), (QStringList{u"Ann"_s, u"Bob"_s}));

    // No to the question grants read only; cancel and an empty pick grant nothing.
    boxes.clear();
    // With no selection the current row is the target, so the grants below go to company 2 alone.
    host.view()->clearSelection();
    companies.locate(u"id"_s, 2);
    picker.pick = u"Sales"_s;
    answer = mrNo;
    tab.AddRight();
    answer = mrCancel;
    tab.AddRight();
    picker.pick.clear();
    tab.AddRight();
    EXPECT_EQ(grantsOf(u"xr_admCompanyRight"_s, u"Group_id"_s, sales), (QList<QList<int>>{{2, 1, 0}}));
    // One question for the No and one for the Cancel. With an empty pick the add ends before
    // asking.
    EXPECT_EQ(boxes.size(), 2);
}

// The trigger rejects one target of five. Grants to the other companies may already be written at
// that point, so an empty result shows that the add is undone as a whole.
TEST_F(RightsTabTest, AFailedAddLeavesNoGrant)
{
    db().exec(u"CREATE TRIGGER refuse_two BEFORE INSERT ON xr_admCompanyRight WHEN NEW.Subj_id = 2 "
              u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    TfmSubjectRights tab;
    tab.SetRightsTable(u"xr_admCompanyRight"_s);
    tab.HostGrid = &host;
    tab.SetSubject(1);
    host.selectAll();
    picker.pick = u"Cid"_s;
    answer = mrYes;
    EXPECT_ANY_THROW(tab.AddRight());
    EXPECT_EQ(grantsOf(u"xr_admCompanyRight"_s, u"Contact_id"_s, cid), QList<QList<int>>{});
    // The filter has to come off on the way out of an exception too, not just after a normal add.
    EXPECT_FALSE(admin.qrAdmUserAndGroup->filtered());
}

TEST_F(RightsTabTest, OnlyCheckedTablesAndButtonsFollowCanEdit)
{
    TfmSubjectRights tab;
    EXPECT_ANY_THROW(tab.SetRightsTable(u"xr_admCompanyRight; DROP TABLE xr_Contact"_s));
    // The refused name does no lasting harm to the tab: it accepts a proper table afterwards.
    tab.SetRightsTable(u"xr_admCompanyRight"_s);
    tab.SetSubject(3);
    // Without a host grid nothing can be added.
    EXPECT_FALSE(tab.btnSetRight->isEnabled());
    tab.HostGrid = &host;
    // isVisible() is true only for a widget whose parents are shown as well, so the panel check
    // needs the tab on screen.
    tab.show();
    const struct
    {
        bool canEdit;
        bool add, remove, panel;
    } cases[] = {{true, true, true, true}, {false, false, false, false}};
    for (const auto &c : cases) {
        tab.CanEdit = c.canEdit;
        // The buttons are brought up to date when a subject is set, so it is set again after each
        // change of CanEdit.
        tab.SetSubject(3);
        EXPECT_EQ(tab.btnSetRight->isEnabled(), c.add);
        EXPECT_EQ(tab.btnDeleteRight->isEnabled(), c.remove);
        EXPECT_EQ(tab.pnlButtons->isVisible(), c.panel);
    }
}

TEST_F(RightsTabTest, DeleteRemovesTheGrantAfterTheQuestion)
{
    TfmSubjectRights tab;
    tab.SetRightsTable(u"xr_admCompanyRight"_s);
    tab.HostGrid = &host;
    tab.SetSubject(3);
    ASSERT_TRUE(tab.cdRight->locate(u"Name"_s, u"Bob"_s));
    // "Go to contact..." names the user of the row.
    QList<qint64> shown;
    tab.OnGotoContact = [&](qint64 id) { shown << id; };
    // Brings the action in line with the row just located before it is triggered.
    tab.UpdateButtons();
    tab.btnGotoRightsContact->trigger();
    EXPECT_EQ(shown, QList<qint64>{bob});
    answer = mrNo;
    tab.DeleteRights();
    EXPECT_EQ(grantsOf(u"xr_admCompanyRight"_s, u"Contact_id"_s, bob).size(), 1);
    answer = mrYes;
    // The Delete key must take the same way as DeleteRights(), question included; the two equal
    // texts below stand for the No and the Yes.
    QTest::keyClick(tab.grdRights->view(), Qt::Key_Delete);
    EXPECT_EQ(boxes, (QStringList{u"Delete the selected access rights?"_s,
                                  u"Delete the selected access rights?"_s}));
    EXPECT_EQ(grantsOf(u"xr_admCompanyRight"_s, u"Contact_id"_s, bob), QList<QList<int>>{});
    EXPECT_EQ(shownNames(tab), QStringList{u"Ann"_s});
}

// Ann has a default grant for Bob in section 1 and one for Sales in section 8, so the names shown
// tell which section is loaded.
TEST_F(RightsTabTest, DefaultRightsFollowTheSectionPicker)
{
    grant(u"xr_admDefaultRight"_s, ann, {}, bob, 1, 0, 1);
    grant(u"xr_admDefaultRight"_s, ann, sales, {}, 1, 1, 8);
    TfmDefaultRights tab;
    tab.ResetSection();
    tab.SetSubject(ann);
    EXPECT_EQ(shownNames(tab), QStringList{u"Bob"_s});
    // Section codes start at 1 and list positions at 0, so position 7 is section 8. Changing the
    // position reloads the grants without another SetSubject().
    tab.edtSection->setCurrentIndex(7);
    EXPECT_EQ(tab.SectionCode(), 8);
    EXPECT_EQ(shownNames(tab), QStringList{u"Sales"_s});
    EXPECT_EQ(tab.cdRight->field(u"DataType"_s).asInteger(), 8);
    EXPECT_EQ(tab.edtSection->itemText(7), u"Messages"_s);
}

TEST_F(RightsTabTest, ADefaultFlagClickedInOneSectionLeavesTheOtherSections)
{
    // The same two grantees appear in both sections with equal flags, so a write that matched by
    // subject and grantee without the section would show up in section 4.
    for (const int section : {1, 4}) {
        grant(u"xr_admDefaultRight"_s, ann, {}, bob, 1, 0, section);
        grant(u"xr_admDefaultRight"_s, ann, sales, {}, 1, 0, section);
    }
    TfmDefaultRights tab;
    tab.ResetSection(); // Companies
    tab.SetSubject(ann);
    ASSERT_TRUE(tab.cdRight->locate(u"Name"_s, u"Bob"_s));
    tab.ToggleRight(u"CanWrite"_s);
    ASSERT_TRUE(tab.cdRight->locate(u"Name"_s, u"Sales"_s));
    tab.ToggleRight(u"CanRead"_s);
    QList<QList<int>> rows;
    // The second column is 1 for a group and 0 for a user. Bob goes from 1/0 to 1/1 and Sales from
    // 1/0 to 0/0 in section 1, while section 4 keeps 1/0 for both.
    for (const auto &row : db().query(u"SELECT DataType, Contact_id IS NULL, CanRead, CanWrite "
                                      u"FROM xr_admDefaultRight ORDER BY DataType, id"_s)
                               .rows)
        rows << QList<int>{row[0].toInt(), row[1].toInt(), row[2].toInt(), row[3].toInt()};
    // section, by group, read, write
    EXPECT_EQ(rows, (QList<QList<int>>{{1, 0, 1, 1}, {1, 1, 0, 0}, {4, 0, 1, 0}, {4, 1, 1, 0}}));
}

TEST_F(RightsTabTest, ADefaultGrantForTasksReachesNewTasksOnly)
{
    // As an administrator Ann is not held back by missing rights to the other contacts, so the
    // later report names existing grants as its one reason.
    CurrentUserIsAdmin = true;
    DataSet users;
    users.setConnection(&db());
    users.setSql(u"SELECT id, Name FROM xr_Contact WHERE Name IN ('Ann', 'Bob', 'Cid') ORDER BY id"_s);
    users.open();
    morvane::grid::DataGrid contacts;
    contacts.setDataSet(&users);
    // Nothing is selected yet, so the first add applies to the current row, Ann.
    users.locate(u"id"_s, ann);
    TfmDefaultRights tab;
    tab.HostGrid = &contacts;
    tab.ResetSection();
    tab.edtSection->setCurrentIndex(3); // Tasks
    tab.SetSubject(ann);
    picker.pick = u"Bob"_s;
    answer = mrNo;
    tab.AddRight();
    EXPECT_EQ(grantsOf(u"xr_admDefaultRight"_s, u"Contact_id"_s, bob), (QList<QList<int>>{{int(ann), 1, 0}}));
    EXPECT_EQ(db().scalar(u"SELECT DataType FROM xr_admDefaultRight WHERE Contact_id = :b"_s, {{u"b"_s, bob}})
                  .toInt(),
              4);

    // Ann creates a task and a company.
    admin.GrantRecordRights(true, u"xr_admTaskRight"_s, 77, QVariant(), 4);
    // The last argument is the section. Bob has a default for section 4, which gives him the new
    // task, but none for section 1, so his company rights remain the single row from SetUp.
    admin.GrantRecordRights(true, u"xr_admCompanyRight"_s, 5, QVariant(), 1);
    EXPECT_EQ(grantsOf(u"xr_admTaskRight"_s, u"Contact_id"_s, bob), (QList<QList<int>>{{77, 1, 0}}));
    EXPECT_EQ(grantsOf(u"xr_admCompanyRight"_s, u"Contact_id"_s, bob), (QList<QList<int>>{{3, 1, 1}}));

    // A second add to three users, of whom Ann already has it, reports one granted target.
    boxes.clear();
    contacts.selectAll();
    tab.AddRight();
    // Ann's earlier grant plus the new ones for Bob and Cid. A user may thus be the default
    // grantee of their own records.
    EXPECT_EQ(grantsOf(u"xr_admDefaultRight"_s, u"Contact_id"_s, bob).size(), 3);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(
        boxes[1],
        u"Access rights could not be set for 1 of 3 records.\nReason:\n1 of them already have these rights"_s);
}

TEST_F(RightsTabTest, BothTabsKeepOneGridLayout)
{
    {
        TfmSubjectRights tab;
        tab.SetRightsTable(u"xr_admCompanyRight"_s);
        tab.SetSubject(3);
        tab.grdRights->view()->header()->resizeSection(tab.grdRights->columnOfField(u"Name"_s), 233);
    }
    // A tab of the other kind, with no width set on it: finding 233 here means that both read and
    // write the same stored layout.
    TfmDefaultRights defaults;
    defaults.ResetSection();
    defaults.SetSubject(ann);
    EXPECT_EQ(defaults.grdRights->view()->header()->sectionSize(defaults.grdRights->columnOfField(u"Name"_s)),
              233);
}
