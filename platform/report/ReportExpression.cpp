/*
 * Parses report expressions into a tree and evaluates them, and fills texts that contain
 * expressions in square brackets. Expression runs the Parser once in its constructor, so a syntax
 * error appears when the template is built, while unknown names, unknown functions and wrong
 * argument counts appear on evaluation. evaluateNode walks the tree recursively and asks the
 * ExpressionScope for field values and for the rows that aggregates run over. TemplateText
 * alternates literal pieces with expressions and joins them, using displayText to turn each result
 * into text.
 */
#include "ReportExpression.h"

#include "NumberValue.h"
#include "ReportError.h"
#include "ReportFunctions.h"

#include <QDateTime>

#include <cmath>

namespace morvane::report {

// A node owns its operands. Operator names are stored in the lower-case form the parser passes to
// make, and function names in upper case, so evaluateNode can compare them exactly.
struct Expression::Node
{
    // Constant is the default, and parsePrimary relies on it: for literals it sets only the value.
    enum class Kind { Constant, Name, Unary, Binary, Call } kind = Kind::Constant;
    QVariant constant;
    QString name; // name, operator or function
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = Expression::Node;

// Any value that converts to a number takes part in arithmetic, but text and dates.
bool isNumber(const QVariant &v)
{
    return db::isNumber(v, {.anyConvertible = true});
}

// Bool counts as an integer, so a comparison can be summed: SUM(Qty > 3) gives the number of rows
// where it holds.
bool isInteger(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
           t == QMetaType::ULongLong || t == QMetaType::Bool;
}

// Null is false, a number is true unless zero, and anything else is judged by its text: empty and
// "false" in any letter case are false.
bool truth(const QVariant &v)
{
    if (v.isNull())
        return false;
    if (isNumber(v))
        return v.toDouble() != 0;
    const QString s = v.toString();
    return !s.isEmpty() && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// A recursive descent parser with one method per precedence level, from loosest to tightest: or,
// and, not, comparison, + and -, * and /, unary minus, primary. Each level reads its operands
// through the next tighter one, so "not a = 1 and b" is read as (not (a = 1)) and b. A new
// operator has to go in at the level of its precedence.
class Parser
{
public:
    explicit Parser(const QString &text) : m_text(text) {}

    std::unique_ptr<Node> parseAll()
    {
        auto node = parseOr();
        skipSpace();
        // Anything left over is an error; otherwise "1 2" would quietly evaluate to 1.
        if (m_pos < m_text.size())
            fail();
        return node;
    }

private:
    [[noreturn]] void fail() const
    {
        throw ReportError(QStringLiteral("The expression \"%1\" cannot be read.").arg(m_text));
    }
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Matches a keyword only as a whole word, so a field called "order" is not read as "or"
    // followed by "der". On a mismatch only spaces have been skipped, and the caller can try
    // something else.
    bool word(const char *w)
    {
        skipSpace();
        const QLatin1String lw(w);
        if (m_text.mid(m_pos, lw.size()).compare(lw, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype end = m_pos + lw.size();
        if (end < m_text.size() && (m_text[end].isLetterOrNumber() || m_text[end] == QLatin1Char('_')))
            return false;
        m_pos = end;
        return true;
    }
    // Tests a plain prefix with no boundary check, so where one operator begins another, the
    // longer one must be tried first.
    bool symbol(const char *s)
    {
        skipSpace();
        const QLatin1String ls(s);
        if (!m_text.mid(m_pos).startsWith(ls))
            return false;
        m_pos += ls.size();
        return true;
    }
    static std::unique_ptr<Node> make(Node::Kind kind, const QString &name, std::unique_ptr<Node> a,
                                      std::unique_ptr<Node> b = {})
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->name = name;
        n->args.push_back(std::move(a));
        if (b)
            n->args.push_back(std::move(b));
        return n;
    }
    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (word("or"))
            left = make(Node::Kind::Binary, QStringLiteral("or"), std::move(left), parseAnd());
        return left;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (word("and"))
            left = make(Node::Kind::Binary, QStringLiteral("and"), std::move(left), parseNot());
        return left;
    }
    std::unique_ptr<Node> parseNot()
    {
        if (word("not"))
            return make(Node::Kind::Unary, QStringLiteral("not"), parseNot());
        return parseComparison();
    }
    std::unique_ptr<Node> parseComparison()
    {
        auto left = parseSum();
        // The two-character operators come first: if "<" were tried before "<=", the "=" would be
        // left over and fail as an operand. Comparisons do not chain, so "a < b < c" is refused.
        for (const char *op : {"<>", "<=", ">=", "=", "<", ">"}) {
            if (symbol(op))
                return make(Node::Kind::Binary, QLatin1String(op), std::move(left), parseSum());
        }
        return left;
    }
    // The loop makes the operators left-associative: 10 - 3 - 2 is (10 - 3) - 2 = 5. Recursing on
    // the right side would give 9.
    std::unique_ptr<Node> parseSum()
    {
        auto left = parseProduct();
        for (;;) {
            if (symbol("+"))
                left = make(Node::Kind::Binary, QStringLiteral("+"), std::move(left), parseProduct());
            else if (symbol("-"))
                left = make(Node::Kind::Binary, QStringLiteral("-"), std::move(left), parseProduct());
            else
                return left;
        }
    }
    std::unique_ptr<Node> parseProduct()
    {
        auto left = parseUnary();
        for (;;) {
            if (symbol("*"))
                left = make(Node::Kind::Binary, QStringLiteral("*"), std::move(left), parseUnary());
            else if (symbol("/"))
                left = make(Node::Kind::Binary, QStringLiteral("/"), std::move(left), parseUnary());
            else
                return left;
        }
    }
    // Calls itself, so a sign may repeat and may follow another operator, as in 2 * -3.
    std::unique_ptr<Node> parseUnary()
    {
        if (symbol("-"))
            return make(Node::Kind::Unary, QStringLiteral("-"), parseUnary());
        return parsePrimary();
    }
    // Expects m_pos on the opening quote and leaves it after the closing one. A doubled quote
    // stands for one: 'it''s' gives it's. Text that ends before the closing quote is an error.
    QString quoted(QChar quote)
    {
        QString out;
        ++m_pos;
        for (;;) {
            if (m_pos >= m_text.size())
                fail();
            if (m_text[m_pos] == quote) {
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == quote) {
                    out += quote;
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return out;
            }
            out += m_text[m_pos++];
        }
    }
    // Reads a name of dotted parts, each plain or in double quotes, and drops the quotes: "Main
    // Data".Sum becomes Main Data.Sum, which is what the scope is asked for. A part must follow
    // every dot, and spaces are allowed only inside quotes.
    QString identifier()
    {
        QString out;
        for (;;) {
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('"')) {
                out += quoted(QLatin1Char('"'));
            } else {
                const qsizetype start = m_pos;
                while (m_pos < m_text.size() &&
                       (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_') ||
                        m_text[m_pos] == QLatin1Char('#')))
                    ++m_pos;
                if (m_pos == start)
                    fail();
                out += m_text.mid(start, m_pos - start);
            }
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('.')) {
                out += QLatin1Char('.');
                ++m_pos;
                continue;
            }
            return out;
        }
    }
    std::unique_ptr<Node> parsePrimary()
    {
        skipSpace();
        if (m_pos >= m_text.size())
            fail();
        const QChar c = m_text[m_pos];
        auto node = std::make_unique<Node>();
        if (c == QLatin1Char('(')) {
            ++m_pos;
            // Parentheses go back to the loosest level, so a whole condition may stand inside
            // them.
            node = parseOr();
            if (!symbol(")"))
                fail();
            return node;
        }
        if (c == QLatin1Char('\'')) {
            node->constant = quoted(c);
            return node;
        }
        // Digits with a point become a double, those without a 64-bit integer, and this type later
        // decides between integer and floating arithmetic. The loop accepts any number of points
        // and leaves it to the conversion to refuse "1.2.3"; an integer too large for 64 bits is
        // refused in the same way.
        if (c.isDigit()) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.')))
                ++m_pos;
            const QString digits = m_text.mid(start, m_pos - start);
            bool ok = false;
            if (digits.contains(QLatin1Char('.')))
                node->constant = digits.toDouble(&ok);
            else
                node->constant = digits.toLongLong(&ok);
            if (!ok)
                fail();
            return node;
        }
        node->name = identifier();
        if (symbol("(")) {
            node->kind = Node::Kind::Call;
            // Function names become case-insensitive here, while field names keep their case and
            // leave the matching to the scope.
            node->name = node->name.toUpper();
            // An empty argument list is valid, as COUNT() needs it; after a comma another argument
            // must follow.
            if (!symbol(")")) {
                do
                    node->args.push_back(parseOr());
                while (symbol(","));
                if (!symbol(")"))
                    fail();
            }
            return node;
        }
        node->kind = Node::Kind::Name;
        return node;
    }

