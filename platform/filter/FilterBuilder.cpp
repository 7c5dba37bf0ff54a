/*
 * Turns a list of filter conditions into an SQL condition text with named parameters, and writes
 * and reads the same list as JSON. Fields have to be registered first, because rendering and
 * loading look up a condition's field by name and let its category decide which operators and
 * value types are allowed. render() hands the list to a Renderer, which walks it by level, puts
 * each condition through check() and collects text and bound values together. load() applies the
 * same check() and replaces the current list once the whole input has passed. Failures differ by
 * path: render() and addField() throw FilterError, while load() returns false with a reason.
 */
#include "FilterBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace morvane::filter {

namespace {

// load() refuses a set with any other number, so raise this when the saved layout changes in a way
// the present reader would misread.
constexpr int kVersion = 1;

struct OperatorInfo
{
    Operator op;
    const char *name;
    // How many values the operator takes; -1 means any number, including none, and makes check()
    // skip the count.
    int arity;
};

// The names are what save() writes, so renaming one makes sets saved under the old name fail to
// load. A new operator needs a row here, because infoOf() dereferences its search result directly.
constexpr std::array kOperators{
    OperatorInfo{Operator::Contains, "contains", 1},
    OperatorInfo{Operator::BeginsWith, "beginsWith", 1},
    OperatorInfo{Operator::EndsWith, "endsWith", 1},
    OperatorInfo{Operator::Equal, "equal", 1},
    OperatorInfo{Operator::NotContain, "notContain", 1},
    OperatorInfo{Operator::Empty, "empty", 0},
    OperatorInfo{Operator::NotEmpty, "notEmpty", 0},
    OperatorInfo{Operator::Between, "between", 2},
    OperatorInfo{Operator::More, "more", 1},
    OperatorInfo{Operator::Less, "less", 1},
    OperatorInfo{Operator::MoreOrEqual, "moreOrEqual", 1},
    OperatorInfo{Operator::LessOrEqual, "lessOrEqual", 1},
    OperatorInfo{Operator::NotEqual, "notEqual", 1},
    OperatorInfo{Operator::In, "in", -1},
    OperatorInfo{Operator::NotIn, "notIn", -1},
    OperatorInfo{Operator::OnDate, "onDate", 1},
    OperatorInfo{Operator::Yesterday, "yesterday", 0},
    OperatorInfo{Operator::Today, "today", 0},
    OperatorInfo{Operator::Tomorrow, "tomorrow", 0},
    OperatorInfo{Operator::Last7Days, "last7Days", 0},
    OperatorInfo{Operator::Next7Days, "next7Days", 0},
    OperatorInfo{Operator::LastWeek, "lastWeek", 0},
    OperatorInfo{Operator::ThisWeek, "thisWeek", 0},
    OperatorInfo{Operator::NextWeek, "nextWeek", 0},
    OperatorInfo{Operator::LastMonth, "lastMonth", 0},
    OperatorInfo{Operator::ThisMonth, "thisMonth", 0},
    OperatorInfo{Operator::NextMonth, "nextMonth", 0},
};

const OperatorInfo &infoOf(Operator op)
{
    return *std::find_if(kOperators.begin(), kOperators.end(), [op](const auto &i) { return i.op == op; });
}

bool isIdentifier(const QString &text)
{
    static const QRegularExpression re(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    return re.match(text).hasMatch();
}

// These two categories share case folding in comparisons and the rule that '' counts as empty.
bool isText(Category c)
{
    return c == Category::Text || c == Category::Memo;
}

// QVariant keeps each integer type under its own id, so the signed and unsigned ones are listed
// separately. A double does not count, even when it holds a whole number.
bool isInteger(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
           t == QMetaType::ULongLong;
}

// Tests the stored type and converts nothing: the string "5" does not fit a Number field, although
// QVariant could turn it into one.
bool valueFits(Category category, Operator op, const QVariant &v)
{
    switch (category) {
    case Category::Text:
    case Category::Memo:
        return v.typeId() == QMetaType::QString;
    case Category::Number:
        return isInteger(v) || v.typeId() == QMetaType::Double;
    case Category::Date:
        return v.typeId() == QMetaType::QDate && v.toDate().isValid();
    case Category::DateTime:
        // OnDate on a date-time field takes either a plain day or a full date-time; the other
        // operators on such a field need a QDateTime.
        if (op == Operator::OnDate && v.typeId() == QMetaType::QDate)
            return v.toDate().isValid();
        return v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid();
    case Category::Time:
        return v.typeId() == QMetaType::QTime && v.toTime().isValid();
    case Category::Boolean:
        return v.typeId() == QMetaType::Bool;
    case Category::Lookup:
    case Category::ExtLookup:
        return isInteger(v);
    case Category::Unknown:
        return false;
    }
    return false;
}

QString canonical(const QDateTime &dt)
{
    return dt.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// UTC has no daylight saving shifts, so midnight exists on every day and one second earlier is
// 23:59:59 of the day before. The calendar day keeps its digits; nothing is converted between
// zones.
QDateTime dayStart(const QDate &d)
{
    return QDateTime(d, QTime(0, 0), Qt::UTC);
}

// The value as it is bound: dates as canonical text, flags as 0/1.
QVariant bindValue(const QVariant &v)
{
    // A QDate gains a midnight time here, so it is bound in the same format as a QDateTime and as
    // the bounds from DateVariables.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return canonical(dayStart(v.toDate()));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    case QMetaType::QTime:
        return v.toTime().toString(u"HH:mm:ss"_s);
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

QString escapeLike(QString text)
{
    // The backslash has to be doubled first; done last, it would also double the ones added before
    // % and _. The text 50%_a becomes 50\%\_a, which like() matches literally through its ESCAPE
    // clause.
    text.replace(u'\\', u"\\\\"_s);
    text.replace(u'%', u"\\%"_s);
    text.replace(u'_', u"\\_"_s);
    return text;
}

QJsonValue toJson(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(u"yyyy-MM-dd"_s);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    case QMetaType::QTime:
        return v.toTime().toString(u"HH:mm:ss"_s);
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Double:
        return v.toDouble();
    // The integer types end up here, as the other types valueFits() accepts have their own cases
    // above.
    default:
        return QJsonValue(v.toLongLong());
    }
}

// The integer that a saved number holds exactly; none for a fraction or a number too large for an
// exact integer. The range is tested before any conversion, which would be undefined beyond it.
std::optional<qint64> exactInteger(double d)
{
    // Just below 2^53 (9007199254740992), up to which a double holds every integer exactly.
    constexpr double limit = 9e15;
    // Written as a negated "less than" so that NaN, which compares false with everything, is
    // turned away too.
    if (!(std::abs(d) < limit) || d != std::trunc(d))
        return std::nullopt;
    return static_cast<qint64>(d);
}

// The typed value of a saved one; invalid when it has the wrong kind.
QVariant fromJson(Category category, Operator op, const QJsonValue &j)
{
    switch (category) {
    case Category::Text:
    case Category::Memo:
        return j.isString() ? QVariant(j.toString()) : QVariant();
    case Category::Number:
        if (!j.isDouble())
            return {};
        // A saved 5.0 comes back as the integer 5, while 2.5 stays a double; valueFits() takes
        // both for a Number field. Whole numbers beyond the limit also stay doubles.
        if (const auto whole = exactInteger(j.toDouble()))
            return QVariant(*whole);
        return j.toDouble();
    case Category::Lookup:
    case Category::ExtLookup:
        if (!j.isDouble())
            return {};
        // An id has no fallback to double: a fraction or a number past the limit makes the value
        // invalid, and load() then fails.
        if (const auto id = exactInteger(j.toDouble()))
            return QVariant(*id);
        return {};
    case Category::Boolean:
        return j.isBool() ? QVariant(j.toBool()) : QVariant();
    case Category::Date: {
        const QDate d = QDate::fromString(j.toString(), u"yyyy-MM-dd"_s);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case Category::DateTime: {
        QDateTime dt = QDateTime::fromString(j.toString(), u"yyyy-MM-dd HH:mm:ss"_s);
        // An OnDate value may have been saved as a plain day, which the longer format cannot read,
        // so the short one is tried and a QDate comes back as it was saved.
        if (!dt.isValid() && op == Operator::OnDate) {
            const QDate d = QDate::fromString(j.toString(), u"yyyy-MM-dd"_s);
            return d.isValid() ? QVariant(d) : QVariant();
        }
        if (!dt.isValid())
            return {};
        // fromString() gives local time; this relabels the same clock digits as UTC without
        // shifting them, in line with dayStart().
        dt.setTimeSpec(Qt::UTC);
        return dt;
    }
    case Category::Time: {
        const QTime t = QTime::fromString(j.toString(), u"HH:mm:ss"_s);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case Category::Unknown:
        return {};
    }
    return {};
}

} // namespace

// An empty result means the data type has no value column. check() relies on that to reject such a
// property before any SQL is built from the name.
QString propertyValueColumn(int fieldDataType)
{
    switch (fieldDataType) {
    case 1:
        return u"StringValue"_s;
    case 2:
    case 6:
        return u"IntValue"_s;
    case 3:
        return u"FloatValue"_s;
    case 4:
        return u"DateValue"_s;
    case 5:
        return u"DictValue_id"_s;
    default:
        return {};
    }
}

std::optional<Subject> knownSubject(const QString &keyField, const QString &infoTable)
{
    static const std::array<std::pair<const char16_t *, const char16_t *>, 4> known{{
        {u"xr_Company.id", u"xr_CompanyInfo"},
        {u"xr_Contact.id", u"xr_ContactInfo"},
        {u"xr_Sale.id", u"xr_SaleInfo"},
        {u"xr_MarketingEvent.id", u"xr_MarketingEventInfo"},
    }};
    // Both names must belong to the same pair; a known key with another pair's table finds
    // nothing. Case is ignored, but the result carries the spelling listed here, not the caller's:
    // XR_SALE.ID with xr_saleinfo gives xr_Sale.id and xr_SaleInfo.
    for (const auto &[key, table] : known)
        if (keyField.compare(QStringView(key), Qt::CaseInsensitive) == 0 &&
            infoTable.compare(QStringView(table), Qt::CaseInsensitive) == 0)
            return Subject{QString::fromUtf16(key), QString::fromUtf16(table)};
    return std::nullopt;
}

// Derives all the bounds from one day, so ranges that share a border agree on it. Most serve as
// the excluded upper end of one range and the included start of the next, as tomorrow does for
// Today and Tomorrow.
DateVariables DateVariables::at(const QDate &today)
{
    DateVariables v;
    v.today = dayStart(today);
    v.yesterday = dayStart(today.addDays(-1));
    v.tomorrow = dayStart(today.addDays(1));
    v.todayPlus2 = dayStart(today.addDays(2));
    v.todayMinus7 = dayStart(today.addDays(-7));
    v.todayPlus7 = dayStart(today.addDays(7));
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday. A Wednesday moves by 1 - 3 = -2 days, a
    // Sunday by -6, and a Monday stays put.
    const QDate monday = today.addDays(1 - today.dayOfWeek()); // weeks run Monday to Sunday
    v.thisWeek1 = dayStart(monday);
    v.lastWeek1 = dayStart(monday.addDays(-7));
    v.lastWeekEnd = dayStart(monday).addSecs(-1); // the whole Sunday belongs to last week
    v.nextWeek1 = dayStart(monday.addDays(7));
    v.nextWeek8 = dayStart(monday.addDays(14));
    // Months are counted from the 1st because addMonths() clamps to the length of the target
    // month: the 31st of January plus one month would land on the last day of February.
    const QDate first(today.year(), today.month(), 1);
    v.thisMonth1 = dayStart(first);
    v.lastMonth1 = dayStart(first.addMonths(-1));
    v.nextMonth1 = dayStart(first.addMonths(1));
    v.monthAfterNext1 = dayStart(first.addMonths(2));
    return v;
}

QString operatorName(Operator op)
{
    return QString::fromLatin1(infoOf(op).name);
}

std::optional<Operator> operatorFromName(const QString &name)
{
    for (const auto &i : kOperators)
        if (name == QLatin1StringView(i.name))
            return i.op;
    return std::nullopt;
}

QString categoryName(Category category)
{
    // Indexed by the enumerator's numeric value, so the names must stay in the order of Category,
    // and a new category needs its name at the matching place.
    static const std::array names{u"Text", u"Memo",    u"Number", u"Date",      u"DateTime",
                                  u"Time", u"Boolean", u"Lookup", u"ExtLookup", u"Unknown"};
    return QString::fromUtf16(names[static_cast<std::size_t>(category)]);
}

int operatorArity(Operator op)
{
    return infoOf(op).arity;
}

// render() reads the clock once and uses just its date.
FilterBuilder::FilterBuilder() : m_clock([] { return QDateTime::currentDateTime(); }) {}

void FilterBuilder::addField(Field field)
{
    // Table and column are pasted into the SQL text as they are, unlike values, which are bound;
    // hence the demand for plain identifiers. An empty table skips this test.
    if (!field.table.isEmpty() && (!isIdentifier(field.table) || !isIdentifier(field.column)))
        throw FilterError("filter field names must be plain identifiers: " +
                          (field.table + u'.' + field.column).toStdString());
    if (field.name.isEmpty())
        throw FilterError("a filter field needs a name");
    for (auto &f : m_fields)
        if (f.name == field.name) {
            // A field with a known name replaces the old one in place, so the order of the list
            // survives a new definition.
            f = std::move(field);
            return;
        }
    m_fields.push_back(std::move(field));
}

// Conditions on a dropped field stay in the list. check() then reports them as unknown, and
// render() throws until they are removed or the field is added again.
void FilterBuilder::removeFieldsIf(const std::function<bool(const Field &)> &drop)
{
    std::erase_if(m_fields, drop);
}

// Returns the entry inside m_fields, not a copy, so the pointer must not be kept across a removal;
// nullptr when the name is unknown.
const Field *FilterBuilder::field(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

const Field *FilterBuilder::fieldByTag(int tag) const
{
    for (const auto &f : m_fields)
        if (f.tag == tag)
            return &f;
    return nullptr;
}

// Changes every field that carries the tag, whereas fieldByTag() returns the first one.
void FilterBuilder::setFieldCaption(int tag, const QString &caption)
{
    for (auto &f : m_fields)
        if (f.tag == tag)
            f.caption = caption;
}

void FilterBuilder::setTemplate(const QString &key, PlaceholderTemplate tpl)
{
    m_templates.insert(key, std::move(tpl));
}

const PlaceholderTemplate *FilterBuilder::templateFor(const Field &field) const
{
    // The key is built from the column alone, so a column named Age is found under "[].[Age]", and
    // setTemplate() has to be given keys of that form.
    const auto it = m_templates.constFind(u"[].["_s + field.column + u']');
    return it == m_templates.constEnd() ? nullptr : &*it;
}

// This is more than a list to offer: check() rejects whatever is absent here. The LIKE operators
// appear for Text and Memo alone, so their value is a string, and the relative day ranges for Date
// and DateTime alone. Adding an operator to a category therefore means making sure
// Renderer::condition() can handle that category's values.
std::vector<Operator> FilterBuilder::operatorsOf(Category category)
{
    using O = Operator;
    switch (category) {
    case Category::Text:
        return {O::Contains,    O::BeginsWith,  O::EndsWith, O::Equal, O::NotContain,
                O::Empty,       O::NotEmpty,    O::Between,  O::More,  O::Less,
                O::MoreOrEqual, O::LessOrEqual, O::NotEqual, O::In,    O::NotIn};
    case Category::Memo:
        return {O::Contains, O::BeginsWith, O::EndsWith, O::Equal, O::NotContain, O::Empty, O::NotEmpty};
    case Category::Number:
        return {O::Equal,   O::NotEqual, O::LessOrEqual, O::MoreOrEqual, O::More,    O::Less,
                O::Between, O::In,       O::NotIn,       O::Empty,       O::NotEmpty};
    case Category::Date:
    case Category::DateTime: {
        std::vector<O> ops{O::Equal};
        if (category == Category::DateTime)
            ops.push_back(O::OnDate);
        ops.insert(ops.end(),
                   {O::Yesterday, O::Today, O::Tomorrow, O::Last7Days, O::Next7Days, O::LastWeek, O::ThisWeek,
                    O::NextWeek, O::LastMonth, O::ThisMonth, O::NextMonth, O::MoreOrEqual, O::LessOrEqual,
                    O::Between, O::In, O::NotIn, O::Empty, O::NotEmpty});
        return ops;
    }
    case Category::Time:
        return {O::Equal, O::MoreOrEqual, O::LessOrEqual, O::Between, O::In, O::NotIn, O::Empty, O::NotEmpty};
    case Category::Boolean:
        return {O::Equal, O::Empty, O::NotEmpty};
    case Category::Lookup:
        return {O::Equal, O::NotEqual, O::In, O::NotIn, O::Empty, O::NotEmpty};
    case Category::ExtLookup:
        return {O::Equal, O::NotEqual};
    case Category::Unknown:
        return {O::Empty, O::NotEmpty};
    }
    return {};
}

std::vector<Operator> FilterBuilder::operatorsFor(const Field &field) const
{
    auto ops = operatorsOf(field.category);
    if (field.isPlaceholder()) {
        const PlaceholderTemplate *tpl = templateFor(field);
        // A template may lack an emptiness test. Offering Empty or NotEmpty without its text would
        // put a blank term into the SQL, so a missing or all-blank entry removes the operator.
        const bool hasNull = tpl && !tpl->isNull.trimmed().isEmpty();
        const bool hasNotNull = tpl && !tpl->isNotNull.trimmed().isEmpty();
        std::erase_if(ops, [&](Operator op) {
            return (op == Operator::Empty && !hasNull) || (op == Operator::NotEmpty && !hasNotNull);
        });
    }
    return ops;
}

// Returns the first reason against the condition, or an empty string when it can be rendered. The
// field comes first because the later tests need its category and kind.
QString FilterBuilder::check(const Condition &c) const
{
    const Field *f = field(c.field);
    if (!f)
        return u"unknown field "_s + c.field;
    const auto ops = operatorsFor(*f);
    if (std::find(ops.begin(), ops.end(), c.op) == ops.end())
        return u"operator "_s + operatorName(c.op) + u" is not offered for "_s + c.field;
    const int arity = operatorArity(c.op);
    if (arity >= 0 && c.values.size() != arity)
        return u"operator "_s + operatorName(c.op) + u" takes "_s + QString::number(arity) + u" values"_s;
    for (const QVariant &v : c.values)
        if (!valueFits(f->category, c.op, v))
            return u"a value of "_s + c.field + u" is not of the kind "_s + categoryName(f->category);
    // Renderer::group() opens a nested call and a bracket for a deeper run, so this limit also
    // bounds the recursion and the depth of the SQL.
    if (c.level < 0 || c.level > 64)
        return u"bad nesting level"_s;
    if (f->isPlaceholder() && !templateFor(*f))
        return u"no template for "_s + c.field;
    // A property is reached through the subject's key and info table, so it needs a subject as
    // well as a value column.
    if (f->isProperty() && (!m_subject || propertyValueColumn(f->propertyDataType).isEmpty()))
        return u"no section for property "_s + c.field;
    return {};
}

// The state of one render() call. Text is returned up through the methods while values gather in
// out.params, and the counter runs across the whole condition list so that parameter names do not
// repeat.
struct FilterBuilder::Renderer
{
    const FilterBuilder &builder;
    DateVariables dates;
    SqlCondition out;
    int counter = 0;

    // Stores the value under a fresh name such as flt1 and returns ":flt1" for the text. Each call
    // makes a new parameter, even for an equal value, so call it once per place in the SQL.
    QString param(const QVariant &value)
    {
        const QString name = u"flt"_s + QString::number(++counter);
        out.params.insert(name, bindValue(value));
        return u':' + name;
    }

    // "target SIGN VALUE" for one comparison on the field.
    QString compare(const Field &f, const QString &sign, const QString &value, bool fold)
    {
        // The template supplies the whole comparison, including its left side, so fold has no
        // effect here and callers leave the value unfolded too.
        if (f.isPlaceholder()) {
            QString sql = builder.templateFor(f)->sql;
            sql.replace(u"#VALUE#"_s, value);
            sql.replace(u"#SIGN#"_s, sign);
            return sql;
        }
        if (f.isProperty()) {
            QString column = propertyValueColumn(f.propertyDataType);
            if (fold)
                column = u"UPPER("_s + column + u')';
            // A property lives in rows of the info table, so the test becomes a subquery for the
            // subjects having a row of this type whose value column meets the comparison.
            return builder.m_subject->keyField + u" in (Select Subj_id from "_s +
                   builder.m_subject->infoTable + u" where (InfoType_id = "_s + param(f.propertyTypeId) +
                   u") and ("_s + column + u' ' + sign + u' ' + value + u"))"_s;
        }
        QString column = f.table + u'.' + f.column;
        if (fold)
            column = u"UPPER("_s + column + u')';
        return column + u' ' + sign + u' ' + value;
    }

    QString compareValue(const Field &f, const QString &sign, const QVariant &v)
    {
        // Text is compared without regard to case by putting UPPER on both sides. Equal on column
        // t.c gives UPPER(t.c) = UPPER(:flt1); compare() folds the column, this method the value.
        const bool fold = isText(f.category) && !f.isPlaceholder();
        const QString p = param(v);
        return compare(f, sign, fold ? u"UPPER("_s + p + u')' : p, fold);
    }

    // The wildcards are already in the pattern, which is bound as a value. The ESCAPE clause must
    // name the character that escapeLike() inserts. No UPPER is applected here, unlike in
    // compareValue().
    QString like(const Field &f, const QString &sign, const QString &pattern)
    {
        return compare(f, sign, param(pattern) + u" ESCAPE '\\'"_s, false);
    }

    // Binds each value by itself: two texts on t.c give UPPER(t.c) IN (UPPER(:flt1),
    // UPPER(:flt2)). An empty list gets a constant instead, as IN () is not standard SQL.
    QString list(const Field &f, const QString &sign, const QVariantList &values)
    {
        if (values.isEmpty()) // nothing is in an empty list
            return sign == u"IN"_s ? u"1 = 0"_s : u"1 = 1"_s;
        const bool fold = isText(f.category) && !f.isPlaceholder();
        QStringList items;
        for (const QVariant &v : values)
            items << (fold ? u"UPPER("_s + param(v) + u')' : param(v));
        return compare(f, sign, u'(' + items.join(u", "_s) + u')', fold);
    }

    QString emptiness(const Field &f, bool empty)
    {
        // Both pointer and text can be relied on, because check() let the operator through only if
        // operatorsFor() found the matching template entry.
        if (f.isPlaceholder()) {
            const PlaceholderTemplate *tpl = builder.templateFor(f);
            return empty ? tpl->isNull : tpl->isNotNull;
        }
        if (f.isProperty()) {
            const auto &s = *builder.m_subject;
            // A property without a value may have no row at all, so emptiness is tested as absence
            // from the set of subjects that have one. Null ids are filtered out because a single
            // null in the subquery would keep NOT IN from ever being true.
            return s.keyField + (empty ? u" not in"_s : u" in"_s) + u" (Select Subj_id from "_s +
                   s.infoTable + u" where InfoType_id = "_s + param(f.propertyTypeId) +
                   u" and Subj_id is not null and "_s + propertyValueColumn(f.propertyDataType) +
                   u" is not null)"_s;
        }
        const QString column = f.table + u'.' + f.column;
        if (isText(f.category)) // an empty text is as empty as a missing one
            return empty ? u"("_s + column + u" IS NULL OR "_s + column + u" = '')"_s
                         : u"("_s + column + u" IS NOT NULL AND "_s + column + u" <> '')"_s;
        return column + (empty ? u" IS NULL"_s : u" IS NOT NULL"_s);
    }

    // Each end brings its own sign, since ranges differ in which ends they include. The upper
    // bound comes first in the text, which has no effect on the result.
    QString range(const Field &f, const char16_t *lowSign, const QDateTime &low, const char16_t *highSign,
                  const QDateTime &high)
    {
        return u"("_s + compareValue(f, QString::fromUtf16(highSign), high) + u") and ("_s +
               compareValue(f, QString::fromUtf16(lowSign), low) + u')';
    }

    QString condition(const Condition &c)
    {
        // Everything below builds on this check: the field exists, the values are present and of
        // the right type, and a subject or template is there where needed. That is why they are
        // used without further tests.
        if (const QString why = builder.check(c); !why.isEmpty())
            throw FilterError(why.toStdString());
        const Field &f = *builder.field(c.field);
        const auto value = [&](int i) { return c.values.at(i); };
        const auto text = [&] { return escapeLike(value(0).toString()); };
        switch (c.op) {
        case Operator::Contains:
            return like(f, u"LIKE"_s, u'%' + text() + u'%');
        case Operator::BeginsWith:
            return like(f, u"LIKE"_s, text() + u'%');
        case Operator::EndsWith:
            return like(f, u"LIKE"_s, u'%' + text());
        case Operator::NotContain:
            return like(f, u"NOT LIKE"_s, u'%' + text() + u'%');
        case Operator::Equal:
            return compareValue(f, u"="_s, value(0));
        case Operator::NotEqual:
            return compareValue(f, u"<>"_s, value(0));
        case Operator::More:
            return compareValue(f, u">"_s, value(0));
        case Operator::Less:
            return compareValue(f, u"<"_s, value(0));
        case Operator::MoreOrEqual:
            return compareValue(f, u">="_s, value(0));
        case Operator::LessOrEqual:
            return compareValue(f, u"<="_s, value(0));
        case Operator::Between:
            // Both ends are included and are not swapped, so 5 to 1 asks for >= 5 and <= 1 and
            // matches nothing.
            return u"("_s + compareValue(f, u">="_s, value(0)) + u") and ("_s +
                   compareValue(f, u"<="_s, value(1)) + u')';
        case Operator::In:
            return list(f, u"IN"_s, c.values);
        case Operator::NotIn:
            return list(f, u"NOT IN"_s, c.values);
        case Operator::Empty:
            return emptiness(f, true);
        case Operator::NotEmpty:
            return emptiness(f, false);
        case Operator::OnDate: {
            // A time of day in the value is dropped. 14:30 on the 12th becomes from the 12th 00:00
            // up to, but not including, the 13th 00:00, so every moment of that day matches.
            const QDate day =
                value(0).typeId() == QMetaType::QDate ? value(0).toDate() : value(0).toDateTime().date();
            return u"("_s + compareValue(f, u">="_s, dayStart(day)) + u") and ("_s +
                   compareValue(f, u"<"_s, dayStart(day.addDays(1))) + u')';
        }
        case Operator::Yesterday:
            return range(f, u">=", dates.yesterday, u"<", dates.today);
        case Operator::Today:
            return range(f, u">=", dates.today, u"<", dates.tomorrow);
        case Operator::Tomorrow:
            return range(f, u">=", dates.tomorrow, u"<", dates.todayPlus2);
        case Operator::Last7Days:
            return range(f, u">", dates.todayMinus7, u"<=", dates.today);
        case Operator::Next7Days:
            return range(f, u">=", dates.today, u"<", dates.todayPlus7);
        case Operator::LastWeek:
            return range(f, u">=", dates.lastWeek1, u"<=", dates.lastWeekEnd);
        case Operator::ThisWeek:
            return range(f, u">=", dates.thisWeek1, u"<", dates.nextWeek1);
        case Operator::NextWeek:
            return range(f, u">=", dates.nextWeek1, u"<", dates.nextWeek8);
        case Operator::LastMonth:
            return range(f, u">=", dates.lastMonth1, u"<", dates.thisMonth1);
        case Operator::ThisMonth:
            return range(f, u">=", dates.thisMonth1, u"<", dates.nextMonth1);
        case Operator::NextMonth:
            return range(f, u">=", dates.nextMonth1, u"<", dates.monthAfterNext1);
        }
        throw FilterError("unknown operator");
    }

    // The conditions from i on whose level is at least `level`; a deeper run is one bracketed term.
    QString group(std::size_t &i, int level)
    {
        const auto &cs = builder.conditions;
        QString sql;
        bool first = true;
        while (i < cs.size() && cs[i].level >= level) {
            // Taken before group() moves i on: a bracketed run is tied to what precedes it by the
            // join of its own first condition.
            const Join join = cs[i].join;
            QString term;
            if (cs[i].level == level) {
                term = u'(' + condition(cs[i]) + u')';
                ++i;
            } else {
                // Descends straight to the level found, so a jump from 0 to 2 adds one bracket.
                // Levels 0, 1, 1, 0 with joins and, and, or, and give (A) and ((B) or (C)) and
                // (D). Levels 0, 2, 1 give two separate bracketed terms after A.
                term = u'(' + group(i, cs[i].level) + u')';
            }
            // The first term has nothing before it, so its join is ignored at every level.
            if (!first)
                sql += join == Join::And ? u" and "_s : u" or "_s;
            sql += term;
            first = false;
        }
        return sql;
    }
};

SqlCondition FilterBuilder::render() const
{
    Renderer r{*this, DateVariables::at(m_clock().date()), {}};
    std::size_t i = 0;
    int base = 0;
    // Starting from the lowest level makes group() consume the whole list, as no condition lies
    // below it, and spares a bracket when all are indented. Without conditions the text stays
    // empty.
    if (!conditions.empty())
        base = std::min_element(conditions.begin(), conditions.end(), [](const auto &a, const auto &b) {
                   return a.level < b.level;
               })->level;
    r.out.text = r.group(i, base);
    return r.out;
}

// Writes the conditions as they stand without checking them; wrong ones are caught when loaded or
// rendered. The first condition's join is saved too, although render() ignores it, so it survives
// if the order changes later.
QByteArray FilterBuilder::save() const
{
    QJsonArray list;
    for (const Condition &c : conditions) {
        QJsonArray values;
        for (const QVariant &v : c.values)
            values.append(toJson(v));
        list.append(QJsonObject{{u"field"_s, c.field},
                                {u"operator"_s, operatorName(c.op)},
                                {u"values"_s, values},
                                {u"join"_s, c.join == Join::And ? u"and"_s : u"or"_s},
                                {u"level"_s, c.level}});
    }
    return QJsonDocument(QJsonObject{{u"version"_s, kVersion}, {u"conditions"_s, list}})
        .toJson(QJsonDocument::Compact);
}

// All or nothing: the conditions in use stay untouched when anything fails. The fields must be
// registered beforehand, since a value's type comes from its field's category. The reason pointer
// may be null.
bool FilterBuilder::load(const QByteArray &bytes, QString *reason)
{
    const auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (!doc.isObject())
        return fail(u"not a filter set: "_s + error.errorString());
    const QJsonObject root = doc.object();
    // A missing or non-numeric version reads as -1 and is refused like a wrong one.
    if (root.value(u"version"_s).toInt(-1) != kVersion)
        return fail(u"unknown filter set version"_s);
    if (!root.value(u"conditions"_s).isArray())
        return fail(u"no conditions"_s);
    std::vector<Condition> loaded;
    for (const QJsonValue &item : root.value(u"conditions"_s).toArray()) {
        const QJsonObject o = item.toObject();
        Condition c;
        c.field = o.value(u"field"_s).toString();
        const Field *f = field(c.field);
        if (!f)
            return fail(u"unknown field "_s + c.field);
        const auto op = operatorFromName(o.value(u"operator"_s).toString());
        if (!op)
            return fail(u"unknown operator "_s + o.value(u"operator"_s).toString());
        c.op = *op;
        const QString join = o.value(u"join"_s).toString();
        if (join != u"and"_s && join != u"or"_s)
            return fail(u"unknown join "_s + join);
        c.join = join == u"and"_s ? Join::And : Join::Or;
        // Tested separately because toInt() would quietly turn a missing level into 0.
        if (!o.value(u"level"_s).isDouble())
            return fail(u"no level"_s);
        c.level = o.value(u"level"_s).toInt();
        // A missing array reads as no values. check() below then rejects it for operators with a
        // fixed count above zero, while In and NotIn accept it as an empty list.
        for (const QJsonValue &v : o.value(u"values"_s).toArray()) {
            const QVariant typed = fromJson(f->category, c.op, v);
            if (!typed.isValid())
                return fail(u"a value of "_s + c.field + u" is not of the kind "_s +
                            categoryName(f->category));
            c.values.append(typed);
        }
        // Catches what parsing alone does not: an operator the field does not offer, a wrong
        // number of values, a level out of range, or a missing template or subject.
        if (const QString why = check(c); !why.isEmpty())
            return fail(why);
        loaded.push_back(std::move(c));
    }
    conditions = std::move(loaded);
    return true;
}

} // namespace morvane::filter
