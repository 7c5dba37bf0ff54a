// The mail data side's pure helpers: code pages, date and priority texts, error texts, recipient
// and text splitting, and the rules evaluated on one message.
#include "MailCodePages.h"
#include "MailParsing.h"
#include "MailRoutines.h"
#include "MailRules.h"
#include "TestSupport.h"
#include "Translator.h"
#include "Types.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the mail helpers on fixed inputs and compares exact results, with no mail server involved.
// Code page conversion is checked against Qt's own encoders and decoders, while the parsing, text
// and rule helpers are checked against tables of literal cases. Rule tests build rules through one
// small factory, match them singly against a message's facts, then evaluate ordered lists where
// the order decides the outcome. The error text test must load the translations and choose a
// language before it compares anything.
const char *const pageNames[] = {"IBM866", "ISO-8859-5", "KOI8-R", "x-mac-cyrillic", "windows-1251"};

// Builds the 64 letters from А (U+0410) to я (U+044F) in one run; Ё and ё lie outside that range,
// so they are absent here.
QString russianLetters()
{
    QString letters;
    for (char16_t c = 0x410; c < 0x450; ++c)
        letters += QChar(c);
    return letters;
}

// Every kind maps each letter of its source page onto the same letter of its target page, as the
// system's converters read them.
TEST(MailCodePages, TwentyKindsAgreeWithTheSystemDecoders)
{
    const QString letters = russianLetters();
    // Row kind - 1 holds the source and target indexes into pageNames. Kind 19 reads row 18, {4,
    // 2}, which is windows-1251 to KOI8-R; kind 12 reads {2, 4}, the reverse.
    const int pairs[20][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 2}, {1, 3}, {1, 4}, {2, 0}, {2, 1},
                              {2, 3}, {2, 4}, {3, 0}, {3, 1}, {3, 2}, {3, 4}, {4, 0}, {4, 1}, {4, 2}, {4, 3}};
    for (int kind = 1; kind <= 20; ++kind) {
        QStringEncoder encode(pageNames[pairs[kind - 1][0]]);
        QStringDecoder decode(pageNames[pairs[kind - 1][1]]);
        // Looking a converter up by name can fail when the Qt build lacks that code page; stopping
        // here keeps that apart from a wrong table.
        ASSERT_TRUE(encode.isValid() && decode.isValid()) << kind;
        const QByteArray source = encode(letters);
        // One byte per letter shows that the source page holds all 64 letters, as these are
        // single-byte pages.
        ASSERT_EQ(source.size(), 64);
        // The ASCII tail must come through unchanged, because only the upper half differs between
        // these pages.
        const QByteArray converted = ConvertString(source + "Ab1,.", kind);
        EXPECT_EQ(QString(decode(converted)), letters + u"Ab1,."_s) << "kind " << kind;
    }
}

TEST(MailCodePages, EdgeCases)
{
    // А in windows-1251 is 0xC0, in koi8-r 0xE1; я in MacCyrillic is 0xDF.
    EXPECT_EQ(ConvertString(QByteArray("\xC0"), 19), QByteArray("\xE1"));
    EXPECT_EQ(ConvertString(QByteArray("\xFF"), 20), QByteArray("\xDF"));
    // ё (0xB8 in windows-1251) is not in the tables and passes unchanged.
    EXPECT_EQ(ConvertString(QByteArray("\xB8\xA8"), 19), QByteArray("\xB8\xA8"));
    // Kinds just outside 1 to 20 return the input as it came.
    EXPECT_EQ(ConvertString(QByteArray("\xC0"), 0), QByteArray("\xC0"));
    EXPECT_EQ(ConvertString(QByteArray("\xC0"), 21), QByteArray("\xC0"));
    EXPECT_TRUE(ConvertString(QByteArray(), 19).isEmpty());
    // Round trip over a text longer than 65535 bytes.
    QByteArray big;
    // Cycles through 0xC0 to 0xFF, the windows-1251 letters. The last index gives 69999 % 64 = 47,
    // hence 0xC0 + 47 = 0xEF.
    for (int i = 0; i < 70000; ++i)
        big += char(0xC0 + i % 64);
    const QByteArray koi = ConvertString(big, 19);
    EXPECT_EQ(koi.size(), 70000);
    // The last byte is п (windows-1251 0xEF, koi8-r 0xD0).
    EXPECT_EQ(quint8(koi.at(69999)), 0xD0);
    EXPECT_EQ(ConvertString(koi, 12), big);
}

