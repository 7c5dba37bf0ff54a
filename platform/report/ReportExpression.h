#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace morvane::report {

// What an expression reads while it is evaluated.
class ExpressionScope
{
public:
    // A field of the current row, a report parameter or an engine variable (PAGE#, TOTALPAGES...).
    // False when nothing has that name.
    virtual bool value(const QString &name, QVariant *result) const = 0;
    // The rows an aggregate (SUM, COUNT, AVG, MIN, MAX) runs over: calls each(row) per row, with
    // the scope's current row moved there.
    virtual void forEachRow(const std::function<void()> &each) const = 0;

protected:
    ~ExpressionScope() = default;
};

// A parsed expression: numbers, 'texts', names (Field, Dataset.Field, "Quoted name"),
// + - * /, comparisons, AND OR NOT, parentheses, IIF(c, a, b), the aggregates and the report
// functions. Parse errors throw ReportError naming the text.
class Expression
{
public:
    explicit Expression(const QString &text);
    ~Expression();
    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;

    QVariant evaluate(const ExpressionScope &scope) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};

// A text with [expressions] in it: "Page [PAGE#] of [TOTALPAGES]".
class TemplateText
{
public:
    explicit TemplateText(const QString &text);
    QString evaluate(const ExpressionScope &scope, int decimals = -1) const;
    bool isConstant() const { return m_parts.size() <= 1 && (m_parts.empty() || !m_parts[0].expression); }

private:
    struct Part
    {
        QString literal;
        std::shared_ptr<Expression> expression;
    };
    std::vector<Part> m_parts;
};

// A value as a report shows it; decimals >= 0 fixes the digits of numbers.
QString displayText(const QVariant &value, int decimals = -1);

} // namespace morvane::report
