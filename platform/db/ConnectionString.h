#pragma once

#include "Types.h"

#include <QString>

namespace morvane::db {

// The parts of an ADO-style connection string "Key=Value;..." that select and reach a database.
struct ConnectionSettings
{
    Engine engine = Engine::SQLite;
    QString dataSource; // SQLite file
    QString host;
    int port = 0; // 0: the driver's default
    QString database;
    QString user;
    QString password;

    // Parses the string; keys are case-insensitive, values may be quoted with ' or " (quote
    // doubled inside). Provider defaults to SQLite. Throws DbError on malformed text.
    static ConnectionSettings parse(const QString &connectionString);

    // A human-readable description for logs and messages; never contains the password.
    QString describe() const;
};

} // namespace morvane::db
