/*
 * Drives the company section through the data modules against a small database: the list by
 * rights, group and filter, the group tree, the edit dialog, the detail tabs, reports and the
 * picker. The fixture points the global module pointers at its own members, runs dialogs from
 * scripts and lets tests answer message boxes. A test picks a user, calls makeFrame, focuses a
 * company, acts, and then reads both the data sets and the tables. The user has to be chosen
 * before makeFrame, and a dialog's script set before the call that opens the dialog.
 */
#include "AddInfoDataModule.h"
#include "AddInfoFrame.h"
#include "AddInfoInnerFrame.h"
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "CellText.h"
#include "CheckerDataModule.h"
#include "CompanyDetails.h"
#include "CompanyDict.h"
#include "CompanyEdit.h"
#include "CompanyFilter.h"
#include "CompanyFrame.h"
#include "CompanyTabQueries.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "DetailListTab.h"
#include "DictionaryTemplate.h"
#include "Field.h"
#include "FileFrame.h"
#include "FilterBox.h"
#include "GridHeadings.h"
#include "GroupEdit.h"
#include "InterfaceTexts.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MessageWindow.h"
#include "MouseDrag.h"
#include "OptionsForm.h"
#include "PhonesFrame.h"
#include "PlantedValues.h"
#include "RecordReferences.h"
#include "Registry.h"
#include "RegistryRoutines.h"
#include "RightsFrame.h"
#include "SectionRegistry.h"
#include "SharedSettings.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
namespace flt = morvane::filter;

namespace {

// A dialog that runs a script instead of waiting for the user: shown, scripted, closed.
template <class Base> class Scripted : public Base
{
public:
    using Base::Base;
    // Replaces the modal loop: the script runs inside this call, and control returns as soon as it
    // ends. A script that neither calls done() nor gets the dialog accepted leaves it cancelled,
    // and so does an empty one.
    int exec() override
    {
        ++shown;
        titles << this->windowTitle();
        // Noted before the script runs, so it tells how the dialog opened and not what the script
        // did to it.
        okEnabled << this->btnOK->isEnabled();
        // The same object is opened many times; without this the result of the previous run would
        // still stand.
        this->setResult(mrCancel);
        this->show();
        if (script)
            script(*this);
        const int r = this->result();
        this->hide();
        return r;
    }
    // Stays set after a run, so later openings repeat it until a test assigns another.
    std::function<void(Scripted &)> script;
    int shown = 0;
    QStringList titles;
    QList<bool> okEnabled;
};
using TCompanyDialog = Scripted<TfrmCompanyEdit>;
using TGroupDialog = Scripted<TfrmGroupEdit>;

QList<qint64> idsOf(DataSet &list)
{
    // Reads by row number and leaves the cursor where it is, so the focused company does not
    // change. The ids are sorted because the callers check which companies are listed, not their
    // order.
    QList<qint64> ids;
    for (int r = 0; r < list.rowCount(); ++r)
        ids << list.valueAt(r, list.field(u"id"_s).index()).toLongLong();
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class CompanySectionTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // Values stored by an earlier test, such as the start group, would change how the section
        // opens.
        morvane::registry::Registry().deleteKey(u"\\Software\\Morvane\\CRM\\Company"_s);
        morvane::registry::Registry().deleteKey(u"\\Software\\Morvane\\CRM\\fmCompany"_s);
        // The section and its dialogs reach the modules through these globals; TearDown clears
        // them again.
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmAddInfo = &addInfo;
        dmCallCenter = &callCenter;
        dmChecker = &checker;
        checker.MainWindow = &mainWindow;
        // A test without onCheck answers "continue editing", so a similar company keeps the record
        // from being saved through the OK button.
        checker.ShowModal = [this](TdictTemplate &window) {
            return onCheck ? onCheck(window) : int(QDialog::Rejected);
        };
        // Tests change the shared settings freely; TearDown puts this copy back.
        savedSettings = SharedSettings;
        dialog = std::make_unique<TCompanyDialog>(nullptr, &connection.ADOConnection());
        // 1 is the administrator; Ann (2) reads 1 and 2 (2 through her group 7), writes 1 and 4.
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (2, 'Ann', 1), (3, 'Bob', 1);
INSERT INTO xr_Group (id, Name) VALUES (7, 'Sales');
INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (7, 2);
INSERT INTO xr_Company (id, Name, Phone1, Phone2, Phone3) VALUES
  (1, 'Alpha', '111-22-33', NULL, NULL), (2, 'Beta', NULL, NULL, '111-99'), (3, 'Gamma', NULL, NULL, NULL),
  (4, 'Delta', NULL, '', NULL), (5, 'Epsilon', '555', NULL, NULL);
INSERT INTO xr_admCompanyRight (Subj_id, Contact_id, Group_id, CanRead, CanWrite) VALUES
  (1, 2, NULL, 1, 1), (2, NULL, 7, 1, 0), (4, 2, NULL, 1, 1);
INSERT INTO xr_CompanyGroup (id, Name, parent_id, IsRoot, IsPrivate, Owner_id, IsFiltered) VALUES
  (10, 'Public', 1, 0, 0, NULL, 0), (11, 'Ann private', 1, 0, 1, 2, 0), (12, 'Dynamic', 1, 0, 0, NULL, 1),
  (13, 'Bob private', 1, 0, 1, 3, 0), (14, 'Архив', 1, 0, 0, NULL, 0);
INSERT INTO xr_CompanyInGroup (Company_id, CompanyGroup_id) VALUES (1, 10), (3, 10), (2, 11), (4, 11);
)"_s);
        // The dynamic group keeps "Company: CompanyName contains 'a'".
        flt::FilterBuilder stored;
        flt::Field name;
        name.name = u"xr_Company.Name"_s;
        name.table = u"xr_Company"_s;
        name.column = u"Name"_s;
        stored.addField(name);
        // "lph" occurs in Alpha alone, so the dynamic group 12 lists company 1 although it has no
        // row in xr_CompanyInGroup.
        stored.conditions = {{u"xr_Company.Name"_s, flt::Operator::Contains, {u"lph"_s}}};
        // A dynamic group is one with IsFiltered 1; its members come from this saved filter text.
        db().exec(u"UPDATE xr_CompanyGroup SET Filter = :f WHERE id = 12"_s,
                  {{u"f"_s, QString::fromUtf8(stored.save())}});
        useUser(1, true);
    }

    void TearDown() override
    {
        // The section goes first. It uses the dialog and the modules, and on its way out it stores
        // the start group, so it needs them still in place.
        frame.reset();
        dialog.reset();
        SharedSettings = savedSettings;
        dmChecker = nullptr;
        dmCallCenter = nullptr;
        dmMain = nullptr;
        dmAddInfo = nullptr;
        dmAdmin = nullptr;
        dmConnection = nullptr;
        dmModify = nullptr;
        // A global flag: left true, it would give administrator rights to whatever test runs next
        // in the process.
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // Changes the globals alone. A section that is already open keeps its lists, so call makeFrame
    // afterwards.
    void useUser(int id, bool admin)
    {
        CurrentUserId = id;
        CurrentUserIsAdmin = admin;
        CurrentUserName = admin ? u"Administrator"_s : u"Ann"_s;
    }

    // A section as the main window makes it; groups reopened for the user of the moment.
    TfmCompany &makeFrame()
    {
        // The old section is destroyed before anything else, because doing so writes the start
        // group that the new one reads.
        frame.reset();
        QFile::remove(folder + u"/LastCompanyFilter.flt"_s); // each case starts without a filter
        // Left open, the lists would still hold the rows of the previous user; closed, they are
        // opened again under the rights of the current one.
        main.cdCompany->close();
        main.cdCompanyGroup->close();
        frame = std::make_unique<TfmCompany>(nullptr, dialog.get(), &groupDialog);
        // The filter frame and its path have to be in place before Start, which opens the section
        // and runs the first list.
        frame->SetFilterFrame(new TfmCompanyFilter(frame.get(), &db()));
        frame->LastFilterPath = folder + u"/LastCompanyFilter.flt"_s;
        frame->resize(1000, 700);
        frame->Start();
        return *frame;
    }

    // Moves to a group as a click in the tree would and reruns the list. A failed ASSERT returns
    // from this helper alone, so the calling test goes on with the group it had.
    void selectGroup(qint64 id)
    {
        ASSERT_TRUE(main.cdCompanyGroup->locate(u"id"_s, id)) << id;
        QApplication::processEvents();
        frame->RefreshCompanyList();
    }

    // Replaces the whole set of conditions and refreshes the list, as the Apply button would;
    // conditions of an earlier call do not add up.
    void setFilter(std::vector<flt::Condition> conditions)
    {
        frame->FilterFrame()->PSCFltBld.conditions = std::move(conditions);
        frame->RefreshCompanyList();
    }

    // Counts rows of the table itself, not the MemCount shown in the tree, so it is right even
    // where the tree was not reloaded.
    qint64 members(qint64 group)
    {
        return count(u"SELECT COUNT(*) FROM xr_CompanyInGroup WHERE CompanyGroup_id = "_s +
                     QString::number(group));
    }

    // The order matters: main takes a reference to admin, so admin has to be built first.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmAddInfo addInfo{connection, modify};
    TdmCallCenter callCenter{connection, modify};
    TdmChecker checker{connection};
    // Declared before mainWindow, whose handler writes to it.
    QList<std::pair<quint32, qint64>> posted;
    morvane::messages::MessageWindow mainWindow{[this](quint32 message, qint64 w, qint64) {
        posted.append({message, w});
        return 0;
    }};
    // Plays the window of similar companies: it gets the window and returns the button that was
    // pressed.
    std::function<int(TdictTemplate &)> onCheck;
    std::unique_ptr<TCompanyDialog> dialog;
    TGroupDialog groupDialog;
    std::unique_ptr<TfmCompany> frame;
    TSharedSettings savedSettings;
};

TEST_F(CompanySectionTest, ListByUserGroupAndFilter)
{
    // One placeholder for the company's phone columns: "111" is found in Alpha's Phone1 and in
    // Beta's Phone3.
    const flt::Condition phone{u"#phone#"_s, flt::Operator::Contains, {u"111"_s}};
    // Rights, group and filter narrow the list together. Group 10 holds companies 1 and 3, but Ann
    // may not read Gamma, so she sees 1. Her private group 11 holds 2 and 4; the phone filter
    // leaves 2, because Delta has no phone. Group 1 is the root and lists whatever the user may
    // read.
    struct Case
    {
        bool admin;
        qint64 group;
        bool filter;
        QList<qint64> ids;
    } cases[] = {
        {true, 1, false, {1, 2, 3, 4, 5}},
        {true, 1, true, {1, 2}},
        {true, 10, false, {1, 3}},
        {true, 10, true, {1}},
        {true, 12, false, {1}}, // the dynamic group's stored filter
        {false, 1, false, {1, 2, 4}},
        {false, 1, true, {1, 2}},
        {false, 10, false, {1}},
        {false, 11, false, {2, 4}},
        {false, 11, true, {2}},
        {false, 12, false, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "admin " << c.admin << " group " << c.group << " filter " << c.filter);
        // The user is set before makeFrame, which opens the lists for whoever is current.
        useUser(c.admin ? 1 : 2, c.admin);
        makeFrame();
        selectGroup(c.group);
        if (c.filter)
            setFilter({phone});
        EXPECT_EQ(idsOf(*main.cdCompany), c.ids);
    }
}

TEST_F(CompanySectionTest, UsersPhoneFilterListsNoUnreadableCompany)
{
    useUser(2, false);
    makeFrame();
    // Gamma has no phones, Epsilon's is unreadable for Ann: "is not empty" finds Alpha and Beta only.
    setFilter({{u"#phone#"_s, flt::Operator::NotEmpty, {}}});
    EXPECT_EQ(idsOf(*main.cdCompany), (QList<qint64>{1, 2}));
    setFilter({{u"#phone#"_s, flt::Operator::Empty, {}}});
    // Delta's Phone2 is an empty string and the other two are NULL; both count as empty. Gamma has
    // no phones either but is unreadable for Ann.
    EXPECT_EQ(idsOf(*main.cdCompany), (QList<qint64>{4}));
    // The user's id is a parameter, never text.
    EXPECT_FALSE(frame->LastListSql.contains(u"= 2"_s));
    // Binding the id keeps the SQL text the same for each user and free of values.
    EXPECT_EQ(main.cdCompany->param(u"Contact_id"_s), QVariant(2));
}

