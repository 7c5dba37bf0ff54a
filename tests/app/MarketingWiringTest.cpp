// The marketing section as the program registers it: shown at a campaign, "Create Campaign", the
// last group kept at close, the companies' and contacts' campaigns tabs recounting the campaign,
// the company filter's campaign list, and mail to an audience through the program's composer.
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "CompanyDetails.h"
#include "CompanyFilter.h"
#include "CompanyFrame.h"
#include "CompanySection.h"
#include "ContactPersonFrame.h"
#include "ContactSection.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataTreeList.h"
#include "EmailDataModule.h"
#include "EventMemberEdit.h"
#include "Field.h"
#include "FilterBuilder.h"
#include "LocalizedDialogs.h"
#include "MailComposerWiring.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "MarketingFrame.h"
#include "MarketingSection.h"
#include "RegistryRoutines.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "SharedSettings.h"
#include "TaskDataModule.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

// Exercises the marketing section together with the parts of the program it reaches: company and
// contact tabs, the company filter, the audience dialog, queued mail and invoice grids. SetUp
// seeds two campaigns, builds the form, registers three sections while nobody is logged in and
// then sets user 1 as administrator. Tests show a section by its id, activate the detail page they
// need and refresh it, then act and compare the datasets or the stored rows. Pickers and message
// boxes are answered by callbacks or timers so that no dialog waits for a user. Registration also
// leaves pointers in shared places outside the fixture, which TearDown has to clear.
class MarketingWiring : public morvane::test::DataModuleDatabaseTest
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
        dmMarketing = &marketing;
        dmCallCenter = &phones;
        dmEmail = &email;
        // The rows are chosen for contrasts: Spring is in the static group 101 and Summer is not,
        // and Ann's Dear differs from her Name. The ampersand in 'Acme & Sons' shows whether a
        // name is escaped in mail.
        db().execScript(uR"(
UPDATE xr_Contact SET EMailAddress1 = 'admin@firm.ru' WHERE id = 1;
INSERT INTO xr_Company (id, Name, EmailAddress) VALUES (20, 'Acme & Sons', 'office@acme.ru'), (21, 'Globex', NULL);
INSERT INTO xr_Contact (id, Name, Dear, EMailAddress1) VALUES (10, 'Ann Smith', 'Ann', 'ann@x.ru');
INSERT INTO xr_MailAccount (Contact_id, address, sendername, pop3server, pop3port, pop3username, smtpserver,
                            smtpport, isdefault) VALUES (1, 'admin@firm.ru', 'Admin', 'pop', 110, 'a', 'smtp', 25, 1);
INSERT INTO xr_MailMessageTemplate (id, Name, Subject, Content, Owner_id) VALUES
  (5, 'Offer', 'Our offer', '<HTML>Dear #TONAME# (#TOADDR#)</HTML>', 1);
INSERT INTO xr_MarketingEvent (id, Name, DateBegin, DateEnd, Responsible_id, CalcCoverage, CalcResp, PlanningCoverage)
  VALUES (1, 'Spring', '2026-03-01 00:00:00', '2026-03-31 00:00:00', 1, 1, 1, 0),
         (2, 'Summer', '2026-06-01 00:00:00', '2026-06-30 00:00:00', 1, 1, 1, 0);
INSERT INTO xr_MarketingEventGroup (id, Name, Parent_id, IsRoot, IsPrivate, IsFiltered) VALUES
  (101, 'Static', 1, 0, 0, 0);
INSERT INTO xr_EventInGroup (MarketingEvent_id, MarketingGroup_id) VALUES (1, 101);
)"_s);
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        frmMain = form.get();
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        // The program registers its sections before anyone has logged in.
        CurrentUserId = 0;
        CurrentUserIsAdmin = false;
        RegisterCompanySection(*form);
        RegisterContactSection();
        RegisterMarketingSection(*form);
        // The login comes after registration, so whatever the sections set up above had to do
        // without a user.
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
        CurrentUserName = u"Administrator"_s;
    }
    void TearDown() override
    {
        // Most tests never create a composer, and resetting an empty pointer does nothing. Where
        // there is one, it goes before the form it was built on.
        composer.reset();
        form.reset();
        frmMain = nullptr;
        for (TSectionId id : {SectionId::Companies, SectionId::Contacts, SectionId::Campaigns})
            Sections().Unregister(id);
        // This shared map holds pointers to datasets owned by the fixture's modules. Left filled,
        // it would offer the next test lists that no longer exist.
        TfmCompanyFilter::OtherLists().clear();
        // Emptied for the same reason: the hook lies outside the fixture and must not call into
        // modules that are gone.
        ContactEventRecountHook() = {};
        dmEmail = nullptr;
        dmCallCenter = nullptr;
        dmMarketing = nullptr;
        dmTask = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }
    // The column name is joined into the SQL and so has to be a literal from the test; the
    // campaign id is bound.
    QVariant eventValue(int event, const char *column)
    {
        return db().scalar(u"SELECT "_s + QString::fromLatin1(column) +
                               u" FROM xr_MarketingEvent WHERE id = :e"_s,
                           {{u"e"_s, event}});
    }

    // The modules refer to one another, so those that are passed on, admin and sales, stand above
    // the ones that take them.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    TdmMarketing marketing{connection, modify, nullptr, &admin};
    TdmCallCenter phones{connection, modify};
    TdmEmail email{connection, modify, admin};
    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<TMailComposerWiring> composer;
};

