/*
 * Holds the datasets of the mail section and writes their changes to the database. The constructor
 * gives each list its SQL, its fields and the handlers that save or delete rows; the Open methods
 * then set the user, folder or message parameters and load the rows. SaveMessage writes a message
 * through cdSingleMessage and, from the callback of that save, its rights, parts, recipients and
 * address links. The read state lives in the mark column: single messages change it through the
 * open cdMailList, whole folders through direct UPDATEs that an open list shows only after it is
 * reopened. Queries that filter by user rely on CurrentUserId being set before the list is opened.
 */
#include "EmailDataModule.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "Error.h"
#include "Field.h"
#include "MailRoutines.h"
#include "ModifyDataModule.h"
#include "PasswordVault.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "UserQuestions.h"

#include "MailOptions.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace list_types;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Params;
using morvane::i18n::msg;

// Constructing a TdmEmail does not fill this in; it stays null until it is assigned elsewhere.
TdmEmail *dmEmail = nullptr;

namespace {

// Table name passed to InsertRight and CopyDefaultRights. The read condition below spells the same
// table out in its SQL text, so a rename has to change both.
const QString messageRights = u"xr_admMessageRight"_s;
constexpr int kMessageDataType = 8;
// Serves both as the declared size of the text fields and as the length SaveMessage cuts values
// to. The two uses must stay equal, or a saved value could be longer than its field.
constexpr int kHeaderSize = 255;
// Limit of the joined address text in the Recipients column. The cut can fall inside an address;
// the separate addresses are kept as rows of xr_MailMessageRecipient.
constexpr int kRecipientsSize = 2000;

// The read-rights condition on xr_MailMessage for :Contact_id, whoever owns the message.
const QString messageReadRight =
    u"xr_MailMessage.id IN (SELECT Subj_id FROM "
    u"xr_admMessageRight WHERE xr_admMessageRight.CanRead = 1 AND (xr_admMessageRight.Contact_id = "
    u":Contact_id OR xr_admMessageRight.Group_id IN (SELECT xr_ContactInGroup.Group_ID FROM "
    u"xr_ContactInGroup WHERE xr_ContactInGroup.Contact_id = :Contact_id)))"_s;

// The read-rights condition on the user's own messages, as the message lists use it.
const QString readableOwnMessage = u"xr_MailMessage.owner_id = :Contact_id AND "_s + messageReadRight;

// Counts QString units and ignores word or address borders: with size 255, a text of 300 keeps its
// first 255 and a text of 255 or less comes back unchanged.
QString cut(const QString &text, int size)
{
    return text.size() > size ? text.left(size) : text;
}

// Used where a database error ends at this module: the caller gets no exception, so this box is
// the only sign the user sees.
void showError(const QString &text)
{
    AskUser(text, mtError, {mbOK}, 0, mbOK);
}

// The text is taken by value, so the replacement works on a copy and the caller's string stays as
// it was.
QString replaceCaseInsensitive(QString text, const QString &what, const QString &with)
{
    return text.replace(what, with, Qt::CaseInsensitive);
}

} // namespace

// A null code counts as a user's folder, so such a row passes the guards in folderBeforePost,
// folderBeforeDelete and DeleteFolderTree. A new system code has to be added here, or its folder
// could be renamed and deleted like any other.
bool IsSystemFolderCode(const QVariant &sysCode)
{
    if (sysCode.isNull())
        return false;
    switch (sysCode.toInt()) {
    case scRoot:
    case scIncoming:
    case scOutgoing:
    case scSent:
    case scDrafts:
    case scDeleted:
        return true;
    default:
        return false;
    }
}

