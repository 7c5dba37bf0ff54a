/*
 * Builds the contacts section's frame and ties it to the rest of the program through callbacks.
 * RegisterContactSection hands the section registry a definition whose CreateFrame runs makeFrame,
 * so a frame and its edit dialog exist only once a host widget is supplied. The frame reaches
 * mail, calls, tasks, campaigns and navigation through lambdas that look up their target when they
 * run, so a service that is absent turns the command into a no-op or a false answer. The frame and
 * the dialog are shared through two guarded pointers, which ContactFrame, ContactEditDialog and
 * NewContact read. The hook functions return references, so other code installs a service by
 * assigning to the result.
 */
#include "ContactSection.h"

#include "CallAddInfoEditor.h"
#include "CallCentreServices.h"
#include "ChartLibrary.h"
#include "ConnectionDataModule.h"
#include "ContactFilterFrame.h"
#include "ContactPersonDict.h"
#include "ContactPersonEdit.h"
#include "ContactPersonFrame.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "DuplicateDict.h"
#include "Field.h"
#include "FilterFrameTemplate.h"
#include "MailComposer.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "NoteRoutines.h"
#include "OptionValues.h"
#include "RightsFrame.h"
#include "SectionRegistry.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "TreeDictionaryTemplate.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLayout>
#include <QPointer>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

// Guarded pointers turn null when their object is destroyed, so callers must be ready for null
// before the first frame is made and after a frame is gone.
QPointer<TfmContact> frame;
QPointer<TfrmContactEdit> dialog;

// The templates dictionary's number.
constexpr int kTemplateDictionary = 54;

// "Send e-mail" through the program's composer; without one the mail commands stay off.
void wireMail(TfmContact &section)
{
    // This is tested once, while the frame is built: a composer that appears later does not enable
    // mail in this frame. The lambdas below still ask for the composer on each call, because it
    // may have gone since.
    if (!morvane::core::CurrentMailComposer())
        return;
    section.Mail.CheckDefaultAccount = [] {
        morvane::core::MailComposer *composer = morvane::core::CurrentMailComposer();
        return composer && composer->CheckDefaultAccount();
    };
    section.Mail.PickTemplate = [] {
        return PickDictionaryRecord(kTemplateDictionary, nullptr, {}, {}, true, false, false, 0);
    };
    section.Mail.Compose = [](const QString &address, const QMap<QString, QString> &macros, int templateId,
                              bool showWindow) {
        morvane::core::MailComposer *composer = morvane::core::CurrentMailComposer();
        if (!composer)
            return;
        // QMap iterates in key order, so the composer receives the macros sorted by name, not in
        // the order they were added.
        morvane::core::MacroValues values;
        for (auto it = macros.cbegin(); it != macros.cend(); ++it)
            values.emplace_back(it.key(), it.value());
        // Template 0 means a plain message: its text arguments are passed empty, while the macros
        // and the window choice are passed in both cases.
        if (templateId > 0)
            composer->ComposeTemplateMessage(address, {}, templateId, values, {}, showWindow, true);
        else
            composer->ComposeMessage(address, {}, {}, {}, values, {}, showWindow, true);
    };
}

