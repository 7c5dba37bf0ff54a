/*
 * Keeps report groups, reports and their filter sets, and moves reports between the database and
 * template files. The lists cdReportGroup and cdReport serve browsing and editing without the
 * large columns; ReportById and ReportByCode fetch whole rows, and WriteBody and WriteFilterSet
 * store the blobs. A filter set is a memory table packed into bytes, checked before it is written
 * and sorted by Order. A template file is a packed one-row table, which ReadTemplateFile unpacks
 * and ImportReport stores in a group. Report parameters are a separate list of names and values
 * held in memory.
 */
#include "ReportDataModule.h"

#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "MemTableStream.h"
#include "ModifyDataModule.h"
#include "ReportFilters.h"
#include "ReportTemplate.h"
#include "Translator.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::DbError;
using morvane::db::MemField;
using morvane::db::MemFieldType;
using morvane::db::MemTable;
using morvane::db::Row;
using namespace list_types;

TdmReport *dmReport = nullptr;

namespace {

// Shared by ReportById and ReportByCode. rowOf reads these columns by name, so one dropped here
// must go there too.
const QString kReportColumns = u"ID, Name, Code, Description, Body, ReportGroup_id, FilterSet, IsInternal, "
                               u"Chapter, NeedFilterForm"_s;

// WriteTemplateFile and ReadTemplateFile address the columns by position, for example 4 for Body
// and 6 for FilterSet. Inserting a column in the middle shifts both.
MemTable templateTable()
{
    MemTable t;
    t.fields = {{u"ID"_s, MemFieldType::AutoInc, 0},      {u"Name"_s, MemFieldType::String, 50},
                {u"Code"_s, MemFieldType::String, 50},    {u"Description"_s, MemFieldType::Memo, 0},
                {u"Body"_s, MemFieldType::Blob, 0},       {u"ReportGroup_id"_s, MemFieldType::Integer, 0},
                {u"FilterSet"_s, MemFieldType::Blob, 0},  {u"IsInternal"_s, MemFieldType::Integer, 0},
                {u"Chapter"_s, MemFieldType::Integer, 0}, {u"NeedFilterForm"_s, MemFieldType::Integer, 0}};
    return t;
}

// Reads row 0 without a test, so the caller must have checked that there is one. The group stays a
// QVariant, which keeps a null group distinct from group 0.
ReportRow rowOf(const morvane::db::ResultSet &rs)
{
    ReportRow r;
    r.id = rs.value(0, u"ID"_s).toLongLong();
    r.name = rs.value(0, u"Name"_s).toString();
    r.code = rs.value(0, u"Code"_s).toString();
    r.description = rs.value(0, u"Description"_s).toString();
    r.body = rs.value(0, u"Body"_s).toByteArray();
    r.reportGroupId = rs.value(0, u"ReportGroup_id"_s);
    r.filterSet = rs.value(0, u"FilterSet"_s).toByteArray();
    r.isInternal = rs.value(0, u"IsInternal"_s).toInt();
    r.chapter = rs.value(0, u"Chapter"_s).toInt();
    r.needFilterForm = rs.value(0, u"NeedFilterForm"_s).toInt();
    return r;
}

// The table must have an Order column. The sort is stable, so filters with the same Order keep
// their sequence.
void sortByOrder(MemTable &filters)
{
    const int order = filters.indexOf(u"Order");
    std::stable_sort(filters.rows.begin(), filters.rows.end(),
                     [order](const Row &a, const Row &b) { return a[order].toInt() < b[order].toInt(); });
}

// A blob column takes the bytes as a blob even when there are none.
QVariant blobValue(const QByteArray &bytes)
{
    // A null byte array would not count as an empty blob, so it is replaced by one that is empty
    // but not null.
    return bytes.isNull() ? QVariant(QByteArray("")) : QVariant(bytes);
}

} // namespace

