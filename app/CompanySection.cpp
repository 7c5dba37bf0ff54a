// The companies section as the main window knows it: made on first use with its dialogs and
// filter, shown at a company, and the place new companies are made from.
#include "CompanySection.h"

#include "ChartLibrary.h"
#include "CompanyDetails.h"
#include "CompanyDict.h"
#include "CompanyEdit.h"
#include "CompanyFilter.h"
#include "CompanyFrame.h"
#include "ConnectionDataModule.h"
#include "ContactPersonEdit.h"
#include "ContactPersonFrame.h"
#include "ContactSection.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DuplicateDict.h"
#include "Field.h"
#include "GroupEdit.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "PhonesFrame.h"
#include "SaleSection.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "ServiceRoutines.h"
#include "ServiceTaskRoutines.h"
#include "Translator.h"

#include <QPointer>

namespace {

QPointer<TfmCompany> companyFrame;

TfmCompany *createCompanyFrame(TfrmMain &main, QWidget *host)
{
    // The dialogs belong to the main window and live for the run.
    auto *dialog = new TfrmCompanyEdit(&main);
    auto *groupDialog = new TfrmGroupEdit(&main);
    groupDialog->dsMainEdit->setDataSet(dmMain->cdCompanyGroup);
    auto *frame = new TfmCompany(host, dialog, groupDialog);
    frame->SetFilterFrame(new TfmCompanyFilter(frame));
    frame->Host.ShowRecord = [&main](int section, qint64 id) { main.ShowSection(section, id); };
    // A task of the company for the user, starting now, through the tasks section's factory.
    frame->Host.NewTask = [](qint64 companyId) {
        TTaskPresets presets;
        presets.ManagerId = CurrentUserId;
        presets.StartDateTime = presets.EndDateTime = QDateTime::currentDateTime();
        presets.CompanyId = companyId;
        NewTask(presets);
    };
    frame->Host.ShowTask = [&main](qint64 id, qint64 managerId, const QDateTime &from, const QDateTime &to) {
        main.ShowTaskSection(int(id), int(managerId), from, to);
    };
    // A contact of the company, made in the contacts section, which offers to fill it from the company.
    frame->Host.NewContact = [&main](qint64 companyId) {
        using morvane::i18n::msg;
        if (!dmMain->cdContact->isActive()) {
            if (MessageDlgEx(msg(QStringLiteral("msgContactPageIsNotActive")), mtConfirmation, {mbYes, mbNo},
                             0, mbYes) != mrYes)
                return false;
            main.EnsureSectionFrame(SectionId::Contacts);
            if (!dmMain->cdContact->isActive() || !ContactFrame()) {
                MessageDlgEx(msg(QStringLiteral("msgCantActivateContactPage")), mtWarning, {mbOK}, 0, mbOK);
                return false;
            }
        }
        dmMain->cdContact->append();
        if (companyId > 0)
            dmMain->cdContact->field(QStringLiteral("Company_id")).setValue(companyId);
        if (TfrmContactEdit *dialog = ContactEditDialog())
            dialog->OfferCompanyFill = true;
        return ContactFrame() && ContactFrame()->AddRecord();
    };
    // A sale of the company, made in the sales section.
    frame->Host.NewSale = [&main](qint64 companyId) { NewSaleOfCompany(main, companyId); };
    frame->Host.ShowSite = [&main](const QString &url) { main.ShowSection(SectionId::Site, url); };
    // "Call to campany" goes through the dial tab the call-centre client registers.
    frame->Host.CallCentreConnected = [] {
        IPhoneDialer *dialer = PhoneDialer();
        return dialer && dialer->IsConnected();
    };
    frame->Host.CallCompany = [](qint64 companyId) {
        if (IPhoneDialer *dialer = PhoneDialer())
            dialer->OpenDialFrame(0, 3, companyId, QString(), -1);
    };
    frame->Host.CreateChart = [](QWidget *page) {
        return ChartPageWidget(TChartKind::Companies, dmConnection->ADOConnection(), CurrentUserId, page);
    };
    // An audience changed on the campaigns tab is recounted by its campaign.
    frame->Details->RecountEvent = [](qint64 eventId) {
        if (dmMarketing)
            dmMarketing->RecountEvent(eventId);
    };
    frame->Host.RebuildChart = RebuildChartPage;
    frame->Start();
    companyFrame = frame;
    return frame;
}

} // namespace

TfmCompany *CompanySection()
{
    return companyFrame;
}

void RegisterCompanySection(TfrmMain &main)
{
    TSectionDef def;
    def.Id = SectionId::Companies;
    def.History = THistoryRule::WhenNotCurrent;
    def.WhenCurrent = TCurrentRule::GoOn;
    def.CreateFrame = [&main](QWidget *host) -> QWidget * { return createCompanyFrame(main, host); };
    def.ShowAtRecord = [](QWidget *frame, const QVariant &id) {
        auto *section = static_cast<TfmCompany *>(frame);
        if (section->GroupEditDialog)
            section->GroupEditDialog->dsMainEdit->setDataSet(dmMain->cdCompanyGroup);
        return section->LocateCompany(id);
    };
    def.EnableData = [](QWidget *frame, bool enabled) {
        static_cast<TfmCompany *>(frame)->dsMain->setEnabled(enabled);
    };
    TNewRecordCommand create;
    create.Name = QStringLiteral("Create Company");
    create.ListOpen = [] { return dmMain->cdCompany->isActive(); };
    create.NotActiveKey = QStringLiteral("msgCompanyPageIsNotActive");
    create.CantActivateKey = QStringLiteral("msgCantActivateCompanyPage");
    create.Create = [&main]() -> QVariant {
        auto *frame = static_cast<TfmCompany *>(main.EnsureSectionFrame(SectionId::Companies));
        if (!frame || !frame->AddRecord())
            return {};
        return dmMain->cdCompany->field(QStringLiteral("id")).value();
    };
    def.NewRecords << create;
    def.Close = [](QWidget *frame) { static_cast<TfmCompany *>(frame)->SaveDescription(); };
    Sections().Register(std::move(def));
    DuplicateNavigation().ShowCompanySection = [](qint64 id) {
        if (frmMain)
            frmMain->ShowSection(SectionId::Companies, id);
    };
    main.UpdateSectionCommands();
    RegisterCompanyDictionary([&main] { return main.EnsureSectionFrame(SectionId::Companies) != nullptr; },
                              [] { return companyFrame.data(); });
}