TEST_F(MarketingWiring, TheSectionOpensAtACampaignOutsideItsGroupAndKeepsTheGroupAtClose)
{
    // Written before the section is first shown, because the section reads the remembered group as
    // it opens. Group 101 holds one campaign, hence the record count of 1 below.
    WriteRegistryInteger(u"Marketing\\LastGroup"_s, u"Group_id"_s, 101);
    ASSERT_TRUE(form->ShowSection(SectionId::Campaigns));
    TfmMarketing *section = MarketingFrame();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(marketing.cdMarketingEventGroup->field(u"id"_s).value().toInt(), 101);
    EXPECT_EQ(marketing.cdMarketingEvent->recordCount(), 1);

    // Summer is not in the static group: the root group lists it.
    ASSERT_TRUE(form->ShowSection(SectionId::Companies));
    // Shown again after a visit to another section, this time with a campaign id. The remembered
    // static group would hide campaign 2, so the section has to leave that group to reach it.
    ASSERT_TRUE(form->ShowSection(SectionId::Campaigns, 2));
    EXPECT_EQ(marketing.cdMarketingEventGroup->field(u"IsRoot"_s).value().toInt(), 1);
    EXPECT_EQ(marketing.cdMarketingEvent->field(u"id"_s).value().toInt(), 2);
    EXPECT_EQ(form->CurrentSection(), SectionId::Campaigns);

    QAction *create = form->findChild<QAction *>(u"Create Campaign"_s);
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->isEnabled());

    // Closing goes through the registered definition, not through the frame directly, so this also
    // covers the handler that registration supplied.
    const TSectionDef *def = Sections().Find(SectionId::Campaigns);
    ASSERT_NE(def, nullptr);
    def->Close(section);
    // The root group, id 1, has replaced the 101 written at the start. The default of -1 would
    // give away a value that was not stored at all.
    EXPECT_EQ(ReadRegistryInteger(u"Marketing\\LastGroup"_s, u"Group_id"_s, -1), 1);
}

