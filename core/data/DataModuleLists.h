#pragma once

// Building blocks of the data modules' lists: a client dataset keyed by `id` with its fields,
// the defaults of a new row, and the before-post / before-delete wiring to the generic writer.

#include "DataSet.h"
#include "Types.h"

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <vector>

class QObject;
class TdmConnection;
class TdmModify;

struct ListField
{
    const char *name;
    morvane::db::FieldType type;
    int size = 0; // characters of a text field; 0: no limit
    bool required = false;
    QVariant defaultValue = {};  // set after insert when valid
    const char *label = nullptr; // message key of the display label
    bool saved = true;           // Tag bit ftSave
};

// A field the list shows but the writer leaves alone (joined names, columns of other tables).
inline ListField ShownField(const char *name, morvane::db::FieldType type, int size = 0)
{
    return {name, type, size, false, {}, nullptr, false};
}

// Short names of the field types for the modules' field tables.
namespace list_types {
inline constexpr auto Int = morvane::db::FieldType::Integer;
inline constexpr auto Float = morvane::db::FieldType::Float;
inline constexpr auto Cur = morvane::db::FieldType::Currency; // amounts, prices and rates
inline constexpr auto Str = morvane::db::FieldType::String;
inline constexpr auto Memo = morvane::db::FieldType::Memo;
inline constexpr auto Date = morvane::db::FieldType::DateTime;
inline constexpr int Joined = 0; // the Tag of a name joined from another table, never written
} // namespace list_types

// A field table row written as {name, type, size, required, label, tag}, for lists whose
// fields carry Tag bits beyond "saved" (see ModifyDataModule.h) and no defaults.
struct ListFieldDef
{
    const char *name;
    morvane::db::FieldType type;
    int size = 0;
    bool required = false;
    const char *label = nullptr;
    int tag = 2; // ftSave
};

// CreateList over such a table.
morvane::db::DataSet *MakeDataSet(QObject *owner, const char *name, const QString &sql,
                                  std::initializer_list<ListFieldDef> fields);
// The same, wired to the writer with the translated deleteMessage key (WireWriter).
morvane::db::DataSet *MakeWrittenList(QObject *owner, TdmModify &modify, const char *name, const char *table,
                                      const char *deleteMessage, const QString &sql,
                                      std::initializer_list<ListFieldDef> fields);

// A dataset named name owned by owner, reading sql, with a read-only key `id` and the fields;
// the defaults of the fields are set after an insert.
morvane::db::DataSet *CreateList(QObject *owner, const char *name, const QString &sql,
                                 const std::vector<ListField> &fields);

// Runs then after the handler already set (the defaults) on every insert.
void AddAfterInsert(morvane::db::DataSet &list, morvane::db::DataSet::Handler then);

// Before post writes the row into table, before delete deletes it with the translated key as the
// failure text.
void WireWriter(morvane::db::DataSet &list, TdmModify &modify, const QString &table,
                const QString &deleteMessageKey);
// The same with a fixed failure text.
void WireWriterWithText(morvane::db::DataSet &list, TdmModify &modify, const QString &table,
                        const QString &deleteFailureText);

// Opens (or reopens) a list on the program's connection.
void OpenList(TdmConnection &connection, morvane::db::DataSet &list);

// Adds, on the first open of the run (while the dataset's Tag is 0), the read-rights condition of
// table for a non-administrator and then the order; joinWord is " WHERE " or " AND ". Binds
// Contact_id to the current user and sets the Tag to 1.
void AddRightsOnFirstOpen(morvane::db::DataSet &list, const QString &table, const QString &rightsTable,
                          const QString &joinWord, const QString &orderBy);
