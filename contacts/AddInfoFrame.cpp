#include "AddInfoFrame.h"

#include "Connection.h"
#include "DataSet.h"
#include "DbError.h"
#include "Field.h"
#include "ModifyDataModule.h"
#include "SystemDictionary.h"
#include "Translator.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::FieldType;

namespace {

const QStringList infoTables = {u"xr_CompanyInfo"_s, u"xr_ContactInfo"_s, u"xr_TaskInfo"_s,
                                u"xr_SaleInfo"_s,    u"xr_InvoiceInfo"_s, u"xr_MarketingEventInfo"_s,
                                u"xr_ProductInfo"_s};

const QString listSql =
    u"SELECT i.id, i.Subj_id, i.InfoType_id, i.StringValue, i.FloatValue, i.IntValue, i.DateValue, "
    u"i.DictValue_id, i.ShowInEdit, t.Name, t.SystemDictionary, t.Code, t.FieldDataType, "
    u"t.CustomDictionary_id, "
    u"v.DictionaryValue, t.DataType FROM #TABLE_NAME# i INNER JOIN xr_AddInfoType t ON i.InfoType_id = t.id "
    u"LEFT JOIN xr_CustomDictionaryValue v ON i.DictValue_id = v.id WHERE i.Subj_id = :Subj_id ORDER BY t.Name"_s;

QString valueText(const DataSet &ds)
{
    const auto value = [&](QStringView name) { return ds.field(name.toString()).value(); };
    switch (value(u"FieldDataType").toInt()) {
    case 1:
        return value(u"StringValue").toString();
    case 2:
        return value(u"IntValue").isNull() ? QString() : QString::number(value(u"IntValue").toLongLong());
    case 3:
        return value(u"FloatValue").isNull() ? QString() : QString::number(value(u"FloatValue").toDouble());
    case 4: {
        const QVariant date = value(u"DateValue");
        return date.isNull() ? QString() : QLocale().toString(date.toDateTime().date(), QLocale::ShortFormat);
    }
    case 5:
        return value(u"DictionaryValue").toString();
    case 6: {
        if (value(u"SystemDictionary").isNull())
            return {};
        const int index = FindLookupIndex(value(u"SystemDictionary").toInt());
        DataSet *list = index < 0 ? nullptr : SystemDictionary(index).dataset;
        // Without a registered list the value has no text.
        if (!list)
            return {};
        if (!list->isActive())
            list->open();
        return list->lookup(u"id"_s, {value(u"IntValue")}, u"Name"_s).toString();
    }
    default:
        return {};
    }
}

} // namespace

TfmAddInfo::TfmAddInfo(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent)
    : QWidget(parent), cdAddInfo(new DataSet(this)), m_modify(modify)
{
    cdAddInfo->setObjectName(u"cdAddInfo"_s);
    cdAddInfo->setConnection(&connection);
    cdAddInfo->setKeyField(u"id"_s);
    cdAddInfo->addField(u"AValue"_s, FieldType::String, morvane::db::FieldKind::Calculated);
    cdAddInfo->onCalcFields = [](DataSet &ds) { ds.field(u"AValue"_s).setValue(valueText(ds)); };
    cdAddInfo->afterInsert = [this](DataSet &ds) {
        ds.field(u"ShowInEdit"_s).setValue(1);
        ds.field(u"Subj_id"_s).setValue(m_subjectId);
    };
    cdAddInfo->beforePost = [this](DataSet &ds) {
        ds.field(u"Subj_id"_s).setValue(m_subjectId);
        m_modify.SaveRecordSql(m_table, ds);
    };
    cdAddInfo->beforeDelete = [this](DataSet &ds) {
        m_modify.DeleteRecordSql(m_table, ds, morvane::i18n::msg(u"msgDeleteAddInfo"_s));
    };
}

void TfmAddInfo::SetSubjectTable(const QString &tableName, int section)
{
    if (!infoTables.contains(tableName))
        throw morvane::db::DbError(u"Unknown additional-information table: "_s + tableName);
    m_table = tableName;
    m_section = section;
    CanEdit = true;
    cdAddInfo->close();
    QString sql = listSql;
    cdAddInfo->setSql(sql.replace(u"#TABLE_NAME#"_s, tableName));
}

void TfmAddInfo::ShowSubject(int subjectId)
{
    m_subjectId = subjectId;
    cdAddInfo->close();
    cdAddInfo->setParam(u"Subj_id"_s, subjectId);
    cdAddInfo->open();
    for (const char16_t *name : {u"Subj_id", u"InfoType_id", u"StringValue", u"FloatValue", u"IntValue",
                                 u"DateValue", u"DictValue_id", u"ShowInEdit"})
        cdAddInfo->field(QStringView(name).toString()).setTag(ftSave);
}

void TfmAddInfo::SetDictionaryValue(const QVariant &key, const QString &text)
{
    if (cdAddInfo->field(u"FieldDataType"_s).asInteger() == 5)
        cdAddInfo->field(u"DictValue_id"_s).setValue(key);
    cdAddInfo->field(u"IntValue"_s).setValue(key);
    cdAddInfo->field(u"DictionaryValue"_s).setValue(text);
}