// The campaign fields the shared settings name are required once they are marked after the login.
TEST_F(MarketingWiring, TheCampaignFieldsTheSettingsNameAreRequired)
{
    // A full copy of the global settings, put back by the guard even when a check ends the test
    // early.
    const TSharedSettings saved = SharedSettings;
    const auto restore = qScopeGuard([saved] { SharedSettings = saved; });
    // Names stand between # signs. 'code' in lower case must still find Code, and NoSuchField
    // matches no field and has to be passed over without an error. Target is not named, so it
    // stays optional.
    SharedSettings.ObligatoryMarketingFields = u"#NAME#code#PlanningAmount#NoSuchField#"_s;
    form->MarkRequiredFields();
    const struct
    {
        const char *field;
        bool required;
    } cases[] = {{"Name", true}, {"Code", true}, {"PlanningAmount", true}, {"Target", false}};
    for (const auto &c : cases)
        EXPECT_EQ(marketing.cdMarketingEvent->field(QString::fromLatin1(c.field)).required(), c.required)
            << c.field;
}

TEST_F(MarketingWiring, ACompanysCampaignsTabRecountsTheCampaign)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TfmCompany *companies = CompanySection();
    ASSERT_NE(companies, nullptr);
    TCompanyDetails &details = *companies->Details;
    // The page is made active before the refresh, so the refresh works on the campaigns tab.
    details.pcDetail->SetActivePage(details.tsMarketingEvent);
    companies->RefreshDetails();
    // The picker is the dictionary window; it is the one double here. No response.
    details.PickEvent = [] { return qint64(1); };
    // Answers the question asked on joining, whether there was a response, with No; the count of
    // responses therefore stays 0 while the coverage rises to 1.
    morvane::controls::setMessageBoxAnswerer([](const auto &) { return int(mrNo); });
    ASSERT_TRUE(details.AddToEvent());
    EXPECT_EQ(eventValue(1, "PlanningCoverage").toInt(), 1);
    EXPECT_EQ(eventValue(1, "RealRespCount").toInt(), 0);
    // Puts the dataset on the new membership, so the toggle acts on that row.
    ASSERT_TRUE(details.cdEventMember->locate(u"MarketingEvent_id"_s, 1));
    details.ToggleResponse();
    EXPECT_EQ(eventValue(1, "RealRespCount").toInt(), 1);
    // One response from one member makes 100 percent.
    EXPECT_DOUBLE_EQ(eventValue(1, "RealRespPercent").toDouble(), 100);

    // The contact's campaigns tab recounts the campaign too: Ann joins with a response.
    morvane::controls::setMessageBoxAnswerer([](const auto &) { return int(mrYes); });
    // The request also names the detail tab, so the contact opens directly on its campaigns; the
    // assertion on ActivePage confirms that index 6 is that page.
    ASSERT_TRUE(form->ShowSection(SectionId::Contacts, TRecordRequest{{u"id"_s, 10}, {u"DetailTab"_s, 6}}));
    TfmContact *contacts = ContactFrame();
    ASSERT_NE(contacts, nullptr);
    ASSERT_EQ(contacts->pcDetails->ActivePage(), contacts->tsMarketingEvent);
    contacts->PickEvent = [] { return qint64(1); };
    ASSERT_TRUE(contacts->AddToEvent());
    // Company 20 and Ann are now both members, and both have responded.
    EXPECT_EQ(eventValue(1, "PlanningCoverage").toInt(), 2);
    EXPECT_EQ(eventValue(1, "RealRespCount").toInt(), 2);
    // The contact's list holds her own memberships and not all members of the campaign, so it has
    // one row while the campaign counts two.
    EXPECT_EQ(contacts->cdEventMember->recordCount(), 1);
    EXPECT_EQ(contacts->cdEventMember->field(u"EventName"_s).asString(), u"Spring"_s);
    ASSERT_TRUE(contacts->DeleteFromEvent());
    // With Ann gone the company is left as the single member with a response, so the percentage is
    // 100 again.
    EXPECT_EQ(eventValue(1, "PlanningCoverage").toInt(), 1);
    EXPECT_DOUBLE_EQ(eventValue(1, "RealRespPercent").toDouble(), 100);

    // The company filter offers the campaigns.
    EXPECT_EQ(TfmCompanyFilter::OtherLists().value(u"cdEventLookup"_s), marketing.cdEventLookup);
    EXPECT_EQ(TfmCompanyFilter::OtherLists().value(u"cdTaskType"_s), tasks.cdTaskType);
}