TEST_F(CompanySectionTest, FilterRequiredRunsNothingWithoutOne)
{
    TfrmOptions options;
    SetOptionsForm(&options);
    options.cbFilter->setChecked(true);
    TfmCompany &f = makeFrame();
    // With the option set, opening the section does not run the list at all, and the data set
    // stays closed instead of being opened empty.
    EXPECT_EQ(f.RunCount, 0);
    EXPECT_FALSE(main.cdCompany->isActive());
    EXPECT_FALSE(f.pnlMessage->isHidden());
    EXPECT_EQ(f.pnlMessage->text(), u"Data is shown only with a filter. Set a filter and press Apply."_s);
    setFilter({{u"xr_Company.Name"_s, flt::Operator::BeginsWith, {u"B"_s}}});
    EXPECT_EQ(f.RunCount, 1);
    EXPECT_TRUE(f.pnlMessage->isHidden());
    EXPECT_EQ(idsOf(*main.cdCompany), QList<qint64>{2});
    // The form is a local variable, so the global pointer to it has to be cleared before the test
    // ends.
    SetOptionsForm(nullptr);
}

TEST_F(CompanySectionTest, ApplyRerunsOnlyWhenSomethingChanged)
{
    TfmCompany &f = makeFrame();
    setFilter({{u"xr_Company.Name"_s, flt::Operator::BeginsWith, {u"A"_s}}});
    // Taken as a base, since opening the section has already run the list; the checks below count
    // from here.
    const int runs = f.RunCount;
    f.FilterFrame()->btnApplyClick();
    EXPECT_EQ(f.RunCount, runs); // same text, group, page and values
    setFilter({{u"xr_Company.Name"_s, flt::Operator::BeginsWith, {u"G"_s}}});
    // The conditions differ in their value alone, so a comparison of field and operator would not
    // notice the change.
    EXPECT_EQ(f.RunCount, runs + 1); // only the value changed
    EXPECT_EQ(idsOf(*main.cdCompany), QList<qint64>{3});
    f.pcMain->SetActivePage(f.tsStatistics);
    f.pcMain->SetActivePage(f.tsMain);
    // The trip to the statistics page and back costs one run, although nothing in the filter
    // changed.
    EXPECT_EQ(f.RunCount, runs + 2); // back from the statistics page
}

TEST_F(CompanySectionTest, DropsCheckEachCompany)
{
    useUser(2, false);
    TfmCompany &f = makeFrame();
    // CanDropOnGroup answers for the focused company, while DropCompaniesOnGroup checks each
    // company it is given.
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1)); // a company Ann may change is focused
    QApplication::processEvents();
    EXPECT_FALSE(f.CanDropOnGroup(1));  // root
    EXPECT_FALSE(f.CanDropOnGroup(12)); // dynamic
    EXPECT_TRUE(f.CanDropOnGroup(10));
    // The cases build on each other, and members is the total after each. Group 10 starts with 1
    // and 3, and the first case makes it three by adding 4. Beta is then refused, and the mix adds
    // nothing: 1 and 4 are members already and 2 is refused again. Group 11 starts with 2 and 4
    // and gains 1.
    struct Case
    {
        QVariantList companies;
        qint64 group;
        int refused;
        qint64 members;
    } cases[] = {
        {{4}, 10, 0, 3},          // public, written by Ann
        {{2}, 10, 1, 3},          // public, only read: left out
        {{1, 2, 4, 4}, 10, 1, 3}, // a mix; the one twice and the one already there add nothing
        {{1, 2}, 11, 0, 3},       // her private group takes any of them
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        // The result is the number of companies turned away for want of a write right; duplicates
        // and existing members are not counted.
        EXPECT_EQ(f.DropCompaniesOnGroup(c.companies, c.group), c.refused);
        EXPECT_EQ(members(c.group), c.members);
    }
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM xr_CompanyInGroup WHERE Company_id = 2 AND CompanyGroup_id = 10"_s), 0);
    // Focused on a company she may only read, public groups refuse and her private group takes.
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 2));
    QApplication::processEvents();
    EXPECT_FALSE(f.CanDropOnGroup(10));
    EXPECT_TRUE(f.CanDropOnGroup(11));
}

TEST_F(CompanySectionTest, CompaniesDraggedWithTheMouseOntoAGroupBecomeMembers)
{
    TfmCompany &f = makeFrame();
    // The drag works with positions on the screen, so the section has to be shown and laid out
    // first.
    f.show();
    QApplication::processEvents();
    QTreeView *list = f.grdData->view();
    QTreeView *groups = f.tlGroup->view();
    // A node inside a collapsed branch has no rectangle to drop on.
    groups->expandAll();
    // Goes from the company's id to its row in the data set and then to its place in the view,
    // which may be sorted differently.
    const auto index = [&](qint64 company) {
        DataSet &companies = *main.cdCompany;
        for (int r = 0; r < companies.rowCount(); ++r)
            if (companies.valueAt(r, companies.field(u"id"_s).index()).toLongLong() == company)
                return f.grdData->indexOfSourceRow(r, f.grdData->columnOfField(u"Name"_s));
        return QModelIndex();
    };
    const auto row = [&](qint64 company) { return list->visualRect(index(company)).center(); };
    const auto node = [&](qint64 group) {
        // The node lookup returns an index of the row; the drop has to land on the cell of the
        // Name column.
        const QModelIndex name =
            f.tlGroup->nodeOfKey(group).siblingAtColumn(f.tlGroup->columnOfField(u"Name"_s));
        return groups->visualRect(name).center();
    };
    const auto dragCompany = [&](qint64 company, qint64 group) {
        morvane::test::mouseDrag(list->viewport(), row(company), groups->viewport(), node(group));
    };
    dragCompany(5, 10);
    EXPECT_EQ(
        count(u"SELECT COUNT(*) FROM xr_CompanyInGroup WHERE Company_id = 5 AND CompanyGroup_id = 10"_s), 1);
    // Group 10 had companies 1 and 3, so a reloaded tree counts 3 members after the drop.
    const DataSet &tree = *main.cdCompanyGroup;
    for (int r = 0; r < tree.rowCount(); ++r)
        if (tree.valueAt(r, tree.field(u"id"_s).index()).toInt() == 10) {
            EXPECT_EQ(tree.valueAt(r, tree.field(u"MemCount"_s).index()).toInt(), 3)
                << "the tree is reloaded";
        }
    dragCompany(5, 10);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyInGroup WHERE Company_id = 5"_s), 1) << "once per group";
    // Neither the root nor a dynamic group takes members, so the total of the membership table has
    // to stay the same after both drops.
    const qint64 before = count(u"SELECT COUNT(*) FROM xr_CompanyInGroup"_s);
    dragCompany(5, 1);  // the root
    dragCompany(5, 12); // a dynamic group
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyInGroup"_s), before);

    // Two selected companies go together.
    list->selectionModel()->select(index(2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->selectionModel()->select(index(3), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The drag starts on company 3, one of the two selected rows, and carries the selection along.
    // Group 14 was empty before, so two members mean that both went in.
    dragCompany(3, 14);
    EXPECT_EQ(members(14), 2);
}

TEST_F(CompanySectionTest, CancelledAddGroupLeavesNoRow)
{
    TfmCompany &f = makeFrame();
    const qint64 before = count(u"SELECT COUNT(*) FROM xr_CompanyGroup"_s);
    // The group dialog has no script yet, so it opens and is cancelled at once.
    f.AddGroup();
    EXPECT_EQ(groupDialog.titles, QStringList{u"Add group"_s});
    // The count is read from the table, so a row written before the dialog opened and left there
    // would show here.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyGroup"_s), before);
    groupDialog.script = [](TGroupDialog &d) { d.done(mrOk); };
    // Taken before adding, because the new group may become the current one. A group is added
    // under the one focused at the time.
    const QVariant parent = main.cdCompanyGroup->field(u"id"_s).value();
    f.AddGroup();
    EXPECT_EQ(
        db().scalar(u"SELECT COUNT(*) FROM xr_CompanyGroup WHERE Name = 'New group' AND parent_id = :p"_s,
                    {{u"p"_s, parent}})
            .toInt(),
        1);
}

TEST_F(CompanySectionTest, StartGroupRoundTripAndFallback)
{
    makeFrame();
    selectGroup(10);
    // The start group is written when the section is destroyed, so the registry can be read only
    // after this.
    frame.reset();
    EXPECT_EQ(ReadRegistryInteger(u"Company"_s, TfmCompany::StartGroupValue, -1), 10);
    makeFrame();
    // A new section reads the stored id, focuses that group and lists its companies without a
    // further choice.
    EXPECT_EQ(main.cdCompanyGroup->field(u"id"_s).value().toInt(), 10);
    EXPECT_EQ(idsOf(*main.cdCompany), (QList<qint64>{1, 3}));
    frame.reset();
    // A group gone since: the first by name the administrator sees stays selected.
    WriteRegistryInteger(u"Company"_s, TfmCompany::StartGroupValue, 99);
    // No group has the id 99, so the stored value cannot be used.
    makeFrame();
    EXPECT_EQ(main.cdCompanyGroup->field(u"Name"_s).asString(), u"Архив"_s);
    frame.reset();
    // Nothing chosen in a run stores 0, which opens on the root.
    EXPECT_EQ(ReadRegistryInteger(u"Company"_s, TfmCompany::StartGroupValue, -1), 0);
}

TEST_F(CompanySectionTest, AddAsksForMembershipOfTheCurrentGroup)
{
    // The refusal goes first, so group 10 still has two members when the second pass starts. The
    // names differ, which keeps the counts of the two passes apart.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        TfmCompany &f = makeFrame();
        selectGroup(10);
        previousAnswerer = morvane::controls::setMessageBoxAnswerer([this, yes](const auto &request) {
            boxes.push_back(request.text);
            return int(yes ? mrYes : mrNo);
        });
        const QString name = yes ? u"Zeta"_s : u"Eta"_s;
        dialog->script = [&](TCompanyDialog &d) {
            d.edtName->setText(name);
            // setText() does not emit textEdited, which stands for typing; it is called here so
            // that the dialog copies the name to the full name.
            d.edtName->textEdited(name);
            d.done(mrOk);
        };
        boxes.clear();
        // AddRecord succeeds with either answer: the question is about membership, and the company
        // has been saved.
        ASSERT_TRUE(f.AddRecord());
        EXPECT_EQ(
            boxes.last(),
            u"The company \"%1\" is not a member of the group \"Public\". Add it to this group?"_s.arg(name));
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyInGroup g JOIN xr_Company c ON c.id = g.Company_id "
                        u"WHERE c.Name = '"_s +
                        name + u"' AND g.CompanyGroup_id = 10"_s),
                  yes ? 1 : 0);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Company WHERE FullName = '"_s + name + u"'"_s),
                  1); // mirrored
        f.RefreshKeepPosition();
        // The list is that of group 10, so a company kept out of the group disappears from it on
        // refresh: 2 rows after No, 3 after Yes.
        EXPECT_EQ(idsOf(*main.cdCompany).size(), yes ? 3 : 2);
    }
}

TEST_F(CompanySectionTest, EditIsReadOnlyWithoutWriteRight)
{
    useUser(2, false);
    TfmCompany &f = makeFrame();
    // Ann may write Alpha herself, but reads Beta through her group without a right to write.
    for (const auto &[id, writable] : {std::pair{1, true}, std::pair{2, false}}) {
        ASSERT_TRUE(main.cdCompany->locate(u"id"_s, id));
        QApplication::processEvents();
        EXPECT_EQ(f.CanWrite, writable);
        EXPECT_EQ(f.btnDelete->isEnabled(), writable);
        // Without the right the dialog opens all the same, to be looked at, with OK disabled.
        // There is no script, so it closes as cancelled.
        f.EditRecord();
        EXPECT_EQ(dialog->okEnabled.last(), writable) << id;
    }
}

