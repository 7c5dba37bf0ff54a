#pragma once

#include "Error.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTimeZone>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace morvane::filter {

// What a field holds; it decides the operators a condition on it may use and the value editor.
enum class Category { Text, Memo, Number, Date, DateTime, Time, Boolean, Lookup, ExtLookup, Unknown };

enum class Operator {
    Contains,
    BeginsWith,
    EndsWith,
    Equal,
    NotContain,
    Empty,
    NotEmpty,
    Between,
    More,
    Less,
    MoreOrEqual,
    LessOrEqual,
    NotEqual,
    In,
    NotIn,
    OnDate,
    Yesterday,
    Today,
    Tomorrow,
    Last7Days,
    Next7Days,
    LastWeek,
    ThisWeek,
    NextWeek,
    LastMonth,
    ThisMonth,
    NextMonth
};

enum class Join { And, Or };

// The SQL value column of a property by its field data type (1 text ... 6 system dictionary).
QString propertyValueColumn(int fieldDataType); // empty for an unknown type

struct LookupItem
{
    qint64 id = 0;
    QString name;
};

// A field that conditions can be set on. Exactly one of three targets:
// - a column (`table`.`column`, both plain identifiers fixed in code);
// - a placeholder key such as "#group_id#" whose SQL comes from a template of the builder;
// - a property: rows of the builder's information table with this information type.
struct Field
{
    QString name;    // stable identifier stored in saved sets
    QString caption; // what the user sees
    Category category = Category::Text;
    int tag = 0;

    QString table;  // column target
    QString column; // column target, or the placeholder key with an empty table

    qint64 propertyTypeId = 0; // property target when not 0
    int propertyDataType = 0;  // 1..6, selects the value column

    // Names of lookup values (Lookup, ExtLookup; also a pick list of a text field).
    std::function<std::vector<LookupItem>()> lookup;

    bool isPlaceholder() const { return propertyTypeId == 0 && table.isEmpty(); }
    bool isProperty() const { return propertyTypeId != 0; }
};

// One condition: field, operator and its values (none, one, two for between, any for IN lists).
struct Condition
{
    QString field; // Field::name
    Operator op = Operator::Equal;
    QVariantList values;
    Join join = Join::And; // to the condition before it on the same level
    int level = 0;         // nesting: deeper conditions after one form a bracketed group
};

// A template that stands for a placeholder key: "#SIGN#" becomes the operator, "#VALUE#" its
// bound value (or bracketed list); the empty forms are used for Empty / NotEmpty and, when
// absent, those operators are not offered.
struct PlaceholderTemplate
{
    QString sql;
    QString isNull;
    QString isNotNull;
};

// An SQL condition with named parameters and their values; the names are unique ("flt" + n) so a
// caller can add parameters of its own.
struct SqlCondition
{
    QString text;
    QMap<QString, QVariant> params;
};

struct Subject
{
    QString keyField;  // "xr_Contact.id"
    QString infoTable; // "xr_ContactInfo"
};

// The fixed list of sections whose properties may be filtered: key field and information table.
std::optional<Subject> knownSubject(const QString &keyField, const QString &infoTable);

class FilterError : public morvane::Error
{
public:
    using Error::Error;
};

// Day boundaries for the date variables (today, last week, next month ...) from the clock.
struct DateVariables
{
    QDateTime today, yesterday, tomorrow, todayPlus2, todayMinus7, todayPlus7;
    QDateTime lastWeek1, lastWeekEnd, thisWeek1, nextWeek1, nextWeek8;
    QDateTime lastMonth1, thisMonth1, nextMonth1, monthAfterNext1;
    static DateVariables at(const QDate &today);
};

QString operatorName(Operator op); // stable name used in saved sets
std::optional<Operator> operatorFromName(const QString &name);
QString categoryName(Category category);
// How many values an operator takes: 0, 1, 2 (between) or -1 for a list.
int operatorArity(Operator op);

// Fields, conditions and placeholder templates; renders the conditions to SQL.
class FilterBuilder
{
public:
    using Clock = std::function<QDateTime()>;

    FilterBuilder();

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setSubject(const Subject &subject) { m_subject = subject; }
    const std::optional<Subject> &subject() const { return m_subject; }

    // Fields. Adding a field whose name exists replaces it. Throws FilterError for a column or
    // table that is not a plain identifier.
    void addField(Field field);
    void removeFieldsIf(const std::function<bool(const Field &)> &drop);
    const std::vector<Field> &fields() const { return m_fields; }
    const Field *field(const QString &name) const;
    const Field *fieldByTag(int tag) const;
    // A new caption for the field of the tag (the interface language changed).
    void setFieldCaption(int tag, const QString &caption);

    void setTemplate(const QString &key, PlaceholderTemplate tpl);
    void clearTemplates() { m_templates.clear(); }
    const PlaceholderTemplate *templateFor(const Field &field) const;

    // The operators a condition on the field may use, in menu order.
    std::vector<Operator> operatorsFor(const Field &field) const;
    static std::vector<Operator> operatorsOf(Category category);

    std::vector<Condition> conditions;

    // Renders every condition, each in brackets. A condition on a field that is gone, with an
    // operator the field does not offer or values of the wrong kind throws FilterError.
    SqlCondition render() const;

    // Why a condition is not valid for the current fields, empty when it is.
    QString check(const Condition &condition) const;

    // Saved sets: versioned JSON of the conditions.
    QByteArray save() const;
    // Replaces the conditions with a saved set. A damaged set (bad JSON, unknown version, field or
    // operator, wrong value type) changes nothing and returns false with the reason.
    bool load(const QByteArray &bytes, QString *reason = nullptr);

private:
    struct Renderer;

    std::vector<Field> m_fields;
    QMap<QString, PlaceholderTemplate> m_templates;
    std::optional<Subject> m_subject;
    Clock m_clock;
};

} // namespace morvane::filter