// Several handlers capture modify by reference and others capture this, so the modify module must
// outlive the datasets created here. The handlers read members such as CurrentUserId and
// CurrentTemplateGroupId when they run, not when they are installed, so later changes of these
// values take effect.
TdmEmail::TdmEmail(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin, QObject *parent)
    : QObject(parent), m_connection(connection), m_modify(modify), m_admin(admin)
{
    setObjectName(u"dmEmail"_s);
    buildMacros();

    // System folders first in their fixed order, then the user's folders by name; a folder without
    // a code is not listed.
    cdMailGroup = CreateList(
        this, "cdMailGroup",
        u"SELECT xr_mailgroup.id, xr_mailgroup.Parent_id, xr_mailgroup.Name, xr_mailgroup.IsPrivate, "
        u"xr_mailgroup.Owner_id, xr_mailgroup.SysCode, xr_mailgroup.IsRoot, xr_mailgroup.Filter, "
        u"xr_mailgroup.IsFiltered, CASE xr_mailgroup.SysCode WHEN 25 THEN 1 WHEN 90 THEN 2 WHEN 35 THEN 3 "
        u"WHEN 44 THEN 4 WHEN 26 THEN 5 WHEN 37 THEN 6 ELSE 7 END AS SysOrder, "
        u"(SELECT COUNT(*) FROM xr_MailMessage WHERE xr_MailMessage.group_id = xr_mailgroup.id AND "
        u"xr_MailMessage.mark IN (0, 3, 5) AND "_s +
            readableOwnMessage +
            u") AS UnRead FROM xr_mailgroup WHERE xr_mailgroup.SysCode IS NOT NULL AND "
            u"(xr_mailgroup.IsPrivate = 0 OR xr_mailgroup.Owner_id = :Contact_id) "
            u"ORDER BY SysOrder, xr_mailgroup.Name"_s,
        {{"Parent_id", Int},
         {"Name", Str, 50, true, {}, "GroupName"},
         {"IsPrivate", Int},
         {"Owner_id", Int},
         {"SysCode", Int},
         {"IsRoot", Int, 0, false, 0},
         {"Filter", Memo},
         {"IsFiltered", Int},
         ShownField("SysOrder", Int),
         ShownField("UnRead", Int)});
    // These values are only what a new row starts with. folderBeforePost sets IsPrivate again on
    // insert and replaces a missing or system SysCode, so a change made between insert and post
    // cannot create a shared or system folder.
    AddAfterInsert(*cdMailGroup, [](DataSet &ds) {
        ds.field(u"IsPrivate"_s).setValue(1);
        ds.field(u"SysCode"_s).setValue(int(scUserFolder));
    });
    cdMailGroup->beforePost = [this](DataSet &ds) { folderBeforePost(ds); };
    cdMailGroup->beforeDelete = [this](DataSet &ds) { folderBeforeDelete(ds); };

    // Newest messages come first, and only those the user both owns and may read. The inner join
    // leaves out a message without an account. The body is not selected here, which keeps the list
    // light; it is a field of cdSingleMessage.
    cdMailList = CreateList(
        this, "cdMailList",
        u"SELECT xr_MailMessage.id, xr_MailMessage.group_id, xr_MailMessage.account_id, "
        u"xr_MailMessage.messagetype, xr_MailMessage.messagestatus, xr_MailMessage.charset, "
        u"xr_MailMessage.contenttype, xr_MailMessage.sendername, xr_MailMessage.senderaddress, "
        u"xr_MailMessage.messagesize, xr_MailMessage.messagesubject, xr_MailMessage.messagedate, "
        u"xr_MailMessage.createdate, xr_MailMessage.priority, xr_MailMessage.mark, xr_MailMessage.files, "
        u"xr_MailMessage.sendername || '  ' || xr_MailMessage.senderaddress AS FullStyle, "
        u"xr_MailAccount.address AS Account, xr_MailMessage.Recipients "
        u"FROM xr_MailMessage INNER JOIN xr_MailAccount ON xr_MailMessage.account_id = xr_MailAccount.id "
        u"WHERE xr_MailMessage.group_id = :Group_id AND "_s +
            readableOwnMessage + u" ORDER BY xr_MailMessage.messagedate DESC"_s,
        {{"group_id", Int},
         {"account_id", Int},
         {"messagetype", Int},
         {"messagestatus", Int},
         {"charset", Str, kHeaderSize},
         {"contenttype", Str, kHeaderSize},
         {"sendername", Str, kHeaderSize},
         {"senderaddress", Str, kHeaderSize},
         {"messagesize", Str, kHeaderSize},
         {"messagesubject", Str, kHeaderSize},
         {"messagedate", Date},
         {"createdate", Date},
         {"priority", Int},
         {"mark", Int},
         {"files", Int},
         ShownField("FullStyle", Str),
         ShownField("Account", Str),
         {"Recipients", Str, 250}});
    // The mark changes that changeMark and MarkCurrentMessageReaded post to this list reach
    // xr_MailMessage through this writer.
    WireWriter(*cdMailList, modify, u"xr_MailMessage"_s, u"msgMailCantDeleteMailMessage"_s);

    // Has no writer on purpose of its use: SaveMessage calls SaveRecordSql itself and posts
    // afterwards just to bring the dataset in line. A before-post writer added here would store
    // the row a second time.
    cdSingleMessage = CreateList(this, "cdSingleMessage", u"SELECT * FROM xr_MailMessage WHERE id = :id"_s,
                                 {{"group_id", Int},
                                  {"account_id", Int},
                                  {"messagetype", Int},
                                  {"messagestatus", Int},
                                  {"charset", Str, kHeaderSize},
                                  {"contenttype", Str, kHeaderSize},
                                  {"sendername", Str, kHeaderSize},
                                  {"senderaddress", Str, kHeaderSize},
                                  {"messagesize", Str, kHeaderSize},
                                  {"messagesubject", Str, kHeaderSize},
                                  {"messagedate", Date},
                                  {"createdate", Date},
                                  {"priority", Int},
                                  {"mark", Int},
                                  {"files", Int},
                                  {"content", Memo},
                                  {"owner_id", Int},
                                  {"Recipients", Str, kRecipientsSize}});

    // Ordered by id, so the recipients appear in the order storeDetails inserted them.
    cdRecipients =
        CreateList(this, "cdRecipients",
                   u"SELECT * FROM xr_MailMessageRecipient WHERE mailmessage_id = :Message_id ORDER BY id"_s,
                   {{"mailmessage_id", Int}, {"recipttype", Int}, {"emailaddress", Str, kHeaderSize}});
    WireWriter(*cdRecipients, modify, u"xr_MailMessageRecipient"_s, {});
    // Has to follow WireWriter, since it clears whatever delete handler that call may have
    // installed. Removing a row from this list then runs no delete statement of its own.
    cdRecipients->beforeDelete = {};

    // Parts with isinner = 1 belong to the body, such as its pictures; those with 0 are the
    // attachments and are listed by cdContentAttach. A part saved with the wrong flag would turn
    // up in the other list.
    cdContentParts = CreateList(this, "cdContentParts",
                                u"SELECT * FROM xr_MailMessagePart WHERE message_id = :Message_id AND "
                                u"isinner = 1 ORDER BY id"_s,
                                {{"message_id", Int},
                                 {"filename", Str, 8000},
                                 {"filecontent", morvane::db::FieldType::Blob},
                                 {"isinner", Int},
                                 {"FileSize", Int}});
    // The size is taken from the content at each post, so callers need not set it and it cannot
    // drift from the bytes. Null content gives 0. GetPartFileSize relies on this column to avoid
    // loading the blob.
    cdContentParts->beforePost = [&modify](DataSet &ds) {
        ds.field(u"FileSize"_s).setValue(ds.field(u"filecontent"_s).value().toByteArray().size());
        modify.SaveRecordSql(u"xr_MailMessagePart"_s, ds);
    };

    // Selects the content with each row, so opening it loads all attachments of the message into
    // memory.
    cdContentAttach = CreateList(
        this, "cdContentAttach",
        u"SELECT id, message_id, filename, filecontent FROM xr_MailMessagePart "
        u"WHERE message_id = :Message_id AND isinner = 0 ORDER BY id"_s,
        {{"message_id", Int}, {"filename", Str, 8000}, {"filecontent", morvane::db::FieldType::Blob}});
    // Attachments are written by storeDetails with its own SQL, not through this list.
    cdContentAttach->setReadOnly(true);

    // The stored link is just the pair Subj_id and Message_id. The outer join keeps a link listed
    // when its contact row is missing; the contact's columns are then null, so readers must allow
    // for an empty name.
    cdContactInMessage = CreateList(
        this, "cdContactInMessage",
        u"SELECT xr_ContactInMessage.id, xr_ContactInMessage.Subj_id, xr_ContactInMessage.Message_id, "
        u"xr_Contact.Name AS ContactName, xr_Contact.IsWorker, xr_Contact.Company_id, "
        u"xr_Contact.AccountManager_id, '1' AS SingleUser FROM xr_ContactInMessage LEFT OUTER JOIN "
        u"xr_Contact ON xr_ContactInMessage.Subj_id = xr_Contact.id "
        u"WHERE xr_ContactInMessage.Message_id = :Message_id ORDER BY xr_Contact.Name"_s,
        {{"Subj_id", Int, 0, true},
         {"Message_id", Int, 0, true},
         ShownField("ContactName", Str),
         ShownField("IsWorker", Int),
         ShownField("Company_id", Int),
         ShownField("AccountManager_id", Int),
         ShownField("SingleUser", Str)});
    WireWriter(*cdContactInMessage, modify, u"xr_ContactInMessage"_s, u"msgMailCantDeleteContactInMessage"_s);

    // Built like the contact links: the pair of ids is stored, and the company's columns are
    // joined for display and may be null.
    cdCompanyInMessage = CreateList(
        this, "cdCompanyInMessage",
        u"SELECT xr_CompanyInMessage.id, xr_CompanyInMessage.Subj_id, xr_CompanyInMessage.Message_id, "
        u"xr_Company.Name, xr_Company.AccountManager_id, xr_Company.WEBAddress, '1' AS SingleCompany "
        u"FROM xr_CompanyInMessage LEFT OUTER JOIN xr_Company ON xr_CompanyInMessage.Subj_id = xr_Company.id "
        u"WHERE xr_CompanyInMessage.Message_id = :Message_id ORDER BY xr_Company.Name"_s,
        {{"Subj_id", Int, 0, true},
         {"Message_id", Int, 0, true},
         ShownField("Name", Str),
         ShownField("AccountManager_id", Int),
         ShownField("WEBAddress", Str),
         ShownField("SingleCompany", Str)});
    WireWriter(*cdCompanyInMessage, modify, u"xr_CompanyInMessage"_s, u"msgMailCantDeleteCompanyInMessage"_s);

    // Four outer joins fetch the sale, its company, its state and the responsible contact, so a
    // link stays visible when one of them is missing. xr_Contact is joined under the alias
    // Responsible because it supplies that person's name.
    cdSaleInMessage = CreateList(
        this, "cdSaleInMessage",
        u"SELECT xr_SaleInMessage.id, xr_SaleInMessage.Subj_id, xr_SaleInMessage.Message_id, xr_Sale.Name, "
        u"xr_Sale.Company_id, xr_Sale.Probability, xr_Sale.StartDate, xr_Sale.CloseByDate, "
        u"xr_Sale.ActualCloseDate, xr_Sale.SaleState_id, xr_Sale.Amount, xr_Sale.Responsible_id, "
        u"xr_Company.Name AS CompanyName, xr_SaleState.Name AS SaleStateName, xr_SaleState.Color AS color, "
        u"Responsible.Name AS ResponsibleName FROM xr_SaleInMessage "
        u"LEFT OUTER JOIN xr_Sale ON xr_SaleInMessage.Subj_id = xr_Sale.id "
        u"LEFT OUTER JOIN xr_Company ON xr_Sale.Company_id = xr_Company.id "
        u"LEFT OUTER JOIN xr_SaleState ON xr_Sale.SaleState_id = xr_SaleState.id "
        u"LEFT OUTER JOIN xr_Contact Responsible ON xr_Sale.Responsible_id = Responsible.id "
        u"WHERE xr_SaleInMessage.Message_id = :Message_id ORDER BY xr_Sale.Name"_s,
        {{"Subj_id", Int, 0, true},
         {"Message_id", Int, 0, true},
         ShownField("Name", Str),
         ShownField("Company_id", Int),
         ShownField("Probability", Float),
         ShownField("StartDate", Date),
         ShownField("CloseByDate", Date),
         ShownField("ActualCloseDate", Date),
         ShownField("SaleState_id", Int),
         ShownField("Amount", Cur),
         ShownField("Responsible_id", Int),
         ShownField("CompanyName", Str),
         ShownField("SaleStateName", Str),
         ShownField("color", Int),
         ShownField("ResponsibleName", Str)});
    WireWriter(*cdSaleInMessage, modify, u"xr_SaleInMessage"_s, u"msgMailCantDeleteProjectInMessage"_s);

    // Takes messages of type 450 from one account and one folder, lowest id first. MarkMessageSent
    // changes both the type and the folder, so a message handled there is gone from this list at
    // the next open.
    cdDeliveryList = CreateList(
        this, "cdDeliveryList",
        u"SELECT xr_MailMessage.*, xr_MailAccount.address AS AccountAddress, xr_MailAccount.sendername AS "
        u"AccountSenderName, xr_Contact.Name AS ContactName FROM xr_MailMessage "
        u"INNER JOIN xr_MailAccount ON xr_MailMessage.account_id = xr_MailAccount.id "
        u"LEFT OUTER JOIN xr_Contact ON xr_MailAccount.Contact_id = xr_Contact.id "
        u"WHERE xr_MailMessage.account_id = :Account_id AND xr_MailMessage.group_id = :Group_id AND "
        u"xr_MailMessage.messagetype = 450 ORDER BY xr_MailMessage.id"_s,
        {{"group_id", Int},
         {"account_id", Int},
         {"messagetype", Int},
         {"messagesubject", Str, kHeaderSize},
         {"priority", Int},
         {"mark", Int},
         {"files", Int},
         {"content", Memo},
         ShownField("AccountAddress", Str),
         ShownField("AccountSenderName", Str),
         ShownField("ContactName", Str)});
    // The result of a delivery is stored by MarkMessageSent with direct SQL, so this list is never
    // edited.
    cdDeliveryList->setReadOnly(true);

    cdMailTemplate = CreateList(this, "cdMailTemplate", TemplateListSql(true),
                                {{"Name", Str, kHeaderSize, true, {}, "TemplateName"},
                                 {"Subject", Str, kHeaderSize},
                                 {"Content", Memo},
                                 {"Description", Memo},
                                 {"IsPrivate", Int, 0, false, 0},
                                 {"Owner_id", Int},
                                 {"Group_id", Int},
                                 ShownField("OwnerName", Str)});
    // The group is read at the moment of the insert, so a new template lands in the group that is
    // current then.
    AddAfterInsert(*cdMailTemplate,
                   [this](DataSet &ds) { ds.field(u"Group_id"_s).setValue(CurrentTemplateGroupId); });
    // On insert the owner is always the current user, whatever the row held before, while the
    // group is filled in only when it is still empty. An edit touches neither.
    cdMailTemplate->beforePost = [this, &modify](DataSet &ds) {
        if (ds.state() == DataSetState::Insert) {
            ds.field(u"Owner_id"_s).setValue(CurrentUserId);
            if (ds.field(u"Group_id"_s).isNull())
                ds.field(u"Group_id"_s).setValue(CurrentTemplateGroupId);
        }
        // Covers rows where the flag was cleared or stored as null, so the column is written as 0
        // or 1 and not as null by this list's own default.
        if (ds.field(u"IsPrivate"_s).isNull())
            ds.field(u"IsPrivate"_s).setValue(0);
        // Only the editor that holds this row's body replaces it and its files; any other post
        // (a move to another group) leaves both as they are.
        const bool fromEditor = TemplateEditor.EditsRow && TemplateEditor.EditsRow(ds);
        // Without an EditsRow hook fromEditor is false, and the row keeps the content it already
        // has.
        if (fromEditor && TemplateEditor.Content)
            ds.field(u"Content"_s).setValue(TemplateEditor.Content());
        // The parts are saved from the callback because they need the template's id, which a new
        // template gets only when its row is written.
        modify.SaveRecordSql(u"xr_MailMessageTemplate"_s, ds, {}, [this, fromEditor](qint64 id, bool) {
            if (fromEditor && TemplateEditor.SaveParts)
                TemplateEditor.SaveParts(id);
        });
    };
    cdMailTemplate->beforeDelete = [&modify](DataSet &ds) {
        modify.DeleteRecordSql(u"xr_MailMessageTemplate"_s, ds, msg(u"msgMailCantDeleteTemplate"_s));
    };

    cdMailTemplateGroup =
        CreateList(this, "cdMailTemplateGroup", u"SELECT * FROM xr_MailMessageTemplateGroup ORDER BY Name"_s,
                   {{"Parent_id", Int},
                    {"Name", Str, kHeaderSize, true, {}, "GroupName"},
                    {"IsRoot", Int},
                    {"Description", Memo}});
    // Each post through this list stores IsRoot as 0, whatever value the row carried.
    cdMailTemplateGroup->beforePost = [&modify](DataSet &ds) {
        ds.field(u"IsRoot"_s).setValue(0);
        modify.SaveRecordSql(u"xr_MailMessageTemplateGroup"_s, ds);
    };
    cdMailTemplateGroup->beforeDelete = [&modify](DataSet &ds) {
        modify.DeleteRecordSql(u"xr_MailMessageTemplateGroup"_s, ds,
                               msg(u"msgMailCantDeleteTemplateGroup"_s));
    };

    cdMailTemplatePart =
        CreateList(this, "cdMailTemplatePart",
                   u"SELECT * FROM xr_MailMessageTemplatePart WHERE Template_id = :Template_id ORDER BY id"_s,
                   {{"Template_id", Int, 0, true},
                    {"FileName", Str, kHeaderSize},
                    {"FileContent", morvane::db::FieldType::Blob},
                    {"IsInner", Int, 0, false, 0},
                    {"FileSize", Int}});
    // Same rule as for message parts: the size follows the bytes at each post, and GetPartFileSize
    // reads it when asked for a template part.
    cdMailTemplatePart->beforePost = [&modify](DataSet &ds) {
        ds.field(u"FileSize"_s).setValue(ds.field(u"FileContent"_s).value().toByteArray().size());
        modify.SaveRecordSql(u"xr_MailMessageTemplatePart"_s, ds);
    };
    cdMailTemplatePart->beforeDelete = [&modify](DataSet &ds) {
        modify.DeleteRecordSql(u"xr_MailMessageTemplatePart"_s, ds, msg(u"msgMailCantDeleteTemplatePart"_s));
    };

    // Created stopped; it first runs when RestartTimers is called with a positive period.
    getMail = new QTimer(this);
    getMail->setObjectName(u"getMail"_s);
    // The hook is tested at each tick, so it may be set after this module is built or left empty,
    // in which case a tick does nothing.
    connect(getMail, &QTimer::timeout, this, [this] {
        if (WindowHooks.StartSilentSendReceive)
            WindowHooks.StartSilentSendReceive();
    });
    tmrReaded = new QTimer(this);
    tmrReaded->setObjectName(u"tmrReaded"_s);
    tmrReaded->setSingleShot(true);
    // ReadedTime is in seconds and the timer in milliseconds: 3 gives 3000. Zero or less gives 1,
    // so the message is marked practically at once.
    tmrReaded->setInterval(MailOptions().ReadedTime > 0 ? MailOptions().ReadedTime * 1000 : 1);
    // While the send and receive window shows, the shot is dropped and not repeated. The message
    // then stays unread until RestartReadTimer is called again.
    connect(tmrReaded, &QTimer::timeout, this, [this] {
        if (WindowHooks.SendReceiveShowing && WindowHooks.SendReceiveShowing())
            return;
        // The mark is remembered to tell whether the call below changed anything. It stays null
        // for a closed or empty list, and the later test checks that first, so the field is not
        // read when there is no row.
        const QVariant before = cdMailList->isActive() && !cdMailList->isEmpty()
                                    ? cdMailList->field(u"mark"_s).value()
                                    : QVariant();
        MarkCurrentMessageReaded();
        if (!before.isNull() && cdMailList->field(u"mark"_s).value() != before && WindowHooks.ReadMarkChanged)
            WindowHooks.ReadMarkChanged();
    });
    // Lets a change of the options take effect on the running timers. Both arguments are
    // milliseconds, unlike ReadedTime. A period of 0 or less leaves the mail check stopped, and
    // stopping first means the new period counts from now.
    MailOptions().RestartTimers = [this](int checkPeriodMs, int readDelayMs) {
        getMail->stop();
        if (checkPeriodMs > 0) {
            getMail->setInterval(checkPeriodMs);
            getMail->start();
        }
        tmrReaded->setInterval(readDelayMs);
    };

    // Signature is the name of the template that Signature_id points to, joined for display; the
    // id is what is stored. A new account starts with the standard ports 110 for POP3 and 25 for
    // SMTP.
    cdAccount = CreateList(
        this, "cdAccount",
        u"SELECT xr_MailAccount.*, xr_MailMessageTemplate.Name AS Signature FROM xr_MailAccount "
        u"LEFT OUTER JOIN xr_MailMessageTemplate ON xr_MailAccount.Signature_id = xr_MailMessageTemplate.id "
        u"WHERE xr_MailAccount.Contact_id = :Contact_id ORDER BY xr_MailAccount.id"_s,
        {{"Contact_id", Int},
         {"address", Str, kHeaderSize, true, {}, "Address"},
         {"sendername", Str, kHeaderSize, true, {}, "Sender name"},
         {"pop3server", Str, kHeaderSize, true},
         {"pop3port", Int, 0, true, 110},
         {"pop3username", Str, kHeaderSize, true},
         {"pop3password", Str, kHeaderSize},
         {"pop3deleteflag", Int, 0, false, 1},
         {"pop3security", Int, 0, false, 0},
         {"smtpserver", Str, kHeaderSize, true},
         {"smtpport", Int, 0, true, 25},
         {"smtpauth", Int, 0, false, 0},
         {"md5", Int, 0, false, 0},
         {"smtpusername", Str, kHeaderSize},
         {"smtppassword", Str, kHeaderSize},
         {"smtpsecurity", Int, 0, false, 0},
         {"defaultdomain", Str, kHeaderSize},
         {"Signature_id", Int},
         {"isdefault", Int, 0, false, 0},
         {"issent", Int, 0, false, 0},
         {"Description", Memo},
         ShownField("Signature", Str, kHeaderSize)});
    cdAccount->beforePost = [this](DataSet &ds) { accountBeforePost(ds); };
    cdAccount->beforeDelete = [this](DataSet &ds) { accountBeforeDelete(ds); };
    cdAccount->afterDelete = [this](DataSet &ds) { accountAfterDelete(ds); };

    // Sorted by execorder and then by id, so rules with equal order still have a fixed sequence.
    // The parameter is called Contact_id but is compared with the rule's owner_id.
    cdMailRules = CreateList(
        this, "cdMailRules",
        u"SELECT xr_MailRule.*, xr_mailgroup.Name AS GroupName, xr_MailMessageTemplate.Name AS TemplateName, "
        u"xr_MailAccount.sendername AS AccountName FROM xr_MailRule "
        u"LEFT OUTER JOIN xr_mailgroup ON xr_MailRule.folder_id = xr_mailgroup.id "
        u"LEFT OUTER JOIN xr_MailMessageTemplate ON xr_MailRule.template_id = xr_MailMessageTemplate.id "
        u"LEFT OUTER JOIN xr_MailAccount ON xr_MailRule.account_id = xr_MailAccount.id "
        u"WHERE xr_MailRule.owner_id = :Contact_id ORDER BY xr_MailRule.execorder, xr_MailRule.id"_s,
        {{"name", Str, kHeaderSize, true, {}, "RuleName"},
         {"owner_id", Int},
         {"isentire", Int, 0, false, 1},
         {"isaction", Int, 0, false, 1},
         {"folder_id", Int},
         {"template_id", Int},
         {"account_id", Int},
         {"execorder", Int},
         {"isfinal", Int, 0, false, 0},
         {"enabled", Int, 0, false, 1},
         {"Description", Memo},
         ShownField("GroupName", Str),
         ShownField("TemplateName", Str),
         ShownField("AccountName", Str)});
    cdMailRules->beforePost = [this](DataSet &ds) { ruleBeforePost(ds); };
    cdMailRules->beforeDelete = [&modify](DataSet &ds) {
        modify.DeleteRecordSql(u"xr_MailRule"_s, ds, msg(u"msgMailCantDeleteMailRule"_s));
    };
}

