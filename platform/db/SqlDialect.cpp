/*
 * Rewrites SQL written in the dialect of a file database into text for SQLite or PostgreSQL.
 * translate() first looks in a cache guarded by a mutex; on a miss a Rewriter cuts the text into
 * tokens and edits that one list pass after pass: single tokens, calls, string joining, LIKE, TOP,
 * ORDER BY and, for SQLite alone, sort keys and collations. Later passes rely on what earlier ones
 * leave, so their order matters. Texts that ask for the current time are not cached, and replacing
 * the column names empties the cache.
 */
#include "SqlDialect.h"

#include "DbError.h"
#include "SqlTokenizer.h"

#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace morvane::db {

namespace {

Token word(const QString &text)
{
    return {TokenKind::Word, text};
}
Token symbol(const QString &text)
{
    return {TokenKind::Symbol, text};
}
Token space()
{
    return {TokenKind::Space, QStringLiteral(" ")};
}
// Takes the text with its quotes and doubled apostrophes already in place; nothing is escaped
// here.
Token stringLiteral(const QString &text)
{
    return {TokenKind::String, text};
}

// Holds for names that need no quotes, such as OrderNo or _x1, but not for Order No, 1st or a name
// with accented letters, as the pattern knows ASCII letters only.
bool isPlainName(const QString &s)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(u"[A-Za-z_][A-Za-z0-9_]*"));
    return plain.match(s).hasMatch();
}

// Access date literal body: m/d/yy[yy] [h:mm[:ss] [AM|PM]], blanks allowed around.
std::optional<QDateTime> parseAccessDate(const QString &body)
{
    // A year of three digits fits neither alternative, so 1/2/123 is refused. The time is optional
    // as a whole: an hour needs its minutes, while seconds and AM or PM may be missing and then
    // leave their groups empty.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/"
                       "(\\d{4}|\\d{2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*(AM|PM)?)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(body);
    if (!m.hasMatch())
        return std::nullopt;
    // Two-digit years below 30 fall in the 2000s, the rest in the 1900s: 29 gives 2029 and 30
    // gives 1930. The length of the text is tested, not the number, so a four-digit year is not
    // shifted.
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year += year < 30 ? 2000 : 1900;
    // The groups hold month, day and year, while QDate takes year, month and day: 3/4/29 is the
    // fourth of March.
    const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
    int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const QString ampm = m.captured(7).toUpper();
    if (!ampm.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // The remainder maps the twelve-hour clock: 12 AM becomes 0, 12 PM becomes 12 and 5 PM
        // becomes 17. Hours outside 1 to 12 are refused before this, or 13 PM would pass as 13
        // o'clock.
        hour = hour % 12 + (ampm == u"PM" ? 12 : 0);
    }
    const QTime time(hour, m.captured(5).isEmpty() ? 0 : m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The pattern checks digits only, so 2/30/29 or 10:75 gets through it and fails here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return wallClock(date, time);
}

// Index of the next token that is not blank, starting at i; tokens.size() when none.
std::size_t nextSolid(const Tokens &t, std::size_t i)
{
    while (i < t.size() && t[i].isBlank())
        ++i;
    return i;
}

// Index of the previous solid token before i; npos when none.
std::size_t prevSolid(const Tokens &t, std::size_t i)
{
    while (i > 0) {
        --i;
        if (!t[i].isBlank())
            return i;
    }
    // npos is the largest index value. A caller has to compare with it before using the result,
    // since a test such as last < first does not catch it.
    return std::string::npos;
}

// Expects "(" at open and counts the nesting from there. It throws when the text ends first, so
// callers use the result without a check.
std::size_t matchingClose(const Tokens &t, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (t[i].isSymbol(u"("))
            ++depth;
        else if (t[i].isSymbol(u")") && --depth == 0)
            return i;
    }
    throw DbError(QStringLiteral("Unbalanced parentheses in SQL text"));
}

std::size_t matchingOpen(const Tokens &t, std::size_t close)
{
    int depth = 0;
    // Begins at close itself, and since the test lowers i before the body runs, index 0 is still
    // visited and the loop then stops.
    for (std::size_t i = close + 1; i-- > 0;) {
        if (t[i].isSymbol(u")"))
            ++depth;
        else if (t[i].isSymbol(u"(") && --depth == 0)
            return i;
    }
    throw DbError(QStringLiteral("Unbalanced parentheses in SQL text"));
}

// Call arguments between the parentheses at open and close, each trimmed of blanks.
std::vector<Tokens> splitArguments(const Tokens &t, std::size_t open, std::size_t close)
{
    std::vector<Tokens> args;
    Tokens current;
    int depth = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        if (t[i].isSymbol(u"("))
            ++depth;
        else if (t[i].isSymbol(u")"))
            --depth;
        // Only commas at depth 0 divide. In IIF(a, Nz(b, 0), c) the comma before 0 stays inside
        // the second argument, so three arguments come out.
        if (depth == 0 && t[i].isSymbol(u",")) {
            args.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(t[i]);
    }
    args.push_back(current);
    for (Tokens &a : args) {
        while (!a.empty() && a.front().isBlank())
            a.erase(a.begin());
        while (!a.empty() && a.back().isBlank())
            a.pop_back();
    }
    // Empty parentheses leave one empty argument, which is dropped so that DATE() counts as having
    // none. A call like f(a,) keeps two, the second one empty.
    if (args.size() == 1 && args[0].empty())
        args.clear();
    return args;
}

