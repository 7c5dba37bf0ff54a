#pragma once

#include "Error.h"

#include <QString>

#include <exception>

namespace morvane::db {

// A failure reported by the database engine or by this layer (bad SQL, unbound parameter,
// constraint violation...). what() holds the driver's message in UTF-8.
class DbError : public Error
{
public:
    explicit DbError(const QString &message, const QString &constraint = {});

    // Name of the unique index or constraint that was violated; empty for other errors.
    QString constraintName() const { return m_constraint; }
    bool isUniqueViolation() const { return !m_constraint.isEmpty(); }

private:
    QString m_constraint;
};

// Thrown by an event handler to cancel the dataset operation without an error message.
// The operation leaves the dataset as it was and rethrows; the UI boundary ignores it.
using Abort = morvane::Abort;

} // namespace morvane::db