TdmEmail::~TdmEmail()
{
    // The callback holds a pointer to this object. Left in place, a later change of the options
    // would reach timers that no longer exist.
    MailOptions().RestartTimers = {};
}

// Starting a running QTimer begins its count anew. Called for each message shown, it therefore
// marks only one that stays shown for the whole delay.
void TdmEmail::RestartReadTimer()
{
    tmrReaded->start();
}

// Both parameters must be set before the open, because the query is filtered by account and folder
// together.
void TdmEmail::OpenDeliveryList(qint64 accountId, qint64 folderId)
{
    cdDeliveryList->setParam(u"Account_id"_s, accountId);
    cdDeliveryList->setParam(u"Group_id"_s, folderId);
    OpenList(m_connection, *cdDeliveryList);
}

// Gives the mark a message carries once sent: 3 and 4 become 4, 5 and 6 become 6, and everything
// else, such as 0 or 2, becomes 1. The results 4 and 6 are the read forms of 3 and 5 in
// changedMark, so that distinction survives the sending.
int TdmEmail::SentMark(int mark)
{
    if (mark == 3 || mark == 4)
        return 4;
    if (mark == 5 || mark == 6)
        return 6;
    return 1;
}

// The old mark is read first because the new one depends on it. Type, folder and mark then change
// in a single UPDATE, so the message cannot be left with the sent type in the old folder. Open
// lists keep the old values until they are reopened.
void TdmEmail::MarkMessageSent(qint64 messageId, qint64 sentFolderId)
{
    const QVariant mark =
        db().scalar(u"SELECT mark FROM xr_MailMessage WHERE id = :id"_s, {{u"id"_s, messageId}});
    db().exec(
        u"UPDATE xr_MailMessage SET messagetype = 875, group_id = :Group_id, mark = :Mark WHERE id = :id"_s,
        {{u"Group_id"_s, sentFolderId}, {u"Mark"_s, SentMark(mark.toInt())}, {u"id"_s, messageId}});
}

