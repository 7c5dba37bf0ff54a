#pragma once

struct sqlite3;

namespace morvane::db {

// Registers on one SQLite connection what the program's SQL expects of it: Unicode-aware
// like (the LIKE operator, with and without ESCAPE), upper/lower/ucase/lcase, datediff and
// dateadd on canonical date text, and the collation CRMCI (Russian, case-insensitive;
// е and ё differ). Throws DbError when SQLite refuses a registration.
void registerSqliteExtensions(sqlite3 *db);

} // namespace morvane::db