// Adding the chosen companies or contacts to a campaign is one save: when the campaign refuses one
// of them, none joins it.
TEST_F(MarketingWiring, AdditionsToACampaignAreWholeOrNone)
{
    // The first insert finds an empty table and passes; the second finds one row and is aborted.
    // Ending with no members therefore proves that the first insert was undone, not merely that
    // the second one failed.
    db().execScript(uR"(
CREATE TRIGGER refuse_second_member BEFORE INSERT ON xr_EventMember
  WHEN (SELECT COUNT(*) FROM xr_EventMember) >= 1
BEGIN SELECT RAISE(ABORT, 'no second member'); END;
)"_s);
    morvane::controls::setMessageBoxAnswerer([](const auto &) { return int(mrNo); });
    const auto members = [this] { return db().scalar(u"SELECT COUNT(*) FROM xr_EventMember"_s).toInt(); };

    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TfmCompany *companies = CompanySection();
    ASSERT_NE(companies, nullptr);
    TCompanyDetails &details = *companies->Details;
    details.pcDetail->SetActivePage(details.tsMarketingEvent);
    companies->RefreshDetails();
    // Two rows must be selected, or the trigger would have nothing to refuse.
    ASSERT_EQ(companies->grdData->dataSet()->recordCount(), 2);
    companies->grdData->selectAll();
    details.PickEvent = [] { return qint64(1); };
    // The database error has to reach the caller and not be swallowed on the way.
    EXPECT_ANY_THROW(details.AddToEvent());
    EXPECT_EQ(members(), 0);
    // After the failure the dataset must be back in browse state and without the added row, or the
    // tab would show a member that the database doesn't have.
    EXPECT_EQ(details.cdEventMember->state(), morvane::db::DataSetState::Browse);
    EXPECT_EQ(details.cdEventMember->recordCount(), 0);

    ASSERT_TRUE(form->ShowSection(SectionId::Contacts, TRecordRequest{{u"id"_s, 10}, {u"DetailTab"_s, 6}}));
    TfmContact *contacts = ContactFrame();
    ASSERT_NE(contacts, nullptr);
    // The two contacts are the existing contact 1 and Ann. The company attempt left the table
    // empty, so again the first insert passes and the second is refused.
    ASSERT_EQ(contacts->grdData->dataSet()->recordCount(), 2);
    contacts->grdData->selectAll();
    contacts->PickEvent = [] { return qint64(1); };
    EXPECT_ANY_THROW(contacts->AddToEvent());
    EXPECT_EQ(members(), 0);
    EXPECT_EQ(contacts->cdEventMember->state(), morvane::db::DataSetState::Browse);
    EXPECT_EQ(contacts->cdEventMember->recordCount(), 0);
}

// The lists were handed over at registration, before login; read when first offered, they hold
// what the administrator who logged in may choose.
TEST_F(MarketingWiring, TheCompanyFilterOffersTheCampaignsAndTaskTypesAfterLogin)
{
    db().execScript(u"INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call'), (2, 'Meeting');"_s);
    // Still closed although it was handed over at registration; the filter has to open it when its
    // values are asked for.
    EXPECT_FALSE(marketing.cdEventLookup->isActive());
    TfmCompanyFilter filter(nullptr, &db());
    // An unknown field or one without a lookup gives an empty list, which fails the comparison
    // instead of crashing. Sorting makes the result independent of the order in which the list was
    // read.
    const auto namesOf = [&filter](const QString &field) {
        QStringList names;
        if (const morvane::filter::Field *f = filter.PSCFltBld.field(field); f && f->lookup)
            for (const morvane::filter::LookupItem &item : f->lookup())
                names << item.name;
        names.sort();
        return names;
    };
    EXPECT_EQ(namesOf(u"#eventwithresponse#"_s), (QStringList{u"Spring"_s, u"Summer"_s}));
    EXPECT_EQ(namesOf(u"#eventwithoutresponse#"_s), (QStringList{u"Spring"_s, u"Summer"_s}));
    EXPECT_EQ(namesOf(u"#tasktype#"_s), (QStringList{u"Call"_s, u"Meeting"_s}));
}

