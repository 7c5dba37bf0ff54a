/*
 * Gives a SQLite connection text matching, case conversion, date arithmetic, sorting and summing
 * that follow the program's rules instead of SQLite's own. registerSqliteExtensions installs the
 * callbacks, and SQLite then calls them with argument values while statements run. Callbacks
 * report bad input through the SQLite context, whereas failed registration throws DbError. One
 * Collation object serves both the CRMCI order and the sort key functions and belongs to the
 * connection. Each running sum has a DecimalSum of its own, reached through SQLite's aggregate
 * context and deleted by sumFinal.
 */
#include "SqliteExtensions.h"

#include "DbError.h"
#include "TextCollation.h"
#include "Types.h"
#include "Wildcard.h"

#include <gmp.h>
#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace morvane::db {

namespace {

// Numbers arrive in their text form, as SQLite converts them on request. A NULL would look like an
// empty text here, so callers test for it first.
QString textArg(sqlite3_value *v)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because utf8 is gone when
// the function returns.
void resultText(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text64(ctx, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Makes the running statement fail with this message. It does not leave the caller, which has to
// return by itself.
void resultError(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

// Serves the functions in which one NULL argument makes the whole result NULL. It has to run
// before the arguments are read as text or numbers.
bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    }
    return false;
}

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    QChar escape;
    if (argc == 3) {
        const QString e = textArg(argv[2]);
        if (e.size() != 1)
            return resultError(ctx, QStringLiteral("ESCAPE expression must be a single character"));
        // The pattern is case folded below, so the escape must be too: with ESCAPE 'X' the pattern
        // 50X% becomes 50x%, where only a lower case x is still found.
        escape = e[0].toCaseFolded();
    }
    // like(pattern, value[, escape]) is how SQLite calls "value LIKE pattern".
    sqlite3_result_int(ctx, wildcardMatch(textArg(argv[0]).toCaseFolded(), textArg(argv[1]).toCaseFolded(),
                                          u"%", u"_", escape)
                                ? 1
                                : 0);
}

// Qt converts letters beyond ASCII as well, such as é to É, which SQLite's built-in functions
// leave alone. The result can be longer than the input: ß becomes SS in upper case.
template <bool Upper> void caseFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QString s = textArg(argv[0]);
    resultText(ctx, Upper ? s.toUpper() : s.toLower());
}

// On false the error is already set in the context, and the caller must return without setting a
// result over it.
bool dateArg(sqlite3_context *ctx, sqlite3_value *v, const char *function, QDateTime &out)
{
    const QString text = textArg(v);
    out = parseCanonicalDateTime(text);
    if (!out.isValid()) {
        resultError(ctx, QStringLiteral("%1: \"%2\" is not a date").arg(QLatin1String(function), text));
        return false;
    }
    return true;
}

void dateDiffFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const QString unit = textArg(argv[0]).toLower();
    QDateTime a, b;
    // Both dates are checked before the unit, so a bad date is reported first when both are wrong.
    if (!dateArg(ctx, argv[1], "datediff", a) || !dateArg(ctx, argv[2], "datediff", b))
        return;
    // Calendar days count, not spans of 24 hours: from 2005-03-05 23:00:00 to 2005-03-06 01:00:00
    // is 1. The result is negative when the second date is the earlier one.
    if (unit == u"d")
        return sqlite3_result_int64(ctx, a.date().daysTo(b.date()));
    // Only the year numbers are subtracted, so 2004-12-31 to 2005-01-01 is already 1.
    if (unit == u"yyyy")
        return sqlite3_result_int64(ctx, b.date().year() - a.date().year());
    resultError(ctx, QStringLiteral("datediff: unsupported unit \"%1\"").arg(unit));
}

void dateAddFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const QString unit = textArg(argv[0]).toLower();
    const qint64 n = sqlite3_value_int64(argv[1]);
    QDateTime x;
    if (!dateArg(ctx, argv[2], "dateadd", x))
        return;
    QDate date;
    // A 29 February that the target year lacks becomes 28 February: 2004-02-29 plus one year is
    // 2005-02-28.
    if (unit == u"yyyy")
        date = x.date().addYears(int(n));
    else if (unit == u"d")
        date = x.date().addDays(n);
    else
        return resultError(ctx, QStringLiteral("dateadd: unsupported unit \"%1\"").arg(unit));
    // The time of day is carried over unchanged to the second and is written even at midnight, so
    // the result has the same form for every input.
    resultText(ctx,
               date.toString(QStringLiteral("yyyy-MM-dd ")) + x.time().toString(QStringLiteral("HH:mm:ss")));
}

