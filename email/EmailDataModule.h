#pragma once

// The e-mail data module: folders and messages with their recipients, files, links and rights,
// storing a message (SaveMessage), read marks, the register of messages fetched from servers,
// the current user's accounts with their passwords in the keyring, and his incoming-mail rules.

#include "DataSet.h"
#include "MailComposer.h"
#include "MailRules.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class TdmAdmin;
class TdmConnection;
class TdmModify;
class TPasswordVault;
class QTimer;

// Message kinds (messagetype) and system folder codes (SysCode).
enum TMailMessageType { mtOutgoing = 450, mtIncoming = 462, mtSent = 875 };
enum TMailSysCode {
    scRoot = 25,
    scIncoming = 90,
    scOutgoing = 35,
    scSent = 44,
    scDrafts = 26,
    scDeleted = 37,
    scUserFolder = 330,
};
bool IsSystemFolderCode(const QVariant &sysCode);

struct TMessageHeader
{
    QDateTime MessageDate;
    QDateTime CreateDate;
    qint64 Account_id = 0;
    qint64 Group_id = 0;
    int MessageType = mtOutgoing;
    int MessageStatus = 390;
    qint64 Id = 0; // 0: a new message, else the row to overwrite
    int Mark = 0;
    int Priority = 3;
    int Files = 0;
    bool AutoSubmitted = false; // an automatic reply or forward: it leaves marked as such
    QString Charset;
    QString ContentType;
    QString SenderName;
    QString SenderAddress;
    QString MessageSize;
    QString Subject;
    QString Content;
};

struct TMessageAttachment
{
    int Kind = 0;        // 1 embedded picture, 0 attachment
    QString Name;        // an attachment's file name; a received picture's content id
    QString Path;        // the file on disk
    qint64 StoredId = 0; // the xr_MailMessagePart row this entry keeps; 0 for a new file
};

struct TMailRecipient
{
    int Kind = 1; // 1 To, 2 Copy, 3 Blind copy
    QString Address;
};

// The default account of the current user.
struct TDefaultAccount
{
    qint64 Id = 0;
    QString SenderName;
    bool SendAtOnce = false;
    QVariant SignatureId;
    QString Address;
};

class TdmEmail : public QObject
{
    Q_OBJECT
public:
    TdmEmail(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin, QObject *parent = nullptr);
    ~TdmEmail() override;

    // ---- Timers ----
    // The automatic mail check, periodic while AutoCheck is on; the read mark of the current
    // message, one shot, restarted by the e-mail section whenever another message becomes current.
    // The mail options set both (MailOptions().RestartTimers).
    QTimer *getMail;
    QTimer *tmrReaded;
    void RestartReadTimer();
    // What the timers need of the windows; unset members do nothing.
    struct TWindowHooks
    {
        std::function<void()> StartSilentSendReceive;
        std::function<bool()> SendReceiveShowing;
        std::function<void()> ReadMarkChanged; // the folder tree recounts its unread messages
    };
    TWindowHooks WindowHooks;

    // ---- Folders and messages ----
    morvane::db::DataSet *cdMailGroup;     // the folders the current user sees, with UnRead
    morvane::db::DataSet *cdMailList;      // the readable own messages of one folder
    morvane::db::DataSet *cdSingleMessage; // one message by id
    morvane::db::DataSet *cdRecipients;    // the recipient rows of one message
    morvane::db::DataSet *cdContentParts;  // the embedded pictures of one message
    morvane::db::DataSet *cdContentAttach; // the attachments of one message
    morvane::db::DataSet *cdContactInMessage;
    morvane::db::DataSet *cdCompanyInMessage;
    morvane::db::DataSet *cdSaleInMessage;

    void OpenFolders();
    // The messages to send of an account: type 450 in the folder (parameters Account_id, Group_id).
    morvane::db::DataSet *cdDeliveryList;
    void OpenDeliveryList(qint64 accountId, qint64 folderId);
    // A sent message moves into the sent folder with its read mark.
    void MarkMessageSent(qint64 messageId, qint64 sentFolderId);
    static int SentMark(int mark);
    void OpenMailList(qint64 folderId);
    // Opens a detail list of this module for one message.
    void OpenMessageDetail(morvane::db::DataSet &list, qint64 messageId);