void append(Tokens &out, const Tokens &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// Tells a joining or adding + from a sign: after an operator, a comma or "(" there is no left
// operand.
bool endsOperand(const Token &t)
{
    return t.kind == TokenKind::Word || t.kind == TokenKind::Number || t.kind == TokenKind::String ||
           t.kind == TokenKind::Param || t.isSymbol(u")");
}

// The extent [first, last] of the operand that starts at the solid token i.
std::size_t operandEnd(const Tokens &t, std::size_t i)
{
    // A group ends at its ")", a call at the ")" of its arguments and a dotted name at its last
    // word: for t.Name the operand that starts at t ends two tokens later. Any other token is an
    // operand by itself.
    if (t[i].isSymbol(u"("))
        return matchingClose(t, i);
    if (t[i].kind == TokenKind::Word) {
        std::size_t j = nextSolid(t, i + 1);
        if (j < t.size() && t[j].isSymbol(u"("))
            return matchingClose(t, j);
        std::size_t end = i;
        while (end + 2 < t.size() && t[end + 1].isSymbol(u".") && t[end + 2].kind == TokenKind::Word)
            end += 2;
        return end;
    }
    return i;
}

std::size_t operandStart(const Tokens &t, std::size_t last)
{
    if (t[last].isSymbol(u")")) {
        const std::size_t open = matchingOpen(t, last);
        const std::size_t before = prevSolid(t, open);
        // A word before the parentheses is the called function and belongs to the operand, unless
        // it is one of these keywords. Len(Name) starts at Len, but in AND (Name) the operand
        // starts at "(".
        if (before != std::string::npos && t[before].kind == TokenKind::Word && !t[before].isWord(u"AND") &&
            !t[before].isWord(u"OR") && !t[before].isWord(u"NOT") && !t[before].isWord(u"IN") &&
            !t[before].isWord(u"SELECT") && !t[before].isWord(u"WHERE"))
            return before;
        return open;
    }
    std::size_t start = last;
    // Steps back over a dotted name two tokens at a time; start >= 2 keeps both indexes inside the
    // list.
    while (t[start].kind == TokenKind::Word && start >= 2 && t[start - 1].isSymbol(u".") &&
           t[start - 2].kind == TokenKind::Word)
        start -= 2;
    return start;
}

// Lower-case names that stop the translation with an error instead of reaching the engine.
// functions() asks here after its own rewrites, so a name it handles itself would not be refused.
const QStringList &unsupportedFunctions()
{
    static const QStringList names = {
        QStringLiteral("format"),    QStringLiteral("cstr"),     QStringLiteral("cint"),
        QStringLiteral("clng"),      QStringLiteral("cdbl"),     QStringLiteral("cdate"),
        QStringLiteral("cbool"),     QStringLiteral("datepart"), QStringLiteral("dateserial"),
        QStringLiteral("datevalue"), QStringLiteral("switch"),   QStringLiteral("choose"),
        QStringLiteral("strcomp"),   QStringLiteral("dlookup"),  QStringLiteral("dcount"),
        QStringLiteral("dsum"),      QStringLiteral("isdate"),   QStringLiteral("val"),
        QStringLiteral("str"),       QStringLiteral("space"),
    };
    return names;
}

// Words after which an expression, and so a column reference, may begin.
bool opensExpression(const QString &lowerWord)
{
    // isReference() takes a column word right after one of these for a value. FROM, INTO, JOIN and
    // UPDATE are absent because a table name follows them.
    static const QSet<QString> words = {
        QStringLiteral("select"), QStringLiteral("distinct"), QStringLiteral("all"),
        QStringLiteral("where"),  QStringLiteral("and"),      QStringLiteral("or"),
        QStringLiteral("not"),    QStringLiteral("on"),       QStringLiteral("by"),
        QStringLiteral("having"), QStringLiteral("when"),     QStringLiteral("then"),
        QStringLiteral("else"),   QStringLiteral("case"),     QStringLiteral("is"),
        QStringLiteral("in"),     QStringLiteral("like"),     QStringLiteral("glob"),
        QStringLiteral("regexp"), QStringLiteral("match"),    QStringLiteral("between"),
        QStringLiteral("escape"), QStringLiteral("set"),      QStringLiteral("returning"),
    };
    return words.contains(lowerWord);
}

// Words before "(" that open no call: the parentheses hold an expression, a list or a query.
bool opensParenthesesOfItsOwn(const QString &lowerWord)
{
    // isReference() asks about the word in front of the enclosing "(". If it is in neither set,
    // the parentheses belong to a call and a column inside gets no collation, apart from the calls
    // in comparesItsArgument().
    static const QSet<QString> words = {
        QStringLiteral("exists"),    QStringLiteral("values"), QStringLiteral("using"),
        QStringLiteral("over"),      QStringLiteral("filter"), QStringLiteral("as"),
        QStringLiteral("from"),      QStringLiteral("join"),   QStringLiteral("cast"),
        QStringLiteral("union"),     QStringLiteral("except"), QStringLiteral("intersect"),
        QStringLiteral("window"),    QStringLiteral("into"),   QStringLiteral("table"),
        QStringLiteral("conflict"),  QStringLiteral("limit"),  QStringLiteral("offset"),
        QStringLiteral("partition"),
    };
    return opensExpression(lowerWord) || words.contains(lowerWord);
}

// Calls whose result depends on the collation of their argument.
bool comparesItsArgument(const QString &lowerWord)
{
    // With ANNA and anna comparing equal, min(Name) may return another text and count(DISTINCT
    // Name) a smaller number.
    return lowerWord == u"min" || lowerWord == u"max" || lowerWord == u"count" ||
           lowerWord == u"group_concat";
}

bool isArithmetic(const Token &t)
{
    // Comparison signs such as = and < are not in the set: a column next to one of them does need
    // its collation.
    static const QSet<QString> operators = {
        QStringLiteral("||"), QStringLiteral("+"),  QStringLiteral("-"), QStringLiteral("*"),
        QStringLiteral("/"),  QStringLiteral("%"),  QStringLiteral("&"), QStringLiteral("|"),
        QStringLiteral("<<"), QStringLiteral(">>"),
    };
    return t.kind == TokenKind::Symbol && operators.contains(t.text);
}

// Words that neither name a result column nor end an operand, so none of them is an alias.
bool isReservedWord(const QString &lowerWord)
{
    // In CASE WHEN a THEN b END the last word would otherwise be read as an alias of b. END does
    // close an operand, though, which endsOperandBeforeAlias() adds back.
    static const QSet<QString> words = {
        QStringLiteral("end"),     QStringLiteral("null"),     QStringLiteral("not"),
        QStringLiteral("and"),     QStringLiteral("or"),       QStringLiteral("is"),
        QStringLiteral("in"),      QStringLiteral("like"),     QStringLiteral("glob"),
        QStringLiteral("collate"), QStringLiteral("escape"),   QStringLiteral("between"),
        QStringLiteral("then"),    QStringLiteral("else"),     QStringLiteral("when"),
        QStringLiteral("case"),    QStringLiteral("distinct"), QStringLiteral("all"),
        QStringLiteral("select"),  QStringLiteral("as"),       QStringLiteral("asc"),
        QStringLiteral("desc"),    QStringLiteral("from"),     QStringLiteral("exists"),
    };
    return words.contains(lowerWord);
}

// Serves one run() for one text. The passes share m_t and change its length, so an index found in
// one pass means nothing to the next. The two name sets are borrowed by pointer and must outlive
// the object; a null or empty one switches its pass off.
class Rewriter
{
public:
    Rewriter(Engine engine, QDateTime now, const QSet<QString> *caseInsensitive,
             const SqlDialect::SortKeys *keys)
        : m_pg(engine == Engine::PostgreSQL), m_now(std::move(now)), m_ci(caseInsensitive), m_keys(keys)
    {}

    TranslatedSql run(const QString &sql)
    {
        m_t = tokenize(sql);
        // Runs first because the other passes test the kinds and spellings it settles: bracketed
        // names become words, double-quoted text becomes a String and & becomes ||.
        localTokens();
        functions();
        concatenation();
        likes();
        tops();
        orderBys();
        TranslatedSql out;
        const std::size_t verb = nextSolid(m_t, 0);
        out.changesSchema = verb < m_t.size() && (m_t[verb].isWord(u"CREATE") || m_t[verb].isWord(u"ALTER") ||
                                                  m_t[verb].isWord(u"DROP"));
        // Sort keys come before collations: a key is then called NameSortKey, and collations()
        // looks it up by that name instead of Name. orderBys() has already run, so the NULLS words
        // it adds must be accepted behind a key.
        if (!m_pg && m_keys && !m_keys->isEmpty())
            sortKeyOrders();
        if (!m_pg && m_ci && !m_ci->isEmpty())
            collations();
        // Each parameter is listed once, without its leading sign, in the order of first use.
        // localTokens() has put the names in lower case, so Id and ID share one entry.
        for (const Token &t : m_t) {
            if (t.kind == TokenKind::Param && !out.params.contains(t.text.mid(1)))
                out.params << t.text.mid(1);
        }
        out.sql = joinTokens(m_t);
        return out;
    }

private:
    // PostgreSQL gets a typed literal, SQLite plain text running from year to second, which for
    // four-digit years sorts as text the way the times do. Milliseconds are dropped.
    QString literal(const QDateTime &v) const
    {
        const QString text = u'\'' + v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\'';
        return m_pg ? QStringLiteral("TIMESTAMP ") + text : text;
    }

    // Looks at the token directly before, without skipping blanks. A word after a dot belongs to a
    // longer name, so t.True stays a name and is not turned into 1.
    bool afterDot(std::size_t i) const { return i > 0 && m_t[i - 1].isSymbol(u"."); }

    // Rewrites that look at one token only.
    void localTokens()
    {
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            Token &t = m_t[i];
            switch (t.kind) {
            case TokenKind::QuotedString: {
                // Doubled double quotes become single ones, then apostrophes are doubled for the
                // new delimiters: "5"" pipe's" turns into '5" pipe''s'.
                QString body = t.text.mid(1, t.text.size() - 2);
                body.replace(QStringLiteral("\"\""), QStringLiteral("\""));
                body.replace(u'\'', QStringLiteral("''"));
                t = stringLiteral(u'\'' + body + u'\'');
                break;
            }
            case TokenKind::Bracketed: {
                const QString name = t.text.mid(1, t.text.size() - 2);
                // [OrderNo] loses its brackets and needs no quotes, while [Order No] becomes
                // "order no". PostgreSQL folds unquoted names to lower case but takes quoted ones
                // as written, so lower case makes both kinds agree.
                t = word(isPlainName(name)
                             ? name
                             : u'"' + name.toLower().replace(u'"', QStringLiteral("\"\"")) + u'"');
                break;
            }
            case TokenKind::Hash: {
                const auto date = parseAccessDate(t.text.mid(1, t.text.size() - 2));
                // Text between # signs that is no date stops the translation, so a placeholder
                // nobody filled in does not reach the database.
                if (!date)
                    throw DbError(
                        QStringLiteral("Unfilled template or malformed date %1 in SQL text").arg(t.text));
                t = stringLiteral(literal(*date));
                break;
            }
            case TokenKind::Param:
                t.text = t.text.toLower();
                break;
            case TokenKind::Word:
                // The call goes into one Word token together with its parentheses, so functions()
                // does not take it for a call to rewrite.
                if (t.isWord(u"@@identity")) {
                    t.text = m_pg ? QStringLiteral("lastval()") : QStringLiteral("last_insert_rowid()");
                } else if ((t.isWord(u"True") || t.isWord(u"False")) && !afterDot(i)) {
                    // Followed by "(" the word would be a function's name and is kept; everywhere
                    // else the number takes its place.
                    const std::size_t j = nextSolid(m_t, i + 1);
                    if (j >= m_t.size() || !m_t[j].isSymbol(u"("))
                        t = {TokenKind::Number,
                             t.isWord(u"True") ? QStringLiteral("1") : QStringLiteral("0")};
                }
                break;
            case TokenKind::Symbol:
                // Text joined by & is joined by || from here on, the spelling that likes() follows
                // when it measures a pattern.
                if (t.text == u"&")
                    t.text = QStringLiteral("||");
                break;
            default:
                break;
            }
        }
    }

    // Function calls of the file-database dialect.
    void functions()
    {
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            // A name counts as a call only when "(" follows, blanks allowed, and no dot stands
            // before it. A column called Date without parentheses is left alone.
            if (m_t[i].kind != TokenKind::Word || afterDot(i))
                continue;
            const std::size_t open = nextSolid(m_t, i + 1);
            if (open >= m_t.size() || !m_t[open].isSymbol(u"("))
                continue;
            const QString name = m_t[i].text.toLower();
            const std::size_t close = matchingClose(m_t, open);
            const std::vector<Tokens> args = splitArguments(m_t, open, close);
            // Stays empty for a call that needs no rewriting, such as COALESCE or a DATE with
            // arguments, and its tokens are then left untouched.
            std::optional<Tokens> with;
            std::size_t end = close; // last token replaced
            if (name == u"date" && args.empty()) {
                // Keeps translate() from caching this text, as the literal would be wrong
                // tomorrow.
                m_usedClock = true;
                QDateTime day = wallClock(m_now.date());
                // DATE() - 1: fold whole days into the literal.
                const std::size_t op = nextSolid(m_t, close + 1);
                // The literal is text, so a day count has to be applied here: on the first of May,
                // DATE() - 1 becomes the literal for 30 April, and sign and number are replaced
                // along with the call. With 1.5 or a column, ok stays false and the operator
                // remains in the text.
                if (op < m_t.size() && (m_t[op].isSymbol(u"+") || m_t[op].isSymbol(u"-"))) {
                    const std::size_t num = nextSolid(m_t, op + 1);
                    bool ok = false;
                    const int days =
                        num < m_t.size() && m_t[num].kind == TokenKind::Number ? m_t[num].text.toInt(&ok) : 0;
                    if (ok) {
                        day = day.addDays(m_t[op].isSymbol(u"+") ? days : -days);
                        end = num;
                    }
                }
                with = Tokens{stringLiteral(literal(day))};
            } else if ((name == u"now" || name == u"getdate") && args.empty()) {
                m_usedClock = true;
                with = Tokens{stringLiteral(
                    literal(wallClock(m_now.date(), QTime(m_now.time().hour(), m_now.time().minute(),
                                                          m_now.time().second()))))};
            } else if (name == u"iif") {
                // IIF(a, b, c) becomes CASE WHEN a THEN b ELSE c END. The parts are copied as
                // written; calls inside them are rewritten when the loop walks over the new
                // tokens.
                requireArgs(name, args, 3);
                Tokens r{word(QStringLiteral("CASE")), space(), word(QStringLiteral("WHEN")), space()};
                append(r, args[0]);
                r.insert(r.end(), {space(), word(QStringLiteral("THEN")), space()});
                append(r, args[1]);
                r.insert(r.end(), {space(), word(QStringLiteral("ELSE")), space()});
                append(r, args[2]);
                r.insert(r.end(), {space(), word(QStringLiteral("END"))});
                with = r;
            } else if (name == u"nz" || (name == u"isnull" && args.size() == 2)) {
                // ISNULL with two arguments means the same as NZ, a value and its substitute. With
                // one argument it does not come here and stays as written.
                requireArgs(name, args, 2);
                with = call(QStringLiteral("COALESCE"), args);
            } else if (name == u"len") {
                with = call(QStringLiteral("length"), args);
            } else if (name == u"mid") {
                with = call(QStringLiteral("substr"), args);
            } else if (name == u"left") {
                requireArgs(name, args, 2);
                // LEFT(Name, 3) becomes substr(Name, 1, 3), since positions start at 1.
                with = call(QStringLiteral("substr"),
                            {args[0], Tokens{{TokenKind::Number, QStringLiteral("1")}}, args[1]});
            } else if (name == u"instr" && m_pg) {
                // strpos takes the text first and the part to find second, as a two-argument instr
                // does, so the arguments keep their order. For SQLite neither instr nor ucase and
                // lcase are changed.
                with = call(QStringLiteral("strpos"), args);
            } else if ((name == u"ucase" || name == u"lcase") && m_pg) {
                with = call(name == u"ucase" ? QStringLiteral("upper") : QStringLiteral("lower"), args);
            } else if (name == u"convert") {
                with = convert(args);
            } else if (unsupportedFunctions().contains(name)) {
                throw DbError(QStringLiteral("Unsupported function %1 in SQL text").arg(m_t[i].text));
            }
            if (!with)
                continue;
            // Puts the new tokens in place of i to end. Stepping back from index 0 wraps to the
            // largest value, and the loop's ++i brings it to 0 again. The repeated look comes to
            // an end because the words written here, such as CASE, COALESCE and substr, are not
            // rewritten themselves.
            Tokens next(m_t.begin(), m_t.begin() + std::ptrdiff_t(i));
            append(next, *with);
            next.insert(next.end(), m_t.begin() + std::ptrdiff_t(end) + 1, m_t.end());
            m_t = std::move(next);
            --i; // look at the replacement again: its arguments may hold more calls
        }
    }

    static void requireArgs(const QString &name, const std::vector<Tokens> &args, std::size_t count)
    {
        if (args.size() != count)
            throw DbError(QStringLiteral("%1 needs %2 arguments").arg(name).arg(count));
    }

    static Tokens call(const QString &name, const std::vector<Tokens> &args)
    {
        Tokens r{word(name), symbol(QStringLiteral("("))};
        for (std::size_t a = 0; a < args.size(); ++a) {
            if (a)
                r.insert(r.end(), {symbol(QStringLiteral(",")), space()});
            append(r, args[a]);
        }
        r.push_back(symbol(QStringLiteral(")")));
        return r;
    }

    // CONVERT(type, x[, style]): style 104 is dd.mm.yyyy, no style plain text.
    Tokens convert(const std::vector<Tokens> &args) const
    {
        if (args.size() < 2 || args.size() > 3)
            throw DbError(QStringLiteral("CONVERT needs 2 or 3 arguments"));
        // With a style, the type in the first argument plays no part. CONVERT(varchar, OrderDate,
        // 104) becomes to_char(OrderDate, 'DD.MM.YYYY') on PostgreSQL and strftime('%d.%m.%Y',
        // OrderDate) on SQLite, which take value and format in opposite order. Any other style is
        // an error.
        if (args.size() == 3) {
            if (joinTokens(args[2]).trimmed() != u"104")
                throw DbError(QStringLiteral("Unsupported CONVERT style %1").arg(joinTokens(args[2])));
            const Token format =
                stringLiteral(m_pg ? QStringLiteral("'DD.MM.YYYY'") : QStringLiteral("'%d.%m.%Y'"));
            return m_pg ? call(QStringLiteral("to_char"), {args[1], Tokens{format}})
                        : call(QStringLiteral("strftime"), {Tokens{format}, args[1]});
        }
        // PostgreSQL casts to the type as written, while SQLite gets TEXT whatever type was named.
        Tokens r{word(QStringLiteral("CAST")), symbol(QStringLiteral("("))};
        append(r, args[1]);
        r.insert(r.end(), {space(), word(QStringLiteral("AS")), space()});
        if (m_pg)
            append(r, args[0]);
        else
            r.push_back(word(QStringLiteral("TEXT")));
        r.push_back(symbol(QStringLiteral(")")));
        return r;
    }

    // "+" next to a string literal joins strings: the whole chain becomes "||".
    void concatenation()
    {
        // One + between two operands, with the token range they cover and whether it joins text.
        // The list is filled first and the operators are changed at the end, once the marks have
        // spread.
        struct Plus
        {
            std::size_t at, leftStart, rightEnd;
            bool text;
        };
        std::vector<Plus> pluses;
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            if (!m_t[i].isSymbol(u"+"))
                continue;
            const std::size_t left = prevSolid(m_t, i);
            const std::size_t right = nextSolid(m_t, i + 1);
            // A sign, as in = +5, has no operand before it and is passed over.
            if (left == std::string::npos || right >= m_t.size() || !endsOperand(m_t[left]))
                continue;
            const std::size_t leftStart = operandStart(m_t, left);
            const std::size_t rightEnd = operandEnd(m_t, right);
            // Only an operand that is a single String token decides. In Left(Code, 1) + Rest there
            // is none, so the + stays arithmetic unless a linked neighbour joins text.
            const bool text = (leftStart == left && m_t[left].is(TokenKind::String)) ||
                              (rightEnd == right && m_t[right].is(TokenKind::String));
            pluses.push_back({i, leftStart, rightEnd, text});
        }
        // Spread "text" along chains: a + whose left operand is the previous one's right operand.
        bool changed = true;
        // In First + Last + '!' only the second + is marked at first. The two are linked, as the
        // token after the operand Last is the second +, so both become ||. Repeating carries the
        // mark along longer chains in both directions, and since marks are only added, the loop
        // ends.
        while (changed) {
            changed = false;
            for (std::size_t k = 0; k + 1 < pluses.size(); ++k) {
                Plus &a = pluses[k];
                Plus &b = pluses[k + 1];
                const bool linked = nextSolid(m_t, a.rightEnd + 1) == b.at;
                if (linked && a.text != b.text) {
                    a.text = b.text = true;
                    changed = true;
                }
            }
        }
        for (const Plus &p : pluses) {
            if (p.text)
                m_t[p.at].text = QStringLiteral("||");
        }
    }

    // LIKE: Jet [c] escapes, PostgreSQL case-insensitivity and its default backslash escape.
    void likes()
    {
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            if (!m_t[i].isWord(u"LIKE"))
                continue;
            std::size_t first = nextSolid(m_t, i + 1);
            if (first >= m_t.size())
                throw DbError(QStringLiteral("LIKE without a pattern in SQL text"));
            // A pattern may be put together from parts, as in LIKE '%' || Name || '%'. It is
            // followed to its last operand because ESCAPE has to stand behind the whole pattern.
            std::size_t last = operandEnd(m_t, first);
            for (;;) {
                const std::size_t op = nextSolid(m_t, last + 1);
                if (op >= m_t.size() || !(m_t[op].isSymbol(u"||") || m_t[op].isSymbol(u"+")))
                    break;
                const std::size_t more = nextSolid(m_t, op + 1);
                if (more >= m_t.size())
                    break;
                last = operandEnd(m_t, more);
            }
            const std::size_t after = nextSolid(m_t, last + 1);
            // An ESCAPE already in the text is kept: the pattern then stays as written, and just
            // the change to ILIKE is made for PostgreSQL.
            const bool hasEscape = after < m_t.size() && m_t[after].isWord(u"ESCAPE");
            if (m_pg)
                m_t[i].text = QStringLiteral("ILIKE");
            if (hasEscape)
                continue;
            QString escapeText;
            // Only a pattern made of one literal can be rewritten here. A parameter or a pattern
            // joined from parts keeps its text.
            if (first == last && m_t[first].is(TokenKind::String) && needsEscape(m_t[first].text)) {
                m_t[first].text = jetEscapes(m_t[first].text);
                escapeText = QStringLiteral("'\\'");
            } else if (m_pg) {
                escapeText = QStringLiteral("''");
            } else {
                continue;
            }
            m_t.insert(m_t.begin() + std::ptrdiff_t(last) + 1,
                       {space(), word(QStringLiteral("ESCAPE")), space(), stringLiteral(escapeText)});
        }
    }

    static bool needsEscape(const QString &literal)
    {
        // Matches one character in brackets, such as [%] or [_], but not a range like [a-z], which
        // holds more than one.
        static const QRegularExpression jet(QStringLiteral("\\[[^\\]]\\]"));
        return literal.contains(u'\\') || jet.match(literal).hasMatch();
    }

    // '50[%]%' becomes '50\%%', an escaped percent sign followed by the wildcard. Backslashes
    // already present are doubled, since the added ESCAPE gives them a meaning. After a bracket
    // group, i jumps over the character and the "]" just dealt with.
    static QString jetEscapes(const QString &literal)
    {
        QString out;
        for (int i = 0; i < literal.size(); ++i) {
            const QChar c = literal[i];
            if (c == u'\\') {
                out += QStringLiteral("\\\\");
            } else if (c == u'[' && i + 2 < literal.size() && literal[i + 2] == u']' &&
                       literal[i + 1] != u']') {
                out += u'\\';
                out += literal[i + 1];
                i += 2;
            } else {
                out += c;
            }
        }
        return out;
    }

    // SELECT TOP n ... => SELECT ... LIMIT n, within the SELECT's own parentheses.
    void tops()
    {
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            if (!m_t[i].isWord(u"SELECT"))
                continue;
            std::size_t k = nextSolid(m_t, i + 1);
            if (k < m_t.size() && (m_t[k].isWord(u"DISTINCT") || m_t[k].isWord(u"ALL")))
                k = nextSolid(m_t, k + 1);
            if (k >= m_t.size() || !m_t[k].isWord(u"TOP"))
                continue;
            const std::size_t num = nextSolid(m_t, k + 1);
            if (num >= m_t.size() || m_t[num].kind != TokenKind::Number)
                throw DbError(QStringLiteral("TOP without a row count in SQL text"));
            const QString count = m_t[num].text;
            // The blanks after the count go as well, so SELECT TOP 5 Name leaves SELECT Name with
            // the one gap that stood before TOP.
            std::size_t eraseEnd = num + 1;
            while (eraseEnd < m_t.size() && m_t[eraseEnd].isBlank())
                ++eraseEnd;
            m_t.erase(m_t.begin() + std::ptrdiff_t(k), m_t.begin() + std::ptrdiff_t(eraseEnd));
            int depth = 0;
            // Searches from where TOP stood for the ")" that closes a sub-query, a semicolon at
            // this level or the end of the text. (SELECT TOP 1 Id FROM Person) thus becomes
            // (SELECT Id FROM Person LIMIT 1), with the limit inside.
            std::size_t end = k;
            for (; end < m_t.size(); ++end) {
                if (m_t[end].isSymbol(u"("))
                    ++depth;
                else if (m_t[end].isSymbol(u")") && --depth < 0)
                    break;
                else if (depth == 0 && m_t[end].isSymbol(u";"))
                    break;
            }
            while (end > k && m_t[end - 1].isBlank())
                --end;
            m_t.insert(m_t.begin() + std::ptrdiff_t(end),
                       {space(), word(QStringLiteral("LIMIT")), space(), {TokenKind::Number, count}});
        }
    }

    // ORDER BY keys: NULLs sort first ascending and last descending on both engines, and a
    // compound select is ordered by output names.
    void orderBys()
    {
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            if (!m_t[i].isWord(u"ORDER"))
                continue;
            const std::size_t by = nextSolid(m_t, i + 1);
            if (by >= m_t.size() || !m_t[by].isWord(u"BY"))
                continue;
            const bool compound = compoundBefore(i);
            // Collect key ranges up to the clause end.
            std::vector<std::pair<std::size_t, std::size_t>> keys;
            std::size_t start = by + 1;
            int depth = 0;
            std::size_t j = start;
            for (; j < m_t.size(); ++j) {
                const Token &t = m_t[j];
                // Commas inside a call do not divide keys. A ")" that takes the depth below zero
                // closes the sub-query or window the clause stands in, and with it the last key.
                if (t.isSymbol(u"("))
                    ++depth;
                else if (t.isSymbol(u")") && --depth < 0)
                    break;
                if (depth != 0)
                    continue;
                if (t.isSymbol(u";") || t.isWord(u"LIMIT") || t.isWord(u"OFFSET") || t.isWord(u"UNION"))
                    break;
                if (t.isSymbol(u",")) {
                    keys.emplace_back(start, j);
                    start = j + 1;
                }
            }
            keys.emplace_back(start, j);
            // Rewrite from the last key backwards so earlier indexes stay valid.
            for (auto k = keys.rbegin(); k != keys.rend(); ++k)
                rewriteKey(k->first, k->second, compound);
        }
    }

    bool compoundBefore(std::size_t order) const
    {
        // Walks back from the ORDER and passes over closed parentheses. A "(" left open on the way
        // is where the sub-query begins, and a UNION outside it does not count.
        int depth = 0;
        for (std::size_t i = order; i-- > 0;) {
            if (m_t[i].isSymbol(u")"))
                ++depth;
            else if (m_t[i].isSymbol(u"(") && --depth < 0)
                return false;
            else if (depth == 0 && m_t[i].isWord(u"UNION"))
                return true;
        }
        return false;
    }

    void rewriteKey(std::size_t from, std::size_t to, bool compound)
    {
        std::size_t first = nextSolid(m_t, from);
        std::size_t last = prevSolid(m_t, to);
        if (first >= to || last == std::string::npos || last < first)
            return;
        // A key that states its own null order is left as it is.
        for (std::size_t i = first; i <= last; ++i) {
            if (m_t[i].isWord(u"NULLS"))
                return;
        }
        // PostgreSQL by default sorts nulls last when ascending and SQLite sorts them first, so
        // the order is written out: Name becomes Name NULLS FIRST, and Name DESC becomes Name DESC
        // NULLS LAST. The words go behind the key, so first still points at its start.
        const bool desc = m_t[last].isWord(u"DESC");
        m_t.insert(m_t.begin() + std::ptrdiff_t(last) + 1,
                   {space(), word(QStringLiteral("NULLS")), space(),
                    word(desc ? QStringLiteral("LAST") : QStringLiteral("FIRST"))});
        // table.column => column
        if (compound && last >= first + 2 && m_t[first].kind == TokenKind::Word &&
            m_t[first + 1].isSymbol(u".") && m_t[first + 2].kind == TokenKind::Word &&
            (first + 2 == last || (nextSolid(m_t, first + 3) == last && (desc || m_t[last].isWord(u"ASC")))))
            m_t.erase(m_t.begin() + std::ptrdiff_t(first), m_t.begin() + std::ptrdiff_t(first) + 2);
    }

    // Every use of a case-insensitive column that a collated column would have compared by its
    // collation asks for CRMCI: an operand of a comparison, IN, BETWEEN or CASE, an ORDER BY or
    // GROUP BY key, the argument of min, max and count, and a result column, whose collation
    // DISTINCT, UNION and ordering by position or by alias take. A column inside another call or
    // joined by an operator stays plain text, as it was. A bare result column keeps its name
    // through an alias, an expression its text. Names that are no expression stay as they are:
    // insert and USING column lists, SET targets, aliases, CTE names and column lists.
    void collations()
    {
        const std::size_t verb = nextSolid(m_t, 0);
        if (verb >= m_t.size() || m_t[verb].kind != TokenKind::Word)
            return;
        const Token &first = m_t[verb];
        // In other statements, such as CREATE TABLE, a column name is a declaration and not a
        // value, so they are left alone.
        if (!first.isWord(u"SELECT") && !first.isWord(u"WITH") && !first.isWord(u"INSERT") &&
            !first.isWord(u"REPLACE") && !first.isWord(u"UPDATE") && !first.isWord(u"DELETE") &&
            !first.isWord(u"VALUES"))
            return;
        // Only the words naming a case-insensitive column need a closer look.
        m_lower.assign(m_t.size(), QString());
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            if (m_t[i].kind != TokenKind::Word)
                continue;
            m_lower[i] = m_t[i].text.toLower();
            if (m_ci->contains(m_lower[i]))
                candidates.push_back(i);
        }
        if (candidates.empty())
            return;
        // These lists are filled only once a candidate exists. m_lower and m_enclosing have to be
        // complete before resultColumns() runs, as its helpers read both for tokens ahead of and
        // behind the SELECT.
        m_suffix.assign(m_t.size(), QString());
        m_bare.assign(m_t.size(), 0);
        m_expressionItems.clear();
        m_enclosing.assign(m_t.size(), std::string::npos);
        std::vector<std::size_t> open;
        // A ")" is taken off before its own entry is written and a "(" is put on after it, so both
        // carry the index of the group around them. In max(Name) outside other parentheses, the
        // entry for Name is the index of "(", and those of the two parentheses are npos.
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            if (m_t[i].isSymbol(u")") && !open.empty())
                open.pop_back();
            m_enclosing[i] = open.empty() ? std::string::npos : open.back();
            if (m_t[i].isSymbol(u"("))
                open.push_back(i);
        }
        // Result columns go first: they mark the bare ones in m_bare, which the loop over the
        // candidates skips, so none gets a second COLLATE.
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            if (m_t[i].isWord(u"SELECT"))
                resultColumns(i);
        }
        for (const std::size_t i : candidates) {
            if (!m_bare[i] && isReference(i) && !isName(i))
                m_suffix[i] = QStringLiteral(" COLLATE CRMCI");
        }
        // A COLLATE inside an expression would also change the name of its result column.
        // max(Name) therefore becomes max(Name COLLATE CRMCI) AS "max(Name)", the alias being the
        // text before the change. A * is among these items too, but holds no collated word and
        // gets no alias.
        for (const auto &[from, to] : m_expressionItems) {
            bool collated = false;
            for (std::size_t k = from; k <= to && !collated; ++k)
                collated = !m_suffix[k].isEmpty();
            if (!collated)
                continue;
            Tokens item(m_t.begin() + std::ptrdiff_t(from), m_t.begin() + std::ptrdiff_t(to) + 1);
            m_suffix[to] +=
                QStringLiteral(" AS \"") + joinTokens(item).replace(u'"', QStringLiteral("\"\"")) + u'"';
        }
        // The suffixes are woven in at the very end, so the indexes used above stay valid. Each
        // goes in as one Word token with its blanks inside, which is enough because only the
        // parameter list and the joining follow.
        Tokens out;
        out.reserve(m_t.size() + candidates.size());
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            out.push_back(std::move(m_t[i]));
            if (!m_suffix[i].isEmpty())
                out.push_back(word(m_suffix[i]));
        }
        m_t = std::move(out);
    }

    // Whether the column word at i stands where a name and no value is written: an alias, an insert,
    // USING or ON CONFLICT column list, a SET target, a named sub-query or its column list.
    bool isName(std::size_t i) const
    {
        const std::size_t before = prevSolid(m_t, i);
        const std::size_t next = nextSolid(m_t, i + 1);
        if (before != std::string::npos && m_t[before].isWord(u"AS"))
            return true;
        // In WITH Name AS (SELECT ...) the word names a sub-query. In Name AS n no "(" follows the
        // AS, and the checks go on.
        if (next < m_t.size() && m_t[next].isWord(u"AS")) {
            const std::size_t body = nextSolid(m_t, next + 1);
            if (body < m_t.size() && m_t[body].isSymbol(u"("))
                return true; // WITH name AS (...)
        }
        const std::size_t paren = m_enclosing[i];
        if (paren != std::string::npos) {
            const std::size_t owner = prevSolid(m_t, paren);
            if (owner != std::string::npos && m_t[owner].kind == TokenKind::Word) {
                if (m_t[owner].isWord(u"USING") || m_t[owner].isWord(u"CONFLICT"))
                    return true;
                // The table may carry a schema name, as in INSERT INTO main.Person (Name). The two
                // extra tokens are stepped over so that INTO is found before them.
                std::size_t table = owner;
                if (table >= 2 && m_t[table - 1].isSymbol(u".") && m_t[table - 2].kind == TokenKind::Word)
                    table -= 2;
                const std::size_t into = prevSolid(m_t, table);
                if (into != std::string::npos && m_t[into].isWord(u"INTO"))
                    return true; // INSERT INTO table (columns)
                // In max(Name) AS Top a plain word follows the AS, so this is no list of names; a
                // column list of WITH has another "(" there.
                const std::size_t as = nextSolid(m_t, matchingClose(m_t, paren) + 1);
                const std::size_t body = as < m_t.size() ? nextSolid(m_t, as + 1) : as;
                if (as < m_t.size() && m_t[as].isWord(u"AS") && body < m_t.size() && m_t[body].isSymbol(u"("))
                    return true; // WITH name (columns) AS (...)
            }
        }
        // SET a = x, b = y: a target stands after SET or after a comma of the SET clause.
        if (next >= m_t.size() || !m_t[next].isSymbol(u"=") || before == std::string::npos)
            return false;
        if (m_t[before].isWord(u"SET"))
            return true;
        if (!m_t[before].isSymbol(u","))
            return false;
        // For b in UPDATE T SET a = 1, b = 2 the walk back meets SET first, so b is a target. In
        // SELECT a, b = 2 it meets SELECT first, so b is compared and may get its collation.
        // Closed parentheses are skipped, and an open one ends the search.
        int depth = 0;
        for (std::size_t k = before; k-- > 0;) {
            const Token &t = m_t[k];
            if (t.isSymbol(u")"))
                ++depth;
            else if (t.isSymbol(u"(") && --depth < 0)
                return false;
            else if (depth == 0 && t.kind == TokenKind::Word &&
                     (t.isWord(u"SET") || t.isWord(u"SELECT") || t.isWord(u"WHERE") || t.isWord(u"ON") ||
                      t.isWord(u"VALUES") || t.isWord(u"BY") || t.isWord(u"RETURNING")))
                return t.isWord(u"SET");
        }
        return false;
    }

    // The result columns of the SELECT at index select.
    // Whether the collation of the select's result columns matters: DISTINCT, a compound, a
    // sub-query (its columns are compared outside), or a key that names a result column by its
    // position or by a name that is not a case-insensitive column's own (an alias). Without it the
    // columns keep their declared types.
    bool resultsCompared(std::size_t select) const
    {
        const std::size_t k = nextSolid(m_t, select + 1);
        if (m_enclosing[select] != std::string::npos || (k < m_t.size() && m_t[k].isWord(u"DISTINCT")))
            return true;
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            if (m_enclosing[i] == m_enclosing[select] &&
                (m_t[i].isWord(u"UNION") || m_t[i].isWord(u"INTERSECT") || m_t[i].isWord(u"EXCEPT")))
                return true;
        }
        bool keys = false; // inside ORDER BY or GROUP BY of this select
        for (std::size_t i = select + 1; i < m_t.size(); ++i) {
            if (m_enclosing[i] != m_enclosing[select])
                continue; // inside parentheses
            const Token &t = m_t[i];
            // HAVING may use a result column by its alias, so it counts without a closer look.
            if (t.isWord(u"HAVING"))
                return true;
            if (t.isWord(u"BY")) {
                // GROUP BY and ORDER BY share this flag. The BY of a PARTITION inside OVER (...)
                // is not seen here, since it stands in parentheses.
                keys = true;
                continue;
            }
            if (t.isWord(u"LIMIT") || t.isWord(u"WINDOW") || t.isSymbol(u";"))
                keys = false;
            if (!keys)
                continue;
            const std::size_t before = prevSolid(m_t, i);
            // The SELECT itself lies before i, so prevSolid() finds a token and the index is
            // valid.
            const bool startsKey = m_t[before].isWord(u"BY") || m_t[before].isSymbol(u",");
            if (!startsKey)
                continue;
            if (t.kind == TokenKind::Number)
                return true;
            const std::size_t next = nextSolid(m_t, i + 1);
            // An unqualified word may be an alias, and the text alone cannot tell it from a plain
            // column, so both count. ORDER BY Id makes the result columns collated, while ORDER BY
            // t.Id or ORDER BY Name, with Name case-insensitive, does not.
            const bool named = next >= m_t.size() || !(m_t[next].isSymbol(u".") || m_t[next].isSymbol(u"("));
            if (t.kind == TokenKind::Word && named && !m_ci->contains(m_lower[i]))
                return true;
        }
        return false;
    }

    void resultColumns(std::size_t select)
    {
        // Set before the items are read, as resultColumn() takes the answer from this field. Each
        // SELECT overwrites it.
        m_collateResults = resultsCompared(select);
        std::size_t k = nextSolid(m_t, select + 1);
        if (k < m_t.size() && (m_t[k].isWord(u"DISTINCT") || m_t[k].isWord(u"ALL")))
            k = nextSolid(m_t, k + 1);
        int depth = 0;
        std::size_t start = k;
        std::size_t j = k;
        for (; j < m_t.size(); ++j) {
            const Token &t = m_t[j];
            if (t.isSymbol(u"(")) {
                ++depth;
            } else if (t.isSymbol(u")")) {
                // A ")" at depth 0 closes the sub-query this SELECT belongs to. A SELECT deeper
                // inside an item is passed over here and gets a call of its own.
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0) {
                if (t.isSymbol(u";") || t.isWord(u"FROM") || t.isWord(u"WHERE") || t.isWord(u"GROUP") ||
                    t.isWord(u"HAVING") || t.isWord(u"ORDER") || t.isWord(u"LIMIT") || t.isWord(u"UNION") ||
                    t.isWord(u"INTERSECT") || t.isWord(u"EXCEPT") || t.isWord(u"WINDOW"))
                    break;
                if (t.isSymbol(u",")) {
                    resultColumn(start, j);
                    start = j + 1;
                }
            }
        }
        resultColumn(start, j);
    }

    // END is reserved yet closes a CASE, so in CASE ... END Kind the last word is an alias. In NOT
    // Name the word before Name ends no operand, so Name is a value.
    static bool endsOperandBeforeAlias(const Token &t)
    {
        if (t.kind == TokenKind::Word)
            return t.isWord(u"END") || !isReservedWord(t.text.toLower());
        return t.kind == TokenKind::Number || t.kind == TokenKind::String || t.kind == TokenKind::Param ||
               t.isSymbol(u")");
    }

    // One result column in [from, to).
    void resultColumn(std::size_t from, std::size_t to)
    {
        const std::size_t first = nextSolid(m_t, from);
        const std::size_t last = prevSolid(m_t, to);
        if (first >= to || last == std::string::npos || last < first)
            return;
        std::size_t exprLast = last;
        bool aliased = false;
        // An alias needs a value before it, hence last > first. exprLast moves back to the end of
        // that value: it points at Name both for Name AS n and for Name n.
        if (m_t[last].kind == TokenKind::Word && last > first) {
            const std::size_t before = prevSolid(m_t, last);
            if (m_t[before].isWord(u"AS")) {
                aliased = true;
                exprLast = prevSolid(m_t, before);
            } else if (!isReservedWord(m_lower[last]) && endsOperandBeforeAlias(m_t[before])) {
                aliased = true;
                exprLast = before;
            }
        }
        if (exprLast == std::string::npos || exprLast < first)
            return;
        // For t.Name the walk back reaches t, the first token, so the column is bare. Len(Name)
        // ends in ")", which is no word, so it is an expression.
        std::size_t start = exprLast;
        while (m_t[start].kind == TokenKind::Word && start >= first + 2 && m_t[start - 1].isSymbol(u".") &&
               m_t[start - 2].kind == TokenKind::Word)
            start -= 2;
        const bool bare = start == first && m_t[exprLast].kind == TokenKind::Word;
        if (!bare) {
            // With an alias the name of the column is settled. Without one the range is kept until
            // collations() knows whether a word in it gets a collation.
            if (!aliased)
                m_expressionItems.emplace_back(first, exprLast);
            return;
        }
        if (!m_ci->contains(m_lower[exprLast]))
            return;
        // Marked even when the results are not compared, or collations() would add the COLLATE
        // after all and the column would lose its declared type.
        m_bare[exprLast] = 1;
        if (!m_collateResults)
            return;
        // SELECT DISTINCT t.Name becomes SELECT DISTINCT t.Name COLLATE CRMCI AS Name. With an
        // alias in the text, the COLLATE lands between column and alias and nothing more is added.
        m_suffix[exprLast] = QStringLiteral(" COLLATE CRMCI");
        if (!aliased)
            m_suffix[exprLast] += QStringLiteral(" AS ") + m_t[exprLast].text;
    }

    // A case-insensitive column named where an expression may stand.
    bool isReference(std::size_t i) const
    {
        const Token &t = m_t[i];
        if (t.kind != TokenKind::Word || !m_ci->contains(m_lower[i]))
            return false;
        const std::size_t next = nextSolid(m_t, i + 1);
        // A word before "(" is a function, one before a dot is a qualifier, and one before COLLATE
        // has its collation already.
        if (next < m_t.size() &&
            (m_t[next].isSymbol(u"(") || m_t[next].isSymbol(u".") || m_t[next].isWord(u"COLLATE")))
            return false;
        // Goes back to the start of a name like t.Name, because the token in front of the whole
        // name decides, not the dot inside it.
        std::size_t start = i;
        while (start >= 2 && m_t[start - 1].isSymbol(u".") && m_t[start - 2].kind == TokenKind::Word)
            start -= 2;
        if (start > 0 && m_t[start - 1].isSymbol(u"."))
            return false;
        const std::size_t before = prevSolid(m_t, start);
        if (before == std::string::npos)
            return false;
        const Token &p = m_t[before];
        if (isArithmetic(p) || (next < m_t.size() && isArithmetic(m_t[next])))
            return false;
        const std::size_t paren = m_enclosing[i];
        if (paren != std::string::npos) {
            // Len(Name) is a call and leaves Name plain, max(Name) compares its argument, and the
            // parentheses of IN (Name, 'x') belong to no call. Where a symbol stands in front,
            // they are a mere group.
            const std::size_t callee = prevSolid(m_t, paren);
            if (callee != std::string::npos && m_t[callee].kind == TokenKind::Word) {
                const QString &name = m_lower[callee];
                if (!opensParenthesesOfItsOwn(name) && !comparesItsArgument(name))
                    return false;
            }
        }
        // After a symbol such as =, a comma or "(" a value may begin, but a word after ")" is
        // taken for an alias. After a word opensExpression() decides: WHERE Name is a value, FROM
        // Name a table.
        if (p.kind == TokenKind::Symbol)
            return !p.isSymbol(u")");
        return p.kind == TokenKind::Word && opensExpression(m_lower[before]);
    }

    // ORDER BY table.column (or column of a select from one table) of a column with sort keys
    // => ORDER BY table.columnSortKey. Compound, DISTINCT and grouped selects keep their keys.
    void sortKeyOrders()
    {
        for (std::size_t i = 0; i < m_t.size(); ++i) {
            if (!m_t[i].isWord(u"ORDER"))
                continue;
            const std::size_t by = nextSolid(m_t, i + 1);
            if (by >= m_t.size() || !m_t[by].isWord(u"BY"))
                continue;
            if (compoundBefore(i)) {
                // The inserted tokens push this ORDER to the right; without the jump the loop
                // would meet it a second time.
                i += compoundSortKeys(i, by);
                continue;
            }
            // For an ORDER BY inside OVER (...) the search stops at the open parenthesis before it
            // meets a SELECT, so window orders stay as written.
            const std::size_t select = selectBefore(i);
            if (select == std::string::npos)
                continue;
            const std::size_t first = nextSolid(m_t, select + 1);
            if (first < m_t.size() && m_t[first].isWord(u"DISTINCT"))
                continue;
            const std::size_t from = clauseAtLevel(select, i, u"FROM");
            if (from == std::string::npos || clauseAtLevel(select, i, u"GROUP") != std::string::npos)
                continue;
            // Grouped selects have been turned away by now: in a GROUP BY list, fromTables() would
            // take the name after a comma for a table.
            const std::vector<std::pair<QString, QString>> tables = fromTables(from, i);
            int depth = 0;
            std::size_t start = by + 1;
            // Runs one step past the last token, because the end of the text closes the last key
            // too. orderByKey() changes the text of a token but not their number, so j and start
            // stay valid.
            for (std::size_t j = start;; ++j) {
                const bool end = j >= m_t.size();
                if (!end) {
                    const Token &t = m_t[j];
                    if (t.isSymbol(u"(")) {
                        ++depth;
                        continue;
                    }
                    // Only the ")" of a surrounding sub-query gets past this test, and it ends the
                    // clause.
                    if (t.isSymbol(u")")) {
                        if (--depth >= 0)
                            continue;
                    } else if (depth > 0 || (!t.isSymbol(u",") && !t.isSymbol(u";") && !t.isWord(u"LIMIT") &&
                                             !t.isWord(u"OFFSET"))) {
                        continue;
                    }
                }
                orderByKey(start, std::min(j, m_t.size()), tables, select, from);
                if (end || !m_t[j].isSymbol(u","))
                    break;
                start = j + 1;
            }
        }
    }

    // For c.Name AS Who, first is the token c, expressionLast is Name and last is Who, while name
    // holds "who", qualifier "c" and column "name". An expression leaves column empty, and
    // compoundKey() then gives up on the key.
    struct ResultItem
    {
        std::size_t first, expressionLast, last; // solid tokens
        QString name;              // the result column's name, lower case; empty for expressions
        QString qualifier, column; // of a bare column, lower case
    };

    // The result columns of the select, each item's extent and names.
    std::vector<ResultItem> resultItems(std::size_t select, std::size_t from) const
    {
        std::vector<ResultItem> items;
        std::size_t k = nextSolid(m_t, select + 1);
        if (k < from && (m_t[k].isWord(u"DISTINCT") || m_t[k].isWord(u"ALL")))
            k = nextSolid(m_t, k + 1);
        int depth = 0;
        std::size_t start = k;
        // Includes from itself, so that the FROM closes the last item the way a comma closes the
        // others.
        for (std::size_t j = k; j <= from; ++j) {
            if (j < from && m_t[j].isSymbol(u"("))
                ++depth;
            else if (j < from && m_t[j].isSymbol(u")"))
                --depth;
            if (j < from && (depth != 0 || !m_t[j].isSymbol(u",")))
                continue;
            const std::size_t first = nextSolid(m_t, start);
            const std::size_t last = prevSolid(m_t, j);
            start = j + 1;
            if (first >= j || last == std::string::npos || last < first)
                continue;
            ResultItem item{first, last, last, {}, {}, {}};
            QString alias;
            if (m_t[last].kind == TokenKind::Word && last > first) {
                const std::size_t before = prevSolid(m_t, last);
                if (m_t[before].isWord(u"AS") ||
                    (!isReservedWord(m_t[last].text.toLower()) && endsOperandBeforeAlias(m_t[before]))) {
                    alias = m_t[last].text.toLower();
                    item.expressionLast = m_t[before].isWord(u"AS") ? prevSolid(m_t, before) : before;
                }
            }
            const std::size_t e = item.expressionLast;
            // Name and t.Name count as bare columns. A longer path or any other shape leaves
            // column empty.
            if (e != std::string::npos && e >= first && m_t[e].kind == TokenKind::Word) {
                if (e == first) {
                    item.column = m_t[e].text.toLower();
                } else if (e == first + 2 && m_t[first + 1].isSymbol(u".") &&
                           m_t[first].kind == TokenKind::Word) {
                    item.qualifier = m_t[first].text.toLower();
                    item.column = m_t[e].text.toLower();
                }
            }
            // Without an alias the column goes by its own name, which is how ORDER BY Name finds
            // it.
            item.name = alias.isEmpty() ? item.column : alias;
            items.push_back(item);
        }
        return items;
    }

    // A UNION ALL ordered by a result column that every branch takes straight from a case-insensitive
    // column, at least one of them with sort keys: each branch also returns the keys (made on the
    // fly where the column has none), and the union is ordered by them. Returns the number of
    // tokens inserted before order.
    std::size_t compoundSortKeys(std::size_t order, std::size_t by)
    {
        std::vector<std::size_t> selects;
        int depth = 0;
        for (std::size_t i = order; i-- > 0;) {
            const Token &t = m_t[i];
            if (t.isSymbol(u")")) {
                ++depth;
            } else if (t.isSymbol(u"(")) {
                if (--depth < 0)
                    break;
            } else if (depth == 0) {
                if (t.isWord(u"SELECT")) {
                    // The walk goes backwards, so each SELECT is put in front: selects[0] is the
                    // first branch, the one whose names the whole union takes.
                    selects.insert(selects.begin(), i);
                } else if (t.isWord(u"INTERSECT") || t.isWord(u"EXCEPT")) {
                    return 0;
                } else if (t.isWord(u"UNION")) {
                    const std::size_t all = nextSolid(m_t, i + 1);
                    if (all >= m_t.size() || !m_t[all].isWord(u"ALL"))
                        return 0; // a key column would change which rows count as the same
                } else if (t.isWord(u"WITH")) {
                    // The SELECTs of the named queries stand in parentheses and have been skipped,
                    // so the list is complete here.
                    break;
                }
            }
        }
        if (selects.size() < 2)
            return 0;
        struct Branch
        {
            std::size_t from;
            std::vector<ResultItem> items;
            std::vector<std::pair<QString, QString>> tables;
        };
        std::vector<Branch> branches;
        for (std::size_t b = 0; b < selects.size(); ++b) {
            // A branch reaches up to the next SELECT, and so its range ends with UNION ALL.
            // fromTables() therefore knows union as no alias, or FROM Person UNION would give
            // Person that alias.
            const std::size_t end = b + 1 < selects.size() ? selects[b + 1] : order;
            const std::size_t from = clauseAtLevel(selects[b], end, u"FROM");
            const std::size_t distinct = nextSolid(m_t, selects[b] + 1);
            // The order of the tests matters: a FROM found behind the SELECT proves that distinct
            // is a valid index.
            if (from == std::string::npos || m_t[distinct].isWord(u"DISTINCT") ||
                clauseAtLevel(selects[b], end, u"GROUP") != std::string::npos)
                return 0;
            branches.push_back({from, resultItems(selects[b], from), fromTables(from, end)});
        }
        std::vector<std::pair<std::size_t, QString>> inserts; // before the token, the text
        for (std::size_t j = nextSolid(m_t, by + 1); j < m_t.size();) {
            // One key: a result column's name and its direction.
            const std::size_t name = j;
            std::size_t k = nextSolid(m_t, j + 1);
            // Direction and null order are stepped over and stay in the text, so they apply to the
            // sort key as they did to the name.
            while (k < m_t.size() &&
                   (m_t[k].isWord(u"ASC") || m_t[k].isWord(u"DESC") || m_t[k].isWord(u"NULLS") ||
                    m_t[k].isWord(u"FIRST") || m_t[k].isWord(u"LAST")))
                k = nextSolid(m_t, k + 1);
            const bool more = k < m_t.size() && m_t[k].isSymbol(u",");
            const bool ends = k >= m_t.size() || more || m_t[k].isSymbol(u";") || m_t[k].isSymbol(u")") ||
                              m_t[k].isWord(u"LIMIT") || m_t[k].isWord(u"OFFSET");
            if (!ends)
                break; // an expression: the rest is left as written
            if (m_t[name].kind == TokenKind::Word)
                compoundKey(name, branches, inserts);
            if (!more)
                break;
            j = nextSolid(m_t, k + 1);
        }
        // Inserting from the highest position down keeps the positions still to come valid.
        std::sort(inserts.begin(), inserts.end(),
                  [](const auto &a, const auto &b) { return a.first > b.first; });
        std::size_t inserted = 0;
        for (const auto &[at, text] : inserts) {
            const Tokens more = tokenize(text);
            m_t.insert(m_t.begin() + std::ptrdiff_t(at), more.begin(), more.end());
            // All insertions lie before the ORDER, so their total is the distance it has moved.
            inserted += more.size();
        }
        return inserted;
    }

    // Changes all branches or none: the keys are collected first, and the text is touched only
    // after the last branch has passed. If Person alone has sort keys, SELECT Name FROM Person
    // UNION ALL SELECT Name FROM Firm ORDER BY Name gets NameSortKey in the first branch and
    // crmci_key(Name) in the second, both AS NameSortKey, and is ordered by NameSortKey.
    template <class Branches>
    void compoundKey(std::size_t name, const Branches &branches,
                     std::vector<std::pair<std::size_t, QString>> &inserts)
    {
        const QString lower = m_t[name].text.toLower();
        const auto &firstItems = branches.front().items;
        // The size stands for "not found". When several result columns have the name, the first
        // one is taken.
        std::size_t position = firstItems.size();
        for (std::size_t p = 0; p < firstItems.size() && position == firstItems.size(); ++p) {
            if (firstItems[p].name == lower)
                position = p;
        }
        if (position == firstItems.size())
            return;
        QStringList keys;
        bool indexed = false;
        for (const auto &branch : branches) {
            // Columns of a union belong together by place, not by name, so the other branches are
            // read at the same position and may call theirs differently.
            if (position >= branch.items.size() || branch.items[position].column.isEmpty())
                return;
            const ResultItem &item = branch.items[position];
            QString table;
            for (const auto &[t, alias] : branch.tables) {
                // Without a qualifier the column can be placed only if the branch reads a single
                // table. An alias hides the table's own name: after FROM Person p, only p.Name
                // matches.
                if (item.qualifier.isEmpty()
                        ? branch.tables.size() == 1
                        : (alias == item.qualifier || (alias.isEmpty() && t == item.qualifier)))
                    table = t;
            }
            // The text keeps its qualifier, so c.Name leads to c.NameSortKey, but leaves out any
            // alias.
            const QString text = joinTokens(Tokens(m_t.begin() + std::ptrdiff_t(item.first),
                                                   m_t.begin() + std::ptrdiff_t(item.expressionLast) + 1));
            const auto columns = m_keys->constFind(table);
            if (!table.isEmpty() && columns != m_keys->cend() && columns->contains(item.column)) {
                keys << text + QStringLiteral("SortKey");
                indexed = true;
            } else if (m_ci && m_ci->contains(item.column))
                keys << QStringLiteral("crmci_key(%1)")
                            .arg(text); // a short list: its keys are made as it is read
            else
                return;
        }
        if (!indexed)
            return; // keys made for every row sort no faster than the collation
        const QString key = m_t[name].text + QStringLiteral("SortKey");
        for (std::size_t b = 0; b < branches.size(); ++b)
            inserts.emplace_back(branches[b].from,
                                 QStringLiteral(", %1 AS %2 ").arg(keys[qsizetype(b)], key));
        m_t[name].text = key;
    }

    // The SELECT that the clause at index at belongs to.
    std::size_t selectBefore(std::size_t at) const
    {
        // Closed sub-queries are passed over: in SELECT a, (SELECT b FROM U) FROM T ORDER BY a,
        // the outer SELECT is found. An open "(" ends the search.
        int depth = 0;
        for (std::size_t i = at; i-- > 0;) {
            if (m_t[i].isSymbol(u")"))
                ++depth;
            else if (m_t[i].isSymbol(u"(") && --depth < 0)
                return std::string::npos;
            else if (depth == 0 && m_t[i].isWord(u"SELECT"))
                return i;
        }
        return std::string::npos;
    }

    // The word at the select's own level between select and end, npos when there is none.
    std::size_t clauseAtLevel(std::size_t select, std::size_t end, QStringView word) const
    {
        // A FROM inside a sub-query among the result columns lies deeper and is not taken. The
        // first match is returned, and the token at end is not looked at.
        int depth = 0;
        for (std::size_t i = select + 1; i < end; ++i) {
            if (m_t[i].isSymbol(u"("))
                ++depth;
            else if (m_t[i].isSymbol(u")"))
                --depth;
            else if (depth == 0 && m_t[i].isWord(word))
                return i;
        }
        return std::string::npos;
    }

    // (table, alias) in lower case of each table the FROM clause names, also inside nested joins.
    std::vector<std::pair<QString, QString>> fromTables(std::size_t from, std::size_t end) const
    {
        // Words that may follow a table directly. Without the list, Person in FROM Person LEFT
        // JOIN Firm would get the alias left, and a key written Person.Name would no longer find
        // its table.
        static const QSet<QString> notAliases = {
            QStringLiteral("on"),     QStringLiteral("using"),   QStringLiteral("left"),
            QStringLiteral("right"),  QStringLiteral("full"),    QStringLiteral("inner"),
            QStringLiteral("outer"),  QStringLiteral("cross"),   QStringLiteral("natural"),
            QStringLiteral("join"),   QStringLiteral("where"),   QStringLiteral("group"),
            QStringLiteral("order"),  QStringLiteral("having"),  QStringLiteral("limit"),
            QStringLiteral("window"), QStringLiteral("indexed"), QStringLiteral("not"),
            QStringLiteral("union"),
        };
        std::vector<std::pair<QString, QString>> tables;
        // In FROM (A LEFT JOIN B ON (A.Id = B.Id)) LEFT JOIN C the first "(" follows FROM and
        // groups joins, while the one after ON does not, so the names in the condition are
        // ignored. The result names a, b and c, each with an empty alias.
        std::vector<bool> joins{true}; // whether each open parenthesis groups joins
        for (std::size_t i = from + 1; i < end; ++i) {
            const Token &t = m_t[i];
            if (t.isBlank())
                continue;
            const std::size_t before = prevSolid(m_t, i);
            const bool afterJoin =
                before != std::string::npos && (m_t[before].isWord(u"FROM") || m_t[before].isWord(u"JOIN") ||
                                                m_t[before].isSymbol(u",") || m_t[before].isSymbol(u"("));
            if (t.isSymbol(u"(")) {
                const std::size_t next = nextSolid(m_t, i + 1);
                // A sub-query pushes false, so its tables are not mistaken for tables of this
                // select; groups nested inside it inherit the false.
                joins.push_back(joins.back() && afterJoin && next < m_t.size() &&
                                !m_t[next].isWord(u"SELECT"));
            } else if (t.isSymbol(u")")) {
                // The entry left over is the level of the clause itself, so this ")" closes the
                // sub-query around it and the list is complete.
                if (joins.size() == 1)
                    break;
                joins.pop_back();
            } else if (joins.back() && t.kind == TokenKind::Word && afterJoin) {
                std::size_t alias = nextSolid(m_t, i + 1);
                if (alias < m_t.size() && m_t[alias].isWord(u"AS"))
                    alias = nextSolid(m_t, alias + 1);
                const bool named = alias < m_t.size() && m_t[alias].kind == TokenKind::Word &&
                                   !notAliases.contains(m_t[alias].text.toLower());
                tables.emplace_back(t.text.toLower(), named ? m_t[alias].text.toLower() : QString());
            }
        }
        return tables;
    }

    // Renames a key's column in place: with FROM Person p and a sort key for name, p.Name DESC
    // becomes p.NameSortKey DESC. The key stays as written when it is an expression, when its
    // table is not clear or when that table has no sort key for the column.
    void orderByKey(std::size_t from, std::size_t to, const std::vector<std::pair<QString, QString>> &tables,
                    std::size_t select, std::size_t fromClause)
    {
        const std::size_t first = nextSolid(m_t, from);
        if (first >= to || m_t[first].kind != TokenKind::Word)
            return;
        std::size_t column = first;
        QString qualifier;
        if (first + 2 < to && m_t[first + 1].isSymbol(u".") && m_t[first + 2].kind == TokenKind::Word) {
            qualifier = m_t[first].text.toLower();
            column = first + 2;
        }
        // Only ASC, DESC and NULLS FIRST/LAST may follow the column.
        for (std::size_t k = nextSolid(m_t, column + 1); k < to; k = nextSolid(m_t, k + 1)) {
            // Len(Name) and Name COLLATE NOCASE end here and stay as written.
            if (!m_t[k].isWord(u"ASC") && !m_t[k].isWord(u"DESC") && !m_t[k].isWord(u"NULLS") &&
                !m_t[k].isWord(u"FIRST") && !m_t[k].isWord(u"LAST"))
                return;
        }
        const QString name = m_t[column].text.toLower();
        QString table;
        // An unqualified name needs a single table and no result column of the same name that
        // means something else. In SELECT Left(Name, 1) AS Name FROM Person ORDER BY Name the
        // order is by the shortened text, so the key is kept.
        if (!qualifier.isEmpty()) {
            for (const auto &[t, alias] : tables) {
                if (alias == qualifier || (alias.isEmpty() && t == qualifier))
                    table = t;
            }
        } else if (tables.size() == 1 && !isResultAlias(select, fromClause, name)) {
            table = tables.front().first;
        }
        const auto keys = m_keys->constFind(table);
        if (table.isEmpty() || keys == m_keys->cend() || !keys->contains(name))
            return;
        m_t[column].text += QStringLiteral("SortKey");
    }

    // Whether a result column of the select is named like the column but stands for another value.
    bool isResultAlias(std::size_t select, std::size_t from, const QString &lowerName) const
    {
        int depth = 0;
        for (std::size_t i = select + 1; i < from; ++i) {
            if (m_t[i].isSymbol(u"("))
                ++depth;
            else if (m_t[i].isSymbol(u")"))
                --depth;
            if (depth != 0 || m_t[i].kind != TokenKind::Word || m_t[i].text.toLower() != lowerName)
                continue;
            // The SELECT lies before i, so there is a token to look at. An operand behind an
            // operator, as in a + Name, also gives true, with the effect that the key keeps its
            // text.
            const Token &p = m_t[prevSolid(m_t, i)];
            if (p.isWord(u"AS"))
                return true;
            if (!p.isSymbol(u".") && !p.isSymbol(u",") && !p.isWord(u"SELECT") && !p.isWord(u"DISTINCT") &&
                !p.isWord(u"ALL"))
                return true; // named without AS
        }
        return false;
    }

