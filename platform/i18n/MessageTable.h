#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace morvane::i18n {

// The two texts of one message key.
struct MessageTexts
{
    QString russian;
    QString english;
};

// Message keys with their texts, in the order they were read.
struct MessageTable
{
    QStringList keys;
    QHash<QString, MessageTexts> texts;
};

// The outcome of reading or merging tables: on failure `errors` says where and why.
struct TableResult
{
    MessageTable table;
    QStringList errors;
    bool ok() const { return errors.isEmpty(); }
};

// One source table: UTF-8 lines "key<TAB>Russian<TAB>English"; "\t", "\n", "\r" and "\\" in a key
// or text stand for a tab, a line feed, a carriage return and a backslash; any other backslash is
// kept as it stands. Blank lines and lines starting with '#' are skipped.
// A row without both texts, a key given twice or a malformed row is an error.
TableResult readMessageTable(const QString &path);

// Merges the tables in order; a key that two tables define is an error naming both files.
TableResult mergeMessageTables(const QStringList &paths);

// The dictionary file beside the program: a header line "MorvaneCRM.mld<TAB>1", then one line per
// key in the same three-column form as the source tables.
QByteArray serializeDictionary(const MessageTable &table);
TableResult parseDictionary(const QByteArray &data, const QString &sourceName);

// Writes through a temporary file, so a failed run leaves the previous dictionary intact.
bool writeDictionary(const MessageTable &table, const QString &path, QString *error);

} // namespace morvane::i18n