    qint64 GetSystemFolderId(int sysCode);
    // Moves the messages into the folder by one statement over the bound ids (DragAndDrop);
    // nothing for an empty list.
    void MoveMessagesToGroup(const QList<qint64> &messageIds, qint64 folderId);
    // Removes a user folder, its subfolders and all their messages (with their parts, recipients,
    // links and rights) in one transaction; a system folder is refused with a warning (Abort).
    void DeleteFolderTree(qint64 folderId);
    // The folder and every folder below it.
    QList<qint64> FolderSubtree(qint64 folderId);
    // The read-rights and owner condition on xr_MailMessage for the parameter :Contact_id.
    static QString ReadableMessageCondition();
    // The read-rights condition alone, whoever owns the message (:Contact_id).
    static QString MessageReadRightCondition();
    qint64 GetMessageFolderId(qint64 messageId);

    // Stores a message with its rights, register key, recipients, links and files in one
    // transaction; returns its id. Database errors propagate and leave nothing behind.
    qint64 SaveMessage(const TMessageHeader &header, const std::vector<TMessageAttachment> &attachments,
                       const std::vector<TMailRecipient> &recipients, const QString &serverMessageKey);

    void MarkMessageRead(qint64 messageId);
    void MarkMessageUnread(qint64 messageId);
    void MarkMessagesRead(const QList<qint64> &messageIds);
    void MarkMessagesUnread(const QList<qint64> &messageIds);
    // The user's own readable messages of the folder; a database error is shown and nothing changes.
    void MarkFolderRead(qint64 folderId);
    void MarkFolderUnread(qint64 folderId);
    // The read timer's change of the current row of cdMailList.
    void MarkCurrentMessageReaded();

    bool IsMailReceived(const QString &serverMessageKey);
    bool RegisterReceivedMail(const QString &serverMessageKey);
    // Drops the keys of messages the server has deleted, in one transaction; the error goes to the caller.
    void ForgetReceivedMail(const QStringList &serverMessageKeys);
    qint64 GetPartFileSize(qint64 partId, bool templatePart);

    // ---- Accounts ----
    morvane::db::DataSet *cdAccount; // the current user's accounts, with Signature
    void OpenAccounts();
    // The start-up's e-mail settings step: the mail options read and both timers set.
    void LoadEmailSettings();
    bool HasDefaultAccount();
    void SetDefaultAccount(qint64 accountId, bool makeDefault);
    std::optional<TDefaultAccount> GetDefaultAccount();
    // The plain password of an account ("pop3password" or "smtppassword" of its row): from the
    // keyring, or a legacy value as it stands. Empty when none is kept.
    QString AccountPassword(qint64 accountId, const QString &column);
    // True for what the password columns hold for a password kept in the keyring: a marker naming
    // its entry, which no typed password equals.
    static bool IsPasswordMarker(const QVariant &value);
    // The keyring to use; the program's when not set.
    TPasswordVault *Vault = nullptr;

    // ---- Rules ----
    morvane::db::DataSet *cdMailRules; // the current user's rules in execution order
    void OpenRules();
    // The details the rule dialog asks to be written with the next post of cdMailRules.
    bool SaveRuleDetails = false;
    std::vector<TMailRuleDetail> RuleDetailsToSave;
    // The current user's rules with their details, for a receiving run.
    std::vector<TMailRule> LoadRuleSnapshot();

    // ---- Templates ----
    morvane::db::DataSet *cdMailTemplate; // public or own templates, with OwnerName
    morvane::db::DataSet *cdMailTemplateGroup;
    morvane::db::DataSet *cdMailTemplatePart; // the files of one template (parameter Template_id)
    void OpenTemplates();
    // The template list's text: every template the user sees, or only those of the group bound
    // as :Group_id.
    static QString TemplateListSql(bool allGroups);
    // Reloads the template list with the templates of the group (all of them for the root).
    void OpenTemplateList(const QVariant &groupId, bool root);
    // Deletes the template's files and opens cdMailTemplatePart on it, ready for new ones.
    void ResetTemplateParts(qint64 templateId);
    // The group current in the template list, given to a new template.
    QVariant CurrentTemplateGroupId;
    // The template editor while it edits the row being posted: the body comes from it, and its
    // files are stored in the row's transaction. A post without it writes the row alone.
    struct TTemplateEditorLink
    {
        std::function<bool(const morvane::db::DataSet &list)> EditsRow;
        std::function<QString()> Content;
        std::function<void(qint64 templateId)> SaveParts;
    };
    TTemplateEditorLink TemplateEditor;
    // True when the template exists; an empty subject takes the template's.
    bool GetTemplateText(qint64 templateId, QString &subject, QString &content);
    bool GetTemplateSubject(qint64 templateId, QString &subject);

