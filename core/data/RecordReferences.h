#pragma once

// The records that still refer to a row another table's foreign key points at: what a refused
// delete names, so the user learns what holds the record.

#include <QString>

#include <vector>

namespace morvane::db {
class Connection;
}

struct TRecordReference
{
    QString table;  // the table holding the reference
    QString column; // its column naming the row
};

// The references to rows of table that keep a row from being deleted (foreign keys without
// ON DELETE CASCADE or SET NULL), as the database's schema declares them.
std::vector<TRecordReference> ReferencesTo(morvane::db::Connection &db, const QString &table);

// The message key naming the kind of records a table holds ("refContacts"); empty for a table
// without one. One table maps every referring table of the schema.
QString ReferenceKindKey(const QString &table);

// "It is still referred to by: contacts (2), sales (1)." for the kinds of records that refer to
// the row id of table, in the order of their kinds; empty when nothing refers to it.
QString RecordReferencesText(morvane::db::Connection &db, const QString &table, qint64 id);
