// The e-mail tab of companies, contacts and sales as the program wires it: each lists the
// messages linked to its record; without the program's mail wiring the tab is left out.
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "CompanyDetails.h"
#include "CompanyFrame.h"
#include "CompanySection.h"
#include "ContactPersonFrame.h"
#include "ContactSection.h"
#include "DataModuleTestSupport.h"
#include "EmailContentFrame.h"
#include "EmailDataModule.h"
#include "EmailWiring.h"
#include "LinkedMessageFrame.h"
#include "MailWindowRoutines.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MessageEditorHost.h"
#include "SaleSection.h"
#include "SalesDataModule.h"
#include "SalesFrame.h"
#include "SectionRegistry.h"
#include "TaskDataModule.h"
#include "WebPageControl.h"

#include <QFile>

using namespace Qt::StringLiterals;

// Checks which messages the e-mail tabs list, over a test database holding one incoming message
// linked to a company, one to a contact and one to a sale. SetUp publishes the fixture's data
// modules through the global dm pointers, seeds the rows, builds the main form and registers the
// three sections. A test then creates a TEmailWiring or leaves it out before it first shows a
// section, and that decides whether the section's tsEmail exists. Reading a tab goes through
// listed(), which activates the page and takes the subjects from the frame's dataset. TearDown
// drops the wiring and the form while the globals still point at live modules.
class LinkedMessageWiring : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // These globals take the addresses of fixture members, so they are good just for the life
        // of one test; TearDown sets them back to null.
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmSales = &sales;
        dmTask = &tasks;
        dmCallCenter = &phones;
        dmEmail = &email;
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
        db().execScript(uR"(
INSERT INTO xr_Company (id, Name) VALUES (20, 'Acme');
INSERT INTO xr_Contact (id, Name, Company_id) VALUES (30, 'Ann Smith', 20);
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Project');
INSERT INTO xr_SaleState (id, Name, IsFinish) VALUES (1, 'Open', 0);
)"_s);
        // Both dates are bound to the same :d, so the sale starts and is due today, whatever day
        // the test runs.
        db().exec(
            u"INSERT INTO xr_Sale (id, Name, StartDate, CloseByDate, SaleType_id, CurrencyRate, Company_id, "
            u"SaleState_id, Responsible_id) VALUES (3, 'Boiler', :d, :d, 1, 1, 20, 1, 1)"_s,
            {{u"d"_s, QDate::currentDate().toString(u"yyyy-MM-dd 00:00:00"_s)}});
        // Each tuple names a link table, the id of a record inserted above and a subject of its
        // own. The differing subjects show that a tab lists its own record's message and not a
        // neighbour's.
        for (const auto &[table, record, subject] :
             {std::tuple{u"xr_CompanyInMessage"_s, 20, u"For Acme"_s},
              std::tuple{u"xr_ContactInMessage"_s, 30, u"For Ann"_s},
              std::tuple{u"xr_SaleInMessage"_s, 3, u"For the boiler"_s}}) {
            TMessageHeader h;
            h.Group_id = email.GetSystemFolderId(scIncoming);
            h.MessageType = mtIncoming;
            h.Subject = subject;
            h.SenderAddress = u"nobody@nowhere.example"_s;
            h.Content = u"<HTML>x</HTML>"_s;
            // The message is saved first because the link row needs its id. The table name is
            // joined into the SQL since a placeholder can't stand for one; the two ids are bound.
            const qint64 id = email.SaveMessage(h, {}, {}, {});
            db().exec(u"INSERT INTO "_s + table + u" (Subj_id, Message_id) VALUES (:S, :M)"_s,
                      {{u"S"_s, record}, {u"M"_s, id}});
        }
        // The .mld file is put into the folder before the form is built on that same folder.
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        frmMain = form.get();
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        RegisterCompanySection(*form);
        RegisterContactSection();
        RegisterSaleSection(*form);
    }
    void TearDown() override
    {
        // The wiring was built on the form and the e-mail module, so it goes before either of
        // them.
        wiring.reset();
        form.reset();
        frmMain = nullptr;
        // The registry is not part of the fixture and would keep the entries registered for this
        // form after the form is gone.
        for (TSectionId id : {SectionId::Companies, SectionId::Contacts, SectionId::Sales})
            Sections().Unregister(id);
        dmEmail = nullptr;
        dmCallCenter = nullptr;
        dmTask = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // The subjects the tab lists once it is the active page.
    static QStringList listed(TCustomWebPageControl *pages, TWebTabSheet *sheet,
                              ILinkedMessageTab *const &tab)
    {
        // The tab arrives as a reference to the owner's pointer. A frame assigned while the page
        // becomes active is therefore seen below, where a copied pointer would still hold the old
        // null.
        pages->SetActivePage(sheet);
        auto *frame = tab ? dynamic_cast<TfmLinkedMessage *>(tab->Widget()) : nullptr;
        // A marker instead of an empty list, so that a failed comparison tells a missing frame
        // from a tab without messages.
        if (!frame)
            return {u"<no frame>"_s};
        QStringList subjects;
        const auto *list = frame->cdLinkedMessage;
        // A dataset that isn't open ends the loop at once and gives an empty list.
        for (int row = 0; list->isActive() && row < list->rowCount(); ++row)
            subjects << list->valueAt(row, list->field(u"messagesubject"_s).index()).toString();
        return subjects;
    }

    // Order matters: each module takes references to ones declared above it, as tasks does to
    // admin and sales, and destruction runs the other way round.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    TdmCallCenter phones{connection, modify};
    TdmEmail email{connection, modify, admin};
    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<TEmailWiring> wiring;
};

