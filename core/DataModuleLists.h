#pragma once

// Building the lists of a data module: a dataset with its query and typed fields, and a list
// whose posts and deletes go through the generic writer.

#include "DataSet.h"
#include "ModifyDataModule.h"

#include <initializer_list>

class TdmConnection;

// Short names for the field tables of the data modules.
namespace ListField {
inline constexpr auto Int = morvane::db::FieldType::Integer;
inline constexpr auto Str = morvane::db::FieldType::String;
inline constexpr auto Memo = morvane::db::FieldType::Memo;
inline constexpr auto Date = morvane::db::FieldType::DateTime;
inline constexpr int Joined = 0; // a name joined from another table, never written
} // namespace ListField

struct ListFieldDef
{
    const char *name;
    morvane::db::FieldType type;
    int size = 0;
    bool required = false;
    const char *label = nullptr; // message key of the display label
    int tag = ftSave;
};

// A dataset owned by owner with the key field id (read only) and the given fields.
morvane::db::DataSet *MakeDataSet(QObject *owner, const char *name, const QString &sql,
                                  std::initializer_list<ListFieldDef> fields);
// The same, posting through SaveRecordSql on table and deleting through DeleteRecordSql with the
// translated deleteMessage key.
morvane::db::DataSet *MakeWrittenList(QObject *owner, TdmModify &modify, const char *name, const char *table,
                                      const char *deleteMessage, const QString &sql,
                                      std::initializer_list<ListFieldDef> fields);
// Opens (or reopens) a list on the program's connection.
void OpenList(TdmConnection &connection, morvane::db::DataSet &list);
