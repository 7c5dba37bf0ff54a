/*
 * Registers the e-mail section: how its frame is made, refreshed and shown at a message, when it
 * refuses to close, and which commands it adds to the New menu. Registration only stores
 * callbacks; the frame is built later through CreateFrame, which opens the data sets it reads
 * before constructing it. The frame reaches other sections through the Host callbacks set here,
 * while changes from the send/receive window and the message windows come back as a posted
 * mail-changed message. The callbacks hold the main window by reference, so it has to outlive
 * them.
 */
#include "EmailSection.h"

#include "ContactPersonFrame.h"
#include "ContactSection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "EmailDataModule.h"
#include "EmailFilterFrame.h"
#include "EmailFrame.h"
#include "EmailMessageEdit.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MailOptions.h"
#include "MailReceiverForm.h"
#include "MailWindowRoutines.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MessageEditorHost.h"
#include "SectionRegistry.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

constexpr int kTemplateDictionary = 54;

// The contacts section with a new contact of the address in its dialog.
void addContact(TfrmMain &main, const QString &address)
{
    // The section is shown first, as that may be what makes the frame and opens the contact list;
    // both are tested right after, and without them no contact is begun.
    main.ShowSection(SectionId::Contacts, TRecordRequest{{u"id"_s, 0}, {u"DetailTab"_s, 0}});
    TfmContact *contacts = ContactFrame();
    if (!contacts || !dmMain->cdContact->isActive())
        return;
    morvane::db::DataSet &list = *dmMain->cdContact;
    // The row is appended and given its address before AddRecord, so AddRecord has to work with a
    // row already begun.
    list.append();
    list.field(u"EMailAddress1"_s).setValue(address);
    contacts->AddRecord();
}

TfmEmail *createEmailFrame(TfrmMain &main, QWidget *host)
{
    // Each set is opened only when it is closed, so one that is already open stays as it is.
    if (!dmEmail->cdMailGroup->isActive())
        dmEmail->OpenFolders();
    if (!dmEmail->cdAccount->isActive())
        dmEmail->OpenAccounts();
    if (!dmEmail->cdMailTemplate->isActive())
        dmEmail->OpenTemplates();
    auto *frame = new TfmEmail(host, new TfmEmailFilter(nullptr));
    frame->Host.ShowContact = [&main](qint64 id, int tab) {
        main.ShowSection(SectionId::Contacts, TRecordRequest{{u"id"_s, id}, {u"DetailTab"_s, tab}});
    };
    frame->Host.ShowCompany = [&main](qint64 id) { main.ShowCompanySection(int(id)); };
    frame->Host.ShowSale = [&main](qint64 id) { main.ShowSalesSection(int(id)); };
    frame->Host.ShowSite = [&main](const QString &url) { main.ShowSiteSection(url); };
    frame->Host.ShowOptions = [&main](int page) { main.ShowOptions(page); };
    frame->Host.IsCurrentSection = [&main] { return main.CurrentSection() == SectionId::Email; };
    frame->Host.AddSenderToContacts = [&main](const QString &address) { addContact(main, address); };
    // The send/receive window and the read mark tell the section through its message.
    MailReceiverHost().MailChanged = [] { PostMailChanged(0); };
    // The argument tells the two sources apart: 0 comes from the send/receive window, 1 from a
    // stored message.
    MessageEditHost().MessageStored = [] { PostMailChanged(1); };
    // The hook sits in the data module and can outlast the frame. The guarded pointer turns null
    // with the frame, and the call then does nothing.
    dmEmail->WindowHooks.ReadMarkChanged = [frame = QPointer<TfmEmail>(frame)] {
        if (frame)
            RefreshGridKeepPosition(frame->tlGroup);
    };
    if (const QAction *button = main.SectionAction(SectionId::Email))
        frame->imgIcon->setPixmap(button->icon().pixmap(32, 32));
    frame->LoadPanelSizes();
    // Without a stored filter file the filter frame stays as constructed. The folders and the mail
    // list are loaded after this step, and a folder is selected only once the folders are there.
    if (QFileInfo::exists(TfmEmail::LastFilterFileName()))
        frame->FilterFrame()->LoadFromFile(TfmEmail::LastFilterFileName());
    frame->ReloadFolders();
    frame->ReloadMailList();
    frame->SelectFolder(dmEmail->GetSystemFolderId(scIncoming));
    return frame;
}

