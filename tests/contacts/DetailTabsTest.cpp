/*
 * Drives the plan, interest, loyalty and source tabs of a contact or company against a real
 * database, through their buttons and dialogs. A tab is first given its table, then the write
 * right, then the subject whose rows it lists; adding, editing and deleting work on that subject.
 * Dialogs are answered by scripted steps and message boxes by a callback that keeps their texts.
 * Most checks read the tables back, and some also look at the row the tab's list stands on
 * afterwards.
 */
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataTreeList.h"
#include "DialogSteps.h"
#include "InterestFrame.h"
#include "InterestFrameEdit.h"
#include "LoyaltyFrame.h"
#include "PlanEdit.h"
#include "PlanFrame.h"
#include "SourceFrame.h"

#include <QDate>
#include <QTreeView>

#include <memory>

using namespace Qt::StringLiterals;

class DetailTabsTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // Company 10 gets exactly one row in each of the four tables, so a list starts with one
        // record and a single deletion empties it. Company 11 serves as supplier.
        db().execScript(uR"(
INSERT INTO xr_Company (id, Name) VALUES (10, 'Acme'), (11, 'Supplier Ltd');
INSERT INTO xr_ProductGroup (id, Name, IsRoot, Parent_id) VALUES (1, 'All', 1, NULL), (2, 'Paper', 0, 1);
INSERT INTO xr_LoyaltyType (id, Name, Description) VALUES (1, 'Price', 'cheap'), (2, 'Service', 'kind');
INSERT INTO xr_Source (id, Name) VALUES (1, 'Fair'), (2, 'Web');
INSERT INTO xr_CompanyPlan (Subj_id, Description, Supplier_id) VALUES (10, 'Buy paper', 11);
INSERT INTO xr_CompanyProductInterest (Subj_id, ProductGroup_id) VALUES (10, 2);
INSERT INTO xr_CompanyLoyalty (Subj_id, Loyalty_id) VALUES (10, 1);
INSERT INTO xr_CompanySource (Subj_id, Source_id) VALUES (10, 1);
)"_s);
        // Answers Yes where a box offers it and OK otherwise, so a deletion is confirmed without a
        // user. The texts are kept in order of appearance.
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return int(request.buttons.contains(mbYes) ? mrYes : mrOk);
        });
    }
    // Turns each row into one line with "|" between cells and "-" for NULL, so a whole result can
    // be compared as a list of strings, such as "10|1".
    QStringList rows(const QString &sql)
    {
        QStringList out;
        for (const auto &row : db().query(sql).rows) {
            QStringList cells;
            for (const auto &cell : row)
                cells << (cell.isNull() ? u"-"_s : cell.toString());
            out << cells.join(u'|');
        }
        return out;
    }
};

TEST_F(DetailTabsTest, TheFourTabsFollowTheWriteRightAndDelete)
{
    TfmPlan plan(db(), modify);
    TfmInterest interest(db(), modify);
    TfmLoyalty loyalty(db(), modify);
    TfmSource source(db(), modify);
    // The tabs are handled through their common base. Loyalty and source have no edit button, so
    // btnEdit is null for them and has to be tested before use.
    const struct
    {
        TfmDetailListTab *tab;
        const char *table;
        bool hasEdit;
        const char *question;
    } cases[] = {
        {&plan, "xr_CompanyPlan", true, "Delete the selected records?"},
        {&interest, "xr_CompanyProductInterest", true, "Delete the selected records?"},
        {&loyalty, "xr_CompanyLoyalty", false, "Вы действительно хотите удалить причину лояльности?"},
        {&source, "xr_CompanySource", false, "Вы действительно хотите удалить источник информации?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        TfmDetailListTab &tab = *c.tab;
        const QString table = QString::fromLatin1(c.table);
        // A child widget reports itself visible only when its parents are shown, so the check on
        // the button panel needs the tab on screen.
        tab.show();
        tab.SetSubjectTable(table);
        // CanEdit is set before ShowSubject in both passes, and the subject is shown again after
        // the right changes, so the buttons are checked after a fresh load.
        tab.CanEdit = false;
        tab.ShowSubject(10);
        EXPECT_EQ(tab.cdList->recordCount(), 1);
        EXPECT_FALSE(tab.pnlButtons->isVisible());
        EXPECT_FALSE(tab.btnAdd->isEnabled());
        EXPECT_FALSE(tab.btnDelete->isEnabled());
        EXPECT_EQ(tab.btnEdit != nullptr, c.hasEdit);
        if (tab.btnEdit) {
            EXPECT_FALSE(tab.btnEdit->isEnabled());
        }

        tab.CanEdit = true;
        tab.ShowSubject(10);
        EXPECT_TRUE(tab.pnlButtons->isVisible());
        EXPECT_TRUE(tab.btnAdd->isEnabled());
        EXPECT_TRUE(tab.btnDelete->isEnabled());
        // Drops earlier texts, so the comparison below also proves that the deletion asked just
        // one question.
        boxes.clear();
        tab.btnDelete->click();
        EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.question)});
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM "_s + table), 0);
        // With the last row gone there is nothing left to delete, while adding stays possible.
        EXPECT_FALSE(tab.btnDelete->isEnabled());
        EXPECT_TRUE(tab.btnAdd->isEnabled());
    }
    // A table that is not one of the tab's subject tables is refused with an exception.
    EXPECT_THROW(plan.SetSubjectTable(u"xr_Company"_s), morvane::db::DbError);
}

