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

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Params;
using morvane::i18n::msg;

namespace {

// Starts with a control character, which no password typed into an edit holds.
const QString markerPrefix = u"\u0001keyring:"_s;

const QString passwordColumns[] = {u"pop3password"_s, u"smtppassword"_s};

// The account whose keyring entry a column value names, 0 for a typed or legacy value.
qint64 markedAccount(const QVariant &value)
{
    const QString text = value.toString();
    if (!text.startsWith(markerPrefix))
        return 0;
    return text.mid(markerPrefix.size()).toLongLong();
}

} // namespace

QString TdmEmail::PasswordMarker(qint64 accountId)
{
    return markerPrefix + QString::number(accountId);
}

QString TdmEmail::vaultKey(qint64 accountId, const QString &column)
{
    // The database is part of the key, so two databases never share an account's entry.
    return u"mail:"_s + db().description() + u':' + QString::number(accountId) + u':' + column;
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

void TdmEmail::accountBeforePost(DataSet &ds)
{
    ds.field(u"Contact_id"_s).setValue(CurrentUserId);
    const qint64 ownId = ds.state() == DataSetState::Insert ? 0 : ds.field(u"id"_s).asLargeInt();
    // What the dialog holds for each password: a marker of this account (unchanged), a marker of
    // another one (a copy), a typed or legacy value, or nothing.
    QVariantMap typed;
    for (const QString &column : passwordColumns)
        typed.insert(column, ds.field(column).value());
    const bool makeDefault = ds.field(u"isdefault"_s).asInteger() == 1;
    m_modify.SaveRecordSql(
        u"xr_MailAccount"_s, ds,
        [&](Params &params) {
            // No password reaches the database; the follow-up writes the markers.
            for (const QString &column : passwordColumns)
                if (ownId == 0 || markedAccount(typed.value(column)) != ownId)
                    params.insert(column, QVariant());
        },
        [&](qint64 id, bool) {
            storePasswords(id, typed);
            SetDefaultAccount(id, makeDefault);
        });
    for (const QString &column : passwordColumns) {
        const QVariant stored = db().scalar(u"SELECT "_s + column + u" FROM xr_MailAccount WHERE id = :id"_s,
                                            {{u"id"_s, ds.field(u"id"_s).value()}});
        ds.field(column).setValue(stored);
    }
}

void TdmEmail::storePasswords(qint64 accountId, const QVariantMap &typed)
{
    for (const QString &column : passwordColumns) {
        const QVariant value = typed.value(column);
        const qint64 source = markedAccount(value);
        if (source == accountId)
            continue;
        QString password;
        if (source > 0)
            password = vault().ReadPassword(vaultKey(source, column)).value_or(QString());
        else
            password = value.toString();
        const QString key = vaultKey(accountId, column);
        if (password.isEmpty()) {
            vault().ErasePassword(key);
            continue;
        }
        if (!vault().WritePassword(key, password))
            throw morvane::Error(msg(u"msgMailPasswordNotStored"_s));
        db().exec(u"UPDATE xr_MailAccount SET "_s + column + u" = :Marker WHERE id = :id"_s,
                  {{u"Marker"_s, PasswordMarker(accountId)}, {u"id"_s, accountId}});
    }
}

QString TdmEmail::AccountPassword(qint64 accountId, const QString &column)
{
    const QString &name = column.compare(passwordColumns[1], Qt::CaseInsensitive) == 0 ? passwordColumns[1]
                                                                                       : passwordColumns[0];
    const QVariant stored =
        db().scalar(u"SELECT "_s + name + u" FROM xr_MailAccount WHERE id = :id"_s, {{u"id"_s, accountId}});
    if (markedAccount(stored) > 0)
        return vault().ReadPassword(vaultKey(markedAccount(stored), name)).value_or(QString());
    return stored.toString();
}

void TdmEmail::accountAfterDelete(DataSet &ds)
{
    for (const QString &column : passwordColumns)
        vault().ErasePassword(vaultKey(m_deletedAccountId, column));
    m_deletedAccountId = 0;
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

void TdmEmail::SetDefaultAccount(qint64 accountId, bool makeDefault)
{
    const Params params{{u"Contact_id"_s, CurrentUserId}, {u"id"_s, accountId}};
    morvane::db::Transaction transaction(db());
    if (makeDefault) {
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
    if (ds.state() == DataSetState::Insert)
        ds.field(u"owner_id"_s).setValue(CurrentUserId);
    const bool withDetails = SaveRuleDetails;
    m_modify.SaveRecordSql(u"xr_MailRule"_s, ds, {}, [&](qint64 id, bool) {
        if (!withDetails)
            return;
        db().exec(u"DELETE FROM xr_MailRuleDetails WHERE rule_id = :R"_s, {{u"R"_s, id}});
        for (const TMailRuleDetail &detail : RuleDetailsToSave)
            db().exec(
                u"INSERT INTO xr_MailRuleDetails (rule_id, exectype, pattern) VALUES (:R, :Kind, :Pattern)"_s,
                {{u"R"_s, id}, {u"Kind"_s, detail.Kind}, {u"Pattern"_s, detail.Pattern}});
    });
}

std::vector<TMailRule> TdmEmail::LoadRuleSnapshot()
{
    const Params user{{u"Contact_id"_s, CurrentUserId}};
    const auto rules = db().query(u"SELECT id, enabled, isentire, isaction, isfinal, folder_id, template_id, "
                                  u"account_id FROM xr_MailRule WHERE owner_id = :Contact_id "
                                  u"ORDER BY execorder, id"_s,
                                  user);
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
        rule.Enabled = rules.value(i, u"enabled"_s);
        rule.IsEntire = rules.value(i, u"isentire"_s).toInt() != 0;
        rule.IsAction = rules.value(i, u"isaction"_s).toInt() != 0;
        rule.IsFinal = rules.value(i, u"isfinal"_s).toInt() != 0;
        rule.FolderId = rules.value(i, u"folder_id"_s).toLongLong();
        rule.TemplateId = rules.value(i, u"template_id"_s).toLongLong();
        rule.AccountId = rules.value(i, u"account_id"_s).toLongLong();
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
    cdMailTemplate->setParam(u"Contact_id"_s, CurrentUserId);
    OpenList(m_connection, *cdMailTemplateGroup);
    OpenList(m_connection, *cdMailTemplate);
}

bool TdmEmail::GetTemplateSubject(qint64 templateId, QString &subject)
{
    const auto rows =
        db().query(u"SELECT Subject FROM xr_MailMessageTemplate WHERE id = :id"_s, {{u"id"_s, templateId}});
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
    if (subject.isEmpty())
        subject = rows.value(0, u"Subject"_s).toString();
    content = rows.value(0, u"Content"_s).toString();
    return true;
}
