/*
 * Cuts SQL text into tokens that together hold every character of the input, joins tokens back
 * into text, and splits scripts into statements. tokenize walks the text once and decides from the
 * current and the next character which kind of token starts there, so the order of its tests
 * matters. Quoted text goes through quotedEnd, and text that is never closed raises DbError.
 * splitStatements looks at tokens, not characters, so a semicolon inside a string, a comment or a
 * function body cannot end a statement.
 */
#include "SqlTokenizer.h"

#include "DbError.h"

namespace morvane::db {

namespace {

// "@" may start a word, which keeps @@identity in one token. "$" may only continue one, since at
// the start it can open a dollar-quoted body.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'@';
}
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'@';
}

// Index just past a literal that starts at i with the quote q and doubles it inside.
int quotedEnd(const QString &s, int i, QChar q, const char *what)
{
    const int n = int(s.size());
    // For 'it''s' with i = 0, the quote at 3 has another at 4, so both are skipped; the one at 6
    // stands alone and the result is 7.
    for (int j = i + 1; j < n; ++j) {
        if (s[j] == q) {
            if (j + 1 < n && s[j + 1] == q) {
                ++j;
                continue;
            }
            return j + 1;
        }
    }
    throw DbError(QStringLiteral("Unterminated %1 in SQL text").arg(QLatin1String(what)));
}

} // namespace

Tokens tokenize(const QString &s)
{
    Tokens out;
    const int n = int(s.size());
    int i = 0;
    auto push = [&](TokenKind k, int from, int to) { out.push_back({k, s.mid(from, to - from)}); };
    while (i < n) {
        const QChar c = s[i];
        // At the last character next is a null character, which matches none of the two-character
        // tests below.
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c.isSpace()) {
            int j = i + 1;
            while (j < n && s[j].isSpace())
                ++j;
            push(TokenKind::Space, i, j);
            i = j;
        } else if (c == u'-' && next == u'-') {
            int j = i + 2;
            // The line break stays outside the comment and goes into the Space token after it.
            while (j < n && s[j] != u'\n')
                ++j;
            push(TokenKind::Comment, i, j);
            i = j;
        } else if (c == u'/' && next == u'*') {
            const int end = int(s.indexOf(QStringLiteral("*/"), i + 2));
            if (end < 0)
                throw DbError(QStringLiteral("Unterminated comment in SQL text"));
            push(TokenKind::Comment, i, end + 2);
            i = end + 2;
        } else if (c == u'\'') {
            const int j = quotedEnd(s, i, c, "string");
            push(TokenKind::String, i, j);
            i = j;
        } else if (c == u'"') {
            const int j = quotedEnd(s, i, c, "quoted text");
            push(TokenKind::QuotedString, i, j);
            i = j;
        } else if (c == u'[') {
            const int end = int(s.indexOf(u']', i + 1));
            if (end < 0)
                throw DbError(QStringLiteral("Unterminated [name] in SQL text"));
            push(TokenKind::Bracketed, i, end + 1);
            i = end + 1;
        } else if (c == u'#') {
            // A "#" with no partner on the same line becomes a plain symbol, and scanning resumes
            // right behind it.
            int end = i + 1;
            while (end < n && s[end] != u'#' && s[end] != u'\n')
                ++end;
            if (end < n && s[end] == u'#') {
                push(TokenKind::Hash, i, end + 1);
                i = end + 1;
            } else {
                push(TokenKind::Symbol, i, i + 1);
                ++i;
            }
        } else if (c == u'$' && (next == u'$' || next.isLetter() || next == u'_')) {
            // The opening tag is $$ or $name$, and the body runs to the next identical tag,
            // whatever quotes or semicolons lie between. Without a complete tag the "$" is a
            // symbol by itself.
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_'))
                ++j;
            if (j < n && s[j] == u'$') {
                const QString tag = s.mid(i, j + 1 - i);
                const int end = int(s.indexOf(tag, j + 1));
                if (end < 0)
                    throw DbError(QStringLiteral("Unterminated %1 body in SQL text").arg(tag));
                push(TokenKind::Dollar, i, end + int(tag.size()));
                i = end + int(tag.size());
            } else {
                push(TokenKind::Symbol, i, i + 1);
                ++i;
            }
        } else if (c == u':' && (next.isLetter() || next == u'_') && (i == 0 || s[i - 1] != u':')) {
            // In a::text the first colon is followed by another colon, so it does not get here:
            // the pair becomes one symbol and text a word.
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_'))
                ++j;
            push(TokenKind::Param, i, j);
            i = j;
        } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
            int j = i;
            while (j < n && s[j].isDigit())
                ++j;
            if (j < n && s[j] == u'.') {
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                // The exponent is taken only if a digit follows: 1e+5 is one number, while 1em
                // gives the number 1 and the word em.
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    while (k < n && s[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            push(TokenKind::Number, i, j);
            i = j;
        } else if (isWordStart(c)) {
            int j = i + 1;
            while (j < n && isWordChar(s[j]))
                ++j;
            push(TokenKind::Word, i, j);
            i = j;
        } else {
            static const char16_t *twoChar[] = {u"<>", u"<=", u">=", u"!=", u"||", u"::"};
            int len = 1;
            for (const char16_t *op : twoChar) {
                if (c == QChar(op[0]) && next == QChar(op[1])) {
                    len = 2;
                    break;
                }
            }
            push(TokenKind::Symbol, i, i + len);
            i += len;
        }
    }
    return out;
}

QString joinTokens(const Tokens &tokens)
{
    // No separator is needed, because blanks and comments are tokens too.
    QString out;
    for (const Token &t : tokens)
        out += t.text;
    return out;
}

std::vector<QString> splitStatements(const QString &script)
{
    std::vector<QString> statements;
    const Tokens tokens = tokenize(script);
    QString current;
    bool trigger = false; // inside CREATE TRIGGER: only ";" after END ends it
    bool sawCreate = false;
    int words = 0;
    // Points into tokens, which must therefore stay unchanged during the loop.
    const Token *lastWord = nullptr;
    auto flush = [&]() {
        if (!current.trimmed().isEmpty())
            statements.push_back(current.trimmed());
        current.clear();
        trigger = sawCreate = false;
        words = 0;
        lastWord = nullptr;
    };
    for (const Token &t : tokens) {
        if (t.kind == TokenKind::Word) {
            ++words;
            // Looking at the first four words covers CREATE TEMP TRIGGER and CREATE OR REPLACE
            // TRIGGER, and ignores the word further on in other CREATE statements.
            if (words == 1 && t.isWord(u"CREATE"))
                sawCreate = true;
            else if (sawCreate && words <= 4 && t.isWord(u"TRIGGER"))
                trigger = true;
            lastWord = &t;
        }
        // The semicolon that ends a statement is left out of its text; those inside a trigger body
        // are kept.
        if (t.isSymbol(u";") && (!trigger || (lastWord && lastWord->isWord(u"END")))) {
            flush();
            continue;
        }
        // Blanks and comments ahead of a statement are dropped, those within it stay.
        if (current.isEmpty() && t.isBlank())
            continue;
        current += t.text;
    }
    // The last statement needs no semicolon.
    flush();
    return statements;
}

} // namespace morvane::db