TEST_F(CompanySectionTest, DeleteRefusedWithoutTheSetting)
{
    useUser(2, false);
    // Ann has the write right on company 1, so what refuses the delete is this setting alone.
    SharedSettings.UserCanDeleteRecords = false;
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    QApplication::processEvents();
    previousAnswerer = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrYes);
    });
    boxes.clear();
    EXPECT_FALSE(f.DeleteRecord());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Company WHERE id = 1"_s), 1);
    // The question comes first and the refusal after it, when the user has already said yes.
    EXPECT_EQ(boxes, (QStringList{u"Delete the selected companies?"_s,
                                  u"You are not allowed to delete records."_s}));
}

TEST_F(CompanySectionTest, ARefusedDeleteNamesTheRecordsThatStillHoldTheCompany)
{
    // Companies 1 and 2 are held by contacts, and 1 by a sale as well. Company 5 has nothing but
    // its own dependent rows: a phone, an activity and a membership copied from those of company
    // 2.
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, Company_id) VALUES (20, 'C1', 1), (21, 'C2', 1), (22, 'Elsewhere', 2);
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Direct');
INSERT INTO xr_Sale (id, Name, Company_id, StartDate, Amount, SaleType_id, CurrencyRate) VALUES (31, 's1', 1, '2024-01-01', 1, 1, 1);
INSERT INTO xr_CompanyPhone (Phone, OptimizedPhone, Company_id) VALUES ('12-34', '1234', 1), ('56', '56', 5);
INSERT INTO xr_Industry (id, Name) VALUES (1, 'Trade');
INSERT INTO xr_CompanyActivity (Company_id, Industry_id) VALUES (5, 1);
INSERT INTO xr_CompanyInGroup (Company_id, CompanyGroup_id) SELECT 5, CompanyGroup_id FROM xr_CompanyInGroup WHERE Company_id = 2;
)"_s);
    TfmCompany &f = makeFrame();
    previousAnswerer = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrYes);
    });
    struct Case
    {
        qint64 company;
        QString refusal; // empty: deleted
    } cases[] = {
        // Its own phone rows, group memberships and activities go with a company; other records
        // hold it.
        {1, u"Cannot delete the company.\nIt is still referred to by: contacts (2), sales (1)."_s},
        {2, u"Cannot delete the company.\nIt is still referred to by: contacts (1)."_s},
        {5, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.company);
        ASSERT_TRUE(main.cdCompany->locate(u"id"_s, c.company));
        QApplication::processEvents();
        boxes.clear();
        // DeleteRecord returns whether the company was deleted; a refusal comes as a message, not
        // as an exception.
        EXPECT_EQ(f.DeleteRecord(), c.refusal.isEmpty());
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Company WHERE id = "_s + QString::number(c.company)),
                  c.refusal.isEmpty() ? 0 : 1);
        // After a refusal the last box is the list of holders; after a delete it is the question
        // itself, as nothing more was asked.
        EXPECT_EQ(boxes.last().toStdString(),
                  (c.refusal.isEmpty() ? u"Delete the selected companies?"_s : c.refusal).toStdString());
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyPhone WHERE Company_id = 5"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyActivity WHERE Company_id = 5"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyInGroup WHERE Company_id = 5"_s), 0);
    // The refused delete of Alpha must not have removed its phone row on the way.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyPhone WHERE Company_id = 1"_s), 1);
}

TEST_F(CompanySectionTest, EveryReferenceOfTheSchemaNamesTheKindOfItsRecords)
{
    // A table that refers to another names its records in a refusal; a new one needs its kind.
    int references = 0;
    // The tables come from the database's own catalogue, so a table added to the schema is covered
    // without a change here.
    for (const auto &row : db().query(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s).rows) {
        for (const TRecordReference &r : ReferencesTo(db(), row[0].toString())) {
            ++references;
            const QString key = ReferenceKindKey(r.table);
            EXPECT_FALSE(key.isEmpty()) << r.table.toStdString() << "." << r.column.toStdString();
            // msg() hands the key back when it has no text for it, so an equal result means that
            // the kind has no words to show.
            EXPECT_NE(morvane::i18n::msg(key), key) << key.toStdString();
        }
    }
    // Keeps the loop from passing on nothing: if the references were not found, the checks inside
    // would never run.
    EXPECT_GT(references, 100);
    EXPECT_TRUE(ReferencesTo(db(), u"xr_Company"_s).size() > 0);
    for (const TRecordReference &r : ReferencesTo(db(), u"xr_Company"_s))
        EXPECT_NE(r.table.toLower(), u"xr_admcompanyright"_s) << "rights go with their company";
}

TEST_F(CompanySectionTest, EditedPhoneAndAdditionalValuesAreSaved)
{
    // Company 1 already has a phone row for its Phone1, so the save has to replace it and not add
    // a second.
    db().execScript(uR"(
INSERT INTO xr_PhoneType (id, Name) VALUES (1, 'Work');
INSERT INTO xr_CompanyPhone (Phone, PhoneType_id, OptimizedPhone, Company_id) VALUES ('111-22-33', 1, '1112233', 1);
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos) VALUES (1, 'note', 1, 'Note', 1, 1, 1, 1);
)"_s);
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    dialog->script = [](TCompanyDialog &d) {
        // The value goes straight into the data set, past the editor, so neither the mask nor the
        // letter filter takes part.
        d.dsMainEdit->dataSet()->field(u"Phone1"_s).setValue(u"444-55-66"_s);
        d.AddInfo->SetValues({{1, u"key account"_s}});
        d.done(mrOk);
    };
    ASSERT_TRUE(f.EditRecord());
    const auto rows = db().query(u"SELECT Phone, OptimizedPhone FROM xr_CompanyPhone WHERE Company_id = 1"_s);
    // One row means that the old number was replaced. OptimizedPhone keeps the digits alone:
    // 444-55-66 becomes 4445566.
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.value(0, u"Phone"_s).toString(), u"444-55-66"_s);
    EXPECT_EQ(rows.value(0, u"OptimizedPhone"_s).toString(), u"4445566"_s);
    EXPECT_EQ(db().scalar(u"SELECT StringValue FROM xr_CompanyInfo WHERE Subj_id = 1 AND InfoType_id = 1"_s)
                  .toString(),
              u"key account"_s);
}

// A refused phone row leaves nothing of the save: neither the company, nor its rights, its
// additional value or its other phone rows; an edit keeps the stored company as it was.
TEST_F(CompanySectionTest, APhoneRowThatCannotBeWrittenUndoesTheWholeSave)
{
    // In SQLite, RAISE(ABORT) undoes the failing statement and keeps what was written before it in
    // the transaction. The unchanged counts below therefore show that the save as a whole was
    // rolled back.
    db().execScript(uR"(
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos) VALUES (1, 'note', 1, 'Note', 1, 1, 1, 1);
CREATE TRIGGER refuse_phone BEFORE INSERT ON xr_CompanyPhone WHEN NEW.Phone = '666'
BEGIN SELECT RAISE(ABORT, 'phone refused'); END;
)"_s);
    TfmCompany &f = makeFrame();
    const auto rows = [this](const QString &table) { return count(u"SELECT COUNT(*) FROM "_s + table); };
    // Adding a company writes rights rows as well, so both tables are counted before the attempt.
    const qint64 companies = rows(u"xr_Company"_s), rights = rows(u"xr_admCompanyRight"_s);
    dialog->script = [](TCompanyDialog &d) {
        d.dsMainEdit->dataSet()->field(u"Name"_s).setValue(u"Omega"_s);
        // The first phone would be accepted and the second is refused, so a row may already be
        // written when the save fails; it must go too.
        d.dsMainEdit->dataSet()->field(u"Phone1"_s).setValue(u"555"_s);
        d.dsMainEdit->dataSet()->field(u"Phone2"_s).setValue(u"666"_s);
        d.AddInfo->SetValues({{1, u"vip"_s}});
        d.done(mrOk);
    };
    // The error leaves AddRecord as an exception; it is not turned into a false result.
    EXPECT_THROW(f.AddRecord(), std::exception);
    EXPECT_EQ(rows(u"xr_Company"_s), companies);
    EXPECT_EQ(rows(u"xr_admCompanyRight"_s), rights);
    EXPECT_EQ(rows(u"xr_CompanyInfo"_s), 0);
    EXPECT_EQ(rows(u"xr_CompanyPhone"_s), 0);
    // The data set must not keep the new row either, or the list would show a company that was
    // never stored.
    EXPECT_FALSE(main.cdCompany->locate(u"Name"_s, u"Omega"_s));

    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    dialog->script = [](TCompanyDialog &d) {
        // An edit this time: the row exists, so what has to come back is the old phone and not the
        // absence of a row.
        d.dsMainEdit->dataSet()->field(u"Phone1"_s).setValue(u"666"_s);
        d.AddInfo->SetValues({{1, u"gold"_s}});
        d.done(mrOk);
    };
    EXPECT_THROW(f.EditRecord(), std::exception);
    EXPECT_EQ(db().scalar(u"SELECT Phone1 FROM xr_Company WHERE id = 1"_s), QVariant(u"111-22-33"_s));
    EXPECT_EQ(rows(u"xr_CompanyInfo"_s), 0);

    // Once the phone is accepted the same save goes through whole.
    db().exec(u"DROP TRIGGER refuse_phone"_s);
    // Phone1 is left empty here, so a single phone row is expected, the one for 666.
    dialog->script = [](TCompanyDialog &d) {
        d.dsMainEdit->dataSet()->field(u"Name"_s).setValue(u"Omega"_s);
        d.dsMainEdit->dataSet()->field(u"Phone2"_s).setValue(u"666"_s);
        d.AddInfo->SetValues({{1, u"vip"_s}});
        d.done(mrOk);
    };
    ASSERT_TRUE(f.AddRecord());
    // After a successful add the current row is the new company and already carries its id.
    const qint64 id = main.cdCompany->field(u"id"_s).value().toLongLong();
    EXPECT_EQ(rows(u"xr_Company"_s), companies + 1);
    EXPECT_EQ(db().scalar(u"SELECT Phone FROM xr_CompanyPhone WHERE Company_id = :c"_s, {{u"c"_s, id}}),
              QVariant(u"666"_s));
    EXPECT_EQ(db().scalar(u"SELECT StringValue FROM xr_CompanyInfo WHERE Subj_id = :c"_s, {{u"c"_s, id}}),
              QVariant(u"vip"_s));
}

TEST_F(CompanySectionTest, GroupTreePaintsPrivateBoldAndCounts)
{
    // Ann and not the administrator: the tree must hold her private group 11 and leave out Bob's
    // 13.
    useUser(2, false);
    TfmCompany &f = makeFrame();
    f.show();
    QApplication::processEvents();
    // Calls the painting hook for a node directly. The style starts with the tree's own font, so
    // bold in the result comes from the hook.
    const auto styleOf = [&](qint64 id) {
        morvane::grid::CellDrawInfo info;
        info.grid = f.tlGroup;
        info.node = f.tlGroup->nodeOfKey(id);
        info.sourceRow = f.tlGroup->sourceRowOf(info.node);
        morvane::grid::CellStyle style;
        style.font = f.tlGroup->font();
        f.tlGroup->cellStyleHook()(info, style);
        return style;
    };
    EXPECT_TRUE(styleOf(1).font.bold());
    // The root alone is checked for the navy colour; group 11 is bold for another reason, being
    // private.
    EXPECT_EQ(styleOf(1).textColor, QColor(0, 0, 128));
    EXPECT_TRUE(styleOf(11).font.bold());
    EXPECT_FALSE(styleOf(10).font.bold());
    // Other users' private groups are not in the tree.
    EXPECT_FALSE(f.tlGroup->nodeOfKey(13).isValid());
    // The count is painted in blue beside a group with members.
    const QModelIndex node = f.tlGroup->nodeOfKey(10).siblingAtColumn(f.tlGroup->columnOfField(u"Name"_s));
    const QRect rect = f.tlGroup->view()->visualRect(node);
    // The count is painted and is not part of the cell's text, so the pixels of the cell have to
    // be looked at.
    const QImage image = f.tlGroup->view()->viewport()->grab().toImage();
    int blue = 0;
    // Counts the strongly blue pixels within the cell of group 10. The limit of 200 leaves out the
    // navy (0, 0, 128) used for text elsewhere in the tree.
    for (int x = rect.left(); x < rect.right(); ++x)
        for (int y = rect.top(); y < rect.bottom(); ++y)
            if (const QColor c = image.pixelColor(x, y); c.blue() > 200 && c.red() < 90 && c.green() < 90)
                ++blue;
    // A handful of pixels is enough: the exact number depends on the font and its smoothing.
    EXPECT_GT(blue, 5);
}