// The clock in milliseconds seeds Random, so new report codes differ from one run to the next.
TdmReport::TdmReport(TdmConnection &connection, TdmModify &modify, QObject *parent)
    : QObject(parent), Random(quint32(QDateTime::currentMSecsSinceEpoch())), m_connection(connection),
      m_modify(modify)
{
    setObjectName(u"dmReport"_s);
    cdReportGroup = MakeWrittenList(
        this, modify, "cdReportGroup", "xr_ReportGroup", "cmdDeleteReportGroup",
        u"select g.* from xr_ReportGroup g order by g.id"_s,
        {{"Name", Str, 40, true}, {"parent_id", Int}, {"Description", Memo}, {"isroot", Int}});
    AddAfterInsert(*cdReportGroup, [](DataSet &ds) { ds.field(u"isroot"_s).setValue(0); });
    // Lists the reports of one group. Body and FilterSet are left out of the query, so they have
    // to be read and written through the methods below.
    cdReport = MakeWrittenList(
        this, modify, "cdReport", "xr_Report", "cmdDeleteReport",
        u"select id, name, code, Description, ReportGroup_id, isInternal, chapter, "
        u"NeedFilterForm from xr_report where ReportGroup_id = :ReportGroup_id order by name"_s,
        {{"Name", Str, 50, true, "Name"},
         {"Code", Str, 50},
         {"Description", Memo, 0, false, "Description"},
         {"ReportGroup_id", Int},
         {"isInternal", Int},
         {"Chapter", Int, 0, false, "ReportChapter"},
         {"NeedFilterForm", Int}});
    AddAfterInsert(*cdReport, [](DataSet &ds) {
        ds.field(u"isInternal"_s).setValue(0);
        ds.field(u"Chapter"_s).setValue(0);
        ds.field(u"NeedFilterForm"_s).setValue(1);
    });
    // The handler already on the list is moved into the new one and called last, so it sees the
    // group and code that reportBeforePost fills in. Assigning a handler without it would drop it.
    cdReport->beforePost = [this, writer = std::move(cdReport->beforePost)](DataSet &ds) {
        reportBeforePost(ds);
        writer(ds);
    };
    mdFilters = NewFilterTable();
}

// With group "Sales", 4 listed reports and a drawn number of 37 the code is "Sales42", from 4 + 1
// + 37. The draw lies between 0 and 99999. The sum is made in 64 bits, so a large count cannot
// overflow.
QString TdmReport::NewReportCode(const QString &groupName, int listedReports, QRandomGenerator &random)
{
    return groupName + QString::number(qint64(listedReports) + 1 + random.bounded(100000));
}

void TdmReport::reportBeforePost(DataSet &ds)
{
    // Edited reports keep their group and code; only new ones are filled in.
    if (ds.state() != DataSetState::Insert)
        return;
    if (cdReportGroup->isActive() && cdReportGroup->recordCount() > 0) {
        // The current group replaces whatever the field holds, while a code typed by the user is
        // kept.
        ds.field(u"ReportGroup_id"_s).setValue(cdReportGroup->field(u"id"_s).value());
        if (ds.field(u"Code"_s).asString().isEmpty())
            ds.field(u"Code"_s).setValue(
                NewReportCode(cdReportGroup->field(u"Name"_s).asString(), ds.recordCount(), Random));
    }
}

// AppendFilterRow fills the columns by position, so their order matters there.
MemTable TdmReport::NewFilterTable()
{
    MemTable t;
    t.fields = {{u"Name"_s, MemFieldType::String, 50},
                {u"FieldSQLName"_s, MemFieldType::String, 100},
                {u"Order"_s, MemFieldType::Integer, 0},
                {u"Group"_s, MemFieldType::Integer, 0},
                {u"FilterTypeIndex"_s, MemFieldType::String, 20}};
    return t;
}

// Throws at the first filter whose text is not a single condition, naming that filter. A table
// without the FieldSQLName column is checked as if each text were empty.
void TdmReport::CheckFilterSet(const MemTable &filters)
{
    const int name = filters.indexOf(u"Name");
    const int sql = filters.indexOf(u"FieldSQLName");
    for (const Row &row : filters.rows) {
        const QString text = sql < 0 ? QString() : row[sql].toString();
        if (!IsOneCondition(text))
            throw DbError(morvane::i18n::msgFormat(u"msgFilterNotOneCondition"_s,
                                                   name < 0 ? QString() : row[name].toString()));
    }
}

MemTable TdmReport::ReadFilterSet(const QByteArray &bytes)
{
    // The columns are laid out first, so empty bytes give a usable table with no rows and the sort
    // finds its Order column.
    MemTable t = NewFilterTable();
    if (!bytes.isEmpty())
        morvane::db::readMemTable(bytes, t);
    sortByOrder(t);
    return t;
}

// Checks first, so a refused set yields no bytes. The sort works on a copy and leaves the caller's
// row order alone.
QByteArray TdmReport::WriteFilterSet(const MemTable &filters)
{
    CheckFilterSet(filters);
    MemTable sorted = filters;
    sortByOrder(sorted);
    return morvane::db::writeMemTable(sorted);
}

void TdmReport::AppendFilterRow(const QString &name, const QString &fieldSqlName,
                                const QString &filterTypeIndex)
{
    // Order continues from the row count: with two rows present the new one gets 3. Group is set
    // to 1.
    mdFilters.rows.push_back({name, fieldSqlName, int(mdFilters.rows.size()) + 1, 1, filterTypeIndex});
}

QByteArray TdmReport::WriteTemplateFile(const ReportRow &row)
{
    MemTable t = templateTable();
    // The id and the group are left null because they mean something only in the database the
    // report came from; ImportReport is given the group anew.
    t.rows.push_back({QVariant(), row.name, row.code, row.description, row.body, QVariant(), row.filterSet,
                      row.isInternal, row.chapter, row.needFilterForm});
    return morvane::db::writeMemTable(t);
}