    // Only a reference, so the text has to outlive the parser. The Expression constructor meets
    // this by finishing the parse within one expression.
    const QString &m_text;
    qsizetype m_pos = 0;
};

QVariant arithmetic(const QString &op, const QVariant &a, const QVariant &b)
{
    // Plus joins as text as soon as one side is not a number: 'No. ' + 5 gives "No. 5". Two nulls
    // are excepted and add up to 0.
    if (op == QLatin1String("+") && (!isNumber(a) || !isNumber(b)) && !(a.isNull() && b.isNull()))
        return a.toString() + b.toString();
    // Integers are calculated in 64 bits and stay integers. Division is left out so that 7 / 2
    // gives 3.5 and not 3.
    if (isInteger(a) && isInteger(b) && op != QLatin1String("/")) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        if (op == QLatin1String("+"))
            return x + y;
        if (op == QLatin1String("-"))
            return x - y;
        return x * y;
    }
    const double x = a.toDouble(), y = b.toDouble();
    if (op == QLatin1String("+"))
        return x + y;
    if (op == QLatin1String("-"))
        return x - y;
    if (op == QLatin1String("*"))
        return x * y;
    // A null divisor converts to 0 and ends up here as well.
    if (y == 0)
        throw ReportError(QStringLiteral("Division by zero in a report expression."));
    return x / y;
}