TEST_F(CompanySectionTest, FullNameFollowsTheNameUntilTypedInto)
{
    TfmCompany &f = makeFrame();
    QStringList fullNames;
    dialog->script = [&](TCompanyDialog &d) {
        // Plays typing: setText() alone does not emit textEdited, so the signal is emitted by
        // hand. The full name is read from the data set after each step.
        const auto typeName = [&](const QString &text) {
            d.edtName->setText(text);
            emit d.edtName->textEdited(text);
            fullNames << d.dsMainEdit->dataSet()->field(u"FullName"_s).asString();
        };
        typeName(u"Om"_s);
        typeName(u"Omega"_s);
        // Typing into the full name ends the mirroring, so the later name "Omega2" leaves "Omega
        // Ltd" in place.
        d.edtFullName->setText(u"Omega Ltd"_s);
        emit d.edtFullName->textEdited(u"Omega Ltd"_s);
        typeName(u"Omega2"_s);
        fullNames << d.dsMainEdit->dataSet()->field(u"FullName"_s).asString();
        d.done(mrOk);
    };
    ASSERT_TRUE(f.AddRecord());
    // Four values: two mirrored ones, then the typed full name twice, once inside typeName and
    // once read directly.
    EXPECT_EQ(fullNames, (QStringList{u"Om"_s, u"Omega"_s, u"Omega Ltd"_s, u"Omega Ltd"_s}));
    // An existing company whose full name differs keeps it.
    db().exec(u"UPDATE xr_Company SET FullName = 'Alpha Holding' WHERE id = 1"_s);
    // The UPDATE went past the data set, so the list has to be read again before the dialog can
    // see the new full name.
    f.RefreshKeepPosition();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    dialog->script = [&](TCompanyDialog &d) {
        // Decided when the dialog opens: "Alpha" and "Alpha Holding" differ, so typing a new name
        // must not overwrite the full one.
        EXPECT_FALSE(d.MirrorName);
        d.edtName->setText(u"Alpha2"_s);
        emit d.edtName->textEdited(u"Alpha2"_s);
        d.done(mrOk);
    };
    ASSERT_TRUE(f.EditRecord());
    EXPECT_EQ(db().scalar(u"SELECT FullName FROM xr_Company WHERE id = 1"_s).toString(), u"Alpha Holding"_s);
}

TEST_F(CompanySectionTest, CountryNarrowsAndClearsTheCity)
{
    db().execScript(uR"(
INSERT INTO xr_Country (id, Name) VALUES (1, 'Russia'), (2, 'Germany');
INSERT INTO xr_City (id, Name, Country_id) VALUES (1, 'Moscow', 1), (2, 'Kazan', 1), (3, 'Berlin', 2);
UPDATE xr_Company SET Country_id = 1, City_id = 2 WHERE id = 1;
)"_s);
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    QStringList cities;
    QVariant cityAfter;
    dialog->script = [&](TCompanyDialog &d) {
        // The empty entry of the box, which stands for no city, is skipped.
        const auto names = [&] {
            QStringList n;
            for (int i = 0; i < d.edtCity->count(); ++i)
                if (!d.edtCity->itemText(i).isEmpty())
                    n << d.edtCity->itemText(i);
            return n.join(u',');
        };
        cities << names();
        d.edtCountry->setCurrentIndex(d.edtCountry->findText(u"Germany"_s));
        // setCurrentIndex() does not emit activated, which Qt sends for a choice by the user, so
        // it is sent by hand.
        emit d.edtCountry->activated(d.edtCountry->currentIndex());
        cities << names();
        // Kazan is not a German city, so the change of country has to empty the field and not just
        // the list.
        cityAfter = d.dsMainEdit->dataSet()->field(u"City_id"_s).value();
        d.dsMainEdit->dataSet()->field(u"Country_id"_s).setValue(QVariant());
        // The country was cleared in the data set and not in the box, so the handler is called
        // directly. No country means no narrowing, and the three cities are offered again.
        d.edtCountryChange();
        cities << names();
        d.done(mrCancel);
    };
    f.EditRecord();
    EXPECT_EQ(cities, (QStringList{u"Kazan,Moscow"_s, u"Berlin"_s, u"Berlin,Kazan,Moscow"_s}));
    EXPECT_TRUE(cityAfter.isNull());
    // cdCity belongs to the shared main module, so a filter left on it would narrow the cities for
    // other users of the list.
    EXPECT_FALSE(main.cdCity->filtered()); // the closing dialog lifts the narrowing
}

TEST_F(CompanySectionTest, DefaultPhoneTypesFillOnlyEmptyPositions)
{
    db().exec(u"INSERT INTO xr_PhoneType (id, Name) VALUES (1, 'Work'), (2, 'Fax'), (3, 'Mobile')"_s);
    // The options form picks its phone types from this list, so it has to be open before findText
    // can find them.
    main.Open(*main.cdPhoneType);
    TfrmOptions options;
    options.SetPhoneTypeList(main.cdPhoneType);
    SetOptionsForm(&options);
    // Position 1 defaults to Work, 2 to Fax, 3 to Mobile.
    for (int i = 0; i < 3; ++i)
        options.edtPhoneDesc[i]->setCurrentIndex(
            options.edtPhoneDesc[i]->findText(QStringList{u"Work"_s, u"Fax"_s, u"Mobile"_s}[i]));
    TfmCompany &f = makeFrame();
    QVariantList types;
    // The new row is begun here so that it already has a phone type when AddRecord opens the
    // dialog.
    main.cdCompany->append();
    main.cdCompany->field(u"PhoneType2_id"_s).setValue(3); // chosen before the dialog opens
    dialog->script = [&](TCompanyDialog &d) {
        for (int i = 1; i <= 3; ++i)
            types << d.dsMainEdit->dataSet()->field(u"PhoneType"_s + QString::number(i) + u"_id"_s).value();
        d.done(mrCancel);
    };
    f.AddRecord();
    // Position 2 keeps the type 3 chosen before; its default would have been 2. Positions 1 and 3
    // were empty and take their defaults.
    EXPECT_EQ(types, (QVariantList{1, 3, 3}));
    // The options form is local to this test, so the global pointer to it is cleared.
    SetOptionsForm(nullptr);
}

TEST_F(CompanySectionTest, PhoneMaskWarning)
{
    // "(495)1234567" has the digits that the mask asks for, although its dashes were not typed;
    // "(49" breaks off early. Without a mask nothing is checked, so even "12" passes.
    struct Case
    {
        QString mask, typed;
        bool warned;
    } cases[] = {
        {u"!\\(999\\)000-00-00;1;_"_s, u"(495)1234567"_s, false},
        {u"!\\(999\\)000-00-00;1;_"_s, u"(49"_s, true},
        {QString(), u"12"_s, false},
    };
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 3));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask.toStdString() + ' ' + c.typed.toStdString());
        // Set before EditRecord, so that the dialog opens with the mask of this case.
        SharedSettings.PhoneMask = c.mask;
        boxes.clear();
        dialog->script = [&](TCompanyDialog &d) {
            d.edtPhone[0]->setFocus();
            d.edtPhone[0]->setText(c.typed);
            // Called directly, because a script has no user who leaves the field.
            d.ValidatePhone(0);
            d.done(mrCancel);
        };
        f.EditRecord();
        // One box for a number that does not fit; the others must stay silent, which is why boxes
        // is emptied before each case.
        EXPECT_EQ(boxes.size(), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_EQ(boxes.first(),
                      u"The phone you have entered does not match the mask "_s + c.mask + u'.');
        }
    }
}

// Typed as a user types: the settings' mask where one is set, digits and signs only where none is;
// a refused letter and a name longer than the column say why.
TEST_F(CompanySectionTest, PhonesAndNamesTakeOnlyWhatFits)
{
    const QString mask = u"!\\(999\\)000-00-00;1;_"_s;
    const QString phoneWords =
        u"A phone number is written with digits, spaces and + - ( ) . , / # *: letters are not taken."_s;
    const QString tooLong = u"The field holds at most 80 characters: the rest was left out."_s;
    // "call me maybe" leaves its two blanks. With a mask, the letters of "495abc1234567" drop out
    // and the mask adds brackets and dashes: "(495)123-45-67". A name of 403 letters is cut to the
    // 80 that the message speaks of.
    struct Case
    {
        const char *name;
        QString mask;
        bool phone; // else the name
        QString typed;
        QVariant stored;
        QString box;
    } cases[] = {
        // The blanks between the words go in, the letters do not.
        {"letters without a mask", QString(), true, u"call me maybe"_s, u"  "_s, phoneWords},
        {"a number without a mask", QString(), true, u"+7 (495) 123-45-67"_s, u"+7 (495) 123-45-67"_s, {}},
        {"letters in a mask", mask, true, u"495abc1234567"_s, u"(495)123-45-67"_s, phoneWords},
        {"a short name", QString(), false, u"Omega"_s, u"Omega"_s, {}},
        {"a name of 403 letters", QString(), false, QString(403, u'n'), QString(80, u'n'), tooLong},
    };
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 3));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SharedSettings.PhoneMask = c.mask;
        boxes.clear();
        QVariant stored;
        dialog->script = [&](TCompanyDialog &d) {
            TDBTextEdit *editor = c.phone ? d.edtPhone[0] : d.edtName;
            editor->setFocus();
            // Selecting the text and pressing Delete empties the editor through the keyboard, as a
            // user would, so that old text does not mix with what is typed.
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_Delete);
            // Key by key, so that the editor's own checks see each character; setText() would go
            // past them.
            QTest::keyClicks(editor, c.typed);
            QCoreApplication::processEvents();
            // Read before the cancel, which throws the edit away. The value comes from the data
            // set, so it shows what would be stored and not just what the editor displays.
            stored = main.cdCompany->field(c.phone ? u"Phone1"_s : u"Name"_s).value();
            d.done(mrCancel);
        };
        f.EditRecord();
        // Compared apart from the text, because toString() gives an empty string for a null value
        // as well.
        EXPECT_EQ(stored.isNull(), c.stored.isNull());
        EXPECT_EQ(stored.toString(), c.stored.toString());
        // One box at most per case, even where many characters were refused: ten letters in "call
        // me maybe" or 323 too many in the long name.
        EXPECT_EQ(boxes, c.box.isEmpty() ? QStringList{} : QStringList{c.box})
            << boxes.join(u'|').toStdString();
    }
}

// The side panel is wide enough for its actions, the filter's buttons and the reports, in either
// language, even after a narrower width was stored.
TEST_F(CompanySectionTest, SidePanelFitsEveryCaptionInBothLanguages)
{
    auto &translator = morvane::i18n::translator();
    // Written before the section is made, which reads the stored width on opening; 120 is meant to
    // be too narrow for the captions.
    WriteRegistryInteger(u"fmCompany"_s, TfmBaseTemplate::ActionsAreaWidthValue, 120);
    TfmCompany &f = makeFrame();
    f.show();
    for (const auto language : {morvane::i18n::Language::English, morvane::i18n::Language::Russian}) {
        translator.setLanguage(language);
        // The panel is laid out again after a switch of language and needs the event loop for it,
        // so the check is repeated for up to two seconds.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return morvane::test::cutCaptions(f.pnlActionsArea).isEmpty(); }, 2000))
            << int(language) << ": "
            << morvane::test::cutCaptions(f.pnlActionsArea).join(u'\n').toStdString();
    }
    // Other tests compare English texts.
    translator.setLanguage(morvane::i18n::Language::English);
}

