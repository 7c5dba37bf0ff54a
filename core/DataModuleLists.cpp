/*
 * Builds datasets from field tables and attaches the handlers that give them defaults, saving,
 * deleting and access limits. CreateList makes the dataset closed; the wiring functions then set
 * its event handlers, and OpenList connects and opens it. Handlers must be in place before the
 * event they serve, so AddRightsOnFirstOpen belongs before the first open.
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

DataSet *CreateList(QObject *owner, const char *name, const QString &sql, const std::vector<ListField> &fields)
{
    auto *list = new DataSet(owner);
    list->setObjectName(QString::fromLatin1(name));
    list->setSql(sql);
    list->addField(u"id"_s, morvane::db::FieldType::Integer).setReadOnly(true);
    std::vector<std::pair<QString, QVariant>> defaults;
    for (const ListField &spec : fields) {
        const QString fieldName = QString::fromLatin1(spec.name);
        morvane::db::Field &f = list->addField(fieldName, spec.type);
        f.setSize(spec.size);
        f.setRequired(spec.required);
        f.setTag(spec.saved ? ftSave : 0);
        // Without a label the field's display name is left as addField made it.
        if (spec.label)
            f.setDisplayLabel(morvane::i18n::msg(QString::fromLatin1(spec.label)));
        if (spec.defaultValue.isValid())
            defaults.emplace_back(fieldName, spec.defaultValue);
    }
    if (!defaults.empty())
        list->afterInsert = [defaults](DataSet &ds) {
            for (const auto &[fieldName, value] : defaults)
                ds.field(fieldName).setValue(value);
        };
    return list;
}

void AddAfterInsert(DataSet &list, DataSet::Handler then)
{
    // The old handler is moved into the new one and runs first, so defaults from CreateList are
    // set before then and can be overridden by it.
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
    // These assignments replace earlier beforePost and beforeDelete handlers. They hold modify by
    // reference, so it must outlive the list.
    list.beforePost = [&modify, table](DataSet &ds) { modify.SaveRecordSql(table, ds); };
    list.beforeDelete = [&modify, table, failureText = std::move(failureText)](DataSet &ds) {
        modify.DeleteRecordSql(table, ds, failureText());
    };
}

} // namespace

void WireWriterWithText(DataSet &list, TdmModify &modify, const QString &table, const QString &deleteFailureText)
{
    wireWriter(list, modify, table, [deleteFailureText] { return deleteFailureText; });
}

void WireWriter(DataSet &list, TdmModify &modify, const QString &table, const QString &deleteMessageKey)
{
    // Keeps the key rather than the text, unlike WireWriterWithText, whose message is fixed when
    // wired.
    wireWriter(list, modify, table, [deleteMessageKey] { return morvane::i18n::msg(deleteMessageKey); });
}

void OpenList(TdmConnection &connection, DataSet &list)
{
    list.setConnection(&connection.ADOConnection());
    // An active list is closed first so that open runs the query again.
    if (list.isActive())
        list.close();
    list.open();
}

void AddRightsOnFirstOpen(DataSet &list, const QString &table, const QString &rightsTable, const QString &joinWord,
                          const QString &orderBy)
{
    list.beforeOpen = [table, rightsTable, joinWord, orderBy](DataSet &ds) {
        // The tag marks a query already extended; without it each reopening would append the
        // clauses again. The list's tag is therefore taken and must start at 0.
        if (ds.tag() != 0)
            return;
        QString sql = ds.sql();
        // The user is checked when the list opens, not when it is wired, so login may come in
        // between. Administrators get sql + orderBy, others sql + joinWord + rights clause +
        // orderBy.
        if (!CurrentUserIsAdmin) {
            sql += joinWord + TdmAdmin::RightsClause(table, rightsTable);
            ds.setParam(u"Contact_id"_s, CurrentUserId);
        }
        // The order clause goes last, as SQL requires, so the list's own query must not contain
        // one.
        ds.setSql(sql + orderBy);
        ds.setTag(1);
    };
}