// Two numbers compare by value, any other pair by its text. The text comparison is case-sensitive
// and goes by character code, so "B" comes before "a".
int compareValues(const QVariant &a, const QVariant &b)
{
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString());
}

// Returns the value of a subtree and changes nothing in it. An operand is evaluated only when its
// operator needs it, which matters for and, or and IIF.
QVariant evaluateNode(const Node &node, const ExpressionScope &scope)
{
    switch (node.kind) {
    case Node::Kind::Constant:
        return node.constant;
    case Node::Kind::Name: {
        QVariant v;
        if (!scope.value(node.name, &v))
            throw ReportError(QStringLiteral("The report has no field or variable \"%1\".").arg(node.name));
        return v;
    }
    case Node::Kind::Unary: {
        const QVariant v = evaluateNode(*node.args[0], scope);
        if (node.name == QLatin1String("not"))
            return !truth(v);
        if (isInteger(v))
            return -v.toLongLong();
        return -v.toDouble();
    }
    case Node::Kind::Binary: {
        const QString &op = node.name;
        // The right side is skipped when the left one decides, so "n <> 0 and s / n > 1" does not
        // divide when n is 0. The result is a Bool, not the operand's value.
        if (op == QLatin1String("and"))
            return truth(evaluateNode(*node.args[0], scope)) && truth(evaluateNode(*node.args[1], scope));
        if (op == QLatin1String("or"))
            return truth(evaluateNode(*node.args[0], scope)) || truth(evaluateNode(*node.args[1], scope));
        const QVariant a = evaluateNode(*node.args[0], scope);
        const QVariant b = evaluateNode(*node.args[1], scope);
        if (op.size() == 1 && QStringLiteral("+-*/").contains(op))
            return arithmetic(op, a, b);
        const int c = compareValues(a, b);
        if (op == QLatin1String("="))
            return c == 0;
        if (op == QLatin1String("<>"))
            return c != 0;
        if (op == QLatin1String("<"))
            return c < 0;
        if (op == QLatin1String(">"))
            return c > 0;
        if (op == QLatin1String("<="))
            return c <= 0;
        // The parser builds no other binary operators, so only ">=" remains.
        return c >= 0;
    }
    case Node::Kind::Call:
        break;
    }
    const QString &f = node.name;
    if (f == QLatin1String("IIF")) {
        if (node.args.size() != 3)
            throw ReportError(QStringLiteral("IIF takes three arguments."));
        // Only the chosen branch is evaluated, which lets IIF(n = 0, 0, s / n) guard a division.
        // Passing IIF through the general call below would evaluate both.
        return truth(evaluateNode(*node.args[0], scope)) ? evaluateNode(*node.args[1], scope)
                                                         : evaluateNode(*node.args[2], scope);
    }
    // Aggregates evaluate their argument anew for each row, through the same scope, so forEachRow
    // must make a row current before it calls back. Nulls are skipped: for the values 2, null and
    // 4, COUNT() is 3, COUNT(x) is 2, SUM(x) is 6 and AVG(x) is 3.
    if (f == QLatin1String("SUM") || f == QLatin1String("COUNT") || f == QLatin1String("AVG") ||
        f == QLatin1String("MIN") || f == QLatin1String("MAX")) {
        if (node.args.size() > 1 || (node.args.empty() && f != QLatin1String("COUNT")))
            throw ReportError(QStringLiteral("%1 takes one argument.").arg(f));
        qint64 count = 0, intSum = 0;
        double sum = 0;
        // Whether all values are integers is known only after the last row, so both sums are kept.
        // A single floating value makes SUM return the double.
        bool integral = true;
        QVariant best;
        scope.forEachRow([&] {
            if (node.args.empty()) {
                ++count;
                return;
            }
            const QVariant v = evaluateNode(*node.args[0], scope);
            if (v.isNull())
                return;
            ++count;
            integral = integral && isInteger(v);
            intSum += v.toLongLong();
            sum += v.toDouble();
            if (best.isNull() ||
                (f == QLatin1String("MIN") ? compareValues(v, best) < 0 : compareValues(v, best) > 0))
                best = v;
        });
        if (f == QLatin1String("COUNT"))
            return count;
        if (f == QLatin1String("SUM"))
            return integral ? QVariant(intSum) : QVariant(sum);
        // Without values the average is 0 instead of a division by zero.
        if (f == QLatin1String("AVG"))
            return count == 0 ? QVariant(0) : QVariant(sum / double(count));
        // MIN and MAX over no values stay null, which displayText shows as empty text.
        return best;
    }
    // Other functions get their arguments already evaluated, left to right. A false return is
    // taken to mean that the name is unknown.
    QVariantList args;
    for (const auto &a : node.args)
        args.append(evaluateNode(*a, scope));
    QVariant result;
    if (!callReportFunction(f, args, &result))
        throw ReportError(QStringLiteral("The report calls an unknown function \"%1\".").arg(f));
    return result;
}

} // namespace