TEST_F(CompanySectionTest, SimilarCompaniesAreLookedForOnInsertOnly)
{
    TfmCompany &f = makeFrame();
    int checks = 0;
    onCheck = [&](TdictTemplate &) {
        ++checks;
        return int(QDialog::Rejected); // continue editing
    };
    // An edit saves without a look.
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    // The look for similar companies hangs on the OK button, so the script calls its handler;
    // done(mrOk), used in other tests, would go past it.
    dialog->script = [](TCompanyDialog &d) { d.btnOKClick(); };
    EXPECT_TRUE(f.EditRecord());
    EXPECT_EQ(checks, 0);
    // A new "Alph" finds Alpha; "continue editing" keeps the dialog open and saves nothing.
    dialog->script = [](TCompanyDialog &d) {
        d.dsMainEdit->dataSet()->field(u"Name"_s).setValue(u"Alph"_s);
        d.btnOKClick();
    };
    // The check refuses, so the dialog never gets mrOk. The result stays at the mrCancel it was
    // opened with, and AddRecord returns false.
    EXPECT_FALSE(f.AddRecord());
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Company WHERE Name = 'Alph'"_s), 0);
    // "Go to company" drops the new row and asks the main window to show Alpha.
    onCheck = [&](TdictTemplate &window) {
        ++checks;
        // The row chosen in the window is the record to go to, so the cursor is moved to Alpha
        // first.
        EXPECT_TRUE(window.dsMain->dataSet()->locate(u"id"_s, 1));
        return mrGoToRecord;
    };
    EXPECT_FALSE(f.AddRecord());
    // The message to the main window is queued and arrives with the events.
    QApplication::processEvents();
    EXPECT_EQ(checks, 2);
    // Back in Browse: the new row was cancelled and is not left half entered while the main window
    // moves to another company.
    EXPECT_EQ(main.cdCompany->state(), morvane::db::DataSetState::Browse);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Company"_s), 5);
    EXPECT_EQ(posted, (QList<std::pair<quint32, qint64>>{{kShowCompanyMessage, 1}}));
}

// The shared settings' list makes the main window mark Phone1 required; the dialog's OK then stays
// open with the message until it is filled, and a cancel leaves nothing saved.
TEST_F(CompanySectionTest, ObligatoryListKeepsTheDialogOpenUntilTheFieldIsFilled)
{
    // The list names its fields between # signs; phone1 is the one that is not filled in below.
    db().exec(u"INSERT INTO xr_SysInfo (Code, FieldDataType, StringValue) "
              u"VALUES ('ObligatoryCompanyFields', 1, '#name#phone1#')"_s);
    // The window loads the dictionary beside it and the language of its Settings.ini.
    QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
    TfrmMain window(nullptr, folder);
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
    window.LoadSystemSettings();
    // The setting marks the field of the data set, and the dialog's check follows from that;
    // Phone2 is not named and stays free.
    EXPECT_TRUE(main.cdCompany->field(u"Phone1"_s).required());
    EXPECT_FALSE(main.cdCompany->field(u"Phone2"_s).required());
    TfmCompany &f = makeFrame();
    previousAnswerer = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrOk);
    });
    // The first pass cancels after the refusal and the second fills the field and goes on, so the
    // table is still without a Zeta when the second starts.
    for (const bool fillIn : {false, true}) {
        SCOPED_TRACE(fillIn);
        bool refusedOpen = false;
        dialog->script = [&](TCompanyDialog &d) {
            QTest::keyClicks(d.edtName, u"Zeta"_s);
            d.btnOK->click();
            // Taken right after the first OK: the dialog must still be up and not accepted.
            refusedOpen = d.isVisible() && d.result() != mrOk;
            if (fillIn) {
                QTest::keyClicks(d.edtPhone[0], u"222-33-44"_s);
                d.btnOK->click();
            }
        };
        boxes.clear();
        EXPECT_EQ(f.AddRecord(), fillIn);
        EXPECT_TRUE(refusedOpen);
        // The same single box in both passes: the second OK of the filling pass finds nothing to
        // complain about.
        EXPECT_EQ(boxes, QStringList{u"Please fill in the field \"Phone 1\"."_s});
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Company WHERE Name = 'Zeta' AND Phone1 = '222-33-44'"_s),
                  fillIn ? 1 : 0);
        // Counts by name alone, so a Zeta stored without its phone would show as well.
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Company WHERE Name = 'Zeta'"_s), fillIn ? 1 : 0);
    }
}

TEST(CompanyEditUrls, CtrlClickOpensOnlyMailAndWebAddresses)
{
    struct Case
    {
        QString text, mail, web;
    } cases[] = {
        {u"info@alpha.ru"_s, u"mailto:info@alpha.ru"_s, QString()},
        {u" www.alpha.ru "_s, QString(), u"http://www.alpha.ru"_s},
        {u"https://alpha.ru/a b"_s, QString(), QString()},
        {u"HTTPS://alpha.ru/x"_s, QString(), u"https://alpha.ru/x"_s},
        {u"file:///etc/passwd"_s, QString(), QString()},
        {u"javascript:alert(1)"_s, QString(), QString()},
        {u"-oProxyCommand=x"_s, QString(), QString()},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TfrmCompanyEdit::MailUrl(c.text), c.mail);
        EXPECT_EQ(TfrmCompanyEdit::WebUrl(c.text), c.web);
    }
}

TEST_F(CompanySectionTest, FilterPlaceholdersSelectTheirCompanies)
{
    // Each placeholder gets data that one or two companies satisfy. Ann, a member of contact group
    // 7, is moved to Epsilon, so that company answers for the contact group.
    db().execScript(uR"(
INSERT INTO xr_Industry (id, Name) VALUES (1, 'Oil'), (2, 'Food');
INSERT INTO xr_ActivityType (id, Name) VALUES (1, 'Trade');
INSERT INTO xr_CompanyActivity (Company_id, Industry_id, ActivityType_id) VALUES (1, 1, 1), (3, 2, 1);
UPDATE xr_Contact SET Company_id = 5 WHERE id = 2;
UPDATE xr_Company SET AccountManager_id = 3 WHERE id = 4;
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Direct');
INSERT INTO xr_Sale (Name, Company_id, Probability, StartDate, AmountWithTax, SaleType_id, CurrencyRate)
  VALUES ('s1', 1, 100, '2024-01-01', 60, 1, 1), ('s2', 1, 100, '2024-01-01', 60, 1, 1),
         ('s3', 2, 50, '2024-01-01', 90, 1, 1);
INSERT INTO xr_MarketingEvent (id, Name) VALUES (1, 'Fair');
INSERT INTO xr_EventMember (Company_id, MarketingEvent_id, HasResponse) VALUES (3, 1, 1), (4, 1, 0);
)"_s);
    // Takes the place of the campaign list, which belongs to another section.
    DataSet events;
    events.setConnection(&db());
    events.setSql(u"SELECT 1 AS id, 'Fair' AS Name"_s);
    // Entered before makeFrame, because the filter frame made there looks the list up by this
    // name.
    TfmCompanyFilter::OtherLists().insert(u"cdEventLookup"_s, &events);
    makeFrame();
    // The registry is shared and holds a pointer to a local data set, so the entry has to go
    // before the test ends.
    TfmCompanyFilter::OtherLists().remove(u"cdEventLookup"_s);
    using O = flt::Operator;
    const auto cond = [](const char16_t *field, O op, QVariantList values, flt::Join join = flt::Join::And) {
        return flt::Condition{QString::fromUtf16(field), op, std::move(values), join, 0};
    };
    // The sales of a company are added up: Alpha's 60 and 60 make 120, which is more than 100,
    // while Beta has 90. "Not in group 10" lists 2 and 4, members of group 11; Epsilon is in no
    // group and is not listed. The last case joins with Or: 5 by its phone, 2 and 4 by the group.
    struct Case
    {
        std::vector<flt::Condition> conditions;
        QList<qint64> ids;
    } cases[] = {
        {{cond(u"#phone#", O::Contains, {u"111"_s})}, {1, 2}},
        {{cond(u"xr_Company.Name", O::Contains, {u"TA"_s})}, {2, 4}},
        {{cond(u"#industry_id#", O::Equal, {1})}, {1}},
        {{cond(u"#activitytype#", O::Equal, {1})}, {1, 3}},
        {{cond(u"#group_id#", O::NotEqual, {10})}, {2, 4}},
        {{cond(u"#contactgroup_id#", O::Equal, {7})}, {5}},
        {{cond(u"#amountwithtax#", O::More, {100.0})}, {1}},
        {{cond(u"#saleprobability#", O::Equal, {50})}, {2}},
        {{cond(u"xr_Company.AccountManager_id", O::Equal, {3})}, {4}},
        {{cond(u"#eventwithresponse#", O::Equal, {1})}, {3}},
        {{cond(u"#eventwithoutresponse#", O::Equal, {1})}, {4}},
        // The phone's three alternatives stay one term: the group still narrows them.
        {{cond(u"#phone#", O::Contains, {u"111"_s}), cond(u"#group_id#", O::Equal, {11})}, {2}},
        {{cond(u"#phone#", O::Contains, {u"555"_s}), cond(u"#group_id#", O::Equal, {11}, flt::Join::Or)},
         {2, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.conditions.front().field.toStdString());
        setFilter(c.conditions);
        // A failure prints the condition text the section built, which tells more than the ids do.
        EXPECT_EQ(idsOf(*main.cdCompany), c.ids) << frame->ConditionText.toStdString();
    }
}

TEST_F(CompanySectionTest, FilterOffersOnlyStaticVisibleGroupsAndLaidOutTables)
{
    db().execScript(uR"(
INSERT INTO xr_Group (id, Name, IsPrivate, Owner_id, IsFiltered) VALUES
  (8, 'Dyn contacts', 0, NULL, 1), (9, 'Bob contacts', 1, 3, 0), (6, 'Ann contacts', 1, 2, 0);
)"_s);
    useUser(2, false);
    // The choices come from a function that is called on demand. A field that was not found, or
    // one without choices, gives an empty list.
    const auto namesOf = [](const flt::Field *field) {
        QStringList names;
        if (field && field->lookup)
            for (const flt::LookupItem &item : field->lookup())
                names << item.name;
        return names;
    };
    TfmCompanyFilter filter(nullptr, &db());
    // Of the company groups, 12 is dynamic and 13 is Bob's own, so neither is offered to Ann. The
    // contact groups below leave out 8 and 9 for the same two reasons.
    EXPECT_EQ(namesOf(filter.PSCFltBld.fieldByTag(2)),
              (QStringList{u"Архив"_s, u"Все"_s, u"Ann private"_s, u"Public"_s}));
    EXPECT_EQ(namesOf(filter.PSCFltBld.fieldByTag(5)),
              (QStringList{u"Все"_s, u"Ann contacts"_s, u"Sales"_s}));
    // Workers she may read: none but those granted (the responsible list is rights-limited).
    db().exec(u"INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (3, 2, 1)"_s);
    // A new filter, so that its choices are read after the right was granted.
    TfmCompanyFilter again(nullptr, &db());
    // Ann is a worker too, but has no right to read her own record, so Bob stands alone.
    EXPECT_EQ(namesOf(again.PSCFltBld.fieldByTag(1)), QStringList{u"Bob"_s});
    // Loyalty is offered only where its table is laid out.
    EXPECT_NE(filter.PSCFltBld.field(u"#loyalty_id#"_s), nullptr);
    db().exec(u"DROP TABLE xr_CompanyLoyalty"_s);
    // Which fields exist is settled when the filter is built, so the change needs a new one; the
    // first filter still has the field.
    TfmCompanyFilter withoutTable(nullptr, &db());
    EXPECT_EQ(withoutTable.PSCFltBld.field(u"#loyalty_id#"_s), nullptr);
}

TEST_F(CompanySectionTest, PickerAddsThroughTheSection)
{
    bool activated = false;
    // The picker gets two functions: one opens the section and reports success, the other returns
    // it. The second gives null until makeFrame has run.
    TdictCompany picker(
        nullptr,
        [&] {
            activated = true;
            makeFrame();
            return true;
        },
        [&] { return frame.get(); });
    // The lookup list is opened for the current user before the picker is tied to it.
    main.RefreshLookups();
    main.Open(*main.cdCompanyLookup);
    picker.dsMain->setDataSet(main.cdCompanyLookup);
    // The section is not open: No leaves everything as it is.
    previousAnswerer = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrNo);
    });
    // No to the question ends the attempt: the section is not opened and no dialog appears.
    EXPECT_FALSE(picker.AddRecord());
    EXPECT_FALSE(activated);
    // The returned answerer is dropped on purpose: previousAnswerer already holds the original,
    // and storing this one would replace it with the test's own.
    morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrYes);
    });
    // Starts as true, so the check below also fails if the script never ran.
    bool addEnabledDuringDialog = true;
    dialog->script = [&](TCompanyDialog &d) {
        // Asked while the section's dialog is up: a second add must not be started over the first.
        picker.UpdateButtons();
        addEnabledDuringDialog = picker.btnNew->isEnabled();
        d.dsMainEdit->dataSet()->field(u"Name"_s).setValue(u"Omicron"_s);
        d.done(mrOk);
    };
    EXPECT_TRUE(picker.AddRecord());
    EXPECT_TRUE(activated);
    EXPECT_FALSE(addEnabledDuringDialog);
    EXPECT_TRUE(picker.btnNew->isEnabled());
    // The picker ends on the new company, so that it can be taken at once.
    EXPECT_EQ(main.cdCompanyLookup->field(u"Name"_s).asString(), u"Omicron"_s);
    // The picker can add through the section, but it offers neither editing nor deleting.
    EXPECT_FALSE(picker.btnEdit->isEnabled());
    EXPECT_FALSE(picker.btnDelete->isEnabled());
}