TfmContact *makeFrame(QWidget *host)
{
    auto *section = new TfmContact(host);
    auto *filter = new TfmContactFilter(section->pnlFilterHost);
    section->pnlFilterHost->layout()->addWidget(filter);
    filter->GroupDataSet = dmMain->cdGroup;
    // The flag is raised before the call so that this very refresh sees it. The filter sits inside
    // the section's own panel, so the captured pointer does not outlive the section.
    filter->OnApply = [section] {
        section->RefreshForced = true;
        section->RefreshContactList();
    };
    section->FilterFrame = filter;
    // The dialog is made with the host's window, not the frame, and is reused while it exists. The
    // data set and the prompts are still assigned again for every new frame.
    if (!dialog)
        dialog = new TfrmContactEdit(dmConnection->ADOConnection(), host->window());
    dialog->dsMainEdit->setDataSet(dmMain->cdContact);
    section->EditDialog = dialog;
    section->AddPrompt = msg(u"Add contact"_s);
    section->EditPrompt = msg(u"Edit contact"_s);
    section->CopyPrompt = msg(u"Copy contact"_s);
    section->DeletePrompt = msg(u"Are you sure you want to delete contact"_s);
    section->OnlyWithFilter = [] {
        const auto *options = morvane::core::CurrentOptions();
        return options && options->onlyWithFilter;
    };
    // The first call puts a chart on the page and later calls find that same chart, so a page
    // never collects a second one. Both paths end in the rebuild with the current condition.
    section->BuildChart = [](QWidget *page, const QString &where, const morvane::db::Params &params) {
        QWidget *chart = FindChartPageWidget(page);
        if (!chart) {
            chart = ChartPageWidget(TChartKind::Contacts, dmConnection->ADOConnection(), CurrentUserId, page);
            page->layout()->addWidget(chart);
        }
        RebuildChartPage(chart, where, params);
    };
    section->GotoContact = [](qint64 id) {
        if (frmMain && id > 0)
            frmMain->ShowSection(SectionId::Contacts, id);
    };
    section->GotoEvent = [](qint64 id) {
        if (frmMain && id > 0)
            frmMain->ShowSection(SectionId::Campaigns, id);
    };
    section->PickEvent = [] {
        return qint64(PickDictionaryRecord(55, nullptr, {}, {}, true, false, true, 0));
    };
    // The hook is read at call time, so it may be installed after this frame was built; until then
    // a recount does nothing.
    section->RecountEvent = [](qint64 eventId) {
        if (ContactEventRecountHook())
            ContactEventRecountHook()(eventId);
    };
    section->GotoCompany = [](qint64 id) {
        if (frmMain && id > 0)
            frmMain->ShowSection(SectionId::Companies, id);
    };
    section->CallConnected = [] {
        const TContactCallHooks &hooks = ContactCallHooks();
        return hooks.Connected && hooks.Connected();
    };
    section->CallContact = [](int kind, qint64 id) {
        if (const TContactCallHooks &hooks = ContactCallHooks(); hooks.Dial)
            hooks.Dial(kind, id);
    };
    section->CreateTask = [](qint64 contactId, const QVariant &companyId) {
        if (ContactTaskHook())
            ContactTaskHook()(contactId, companyId);
    };
    section->DialogFilledFromCompany = [] { return dialog && dialog->FilledFromCompany; };
    wireMail(*section);
    // Drops every connection from the button to the section, so one click does not also run an
    // earlier handler. It must precede the connect below, which uses the section as its context
    // and would be removed as well.
    section->btnCreateNote->disconnect(section);
    QObject::connect(section->btnCreateNote, &QPushButton::clicked, section, [section] {
        CreateNote(QCoreApplication::applicationDirPath() + u'/', section->NoteText());
    });
    // The groups are opened first because expanding the tree needs its rows.
    section->OpenGroups();
    if (TreeDictionarySettings().expandFirstLevel())
        ExpandTreeToLevel(section->tlGroups, 2);
    // The saved filter is loaded before the first list refresh, so that the list is built under it
    // instead of being built twice.
    if (section->FilterFrame && QFileInfo::exists(TfmContact::LastFilterFileName()))
        section->FilterFrame->LoadFromFile(TfmContact::LastFilterFileName());
    section->Suspended = false;
    section->RefreshContactList();
    section->RefreshDetails();
    section->UpdateButtons();
    // Published last: while the frame is being built, ContactFrame() does not return it yet.
    frame = section;
    return section;
}

} // namespace