Expression::Expression(const QString &text) : m_root(Parser(text).parseAll()) {}
// Defaulted here because Node is complete only in this file, and std::unique_ptr needs the
// complete type to delete it.
Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

QVariant Expression::evaluate(const ExpressionScope &scope) const
{
    return evaluateNode(*m_root, scope);
}

// Splits the text once, so that evaluating it needs no more parsing: "Sum: [1+2] pcs" becomes the
// literal "Sum: ", the expression 1+2 and the literal " pcs". Empty brackets fail in the parser
// like any empty expression.
TemplateText::TemplateText(const QString &text)
{
    qsizetype pos = 0;
    QString literal;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0) {
            literal += text.mid(pos);
            break;
        }
        // Brackets nest so that a name in the expression may itself be bracketed.
        int depth = 0;
        qsizetype close = open;
        // A bracket inside a single-quoted string does not count, so ['a]b'] is one expression. A
        // doubled quote flips the flag twice and leaves it as it was.
        bool inQuote = false;
        for (; close < text.size(); ++close) {
            const QChar c = text[close];
            if (c == QLatin1Char('\''))
                inQuote = !inQuote;
            else if (!inQuote && c == QLatin1Char('['))
                ++depth;
            else if (!inQuote && c == QLatin1Char(']') && --depth == 0)
                break;
        }
        // The scan reached the end without returning to depth 0.
        if (close >= text.size())
            throw ReportError(QStringLiteral("The text \"%1\" has a [ without its ].").arg(text));
        literal += text.mid(pos, open - pos);
        if (!literal.isEmpty())
            m_parts.push_back({literal, nullptr});
        literal.clear();
        m_parts.push_back({{}, std::make_shared<Expression>(text.mid(open + 1, close - open - 1))});
        pos = close + 1;
    }
    if (!literal.isEmpty())
        m_parts.push_back({literal, nullptr});
}

// The decimals apply to every expression of the text but not to its literals: with 2, the text
// "Sum: [1+2] pcs" gives "Sum: 3.00 pcs".
QString TemplateText::evaluate(const ExpressionScope &scope, int decimals) const
{
    QString out;
    for (const Part &p : m_parts)
        out += p.expression ? displayText(p.expression->evaluate(scope), decimals) : p.literal;
    return out;
}

QString displayText(const QVariant &value, int decimals)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A negative count means no fixed format. Fifteen significant digits then hide binary
        // rounding, so 0.1 + 0.2 shows as 0.3.
        if (decimals >= 0)
            return QString::number(d, 'f', decimals);
        return QString::number(d, 'g', 15);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integers get decimals only when some are asked for: 7 with 2 gives "7.00", with 0 or a
        // negative count "7".
        return decimals > 0 ? QString::number(value.toDouble(), 'f', decimals) : value.toString();
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight is taken to mean a date without a time, so 00:00 is not printed.
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    default:
        return value.toString();
    }
}

} // namespace morvane::report