TEST_F(CompanySectionTest, DetailQueriesForAdministratorAndUser)
{
    // Company 1's records; Ann reads those marked "r", the sale s1 through two grants.
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, Company_id, IsWorker) VALUES (20, 'C1 r', 1, 1), (21, 'C2', 1, 0);
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (20, 2, 1);
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Direct');
INSERT INTO xr_Sale (id, Name, Company_id, StartDate, Amount, SaleType_id, CurrencyRate) VALUES
  (31, 's1 r', 1, '2024-01-01', 100, 1, 1), (32, 's2', 1, '2024-01-01', 200, 1, 1), (33, 'other', 2, '2024-01-01', 5, 1, 1);
INSERT INTO xr_admSaleRight (Subj_id, Contact_id, Group_id, CanRead) VALUES (31, 2, NULL, 1), (31, NULL, 7, 1);
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskState (ID, Name) VALUES (1, 'Open');
INSERT INTO xr_TaskPriority (ID, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, EndDateTime, Company_id) VALUES
  (41, 't1 r', 1, 1, 1, 1, '2024-01-01', '2024-01-01', 1), (42, 't2', 1, 1, 1, 21, '2024-01-01', '2024-01-01', NULL),
  (43, 't3 r', 1, 1, 1, 1, '2024-01-01', '2024-01-01', NULL), (44, 'other', 1, 1, 1, 1, '2024-01-01', '2024-01-01', 2);
INSERT INTO xr_ContactInTask (Contact_id, Task_id) VALUES (20, 43), (21, 43);
INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead) VALUES (41, 2, 1), (43, 2, 1);
INSERT INTO xr_Currency (id, Name, Code) VALUES (1, 'Rouble', 'RUB');
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, Amount, Currency_id, Company_id, SupplierCompany_id, InvoiceNumber) VALUES
  (51, 1, '2024-01-01', 10, 1, 1, NULL, 'i1 r'), (52, 1, '2024-01-01', 20, 1, 3, 1, 'i2'),
  (53, 1, '2024-01-01', 30, 1, 4, 1, 'i3 r'), (54, 1, '2024-01-01', 40, 1, 2, NULL, 'other');
INSERT INTO xr_admInvoiceInSaleRight (Subj_id, Contact_id, CanRead) VALUES (51, 2, 1), (53, 2, 1);
INSERT INTO xr_Product (id, Name) VALUES (61, 'Widget');
INSERT INTO xr_ProductInInvoice (Invoice_id, Product_id, Units, Price, AmountInCurrency, CurrencyRate) VALUES
  (51, 61, 1, 0, 0, 1), (52, 61, 2, 0, 0, 1), (53, 61, 3, 0, 0, 1), (54, 61, 4, 0, 0, 1);
INSERT INTO xr_MarketingEvent (id, Name) VALUES (71, 'e1 r'), (72, 'e2'), (73, 'e3 r'), (74, 'other r');
INSERT INTO xr_EventMember (MarketingEvent_id, Company_id, HasResponse) VALUES (71, 1, 0), (72, 1, 1), (73, 1, 0), (74, 2, 0);
INSERT INTO xr_admMarketingEventRight (Subj_id, Contact_id, Group_id, CanRead) VALUES
  (71, 2, NULL, 1), (72, 2, NULL, 0), (73, NULL, 7, 1), (74, 2, NULL, 1);
)"_s);
    // Runs one query for company 1 and returns a column as sorted text. The statements differ in
    // their parameters, so the user's id and the "no access" text are bound just where the SQL
    // names them.
    const auto rows = [&](const QString &sql, const QString &column) {
        morvane::db::Params params{{u"company_id"_s, 1}};
        if (sql.contains(u":NoAccess"_s))
            params.insert(u"NoAccess"_s, u"no access"_s);
        if (sql.contains(u":Contact_id"_s))
            params.insert(u"Contact_id"_s, 2);
        QStringList out;
        const auto result = db().query(sql, params);
        for (std::size_t r = 0; r < result.rows.size(); ++r)
            out << result.value(r, column).toString();
        out.sort();
        return out.join(u", "_s);
    };
    using namespace company_tabs;
    // The first flag limits the rows to what Ann may read; the second, for sales, lists the others
    // too but hides their amounts. A task belongs to the company directly (t1), through its
    // manager, contact 21 (t2), or through its participants (t3, listed once although two take
    // part). An invoice counts by Company_id (i1) or by SupplierCompany_id (i2, i3). e2 has a
    // right row with CanRead 0, which is no right.
    struct Case
    {
        QString sql, column, expected;
    } cases[] = {
        {ContactsSql(false), u"Name"_s, u"C1 r, C2"_s},
        {ContactsSql(true), u"Name"_s, u"C1 r"_s},
        {TasksSql(false), u"Name"_s, u"t1 r, t2, t3 r"_s},
        {TasksSql(true), u"Name"_s, u"t1 r, t3 r"_s},
        {SalesSql(false, false), u"Name"_s, u"s1 r, s2"_s},
        {SalesSql(true, false), u"Name"_s, u"s1 r"_s},
        {SalesSql(true, true), u"Name"_s, u"s1 r, s2"_s}, // once each, whatever the grants
        {SalesSql(true, true), u"Amount1"_s, u"100.0, no access"_s},
        {SalesSql(true, true), u"CanRead"_s, u", 1"_s},
        {SalesSql(false, true), u"Amount1"_s, u"100.0, 200.0"_s},
        {InvoicesSql(false), u"InvoiceNumber"_s, u"i1 r, i2, i3 r"_s},
        {InvoicesSql(true), u"InvoiceNumber"_s, u"i1 r, i3 r"_s},
        {ProductsSql(false), u"Units"_s, u"1, 2, 3"_s},
        {ProductsSql(true), u"Units"_s, u"1, 3"_s},
        {EventMembersSql(false), u"EventName"_s, u"e1 r, e2, e3 r"_s},
        {EventMembersSql(true), u"EventName"_s, u"e1 r, e3 r"_s}, // e3 through her group
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.left(60).toStdString());
        EXPECT_EQ(rows(c.sql, c.column), c.expected);
    }
    // The section fills the active tab for the current company.
    useUser(2, false);
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    // Until now the statements were run alone; here the section itself picks the one for Ann, who
    // may read contact 20 but not 21.
    f.Details->pcDetail->SetActivePage(f.Details->tsContactInCompany);
    EXPECT_EQ(idsOf(*f.Details->qrContactInCompany), QList<qint64>{20});
    EXPECT_EQ(f.Details->lblCaption->text(), u" History: Alpha"_s);
}

TEST_F(CompanySectionTest, AnEmptyListHeadsTheTabsAsTheyWillBe)
{
    // Without a readable company there is no row to take the details from, yet the grids still
    // have to know their columns.
    useUser(3, false); // Bob reads no company
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(dmMain->cdCompany->isEmpty());
    TCompanyDetails &d = *f.Details;
    const struct
    {
        TWebTabSheet *tab;
        morvane::grid::DataGrid *grid;
        QStringList first;
    } cases[] = {
        {d.tsTask, d.grdTask, {u"Start time"_s, u"End time"_s}},
        {d.tsActivity, d.grdIndustry, {u"Description"_s, u"Industry"_s}},
        {d.tsGroup, d.grdGroup, {u"Group"_s, u"Private group"_s}},
        {d.tsMarketingEvent, d.grdMarketingEvent, {u"Response"_s, u"Campaign"_s}},
    };
    for (const auto &c : cases) {
        // The tab is laid out when it is visited, so the headings are read after that.
        d.pcDetail->SetActivePage(c.tab);
        EXPECT_EQ(morvane::test::ShownHeadings(*c.grid, 2), c.first) << c.grid->objectName().toStdString();
    }
}

TEST_F(CompanySectionTest, NoTabShowsAnythingOfARecordTheUserMayNotRead)
{
    // Alpha's records Ann may not read, each marked in every column a tab could show; the sale
    // is listed (all sales are shown) with "no access" for its amount.
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, Company_id, Phone1, EMailAddress1, FullPositionName) VALUES
  (20, 'Readable', 1, '555', NULL, NULL), (21, 'SECRET', 1, '7777777', 'SECRET@x', 'SECRET');
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (20, 2, 1);
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Direct');
INSERT INTO xr_Sale (id, Name, Company_id, StartDate, Amount, SaleType_id, CurrencyRate) VALUES
  (31, 'Open', 1, '2024-01-01', 100, 1, 1), (32, 'Hidden', 1, '2024-01-01', 7777777, 1, 1);
INSERT INTO xr_admSaleRight (Subj_id, Contact_id, CanRead) VALUES (31, 2, 1);
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskState (ID, Name) VALUES (1, 'Open');
INSERT INTO xr_TaskPriority (ID, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, EndDateTime, Company_id, DonePercent) VALUES
  (41, 'SECRET', 1, 1, 1, 21, '2024-01-01', '2024-01-01', 1, 7777777);
INSERT INTO xr_Currency (id, Name, Code) VALUES (1, 'Rouble', 'RUB');
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, Amount, Currency_id, Company_id, InvoiceNumber) VALUES
  (51, 1, '2024-01-01', 7777777, 1, 1, 'SECRET');
INSERT INTO xr_Product (id, Name) VALUES (61, 'Widget');
INSERT INTO xr_ProductInInvoice (Invoice_id, Product_id, Units, Price, AmountInCurrency, CurrencyRate) VALUES
  (51, 61, 7777777, 0, 0, 1);
INSERT INTO xr_CompanyInGroup (Company_id, CompanyGroup_id) VALUES (1, 13);
UPDATE xr_CompanyGroup SET Name = 'SECRET' WHERE id = 13;
INSERT INTO xr_MarketingEvent (id, Name) VALUES (81, 'Fair'), (82, 'SECRET');
INSERT INTO xr_EventMember (MarketingEvent_id, Company_id) VALUES (81, 1), (82, 1);
INSERT INTO xr_admMarketingEventRight (Subj_id, Contact_id, CanRead) VALUES (81, 2, 1);
)"_s);
    // The wider of the two sales modes, in which an unreadable sale is listed and its amount is
    // the thing to hide.
    SharedSettings.ShowAllSalesInDetail = true;
    useUser(2, false);
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    QApplication::processEvents();
    QStringList grids;
    // Walks the pages by number, so a tab added later is looked at without a change here.
    for (int p = 0; p < f.Details->pcDetail->GetPageCount(); ++p) {
        TWebTabSheet *page = f.Details->pcDetail->GetPage(p);
        if (!page->TabVisible())
            continue; // over a table this database lacks
        f.Details->pcDetail->SetActivePage(page);
        // Looks for the planted values in the grids of the page and returns the names of the grids
        // it looked at.
        grids << morvane::test::expectNoPlantedValues(*page);
    }
    // A grid that was never reached would pass unnoticed, so the names are compared with the tabs
    // that have to be covered.
    for (const QString &name :
         {u"grdContactInCompany"_s, u"grdTask"_s, u"grdIndustry"_s, u"grdSales"_s, u"grdInvoice"_s,
          u"grdProducts"_s, u"grdGroup"_s, u"grdRights"_s, u"grdMarketingEvent"_s})
        EXPECT_TRUE(grids.contains(name)) << name.toStdString() << " was looked at";
    ASSERT_NE(f.Details->cdEventMember, nullptr);
    // The other campaign, named SECRET, has no right row for Ann and must not even be counted.
    EXPECT_EQ(f.Details->cdEventMember->rowCount(), 1); // Fair
    // The name of an unreadable sale is listed in this mode; its amount is replaced by words
    // before it reaches the data set.
    const DataSet &sales = *f.Details->qrSaleInCompany;
    QStringList amounts;
    for (int row = 0; row < sales.rowCount(); ++row)
        amounts << sales.valueAt(row, sales.field(u"Name"_s).index()).toString() + u' ' +
                       sales.valueAt(row, sales.field(u"Amount1"_s).index()).toString();
    amounts.sort();
    EXPECT_EQ(amounts, (QStringList{u"Hidden no access"_s, u"Open 100.0"_s}));
}

