#pragma once

// The e-mail section: the folders the user sees as a tree with their unread counts, the user's own
// readable messages of the current folder narrowed by the filter, and under the list the current
// message, its links to companies, contacts and sales, and its access rights. Messages are
// written, answered, forwarded, moved, marked and deleted here, and folders managed.

#include "InnerFrameTemplate.h"

#include <QPointer>
#include <QVariant>

#include <functional>
#include <map>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class TfmFilterTemplate;
class TfmSubjectRights;
class TfrmMailGroupEdit;
class IMessageContentFrame;
class TCustomWebPageControl;
class TWebPanel;
class TWebStyleButton;
class TWebStyleLabel;
class TWebTabSheet;

namespace morvane::messages {
class MessageWindow;
}

namespace morvane::grid {
class DataTreeList;
}

// What the section asks of the main window and the other sections; a missing one leaves its
// command without effect.
struct TEmailSectionHost
{
    // Shows a contact (detail tab, -1 for the one shown), a company, a sale, a web address.
    std::function<void(qint64 contactId, int detailTab)> ShowContact;
    std::function<void(qint64 companyId)> ShowCompany;
    std::function<void(qint64 saleId)> ShowSale;
    std::function<void(const QString &url)> ShowSite;
    std::function<void(int page)> ShowOptions;
    // Whether the e-mail section is the one the main window shows.
    std::function<bool()> IsCurrentSection;
    // A new contact with the address through the contacts section's dialog.
    std::function<void(const QString &address)> AddSenderToContacts;
};

// Where a link tab's go-to leads.
enum class TLinkTarget { Company, Contact, Sale, Site };

class TfmEmail : public TfmInnerTemplate
{
    Q_OBJECT
public:
    static constexpr quint32 WM_MAILCHANGED = 0x0400 + 0x37;

    TfmEmail(QWidget *owner, TfmFilterTemplate *filter);
    ~TfmEmail() override;

    TEmailSectionHost Host;

    // The side panels and their commands.
    TWebPanel *pnlFilters;
    TWebStyleLabel *lblAccounts, *lblRules, *lblTemplates, *lblSettings, *lblSendReceive, *lblSend,
        *lblReceive, *lblCreateFromTemplate, *lblPrintMessage, *lblAddSender;
    // The folders beside the list, the account warning above it.
    QSplitter *spFolders;
    morvane::grid::DataTreeList *tlGroup;
    QWidget *pnlAccountWarning;
    TWebStyleLabel *lblAccountLink;
    TWebStyleButton *btnReply, *btnForward;
    QMenu *pmList, *pmGroup;
    QAction *miOpen, *miPrint, *miReply, *miReplyAll, *miForward, *miDelete, *miAddSender, *miMarkUnread,
        *miMarkRead, *miMarkUnreadAll, *miMarkReadAll;
    QAction *miAddGroup, *miEditGroup, *miDeleteGroup, *miDeleteAll;
    // The tabs of the current message.
    QSplitter *spDetail;
    TCustomWebPageControl *pcDetail;
    TWebTabSheet *tsMessage, *tsCompany, *tsContact, *tsProject, *tsAccess;
    QLineEdit *edtFrom, *edtTo, *edtCopy, *edtSubject;
    QLabel *pnlNotSent;
    QWidget *pnlMessage; // the viewer's panel
    IMessageContentFrame *Viewer = nullptr;
    morvane::grid::DataGrid *grdCompany, *grdContact, *grdSale;
    TWebStyleButton *btnAddCompany, *btnDeleteCompany, *btnAddContact, *btnDeleteContact, *btnAddSale,
        *btnDeleteSale;
    QMenu *pmCompany, *pmContact, *pmSale;
    TfmSubjectRights *fmRights = nullptr;
    QPointer<TfrmMailGroupEdit> GroupDialog;
    // Receives the refresh message the message and send/receive windows post.
    morvane::messages::MessageWindow *MessageWindow;

    // The filter's condition of the last list reload, empty when none; the message made current last.
    static QString LastMailFilter;
    static qint64 LastCurrentMessageId;
    int LayoutFolderId = -1;

    TfmFilterTemplate *FilterFrame() const { return m_filter; }
    static QString LastFilterFileName();

    void LoadPanelSizes();
    void ReloadMailList();
    void ReloadFolderMessages();
    void FolderChanged();
    void ReloadFolders();
    void RefreshDetails();
    void UpdateButtons() override;
    // The message list, the rights and the folders changed elsewhere (wParam 1: a saved message).
    void WMMailChanged(quint64 wParam);
    // Makes the folder and, when given, its message current.
    bool ShowMessage(qint64 messageId);
    bool SelectFolder(qint64 folderId);
    bool LocateMessage(qint64 messageId);
    qint64 CurrentFolderId() const;
    qint64 CurrentMessageId() const;

    // Messages.
    bool DeleteRecord() override; // DeleteMessages
    bool AddRecord() override;    // a new message
    bool EditRecord() override;   // opens the message
    void DeleteAllFolderMessages();
    void MoveMessagesToGroup(const QList<qint64> &ids, qint64 folderId);
    QList<qint64> SelectedIds();
    void MarkSelected(bool read);
    void MarkFolder(bool read);
    void Reply();
    void ReplyAll();
    void Forward();
    void CreateFromTemplate();
    void PrintMessage();
    void AddSenderToContacts();
    bool IsTemplateUsable(const QVariant &templateId) const;
    // Drops of messages and moves of folders on the tree.
    bool CanDropMessages(const QVariant &targetFolderId) const;
    bool CanMoveFolder(const QVariant &folderId, const QVariant &newParentId) const;
    void DropMessages(const QVariantList &ids, const QVariant &targetFolderId);

    // Folders.
    bool AddFolder();
    bool EditFolder();
    bool DeleteFolder();

    // Link tabs: 0 companies, 1 contacts, 2 sales.
    void AddLinks(int kind);
    bool DeleteLinks(int kind);

protected:
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCurrentMessage(qint64 id);
    void reloadDetail(morvane::db::DataSet *ds, qint64 id);
    void listFocusChanged();
    void treeFocusChanged();
    void refreshTreeKeepPosition();
    void refreshListKeepPosition();
    qint64 neighbourOfSelection();
    QVariant folderValue(const QString &field) const;
    QVariant folderValueOf(const QVariant &folderId, const QString &field) const;
    void openDictionary(int number);
    void sendReceive(bool receive, bool send);
    void gotoLink(int kind, const QString &field, TLinkTarget target);
    QString listSql(const QString &condition) const;

    QPointer<TfmFilterTemplate> m_filter;
    QString m_listTemplate;
    std::map<morvane::db::DataSet *, QString> m_linkSql; // the link lists' own text
    bool m_reloading = false;
    bool m_built = false; // the controls exist: the reactions may run
};

// The section once made; null before.
TfmEmail *EmailFrame();
// Posts the refresh message to the section when it exists (wParam 1 after a message was saved).
void PostMailChanged(quint64 wParam);
