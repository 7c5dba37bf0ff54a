/*
 * Tests the group edit dialog on real tables: which editors a user may change, and when OK refuses
 * to make a group dynamic. Each case inserts its own group, lets showOn put that row into edit and
 * show the dialog, then compares the editors or the message texts collected in boxes. The data set
 * stays in edit after a refusal, so each pass through a loop ends by cancelling it.
 */
#include "GroupEdit.h"
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"
#include "DBEditors.h"
#include "MainDataModule.h"
#include "WebButton.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

class GroupEditTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        morvane::test::useEnglishDictionary();
        // The global points into this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        dmMain = &main;
        // Grants of the fixture name records that other subsystems' tables hold.
        db().exec(u"PRAGMA foreign_keys = OFF"_s);
        // This worker is both the current user and the owner of every group that addGroup inserts,
        // also in the cases without administrator rights.
        user = addWorker(u"Ann"_s);
        CurrentUserId = int(user);
    }
    void TearDown() override
    {
        dmMain = nullptr;
        CoreDatabaseTest::TearDown();
    }

    // The table name is joined into the text because SQL parameters can stand only for values.
    // IsFiltered starts at 0, so a single click on chDynamic asks for a dynamic group.
    qint64 addGroup(const QString &table, int isPrivate)
    {
        db().exec(u"INSERT INTO "_s + table +
                      u" (Name, IsRoot, IsPrivate, Owner_id, IsFiltered) VALUES "
                      u"('Buyers', 0, :p, :o, 0)"_s,
                  {{u"p"_s, isPrivate}, {u"o"_s, user}});
        // Must be read before the next insert on this connection, which would change it.
        return db().identity();
    }
    // The dialog on the group's row in edit, shown.
    void showOn(TfrmGroupEdit &dialog, DataSet &list, qint64 id)
    {
        // The order matters: the list is opened after the group was inserted so that locate can
        // find it, and the row is in edit before the dialog is bound to it and shown.
        main.Open(list);
        list.locate(u"id"_s, id);
        list.edit();
        dialog.dsMainEdit->setDataSet(&list);
        dialog.show();
    }

    TdmMain main{connection, modify, admin};
    qint64 user = 0;
};

} // namespace

TEST_F(GroupEditTest, OnlyAdministratorsChangeThePrivateFlagAndPublicGroups)
{
    const struct
    {
        bool admin;
        int isPrivate;
        // A user without administrator rights may not change a public group even as its owner, but
        // may rename an owned private one. The private flag stays closed to such a user in both
        // cases.
        bool privateFlag, name; // description and dynamic follow the name
    } cases[] = {
        {true, 0, true, true}, {true, 1, true, true}, {false, 0, false, false}, {false, 1, false, true}};
    for (const auto &c : cases) {
        // Puts both inputs into one number: 10 is an administrator on a public group, 1 an
        // ordinary user on a private one.
        SCOPED_TRACE(c.admin * 10 + c.isPrivate);
        CurrentUserIsAdmin = c.admin;
        TfrmGroupEdit dialog;
        showOn(dialog, *main.cdGroup, addGroup(u"xr_Group"_s, c.isPrivate));
        EXPECT_EQ(dialog.chPrivate->isEnabled(), c.privateFlag);
        EXPECT_EQ(dialog.edtName->isEnabled(), c.name);
        EXPECT_EQ(dialog.edtDescription->isEnabled(), c.name);
        EXPECT_EQ(dialog.chDynamic->isEnabled(), c.name);
        main.cdGroup->cancel();
    }
    // An administrator who makes a group public keeps its editors.
    CurrentUserIsAdmin = true;
    TfrmGroupEdit dialog;
    showOn(dialog, *main.cdGroup, addGroup(u"xr_Group"_s, 1));
    dialog.chPrivate->click();
    // The check box writes to the field at once, without waiting for OK.
    EXPECT_EQ(main.cdGroup->field(u"IsPrivate"_s).asInteger(), 0);
    EXPECT_TRUE(dialog.edtName->isEnabled());
}

