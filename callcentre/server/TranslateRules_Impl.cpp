/*
 * Translates telephone numbers by rules, each a pair of masks: an old one the number must fit and
 * a new one whose literal start replaces the old one's. The list sorts its rules, offers the
 * number to them in turn and stops at the first that takes it. A rule checks its own masks at each
 * attempt, so an incorrect pair can be stored and loaded but translates nothing. The CORBA entry
 * points convert strings and leave the matching to the lower-case methods that work on QString.
 */
#include "TranslateRules_Impl.h"

#include "CallCenterCommonRoutines.h"
#include "IniFile.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using morvane::ini::IniFile;

namespace {

// Digits and the dialling letters stand for themselves; "X" for one character, "*" for any run.
bool isMaskChar(QChar c)
{
    // Upper case only: "8x" is refused although "8X" is accepted.
    return (c >= u'0' && c <= u'9') || c == u'P' || c == u'T' || c == u'W' || c == u'X' || c == u'*';
}

// The leading run of literal characters.
QString literalPrefix(const QString &mask)
{
    // "P9XX" gives "P9"; a mask without wildcards comes back whole, and one that starts with a
    // wildcard gives an empty prefix.
    qsizetype end = 0;
    while (end < mask.size() && mask[end] != u'X' && mask[end] != u'*')
        ++end;
    return mask.left(end);
}

} // namespace

TTranslateRule_Impl::TTranslateRule_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa)
    : TContainerItem_Impl(orb, poa)
{
    CallCenterLog(u"TTranslateRule_Impl.Create()"_s);
}

TTranslateRule_Impl::~TTranslateRule_Impl()
{
    CallCenterLog(u"TTranslateRule_Impl.Destroy()"_s);
}

QString TTranslateRule_Impl::oldMask() const
{
    // The copy is made under the lock, so callers work on their own string and hold no lock while
    // they match or call out.
    std::lock_guard guard(m_fields);
    return m_oldMask;
}

QString TTranslateRule_Impl::newMask() const
{
    std::lock_guard guard(m_fields);
    return m_newMask;
}

char *TTranslateRule_Impl::GetOldMask()
{
    return CorbaString(oldMask());
}

void TTranslateRule_Impl::SetOldMask(const char *mask)
{
    const QString text = FromCorba(mask);
    // DoChange runs only when setField returns true.
    if (setField(m_oldMask, text))
        DoChange();
}

char *TTranslateRule_Impl::GetNewMask()
{
    return CorbaString(newMask());
}

void TTranslateRule_Impl::SetNewMask(const char *mask)
{
    const QString text = FromCorba(mask);
    if (setField(m_newMask, text))
        DoChange();
}

TranslateRuleCheckError TTranslateRule_Impl::checkMask(const QString &mask)
{
    // The order decides which error is reported: "**X" gives IncorrectMulsCount, and only a single
    // "*" beside an "X", as in "1*X", reaches IncorrectXMulsMix. An empty mask passes.
    if (!std::all_of(mask.begin(), mask.end(), isMaskChar))
        return IncorrectChar;
    const qsizetype muls = mask.count(u'*');
    if (muls > 1)
        return IncorrectMulsCount;
    if (muls > 0 && mask.contains(u'X'))
        return IncorrectXMulsMix;
    return NoError;
}

TranslateRuleCheckError TTranslateRule_Impl::checkMasks(const QString &oldMask, const QString &newMask)
{
    // Only the wildcard counts are compared, so that what the old mask's wildcards match has a
    // place in the new one. "8XX" with "9X" gives DifferentXCount. The characters are left to
    // checkMask, which GetIsCorrect runs first on both masks.
    if (oldMask.count(u'X') != newMask.count(u'X'))
        return DifferentXCount;
    if (oldMask.count(u'*') != newMask.count(u'*'))
        return DifferentMulsCount;
    return NoError;
}

TranslateRuleCheckError TTranslateRule_Impl::GetIsCorrect()
{
    const QString oldOne = oldMask();
    const QString newOne = newMask();
    // The first error wins, so the old mask's error hides one in the new mask.
    if (const auto error = checkMask(oldOne); error != NoError)
        return error;
    if (const auto error = checkMask(newOne); error != NoError)
        return error;
    return checkMasks(oldOne, newOne);
}

TranslateRuleCheckError TTranslateRule_Impl::GetIsMaskCorrect(const char *mask)
{
    return checkMask(FromCorba(mask));
}

TranslateRuleCheckError TTranslateRule_Impl::GetIsMasksCorrect(const char *oldMask, const char *newMask)
{
    return checkMasks(FromCorba(oldMask), FromCorba(newMask));
}

