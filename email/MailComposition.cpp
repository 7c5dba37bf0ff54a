// Mail made for other sections: macros filled per recipient, messages from an HTML text or a
// stored template, queued, opened for editing or handed to the desktop's mail program.

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "EmailDataModule.h"
#include "MailOptions.h"
#include "MailRoutines.h"
#include "OptionValues.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "UserQuestions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

// These are in upper case because ExpandMacros looks for them in upper-cased text. The first is
// just the opening of a conditional text; a value, a colon, the text and a closing # follow it.
const QString sexMacro = u"#SEX="_s;
const QString toNameMacro = u"#TONAME#"_s;
const QString toAddrMacro = u"#TOADDR#"_s;

void warn(const QString &text)
{
    AskUser(text, mtWarning, {mbOK}, 0, mbOK);
}

// The last component of a stored file name, or empty when none is left that could be a file.
QString cleanFileName(const QString &name)
{
    QString last = name;
    // Both kinds of separator count: "docs\a.pdf" and "docs/a.pdf" both give "a.pdf", and a name
    // ending in a separator gives an empty string. The caller appends the result to its own
    // folder, so no path may be left in it.
    last.replace(u'\\', u'/');
    last = last.section(u'/', -1);
    if (last.isEmpty() || last == u"."_s || last == u".."_s)
        return {};
    return last;
}

// The general settings' temporary folder, with a trailing separator.
QString tempFolder(const TdmEmail::TComposeHooks &hooks)
{
    // The hook comes first, then the path from the options if it is not blank, then the program's
    // default folder.
    QString base = hooks.TempFolder ? hooks.TempFolder() : QString();
    if (base.isEmpty()) {
        const auto *options = morvane::core::CurrentOptions();
        base = options && !options->tempPath.trimmed().isEmpty() ? options->tempPath.trimmed()
                                                                 : DefaultTempFolder(nullptr);
    }
    // Callers append a folder name directly, so the separator has to be there.
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

} // namespace

void TdmEmail::buildMacros()
{
    // The captions are translated when the list is built. The entry for the sex pairs the bare
    // prefix with a translated pattern, because a conditional text has no fixed spelling.
    Macros = {
        {msg(u"Original message text"_s), u"#TEXT#"_s, u"#TEXT#"_s},
        {msg(u"Message subject"_s), u"#SUBJ#"_s, u"#SUBJ#"_s},
        {msg(u"Current date"_s), u"#DATE#"_s, u"#DATE#"_s},
        {msg(u"Current time"_s), u"#TIME#"_s, u"#TIME#"_s},
        {msg(u"Current date and time"_s), u"#NOW#"_s, u"#NOW#"_s},
        {msg(u"Sender name"_s), u"#FROMNAME#"_s, u"#FROMNAME#"_s},
        {msg(u"Sender address"_s), u"#FROMADDR#"_s, u"#FROMADDR#"_s},
        {msg(u"Recipient name"_s), toNameMacro, toNameMacro},
        {msg(u"Recipient address"_s), toAddrMacro, toAddrMacro},
        {msg(u"Text for entered sex"_s), sexMacro, msg(u"#SEX=Sex field value:Text for sex value#"_s)},
    };
}

QString TdmEmail::MacroValue(const TMacroValues &values, const QString &name)
{
    // An empty value counts as missing here, so the search goes on to a later entry with the same
    // name.
    for (const auto &[macro, value] : values)
        if (macro.compare(name, Qt::CaseInsensitive) == 0 && !value.isEmpty())
            return value;
    return {};
}

// Fills gaps without overriding the caller: a "#subj#" entry with a value stays, an empty one
// takes the text, and a name not in the list is added at the end.
void TdmEmail::SetMacroValueIfUnset(TMacroValues &values, const QString &name, const QString &text)
{
    for (auto &[macro, value] : values)
        if (macro.compare(name, Qt::CaseInsensitive) == 0) {
            if (value.isEmpty())
                value = text;
            return;
        }
    values.emplace_back(name, text);
}

void TdmEmail::SetMacroValues(TMacroValues &values, const QStringList &names, const QStringList &texts)
{
    // The lists are paired by position; surplus entries of the longer one are ignored.
    for (qsizetype i = 0; i < names.size() && i < texts.size(); ++i)
        SetMacroValueIfUnset(values, names[i], texts[i]);
}