namespace {

// The text the grid paints in the named columns, one line per row, sorted.
QStringList shownRows(const morvane::grid::DataGrid &grid, const QStringList &fields)
{
    // Takes the text as the grid paints it, after dates and numbers were formatted, and not the
    // stored values. Rows are sorted, so the order in the grid does not matter.
    QStringList rows;
    for (int row = 0; row < grid.dataModel()->rowCount(); ++row) {
        QStringList cells;
        for (const QString &field : fields)
            cells << morvane::grid::cellText(grid.dataModel()->index(row, grid.columnOfField(field)).data());
        rows << cells.join(u" | "_s);
    }
    rows.sort();
    return rows;
}

// Sets the default locale for one test and puts the previous one back.
struct DefaultLocale
{
    // A QLocale built without arguments is a copy of the current default. Members are initialized
    // before the constructor's body runs, so this keeps the old locale before setDefault replaces
    // it.
    QLocale previous;
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
};

} // namespace

TEST_F(CompanySectionTest, SalesTabShowsDatesAndAmountsInTheLocaleAndNoAccessForAnUnreadableSale)
{
    // The times are chosen to differ: one at midnight, one with seconds, and dates without a time.
    // The largest amount belongs to the sale that Ann may not read.
    db().execScript(uR"(
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Direct');
INSERT INTO xr_Sale (id, Name, Company_id, StartDate, CloseByDate, Amount, SaleType_id, CurrencyRate) VALUES
  (31, 'Open', 1, '2026-12-28 00:00:00', '2027-01-15', 4537, 1, 1),
  (32, 'Hidden', 1, '2026-02-01', NULL, 1234567.5, 1, 1),
  (33, 'Small', 1, '2026-03-09 14:05:09', NULL, -0.5, 1, 1);
INSERT INTO xr_admSaleRight (Subj_id, Contact_id, CanRead) VALUES (31, 2, 1), (33, 2, 1);
)"_s);
    // Has to live until the end of the test, because the grid formats its cells when they are
    // read.
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    SharedSettings.ShowAllSalesInDetail = true;
    useUser(2, false);
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    f.Details->pcDetail->SetActivePage(f.Details->tsSaleInCompany);
    const QStringList fields = {u"Name"_s, u"StartDate"_s, u"CloseByDate"_s, u"Amount1"_s};
    // A time of midnight is left out, so "2026-12-28 00:00:00" shows as 28.12.2026, while 14:05:09
    // stays. A NULL date is an empty cell. Amounts get two decimals with German signs: 4537
    // becomes 4.537,00 and -0.5 becomes -0,50.
    EXPECT_EQ(
        shownRows(*f.Details->grdSales, fields),
        (QStringList{u"Hidden | 01.02.2026 |  | no access"_s, u"Open | 28.12.2026 | 15.01.2027 | 4.537,00"_s,
                     u"Small | 09.03.2026 14:05:09 |  | -0,50"_s}));
}

TEST_F(CompanySectionTest, TasksInvoicesAndProductsTabsShowTheirDatesInTheLocale)
{
    // Midnight is stored in both ways, with and without 00:00:00, and has to read the same.
    db().execScript(uR"(
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskState (ID, Name) VALUES (1, 'Open');
INSERT INTO xr_TaskPriority (ID, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, EndDateTime, CompletedDateTime, Company_id) VALUES
  (41, 'Call', 1, 1, 1, 3, '2026-12-28 09:30:00', '2026-12-29', '2027-01-02 00:00:00', 1);
INSERT INTO xr_Currency (id, Name, Code) VALUES (1, 'Rouble', 'RUB');
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, PaymentDate, Amount, Currency_id, Company_id, InvoiceNumber) VALUES
  (51, 1, '2026-12-28 00:00:00', '2027-01-15', 10, 1, 1, 'A-1');
INSERT INTO xr_Product (id, Name) VALUES (61, 'Widget');
INSERT INTO xr_ProductInInvoice (Invoice_id, Product_id, Units, Price, AmountInCurrency, CurrencyRate, LoadedDate) VALUES
  (51, 61, 1, 0, 0, 1, '2026-12-30 17:45:01');
)"_s);
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    TCompanyDetails &d = *f.Details;
    // The products tab takes its payment date from the invoice the product stands in, which is why
    // 15.01.2027 shows up again there.
    struct Case
    {
        TWebTabSheet *page;
        morvane::grid::DataGrid *grid;
        QStringList fields;
        QStringList shown;
    } cases[] = {
        {d.tsTask,
         d.grdTask,
         {u"StartDateTime"_s, u"EndDateTime"_s, u"CompletedDateTime"_s},
         {u"28.12.2026 09:30:00 | 29.12.2026 | 02.01.2027"_s}},
        {d.tsInvoice, d.grdInvoice, {u"InvoiceDate"_s, u"PaymentDate"_s}, {u"28.12.2026 | 15.01.2027"_s}},
        {d.tsProduct,
         d.grdProducts,
         {u"PaymentDate"_s, u"LoadedDate"_s},
         {u"15.01.2027 | 30.12.2026 17:45:01"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grid->objectName().toStdString());
        // The grid gets its rows when its tab is visited, so this comes before the reading.
        d.pcDetail->SetActivePage(c.page);
        EXPECT_EQ(shownRows(*c.grid, c.fields), c.shown);
    }
}

namespace {

// The headings a user sees, in their order; with hidden ones, what the column chooser offers.
QStringList headings(const morvane::grid::DataGrid &grid, bool hiddenToo = false)
{
    QStringList out;
    const QHeaderView *header = grid.view()->header();
    // Goes by visual position, since the header may show columns in another order than the model
    // has them.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (hiddenToo || !header->isSectionHidden(logical))
            out << grid.view()->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return out;
}

} // namespace

TEST_F(CompanySectionTest, ListAndTabsHeadTheirColumnsWithTheDialogsCaptionsAndShowNoKeys)
{
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, Company_id, IsWorker) VALUES (20, 'Worker', 1, 1), (21, 'Guest', 1, 0);
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Direct');
INSERT INTO xr_Sale (id, Name, Company_id, StartDate, Amount, SaleType_id, CurrencyRate) VALUES (31, 's', 1, '2024-01-01', 5, 1, 1);
)"_s);
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    // Three columns are shown at first; the rest are left to the column chooser.
    EXPECT_EQ(headings(*f.grdData), (QStringList{u"Name"_s, u"Phone 1"_s, u"Responsible"_s}));
    const QStringList offered = headings(*f.grdData, true);
    // A new field in the list's query changes this number: give it a heading, or keep it out of
    // the chooser if it is a key.
    EXPECT_EQ(offered.size(), 22) << "every field of the list but the keys";
    for (const QString &raw :
         {u"ID"_s, u"City_id"_s, u"PhoneType1_id"_s, u"RecordCreator_id"_s, u"Phone1Name"_s})
        EXPECT_FALSE(offered.contains(raw, Qt::CaseInsensitive)) << raw.toStdString();
    EXPECT_TRUE(offered.contains(u"Phone type 2"_s));

    TCompanyDetails &d = *f.Details;
    // These are the columns shown at first, in their order; the chooser may offer more, as the
    // check after the loop shows for Company.
    struct Case
    {
        TWebTabSheet *tab;
        morvane::grid::DataGrid *grid;
        QStringList shown;
    } cases[] = {
        {d.tsContactInCompany,
         d.grdContactInCompany,
         {u"Phone 1"_s, u"Contact"_s, u"Employee/user"_s, u"Department"_s, u"E-mail 1"_s, u"E-mail 2"_s,
          u"Position"_s, u"Full position"_s}},
        {d.tsTask,
         d.grdTask,
         {u"Task"_s, u"Type"_s, u"State"_s, u"Result"_s, u"Priority"_s, u"Responsible person"_s,
          u"Department"_s, u"Sale"_s, u"Start time"_s, u"End time"_s, u"Actual end time"_s, u"Complete"_s,
          u"Counter started at"_s}},
        {d.tsActivity, d.grdIndustry, {u"Description"_s, u"Industry"_s, u"Activity type"_s}},
        {d.tsSaleInCompany,
         d.grdSales,
         {u"Sale"_s, u"Start date"_s, u"Close date"_s, u"Probability"_s, u"State"_s, u"Responsible person"_s,
          u"Amount"_s}},
        {d.tsInvoice,
         d.grdInvoice,
         {u"Invoice number"_s, u"Invoice date"_s, u"Payment date"_s, u"Amount"_s, u"Paid amount"_s,
          u"Invoice type"_s, u"Currency"_s, u"State"_s}},
        {d.tsGroup, d.grdGroup, {u"Group"_s, u"Private group"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grid->objectName().toStdString());
        d.pcDetail->SetActivePage(c.tab);
        // Joined into one string, so that a failure shows the two rows of headings side by side.
        EXPECT_EQ(headings(*c.grid).join(u'|').toStdString(), c.shown.join(u'|').toStdString());
    }
    EXPECT_TRUE(headings(*d.grdContactInCompany, true).contains(u"Company"_s)) << "offered, not shown";
    // A flag reads as the dialog's check box would say it.
    d.pcDetail->SetActivePage(d.tsContactInCompany);
    QStringList workers;
    const int flag = d.grdContactInCompany->columnOfField(u"isWorker"_s);
    for (int row = 0; row < d.qrContactInCompany->rowCount(); ++row)
        workers << d.grdContactInCompany->indexOfSourceRow(row, flag).data().toString();
    workers.sort();
    // One worker and one guest were planted, so both words have to appear; a raw 1 or 0 would
    // fail.
    EXPECT_EQ(workers, (QStringList{u"No"_s, u"Yes"_s}));

    // A language switch retitles the list and the tabs laid out so far.
    d.pcDetail->SetActivePage(d.tsGroup);
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
    EXPECT_EQ(headings(*f.grdData).join(u'|').toStdString(), "Название|Телефон 1|Ответственный");
    EXPECT_EQ(headings(*d.grdGroup).join(u'|').toStdString(), "Группа|Личная группа");
    // The translator outlives this test, so English is put back for those that follow.
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
}

TEST_F(CompanySectionTest, ReportParametersForOneAndThreeCompanies)
{
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 2));
    // The selection of the grid follows the focused row through the events.
    QApplication::processEvents();
    QVariantMap p = f.ReportParameters();
    EXPECT_EQ(p.value(u"Company_id"_s), QVariant(2));
    // With nothing else selected, the report covers the focused company. The filter is SQL for the
    // report, and FilterText says the same in words.
    EXPECT_EQ(p.value(u"Filter"_s).toString(), u"xr_Company.id in (2)"_s);
    EXPECT_EQ(p.value(u"FilterText"_s).toString(), u"Company: 'Beta'"_s);
    EXPECT_EQ(p.value(u"Filter2"_s).toString(), QString());
    EXPECT_EQ(p.value(u"FilterText2"_s).toString(), QString());
    EXPECT_EQ(p.value(u"CompanyID"_s).toString(), u"2"_s);
    // The focused row would otherwise stay selected and add company 2 to the three below.
    f.grdData->view()->selectionModel()->clearSelection();
    for (int row = 0; row < main.cdCompany->rowCount(); ++row)
        if (QList<qint64>{1, 3, 5}.contains(
                main.cdCompany->valueAt(row, main.cdCompany->field(u"id"_s).index()).toLongLong()))
            f.grdData->view()->selectionModel()->select(
                f.grdData->indexOfSourceRow(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    p = f.ReportParameters();
    // "xr_Company.id in (" has 18 characters and the chopped one is the closing bracket, which
    // leaves the ids between the commas. They are sorted because their order follows the
    // selection.
    QStringList ids = p.value(u"Filter"_s).toString().mid(18).chopped(1).split(u',');
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"1"_s, u"3"_s, u"5"_s}));
    // Skips the 9 characters of "Company: "; the last check makes sure that they are what was
    // skipped.
    QStringList names = p.value(u"FilterText"_s).toString().mid(9).split(u" or "_s);
    names.sort();
    EXPECT_EQ(names, (QStringList{u"'Alpha'"_s, u"'Epsilon'"_s, u"'Gamma'"_s}));
    EXPECT_TRUE(p.value(u"FilterText"_s).toString().startsWith(u"Company: '"_s));
}

