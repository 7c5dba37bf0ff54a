#pragma once

#include "Types.h"

#include <QStringList>

namespace morvane::db {

class Connection;

// Each subsystem embeds its schema.sql as the Qt resource ":/schema/<NN>-<name>.sql" (SQLite)
// and optionally ":/schema/postgresql/<NN>-<name>.sql", with morvane_schema() of
// MorvaneSchema.cmake. A new database runs them in name order, i.e. subsystem order.
// SQLite scripts declare date columns "DATETIME TEXT" (text affinity, read as date-times),
// human text "CITEXT" (compared without regard to case, see TextColumns.h), decimals REAL, keys
// INTEGER PRIMARY KEY AUTOINCREMENT. They name no collation: the file stays usable by the
// standard sqlite3 shell.

// Resource paths of the schema scripts for an engine, in the order they run.
QStringList schemaScripts(Engine engine);

// Runs every schema script of the connection's engine inside one transaction.
void createSchema(Connection &connection);

// An existing database also runs the upgrade scripts ":/schema/upgrade/<NN>-<name>.sql" (UPGRADE
// of morvane_schema), in name order and in one transaction: they add what later versions brought
// (CREATE ... IF NOT EXISTS), so they run on every open and change nothing the second time.
QStringList upgradeScripts(Engine engine);
void upgradeSchema(Connection &connection);

} // namespace morvane::db