TEST_F(MarketingWiring, MailToTheAudienceQueuesOneMessagePerMemberThroughTheProgramsComposer)
{
    // Created here because SetUp registers no composer, and before the section is asked to send
    // anything.
    composer = std::make_unique<TMailComposerWiring>(email, form.get());
    // One member is a contact and the other a company, so both sources of name and address are
    // used.
    db().execScript(uR"(
INSERT INTO xr_EventMember (MarketingEvent_id, Contact_id, Company_id, HasResponse) VALUES
  (1, 10, NULL, 0), (1, NULL, 20, 0);
)"_s);
    ASSERT_TRUE(form->ShowSection(SectionId::Campaigns, 1));
    TfmMarketing *section = MarketingFrame();
    ASSERT_NE(section, nullptr);
    section->pcDetail->SetActivePage(section->tsSubject);
    section->UpdateButtons();
    ASSERT_TRUE(section->lblSendEmailToAll->isEnabled());
    section->Host.PickTemplate = [] { return qint64(5); };
    // Template 5 is used without an editor, so one click handles the entire audience without
    // stopping.
    section->dxUseTemplate->setChecked(true);
    section->dxShowEditWindow->setChecked(false);
    section->lblSendEmailToAll->click();
    const morvane::db::ResultSet queued = db().query(
        u"SELECT m.messagesubject, m.content, m.Recipients FROM xr_MailMessage m JOIN xr_mailgroup g "
        u"ON g.id = m.group_id WHERE g.SysCode = 35 ORDER BY m.id"_s);
    // An ASSERT, because the lines below read rows 0 and 1. Ordering by message id puts the
    // contact first.
    ASSERT_EQ(queued.rows.size(), 2u);
    // For a contact #TONAME# gives Dear, so 'Ann' and not 'Ann Smith'; a company has its name put
    // in.
    EXPECT_EQ(queued.value(0, u"content"_s).toString(), u"<HTML>Dear Ann (ann@x.ru)</HTML>"_s);
    EXPECT_EQ(queued.value(0, u"Recipients"_s).toString(), u"ann@x.ru;"_s);
    // The company's name goes in as text.
    EXPECT_EQ(queued.value(1, u"content"_s).toString(),
              u"<HTML>Dear Acme &amp; Sons (office@acme.ru)</HTML>"_s);
    EXPECT_EQ(queued.value(1, u"Recipients"_s).toString(), u"office@acme.ru;"_s);
    EXPECT_EQ(queued.value(1, u"messagesubject"_s).toString(), u"Our offer"_s);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(MarketingWiring, TheAudienceDialogsDynamicGroupAddsWhatItsFilterFinds)
{
    // The dynamic group keeps "Contact: ContactName contains 'Smith'".
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name) VALUES (11, 'John Smith'), (12, 'Bob Stone');
INSERT INTO xr_Group (id, Name, IsRoot, IsPrivate, IsFiltered) VALUES (40, 'Smiths', 0, 0, 1);
)"_s);
    // The condition is written by the filter builder's own save(), so the group holds text in the
    // format that the program reads back. It matches 'Ann Smith' and 'John Smith' but not 'Bob
    // Stone'.
    morvane::filter::FilterBuilder stored;
    morvane::filter::Field name;
    name.name = u"xr_Contact.Name"_s;
    name.table = u"xr_Contact"_s;
    name.column = u"Name"_s;
    stored.addField(name);
    stored.conditions = {{u"xr_Contact.Name"_s, morvane::filter::Operator::Contains, {u"Smith"_s}}};
    db().exec(u"UPDATE xr_Group SET Filter = :f WHERE id = 40"_s,
              {{u"f"_s, QString::fromUtf8(stored.save())}});
    ASSERT_TRUE(form->ShowSection(SectionId::Campaigns, 2));
    TfmMarketing *section = MarketingFrame();
    ASSERT_NE(section, nullptr);
    section->pcDetail->SetActivePage(section->tsSubject);
    section->UpdateButtons();
    ASSERT_TRUE(section->btnAddObject->isEnabled());
    int shown = 0;
    QTimer answer;
    // Runs inside the modal dialog's event loop. The counter is raised just when a dialog is
    // found, because the test before it stops the evaluation, so the first such tick answers and
    // later ones return.
    QObject::connect(&answer, &QTimer::timeout, [&shown] {
        auto *dialog = qobject_cast<TfrmEventMemberEdit *>(QApplication::activeModalWidget());
        if (!dialog || shown++)
            return;
        dialog->SetKind(TfrmEventMemberEdit::ekContactGroup);
        // An EXPECT and not an ASSERT: even when the group isn't found, OK still has to be
        // clicked, or the dialog would stay open and block the test.
        EXPECT_TRUE(dialog->tlContactGroup->locate(40));
        dialog->btnOK->click();
    });
    // Started before the click, which doesn't return until the dialog has closed.
    answer.start(5);
    section->btnAddObject->click();
    EXPECT_EQ(shown, 1);
    // The inner query sorts the ids before they are joined, so contacts 10 and 11 are expected as
    // '10,11'.
    EXPECT_EQ(db().scalar(u"SELECT group_concat(Contact_id) FROM (SELECT Contact_id FROM xr_EventMember "
                          u"WHERE MarketingEvent_id = 2 ORDER BY Contact_id)"_s)
                  .toString(),
              u"10,11"_s);
    // Both new members must be counted in the stored campaign and be visible in the open audience
    // list.
    EXPECT_EQ(eventValue(2, "PlanningCoverage").toInt(), 2);
    EXPECT_EQ(marketing.cdEventMember->recordCount(), 2);
}