TEST(MailParsing, DateTexts)
{
    // The fallback time is passed in, so cases that cannot be parsed have an exact value to
    // compare with.
    const QDateTime now = morvane::db::wallClock(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The zone does not shift the result: 10:20:30 +0300 stays 10:20:30. The weekday may be
    // missing, but an impossible day such as 31 Feb, or a date without a time, gives the fallback.
    const struct
    {
        const char *text;
        QDateTime expected;
    } cases[] = {
        {"Tue, 1 Mar 2005 10:20:30 +0300", morvane::db::wallClock(QDate(2005, 3, 1), QTime(10, 20, 30))},
        {"Wed, 21 Dec 2011 23:59:58 GMT", morvane::db::wallClock(QDate(2011, 12, 21), QTime(23, 59, 58))},
        // Without a zone the seconds keep their last digit.
        {"Fri, 9 Jan 2026 08:07:06", morvane::db::wallClock(QDate(2026, 1, 9), QTime(8, 7, 6))},
        {"12 Oct 2024 01:02:03 +0000", morvane::db::wallClock(QDate(2024, 10, 12), QTime(1, 2, 3))},
        {"", now},
        {"   ", now},
        {"yesterday", now},
        {"Tue, 31 Feb 2005 10:20:30", now},
        {"Tue, 1 Mar 2005", now},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseMailDate(QString::fromLatin1(c.text), now), c.expected) << c.text;
}

TEST(MailParsing, PriorityTexts)
{
    // Results fall on 1, 3 or 5: "4" is lowered to 5, while "2", empty text and words give the
    // middle value 3.
    const struct
    {
        const char *text;
        int expected;
    } cases[] = {{"1 (Highest)", 1}, {"5 (Lowest)", 5}, {"4", 5}, {"3", 3}, {"2", 3}, {"", 3}, {"urgent", 3}};
    for (const auto &c : cases)
        EXPECT_EQ(ParseMailPriority(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(MailParsing, ErrorTextsByCode)
{
    auto &translator = morvane::i18n::translator();
    // The error functions take only a code, so their wording depends on this translator's loaded
    // file and current language.
    translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s);
    translator.setLanguage(morvane::i18n::Language::English);
    for (int code : {1, 6, 11, 12, 13, 32, 128})
        EXPECT_EQ(Pop3ConnectErrorText(code), u"Connection error"_s) << code;
    for (int code : {2, 4, 1024})
        EXPECT_EQ(Pop3ConnectErrorText(code), u"Unrecognized server user"_s) << code;
    EXPECT_EQ(Pop3ConnectErrorText(3), u"Processing error"_s);
    EXPECT_EQ(Pop3ConnectErrorText(5), u"Unknown error"_s);
    for (int code : {-1055, -512, -128, -32, -16, -8})
        EXPECT_EQ(Pop3FetchErrorText(code), u"Connection error"_s) << code;
    EXPECT_EQ(Pop3FetchErrorText(-256), u"Message saving error"_s);
    EXPECT_EQ(Pop3FetchErrorText(-5), u"Message saving error"_s);
    // Zero still yields a text, the same one as for an unlisted code.
    EXPECT_EQ(Pop3FetchErrorText(0), u"Unknown error"_s);
    for (int code : {5, 9, 15, 16, 17, 18, 21, 22, 27})
        EXPECT_EQ(SmtpErrorText(code), u"Connection error"_s) << code;
    EXPECT_EQ(SmtpErrorText(8), u"Incorrect recipient address"_s);
    for (int code : {24, 25, 26})
        EXPECT_EQ(SmtpErrorText(code), u"Unrecognized server user"_s) << code;
    EXPECT_EQ(SmtpErrorText(23), u"Unknown error"_s);
    translator.setLanguage(morvane::i18n::Language::Russian);
    // Code 8 was checked in English above; the new wording shows that the text follows the
    // language set at the time of the call.
    EXPECT_EQ(SmtpErrorText(8), u"Неверный адрес получателя"_s);
}

TEST(MailRoutines, SplittingAndJoining)
{
    // The old entry must vanish, as the list is replaced and not extended. Names are trimmed,
    // blanks and repeats dropped, and first-seen order kept.
    QStringList list{u"old"_s};
    SplitRecipients(u"anna; bob;;anna"_s, list);
    EXPECT_EQ(list, (QStringList{u"anna"_s, u"bob"_s}));
    SplitRecipients(u" ; "_s, list);
    EXPECT_TRUE(list.isEmpty());

    // Without an output list the call reports false; with one, even empty text returns true.
    EXPECT_FALSE(SplitText(u"a"_s, u";"_s, nullptr));
    // Unlike SplitRecipients, empty pieces at the start or in the middle are kept. A closing
    // separator adds no piece, and empty text gives none at all.
    const struct
    {
        const char *text;
        QStringList pieces;
    } cases[] = {
        {"", {}},
        {"a;b", {u"a"_s, u"b"_s}},
        {"a;b;", {u"a"_s, u"b"_s}},
        {";a", {u""_s, u"a"_s}},
        {"a;;b", {u"a"_s, u""_s, u"b"_s}},
    };
    for (const auto &c : cases) {
        QStringList pieces{u"stale"_s};
        EXPECT_TRUE(SplitText(QString::fromLatin1(c.text), u";"_s, &pieces));
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    EXPECT_EQ(JoinText({u"one"_s}, u";"_s), u"one"_s);
    EXPECT_EQ(JoinText({u"a"_s, u"b"_s}, u" или "_s), u"a или b"_s);
    EXPECT_TRUE(IsNotBlank(u" x "_s));
    EXPECT_FALSE(IsNotBlank(u" \t "_s));
}

TEST(MailRoutines, TextHelpers)
{
    // Only a CRLF pair becomes <br>; the lone \n before "e" stays.
    EXPECT_EQ(PlainTextToHtml(u"a<b>&c\r\nd\ne"_s), u"a&lt;b&gt;&c<br>d\ne"_s);
    // Normalising first turns a lone \n or \r into CRLF without doubling an existing pair, so each
    // break becomes one <br>.
    EXPECT_EQ(PlainTextToHtml(ToCrlfLineEnds(u"a\nb\rc\r\nd"_s)), u"a<br>b<br>c<br>d"_s);
    EXPECT_TRUE(IsHtmlText(u"x <html><body>"_s));
    EXPECT_FALSE(IsHtmlText(u"<HTM"_s));
    EXPECT_EQ(FormatThousands(1234567), u"1 234 567"_s);
    EXPECT_EQ(FormatThousands(123), u"123"_s);
    EXPECT_EQ(FormatThousands(1000), u"1 000"_s);
    EXPECT_EQ(FormatThousands(0), u"0"_s);
    // A missing file reports 0 instead of an error value.
    EXPECT_EQ(GetFileSizeBytes(u"/nonexistent/file"_s), 0);
}

// Builds a rule that covers the whole mail when it has no details, and otherwise depends on them.
// Fields not set here keep the defaults of TMailRule.
TMailRule rule(qint64 id, std::vector<TMailRuleDetail> details = {})
{
    TMailRule r;
    r.Id = id;
    // Must be read before the move below, which may leave details empty.
    r.IsEntire = details.empty();
    r.Details = std::move(details);
    return r;
}

TEST(MailRules, PatternsAndMatching)
{
    // The pattern is trimmed and found anywhere in the text, ignoring case.
    EXPECT_TRUE(RulePatternPasses(u" sales "_s, u"SALES@firm.ru"_s));
    EXPECT_TRUE(RulePatternPasses(u"info или счёт"_s, u"Ваш СЧЁТ готов"_s));
    // The blank alternative after "или" matches nothing; otherwise this pattern would pass for
    // every text.
    EXPECT_FALSE(RulePatternPasses(u"info или "_s, u"anything"_s));
    EXPECT_FALSE(RulePatternPasses(u""_s, u"anything"_s));

    TReceivedMessageFacts m;
    m.AccountId = 4;
    // The matching address comes second, so a check of the first recipient alone would fail the
    // "sales" case.
    m.To = {u"me@firm.ru"_s, u"Sales@firm.ru"_s};
    m.Copy = {u"boss@firm.ru"_s};
    m.SenderAddress = u"client@mail.ru"_s;
    m.Subject = u"Order 17"_s;
    m.Body = u"Please send the price list"_s;

    // To and Copy are searched separately, so "boss" passes only for rdCopy. A forward detail
    // passes although its address is nowhere in the message, and the unlisted kind 7 fails.
    const struct
    {
        int kind;
        const char *pattern;
        bool passes;
    } cases[] = {
        {rdTo, "sales", true},     {rdTo, "boss", false},      {rdCopy, "boss", true},
        {rdFrom, "mail.ru", true}, {rdFrom, "firm", false},    {rdSubject, "order", true},
        {rdText, "PRICE", true},   {rdText, "invoice", false}, {rdForward, "x@y", true},
        {7, "anything", false},
    };
    for (const auto &c : cases) {
        TMailRule r = rule(1, {{c.kind, QString::fromUtf8(c.pattern)}});
        EXPECT_EQ(RuleMatches(r, m), c.passes) << c.kind << " " << c.pattern;
    }
    // Every detail must pass; the account narrows.
    TMailRule both = rule(1, {{rdTo, u"sales"_s}, {rdSubject, u"invoice"_s}});
    EXPECT_FALSE(RuleMatches(both, m));
    TMailRule noDetails = rule(1);
    // The factory set this flag because there are no details; clearing it shows that an empty
    // detail list also passes.
    noDetails.IsEntire = false;
    EXPECT_TRUE(RuleMatches(noDetails, m));
    noDetails.AccountId = 5;
    EXPECT_FALSE(RuleMatches(noDetails, m));
    noDetails.AccountId = 4;
    EXPECT_TRUE(RuleMatches(noDetails, m));
}

TEST(MailRules, Evaluation)
{
    TReceivedMessageFacts m;
    m.Subject = u"Hello"_s;

    // Nothing applies: incoming.
    EXPECT_EQ(EvaluateMailRules({}, m).Action, TRuleOutcome::StoreInIncoming);

    // Two moving rules: the first one's folder; both replies and forwards are made.
    TMailRule a = rule(1, {{rdForward, u"x@a.ru или y@b.ru"_s}});
    // Marked as covering all mail, yet its forward detail is still read for addresses, as the
    // Forwards check below shows.
    a.IsEntire = true;
    a.FolderId = 10;
    a.TemplateId = 3;
    TMailRule b = rule(2);
    b.FolderId = 11;
    b.TemplateId = 4;
    TRuleOutcome o = EvaluateMailRules({a, b}, m);
    EXPECT_EQ(o.Action, TRuleOutcome::StoreInFolder);
    EXPECT_EQ(o.FolderId, 10);
    EXPECT_EQ(o.ReplyTemplateIds, (std::vector<qint64>{3, 4}));
    // One address list per forwarding rule: b has no such detail and adds none. The assert also
    // guards the index below.
    ASSERT_EQ(o.Forwards.size(), 1u);
    EXPECT_EQ(o.Forwards[0], (QStringList{u"x@a.ru"_s, u"y@b.ru"_s}));

    // "Do not download" before a move drops; after it, it changes nothing.
    TMailRule drop = rule(5);
    // With this flag off the rule means "do not download", so its place before or after a moving
    // rule matters.
    drop.IsAction = false;
    EXPECT_EQ(EvaluateMailRules({drop, b}, m).Action, TRuleOutcome::Drop);
    o = EvaluateMailRules({b, drop}, m);
    EXPECT_EQ(o.Action, TRuleOutcome::StoreInFolder);
    EXPECT_EQ(o.FolderId, 11);

    // A disabled rule never applies; null counts as enabled.
    TMailRule off = b;
    off.Enabled = 0;
    EXPECT_EQ(EvaluateMailRules({off}, m).Action, TRuleOutcome::StoreInIncoming);
    // A nonzero value is not enough to enable a rule: 2 counts as disabled, just like 0.
    off.Enabled = 2;
    EXPECT_EQ(EvaluateMailRules({off}, m).Action, TRuleOutcome::StoreInIncoming);
    off.Enabled = QVariant();
    EXPECT_EQ(EvaluateMailRules({off}, m).Action, TRuleOutcome::StoreInFolder);

    // A final rule stops the rest only when it applies.
    TMailRule finalMiss = rule(6, {{rdSubject, u"invoice"_s}});
    finalMiss.IsFinal = true;
    finalMiss.FolderId = 12;
    TMailRule finalHit = rule(7, {{rdSubject, u"hello"_s}});
    finalHit.IsFinal = true;
    finalHit.TemplateId = 8;
    // finalHit applies and ends the run before b, so folder 11 and template 4 are not used. It
    // names no folder itself, which leaves the message in incoming with reply 8 alone.
    o = EvaluateMailRules({finalMiss, finalHit, b}, m);
    EXPECT_EQ(o.Action, TRuleOutcome::StoreInIncoming);
    EXPECT_EQ(o.ReplyTemplateIds, (std::vector<qint64>{8}));
}

} // namespace