// The CRMCI order, the program's text order (TextCollation.h). ICU compares the stored UTF-8 as
// it is; decoding both texts for every comparison of a sort cost more than the comparison itself.
class Collation
{
public:
    // Without an ICU collator the version stays empty, compare uses the Qt collator and no sort
    // key functions are registered.
    Collation() : m_icu(openTextCollator()), m_fallback(textQCollator())
    {
        if (m_icu) {
            UVersionInfo version;
            ucol_getVersion(m_icu.get(), version);
            m_version = QByteArray(reinterpret_cast<const char *>(version), U_MAX_VERSION_LENGTH);
        }
    }
    // SQLite keeps the address of this object, so it is shared by pointer and not copied.
    Collation(const Collation &) = delete;
    Collation &operator=(const Collation &) = delete;

    // Returns a negative number, zero or a positive number, as SQLite expects of a collation. The
    // lengths are in bytes, and the texts need no terminator.
    int compare(const char *a, int lengthA, const char *b, int lengthB) const
    {
        // An empty text comes first, even before one that ICU would ignore altogether.
        if (lengthA == 0)
            return lengthB == 0 ? 0 : -1;
        if (lengthB == 0)
            return 1;
        if (m_icu) {
            UErrorCode status = U_ZERO_ERROR;
            // ICU's results are -1, 0 and 1, so they can be returned as they are. If the call
            // fails, this pair is compared by the Qt collator below.
            const UCollationResult r = ucol_strcollUTF8(m_icu.get(), a, lengthA, b, lengthB, &status);
            if (U_SUCCESS(status))
                return int(r);
        }
        return m_fallback.compare(QString::fromUtf8(a, lengthA), QString::fromUtf8(b, lengthB));
    }

    // Bytes whose binary order is the order of compare(), ending in a check sum of the text and
    // of the collator's version (see sortKeyFits): the empty text first, then ICU's sort key.
    QByteArray sortKey(const char *text, int length) const
    {
        QByteArray key;
        if (length == 0) {
            // A single zero byte stands for the empty text, and ICU is not asked.
            key.append('\0');
        } else {
            UCharIterator it;
            uiter_setUTF8(&it, text, length);
            // ICU keeps its place in the key here and in the iterator. The state must start as
            // zeros and survive from one part to the next.
            uint32_t state[2] = {0, 0};
            char part[256];
            for (;;) {
                UErrorCode status = U_ZERO_ERROR;
                const int32_t n =
                    ucol_nextSortKeyPart(m_icu.get(), &it, state, reinterpret_cast<uint8_t *>(part),
                                         int32_t(sizeof part), &status);
                // Empty means failure. It cannot be confused with a real key, which has at least
                // the check sum in it.
                if (U_FAILURE(status))
                    return {};
                key.append(part, n);
                // A part that does not fill the buffer is the last: a key of 600 bytes comes as
                // 256, 256 and 88. One of exactly 256 takes a second round that adds nothing.
                if (n < int32_t(sizeof part))
                    break;
            }
            key.append('\0'); // a key that is the start of another sorts first
        }
        // Placed after the terminator, the sum can only decide between texts whose ICU keys are
        // equal. Such texts may therefore have different keys although compare() returns 0 for
        // them.
        key.append(checkSum(text, length));
        return key;
    }

    // Whether the key was made from this text by this collator.
    bool sortKeyFits(const QByteArrayView key, const char *text, int length) const
    {
        // Only the 8 byte sum is worked out again, which spares making the ICU key. A valid key is
        // longer than its sum, as sortKey puts at least one byte ahead of it.
        const QByteArray sum = checkSum(text, length);
        return key.size() > sum.size() && key.last(sum.size()) == sum;
    }

    bool hasSortKeys() const { return m_icu != nullptr; }

private:
    QByteArray checkSum(const char *text, int length) const
    {
        quint64 h = 14695981039346656037ULL; // FNV-1a
        const auto add = [&h](const char *bytes, qsizetype n) {
            for (qsizetype i = 0; i < n; ++i) {
                h ^= uchar(bytes[i]);
                h *= 1099511628211ULL;
            }
        };
        // The version goes in first, so keys made by a collator of another version stop fitting
        // even though the text is the same.
        add(m_version.constData(), m_version.size());
        add(text, length);
        QByteArray sum(8, Qt::Uninitialized);
        // The highest byte is written first, which makes the stored bytes independent of the
        // machine's byte order.
        for (int i = 7; i >= 0; --i, h >>= 8)
            sum[i] = char(h & 0xff);
        return sum;
    }