// The connection is asked for at each use and not kept, so the module does not hold on to one that
// has been replaced.
morvane::db::Connection &TdmEmail::db()
{
    return m_connection.ADOConnection();
}

// A vault set on this object takes precedence; otherwise the program's shared one is used.
TPasswordVault &TdmEmail::vault()
{
    return Vault ? *Vault : ProgramPasswordVault();
}

// ---- Folders and messages ----

void TdmEmail::OpenFolders()
{
    // One parameter serves two purposes in this query: it selects the user's private folders and
    // limits the unread counts to the user's own readable messages.
    cdMailGroup->setParam(u"Contact_id"_s, CurrentUserId);
    OpenList(m_connection, *cdMailGroup);
}

// Reopening replaces the loaded rows, and with them the set of messages that MarkMessageRead and
// its companions can find.
void TdmEmail::OpenMailList(qint64 folderId)
{
    cdMailList->setParam(u"Group_id"_s, folderId);
    cdMailList->setParam(u"Contact_id"_s, CurrentUserId);
    OpenList(m_connection, *cdMailList);
}

// Fits the lists whose query takes :Message_id: recipients, body parts, attachments, and the
// contact, company and sale links. The template parts use :Template_id and cannot be opened this
// way.
void TdmEmail::OpenMessageDetail(DataSet &list, qint64 messageId)
{
    list.setParam(u"Message_id"_s, messageId);
    OpenList(m_connection, list);
}

