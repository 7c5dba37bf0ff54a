// The go-to commands of the rights tabs and of the duplicate windows as the program registers the
// sections: they bring the contacts section up on the user at his first detail page, or the
// companies section at the company.
#include "AdminDataModule.h"
#include "CompanyDetails.h"
#include "CompanyFrame.h"
#include "CompanySection.h"
#include "ContactPersonFrame.h"
#include "ContactSection.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "DuplicateCompanyDict.h"
#include "DuplicateDataModule.h"
#include "DuplicateDict.h"
#include "Field.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "RightsFrame.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "TaskDataModule.h"
#include "Translator.h"
#include "WebPageControl.h"

#include <QAction>
#include <QFile>

using namespace Qt::StringLiterals;

// Runs go-to commands against a real main window and reads back which section and record it ends
// on. The fixture publishes its data modules through the global pointers, builds the form and
// registers the companies and contacts sections. Each test first moves the window to a known place
// with ShowSection, then fires a command from the rights tab or a duplicate window. The results
// are read from the form's current section and the frames' datasets. The pointers, the section
// registry and the navigation hooks outlive a test, so TearDown has to reset them.
class RecordNavigationWiring : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmSales = &sales;
        dmTask = &tasks;
        dmDuplicate = &duplicates;
        // Both companies carry the phone 111, and the second test finds 21 in the duplicates
        // window. Contact 1, named in the right row, is not inserted here and has to exist in the
        // base database already.
        db().execScript(uR"(
INSERT INTO xr_Company (id, Name, Phone1) VALUES (20, 'Acme', '111'), (21, 'Globex', '111');
INSERT INTO xr_Contact (id, Name) VALUES (10, 'Ann Smith');
INSERT INTO xr_admCompanyRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (20, 1, 1, 1);
)"_s);
        // The language file has to be in the folder before the form is built on that folder.
        // English is set after the form, because the main window picks its own language.
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        frmMain = form.get();
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        // The sections are registered with user id 0 and no administrator rights. The
        // administrator becomes current only afterwards, so the commands under test run for a user
        // who was not there at registration.
        CurrentUserId = 0;
        CurrentUserIsAdmin = false;
        RegisterCompanySection(*form);
        RegisterContactSection();
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
        CurrentUserName = u"Administrator"_s;
    }
    void TearDown() override
    {
        // The form goes first, while the module pointers its frames may use are still set and the
        // sections still registered.
        form.reset();
        frmMain = nullptr;
        for (TSectionId id : {SectionId::Companies, SectionId::Contacts})
            Sections().Unregister(id);
        RightsContactNavigation() = {};
        DuplicateNavigation() = {};
        dmDuplicate = nullptr;
        dmTask = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }
    // The contacts section is current, on the contact, at its first detail page.
    void expectContactAtFirstPage(qint64 id)
    {
        EXPECT_EQ(form->CurrentSection(), SectionId::Contacts);
        TfmContact *contacts = ContactFrame();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(contacts, nullptr);
        EXPECT_EQ(contacts->grdData->dataSet()->field(u"id"_s).asLargeInt(), id);
        ASSERT_NE(contacts->pcDetails->ActivePage(), nullptr);
        EXPECT_EQ(contacts->pcDetails->ActivePage()->objectName(), u"dTask"_s);
    }

    // Members are built in this order, and each module takes references to those above it. The
    // form comes last, so it would also be destroyed first.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    TdmDuplicate duplicates{connection, modify, admin};
    std::unique_ptr<TfrmMain> form;
};

TEST_F(RecordNavigationWiring, ACompanysRightsTabGoesToTheUserAtHisFirstDetailPage)
{
    // The contacts section was left on Ann's campaigns page.
    ASSERT_TRUE(form->ShowSection(SectionId::Contacts, TRecordRequest{{u"id"_s, 10}, {u"DetailTab"_s, 6}}));
    // Proves the start is not the first page; otherwise the final check for dTask could pass
    // without the command changing anything.
    ASSERT_EQ(ContactFrame()->pcDetails->ActivePage()->objectName(), u"dMarketingEvent"_s);

    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TCompanyDetails &details = *CompanySection()->Details;
    // The rights page has to be active before RefreshDetails; the frame in fmRights is relied on
    // only after both.
    details.pcDetail->SetActivePage(details.tsRights);
    CompanySection()->RefreshDetails();
    ASSERT_NE(details.fmRights, nullptr);
    // The button's state follows the current row, so the row for contact 1 is located before
    // UpdateButtons. The enabled check matters because a disabled action ignores trigger.
    ASSERT_TRUE(details.fmRights->cdRight->locate(u"Contact_id"_s, 1));
    details.fmRights->UpdateButtons();
    ASSERT_TRUE(details.fmRights->btnGotoRightsContact->isEnabled());
    details.fmRights->btnGotoRightsContact->trigger();
    expectContactAtFirstPage(1);
}

TEST_F(RecordNavigationWiring, TheDuplicateWindowsGoToTheirSections)
{
    // Starting from contacts makes the later check for the companies section show a real switch.
    ASSERT_TRUE(form->ShowSection(SectionId::Contacts, TRecordRequest{{u"id"_s, 10}, {u"DetailTab"_s, 6}}));
    TdictDuplicateCompany companies;
    ASSERT_TRUE(companies.grdData->dataSet()->locate(u"id"_s, 21));
    companies.GoToCompany();
    EXPECT_EQ(form->CurrentSection(), SectionId::Companies);
    EXPECT_EQ(dmMain->cdCompany->field(u"id"_s).asLargeInt(), 21);

    ASSERT_TRUE(form->ShowSection(SectionId::Contacts, TRecordRequest{{u"id"_s, 10}, {u"DetailTab"_s, 6}}));
    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TdictDuplicate contacts;
    contacts.GoToContact();
    // The contacts window has no list: the section comes up where it was, at the first page.
    expectContactAtFirstPage(10);
}
