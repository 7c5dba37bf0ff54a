/*
 * Decides what happens to one received message from a list of rules, without touching the store.
 * EvaluateMailRules walks the rules in the given order and asks RuleMatches about those that are
 * not for the entire mail; RuleMatches in turn tests each detail's pattern against the matching
 * message field. The first rule to store or drop settles the message's place, while replies and
 * forwards add up until a final rule ends the walk.
 */
#include "MailRules.h"

#include "MailRoutines.h"

QStringList SplitRulePattern(const QString &pattern)
{
    QStringList entries;
    SplitText(pattern, RulePatternSeparator, &entries);
    return entries;
}

bool RulePatternPasses(const QString &pattern, const QString &text)
{
    // Entries are alternatives: "Sale или offer" passes for "Big SALE". Blank entries are skipped
    // because an empty needle is contained in any text.
    const QString haystack = text.toLower();
    for (const QString &entry : SplitRulePattern(pattern)) {
        const QString needle = entry.trimmed().toLower();
        if (!needle.isEmpty() && haystack.contains(needle))
            return true;
    }
    return false;
}

namespace {

bool anyPasses(const QString &pattern, const QStringList &addresses)
{
    for (const QString &address : addresses)
        if (RulePatternPasses(pattern, address))
            return true;
    return false;
}

bool detailPasses(const TMailRuleDetail &detail, const TReceivedMessageFacts &message)
{
    switch (detail.Kind) {
    case rdTo:
        return anyPasses(detail.Pattern, message.To);
    case rdCopy:
        return anyPasses(detail.Pattern, message.Copy);
    case rdFrom:
        return RulePatternPasses(detail.Pattern, message.SenderAddress);
    case rdSubject:
        return RulePatternPasses(detail.Pattern, message.Subject);
    case rdText:
        return RulePatternPasses(detail.Pattern, message.Body);
    // A forward detail carries addresses, not a condition, so it must not keep the rule from
    // matching.
    case rdForward:
        return true;
    // An unknown kind fails, and with it the whole rule, rather than being ignored.
    default:
        return false;
    }
}

bool enabled(const QVariant &value)
{
    return value.isNull() || value.toInt() == 1;
}

} // namespace

bool RuleMatches(const TMailRule &rule, const TReceivedMessageFacts &message)
{
    if (rule.AccountId >= 1 && rule.AccountId != message.AccountId)
        return false;
    // Details are joined by "and"; a rule with no details matches any message of its account.
    for (const TMailRuleDetail &detail : rule.Details)
        if (!detailPasses(detail, message))
            return false;
    return true;
}

TRuleOutcome EvaluateMailRules(const std::vector<TMailRule> &rules, const TReceivedMessageFacts &message)
{
    TRuleOutcome outcome;
    bool stored = false;
    for (const TMailRule &rule : rules) {
        if (!enabled(rule.Enabled))
            continue;
        if (!rule.IsEntire && !RuleMatches(rule, message))
            continue;
        if (rule.IsAction) {
            // A later folder rule cannot move a message already placed or dropped, but its reply
            // and forward below still count.
            if (rule.FolderId >= 1 && !stored) {
                outcome.Action = TRuleOutcome::StoreInFolder;
                outcome.FolderId = rule.FolderId;
                stored = true;
            }
            if (rule.TemplateId >= 1)
                outcome.ReplyTemplateIds.push_back(rule.TemplateId);
            for (const TMailRuleDetail &detail : rule.Details) {
                if (detail.Kind != rdForward || !IsNotBlank(detail.Pattern))
                    continue;
                QStringList addresses;
                for (const QString &entry : SplitRulePattern(detail.Pattern))
                    if (IsNotBlank(entry))
                        addresses << entry.trimmed();
                outcome.Forwards.push_back(addresses);
                // Only the first forward detail with a pattern is used, which keeps Forwards at
                // one entry per rule at most.
                break;
            }
        } else if (!stored) {
            outcome.Action = TRuleOutcome::Drop;
            stored = true;
        }
        if (rule.IsFinal)
            break;
    }
    return outcome;
}