public:
    // Meaningful after run(): true once DATE(), NOW() or GETDATE() has been replaced by a literal.
    bool usedClock() const { return m_usedClock; }

private:
    bool m_pg;
    QDateTime m_now;
    bool m_usedClock = false;
    // Lower-case names of the columns compared without regard to case; not owned.
    const QSet<QString> *m_ci;
    // Leads from a lower-case table name to the lower-case columns that have a sort key; not
    // owned.
    const SqlDialect::SortKeys *m_keys;
    Tokens m_t;
    std::vector<char> m_bare; // bare result columns, collated with their alias already
    // Text to write behind the token of the same index; empty where nothing is added.
    std::vector<QString> m_suffix;
    // First and last token, both included, of each result expression without an alias.
    std::vector<std::pair<std::size_t, std::size_t>> m_expressionItems;
    std::vector<std::size_t> m_enclosing; // the "(" each token stands inside
    std::vector<QString> m_lower;         // each word in lower case
    bool m_collateResults = false;        // of the select whose result columns are being read
};

} // namespace

// Both sets start out empty but not null, so texts are translated without sort keys and collations
// until the setters bring names.
SqlDialect::SqlDialect(Engine engine, Clock clock)
    : m_engine(engine), m_caseInsensitive(std::make_shared<const QSet<QString>>()),
      m_sortKeys(std::make_shared<const SortKeys>())
{
    setClock(std::move(clock));
}