    // ---- Composition ----
    // A macro the template editors offer: caption, the macro, what the editors insert.
    struct TMacros
    {
        QString Caption;
        QString Macro;
        QString InsertText;
    };
    // Built when the module is made, captions in the language of that moment.
    std::vector<TMacros> Macros;
    using TMacroValues = morvane::core::MacroValues;
    // A name whose value is empty counts as not given.
    static QString MacroValue(const TMacroValues &values, const QString &name);
    static void SetMacroValueIfUnset(TMacroValues &values, const QString &name, const QString &text);
    static void SetMacroValues(TMacroValues &values, const QStringList &names, const QStringList &texts);
    // Fills the macros of text; false (with a warning shown) when one stays unfilled or the recipient
    // pick is cancelled. Values go into an HTML text escaped, into a plain one as they are. No list:
    // the text stays.
    bool ExpandMacros(QString &text, const TMacroValues *values, bool html = true);
    // True when the user has a default account; else a warning and false.
    bool CheckDefaultAccount();
    // The new message's id, -1 when nothing was stored (no default account, a macro left, the mail
    // handed to the desktop's mail program).
    qint64 ComposeMessage(const QString &recipients, const QString &subject, const QString &htmlText,
                          const QString &plainText, const TMacroValues *macros, const QStringList &files,
                          bool edit, bool modal);
    qint64 ComposeTemplateMessage(const QString &recipients, const QString &subject, qint64 templateId,
                                  const TMacroValues *macros, const QStringList &files, bool edit,
                                  bool modal);
    // Writes the template's files into its own private folder under the temporary folder and lists
    // the attachments; pictures, when asked, lists the body's pictures.
    void ExtractTemplateParts(qint64 templateId, QStringList *list, QStringList *pictures = nullptr);
    // The private folder of one template's files, with a trailing separator.
    QString TemplateFilesFolder(qint64 templateId);
    // The private folder of one stored message's pictures and attachments, with a trailing separator.
    QString MessageFilesFolder(qint64 messageId);

    // A message handed to the desktop's mail program.
    struct TMailHandOff
    {
        QString FromName;
        QString FromAddress;
        QStringList Recipients;
        QString Subject;
        QString Body;
        QStringList Files;
        bool ShowDialog = false;
    };
    // What composition needs of the windows and the desktop; unset members do nothing.
    struct TComposeHooks
    {
        // Several contacts share the recipient address: the one picked, empty when cancelled.
        std::function<std::optional<qint64>(const QString &address)> PickContact;
        // Opens the stored message in the message window.
        std::function<void(qint64 messageId, bool modal)> OpenEditor;
        // A silent send of the queue without receiving.
        std::function<void()> StartSilentSend;
        // False when the mail program could not take it.
        std::function<bool(const TMailHandOff &mail)> HandToMailProgram;
        // The general settings' temporary folder, with a trailing separator.
        std::function<QString()> TempFolder;
        std::function<QDateTime()> Now;
    };
    TComposeHooks ComposeHooks;

private:
    void buildMacros();
    qint64 compose(const QString &recipients, const QString &subject, const QString &htmlText,
                   const QString &plainText, const TMacroValues *macros, const QStringList &files,
                   const QStringList &pictures, bool edit, bool modal);
    morvane::db::Connection &db();
    TPasswordVault &vault();
    QString vaultKey(const QString &entry, const QString &column);
    // The keyring entries the account's row names.
    QStringList entryKeysOf(qint64 accountId);
    // Erases the entries of keys that the account's row does not name.
    void dropUnnamedEntries(qint64 accountId, const QStringList &keys);
    void folderBeforePost(morvane::db::DataSet &ds);
    void folderBeforeDelete(morvane::db::DataSet &ds);
    void accountBeforePost(morvane::db::DataSet &ds);
    void accountBeforeDelete(morvane::db::DataSet &ds);
    void accountAfterDelete(morvane::db::DataSet &ds);
    void ruleBeforePost(morvane::db::DataSet &ds);
    void storeDetails(qint64 messageId, const TMessageHeader &header,
                      const std::vector<TMessageAttachment> &attachments,
                      const std::vector<TMailRecipient> &recipients);
    void linkByAddress(qint64 messageId, const QString &address);
    bool changeMark(qint64 messageId, bool read);
    void markFolder(qint64 folderId, bool read);

    TdmConnection &m_connection;
    TdmModify &m_modify;
    TdmAdmin &m_admin;
    QStringList m_deletedEntries; // the keyring entries of the account just deleted
};

extern TdmEmail *dmEmail;