ReportRow TdmReport::ReadTemplateFile(const QByteArray &bytes)
{
    MemTable t = templateTable();
    morvane::db::readMemTable(bytes, t);
    // A file with no row, or with an unnamed first row, is refused. Further rows are ignored.
    if (t.rows.empty() || t.rows.front()[1].toString().isEmpty())
        throw DbError(morvane::i18n::msg(u"msgTemplateFileEmpty"_s));
    const Row &r = t.rows.front();
    ReportRow row;
    row.name = r[1].toString();
    row.code = r[2].toString();
    row.description = r[3].toString();
    row.body = r[4].toByteArray();
    row.filterSet = r[6].toByteArray();
    row.isInternal = r[7].toInt();
    row.chapter = r[8].toInt();
    // A file without this value gets 1, the same default as a report inserted in the list; toInt()
    // alone would give 0.
    row.needFilterForm = r[9].isValid() ? r[9].toInt() : 1;
    return row;
}

std::optional<ReportRow> TdmReport::ReportById(qint64 id)
{
    const auto rs = m_connection.ADOConnection().query(
        u"SELECT "_s + kReportColumns + u" FROM xr_report WHERE id = :id"_s, {{u"id"_s, id}});
    if (rs.rows.empty())
        return std::nullopt;
    return rowOf(rs);
}

// If several reports share a code, the one with the lowest id is returned.
std::optional<ReportRow> TdmReport::ReportByCode(const QString &code)
{
    const auto rs = m_connection.ADOConnection().query(
        u"SELECT "_s + kReportColumns + u" FROM xr_report WHERE code = :code ORDER BY id"_s,
        {{u"code"_s, code}});
    if (rs.rows.empty())
        return std::nullopt;
    return rowOf(rs);
}

void TdmReport::WriteBody(qint64 id, const QByteArray &body)
{
    m_connection.ADOConnection().exec(u"UPDATE xr_report SET Body = :Body WHERE id = :id"_s,
                                      {{u"Body"_s, blobValue(body)}, {u"id"_s, id}});
}

void TdmReport::WriteFilterSet(qint64 id, const MemTable &filters)
{
    // The packing overload also checks the set, so a bad filter throws before the UPDATE and the
    // stored set stays as it was.
    const QByteArray bytes = WriteFilterSet(filters);
    m_connection.ADOConnection().exec(u"UPDATE xr_report SET FilterSet = :FilterSet WHERE id = :id"_s,
                                      {{u"FilterSet"_s, blobValue(bytes)}, {u"id"_s, id}});
}

qint64 TdmReport::ImportReport(const ReportRow &row, qint64 groupId)
{
    // The filter set is checked as on a save, so a file cannot bring in what the editor refuses.
    const QByteArray filters =
        row.filterSet.isEmpty() ? QByteArray() : WriteFilterSet(ReadFilterSet(row.filterSet));
    // A body not of our engine is refused here, naming the report, before anything is stored.
    if (!row.body.isEmpty())
        morvane::report::loadTemplate(row.body, row.name);
    // The id and group inside row are not used: the database assigns a new id, and groupId decides
    // the group. An empty filter set is stored as NULL, an empty body as an empty blob.
    auto &db = m_connection.ADOConnection();
    morvane::db::Transaction tx(db);
    db.exec(u"INSERT INTO xr_report (Name, Code, Description, Body, ReportGroup_id, FilterSet, IsInternal, "
            u"Chapter, "
            u"NeedFilterForm) VALUES (:Name, :Code, :Description, :Body, :ReportGroup_id, :FilterSet, "
            u":IsInternal, "
            u":Chapter, :NeedFilterForm)"_s,
            {{u"Name"_s, row.name},
             {u"Code"_s, row.code},
             {u"Description"_s, row.description},
             {u"Body"_s, blobValue(row.body)},
             {u"ReportGroup_id"_s, groupId},
             {u"FilterSet"_s, filters.isEmpty() ? QVariant() : QVariant(filters)},
             {u"IsInternal"_s, row.isInternal},
             {u"Chapter"_s, row.chapter},
             {u"NeedFilterForm"_s, row.needFilterForm}});
    // Must come straight after the INSERT on the same connection, before another insert changes
    // the last identity.
    const qint64 id = db.identity();
    tx.commit();
    return id;
}

// Names are compared without regard to case, so setting "datefrom" after "DateFrom" replaces the
// value and keeps the first spelling. Each name is thus held once, and ReportParameter can stop at
// its first match.
void TdmReport::SetReportParameter(const QString &name, const QVariant &value)
{
    for (auto &[n, v] : m_parameters)
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    m_parameters.emplace_back(name, value);
}

// Values stay from one report to the next until this is called.
void TdmReport::ClearReportParameters()
{
    m_parameters.clear();
}

QVariant TdmReport::ReportParameter(const QString &name) const
{
    for (const auto &[n, v] : m_parameters)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    // An unknown name gives an invalid QVariant, not an error.
    return {};
}