// The static lives inside the function, so it is created on first use and can be assigned during
// start-up in any order. It belongs to no frame and stays installed when a frame is closed.
std::function<void(qint64 eventId)> &ContactEventRecountHook()
{
    static std::function<void(qint64)> hook;
    return hook;
}

std::function<void(qint64 contactId, const QVariant &companyId)> &ContactTaskHook()
{
    static std::function<void(qint64, const QVariant &)> hook;
    return hook;
}

TContactCallHooks &ContactCallHooks()
{
    static TContactCallHooks hooks;
    return hooks;
}

TfmContact *ContactFrame()
{
    return frame;
}

TfrmContactEdit *ContactEditDialog()
{
    return dialog;
}

// False means either that there is no frame or that AddRecord returned false; the caller cannot
// tell which.
bool NewContact()
{
    if (!frame)
        return false;
    return frame->AddRecord();
}

void RegisterContactSection()
{
    TSectionDef def;
    def.Id = SectionId::Contacts;
    def.History = THistoryRule::WhenNotCurrent;
    def.WhenCurrent = TCurrentRule::GoOn;
    def.CreateFrame = [](QWidget *host) -> QWidget * { return makeFrame(host); };
    def.ShowAtRecord = [](QWidget *shown, const QVariant &record) {
        auto *section = qobject_cast<TfmContact *>(shown);
        if (!section)
            return false;
        section->RefreshDetails();
        return section->grdData->locate(RecordIdOf(record));
    };
    // A request may name the detail page to open ("DetailTab"; -1 or none keeps the page).
    def.Shown = [](QWidget *shown, const QVariant &record) {
        auto *section = qobject_cast<TfmContact *>(shown);
        if (!section)
            return;
        section->RefreshDetails();
        // Only a map can name a page; a bare id leaves the page alone. For example, {id: 42,
        // DetailTab: 0} selects the first designed page. The details are refreshed before the page
        // is switched.
        if (record.typeId() == QMetaType::QVariantMap) {
            const QVariant tab = record.toMap().value(u"DetailTab"_s);
            if (tab.isValid())
                section->SelectDetailPage(tab.toInt());
        }
    };
    TNewRecordCommand create;
    create.Name = u"Create Contact"_s;
    create.ListOpen = [] { return dmMain->cdContact->isActive(); };
    create.NotActiveKey = u"msgContactPageIsNotActive"_s;
    create.CantActivateKey = u"msgCantActivateContactPage"_s;
    // An invalid value reports that nothing was added. Otherwise the id is read from the shared
    // data set's current row, so this relies on AddRecord leaving it on the new contact.
    create.Create = []() -> QVariant {
        if (!NewContact())
            return {};
        return dmMain->cdContact->field(u"id"_s).value();
    };
    def.NewRecords << create;
    // The general settings may change who sees which groups.
    def.Reload = [](QWidget *shown) {
        if (auto *section = qobject_cast<TfmContact *>(shown))
            section->RefreshGroups();
    };
    def.Close = [](QWidget *shown) {
        if (auto *section = qobject_cast<TfmContact *>(shown))
            section->SaveDescription();
    };
    Sections().Register(def);
    // The rights tabs and the duplicate contacts window go to a contact on his first detail page.
    const auto showContact = [](qint64 id, int detailPage) {
        // The page travels with the id: showContact(42, 0) requests contact 42 and the Shown
        // handler then selects page 0. GotoContact in makeFrame sends the id alone and so keeps
        // the open page.
        if (frmMain)
            frmMain->ShowSection(SectionId::Contacts,
                                 TRecordRequest{{u"id"_s, id}, {u"DetailTab"_s, detailPage}});
    };
    RightsContactNavigation() = [showContact](qint64 id) { showContact(id, 0); };
    DuplicateNavigation().ShowContactSection = showContact;
    RegisterContactDictionary();
    // The call tabs dock the sections' additional-information editor for the call's task.
    CallCentreServices().CreateAddInfoEditor = CreateCallAddInfoEditor;
}
