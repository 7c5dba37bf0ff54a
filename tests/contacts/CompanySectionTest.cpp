#include "AddInfoInnerFrame.h"
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "CheckerDataModule.h"
#include "CompanyDetails.h"
#include "CompanyEdit.h"
#include "CompanyFilter.h"
#include "CompanyFrame.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "Field.h"
#include "FilterBox.h"
#include "GroupEdit.h"
#include "MainDataModule.h"
#include "MessageWindow.h"
#include "OptionsForm.h"
#include "Registry.h"
#include "RegistryRoutines.h"
#include "SharedSettings.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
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
    int exec() override
    {
        ++shown;
        titles << this->windowTitle();
        okEnabled << this->btnOK->isEnabled();
        this->setResult(mrCancel);
        this->show();
        if (script)
            script(*this);
        const int r = this->result();
        this->hide();
        return r;
    }
    std::function<void(Scripted &)> script;
    int shown = 0;
    QStringList titles;
    QList<bool> okEnabled;
};
using TCompanyDialog = Scripted<TfrmCompanyEdit>;
using TGroupDialog = Scripted<TfrmGroupEdit>;

QList<qint64> idsOf(DataSet &list)
{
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
        morvane::registry::Registry().deleteKey(u"\\Software\\Morvane\\CRM\\Company"_s);
        morvane::registry::Registry().deleteKey(u"\\Software\\Morvane\\CRM\\fmCompany"_s);
        dmConnection = &connection;
        dmAdmin = &admin;
        dmMain = &main;
        dmCallCenter = &callCenter;
        dmChecker = &checker;
        checker.MainWindow = &mainWindow;
        checker.ShowModal = [this](TdictTemplate &window) {
            return onCheck ? onCheck(window) : int(QDialog::Rejected);
        };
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
        stored.conditions = {{u"xr_Company.Name"_s, flt::Operator::Contains, {u"lph"_s}}};
        db().exec(u"UPDATE xr_CompanyGroup SET Filter = :f WHERE id = 12"_s,
                  {{u"f"_s, QString::fromUtf8(stored.save())}});
        useUser(1, true);
    }

    void TearDown() override
    {
        frame.reset();
        dialog.reset();
        SharedSettings = savedSettings;
        dmChecker = nullptr;
        dmCallCenter = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    void useUser(int id, bool admin)
    {
        CurrentUserId = id;
        CurrentUserIsAdmin = admin;
        CurrentUserName = admin ? u"Administrator"_s : u"Ann"_s;
    }

    // A section as the main window makes it; groups reopened for the user of the moment.
    TfmCompany &makeFrame()
    {
        frame.reset();
        QFile::remove(folder + u"/LastCompanyFilter.flt"_s); // each case starts without a filter
        main.cdCompany->close();
        main.cdCompanyGroup->close();
        frame = std::make_unique<TfmCompany>(nullptr, dialog.get(), &groupDialog);
        frame->SetFilterFrame(new TfmCompanyFilter(frame.get(), &db()));
        frame->LastFilterPath = folder + u"/LastCompanyFilter.flt"_s;
        frame->resize(1000, 700);
        frame->Start();
        return *frame;
    }

    void selectGroup(qint64 id)
    {
        ASSERT_TRUE(main.cdCompanyGroup->locate(u"id"_s, id)) << id;
        QApplication::processEvents();
        frame->RefreshCompanyList();
    }

    void setFilter(std::vector<flt::Condition> conditions)
    {
        frame->FilterFrame()->PSCFltBld.conditions = std::move(conditions);
        frame->RefreshCompanyList();
    }

    qint64 members(qint64 group)
    {
        return count(u"SELECT COUNT(*) FROM xr_CompanyInGroup WHERE CompanyGroup_id = "_s +
                     QString::number(group));
    }

    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmCallCenter callCenter{connection, modify};
    TdmChecker checker{connection};
    QList<std::pair<quint32, qint64>> posted;
    morvane::messages::MessageWindow mainWindow{[this](quint32 message, qint64 w, qint64) {
        posted.append({message, w});
        return 0;
    }};
    std::function<int(TdictTemplate &)> onCheck;
    std::unique_ptr<TCompanyDialog> dialog;
    TGroupDialog groupDialog;
    std::unique_ptr<TfmCompany> frame;
    TSharedSettings savedSettings;
};

