#include "DataModuleLists.h"

#include "ConnectionDataModule.h"
#include "Field.h"
#include "Translator.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

DataSet *MakeDataSet(QObject *owner, const char *name, const QString &sql,
                     std::initializer_list<ListFieldDef> fields)
{
    auto *list = new DataSet(owner);
    list->setObjectName(QString::fromLatin1(name));
    list->setSql(sql);
    list->addField(u"id"_s, morvane::db::FieldType::Integer).setReadOnly(true);
    for (const ListFieldDef &def : fields) {
        morvane::db::Field &f = list->addField(QString::fromLatin1(def.name), def.type);
        f.setSize(def.size);
        f.setRequired(def.required);
        f.setTag(def.tag);
        if (def.label)
            f.setDisplayLabel(morvane::i18n::msg(QString::fromLatin1(def.label)));
    }
    return list;
}

DataSet *MakeWrittenList(QObject *owner, TdmModify &modify, const char *name, const char *table,
                         const char *deleteMessage, const QString &sql,
                         std::initializer_list<ListFieldDef> fields)
{
    DataSet *list = MakeDataSet(owner, name, sql, fields);
    const QString tableName = QString::fromLatin1(table);
    const QString messageKey = QString::fromLatin1(deleteMessage);
    list->beforePost = [&modify, tableName](DataSet &ds) { modify.SaveRecordSql(tableName, ds); };
    list->beforeDelete = [&modify, tableName, messageKey](DataSet &ds) {
        modify.DeleteRecordSql(tableName, ds, morvane::i18n::msg(messageKey));
    };
    return list;
}

void OpenList(TdmConnection &connection, DataSet &list)
{
    list.setConnection(&connection.ADOConnection());
    if (list.isActive())
        list.close();
    list.open();
}