bool TdmEmail::ExpandMacros(QString &text, const TMacroValues *given, bool html)
{
    // Without a macro list the text is taken as final, and even macro codes in it are left alone.
    if (!given)
        return true;
    // A copy, so that a sex found for this recipient does not leak into the caller's list.
    TMacroValues values = *given;
    // Values are plain text: in HTML the ampersand of "Smith & Co" has to be escaped, while plain
    // text takes it unchanged.
    const auto asText = [html](const QString &value) { return html ? value.toHtmlEscaped() : value; };

    // 1. The recipient's name, and his sex when the caller gave none.
    const QString upper = text.toUpper();
    // The contact is looked up just for a text that uses the name or the sex; others cost no
    // query.
    if (upper.contains(toNameMacro) || upper.contains(sexMacro)) {
        QString name = MacroValue(values, toNameMacro);
        if (name.isEmpty()) {
            const QString address = MacroValue(values, toAddrMacro);
            if (address.isEmpty()) {
                warn(msg(u"You must specify recipient e-mail address, for detecting recipient name."_s));
                return false;
            }
            QString sql = u"SELECT id, Name, Dear, Sex FROM xr_Contact WHERE (EMailAddress1 = :Address OR "
                          u"EMailAddress2 = :Address)"_s;
            morvane::db::Params params{{u"Address"_s, address}};
            // Other users find just the contacts they have rights to; the extra parameter serves
            // that clause.
            if (!CurrentUserIsAdmin) {
                sql += u" AND "_s + TdmAdmin::RightsClause(u"xr_Contact"_s, u"xr_admContactRight"_s);
                params.insert(u"Contact_id"_s, CurrentUserId);
            }
            auto rows = db().query(sql + u" ORDER BY id"_s, params);
            // When several contacts share the address, someone has to choose. A missing hook or a
            // cancelled choice fails the whole text, so no message goes out with a guessed name.
            if (rows.rows.size() > 1) {
                const std::optional<qint64> picked =
                    ComposeHooks.PickContact ? ComposeHooks.PickContact(address) : std::nullopt;
                if (!picked)
                    return false;
                rows = db().query(u"SELECT id, Name, Dear, Sex FROM xr_Contact WHERE id = :id"_s,
                                  {{u"id"_s, *picked}});
                if (rows.rows.empty())
                    return false;
            }
            QString sex;
            // An unknown address is no error: name and sex stay empty and the name macro is
            // replaced by nothing. For a known contact, Dear is preferred to Name.
            if (!rows.rows.empty()) {
                name = rows.value(0, u"Dear"_s).toString();
                if (name.isEmpty())
                    name = rows.value(0, u"Name"_s).toString();
                sex = rows.value(0, u"Sex"_s).toString();
            }
            // A sex given by the caller wins. When the caller gave the name there is no lookup at
            // all, so the sex can then come from the caller alone.
            SetMacroValueIfUnset(values, sexMacro, sex);
        }
        // The name found is not added to values, so it has to be put in here and not in step 3.
        text.replace(toNameMacro, asText(name), Qt::CaseInsensitive);
    }

    // 2. Conditional texts: "#SEX=value:text#" keeps text only for that value.
    const QString sex = MacroValue(values, sexMacro);
    // With sex F, "#SEX=M:Dear Sir##SEX=F:Dear Madam#" first loses its whole M part, then the
    // frame of the F part, and ends as "Dear Madam".
    for (;;) {
        const qsizetype start = text.indexOf(sexMacro);
        if (start < 0)
            break;
        const qsizetype colon = text.indexOf(u':', start + sexMacro.size());
        // An incomplete conditional ends the loop; going on would find the same start again and
        // again.
        if (colon < 0)
            break;
        const qsizetype end = text.indexOf(u'#', colon + 1);
        if (end < 0)
            break;
        const QString wanted = text.mid(start + sexMacro.size(), colon - start - sexMacro.size());
        if (wanted.compare(sex, Qt::CaseInsensitive) == 0) {
            // The closing # is removed first, because cutting the front part would shift its
            // position.
            text.remove(end, 1);
            text.remove(start, colon + 1 - start);
        } else {
            text.remove(start, end + 1 - start);
        }
    }

    // 3. Every macro of the list, also one with an empty value.
    for (const auto &[macro, value] : values)
        if (!macro.isEmpty())
            text.replace(macro, asText(value), Qt::CaseInsensitive);

    // 4. A macro of the table left unfilled fails the text.
    const QString rest = text.toUpper();
    for (const TMacros &m : Macros)
        if (rest.contains(m.Macro)) {
            // The first unfilled macro found is reported, and the false result stops the message
            // from being made.
            warn(msgFormat(u"You must specify all macroses values. The macros %s value not specified."_s,
                           m.Macro));
            return false;
        }
    return true;
}