TEST_F(CompanySectionTest, ListByUserGroupAndFilter)
{
    const flt::Condition phone{u"#phone#"_s, flt::Operator::Contains, {u"111"_s}};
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
    EXPECT_EQ(idsOf(*main.cdCompany), (QList<qint64>{4}));
    // The user's id is a parameter, never text.
    EXPECT_FALSE(frame->LastListSql.contains(u"= 2"_s));
    EXPECT_EQ(main.cdCompany->param(u"Contact_id"_s), QVariant(2));
}

TEST_F(CompanySectionTest, FilterRequiredRunsNothingWithoutOne)
{
    TfrmOptions options;
    frmOptions = &options;
    options.cbFilter->setChecked(true);
    TfmCompany &f = makeFrame();
    EXPECT_EQ(f.RunCount, 0);
    EXPECT_FALSE(main.cdCompany->isActive());
    EXPECT_FALSE(f.pnlMessage->isHidden());
    EXPECT_EQ(f.pnlMessage->text(), u"Data is shown only with a filter. Set a filter and press Apply."_s);
    setFilter({{u"xr_Company.Name"_s, flt::Operator::BeginsWith, {u"B"_s}}});
    EXPECT_EQ(f.RunCount, 1);
    EXPECT_TRUE(f.pnlMessage->isHidden());
    EXPECT_EQ(idsOf(*main.cdCompany), QList<qint64>{2});
    frmOptions = nullptr;
}

TEST_F(CompanySectionTest, ApplyRerunsOnlyWhenSomethingChanged)
{
    TfmCompany &f = makeFrame();
    setFilter({{u"xr_Company.Name"_s, flt::Operator::BeginsWith, {u"A"_s}}});
    const int runs = f.RunCount;
    f.FilterFrame()->btnApplyClick();
    EXPECT_EQ(f.RunCount, runs); // same text, group, page and values
    setFilter({{u"xr_Company.Name"_s, flt::Operator::BeginsWith, {u"G"_s}}});
    EXPECT_EQ(f.RunCount, runs + 1); // only the value changed
    EXPECT_EQ(idsOf(*main.cdCompany), QList<qint64>{3});
    f.pcMain->SetActivePage(f.tsStatistics);
    f.pcMain->SetActivePage(f.tsMain);
    EXPECT_EQ(f.RunCount, runs + 2); // back from the statistics page
}

TEST_F(CompanySectionTest, DropsCheckEachCompany)
{
    useUser(2, false);
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1)); // a company Ann may change is focused
    QApplication::processEvents();
    EXPECT_FALSE(f.CanDropOnGroup(1));  // root
    EXPECT_FALSE(f.CanDropOnGroup(12)); // dynamic
    EXPECT_TRUE(f.CanDropOnGroup(10));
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

TEST_F(CompanySectionTest, CancelledAddGroupLeavesNoRow)
{
    TfmCompany &f = makeFrame();
    const qint64 before = count(u"SELECT COUNT(*) FROM xr_CompanyGroup"_s);
    f.AddGroup();
    EXPECT_EQ(groupDialog.titles, QStringList{u"Add group"_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyGroup"_s), before);
    groupDialog.script = [](TGroupDialog &d) { d.done(mrOk); };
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
    frame.reset();
    EXPECT_EQ(ReadRegistryInteger(u"Company"_s, TfmCompany::StartGroupValue, -1), 10);
    makeFrame();
    EXPECT_EQ(main.cdCompanyGroup->field(u"id"_s).value().toInt(), 10);
    EXPECT_EQ(idsOf(*main.cdCompany), (QList<qint64>{1, 3}));
    frame.reset();
    // A group gone since: the first by name the administrator sees stays selected.
    WriteRegistryInteger(u"Company"_s, TfmCompany::StartGroupValue, 99);
    makeFrame();
    EXPECT_EQ(main.cdCompanyGroup->field(u"Name"_s).asString(), u"Архив"_s);
    frame.reset();
    // Nothing chosen in a run stores 0, which opens on the root.
    EXPECT_EQ(ReadRegistryInteger(u"Company"_s, TfmCompany::StartGroupValue, -1), 0);
}

TEST_F(CompanySectionTest, AddAsksForMembershipOfTheCurrentGroup)
{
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
            d.edtName->textEdited(name);
            d.done(mrOk);
        };
        boxes.clear();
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
        EXPECT_EQ(idsOf(*main.cdCompany).size(), yes ? 3 : 2);
    }
}