void TdmEmail::folderBeforePost(DataSet &ds)
{
    // A new folder is always private and owned by the current user. A system code on it is
    // replaced too, so this path cannot add a second folder for, say, scIncoming.
    if (ds.state() == DataSetState::Insert) {
        ds.field(u"IsPrivate"_s).setValue(1);
        ds.field(u"Owner_id"_s).setValue(CurrentUserId);
        if (ds.field(u"SysCode"_s).isNull() || IsSystemFolderCode(ds.field(u"SysCode"_s).value()))
            ds.field(u"SysCode"_s).setValue(int(scUserFolder));
    } else {
        // The row is read from the database because the dataset's own fields may already have been
        // edited. Judging by them would let a changed SysCode hide that the folder is a system
        // one.
        const auto stored =
            db().query(u"SELECT IsPrivate, Owner_id, SysCode FROM xr_mailgroup WHERE id = :id"_s,
                       {{u"id"_s, ds.field(u"id"_s).value()}});
        if (!stored.rows.empty()) {
            if (IsSystemFolderCode(stored.value(0, u"SysCode"_s))) {
                AskUser(msg(u"msgMailCantChangeSystemGroup"_s), mtWarning, {mbOK}, 0, mbOK);
                // Thrown before SaveRecordSql runs, so nothing is written; the user has already
                // been told why.
                throw morvane::Abort();
            }
            // Owner, privacy and code are the folder's from its creation on.
            ds.field(u"IsPrivate"_s).setValue(stored.value(0, u"IsPrivate"_s));
            ds.field(u"Owner_id"_s).setValue(stored.value(0, u"Owner_id"_s));
            ds.field(u"SysCode"_s).setValue(stored.value(0, u"SysCode"_s));
        }
    }
    m_modify.SaveRecordSql(u"xr_mailgroup"_s, ds);
}

// Deletes the single folder row. Subfolders and messages are the business of DeleteFolderTree,
// which applies the same system folder check to the whole subtree.
void TdmEmail::folderBeforeDelete(DataSet &ds)
{
    if (IsSystemFolderCode(ds.field(u"SysCode"_s).value())) {
        AskUser(msg(u"msgMailCantDeleteSystemGroup"_s), mtWarning, {mbOK}, 0, mbOK);
        throw morvane::Abort();
    }
    m_modify.DeleteRecordSql(u"xr_mailgroup"_s, ds, msg(u"msgMailCantDeleteMailGroup"_s));
}

// The text can only be put into a query that uses xr_MailMessage under its own name, without an
// alias, and that binds :Contact_id. OpenMailList and markFolder show the pattern.
QString TdmEmail::ReadableMessageCondition()
{
    return readableOwnMessage;
}

// Leaves out the ownership test, so it also admits messages of other users for which the contact,
// or a group the contact is in, has the read right.
QString TdmEmail::MessageReadRightCondition()
{
    return messageReadRight;
}

// MIN returns one row in any case, with null when no folder has the code, which becomes -1. If
// several folders share the code, the one with the lowest id is taken, so repeated calls agree.
qint64 TdmEmail::GetSystemFolderId(int sysCode)
{
    const QVariant id = db().scalar(u"SELECT MIN(id) FROM xr_mailgroup WHERE SysCode = :SysCode"_s,
                                    {{u"SysCode"_s, sysCode}});
    return id.isNull() ? -1 : id.toLongLong();
}

// Each id is bound as its own parameter: ids 7 and 9 give "in (:m0, :m1)" with m0 = 7 and m1 = 9.
// An empty list returns early, since "in ()" is not valid standard SQL. The open message list is
// not refreshed here.
void TdmEmail::MoveMessagesToGroup(const QList<qint64> &messageIds, qint64 folderId)
{
    if (messageIds.isEmpty())
        return;
    QStringList names;
    Params params{{u"Group_id"_s, folderId}};
    for (int i = 0; i < messageIds.size(); ++i) {
        const QString name = u"m"_s + QString::number(i);
        names << u':' + name;
        params.insert(name, messageIds.at(i));
    }
    db().exec(u"update xr_mailmessage set group_id = :Group_id where xr_mailmessage.id in ("_s +
                  names.join(u", "_s) + u')',
              params);
}

// The list is result and queue in one: the loop checks the size again after each step, so children
// appended at the end are visited in turn. If 1 has children 2 and 3, and 2 has child 4, the
// result is 1, 2, 3, 4. The start folder is included, and a parent always stands before the
// children found through it, which DeleteFolderTree relies on.
QList<qint64> TdmEmail::FolderSubtree(qint64 folderId)
{
    QList<qint64> folders{folderId};
    // Breadth first; a folder met twice (a damaged parent chain) is taken once.
    for (int i = 0; i < folders.size(); ++i) {
        const auto rows =
            db().query(u"SELECT id FROM xr_mailgroup WHERE Parent_id = :id"_s, {{u"id"_s, folders.at(i)}});
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            const qint64 child = rows.value(r, u"id"_s).toLongLong();
            if (!folders.contains(child))
                folders << child;
        }
    }
    return folders;
}