bool TTranslateRule_Impl::apply(const QString &number, QString &translated)
{
    // A disabled or incorrect rule declines the number like one that does not match, and the list
    // moves on to the next. On each false return the output is left as it was.
    if (!enabled() || GetIsCorrect() != NoError)
        return false;
    const QString oldOne = oldMask();
    const QString oldPrefix = literalPrefix(oldOne);
    if (!number.startsWith(oldPrefix))
        return false;
    // What follows the prefix is carried over unchanged. With "8XXX" and "9XXX" the number "8123"
    // has the tail "123", whose 3 characters equal the 3 "X", and becomes "9123"; "81234" is
    // declined. With "00*" and "8*" a tail of any length passes, so "00455" becomes "8455".
    const QString tail = number.mid(oldPrefix.size());
    if (tail.size() != oldOne.count(u'X') && !tail.isEmpty() && oldOne.count(u'*') != 1)
        return false;
    translated = literalPrefix(newMask()) + tail;
    return true;
}

CORBA::Boolean TTranslateRule_Impl::Apply(const char *number, char *&translated)
{
    return guardedInOut(translated, [&](QString &result) { return apply(FromCorba(number), result); });
}

CORBA::Boolean TTranslateRule_Impl::AssignFrom(Base_ptr source)
{
    return inUpdate([&] {
        const bool copied = TContainerItem_Impl::AssignFrom(source);
        // The masks are read through the CORBA interface, not from the members, so the source may
        // live in another process. A source of another kind narrows to nil and ends in the
        // exception, after the base part has been copied.
        TranslateRule_var rule = TranslateRule::_narrow(source);
        if (CORBA::is_nil(rule))
            throw std::runtime_error("The object to copy from is no translation rule");
        CORBA::String_var oldOne = rule->GetOldMask();
        SetOldMask(oldOne.in());
        CORBA::String_var newOne = rule->GetNewMask();
        SetNewMask(newOne.in());
        return copied;
    });
}

bool TTranslateRule_Impl::LoadFromIni(const QString &fileName, const QString &section)
{
    const bool loaded = TContainerItem_Impl::LoadFromIni(fileName, section);
    // Without a file the masks stay as they are and the base's result is returned.
    if (!QFileInfo::exists(fileName))
        return loaded;
    return inUpdate([&] {
        const IniFile ini(fileName);
        // The current mask is the default, so a key absent from the section leaves it unchanged.
        // Going through the setter also reports a changed mask as a remote call would.
        SetOldMask(ini.readString(section, u"OldMask"_s, oldMask()).toUtf8().constData());
        SetNewMask(ini.readString(section, u"NewMask"_s, newMask()).toUtf8().constData());
        return loaded;
    });
}

bool TTranslateRule_Impl::SaveToIni(const QString &fileName, const QString &section)
{
    // The base writes its part first; if that fails, the masks are not written.
    if (!TContainerItem_Impl::SaveToIni(fileName, section))
        return false;
    try {
        IniFile ini(fileName);
        ini.writeString(section, u"OldMask"_s, oldMask());
        ini.writeString(section, u"NewMask"_s, newMask());
        // Saving follows both writes, and an exception from any of these steps is reported and
        // becomes false, so none reaches the caller.
        ini.save();
        return true;
    } catch (...) {
        reportFailure();
        return false;
    }
}

TTranslateRules_Impl::TTranslateRules_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa)
    : TContainer_Impl(orb, poa)
{
    CallCenterLog(u"TTranslateRules_Impl.Create()"_s);
    SetObjectName("TranslateRules");
}

TTranslateRules_Impl::~TTranslateRules_Impl()
{
    CallCenterLog(u"TTranslateRules_Impl.Destroy()"_s);
}

TContainerItem_Impl *TTranslateRules_Impl::NewItem()
{
    // The container's own kind of item: a rule with empty masks on the list's ORB and POA. With
    // both masks empty it declines every number that is not empty.
    return new TTranslateRule_Impl(orb(), poa());
}

bool TTranslateRules_Impl::apply(const QString &number, QString &translated)
{
    bool applied = false;
    // The order must be settled before the loop, because the first match wins. If sorting fails,
    // no rule is tried and the number counts as not translated.
    if (SortByOrder()) {
        std::lock_guard guard(listLock());
        for (const auto &item : itemsSnapshot()) {
            // A rule served by this process is called directly; any other item is narrowed and
            // asked over CORBA, and one that is no TranslateRule is passed over.
            if (Local<TTranslateRule_Impl> rule(poa(), item); rule) {
                applied = rule->apply(number, translated);
            } else {
                TranslateRule_var remote = TranslateRule::_narrow(item);
                // An inout string must hold a valid string before the call, and the callee may
                // replace it; the String_var frees whichever one is left.
                CORBA::String_var result = CORBA::string_dup("");
                applied =
                    !CORBA::is_nil(remote) && remote->Apply(number.toUtf8().constData(), result.inout());
                if (applied)
                    translated = FromCorba(result);
            }
            // The result is not offered to later rules: with "8*" to "9*" before "9*" to "7*",
            // "8123" ends as "9123".
            if (applied)
                break;
        }
    }
    if (applied)
        CallCenterLog(u"InternalRulesApplyed: %1 = %2"_s.arg(number, translated));
    else
        CallCenterLog(u"NOT_InternalRulesApplyed: %1"_s.arg(number));
    return applied;
}

CORBA::Boolean TTranslateRules_Impl::Apply(const char *number, char *&translated)
{
    return guardedInOut(translated, [&](QString &result) { return apply(FromCorba(number), result); });
}