    // Null when ICU gave no collator; sortKey must not be called then.
    TextCollator m_icu;
    QCollator m_fallback;
    QByteArray m_version;
};

// SQLite passes each length ahead of its text, while compare takes the text first.
int collate(void *collation, int lengthA, const void *a, int lengthB, const void *b)
{
    return static_cast<const Collation *>(collation)->compare(static_cast<const char *>(a), lengthA,
                                                              static_cast<const char *>(b), lengthB);
}

// Frees the object that registerSqliteExtensions handed over to SQLite.
void destroyCollation(void *collation)
{
    delete static_cast<Collation *>(collation);
}

// The bytes belong to SQLite and are valid only during the current callback, so they must not be
// kept.
const char *utf8Arg(sqlite3_value *v)
{
    return reinterpret_cast<const char *>(sqlite3_value_text(v));
}

void sortKeyFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const auto *collation = static_cast<const Collation *>(sqlite3_user_data(ctx));
    // The text is fetched before its length, because fetching may convert the value and the length
    // must be that of the UTF-8 form.
    const char *text = utf8Arg(argv[0]);
    const QByteArray key = collation->sortKey(text, sqlite3_value_bytes(argv[0]));
    if (key.isEmpty())
        return resultError(ctx, QStringLiteral("crmci_key: the text has no sort key"));
    // The key is a blob, so SQLite orders it byte by byte and no collation applies.
    sqlite3_result_blob64(ctx, key.constData(), sqlite3_uint64(key.size()), SQLITE_TRANSIENT);
}

// crmci_key_fits(key, text): 1 when key is crmci_key(text), both null included.
void sortKeyFitsFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A NULL text fits only a NULL key: (NULL, NULL) gives 1, while (key, NULL) and (NULL, 'abc')
    // give 0.
    const bool noKey = sqlite3_value_type(argv[0]) == SQLITE_NULL;
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_int(ctx, noKey ? 1 : 0);
    // A key stored as anything but a blob does not fit, whatever its content.
    if (noKey || sqlite3_value_type(argv[0]) != SQLITE_BLOB)
        return sqlite3_result_int(ctx, 0);
    const auto *collation = static_cast<const Collation *>(sqlite3_user_data(ctx));
    const QByteArrayView key(static_cast<const char *>(sqlite3_value_blob(argv[0])),
                             sqlite3_value_bytes(argv[0]));
    const char *text = utf8Arg(argv[1]);
    sqlite3_result_int(ctx, collation->sortKeyFits(key, text, sqlite3_value_bytes(argv[1])) ? 1 : 0);
}

// sum() over decimals: each REAL is taken as the shortest decimal that reads back as it (0.1 is
// 0.1, not 0.1000000000000000055...), and the decimals are added exactly, so 0.1 + 0.2 = 0.3 holds.
// As the built-in: integers only give an integer (an overflow is an error), nothing or only NULLs
// gives NULL, text is taken as the number it reads as.
static_assert(sizeof(long) == 8, "a 64-bit long carries SQLite's integers through GMP");

// Holds a running total as one big integer and a power of ten, so adding and taking away are exact
// and rounding happens once, in result(). The counters beside it tell whether the answer is NULL,
// an integer or a real.
class DecimalSum
{
public:
    DecimalSum() { mpz_init(m_digits); }
    ~DecimalSum() { mpz_clear(m_digits); }
    // A copy would share GMP's memory, and both destructors would free it.
    DecimalSum(const DecimalSum &) = delete;
    DecimalSum &operator=(const DecimalSum &) = delete;