void TdmEmail::DeleteFolderTree(qint64 folderId)
{
    const QList<qint64> folders = FolderSubtree(folderId);
    // All codes are checked before the first delete, so one system folder anywhere in the subtree
    // stops the whole operation with nothing removed.
    for (qint64 id : folders) {
        const QVariant code =
            db().scalar(u"SELECT SysCode FROM xr_mailgroup WHERE id = :id"_s, {{u"id"_s, id}});
        if (IsSystemFolderCode(code)) {
            AskUser(msg(u"msgMailCantDeleteSystemGroup"_s), mtWarning, {mbOK}, 0, mbOK);
            throw morvane::Abort();
        }
    }
    // Messages and folders are deleted in one transaction, committed after the last folder, so a
    // failure halfway does not commit a partly removed tree.
    morvane::db::Transaction transaction(db());
    // The messages' parts, recipients, links and rights go with them (cascades and triggers).
    for (qint64 id : folders)
        db().exec(u"DELETE FROM xr_MailMessage WHERE group_id = :id"_s, {{u"id"_s, id}});
    // The deepest folders first, so no row is left pointing at a removed parent.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        db().exec(u"DELETE FROM xr_mailgroup WHERE id = :id"_s, {{u"id"_s, *it}});
    transaction.commit();
}

// Returns -1 both for an unknown message and for one that lies in no folder; callers cannot tell
// the two apart.
qint64 TdmEmail::GetMessageFolderId(qint64 messageId)
{
    const auto rows =
        db().query(u"SELECT group_id FROM xr_MailMessage WHERE id = :id"_s, {{u"id"_s, messageId}});
    if (rows.rows.empty() || rows.value(0, u"group_id"_s).isNull())
        return -1;
    return rows.value(0, u"group_id"_s).toLongLong();
}

// Works in a fixed order: adjust the body, fill the dataset, write the row, store what depends on
// its id in the callback, then post the dataset. It returns the id of the written row. Errors are
// passed on after the dataset has been put back in order, so the caller must handle them.
qint64 TdmEmail::SaveMessage(const TMessageHeader &header, const std::vector<TMessageAttachment> &attachments,
                             const std::vector<TMailRecipient> &recipients, const QString &serverMessageKey)
{
    const bool outgoing = header.MessageType == mtOutgoing;
    QString body = header.Content;
    // References to body pictures are changed to a macro plus a file name, so the stored body does
    // not depend on the folder the files lie in now. An outgoing body refers to a picture by its
    // path. In other bodies the reference is by a.Name: with Name "img1" and a Path ending in
    // "a.png", it becomes the macro followed by "a.png".
    for (const TMessageAttachment &a : attachments) {
        if (a.Kind != 1)
            continue;
        if (outgoing) {
            // QString::replace with an empty search text matches at each position, so an empty
            // path would scatter the macro through the whole body.
            if (!a.Path.isEmpty())
                body.replace(a.Path, kTempPathMacro + a.Name);
        } else if (!a.Name.isEmpty()) {
            body = ReplaceContentIdReferences(body, a.Name, kTempPathMacro + QFileInfo(a.Path).fileName());
        }
    }
    // Only the charset named inside the body changes, and no letters are converted. The charset
    // column still gets the name from the header.
    if (header.Charset.compare(u"koi8-r"_s, Qt::CaseInsensitive) == 0)
        body = replaceCaseInsensitive(body, u"charset=koi8-r"_s, u"charset=windows-1251"_s);
    else if (header.Charset.compare(u"iso-8859-5"_s, Qt::CaseInsensitive) == 0)
        body = replaceCaseInsensitive(body, u"charset=iso-8859-5"_s, u"charset=windows-1251"_s);
    // The content column is meant to hold HTML, so a plain body is converted after its line ends
    // have been unified.
    if (!IsHtmlText(body))
        body = PlainTextToHtml(ToCrlfLineEnds(body));

    // Each address is followed by a semicolon, the last one included. Single addresses are cut
    // first, and the whole text is cut again when it is set.
    QString recipientText;
    for (const TMailRecipient &r : recipients)
        recipientText += cut(r.Address, kHeaderSize) + u';';

    DataSet &ds = *cdSingleMessage;
    ds.setParam(u"id"_s, header.Id);
    OpenList(m_connection, ds);
    // An id without a row is handled like a new message, so the returned id need not be header.Id.
    // Callers should go on with the returned value.
    if (header.Id != 0 && !ds.isEmpty())
        ds.edit();
    else
        ds.append();
    // The owner is set only for a new row; saving another user's message does not take it over.
    if (ds.state() == DataSetState::Insert)
        ds.field(u"owner_id"_s).setValue(CurrentUserId);
    const auto set = [&ds](const char *name, const QVariant &value) {
        ds.field(QString::fromLatin1(name)).setValue(value);
    };
    // Zero and negative ids mean "none" and are stored as null, so no row refers to a folder or
    // account that cannot exist.
    const auto idOrNull = [](qint64 id) { return id > 0 ? QVariant(id) : QVariant(); };
    set("group_id", idOrNull(header.Group_id));
    set("account_id", idOrNull(header.Account_id));
    set("messagetype", header.MessageType);
    set("messagestatus", header.MessageStatus);
    set("charset", cut(header.Charset, kHeaderSize));
    set("contenttype", cut(header.ContentType, kHeaderSize));
    const auto dateOrNull = [](const QDateTime &d) { return d.isValid() ? QVariant(d) : QVariant(); };
    set("messagedate", dateOrNull(header.MessageDate));
    set("createdate", dateOrNull(header.CreateDate));
    set("sendername", cut(header.SenderName, kHeaderSize));
    set("senderaddress", cut(header.SenderAddress, kHeaderSize));
    set("priority", header.Priority);
    set("messagesize", cut(header.MessageSize, kHeaderSize));
    set("messagesubject", cut(header.Subject, kHeaderSize));
    set("mark", header.Mark);
    set("files", header.Files);
    set("content", body);
    set("Recipients", cut(recipientText, kRecipientsSize));

    // An existing row keeps its owner: the writer leaves the column as it is.
    ds.field(u"owner_id"_s).setTag(ds.state() == DataSetState::Insert ? ftSave : 0);
    try {
        // The callback runs with the id of the written row and tells whether it was inserted. All
        // the details hang on that id, so none of them can be stored before this point.
        const qint64 id =
            m_modify.SaveRecordSql(u"xr_MailMessage"_s, ds, {}, [&](qint64 messageId, bool inserted) {
                // Rights are given once, at the insert. Without a row granting CanRead even the
                // owner would not see the message, because readableOwnMessage asks for the right
                // as well as for ownership.
                if (inserted) {
                    m_admin.InsertRight(messageRights, messageId, QVariant(), CurrentUserId, 1, 1);
                    m_admin.CopyDefaultRights(messageRights, messageId, kMessageDataType);
                }
                // A key of blanks counts as no key, but a real one is stored untrimmed.
                // IsMailReceived compares exactly, so it must be given the same text.
                const QString key = serverMessageKey.trimmed().isEmpty() ? QString() : serverMessageKey;
                // Counting first keeps a key from being registered again when the message is saved
                // a second time.
                if (!key.isEmpty() &&
                    db().scalar(u"SELECT COUNT(*) FROM xr_ReceivedMail WHERE ServerMessage_id = :k"_s,
                                {{u"k"_s, key}})
                            .toLongLong() == 0)
                    db().exec(u"INSERT INTO xr_ReceivedMail (ServerMessage_id) VALUES (:k)"_s,
                              {{u"k"_s, key}});
                // Limited to inserts, so saving the message again does not add another row.
                if (header.AutoSubmitted && inserted)
                    db().exec(u"INSERT INTO xr_MailAutoSubmitted (Message_id) VALUES (:id)"_s,
                              {{u"id"_s, messageId}});
                storeDetails(messageId, header, attachments, recipients);
            });
        ds.field(u"owner_id"_s).setTag(ftSave);
        // The row is written; the dataset only follows.
        ds.post();
        return id;
    } catch (...) {
        // cdSingleMessage is reused by the next save. A tag left at 0 would keep owner_id out of a
        // later insert, and an edit left open would carry these values along. The error then goes
        // on to the caller.
        ds.field(u"owner_id"_s).setTag(ftSave);
        ds.cancel();
        throw;
    }
}

