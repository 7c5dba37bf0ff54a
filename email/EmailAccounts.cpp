// The accounts, rules and templates of the e-mail data module.
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "EmailDataModule.h"
#include "Error.h"
#include "Field.h"
#include "MailOptions.h"
#include "ModifyDataModule.h"
#include "PasswordVault.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QUuid>

#include <optional>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Params;
using morvane::i18n::msg;

namespace {

// Starts with a control character, which no password typed into an edit holds. What follows names
// the keyring entry: a token this build gives each stored password, or the account id that earlier
// builds used.
const QString markerPrefix = u"\u0001keyring:"_s;

// The order matters: accountBeforePost pairs its plan and the stored values with these names by
// position, and AccountPassword takes index 1 for the SMTP password.
const QString passwordColumns[] = {u"pop3password"_s, u"smtppassword"_s};

// The entry a column value names; nullopt for a typed or legacy value, empty for a marker naming none.
std::optional<QString> markedEntry(const QVariant &value)
{
    const QString text = value.toString();
    if (!text.startsWith(markerPrefix))
        return std::nullopt;
    return text.mid(markerPrefix.size());
}

} // namespace

// True also for a marker that names no entry; a null, empty or plainly typed value gives false.
bool TdmEmail::IsPasswordMarker(const QVariant &value)
{
    return markedEntry(value).has_value();
}

// Entry 7 and column pop3password in a database described as D give "mail:D:7:pop3password".
// Passwords already stored are found by this exact text, so a change of format would lose them.
QString TdmEmail::vaultKey(const QString &entry, const QString &column)
{
    // The database is part of the key, so two databases never share an entry.
    return u"mail:"_s + db().description() + u':' + entry + u':' + column;
}

// Reads the row from the database, not from an open data set, so it names the entries in use at
// this moment. A missing row gives an empty list, and a column holding a plain password, null or
// an empty marker adds nothing.
QStringList TdmEmail::entryKeysOf(qint64 accountId)
{
    QStringList keys;
    const auto rows = db().query(u"SELECT pop3password, smtppassword FROM xr_MailAccount WHERE id = :id"_s,
                                 {{u"id"_s, accountId}});
    if (rows.rows.empty())
        return keys;
    for (const QString &column : passwordColumns) {
        const std::optional<QString> entry = markedEntry(rows.value(0, column));
        if (entry && !entry->isEmpty())
            keys << vaultKey(*entry, column);
    }
    return keys;
}

void TdmEmail::OpenAccounts()
{
    cdAccount->setParam(u"Contact_id"_s, CurrentUserId);
    OpenList(m_connection, *cdAccount);
    MailOptions().ApplyMailOptions();
}

void TdmEmail::LoadEmailSettings()
{
    MailOptions().ApplyMailOptions();
}

