/*
 * Builds client datasets from field tables and sets the handlers that fill new rows, pass posts
 * and deletes to TdmModify, and add read rights to the query. MakeWrittenList goes through
 * MakeDataSet and CreateList and then WireWriter. The handlers run later, on the dataset's own
 * events, so a beforeOpen handler must be in place before OpenList is called.
 */
#include "DataModuleLists.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "Field.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <functional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

DataSet *CreateList(QObject *owner, const char *name, const QString &sql,
                    const std::vector<ListField> &fields)
{
    auto *list = new DataSet(owner);
    list->setObjectName(QString::fromLatin1(name));
    list->setSql(sql);
    list->addField(u"id"_s, morvane::db::FieldType::Integer).setReadOnly(true);
    std::vector<std::pair<QString, QVariant>> defaults;
    for (const ListField &def : fields) {
        const QString fieldName = QString::fromLatin1(def.name);
        morvane::db::Field &f = list->addField(fieldName, def.type);
        f.setSize(def.size);
        f.setRequired(def.required);
        f.setTag(def.saved ? ftSave : 0);
        if (def.label)
            f.setTranslatedLabel(morvane::i18n::translation(QString::fromLatin1(def.label)));
        if (def.defaultValue.isValid())
            defaults.emplace_back(fieldName, def.defaultValue);
    }
    // The handler keeps its own copy of the defaults, because the local vector is gone by the time
    // a row is inserted. Without defaults afterInsert stays unset.
    if (!defaults.empty())
        list->afterInsert = [defaults](DataSet &ds) {
            for (const auto &[fieldName, value] : defaults)
                ds.field(fieldName).setValue(value);
        };
    return list;
}

void AddAfterInsert(DataSet &list, DataSet::Handler then)
{
    // The old handler is moved into the new one before the assignment replaces it. It may be
    // empty, as for a list without defaults, hence the test. Repeated calls nest, so handlers run
    // in the order they were added.
    list.afterInsert = [before = std::move(list.afterInsert), then = std::move(then)](DataSet &ds) {
        if (before)
            before(ds);
        then(ds);
    };
}

namespace {

// The failure text is made when a delete fails, so it follows the current language.
void wireWriter(DataSet &list, TdmModify &modify, const QString &table, std::function<QString()> failureText)
{
    // modify is captured by reference and must outlive the list's use; table is copied. Handlers
    // set earlier for these two events are replaced.
    list.beforePost = [&modify, table](DataSet &ds) { modify.SaveRecordSql(table, ds); };
    list.beforeDelete = [&modify, table, failureText = std::move(failureText)](DataSet &ds) {
        modify.DeleteRecordSql(table, ds, failureText());
    };
}

} // namespace

void WireWriterWithText(DataSet &list, TdmModify &modify, const QString &table,
                        const QString &deleteFailureText)
{
    wireWriter(list, modify, table, [deleteFailureText] { return deleteFailureText; });
}

void WireWriter(DataSet &list, TdmModify &modify, const QString &table, const QString &deleteMessageKey)
{
    wireWriter(list, modify, table, [deleteMessageKey] { return morvane::i18n::msg(deleteMessageKey); });
}

void OpenList(TdmConnection &connection, DataSet &list)
{
    // The connection is fetched first: ADOConnection() throws when none is open, and the list is
    // then left as it was.
    list.setConnection(&connection.ADOConnection());
    if (list.isActive())
        list.close();
    list.open();
}

void AddRightsOnFirstOpen(DataSet &list, const QString &table, const QString &rightsTable,
                          const QString &joinWord, const QString &orderBy)
{
    // Rights and order become part of the text itself, so a second pass would append them twice;
    // the Tag prevents that. With " WHERE ", a text ending in "FROM T" becomes "FROM T WHERE", the
    // rights clause, then the order, which has to come last in SQL.
    list.beforeOpen = [table, rightsTable, joinWord, orderBy](DataSet &ds) {
        if (ds.tag() != 0)
            return;
        QString sql = ds.sql();
        if (!CurrentUserIsAdmin) {
            sql += joinWord + TdmAdmin::RightsClause(table, rightsTable);
            ds.setParam(u"Contact_id"_s, CurrentUserId);
        }
        ds.setSql(sql + orderBy);
        ds.setTag(1);
    };
}

DataSet *MakeDataSet(QObject *owner, const char *name, const QString &sql,
                     std::initializer_list<ListFieldDef> fields)
{
    std::vector<ListField> converted;
    converted.reserve(fields.size());
    for (const ListFieldDef &def : fields)
        converted.push_back(
            {def.name, def.type, def.size, def.required, {}, def.label, (def.tag & ftSave) != 0});
    DataSet *list = CreateList(owner, name, sql, converted);
    // CreateList only knows saved or not, so the full Tag is put back here; ftSave combined with
    // another bit would otherwise shrink to ftSave alone.
    for (const ListFieldDef &def : fields)
        list->field(QString::fromLatin1(def.name)).setTag(def.tag);
    return list;
}

DataSet *MakeWrittenList(QObject *owner, TdmModify &modify, const char *name, const char *table,
                         const char *deleteMessage, const QString &sql,
                         std::initializer_list<ListFieldDef> fields)
{
    DataSet *list = MakeDataSet(owner, name, sql, fields);
    WireWriter(*list, modify, QString::fromLatin1(table), QString::fromLatin1(deleteMessage));
    return list;
}