// An outgoing message can be saved many times while it is edited, so its body parts and recipients
// are removed and written afresh, and its attachments are compared with the stored ones. For other
// types nothing is deleted, only added.
void TdmEmail::storeDetails(qint64 m, const TMessageHeader &header,
                            const std::vector<TMessageAttachment> &attachments,
                            const std::vector<TMailRecipient> &recipients)
{
    const bool outgoing = header.MessageType == mtOutgoing;
    // Contacts and companies are linked only to incoming and outgoing messages; other types keep
    // their recipients but get no links.
    const bool linked = outgoing || header.MessageType == mtIncoming;
    const Params message{{u"M"_s, m}};
    if (outgoing) {
        db().exec(u"DELETE FROM xr_MailMessagePart WHERE message_id = :M AND isinner = 1"_s, message);
        db().exec(u"DELETE FROM xr_MailMessageRecipient WHERE mailmessage_id = :M"_s, message);
    }
    if (linked)
        linkByAddress(m, header.SenderAddress);
    for (const TMailRecipient &r : recipients) {
        db().exec(u"INSERT INTO xr_MailMessageRecipient (mailmessage_id, recipttype, emailaddress) "
                  u"VALUES (:M, :Kind, :Address)"_s,
                  {{u"M"_s, m}, {u"Kind"_s, r.Kind}, {u"Address"_s, cut(r.Address, kHeaderSize)}});
        if (linked)
            linkByAddress(m, r.Address);
    }
    // Reads the file whole and stores its bytes together with their count. A file that cannot be
    // opened adds no part and raises no error, and the rest of the message is still saved.
    const auto insertPart = [&](const QString &name, const QString &path, int inner) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        db().exec(u"INSERT INTO xr_MailMessagePart (message_id, filename, filecontent, isinner, FileSize) "
                  u"VALUES (:M, :FileName, :FileContent, :IsInner, :FileSize)"_s,
                  {{u"M"_s, m},
                   {u"FileName"_s, name},
                   {u"FileContent"_s, bytes},
                   {u"IsInner"_s, inner},
                   {u"FileSize"_s, qint64(bytes.size())}});
    };
    // Body parts are stored under the file name taken from the path. For a received message this
    // is the name SaveMessage put into the body after the macro, so the two must be formed alike.
    for (const TMessageAttachment &a : attachments)
        if (a.Kind == 1 && QFileInfo(a.Path).isFile())
            insertPart(QFileInfo(a.Path).fileName(), a.Path, 1);
    if (outgoing) {
        QStringList keep;
        Params params = message;
        bool anyAttachment = false;
        // Collects the stored attachments the message still has. With stored ids 12, 0 and 15 the
        // list becomes ":k0, :k1" bound to 12 and 15; the 0 is a new file, which has no row yet.
        for (const TMessageAttachment &a : attachments) {
            if (a.Kind != 0)
                continue;
            anyAttachment = true;
            if (a.StoredId > 0) {
                const QString name = u"k"_s + QString::number(keep.size());
                keep << u':' + name;
                params.insert(name, a.StoredId);
            }
        }
        QString sql = u"DELETE FROM xr_MailMessagePart WHERE message_id = :M AND isinner = 0"_s;
        // When no stored attachment is left, the condition is omitted and all stored attachments
        // of the message go. This also avoids an empty NOT IN list.
        if (anyAttachment && !keep.isEmpty())
            sql += u" AND id NOT IN ("_s + keep.join(u", "_s) + u')';
        db().exec(sql, params);
    }
    // Must come after the delete above: the new rows have ids that are not in the keep list and
    // would be removed at once. Attachments with a stored id are skipped because their rows
    // already exist.
    for (const TMessageAttachment &a : attachments)
        if (a.Kind == 0 && a.StoredId == 0 && QFileInfo(a.Path).isFile())
            insertPart(a.Name, a.Path, 0);
}

// Links every contact with the address in either of its two fields and every company with it, so
// several records sharing an address are all linked. Those already linked to the message are left
// out, which makes it harmless to call this again for a repeated save or for a sender who is also
// a recipient.
void TdmEmail::linkByAddress(qint64 m, const QString &address)
{
    const QString trimmed = address.trimmed();
    // A blank address would otherwise match all contacts and companies whose address field is
    // blank.
    if (trimmed.isEmpty())
        return;
    // A trimmed column loses its collation: both sides are folded, so addresses match in any case.
    const Params params{{u"M"_s, m}, {u"Address"_s, trimmed}};
    db().exec(
        u"INSERT INTO xr_ContactInMessage (Subj_id, Message_id) SELECT xr_Contact.id, :M FROM xr_Contact "
        u"WHERE (UPPER(TRIM(xr_Contact.EMailAddress1)) = UPPER(:Address) OR "
        u"UPPER(TRIM(xr_Contact.EMailAddress2)) = UPPER(:Address)) "
        u"AND xr_Contact.id NOT IN (SELECT Subj_id FROM xr_ContactInMessage WHERE Message_id = :M)"_s,
        params);
    db().exec(
        u"INSERT INTO xr_CompanyInMessage (Subj_id, Message_id) SELECT xr_Company.id, :M FROM xr_Company "
        u"WHERE UPPER(TRIM(xr_Company.EMailAddress)) = UPPER(:Address) "
        u"AND xr_Company.id NOT IN (SELECT Subj_id FROM xr_CompanyInMessage WHERE Message_id = :M)"_s,
        params);
}

namespace {

// The mark after marking read or unread; the same mark when nothing changes.
int changedMark(int mark, int type, bool read)
{
    // The marks form groups of unread and read values: 0 with 1 or 2, 3 with 4, and 5 with 6. Only
    // 0 looks at the type: reading gives 1 for incoming and 2 for outgoing, and any other type
    // stays at 0. Marking 3 as read gives 4, and marking that as unread gives 3 again. The unread
    // count in cdMailGroup lists the same values 0, 3 and 5.
    if (read) {
        if (mark == 0)
            return type == mtIncoming ? 1 : type == mtOutgoing ? 2 : 0;
        if (mark == 3)
            return 4;
        if (mark == 5)
            return 6;
        return mark;
    }
    if (mark == 1 || mark == 2)
        return 0;
    if (mark == 4)
        return 3;
    if (mark == 6)
        return 5;
    return mark;
}

} // namespace