// Works in stages: decide for each password column what it gets, save the row together with the
// default flag, erase the keyring entries no longer named, and load the stored column values back
// into the record.
void TdmEmail::accountBeforePost(DataSet &ds)
{
    ds.field(u"Contact_id"_s).setValue(CurrentUserId);
    const bool editing = ds.state() == DataSetState::Edit;
    const bool makeDefault = ds.field(u"isdefault"_s).asInteger() == 1;

    // The keyring waits for its answers in an event loop, so every entry this save needs is read
    // and written before the transaction opens; each new password gets an entry of its own, which
    // the marker written with the row names. Nothing is overwritten, so a failed save loses no
    // password, and the entries it made obsolete are erased once it is committed.
    struct TColumnPlan
    {
        bool keep = false; // the row's kept password stays as the database holds it
        QVariant value;    // what the column gets otherwise: a marker or null
    };
    // Holds one element per password column in the order of passwordColumns; each path through the
    // loop adds exactly one unless it throws, and the save below relies on that.
    std::vector<TColumnPlan> plan;
    QStringList fresh;
    for (const QString &column : passwordColumns) {
        const QVariant value = ds.field(column).value();
        const std::optional<QString> entry = markedEntry(value);
        // An edited row shows only its own marker; a new row's marker is the copied account's.
        if (editing && entry) {
            plan.push_back({true, {}});
            continue;
        }
        QString password = value.toString();
        // A copied account gets its password read out and stored again under a new token, so the
        // two accounts do not share an entry and deleting one leaves the other's password alone.
        // An entry that yields no password is treated as an empty one.
        if (entry)
            password = entry->isEmpty() ? QString()
                                        : vault().ReadPassword(vaultKey(*entry, column)).value_or(QString());
        if (password.isEmpty()) {
            // An empty password is stored as null. On an edited row this clears the password, and
            // the entry it had is collected in replaced during the save.
            plan.push_back({false, {}});
            continue;
        }
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString key = vaultKey(token, column);
        // A failed write takes back what this save had already put in the keyring and stops before
        // the row is touched.
        if (!vault().WritePassword(key, password)) {
            for (const QString &written : std::as_const(fresh))
                vault().ErasePassword(written);
            throw morvane::Error(msg(u"msgMailPasswordNotStored"_s));
        }
        fresh << key;
        plan.push_back({false, markerPrefix + token});
    }

    // Zero means that no row is known yet. The callbacks below fill it in, so that after a failure
    // the cleanup knows which row to ask.
    qint64 rowId = editing ? ds.field(u"id"_s).asLargeInt() : 0;
    QStringList replaced;
    try {
        m_modify.SaveRecordSql(
            u"xr_MailAccount"_s, ds,
            [&](Params &params) {
                // An update (also of a new row committed before) reads what it replaces inside the
                // transaction, so a password changed meanwhile elsewhere is neither reverted nor lost.
                QVariantList stored(std::size(passwordColumns));
                // Without an id the row is new: the stored values stay null, and nothing is
                // collected for erasing.
                if (params.contains(u"id"_s)) {
                    rowId = params.value(u"id"_s).toLongLong();
                    const auto rows =
                        db().query(u"SELECT pop3password, smtppassword FROM xr_MailAccount WHERE id = :id"_s,
                                   {{u"id"_s, rowId}});
                    for (qsizetype i = 0; i < stored.size() && !rows.rows.empty(); ++i)
                        stored[i] = rows.value(0, passwordColumns[i]);
                }
                for (qsizetype i = 0; i < stored.size(); ++i) {
                    const QString &column = passwordColumns[i];
                    // If the row holds marker A and a new password was typed, marker B is written
                    // and A's entry goes to replaced. With keep set, A is written back and its
                    // entry is left alone.
                    params.insert(column, plan[i].keep ? stored[i] : plan[i].value);
                    const std::optional<QString> entry = markedEntry(stored[i]);
                    if (!plan[i].keep && entry && !entry->isEmpty())
                        replaced << vaultKey(*entry, column);
                }
            },
            [&](qint64 id, bool) {
                // The id is noted before the default flag is settled, so a failure in
                // SetDefaultAccount still leaves the cleanup with the right row.
                rowId = id;
                SetDefaultAccount(id, makeDefault);
            });
    } catch (...) {
        // The new entries are checked against the row instead of being erased outright, since the
        // exception does not tell whether the row already names them.
        dropUnnamedEntries(rowId, fresh);
        throw;
    }
    // The new entries are passed along as well: those the row names are kept, and one that another
    // save has meanwhile displaced is erased.
    dropUnnamedEntries(rowId, fresh + replaced);
    for (const QString &column : passwordColumns) {
        // Puts the stored marker into the record in place of the typed password, so the next edit
        // recognises the column as unchanged.
        const QVariant stored = db().scalar(u"SELECT "_s + column + u" FROM xr_MailAccount WHERE id = :id"_s,
                                            {{u"id"_s, ds.field(u"id"_s).value()}});
        ds.field(column).setValue(stored);
    }
}

void TdmEmail::dropUnnamedEntries(qint64 accountId, const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    // Only what the row does not name goes; when the row cannot be read, every entry stays.
    QStringList named;
    // With id 0 there is no row that could name an entry, so the list stays empty and all the
    // given keys are erased.
    if (accountId != 0) {
        try {
            named = entryKeysOf(accountId);
        } catch (const std::exception &e) {
            qWarning("Mail account %lld: keyring entries kept, the row could not be read: %s", accountId,
                     e.what());
            return;
        }
    }
    for (const QString &key : keys)
        if (!named.contains(key))
            vault().ErasePassword(key);
}