TEST_F(DetailTabsTest, APlanWithAnInvertedPeriodIsRefusedAndEqualDatesPass)
{
    CurrentUserIsAdmin = true; // every supplier is offered
    TfmPlan plan(db(), modify);
    plan.SetSubjectTable(u"xr_ContactPlan"_s);
    db().exec(u"INSERT INTO xr_Contact (id, Name) VALUES (20, 'Petrov')"_s);
    plan.CanEdit = true;
    plan.ShowSubject(20);
    QString title;
    // The first step enters 2 May to 1 May, and the dialog answers with a message and is shown
    // again. The second step corrects only the end date to 2 May, so the description and start
    // date must have survived the refusal.
    onEachShow<TfrmPlanEdit>(plan.PlanDialog(),
                             {[&](TfrmPlanEdit &d) {
                                  title = d.windowTitle();
                                  d.dsMainEdit->dataSet()->field(u"Description"_s).setValue(u"Sell"_s);
                                  d.dsMainEdit->dataSet()->field(u"DateBegin"_s).setValue(QDate(2026, 5, 2));
                                  d.dsMainEdit->dataSet()->field(u"DateEnd"_s).setValue(QDate(2026, 5, 1));
                                  return 1;
                              },
                              [&](TfrmPlanEdit &d) {
                                  d.dsMainEdit->dataSet()->field(u"DateEnd"_s).setValue(QDate(2026, 5, 2));
                                  d.edtSupplier->setCurrentIndex(d.edtSupplier->findText(u"Supplier Ltd"_s));
                                  // Setting the index from code does not emit activated in Qt,
                                  // which signals a choice made by the user. The test emits it to
                                  // have the choice handled as a real pick.
                                  emit d.edtSupplier->activated(d.edtSupplier->currentIndex());
                                  return 1;
                              }});
    plan.btnAdd->click();
    EXPECT_EQ(title, u"Add record"_s);
    // One message in total: the inverted period was refused, and the equal dates raised no second
    // one.
    EXPECT_EQ(boxes, QStringList{u"The start date cannot be later than the end date."_s});
    // Cuts the stored dates to their first ten characters, so a time part does not matter. No step
    // sets Subj_id; the 20 comes from the subject shown in the tab.
    EXPECT_EQ(
        rows(u"SELECT Subj_id, Description, substr(DateBegin, 1, 10), substr(DateEnd, 1, 10), Supplier_id "
             u"FROM xr_ContactPlan"_s),
        QStringList{u"20|Sell|2026-05-02|2026-05-02|11"_s});
    // The list shows the supplier's name, although the plan row stores only its id, 11.
    EXPECT_EQ(plan.cdList->field(u"CompanyName"_s).asString(), u"Supplier Ltd"_s);
}

TEST_F(DetailTabsTest, AnInterestTakesTheGroupOfTheTree)
{
    TfmInterest interest(db(), modify);
    interest.SetSubjectTable(u"xr_CompanyProductInterest"_s);
    interest.CanEdit = true;
    interest.ShowSubject(10);
    QString shownGroup;
    // The seeded row holds group 2, so the tree must open on that node. The step moves the focus
    // to group 1, and the existing row is changed in place instead of a second one being added.
    onEachShow<TfrmInterestFrameEdit>(
        interest.InterestDialog(), {[&](TfrmInterestFrameEdit &d) {
            // Edit: the tree stands on the row's group.
            shownGroup = d.tlProductGroup->keyOfNode(d.tlProductGroup->focusedNode()).toString();
            d.tlProductGroup->setFocusedNode(d.tlProductGroup->nodeOfKey(1));
            return 1;
        }});
    interest.btnEdit->click();
    EXPECT_EQ(shownGroup, u"2"_s);
    EXPECT_EQ(rows(u"SELECT Subj_id, ProductGroup_id FROM xr_CompanyProductInterest"_s),
              QStringList{u"10|1"_s});
    EXPECT_EQ(interest.cdList->field(u"ProductGroupName"_s).asString(), u"All"_s);
}