bool TdmEmail::CheckDefaultAccount()
{
    if (GetDefaultAccount())
        return true;
    warn(msg(u"You must setup e-mail account in the e-mail section."_s));
    return false;
}

qint64 TdmEmail::ComposeMessage(const QString &recipients, const QString &subject, const QString &htmlText,
                                const QString &plainText, const TMacroValues *macros,
                                const QStringList &files, bool edit, bool modal)
{
    // The empty list stands for the inner pictures, which just a template brings along.
    return compose(recipients, subject, htmlText, plainText, macros, files, {}, edit, modal);
}

// Returns the saved message's id, or -1 when nothing was saved. That includes a message handed to
// the desktop's mail program, so -1 does not by itself mean failure.
qint64 TdmEmail::compose(const QString &recipients, const QString &subject, const QString &htmlText,
                         const QString &plainText, const TMacroValues *macros, const QStringList &files,
                         const QStringList &pictures, bool edit, bool modal)
{
    // Fails without a word to the user; CheckDefaultAccount is the method that explains a missing
    // account.
    const std::optional<TDefaultAccount> account = GetDefaultAccount();
    if (!account)
        return -1;
    QStringList addresses;
    SplitRecipients(recipients, addresses);
    // There is one text for all recipients, so the address macro, and with it the name lookup,
    // follows the first of them.
    const QString firstAddress = addresses.isEmpty() ? QString() : addresses.first();

    const QDateTime now = ComposeHooks.Now ? ComposeHooks.Now() : QDateTime::currentDateTime();
    const QLocale locale;
    const QString longTime = now.time().toString(u"HH:mm:ss"_s);
    TMacroValues values = macros ? *macros : TMacroValues{};
    // The caller's own non-empty values take precedence. #TEXT# is listed with an empty value on
    // purpose: ExpandMacros then removes it instead of failing on an unfilled macro.
    SetMacroValues(values,
                   {u"#TEXT#"_s, u"#SUBJ#"_s, u"#DATE#"_s, u"#TIME#"_s, u"#NOW#"_s, u"#FROMNAME#"_s,
                    u"#FROMADDR#"_s, toAddrMacro},
                   {QString(), subject, locale.toString(now.date(), QLocale::ShortFormat), longTime,
                    locale.toString(now.date(), QLocale::ShortFormat) + u' ' + longTime, account->SenderName,
                    account->Address, firstAddress});

    // The desktop's program gets plain text with unescaped values, and the message is not stored
    // here.
    if (!MailOptions().UseInternalMailClient) {
        QString text = plainText;
        if (!ExpandMacros(text, &values, false))
            return -1;
        QString folder = ComposeHooks.TempFolder ? ComposeHooks.TempFolder() : QString();
        text.replace(kTempPathMacro, folder);
        TMailHandOff mail{account->SenderName, account->Address, addresses, subject, text, files, edit};
        // A missing hook is reported to the user like a program that did not start.
        if (!ComposeHooks.HandToMailProgram || !ComposeHooks.HandToMailProgram(mail))
            warn(msg(u"msgMailProgramNotStarted"_s));
        return -1;
    }

    QString html = htmlText;
    if (!ExpandMacros(html, &values, true))
        return -1;

    std::vector<TMessageAttachment> attachments;
    // The leading number tells the attachments apart: 0 for ordinary files, 1 for pictures shown
    // inside the text.
    for (const QString &file : files)
        attachments.push_back({0, QFileInfo(file).fileName(), file, 0});
    for (const QString &picture : pictures)
        attachments.push_back({1, QFileInfo(picture).fileName(), picture, 0});
    std::vector<TMailRecipient> to;
    for (const QString &address : std::as_const(addresses))
        to.push_back({1, address});
    TMessageHeader header;
    // A message still to be edited waits among the drafts; others go straight to the outgoing
    // folder.
    header.Group_id = GetSystemFolderId(edit ? scDrafts : scOutgoing);
    header.MessageDate = now;
    header.CreateDate = now;
    header.Account_id = account->Id;
    header.MessageType = mtOutgoing;
    header.MessageStatus = 390;
    header.Id = 0;
    header.Mark = 0;
    header.Priority = 3;
    header.Charset = u"Windows-1251"_s;
    header.ContentType = u"multipart"_s;
    header.SenderName = account->SenderName;
    header.SenderAddress = account->Address;
    header.Subject = subject;
    header.Content = html;
    // Inner pictures do not count: a message with nothing but those is stored as having no files.
    header.Files = files.isEmpty() ? 0 : 1;
    const qint64 id = SaveMessage(header, attachments, to, {});

    // The message is already saved here, so without an editor hook it still remains as a draft and
    // its id is returned. Sending at once applies just to messages that are not edited first.
    if (edit) {
        if (ComposeHooks.OpenEditor)
            ComposeHooks.OpenEditor(id, modal);
    } else if (account->SendAtOnce && ComposeHooks.StartSilentSend) {
        ComposeHooks.StartSilentSend();
    }
    return id;
}

