#pragma once

#include <QString>

#include <vector>

namespace morvane::db {

enum class TokenKind {
    Space,        // blanks and line breaks
    Comment,      // -- line or /* block */
    String,       // 'single quoted', '' doubled inside
    QuotedString, // "double quoted", "" doubled inside
    Dollar,       // $tag$ ... $tag$ (PostgreSQL function bodies)
    Bracketed,    // [name]
    Hash,         // #...# (a date literal or an unfilled template)
    Param,        // :name
    Number,
    Word,  // keyword or name, also @@identity
    Symbol // operators and punctuation (<>, <=, >=, !=, ||, :: as one token)
};

struct Token
{
    TokenKind kind;
    QString text;

    bool is(TokenKind k) const { return kind == k; }
    bool isWord(QStringView w) const
    {
        return kind == TokenKind::Word && text.compare(w, Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(QStringView s) const { return kind == TokenKind::Symbol && text == s; }
    bool isBlank() const { return kind == TokenKind::Space || kind == TokenKind::Comment; }
};

using Tokens = std::vector<Token>;

// Splits SQL text into tokens; concatenating their texts gives the input back.
// Throws DbError on an unterminated string, quoted name or comment.
Tokens tokenize(const QString &sql);

QString joinTokens(const Tokens &tokens);

// Splits a script into statements at semicolons outside literals; a CREATE TRIGGER statement
// runs up to its END. Blank statements are dropped.
std::vector<QString> splitStatements(const QString &script);

} // namespace morvane::db