TEST_F(MarketingWiring, TheInvoiceTabsShowTheirAmountsAsMoney)
{
    // A single invoice names campaign 1, company 20 and contact 10, so the same row has to appear
    // on all three tabs.
    db().execScript(uR"(
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'Rouble', 'RUB', 1);
INSERT INTO xr_InvoiceInSale (id, InvoiceNumber, InvoiceType_id, InvoiceDate, Amount, PaymentAmount, Currency_id,
                              MarketingEvent_id, Company_id, Contact_id)
  VALUES (1, 'A-1', 1, '2026-03-12 00:00:00', 1234.5, 100, 1, 1, 20, 10);
)"_s);
    // An ASSERT inside the lambda leaves the lambda and not the test, so the later tabs are
    // checked even if one has no row.
    const auto expectMoney = [](morvane::grid::DataGrid &grid) {
        const QAbstractItemModel *model = grid.view()->model();
        ASSERT_EQ(model->rowCount(), 1);
        // Reads the text the grid displays and not the stored number: 1234.5 must come out as
        // '1,234.50'.
        const auto shown = [&](const QString &field) {
            return model->data(model->index(0, grid.columnOfField(field))).toString();
        };
        EXPECT_EQ(shown(u"Amount"_s), u"1,234.50"_s);
        EXPECT_EQ(shown(u"PaymentAmount"_s), u"100.00"_s);
    };

    ASSERT_TRUE(form->ShowSection(SectionId::Campaigns, 1));
    TfmMarketing *campaigns = MarketingFrame();
    ASSERT_NE(campaigns, nullptr);
    campaigns->pcDetail->SetActivePage(campaigns->tsInvoice);
    // Loads the page that was just activated; the row count checked next depends on it.
    campaigns->RefreshDetails();
    {
        // Adds the name of the tab to a failure, which otherwise would point at the shared lambda
        // without saying which grid was meant. The braces end the trace before the next tab.
        SCOPED_TRACE("campaign");
        expectMoney(*campaigns->grdInvoice);
    }

    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TfmCompany *companies = CompanySection();
    ASSERT_NE(companies, nullptr);
    companies->Details->pcDetail->SetActivePage(companies->Details->tsInvoice);
    companies->RefreshDetails();
    {
        SCOPED_TRACE("company");
        expectMoney(*companies->Details->grdInvoice);
    }

    ASSERT_TRUE(form->ShowSection(SectionId::Contacts, 10));
    TfmContact *contacts = ContactFrame();
    ASSERT_NE(contacts, nullptr);
    contacts->pcDetails->SetActivePage(contacts->tsInvoices);
    contacts->RefreshDetails();
    {
        SCOPED_TRACE("contact");
        expectMoney(*contacts->grdInvoice);
    }
}

