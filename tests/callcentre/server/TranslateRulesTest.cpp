/*
 * Runs a remote rule list and its rules through mask checks, translation, ordering and saving. The
 * fixture holds the served list, and tests add rules to it, set their old and new masks and
 * compare what Apply leaves in its in-out string. That string is preset to "-", so a number which
 * no rule takes comes back as "-".
 */
#include "ServerObjectsFixture.h"

namespace {

class TranslateRulesList : public ServerObjects
{
protected:
    void SetUp() override
    {
        ServerObjects::SetUp();
        rules = object<TranslateRules>("TranslateRules");
        ASSERT_FALSE(CORBA::is_nil(rules));
    }
    // The list reference must go first, as the base class shuts the ORB down.
    void TearDown() override
    {
        rules = TranslateRules::_nil();
        ServerObjects::TearDown();
    }

    // CreateItem answers a general container item, which has to be narrowed before the masks can
    // be set.
    TranslateRule_var addRule(const char *oldMask, const char *newMask)
    {
        ContainerItem_var item = rules->CreateItem(true);
        TranslateRule_var rule = TranslateRule::_narrow(item);
        rule->SetOldMask(oldMask);
        rule->SetNewMask(newMask);
        return rule;
    }

    // The list's answer: the translation, or "-" when no rule takes the number.
    std::string translate(const char *number)
    {
        CORBA::String_var result = CORBA::string_dup("-");
        rules->Apply(number, result.inout());
        return std::string(result.in());
    }

    TranslateRules_var rules;
};

TEST_F(TranslateRulesList, MasksAreCheckedAndNumbersTranslated)
{
    TranslateRule_var rule = addRule("", "");
    struct Case
    {
        const char *oldMask;
        const char *newMask;
        const char *number;     // nullptr: a check of the pair
        const char *translated; // "-": not taken
        TranslateRuleCheckError check;
    };
    // Masks match by prefix and count: 1X3X takes 145 because only the 1 ahead of the first X is
    // compared, then 4 and 5 fill the two X's of 7XX to give 745. For 8XX the rest must have two
    // digits or none, so 81 is refused while a bare 8 gives 9. A pair that fails its check takes
    // no number. For * with X both counts differ, and the X count is reported.
    const Case cases[] = {
        {"8XX", "9XX", "812", "912", NoError},
        {"8XX", "9XX", "81", "-", NoError},
        {"8XX", "9XX", "8", "9", NoError},
        {"*", "9*", "55", "955", NoError},
        {"0*", "*", "012", "12", NoError},
        {"1X3X", "7XX", "145", "745", NoError},
        {"8XX", "9XX", "712", "-", NoError},
        {"812X", "9X", "81", "-", NoError},
        {"", "", "", "", NoError},
        {"", "", "5", "-", NoError},
        {"8xxx", "9XXX", "8123", "-", IncorrectChar},
        {"8 XXX", "9XXX", "8123", "-", IncorrectChar},
        {"8XX", "9+XX", "812", "-", IncorrectChar},
        {"**", "**", "1", "-", IncorrectMulsCount},
        {"X*", "X*", "1", "-", IncorrectXMulsMix},
        {"XX", "X", "12", "-", DifferentXCount},
        {"*", "", "12", "-", DifferentMulsCount},
        {"*", "X", "1", "-", DifferentXCount},
    };
    for (const Case &c : cases) {
        rule->SetOldMask(c.oldMask);
        rule->SetNewMask(c.newMask);
        const std::string what = std::string(c.oldMask) + " -> " + c.newMask + " on " + c.number;
        EXPECT_EQ(rule->GetIsCorrect(), c.check) << what;
        CORBA::String_var result = CORBA::string_dup("-");
        const bool taken = rule->Apply(c.number, result.inout());
        EXPECT_EQ(std::string(result.in()), c.translated) << what;
        EXPECT_EQ(taken, std::string(c.translated) != "-") << what;
    }

    // The checks of masks passed in leave the rule's own masks alone.
    rule->SetOldMask("8xx");
    rule->SetNewMask("9XX");
    EXPECT_EQ(rule->GetIsMaskCorrect("8XX"), NoError);
    // This mask also mixes X and *, but the surplus * is reported first.
    EXPECT_EQ(rule->GetIsMaskCorrect("X**"), IncorrectMulsCount);
    EXPECT_EQ(rule->GetIsMasksCorrect("*", ""), DifferentMulsCount);
    // The pair check compares counts, not characters, so the lower-case x passes here and is
    // caught by GetIsCorrect.
    EXPECT_EQ(rule->GetIsMasksCorrect("8x", "9x"), NoError);
    EXPECT_EQ(rule->GetIsCorrect(), IncorrectChar);
    EXPECT_EQ(take(rule->GetOldMask()), "8xx");
}

TEST_F(TranslateRulesList, TheFirstRuleInOrderThatTakesTheNumberWins)
{
    TranslateRule_var nine = addRule("8*", "9*");
    TranslateRule_var seven = addRule("8*", "7*");
    EXPECT_EQ(translate("812"), "912");
    EXPECT_TRUE(rules->ExchangeItemsOrders(nine, seven));
    EXPECT_EQ(translate("812"), "712");
    seven->SetEnabled(false);
    EXPECT_EQ(translate("812"), "912");
    // 8* with 9X is a mismatched pair, so this rule stops taking numbers. With the other one
    // disabled, 812 stays untranslated.
    nine->SetNewMask("9X");
    EXPECT_EQ(translate("812"), "-");
    EXPECT_EQ(translate("512"), "-");
    seven->SetEnabled(true);
    EXPECT_EQ(translate("812"), "712");

    // The list's own switch plays no part.
    rules->SetEnabled(false);
    EXPECT_EQ(translate("855"), "755");
}

TEST_F(TranslateRulesList, RulesSaveTheirMasks)
{
    TranslateRule_var rule = addRule("8XX", "9XX");
    rule->SetObjectName("Long distance");
    const std::string file = path(QStringLiteral("Rules.ini"));
    ASSERT_TRUE(rules->SaveToIniFile(file.c_str(), "TranslateRules"));
    // Blanking the mask in memory proves that the 912 read later comes from the file.
    rule->SetOldMask("");
    ASSERT_TRUE(rules->LoadFromIniFile(file.c_str(), "TranslateRules"));
    EXPECT_EQ(translate("812"), "912");
    // Looked up by its saved name, so the check reads the item the list holds after loading and
    // not the earlier reference.
    ContainerItem_var item = rules->GetItemByName("Long distance");
    TranslateRule_var reloaded = TranslateRule::_narrow(item);
    EXPECT_EQ(take(reloaded->GetNewMask()), "9XX");
}

} // namespace