// Works on the rows loaded in cdMailList, not on the table, and returns false when the list is
// closed or does not hold the message. The new mark depends on the row's type as well as on its
// old mark, so both are read from the located row.
bool TdmEmail::changeMark(qint64 messageId, bool read)
{
    DataSet &list = *cdMailList;
    if (!list.isActive())
        return false;
    // Locating moves the list's cursor. The controls are held off and the place is remembered, so
    // the user does not see the selection jump.
    list.disableControls();
    const auto bookmark = list.bookmark();
    bool found = false;
    try {
        if (list.locate(u"id"_s, messageId)) {
            found = true;
            const int mark = list.field(u"mark"_s).asInteger();
            const int changed = changedMark(mark, list.field(u"messagetype"_s).asInteger(), read);
            list.edit();
            list.field(u"mark"_s).setValue(changed);
            list.post();
        }
    } catch (...) {
        // A failed post can leave the row in edit state. It is cancelled before the controls come
        // back, as they must on each way out, or the grid would stay frozen.
        if (list.state() != DataSetState::Browse)
            list.cancel();
        list.enableControls();
        throw;
    }
    // The bookmark is tested first because the post may have made it invalid.
    if (bookmark && list.bookmarkValid(bookmark))
        list.gotoBookmark(bookmark);
    list.enableControls();
    return found;
}

// The result of changeMark is dropped, so a message outside the open list is passed over without a
// sign.
void TdmEmail::MarkMessageRead(qint64 messageId)
{
    changeMark(messageId, true);
}

void TdmEmail::MarkMessageUnread(qint64 messageId)
{
    changeMark(messageId, false);
}

// Each message is posted by itself. If one fails, the exception ends the loop and the earlier ones
// keep their new marks.
void TdmEmail::MarkMessagesRead(const QList<qint64> &messageIds)
{
    for (qint64 id : messageIds)
        changeMark(id, true);
}

void TdmEmail::MarkMessagesUnread(const QList<qint64> &messageIds)
{
    for (qint64 id : messageIds)
        changeMark(id, false);
}

// Follows a narrower rule than changedMark: 0 becomes 2 for outgoing and 1 for incoming, but 3 and
// 5 step up to 4 and 6 only for outgoing messages. An incoming message with mark 3 is therefore
// left alone here.
void TdmEmail::MarkCurrentMessageReaded()
{
    DataSet &list = *cdMailList;
    if (!list.isActive() || list.isEmpty())
        return;
    const int mark = list.field(u"mark"_s).asInteger();
    const int type = list.field(u"messagetype"_s).asInteger();
    int changed = mark;
    if (mark == 0 && (type == mtOutgoing || type == mtIncoming))
        changed = type == mtOutgoing ? 2 : 1;
    else if (type == mtOutgoing && (mark == 3 || mark == 5))
        changed = mark + 1;
    // Without a change nothing is posted, so showing a message that is already read causes no
    // write.
    if (changed == mark)
        return;
    list.edit();
    list.field(u"mark"_s).setValue(changed);
    list.post();
}

void TdmEmail::markFolder(qint64 folderId, bool read)
{
    struct Change
    {
        int type, from, to;
    };
    std::vector<Change> changes;
    // Works out one UPDATE for each pair of type and old mark: 2 × 3 = 6 for reading and 2 × 4 = 8
    // for unreading. No new mark of a run is also one of its old marks, so a row is changed at
    // most once, whatever the order. Messages of other types keep their marks.
    for (int type : {int(mtOutgoing), int(mtIncoming)})
        for (int from : read ? std::vector<int>{0, 3, 5} : std::vector<int>{1, 2, 4, 6})
            changes.push_back({type, from, changedMark(from, type, read)});
    try {
        // All updates are committed together, so an error does not commit a folder that is only
        // partly marked. The error is shown here and not passed on.
        morvane::db::Transaction transaction(db());
        for (const Change &c : changes)
            db().exec(u"UPDATE xr_MailMessage SET mark = :New WHERE group_id = :Group_id AND mark = :Old AND "
                      u"messagetype = :Type AND "_s +
                          readableOwnMessage,
                      {{u"New"_s, c.to},
                       {u"Old"_s, c.from},
                       {u"Type"_s, c.type},
                       {u"Group_id"_s, folderId},
                       {u"Contact_id"_s, CurrentUserId}});
        transaction.commit();
    } catch (const morvane::db::DbError &e) {
        showError(e.message());
    }
}

void TdmEmail::MarkFolderRead(qint64 folderId)
{
    markFolder(folderId, true);
}

void TdmEmail::MarkFolderUnread(qint64 folderId)
{
    markFolder(folderId, false);
}

// False can mean that the key is unknown or that the lookup failed; in the second case the user
// has seen the error.
bool TdmEmail::IsMailReceived(const QString &serverMessageKey)
{
    try {
        return db().scalar(u"SELECT COUNT(*) FROM xr_ReceivedMail WHERE ServerMessage_id = :k"_s,
                           {{u"k"_s, serverMessageKey}})
                   .toLongLong() > 0;
    } catch (const morvane::db::DbError &e) {
        showError(msg(u"Error searching e-mail message"_s) + u":\n"_s + e.message());
        return false;
    }
}

// A blank key or one already registered counts as success and stores nothing. False means only
// that a database error occurred, which has then been shown.
bool TdmEmail::RegisterReceivedMail(const QString &serverMessageKey)
{
    if (serverMessageKey.trimmed().isEmpty())
        return true;
    try {
        if (db().scalar(u"SELECT COUNT(*) FROM xr_ReceivedMail WHERE ServerMessage_id = :k"_s,
                        {{u"k"_s, serverMessageKey}})
                .toLongLong() == 0)
            db().exec(u"INSERT INTO xr_ReceivedMail (ServerMessage_id) VALUES (:k)"_s,
                      {{u"k"_s, serverMessageKey}});
        return true;
    } catch (const morvane::db::DbError &e) {
        showError(msg(u"Error registering e-mail message"_s) + u":\n"_s + e.message());
        return false;
    }
}

// Removes the keys in one transaction. Unlike the two methods above it does not catch database
// errors, so they reach the caller.
void TdmEmail::ForgetReceivedMail(const QStringList &serverMessageKeys)
{
    if (serverMessageKeys.isEmpty())
        return;
    morvane::db::Transaction transaction(db());
    for (const QString &key : serverMessageKeys)
        db().exec(u"DELETE FROM xr_ReceivedMail WHERE ServerMessage_id = :k"_s, {{u"k"_s, key}});
    transaction.commit();
}

// Reads the stored FileSize and not the content, so large files are not loaded. The flag chooses
// the table, and an id from one means nothing in the other. A null size gives -1, which keeps it
// apart from an empty file with 0.
qint64 TdmEmail::GetPartFileSize(qint64 partId, bool templatePart)
{
    const QVariant size =
        db().scalar(templatePart ? u"SELECT FileSize FROM xr_MailMessageTemplatePart WHERE id = :id"_s
                                 : u"SELECT FileSize FROM xr_MailMessagePart WHERE id = :id"_s,
                    {{u"id"_s, partId}});
    return size.isNull() ? -1 : size.toLongLong();
}
