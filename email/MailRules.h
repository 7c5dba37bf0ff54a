#pragma once

// Evaluation of the incoming-mail rules on one received message, on values: the receiving run
// hands over its snapshot of the rules and what it read of the message.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The separator of the entries of a rule pattern: a blank, the Russian word for "or", a blank.
inline const QString RulePatternSeparator = QStringLiteral(" или ");

// Detail kinds of xr_MailRuleDetails.
enum TRuleDetailKind {
    rdTo = 1,
    rdCopy = 2,
    rdFrom = 3,
    rdSubject = 4,
    rdText = 5,
    rdForward = 8,
};

struct TMailRuleDetail
{
    int Kind = 0;
    QString Pattern;
};

struct TMailRule
{
    qint64 Id = 0;
    QVariant Enabled; // null counts as enabled
    bool IsEntire = true;
    bool IsAction = true;
    bool IsFinal = false;
    qint64 FolderId = 0;   // 0: no move
    qint64 TemplateId = 0; // 0: no reply
    qint64 AccountId = 0;  // 0: any account
    std::vector<TMailRuleDetail> Details;
};

struct TReceivedMessageFacts
{
    qint64 AccountId = 0;
    QStringList To;
    QStringList Copy;
    QString SenderAddress;
    QString Subject;
    QString Body;
};

struct TRuleOutcome
{
    enum Kind { StoreInIncoming, StoreInFolder, Drop };
    Kind Action = StoreInIncoming;
    qint64 FolderId = 0; // for StoreInFolder
    // One entry per applying rule with a reply template, in rule order.
    std::vector<qint64> ReplyTemplateIds;
    // The addresses of each applying rule's forward, in rule order.
    std::vector<QStringList> Forwards;
};

// The entries of a pattern, split at the separator.
QStringList SplitRulePattern(const QString &pattern);
// Some entry, trimmed and in lower case, occurs in the text in lower case; an empty entry never passes.
bool RulePatternPasses(const QString &pattern, const QString &text);
// Every detail of a rule that does not apply to all messages passes, and the account fits.
bool RuleMatches(const TMailRule &rule, const TReceivedMessageFacts &message);
// The rules in execution order applied to one message.
TRuleOutcome EvaluateMailRules(const std::vector<TMailRule> &rules, const TReceivedMessageFacts &message);