void SqlDialect::setClock(Clock clock)
{
    // An empty clock falls back to the system time, so m_clock is called without a check. The
    // cache can stay as it is, because no text with a time filled in is stored there.
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
}

QDateTime SqlDialect::now() const
{
    return m_clock();
}

QString SqlDialect::dateTimeLiteral(const QDateTime &value) const
{
    const QString text = u'\'' + canonicalDateTime(value) + u'\'';
    return m_engine == Engine::PostgreSQL ? QStringLiteral("TIMESTAMP ") + text : text;
}

TranslatedSql SqlDialect::translate(const QString &sql) const
{
    {
        // The lock covers the lookup and the copying of a hit, not the rewriting below. Two
        // threads may therefore translate the same text at once, and the later insert replaces the
        // earlier one.
        const std::lock_guard lock(m_cacheMutex);
        const auto cached = m_cache.constFind(sql);
        if (cached != m_cache.cend())
            return *cached;
    }
    Rewriter rewriter(m_engine, m_clock(), m_caseInsensitive.get(), m_sortKeys.get());
    TranslatedSql out = rewriter.run(sql);
    // A text with today's date in it is translated anew each time.
    if (!rewriter.usedClock()) {
        const std::lock_guard lock(m_cacheMutex);
        // At 512 texts the whole cache is emptied, without regard to which were used last; later
        // calls fill it again.
        if (m_cache.size() >= 512)
            m_cache.clear();
        m_cache.insert(sql, out);
    }
    return out;
}

// Both setters end with this call, because a cached text was rewritten with the names known at
// that time.
void SqlDialect::forget()
{
    const std::lock_guard lock(m_cacheMutex);
    m_cache.clear();
}

void SqlDialect::setSortKeys(SortKeys keys)
{
    // A new map takes the place of the old one, which is const and not edited. Table and column
    // names have to be in lower case, as the lookups use lower-case words.
    m_sortKeys = std::make_shared<const SortKeys>(std::move(keys));
    forget();
}

void SqlDialect::setCaseInsensitiveColumns(QSet<QString> lowerCaseNames)
{
    // The names are exchanged before the cache is emptied, so a text translated after this call is
    // rewritten with the new ones. An empty set switches the COLLATE pass off.
    m_caseInsensitive = std::make_shared<const QSet<QString>>(std::move(lowerCaseNames));
    forget();
}

} // namespace morvane::db