// The message window of a new message, from the signature of the default account when there is one.
QVariant newEmail()
{
    if (!dmEmail->cdAccount->isActive())
        dmEmail->OpenAccounts();
    if (TfmEmail *frame = EmailFrame())
        frame->AddRecord();
    return {};
}

// Needs the internal mail client, because the template is opened in the program's own message
// window; otherwise a warning ends the command. A pick of 0 or less counts as no choice. The
// picked id goes in as the template, with message id 0 for a message that does not exist yet.
QVariant newEmailByTemplate()
{
    if (!MailOptions().UseInternalMailClient) {
        MessageDlgEx(msg(u"msgCantSendMailByTemplayeInExternalClient"_s), mtWarning, {mbOK}, 0, mbOK);
        return {};
    }
    const int picked = PickDictionaryRecord(kTemplateDictionary, nullptr, {}, {}, true, false, false, 0);
    if (picked > 0)
        OpenMessageEditor(0, picked, false, emOpen, false);
    return {};
}

} // namespace

void RegisterEmailSection(TfrmMain &main)
{
    TSectionDef def;
    def.Id = SectionId::Email;
    def.History = THistoryRule::Always;
    def.WhenCurrent = TCurrentRule::Stop;
    def.CreateFrame = [&main](QWidget *host) -> QWidget * { return createEmailFrame(main, host); };
    // The registry hands the frame back as a plain QWidget. The static_cast here and in the
    // callbacks below is valid because CreateFrame of this same definition made it.
    def.EnableData = [](QWidget *frame, bool enabled) {
        static_cast<TfmEmail *>(frame)->dsMain->setEnabled(enabled);
    };
    def.ShowAtRecord = [](QWidget *frame, const QVariant &record) {
        return static_cast<TfmEmail *>(frame)->ShowMessage(RecordIdOf(record));
    };
    def.Shown = [](QWidget *frame, const QVariant &) {
        auto *email = static_cast<TfmEmail *>(frame);
        if (!dmEmail->cdMailGroup->isActive())
            email->ReloadFolders();
        RefreshGridKeepPosition(email->tlGroup);
        RefreshGridKeepPosition(email->grdData);
        // The folder's list is built again; the message shown stays current.
        const qint64 message = email->CurrentMessageId();
        // The message id has to be read before this call, which rebuilds the list. An id of 0 or
        // less means no message was current, so none is looked up afterwards.
        email->FolderChanged();
        if (message > 0)
            email->LocateMessage(message);
        email->grdData->setFocus();
    };
    def.OptionsChanged = [](QWidget *frame, bool) { static_cast<TfmEmail *>(frame)->UpdateButtons(); };
    // False refuses the close. After the notice the last window in the list is brought up, so the
    // user lands on one that still has to be closed.
    def.CanClose = [] {
        const QList<IMessageEditorWindow *> &open = OpenMessageEditors();
        if (open.isEmpty())
            return true;
        MessageDlgEx(msg(u"You need to close all e-mail editing windows."_s), mtInformation, {mbOK}, 0, mbOK);
        open.last()->ShowWindow(false);
        return false;
    };
    TNewRecordCommand create;
    create.Name = u"Create E-Mail"_s;
    create.Create = newEmail;
    def.NewRecords << create;
    TNewRecordCommand byTemplate;
    byTemplate.Name = u"Create E-Mail by template"_s;
    byTemplate.Create = newEmailByTemplate;
    def.NewRecords << byTemplate;
    // The definition is moved away here, so it must be complete by now. The commands are updated
    // afterwards so that they include the new entries.
    Sections().Register(std::move(def));
    main.UpdateSectionCommands();
}