TEST_F(DetailTabsTest, PickedReasonsSkipTheHeldOnesAndSourcesRepeat)
{
    TfmLoyalty loyalty(db(), modify);
    loyalty.SetSubjectTable(u"xr_CompanyLoyalty"_s);
    loyalty.CanEdit = true;
    loyalty.ShowSubject(10);
    // Of the four picks one is stored: reason 1 is already held, reason 2 is taken once although
    // picked twice, and 99 has no row in xr_LoyaltyType.
    const QList<QVariantMap> reasons = {
        {{u"id"_s, 1}, {u"Name"_s, u"Price"_s}, {u"Description"_s, u"cheap"_s}},
        {{u"id"_s, 2}, {u"Name"_s, u"Service"_s}, {u"Description"_s, u"kind"_s}},
        {{u"id"_s, 2}, {u"Name"_s, u"Service"_s}, {u"Description"_s, u"kind"_s}},
        {{u"id"_s, 99}, {u"Name"_s, u"Gone"_s}, {u"Description"_s, QVariant()}},
    };
    loyalty.AddReasons(reasons);
    EXPECT_EQ(rows(u"SELECT Subj_id, Loyalty_id FROM xr_CompanyLoyalty ORDER BY id"_s),
              (QStringList{u"10|1"_s, u"10|2"_s}));
    // After adding, the list stands on the new row and not on the one it showed before.
    EXPECT_EQ(loyalty.cdList->field(u"LoyaltyTypeName"_s).asString(), u"Service"_s);

    TfmSource source(db(), modify);
    source.SetSubjectTable(u"xr_CompanySource"_s);
    source.CanEdit = true;
    source.ShowSubject(10);
    // Replaces the picking window with a fixed answer of both sources. The previous picker is put
    // back right after the click, so other tests do not get this one.
    const DictionaryRowsPicker previous = SetDictionaryRowsPicker([](int number, const QStringList &) {
        EXPECT_EQ(number, 10);
        return QList<QVariantMap>{{{u"id"_s, 1}, {u"Name"_s, u"Fair"_s}},
                                  {{u"id"_s, 2}, {u"Name"_s, u"Web"_s}}};
    });
    source.btnAdd->click();
    SetDictionaryRowsPicker(previous);
    // Unlike a reason, source 1 is added again although the company already has it, which gives
    // two rows for it.
    EXPECT_EQ(rows(u"SELECT Subj_id, Source_id FROM xr_CompanySource ORDER BY id"_s),
              (QStringList{u"10|1"_s, u"10|1"_s, u"10|2"_s}));
}

TEST_F(DetailTabsTest, APickedGroupRowStandsForItsRows)
{
    morvane::db::DataSet reasons;
    reasons.setConnection(&db());
    // Gives "Quality" the same description as "Service", so grouping by description yields one
    // group of two rows beside the single "cheap" one.
    db().exec(u"INSERT INTO xr_LoyaltyType (id, Name, Description) VALUES (3, 'Quality', 'kind')"_s);
    reasons.setSql(u"SELECT id, Name, Description FROM xr_LoyaltyType ORDER BY id"_s);
    reasons.open();
    morvane::grid::DataGrid grid;
    grid.setDataSet(&reasons);
    grid.setGroupFields({u"Description"_s});
    grid.expandAll();
    // The group "kind" holds Service and Quality.
    QModelIndex kind;
    // Looks for the group among the top-level nodes by its text, so the test does not depend on
    // the order of groups or the exact caption.
    for (int r = 0; r < grid.view()->model()->rowCount(); ++r) {
        const QModelIndex node = grid.view()->model()->index(r, 0);
        if (node.data().toString().contains(u"kind"_s))
            kind = node;
    }
    ASSERT_TRUE(kind.isValid());
    grid.setFocusedNode(kind);
    QStringList names;
    // The focused node is a group and not a record, so the result is the rows beneath it, 2 and 3,
    // with the requested fields. "Price" belongs to the other group and stays out.
    for (const QVariantMap &row : PickedDictionaryRows(&grid, {u"id"_s, u"Name"_s}))
        names << row.value(u"id"_s).toString() + u':' + row.value(u"Name"_s).toString();
    EXPECT_EQ(names, (QStringList{u"2:Service"_s, u"3:Quality"_s}));
}

TEST_F(DetailTabsTest, ThePlanDialogOffersOnlyTheSuppliersTheUserMayRead)
{
    // The right row lets contact 3 read company 11 only. Company 10 has no such row, so "Acme"
    // must be missing from the suppliers even though its own plan is being edited.
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name) VALUES (3, 'Olga');
INSERT INTO xr_admCompanyRight (Subj_id, Contact_id, CanRead) VALUES (11, 3, 1);
)"_s);
    CurrentUserId = 3;
    TfmPlan plan(db(), modify);
    plan.SetSubjectTable(u"xr_CompanyPlan"_s);
    plan.CanEdit = true;
    plan.ShowSubject(10);
    QStringList offered;
    onEachShow<TfrmPlanEdit>(plan.PlanDialog(), {[&](TfrmPlanEdit &d) {
                                 for (int i = 0; i < d.edtSupplier->count(); ++i)
                                     offered << d.edtSupplier->itemText(i);
                                 // This step only reads the list, so it returns 0 where the steps
                                 // that save return 1.
                                 return 0;
                             }});
    plan.btnEdit->click();
    EXPECT_EQ(offered, QStringList{u"Supplier Ltd"_s});
}