QString TdmEmail::AccountPassword(qint64 accountId, const QString &column)
{
    // A name other than smtppassword, in any case, selects the POP3 column. The SQL text is built
    // from these two constants and not from the argument.
    const QString &name = column.compare(passwordColumns[1], Qt::CaseInsensitive) == 0 ? passwordColumns[1]
                                                                                       : passwordColumns[0];
    const QVariant stored =
        db().scalar(u"SELECT "_s + name + u" FROM xr_MailAccount WHERE id = :id"_s, {{u"id"_s, accountId}});
    // A marker is looked up in the keyring, and one that is empty or has no password there gives
    // an empty string. Text without the prefix is returned as the password itself.
    if (const std::optional<QString> entry = markedEntry(stored))
        return entry->isEmpty() ? QString()
                                : vault().ReadPassword(vaultKey(*entry, name)).value_or(QString());
    return stored.toString();
}

void TdmEmail::accountBeforeDelete(DataSet &ds)
{
    // The keys have to be read while the row still exists. They reach m_deletedEntries after the
    // delete has succeeded, so a refused delete leaves the keyring as it was.
    const QStringList keys = entryKeysOf(ds.field(u"id"_s).asLargeInt());
    m_modify.DeleteRecordSql(u"xr_MailAccount"_s, ds, msg(u"msgMailCantDeleteAccount"_s));
    m_deletedEntries = keys;
}

void TdmEmail::accountAfterDelete(DataSet &ds)
{
    for (const QString &key : std::as_const(m_deletedEntries))
        vault().ErasePassword(key);
    m_deletedEntries.clear();
    // The database is asked whether the user still has a default account. If not, the last record
    // of the open list becomes the default; with an empty list there is none to choose.
    if (HasDefaultAccount() || ds.isEmpty())
        return;
    ds.last();
    ds.edit();
    ds.field(u"isdefault"_s).setValue(1);
    ds.post();
}

bool TdmEmail::HasDefaultAccount()
{
    return db().scalar(
                   u"SELECT COUNT(*) FROM xr_MailAccount WHERE Contact_id = :Contact_id AND isdefault = 1"_s,
                   {{u"Contact_id"_s, CurrentUserId}})
               .toLongLong() > 0;
}

// Settles the default flag for the current user. When asked to, it moves the flag to this account;
// otherwise it sets the flag here just when the user has no default at all. An account saved with
// the flag cleared therefore gets it back if no other account holds it.
void TdmEmail::SetDefaultAccount(qint64 accountId, bool makeDefault)
{
    const Params params{{u"Contact_id"_s, CurrentUserId}, {u"id"_s, accountId}};
    morvane::db::Transaction transaction(db());
    if (makeDefault) {
        // Clearing comes first: with accounts 1 and 2 and 1 the default, both go to 0 and then 2
        // goes to 1. In the opposite order the new flag would be wiped too.
        db().exec(u"UPDATE xr_MailAccount SET isdefault = 0 WHERE Contact_id = :Contact_id"_s,
                  {{u"Contact_id"_s, CurrentUserId}});
        db().exec(u"UPDATE xr_MailAccount SET isdefault = 1 WHERE id = :id AND Contact_id = :Contact_id"_s,
                  params);
    } else if (!HasDefaultAccount()) {
        db().exec(u"UPDATE xr_MailAccount SET isdefault = 1 WHERE id = :id AND Contact_id = :Contact_id"_s,
                  params);
    }
    transaction.commit();
}

