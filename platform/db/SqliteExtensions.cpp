#include "SqliteExtensions.h"

#include "DbError.h"
#include "Types.h"
#include "Wildcard.h"

#include <QCollator>
#include <QLocale>

#include <sqlite3.h>

#include <memory>

namespace morvane::db {

namespace {

QString textArg(sqlite3_value* v)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text64(ctx, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void resultError(sqlite3_context* ctx, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

bool anyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    }
    return false;
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    QChar escape;
    if (argc == 3) {
        const QString e = textArg(argv[2]);
        if (e.size() != 1)
            return resultError(ctx, QStringLiteral("ESCAPE expression must be a single character"));
        escape = e[0].toCaseFolded();
    }
    // like(pattern, value[, escape]) is how SQLite calls "value LIKE pattern".
    sqlite3_result_int(ctx, wildcardMatch(textArg(argv[0]).toCaseFolded(), textArg(argv[1]).toCaseFolded(), u"%", u"_", escape) ? 1 : 0);
}

template <bool Upper>
void caseFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QString s = textArg(argv[0]);
    resultText(ctx, Upper ? s.toUpper() : s.toLower());
}

bool dateArg(sqlite3_context* ctx, sqlite3_value* v, const char* function, QDateTime& out)
{
    const QString text = textArg(v);
    out = parseCanonicalDateTime(text);
    if (!out.isValid()) {
        resultError(ctx, QStringLiteral("%1: \"%2\" is not a date").arg(QLatin1String(function), text));
        return false;
    }
    return true;
}

void dateDiffFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const QString unit = textArg(argv[0]).toLower();
    QDateTime a, b;
    if (!dateArg(ctx, argv[1], "datediff", a) || !dateArg(ctx, argv[2], "datediff", b))
        return;
    if (unit == u"d")
        return sqlite3_result_int64(ctx, a.date().daysTo(b.date()));
    if (unit == u"yyyy")
        return sqlite3_result_int64(ctx, b.date().year() - a.date().year());
    resultError(ctx, QStringLiteral("datediff: unsupported unit \"%1\"").arg(unit));
}

void dateAddFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const QString unit = textArg(argv[0]).toLower();
    const qint64 n = sqlite3_value_int64(argv[1]);
    QDateTime x;
    if (!dateArg(ctx, argv[2], "dateadd", x))
        return;
    QDate date;
    if (unit == u"yyyy")
        date = x.date().addYears(int(n));
    else if (unit == u"d")
        date = x.date().addDays(n);
    else
        return resultError(ctx, QStringLiteral("dateadd: unsupported unit \"%1\"").arg(unit));
    resultText(ctx, date.toString(QStringLiteral("yyyy-MM-dd ")) + x.time().toString(QStringLiteral("HH:mm:ss")));
}

int collate(void* collator, int lengthA, const void* a, int lengthB, const void* b)
{
    const QString sa = QString::fromUtf8(static_cast<const char*>(a), lengthA);
    const QString sb = QString::fromUtf8(static_cast<const char*>(b), lengthB);
    return static_cast<QCollator*>(collator)->compare(sa, sb);
}

void destroyCollator(void* collator) { delete static_cast<QCollator*>(collator); }

} // namespace

void registerSqliteExtensions(sqlite3* db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    struct Function {
        const char* name;
        int arity;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    const Function functions[] = {
        {"like", 2, likeFunction},        {"like", 3, likeFunction},
        {"upper", 1, caseFunction<true>}, {"ucase", 1, caseFunction<true>},
        {"lower", 1, caseFunction<false>}, {"lcase", 1, caseFunction<false>},
        {"datediff", 3, dateDiffFunction}, {"dateadd", 3, dateAddFunction},
    };
    for (const Function& f : functions) {
        if (sqlite3_create_function_v2(db, f.name, f.arity, flags, nullptr, f.fn, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    auto collator = std::make_unique<QCollator>(QLocale(QLocale::Russian, QLocale::Russia));
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    if (sqlite3_create_collation_v2(db, "CRMCI", SQLITE_UTF8, collator.get(), collate, destroyCollator) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    collator.release(); // SQLite frees it with the connection
}

} // namespace morvane::db