qint64 TdmEmail::ComposeTemplateMessage(const QString &recipients, const QString &subject, qint64 templateId,
                                        const TMacroValues *macros, const QStringList &files, bool edit,
                                        bool modal)
{
    const std::optional<TDefaultAccount> account = GetDefaultAccount();
    if (!account)
        return -1;
    QString messageSubject = subject;
    QString content;
    // If the template gives no text, the account's signature template is tried in its place;
    // without that the content stays empty.
    if (!GetTemplateText(templateId, messageSubject, content) && !account->SignatureId.isNull())
        GetTemplateText(account->SignatureId.toLongLong(), messageSubject, content);
    QStringList allFiles;
    QStringList pictures;
    ExtractTemplateParts(templateId, &allFiles, &pictures);
    // The template's pictures are read from its own folder.
    const QString folder = TemplateFilesFolder(templateId);
    for (const QString &picture : std::as_const(pictures)) {
        const QString name = QFileInfo(picture).fileName();
        // The stored text refers to a picture by the temporary path macro and its name. For
        // template 7, the macro followed by "logo.png" becomes the path of logo.png in the
        // Template7 folder, the same file that compose attaches.
        content.replace(kTempPathMacro + name, folder + name);
    }
    // The template's own files come before those of the caller.
    allFiles += files;
    return compose(recipients, messageSubject, content, {}, macros, allFiles, pictures, edit, modal);
}

QString TdmEmail::TemplateFilesFolder(qint64 templateId)
{
    // Template 7 gives a folder named "Template7/". The id keeps equal file names of different
    // templates apart, and the closing slash lets callers append a name.
    return tempFolder(ComposeHooks) + u"Template"_s + QString::number(templateId) + u'/';
}

QString TdmEmail::MessageFilesFolder(qint64 messageId)
{
    return tempFolder(ComposeHooks) + u"Message"_s + QString::number(messageId) + u'/';
}

void TdmEmail::ExtractTemplateParts(qint64 templateId, QStringList *list, QStringList *pictures)
{
    // Either list may be null if the caller does not want it. Both are cleared before anything can
    // fail, so an early return leaves them empty and not stale.
    if (list)
        list->clear();
    if (pictures)
        pictures->clear();
    const QString folder = TemplateFilesFolder(templateId);
    if (!QDir().mkpath(folder))
        return;
    // On Unix-like systems this limits the folder to its owner, since the parts are written there
    // unencrypted.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto rows = db().query(u"SELECT FileName, FileContent, IsInner FROM xr_MailMessageTemplatePart "
                                 u"WHERE Template_id = :Template_id ORDER BY id"_s,
                                 {{u"Template_id"_s, templateId}});
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        const QString name = cleanFileName(rows.value(i, u"FileName"_s).toString());
        // A part without a usable name, or one that cannot be written below, is skipped and the
        // rest still go on.
        if (name.isEmpty())
            continue;
        const QString path = folder + name;
        // A copy from an earlier extraction is replaced. If it cannot be removed, the part is left
        // out and the old content is not passed off as current.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            continue;
        // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
        // no half file, and a path is listed just after a successful commit.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        file.write(rows.value(i, u"FileContent"_s).toByteArray());
        if (!file.commit())
            continue;
        // Any value but 1, NULL included, makes the part an ordinary file.
        const bool inner = rows.value(i, u"IsInner"_s).toInt() == 1;
        if (!inner && list)
            list->append(path);
        if (inner && pictures)
            pictures->append(path);
    }
}