// If several accounts carry the flag, the one with the lowest id is taken. The signature id is
// passed on unconverted, so a null stays distinct from 0.
std::optional<TDefaultAccount> TdmEmail::GetDefaultAccount()
{
    const auto rows = db().query(u"SELECT id, sendername, issent, Signature_id, address FROM xr_MailAccount "
                                 u"WHERE Contact_id = :Contact_id AND isdefault = 1 ORDER BY id"_s,
                                 {{u"Contact_id"_s, CurrentUserId}});
    if (rows.rows.empty())
        return std::nullopt;
    TDefaultAccount account;
    account.Id = rows.value(0, u"id"_s).toLongLong();
    account.SenderName = rows.value(0, u"sendername"_s).toString();
    account.SendAtOnce = rows.value(0, u"issent"_s).toInt() == 1;
    account.SignatureId = rows.value(0, u"Signature_id"_s);
    account.Address = rows.value(0, u"address"_s).toString();
    return account;
}

// ---- Rules ----

void TdmEmail::OpenRules()
{
    cdMailRules->setParam(u"Contact_id"_s, CurrentUserId);
    OpenList(m_connection, *cdMailRules);
}

void TdmEmail::ruleBeforePost(DataSet &ds)
{
    // An edited rule keeps its owner; the current user is written into new ones alone.
    if (ds.state() == DataSetState::Insert)
        ds.field(u"owner_id"_s).setValue(CurrentUserId);
    const bool withDetails = SaveRuleDetails;
    m_modify.SaveRecordSql(u"xr_MailRule"_s, ds, {}, [&](qint64 id, bool) {
        // With SaveRuleDetails off, the stored details stay untouched and RuleDetailsToSave is
        // ignored.
        if (!withDetails)
            return;
        // The details are replaced as a whole, not compared, so they get new rows on each such
        // save, and an empty RuleDetailsToSave leaves the rule without any.
        db().exec(u"DELETE FROM xr_MailRuleDetails WHERE rule_id = :R"_s, {{u"R"_s, id}});
        for (const TMailRuleDetail &detail : RuleDetailsToSave)
            db().exec(
                u"INSERT INTO xr_MailRuleDetails (rule_id, exectype, pattern) VALUES (:R, :Kind, :Pattern)"_s,
                {{u"R"_s, id}, {u"Kind"_s, detail.Kind}, {u"Pattern"_s, detail.Pattern}});
    });
}

// Copies the current user's rules with their details into plain structures that no longer depend
// on a data set. Rules come in execution order, with the id deciding ties: ids 5 and 3 with an
// equal execorder come out as 3, 5.
std::vector<TMailRule> TdmEmail::LoadRuleSnapshot()
{
    const Params user{{u"Contact_id"_s, CurrentUserId}};
    const auto rules = db().query(u"SELECT id, enabled, isentire, isaction, isfinal, folder_id, template_id, "
                                  u"account_id FROM xr_MailRule WHERE owner_id = :Contact_id "
                                  u"ORDER BY execorder, id"_s,
                                  user);
    // One joined query fetches the details of all these rules, which are then handed out by
    // rule_id below, instead of one query per rule.
    const auto details =
        db().query(u"SELECT xr_MailRuleDetails.rule_id, xr_MailRuleDetails.exectype, "
                   u"xr_MailRuleDetails.pattern FROM xr_MailRuleDetails INNER JOIN xr_MailRule "
                   u"ON xr_MailRuleDetails.rule_id = xr_MailRule.id WHERE xr_MailRule.owner_id = "
                   u":Contact_id ORDER BY xr_MailRuleDetails.id"_s,
                   user);
    std::vector<TMailRule> snapshot;
    for (std::size_t i = 0; i < rules.rows.size(); ++i) {
        TMailRule rule;
        rule.Id = rules.value(i, u"id"_s).toLongLong();
        // Passed on as read, so a null stays distinguishable from 0, while the flags below turn
        // null into false.
        rule.Enabled = rules.value(i, u"enabled"_s);
        rule.IsEntire = rules.value(i, u"isentire"_s).toInt() != 0;
        rule.IsAction = rules.value(i, u"isaction"_s).toInt() != 0;
        rule.IsFinal = rules.value(i, u"isfinal"_s).toInt() != 0;
        // A null folder, template or account becomes 0.
        rule.FolderId = rules.value(i, u"folder_id"_s).toLongLong();
        rule.TemplateId = rules.value(i, u"template_id"_s).toLongLong();
        rule.AccountId = rules.value(i, u"account_id"_s).toLongLong();
        // The details keep the query's order by id; a rule without matching rows is still
        // included, with an empty list.
        for (std::size_t d = 0; d < details.rows.size(); ++d)
            if (details.value(d, u"rule_id"_s).toLongLong() == rule.Id)
                rule.Details.push_back(
                    {details.value(d, u"exectype"_s).toInt(), details.value(d, u"pattern"_s).toString()});
        snapshot.push_back(std::move(rule));
    }
    return snapshot;
}