    // The sign is 1 for a row that enters and -1 for one that leaves. A row must leave with the
    // value it came with, or the counters and the total no longer agree.
    void add(sqlite3_value *v, int sign)
    {
        // Text that reads as an integer, such as '12', counts as one. Text that is no number keeps
        // its type, goes on as a real and adds 0.
        const int type = sqlite3_value_numeric_type(v);
        if (type == SQLITE_NULL)
            return;
        m_count += sign;
        if (type == SQLITE_INTEGER) {
            addInteger(sqlite3_value_int64(v), sign);
            return;
        }
        m_reals += sign;
        const double d = sqlite3_value_double(v);
        if (!std::isfinite(d)) {
            // An infinity has no digits to add, so it is tallied apart and leaves the exact total
            // untouched.
            m_nonFinite += sign;
            m_nonFiniteSum += sign * d;
            return;
        }
        addDouble(d, sign);
    }

    void result(sqlite3_context *ctx) const
    {
        // The count covers non-NULL values only, so a window that holds nothing but NULLs gives
        // NULL and not 0.
        if (m_count <= 0)
            return sqlite3_result_null(ctx);
        if (m_nonFinite > 0)
            return sqlite3_result_double(ctx, m_nonFiniteSum);
        if (m_reals <= 0) {
            // Integers only: the exponent is 0 unless reals came and went.
            mpz_t whole;
            mpz_init(whole);
            mpz_set(whole, m_digits);
            // Example: 7 + 0.25 - 0.25 leaves 700 with exponent -2, and two divisions by 10 give
            // 7. Nothing is lost, since only integers remain in the total.
            for (int e = m_exponent; e < 0; ++e)
                mpz_tdiv_q_ui(whole, whole, 10);
            // Checked before the conversion, because mpz_get_si would silently cut off a larger
            // number.
            const bool fits = mpz_fits_slong_p(whole) != 0;
            const long value = fits ? mpz_get_si(whole) : 0;
            mpz_clear(whole);
            if (!fits)
                return sqlite3_result_error(ctx, "integer overflow", -1);
            return sqlite3_result_int64(ctx, value);
        }
        // The two extra characters are for a minus sign and the terminator. GMP may estimate one
        // digit too many, so the text is then cut at its real end.
        std::string text(mpz_sizeinbase(m_digits, 10) + 2, '\0');
        mpz_get_str(text.data(), 10, m_digits);
        text.resize(std::char_traits<char>::length(text.c_str()));
        // 525 with exponent -2 becomes "525e-2", read as 5.25. There is no decimal point in it, so
        // the locale's point character does not matter.
        text += 'e' + std::to_string(m_exponent);
        sqlite3_result_double(ctx, std::strtod(text.c_str(), nullptr));
    }

private:
    void addInteger(sqlite3_int64 n, int sign)
    {
        const std::string digits = std::to_string(n);
        addDigits(digits.c_str(), 0, sign);
    }

    void addDouble(double d, int sign)
    {
        char buffer[64];
        const auto [end, ec] =
            std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
        *end = '\0';
        // "-1.2345e-05": the mantissa's digits without the point, the exponent less its decimals.
        std::string digits;
        const char *p = buffer;
        if (*p == '-')
            digits += *p++;
        int decimals = 0;
        bool afterPoint = false;
        for (; *p && *p != 'e'; ++p) {
            if (*p == '.') {
                afterPoint = true;
                continue;
            }
            digits += *p;
            if (afterPoint)
                ++decimals;
        }
        // In the example above the digits are -12345 with 4 decimals, so the exponent is -5 - 4 =
        // -9.
        const int exponent = (*p == 'e' ? std::atoi(p + 1) : 0) - decimals;
        addDigits(digits.c_str(), exponent, sign);
    }

    // Adds sign * digits * 10^exponent.
    void addDigits(const char *digits, int exponent, int sign)
    {
        mpz_t term;
        mpz_init_set_str(term, digits, 10);
        // Both numbers need the same exponent, and the lower one wins so that no digit is lost.
        // With a total of 5 and the term 25 * 10^-2, the total becomes 500 and the sum 525 *
        // 10^-2.
        if (exponent < m_exponent) {
            mpz_t factor;
            mpz_init(factor);
            mpz_ui_pow_ui(factor, 10, static_cast<unsigned long>(m_exponent - exponent));
            mpz_mul(m_digits, m_digits, factor);
            mpz_clear(factor);
            m_exponent = exponent;
        } else if (exponent > m_exponent) {
            // Here the term is scaled up instead: 1 * 10^20 added to a total with exponent 0
            // becomes a 1 with 20 zeros.
            mpz_t factor;
            mpz_init(factor);
            mpz_ui_pow_ui(factor, 10, static_cast<unsigned long>(exponent - m_exponent));
            mpz_mul(term, term, factor);
            mpz_clear(factor);
        }
        if (sign > 0)
            mpz_add(m_digits, m_digits, term);
        else
            mpz_sub(m_digits, m_digits, term);
        mpz_clear(term);
    }