TEST_F(MarketingWiring, ACompanysProductTabHeadsAndFormatsTheInvoiceLines)
{
    // One invoice line of 2 units at 1234.5 makes 2469, the amount used for both the line and its
    // invoice.
    db().execScript(uR"(
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'Rouble', 'RUB', 1);
INSERT INTO xr_Unit (id, Name, Code) VALUES (1, 'pcs', '796');
INSERT INTO xr_Tax (id, Name) VALUES (1, 'VAT');
INSERT INTO xr_Product (id, Name) VALUES (1, 'Boiler');
INSERT INTO xr_InvoiceInSale (id, InvoiceNumber, InvoiceType_id, InvoiceDate, PaymentDate, Amount, Currency_id,
                              Company_id)
  VALUES (1, 'A-1', 1, '2026-03-12 00:00:00', '2026-03-20 00:00:00', 2469, 1, 20);
INSERT INTO xr_ProductInInvoice (Invoice_id, Product_id, Units, Price, Amount, AmountInCurrency, CurrencyRate,
                                 Unit_id, Currency_id, Tax_id)
  VALUES (1, 1, 2, 1234.5, 2469, 2469, 1, 1, 1, 1);
)"_s);
    ASSERT_TRUE(form->ShowSection(SectionId::Companies, 20));
    TfmCompany *companies = CompanySection();
    ASSERT_NE(companies, nullptr);
    TCompanyDetails &details = *companies->Details;
    details.pcDetail->SetActivePage(details.tsProduct);
    companies->RefreshDetails();
    morvane::grid::DataGrid &grid = *details.grdProducts;
    const QAbstractItemModel *model = grid.view()->model();
    ASSERT_EQ(model->rowCount(), 1);
    QStringList headings;
    const QHeaderView *header = grid.view()->header();
    // Goes through the columns as they appear on screen, from left to right, and stops after six
    // visible ones. Headings are fetched by logical index, which can differ from the visual place,
    // and hidden columns are skipped.
    for (int visual = 0; visual < header->count() && headings.size() < 6; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            headings << model->headerData(logical, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headings, (QStringList{u"Product"_s, u"Invoice number"_s, u"Payment date"_s, u"Quantity"_s,
                                     u"Unit"_s, u"Currency"_s}));
    // Expected texts by field: amounts have a thousands separator and two decimals, while the rate
    // of 1 is shown with four.
    const struct
    {
        const char16_t *field;
        QString text;
    } cells[] = {
        {u"UnitName", u"pcs"_s},    {u"TaxName", u"VAT"_s},         {u"Price", u"1,234.50"_s},
        {u"Amount", u"2,469.00"_s}, {u"CurrencyRate", u"1.0000"_s},
    };
    for (const auto &cell : cells) {
        // Cells are found through the field name, so these checks hold wherever the column stands
        // in the grid.
        const QString field = QString::fromUtf16(cell.field);
        EXPECT_EQ(model->data(model->index(0, grid.columnOfField(field))).toString(), cell.text)
            << field.toStdString();
    }
}