TEST_F(CompanySectionTest, EditIsReadOnlyWithoutWriteRight)
{
    useUser(2, false);
    TfmCompany &f = makeFrame();
    for (const auto &[id, writable] : {std::pair{1, true}, std::pair{2, false}}) {
        ASSERT_TRUE(main.cdCompany->locate(u"id"_s, id));
        QApplication::processEvents();
        EXPECT_EQ(f.CanWrite, writable);
        EXPECT_EQ(f.btnDelete->isEnabled(), writable);
        f.EditRecord();
        EXPECT_EQ(dialog->okEnabled.last(), writable) << id;
    }
}

TEST_F(CompanySectionTest, DeleteRefusedWithoutTheSetting)
{
    useUser(2, false);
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
    EXPECT_EQ(boxes, (QStringList{u"Delete the selected companies?"_s,
                                  u"You are not allowed to delete records."_s}));
}

TEST_F(CompanySectionTest, EditedPhoneAndAdditionalValuesAreSaved)
{
    db().execScript(uR"(
INSERT INTO xr_PhoneType (id, Name) VALUES (1, 'Work');
INSERT INTO xr_CompanyPhone (Phone, PhoneType_id, OptimizedPhone, Company_id) VALUES ('111-22-33', 1, '1112233', 1);
INSERT INTO xr_AddInfoType (id, Code, DataType, Name, FieldDataType, IsDefault, XPos, YPos) VALUES (1, 'note', 1, 'Note', 1, 1, 1, 1);
)"_s);
    TfmCompany &f = makeFrame();
    ASSERT_TRUE(main.cdCompany->locate(u"id"_s, 1));
    dialog->script = [](TCompanyDialog &d) {
        d.dsMainEdit->dataSet()->field(u"Phone1"_s).setValue(u"444-55-66"_s);
        d.AddInfo->SetValues({{1, u"key account"_s}});
        d.done(mrOk);
    };
    ASSERT_TRUE(f.EditRecord());
    const auto rows = db().query(u"SELECT Phone, OptimizedPhone FROM xr_CompanyPhone WHERE Company_id = 1"_s);
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.value(0, u"Phone"_s).toString(), u"444-55-66"_s);
    EXPECT_EQ(rows.value(0, u"OptimizedPhone"_s).toString(), u"4445566"_s);
    EXPECT_EQ(db().scalar(u"SELECT StringValue FROM xr_CompanyInfo WHERE Subj_id = 1 AND InfoType_id = 1"_s)
                  .toString(),
              u"key account"_s);
}

TEST_F(CompanySectionTest, GroupTreePaintsPrivateBoldAndCounts)
{
    useUser(2, false);
    TfmCompany &f = makeFrame();
    f.show();
    QApplication::processEvents();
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
    EXPECT_EQ(styleOf(1).textColor, QColor(0, 0, 128));
    EXPECT_TRUE(styleOf(11).font.bold());
    EXPECT_FALSE(styleOf(10).font.bold());
    // Other users' private groups are not in the tree.
    EXPECT_FALSE(f.tlGroup->nodeOfKey(13).isValid());
    // The count is painted in blue beside a group with members.
    const QModelIndex node = f.tlGroup->nodeOfKey(10).siblingAtColumn(f.tlGroup->columnOfField(u"Name"_s));
    const QRect rect = f.tlGroup->view()->visualRect(node);
    const QImage image = f.tlGroup->view()->viewport()->grab().toImage();
    int blue = 0;
    for (int x = rect.left(); x < rect.right(); ++x)
        for (int y = rect.top(); y < rect.bottom(); ++y)
            if (const QColor c = image.pixelColor(x, y); c.blue() > 200 && c.red() < 90 && c.green() < 90)
                ++blue;
    EXPECT_GT(blue, 5);
}