    mpz_t m_digits;     // the sum is m_digits * 10^m_exponent
    int m_exponent = 0; // only ever lowered
    // Non-NULL values now in the sum, including reals and infinities.
    long long m_count = 0;
    // Those of them that were not integers; at zero the result is an integer again.
    long long m_reals = 0;
    long long m_nonFinite = 0;
    double m_nonFiniteSum = 0;
};

// The aggregate context holds a pointer to the state, null (zeroed) until the first step.
DecimalSum *sumState(sqlite3_context *ctx, bool create)
{
    // With size 0 SQLite allocates nothing and returns null if no step has run, which is how
    // sumValue and sumFinal notice an empty sum.
    auto **slot =
        static_cast<DecimalSum **>(sqlite3_aggregate_context(ctx, create ? int(sizeof(DecimalSum *)) : 0));
    if (!slot)
        return nullptr;
    if (!*slot && create)
        *slot = new DecimalSum();
    return *slot;
}

void sumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (DecimalSum *state = sumState(ctx, true))
        state->add(argv[0], 1);
    else
        sqlite3_result_error_nomem(ctx);
}

// Called for a row that leaves a window frame. Exact arithmetic leaves no residue: 0.1 + 1e20 -
// 1e20 is 0.1 again, where doubles would give 0.
void sumInverse(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (DecimalSum *state = sumState(ctx, true))
        state->add(argv[0], -1);
}

// Reads the total for the current frame and keeps the state, as more rows may follow.
void sumValue(sqlite3_context *ctx)
{
    if (const DecimalSum *state = sumState(ctx, false))
        state->result(ctx);
    else
        sqlite3_result_null(ctx);
}

// SQLite calls it once for every context a step made, also when the statement fails.
void sumFinal(sqlite3_context *ctx)
{
    DecimalSum *state = sumState(ctx, false);
    if (!state)
        return sqlite3_result_null(ctx);
    state->result(ctx);
    // SQLite frees only the slot with the pointer, so the object behind it has to be deleted here.
    delete state;
}

} // namespace

// Has to run on each connection, before any statement there uses these functions or CRMCI. A
// failure throws and leaves what was registered so far in place.
void registerSqliteExtensions(sqlite3 *db)
{
    // Deterministic functions may be used in indexes, which is what lets an index hold sort keys.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    struct Function
    {
        const char *name;
        int arity;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
    };
    // SQLite calls like with two arguments, or with three when ESCAPE is given, so both forms are
    // replaced to keep them consistent.
    const Function functions[] = {
        {"like", 2, likeFunction},         {"like", 3, likeFunction},
        {"upper", 1, caseFunction<true>},  {"ucase", 1, caseFunction<true>},
        {"lower", 1, caseFunction<false>}, {"lcase", 1, caseFunction<false>},
        {"datediff", 3, dateDiffFunction}, {"dateadd", 3, dateAddFunction},
    };
    for (const Function &f : functions) {
        if (sqlite3_create_function_v2(db, f.name, f.arity, flags, nullptr, f.fn, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Replaces the built-in sum for plain aggregates and windows alike; the value and inverse
    // callbacks serve the windows.
    if (sqlite3_create_window_function(db, "sum", 1, flags, nullptr, sumStep, sumFinal, sumValue, sumInverse,
                                       nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    // The unique_ptr keeps ownership until registration succeeds, because SQLite does not call the
    // destroy callback when sqlite3_create_collation_v2 fails.
    auto collation = std::make_unique<Collation>();
    Collation *shared = collation.get();
    if (sqlite3_create_collation_v2(db, "CRMCI", SQLITE_UTF8, collation.get(), collate, destroyCollation) !=
        SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    collation.release(); // SQLite frees it with the connection
    if (!shared->hasSortKeys())
        return; // no sort keys: the lists sort by the collation itself
    // Both functions borrow the object owned by the collation, so they are given no destroy
    // callback; one would free it a second time.
    if (sqlite3_create_function_v2(db, "crmci_key", 1, flags, shared, sortKeyFunction, nullptr, nullptr,
                                   nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, "crmci_key_fits", 2, flags, shared, sortKeyFitsFunction, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace morvane::db
