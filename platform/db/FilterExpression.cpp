/*
 * Turns a filter text into a tree of nodes and tests rows against it. The Parser works by
 * recursive descent, one method per level from orExpr down to operand, and throws DbError on
 * malformed text, so a constructed FilterExpression has a complete tree. eval then walks that
 * tree, asking the Resolver for a field's value when a comparison needs it. Logic has two values
 * only: a comparison with null is false, and NOT turns that into true, unlike in SQL.
 */
#include "FilterExpression.h"

#include "DbError.h"
#include "Money.h"
#include "NumberValue.h"
#include "SqlTokenizer.h"
#include "Types.h"
#include "Wildcard.h"

#include <QDateTime>
#include <QRegularExpression>

#include <vector>

namespace morvane::db {

// kind decides which members count: Or, And, Compare and Like have two kids, Not and IsNull one,
// Value and FieldRef none. op is set for Compare, negate for IsNull and Like. eval indexes kids
// without a check and relies on these counts.
struct FilterExpression::Node
{
    enum Kind { Or, And, Not, Compare, IsNull, Like, Value, FieldRef } kind;
    QString op;
    bool negate = false;
    std::vector<std::unique_ptr<Node>> kids;
    QVariant constant;
    QString field;
};

namespace {

using Node = FilterExpression::Node;

// The first number is the month, so 3/4 means 4 March. Absent time parts are empty captures that
// convert to 0, hence midnight. A day such as 2/30 fits the pattern but makes no valid QDate, so
// it is refused like text that does not match.
QVariant dateLiteral(const QString &hash)
{
    static const QRegularExpression re(QStringLiteral(
        "^#\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*#$"));
    const auto m = re.match(hash);
    const QDate d =
        m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt()) : QDate();
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        throw DbError(QStringLiteral("Malformed date %1 in filter").arg(hash));
    return wallClock(d, t);
}

class Parser
{
public:
    // Blank tokens are dropped once here, so the grammar methods need not skip them. m_t does not
    // change after this, which keeps the pointers from peek() valid after m_i moves on.
    explicit Parser(const QString &text)
    {
        for (Token &t : tokenize(text)) {
            if (!t.isBlank())
                m_t.push_back(std::move(t));
        }
    }

    std::unique_ptr<Node> parse()
    {
        auto root = orExpr();
        if (m_i < m_t.size())
            fail(QStringLiteral("unexpected \"%1\"").arg(m_t[m_i].text));
        return root;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw DbError(QStringLiteral("Malformed filter: %1").arg(what));
    }
    const Token *peek() const { return m_i < m_t.size() ? &m_t[m_i] : nullptr; }
    bool acceptWord(QStringView w)
    {
        if (peek() && peek()->isWord(w)) {
            ++m_i;
            return true;
        }
        return false;
    }
    bool acceptSymbol(QStringView s)
    {
        if (peek() && peek()->isSymbol(s)) {
            ++m_i;
            return true;
        }
        return false;
    }

    std::unique_ptr<Node> binary(Node::Kind kind, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        return n;
    }

    // OR binds weakest: "A = 1 OR B = 2 AND C = 3" becomes Or(A, And(B, C)), as andExpr takes both
    // later comparisons before returning. The loop makes chains lean left.
    std::unique_ptr<Node> orExpr()
    {
        auto left = andExpr();
        while (acceptWord(u"OR"))
            left = binary(Node::Or, std::move(left), andExpr());
        return left;
    }

    std::unique_ptr<Node> andExpr()
    {
        auto left = notExpr();
        while (acceptWord(u"AND"))
            left = binary(Node::And, std::move(left), notExpr());
        return left;
    }

    std::unique_ptr<Node> notExpr()
    {
        // NOT covers only the next condition or parenthesis, so "NOT A = 1 AND B = 2" means (NOT A
        // = 1) AND B = 2. The call to itself allows NOT NOT.
        if (acceptWord(u"NOT")) {
            auto n = std::make_unique<Node>();
            n->kind = Node::Not;
            n->kids.push_back(notExpr());
            return n;
        }
        // Parentheses enclose conditions, not values: "(A) > 5" fails, because a comparison is
        // expected after A.
        if (acceptSymbol(u"(")) {
            auto inner = orExpr();
            if (!acceptSymbol(u")"))
                fail(QStringLiteral("missing \")\""));
            return inner;
        }
        return comparison();
    }

    std::unique_ptr<Node> comparison()
    {
        auto left = operand();
        if (acceptWord(u"IS")) {
            auto n = std::make_unique<Node>();
            n->kind = Node::IsNull;
            n->negate = acceptWord(u"NOT");
            if (!acceptWord(u"NULL"))
                fail(QStringLiteral("IS without NULL"));
            n->kids.push_back(std::move(left));
            return n;
        }
        const bool negate = acceptWord(u"NOT");
        if (acceptWord(u"LIKE")) {
            auto n = binary(Node::Like, std::move(left), operand());
            n->negate = negate;
            return n;
        }
        if (negate)
            fail(QStringLiteral("NOT without LIKE"));
        const Token *op = peek();
        static const QStringList ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="),
                                        QStringLiteral("<"), QStringLiteral(">"),  QStringLiteral("<="),
                                        QStringLiteral(">=")};
        if (!op || op->kind != TokenKind::Symbol || !ops.contains(op->text))
            fail(QStringLiteral("comparison expected"));
        ++m_i;
        auto n = binary(Node::Compare, std::move(left), operand());
        // "!=" is stored as "<>", so eval has one spelling to test.
        n->op = op->text == u"!=" ? QStringLiteral("<>") : op->text;
        return n;
    }

