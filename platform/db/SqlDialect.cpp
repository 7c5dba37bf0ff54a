#include "SqlDialect.h"

#include "DbError.h"
#include "SqlTokenizer.h"

namespace morvane::db {

SqlDialect::SqlDialect(Engine engine, Clock clock) : m_engine(engine)
{
    setClock(std::move(clock));
}

void SqlDialect::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
}

QDateTime SqlDialect::now() const { return m_clock(); }

QString SqlDialect::dateTimeLiteral(const QDateTime& value) const
{
    const QString text = u'\'' + canonicalDateTime(value) + u'\'';
    return m_engine == Engine::PostgreSQL ? QStringLiteral("TIMESTAMP ") + text : text;
}

TranslatedSql SqlDialect::translate(const QString& sql) const
{
    Tokens tokens = tokenize(sql);
    TranslatedSql out;
    for (Token& t : tokens) {
        if (t.isWord(u"@@identity"))
            t.text = m_engine == Engine::PostgreSQL ? QStringLiteral("lastval()") : QStringLiteral("last_insert_rowid()");
        if (t.kind == TokenKind::Param) {
            t.text = t.text.toLower();
            if (!out.params.contains(t.text.mid(1)))
                out.params << t.text.mid(1);
        }
    }
    out.sql = joinTokens(tokens);
    return out;
}

} // namespace morvane::db