TEST_F(LinkedMessageWiring, ACompanysAContactsAndASalesEmailTabListTheirMessages)
{
    // Created before the first ShowSection; the last test shows the same company without it and
    // finds no e-mail tab.
    wiring = std::make_unique<TEmailWiring>(*form, email, folder + u'/');

    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TCompanyDetails *company = CompanySection()->Details;
    ASSERT_NE(company->tsEmail, nullptr);
    EXPECT_EQ(company->tsEmail->Caption(), u"E-mail"_s);
    EXPECT_EQ(listed(company->pcDetail, company->tsEmail, company->fmLinkedMessage),
              QStringList{u"For Acme"_s});

    ASSERT_TRUE(form->ShowSection(SectionId::Contacts, 30));
    TfmContact *contact = ContactFrame();
    ASSERT_NE(contact->tsEmail, nullptr);
    EXPECT_EQ(listed(contact->pcDetails, contact->tsEmail, contact->fmLinkedMessage),
              QStringList{u"For Ann"_s});

    ASSERT_TRUE(form->ShowSection(SectionId::Sales, 3));
    TfmSales *sale = SalesFrame();
    ASSERT_NE(sale->tsEmail, nullptr);
    EXPECT_EQ(listed(sale->pcDetail, sale->tsEmail, sale->fmLinkedMessage), QStringList{u"For the boiler"_s});
}

TEST_F(LinkedMessageWiring, TheProgramsViewerIsTheMessageViewer)
{
    wiring = std::make_unique<TEmailWiring>(*form, email, folder + u'/');
    ASSERT_NE(MailWindows(), nullptr);
    QWidget panel;
    // Starts as null and is filled through the reference by ShowMessageContent; the checks below
    // expect a viewer placed inside the panel.
    IMessageContentFrame *frame = nullptr;
    ShowMessageContent(frame, nullptr, &panel, false, true, 0);
    auto *viewer = dynamic_cast<TfmEmailContent *>(frame);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parentWidget(), &panel);
    // Destroying the wiring must also withdraw its window factory, or MailWindows() would go on
    // returning a dead object.
    wiring.reset();
    EXPECT_EQ(MailWindows(), nullptr);
}

TEST_F(LinkedMessageWiring, WithoutTheMailWiringTheTabIsLeftOut)
{
    // The wiring pointer is still empty here, so the section has to come up without the tab rather
    // than fail.
    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    EXPECT_EQ(CompanySection()->Details->tsEmail, nullptr);
    ASSERT_TRUE(form->ShowSection(SectionId::Sales, 3));
    EXPECT_EQ(SalesFrame()->tsEmail, nullptr);
}
