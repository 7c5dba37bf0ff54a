#pragma once

// Human text in a SQLite file is declared CITEXT: text affinity and no collation, so that the
// standard sqlite3 shell can sort, insert, check, repair and copy the file. The program compares
// such columns without regard to case by naming its collation CRMCI in each statement (the
// dialect does it for every column this unit lists).
//
// Files made before that declared the columns "TEXT COLLATE CRMCI", which the shell cannot use;
// the program converts them when it opens them.

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

struct sqlite3;

namespace morvane::db {

// Lower-case names of the columns declared CITEXT in some table and of no other type than text
// in any table.
QSet<QString> caseInsensitiveColumns(sqlite3 *db);

// Whether a table, index, trigger or view of the file still names the collation CRMCI.
bool namesProgramCollation(sqlite3 *db);

// Rebuilds every table that names CRMCI with CITEXT columns instead, keeping its rows and keys,
// the next key of its counter, its indexes and every trigger and view, in one transaction with
// the references checked at its end. Runs outside any transaction; the file's references are
// enforced again afterwards. A failure rolls everything back, leaving the file as it was, and
// throws DbError. beforeCommit runs last inside the transaction (a test stops the conversion
// there). Returns the number of tables rebuilt.
int convertProgramCollation(sqlite3 *db, const std::function<void()> &beforeCommit = {});

// The statement without its mentions of CRMCI; in a table's definition "TEXT COLLATE CRMCI"
// becomes "CITEXT".
QString withoutProgramCollation(const QString &sql, bool tableDefinition);

// Sorted lists stay fast without a collation in the file: a case-insensitive column that an
// index serves gets a column of its sort keys beside it (a blob named "NameSortKey" for "Name",
// kept by crmci_key), the index is made on the keys, and the dialect orders by the keys, whose
// binary order is CRMCI's.
struct SortKeyColumn
{
    QString table;
    QString column; // the text; its keys are in column + "SortKey"
    bool operator==(const SortKeyColumn &) const = default;
};

// The text columns that have a column of sort keys.
std::vector<SortKeyColumn> sortKeyColumns(sqlite3 *db);
// Those of them whose keys this connection keeps current (see openTextColumns): only their keys
// can order a list.
std::vector<SortKeyColumn> keptSortKeyColumns(sqlite3 *db);

// What a connection found of its file's sort keys when it opened.
struct SortKeyCheck
{
    bool current = false;   // every key fitted its text, and this connection's triggers keep them so
    qint64 dataVersion = 0; // SQLite's data_version then: it moves with every other connection's write
};

// What an open of a file sets up of its text columns, with the layout read once: an older file
// converted (convertProgramCollation, which throws), the sort keys maintained, and what the
// dialect learns (caseInsensitiveColumns, keptSortKeyColumns).
//
// Maintaining moves every index on a single case-insensitive column (not unique) to the column's
// sort keys, adding the key column where it is missing, recomputes the keys that no longer fit
// their text (rows written by another program, a changed collator), and keeps the keys of this
// connection's writes current with temporary triggers. A failure there is logged and leaves the
// file as it was; the lists then sort by the collation.
//
// The recomputing reads every row of every key column, unless the file still bears the mark of
// markSortKeysChecked: the collator's stamp and SQLite's file change counter as they were when a
// connection that kept every key left the file. Every write transaction of any SQLite program
// outside WAL mode moves that counter on, so an unchanged counter means nobody wrote since.
struct OpenedTextColumns
{
    QSet<QString> caseInsensitive;
    std::vector<SortKeyColumn> keptSortKeys;
    SortKeyCheck sortKeys;
};
OpenedTextColumns openTextColumns(sqlite3 *db);

// Leaves that mark when the keys were current at open and no other connection wrote the file
// since (this one's writes went through its triggers). Does nothing inside a transaction, in
// WAL mode, or when another program holds the file; a failure is only logged.
void markSortKeysChecked(sqlite3 *db, const SortKeyCheck &check);

} // namespace morvane::db