TEST_F(GroupEditTest, ADynamicContactGroupIsRefusedForTheFirstUseFound)
{
    CurrentUserIsAdmin = true;
    const QString sectionText =
        u"The section or list \"%1\" has records with access rights for this group."_s;
    const QString empty = u"Only an empty group can be made dynamic: remove its members first."_s;
    // Each grant table is tried alone, so that leaving one out of the check would fail its own
    // case. The last case has no uses and proves that an unused group is accepted.
    const struct
    {
        QStringList uses; // tables that name the group
        QString refusal;  // empty: OK closes the dialog
    } cases[] = {
        {{u"xr_admContactRight"_s}, sectionText.arg(u"Contact"_s)},
        {{u"xr_admCompanyRight"_s}, sectionText.arg(u"Company"_s)},
        {{u"xr_admDefaultRight"_s}, u"There are users whose default rights name this group."_s},
        {{u"xr_admInvoiceInSaleRight"_s}, sectionText.arg(u"Order"_s)},
        {{u"xr_admMarketingEventRight"_s}, sectionText.arg(u"Marketing"_s)},
        {{u"xr_admMessageRight"_s}, sectionText.arg(u"E-Mail"_s)},
        {{u"xr_admProductRight"_s}, sectionText.arg(u"Product"_s)},
        {{u"xr_admSaleRight"_s}, sectionText.arg(u"Opportunity"_s)},
        {{u"xr_admTaskRight"_s}, sectionText.arg(u"Task"_s)},
        {{u"xr_ContactInGroup"_s}, empty},
        // Grants are found before members, default grants before the later sections.
        {{u"xr_ContactInGroup"_s, u"xr_admDefaultRight"_s, u"xr_admTaskRight"_s},
         u"There are users whose default rights name this group."_s},
        {{}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uses.join(u' ').toStdString());
        // A new group for each case keeps rows left by earlier cases from counting, since they
        // name other ids.
        const qint64 group = addGroup(u"xr_Group"_s, 0);
        for (const QString &table : c.uses) {
            // The member table has other columns than the grant tables. The grants use a fixed
            // Subj_id of 1, which needs no matching record because foreign keys are switched off
            // in SetUp.
            if (table == u"xr_ContactInGroup")
                db().exec(u"INSERT INTO xr_ContactInGroup (Group_id, Contact_id) VALUES (:g, :c)"_s,
                          {{u"g"_s, group}, {u"c"_s, user}});
            else
                db().exec(u"INSERT INTO "_s + table +
                              u" (Subj_id, Group_id, CanRead, CanWrite) VALUES (1, :g, 1, 0)"_s,
                          {{u"g"_s, group}});
        }
        TfrmGroupEdit dialog;
        showOn(dialog, *main.cdGroup, group);
        // Also when only the name changes.
        dialog.edtName->setText(u"Buyers 2"_s);
        dialog.chDynamic->click();
        // Drops anything collected so far, so that only the messages caused by OK are compared.
        boxes.clear();
        dialog.btnOK->click();
        // One message is expected even when three tables name the group: the check stops at the
        // first use found.
        EXPECT_EQ(boxes, c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        // A refusal keeps the dialog open so that the user can correct the entry.
        EXPECT_EQ(dialog.isVisible(), !c.refusal.isEmpty());
        main.cdGroup->cancel();
    }
}

TEST_F(GroupEditTest, ACompanyGroupIsTestedForMembersOnly)
{
    CurrentUserIsAdmin = true;
    db().exec(u"INSERT INTO xr_Company (Name) VALUES ('Acme')"_s);
    const qint64 company = db().identity();
    // Both cases have a grant under the group's id. Without a member OK must close the dialog;
    // with one, the only message is about members.
    const struct
    {
        bool member;
        bool refused;
    } cases[] = {{false, false}, {true, true}};
    for (const auto &c : cases) {
        // Company groups have their own table and ids, so the same number can also belong to a
        // contact group.
        const qint64 group = addGroup(u"xr_CompanyGroup"_s, 0);
        // A contact-group grant under the same id does not concern a company group.
        db().exec(
            u"INSERT INTO xr_admCompanyRight (Subj_id, Group_id, CanRead, CanWrite) VALUES (:s, :g, 1, 1)"_s,
            {{u"s"_s, company}, {u"g"_s, group}});
        if (c.member)
            db().exec(u"INSERT INTO xr_CompanyInGroup (CompanyGroup_id, Company_id) VALUES (:g, :c)"_s,
                      {{u"g"_s, group}, {u"c"_s, company}});
        TfrmGroupEdit dialog;
        // Bound to cdCompanyGroup instead of cdGroup; the same dialog class serves both lists and
        // has to pick its checks by the list it edits.
        showOn(dialog, *main.cdCompanyGroup, group);
        dialog.chDynamic->click();
        boxes.clear();
        dialog.btnOK->click();
        EXPECT_EQ(boxes,
                  c.refused
                      ? QStringList{u"Only an empty group can be made dynamic: remove its members first."_s}
                      : QStringList());
        EXPECT_EQ(dialog.isVisible(), c.refused);
        main.cdCompanyGroup->cancel();
    }
}
