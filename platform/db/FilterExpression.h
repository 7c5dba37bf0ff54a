#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace morvane::db {

// A parsed dataset filter ("Name LIKE 'Ив*' AND Sale_id <> 3 OR Code IS NULL").
class FilterExpression
{
public:
    using Resolver = std::function<QVariant(const QString &field)>;

    // Throws DbError for malformed text.
    explicit FilterExpression(const QString &text);
    ~FilterExpression();

    // Field names used, for checking them against a dataset.
    QStringList fieldNames() const;
    bool evaluate(const Resolver &value, bool caseInsensitive) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};

} // namespace morvane::db
