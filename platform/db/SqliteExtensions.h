#pragma once

struct sqlite3;

namespace morvane::db {

// Registers on one SQLite connection what the program's SQL expects of it: Unicode-aware
// like (the LIKE operator, with and without ESCAPE), upper/lower/ucase/lcase, datediff and
// dateadd on canonical date text, sum as an exact decimal aggregate, the collation CRMCI (Russian,
// case-insensitive; е and ё differ), crmci_key(text), a blob whose binary order is CRMCI's (null for null),
// and crmci_key_fits(key, text), whether the key is still the one of the text. Throws DbError when SQLite
// refuses a registration.
void registerSqliteExtensions(sqlite3 *db);

} // namespace morvane::db