TEST_F(CompanySectionTest, ActivitiesAddEditDelete)
{
    db().execScript(u"INSERT INTO xr_Industry (id, Name) VALUES (1, 'Oil'), (2, 'Food');"_s);
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    f.Details->pcDetail->SetActivePage(f.Details->tsActivity);
    TCompanyDetails &d = *f.Details;
    // Alpha has no activity yet, so adding is possible and there is nothing to edit.
    EXPECT_TRUE(d.btnAddActivity->isEnabled());
    EXPECT_FALSE(d.btnEditActivity->isEnabled());
    // The dialog is made on first use; it runs as a plain modal dialog, so its fields are set
    // before it opens and the record is posted by OK.
    main.Open(*main.cdIndustry);
    // The dialog is modal: a timer fills and confirms it once it is up.
    QTimer filler;
    int tries = 0;
    QObject::connect(&filler, &QTimer::timeout, [&] {
        auto *edit = qobject_cast<TfrmCompanyActivityEdit *>(QApplication::activeModalWidget());
        // Tries every 10 ms and gives up after 200 tries, about two seconds, with a failure of its
        // own.
        if (!edit && ++tries < 200)
            return;
        // Stopped before OK is clicked, so that it cannot fire again during or after the closing.
        filler.stop();
        if (!edit)
            return ADD_FAILURE() << "no activity dialog";
        edit->dsMainEdit->dataSet()->field(u"Industry_id"_s).setValue(2);
        edit->btnOK->click();
    });
    filler.start(10);
    // Returns after the timer has clicked OK, so the row can be counted right away.
    EXPECT_TRUE(d.AddActivity());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyActivity WHERE Company_id = 1 AND Industry_id = 2"_s),
              1);
    // The new activity is the current row of the tab, which gives the delete something to work on.
    EXPECT_TRUE(d.btnDeleteActivity->isEnabled());
    previousAnswerer = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrYes);
    });
    EXPECT_TRUE(d.DeleteActivity());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyActivity"_s), 0);
}

TEST_F(CompanySectionTest, SharedTabsAreMadeOnTheirFirstVisit)
{
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 2));
    TCompanyDetails &d = *f.Details;
    // These frames are costly enough to be left until asked for; a null pointer means that the tab
    // was not visited yet, so code that uses one has to check.
    EXPECT_EQ(d.fmPhones, nullptr);
    // Visiting the tabs one after another makes their frames; each is tied to the focused company
    // at that moment.
    for (TWebTabSheet *page : {d.tsProductInterest, d.tsSource, d.tsLoyalty, d.tsPlan, d.tsAddInfo, d.tsFile,
                               d.tsRights, d.tsPhones})
        d.pcDetail->SetActivePage(page);
    ASSERT_NE(d.fmPhones, nullptr);
    EXPECT_EQ(d.fmPhones->Kind(), 1);
    // The frames serve other kinds of records too, so each has to be told whose record it shows:
    // company 2 here, with the company's own rights and file tables.
    EXPECT_EQ(d.fmPhones->SubjectId(), 2);
    ASSERT_NE(d.fmRights, nullptr);
    EXPECT_EQ(d.fmRights->SubjectId(), 2);
    EXPECT_EQ(d.fmRights->RightsTable(), u"xr_admCompanyRight"_s);
    ASSERT_NE(d.fmFile, nullptr);
    EXPECT_EQ(d.fmFile->LinkTable(), u"xr_FileInCompany"_s);
    EXPECT_EQ(d.fmFile->SubjectId(), 2);
    ASSERT_NE(d.fmAddInfo, nullptr);
    EXPECT_EQ(d.fmAddInfo->SubjectId(), 2);
    EXPECT_TRUE(d.fmAddInfo->CanEdit); // the administrator
    for (TfmDetailListTab *tab : {d.fmInterest, d.fmSource, d.fmLoyalty, d.fmPlan})
        EXPECT_NE(tab, nullptr);
}

TEST_F(CompanySectionTest, CampaignAudienceAddToggleDeleteRecount)
{
    db().execScript(uR"(
INSERT INTO xr_MarketingEvent (id, Name) VALUES (1, 'Fair');
)"_s);
    TfmCompany &f = makeFrame();
    TCompanyDetails &d = *f.Details;
    ASSERT_TRUE(d.tsMarketingEvent->TabVisible()); // offered once its table is laid out
    QList<qint64> recounted;
    // Stands in for the campaigns section, which keeps the counts; the test just notes which
    // campaign was to be recounted.
    d.RecountEvent = [&](qint64 id) { recounted << id; };
    // Stands in for the window in which the user picks a campaign.
    d.PickEvent = [] { return qint64(1); };
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    d.pcDetail->SetActivePage(d.tsMarketingEvent);
    // Alpha and Gamma selected; Cancel to the response question adds nothing.
    for (int row = 0; row < main.cdCompany->rowCount(); ++row)
        if (QList<qint64>{1, 3}.contains(
                main.cdCompany->valueAt(row, main.cdCompany->field(u"id"_s).index()).toLongLong()))
            f.grdData->view()->selectionModel()->select(
                f.grdData->indexOfSourceRow(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Captured by reference, so assigning it later changes what the answerer returns.
    int answer = mrCancel;
    previousAnswerer = morvane::controls::setMessageBoxAnswerer([&](const auto &request) {
        boxes.push_back(request.text);
        return answer;
    });
    // Cancel is more than No: No would add the companies without a response, Cancel adds none.
    EXPECT_FALSE(d.AddToEvent());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_EventMember"_s), 0);
    answer = mrYes;
    EXPECT_TRUE(d.AddToEvent());
    EXPECT_EQ(boxes.last(), u"Mark the company as having responded to the campaign?"_s);
    const auto audience = [&] {
        QStringList rows;
        const auto r =
            db().query(u"SELECT Company_id, HasResponse FROM xr_EventMember ORDER BY Company_id"_s);
        for (std::size_t i = 0; i < r.rows.size(); ++i)
            rows << r.value(i, u"Company_id"_s).toString() + u':' + r.value(i, u"HasResponse"_s).toString();
        return rows.join(u' ');
    };
    EXPECT_EQ(audience(), u"1:1 3:1"_s);
    // One recount for the campaign, although two companies were added.
    EXPECT_EQ(recounted, QList<qint64>{1});
    // The tab shows the focused company's campaign; a click on the mark toggles it.
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    QApplication::processEvents();
    // The companies were added straight to the table, so the details are read again before the tab
    // is checked.
    f.RefreshDetails();
    ASSERT_EQ(d.cdEventMember->rowCount(), 1);
    d.ToggleResponse();
    // Alpha's mark goes from 1 to 0, and Gamma keeps its own: the toggle touches the current row
    // alone.
    EXPECT_EQ(audience(), u"1:0 3:1"_s);
    EXPECT_EQ(recounted, (QList<qint64>{1, 1}));
    EXPECT_TRUE(d.DeleteFromEvent());
    // Deleting takes out the focused company, although two were selected when they were added.
    EXPECT_EQ(audience(), u"3:1"_s);
    // Adding, toggling and deleting each ask for a recount, so that the campaign's numbers keep up
    // with its audience.
    EXPECT_EQ(recounted, (QList<qint64>{1, 1, 1}));
}

TEST_F(CompanySectionTest, GoToItemsOpenTheRecordsTheRowNames)
{
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, Company_id, AccountManager_id) VALUES (20, 'C1', 1, NULL);
UPDATE xr_Company SET AccountManager_id = 3, WEBAddress = 'alpha.example' WHERE id = 1;
)"_s);
    TfmCompany &f = makeFrame();
    // Collects the requests in order as pairs of section and record id.
    QList<std::pair<int, qint64>> shown;
    QStringList sites;
    // The host would open another section or a browser; here the requests are just written down.
    f.Host.ShowRecord = [&](int section, qint64 id) { shown.append({section, id}); };
    f.Host.ShowSite = [&](const QString &url) { sites << url; };
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    QApplication::processEvents();
    ASSERT_TRUE(f.miGotoResponsible->isEnabled());
    f.miGotoResponsible->trigger();
    f.miGotoSite->trigger();
    TCompanyDetails &d = *f.Details;
    d.pcDetail->SetActivePage(d.tsContactInCompany);
    // The first menu is that of the contacts tab: item 0 opens the contact and item 1 the person
    // responsible for it. It is held by reference, so the checks further down see the current
    // state of the items.
    const auto &contactItems = d.GoToMenus.front().second;
    EXPECT_TRUE(contactItems[0].action->isEnabled());
    EXPECT_FALSE(contactItems[1].action->isEnabled()); // the contact has no responsible
    contactItems[0].action->trigger();
    // The responsible person of a company is a contact, so both requests go to the contacts
    // section: 3 from the list, 20 from the tab.
    EXPECT_EQ(shown, (QList<std::pair<int, qint64>>{{SectionId::Contacts, 3}, {SectionId::Contacts, 20}}));
    EXPECT_EQ(sites, QStringList{u"http://alpha.example"_s});
    // A company without contacts offers none.
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 2));
    QApplication::processEvents();
    // The items follow the focused company without the tab being chosen again.
    EXPECT_FALSE(contactItems[0].action->isEnabled());
    EXPECT_FALSE(f.miGotoSite->isEnabled());
}

// Made in Russian, the section with every detail tab visited, its filter and its dialog read English
// after the switch and Russian again after the switch back; the groups tab heads its columns with
// the group dialog's captions.
TEST_F(CompanySectionTest, EveryTabFollowsASwitchOfLanguageAndBack)
{
    // The main window loads the dictionary from its folder, so the file has to be there before the
    // window is made.
    QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
    // Set before the section is made, so that its texts start in Russian and both directions of
    // the switch are tested.
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
    // The main window gives the grids their own texts in the interface language.
    TfrmMain mainWindowForm(nullptr, folder);
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    TCompanyDetails &d = *f.Details;
    // Some tabs are made on their first visit; one not visited would have no texts to check.
    for (int i = 0; i < d.pcDetail->GetTabCount(); ++i) {
        d.pcDetail->SetTabIndex(i);
        QApplication::processEvents();
    }
    for (QWidget *window : std::initializer_list<QWidget *>{&f, dialog.get()}) {
        SCOPED_TRACE(window->objectName().toStdString());
        // Returns the English texts it saw and those that did not follow the switch, so one call
        // covers both directions.
        const morvane::test::LanguageSwitch result = morvane::test::switchToEnglishAndBack(window);
        EXPECT_TRUE(result.leftovers.isEmpty()) << result.leftovers.join(u'\n').toStdString();
        // Samples in which name and text belong together, so that a walk that saw no captions at
        // all would not pass.
        const QStringList expected =
            window == &f ? QStringList{u"tsGroup: Groups"_s, u"tsContactInCompany: Contacts"_s,
                                       u"btnDeleteFromGroup: Delete..."_s,
                                       u"lblDetailCaption:  History: Alpha"_s, u"btnApply: Apply"_s}
                         : QStringList{u"lblPhone2: Phone 2:"_s};
        for (const QString &text : expected)
            EXPECT_TRUE(result.english.contains(text)) << text.toStdString();
    }
    // The switch ends in Russian, the language it began with, and the headings below are compared
    // in English.
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
    QStringList headings;
    for (int c = 0; c < d.grdGroup->view()->model()->columnCount(); ++c)
        if (!d.grdGroup->view()->header()->isSectionHidden(c))
            headings << d.grdGroup->view()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{u"Group"_s, u"Private group"_s}));
}