// ---- Templates ----

void TdmEmail::OpenTemplates()
{
    OpenList(m_connection, *cdMailTemplateGroup);
    OpenTemplateList({}, true);
}

// Lists templates that are not private, a null IsPrivate counting as not private, plus the user's
// own private ones. The text contains :Group_id only when allGroups is false, and OpenTemplateList
// sets its parameters to match.
QString TdmEmail::TemplateListSql(bool allGroups)
{
    // A template whose owner contact is gone is not listed (inner join).
    QString sql =
        u"SELECT xr_MailMessageTemplate.*, xr_Contact.Name AS OwnerName FROM xr_MailMessageTemplate "
        u"INNER JOIN xr_Contact ON xr_MailMessageTemplate.Owner_id = xr_Contact.id "
        u"WHERE (xr_MailMessageTemplate.IsPrivate = 0 OR xr_MailMessageTemplate.IsPrivate IS NULL OR "
        u"xr_MailMessageTemplate.Owner_id = :Contact_id)"_s;
    // The AND applies to the whole visibility test because that test stands in parentheses;
    // without them it would bind to the owner comparison alone.
    if (!allGroups)
        sql += u" AND xr_MailMessageTemplate.Group_id = :Group_id"_s;
    return sql + u" ORDER BY xr_MailMessageTemplate.Name"_s;
}

void TdmEmail::OpenTemplateList(const QVariant &groupId, bool root)
{
    DataSet &list = *cdMailTemplate;
    list.close();
    // The two forms of the query take different parameters, so a Group_id from an earlier call
    // must not remain when the list is opened for all groups.
    list.clearParams();
    list.setSql(TemplateListSql(root));
    list.setParam(u"Contact_id"_s, CurrentUserId);
    if (!root)
        list.setParam(u"Group_id"_s, groupId);
    OpenList(m_connection, list);
}

// Deletes the template's parts in the database at once, then reopens the part list for this
// template.
void TdmEmail::ResetTemplateParts(qint64 templateId)
{
    db().exec(
        u"DELETE FROM xr_mailmessagetemplatepart WHERE xr_mailmessagetemplatepart.template_id = :tmpl_id"_s,
        {{u"tmpl_id"_s, templateId}});
    DataSet &parts = *cdMailTemplatePart;
    parts.close();
    parts.setParam(u"Template_id"_s, templateId);
    OpenList(m_connection, parts);
}

bool TdmEmail::GetTemplateSubject(qint64 templateId, QString &subject)
{
    const auto rows =
        db().query(u"SELECT Subject FROM xr_MailMessageTemplate WHERE id = :id"_s, {{u"id"_s, templateId}});
    // When the template does not exist, the caller's subject keeps its value.
    if (rows.rows.empty())
        return false;
    subject = rows.value(0, u"Subject"_s).toString();
    return true;
}

bool TdmEmail::GetTemplateText(qint64 templateId, QString &subject, QString &content)
{
    const auto rows = db().query(u"SELECT Subject, Content FROM xr_MailMessageTemplate WHERE id = :id"_s,
                                 {{u"id"_s, templateId}});
    if (rows.rows.empty())
        return false;
    // The template's subject just fills a gap: a caller passing "Re: offer" keeps it, while an
    // empty subject is replaced. The content is overwritten in both cases.
    if (subject.isEmpty())
        subject = rows.value(0, u"Subject"_s).toString();
    content = rows.value(0, u"Content"_s).toString();
    return true;
}