    std::unique_ptr<Node> operand()
    {
        const Token *t = peek();
        if (!t)
            fail(QStringLiteral("value expected at the end"));
        ++m_i;
        auto n = std::make_unique<Node>();
        n->kind = Node::Value;
        switch (t->kind) {
        case TokenKind::String:
        case TokenKind::QuotedString: {
            const QChar q = t->text[0];
            // Drops the outer quotes and halves doubled ones inside: 'it''s' becomes it's.
            n->constant = t->text.mid(1, t->text.size() - 2).replace(QString(2, q), QString(q));
            break;
        }
        case TokenKind::Number:
            n->constant = t->text.contains(u'.') || t->text.contains(u'e', Qt::CaseInsensitive)
                              ? QVariant(t->text.toDouble())
                              : QVariant(t->text.toLongLong());
            break;
        case TokenKind::Hash:
            n->constant = dateLiteral(t->text);
            break;
        case TokenKind::Bracketed:
            n->kind = Node::FieldRef;
            n->field = t->text.mid(1, t->text.size() - 2);
            break;
        case TokenKind::Word:
            if (t->isWord(u"NULL")) {
                n->constant = QVariant();
            } else if (t->isWord(u"TRUE") || t->isWord(u"FALSE")) {
                // TRUE is the number 1, so it takes part in numeric comparison; a field holding 2
                // is not equal to TRUE.
                n->constant = t->isWord(u"TRUE") ? 1 : 0;
            } else {
                n->kind = Node::FieldRef;
                n->field = t->text;
            }
            break;
        case TokenKind::Symbol:
            // A minus is accepted only in front of a number: "-5" gives -5 through the recursive
            // call, "-Total" is refused.
            if (t->text == u"-" && peek() && peek()->kind == TokenKind::Number) {
                auto inner = operand();
                n->constant = inner->constant.typeId() == QMetaType::Double
                                  ? QVariant(-inner->constant.toDouble())
                                  : QVariant(-inner->constant.toLongLong());
                break;
            }
            [[fallthrough]];
        default:
            fail(QStringLiteral("unexpected \"%1\"").arg(t->text));
        }
        return n;
    }

    std::vector<Token> m_t;
    std::size_t m_i = 0;
};

// <0, 0, >0; the pair is compared as numbers or dates when one side is one.
int compareValues(const QVariant &a, const QVariant &b, Qt::CaseSensitivity cs, bool &comparable)
{
    comparable = true;
    // One number is enough to make it a numeric comparison: text "10" against 9 is greater, while
    // "10" against "9" as two texts is less. Text that is no number clears comparable, and the
    // returned order then means nothing.
    if (isNumber(a) || isNumber(b)) {
        bool okA = false, okB = false;
        const double x = a.toDouble(&okA), y = b.toDouble(&okB);
        comparable = okA && okB;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime) {
        const QDateTime x = wallClock(a.toDateTime()), y = wallClock(b.toDateTime());
        comparable = x.isValid() && y.isValid();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.toString().compare(b.toString(), cs);
}

} // namespace

FilterExpression::FilterExpression(const QString &text) : m_root(Parser(text).parse()) {}

FilterExpression::~FilterExpression() = default;

namespace {
void collectFields(const Node &n, QStringList &out)
{
    if (n.kind == Node::FieldRef && !out.contains(n.field, Qt::CaseInsensitive))
        out << n.field;
    for (const auto &k : n.kids)
        collectFields(*k, out);
}

bool eval(const Node &n, const FilterExpression::Resolver &value, Qt::CaseSensitivity cs)
{
    auto operandValue = [&](const Node &o) { return o.kind == Node::FieldRef ? value(o.field) : o.constant; };
    switch (n.kind) {
    case Node::Or:
        // The right side is skipped when the left decides, so the resolver may not be asked for
        // every field.
        return eval(*n.kids[0], value, cs) || eval(*n.kids[1], value, cs);
    case Node::And:
        return eval(*n.kids[0], value, cs) && eval(*n.kids[1], value, cs);
    case Node::Not:
        return !eval(*n.kids[0], value, cs);
    case Node::IsNull:
        return operandValue(*n.kids[0]).isNull() != n.negate;
    case Node::Like: {
        const QVariant a = operandValue(*n.kids[0]), p = operandValue(*n.kids[1]);
        // A null operand gives false for NOT LIKE as well, since this returns before negate is
        // applied.
        if (a.isNull() || p.isNull())
            return false;
        const bool fold = cs == Qt::CaseInsensitive;
        const QString pattern = fold ? p.toString().toCaseFolded() : p.toString();
        const QString text = fold ? a.toString().toCaseFolded() : a.toString();
        return wildcardMatch(pattern, text, u"*%", u"_?") != n.negate;
    }
    case Node::Compare: {
        const QVariant a = operandValue(*n.kids[0]), b = operandValue(*n.kids[1]);
        if (a.isNull() || b.isNull())
            return false;
        bool comparable = false;
        const int c = compareValues(a, b, cs, comparable);
        // Values that cannot be compared count as different: for a Code of "abc", Code <> 5 holds,
        // while Code = 5 and Code < 5 do not.
        if (!comparable)
            return n.op == u"<>";
        if (n.op == u"=")
            return c == 0;
        if (n.op == u"<>")
            return c != 0;
        if (n.op == u"<")
            return c < 0;
        if (n.op == u">")
            return c > 0;
        if (n.op == u"<=")
            return c <= 0;
        // Only ">=" is left, as comparison() lets no other operator through.
        return c >= 0;
    }
    default:
        return !operandValue(n).isNull() && operandValue(n).toBool();
    }
}
} // namespace

QStringList FilterExpression::fieldNames() const
{
    QStringList names;
    collectFields(*m_root, names);
    return names;
}

bool FilterExpression::evaluate(const Resolver &value, bool caseInsensitive) const
{
    return eval(*m_root, value, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

} // namespace morvane::db
