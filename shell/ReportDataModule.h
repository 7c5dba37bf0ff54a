#pragma once

// The report store: the report list and the group tree, the whole-row reads and writes of the
// designer, the filter editor and template files, the filter rows of one report and the one
// parameter list every report run hands to the engine.

#include "DataSet.h"
#include "MemTable.h"
#include "Types.h"

#include <QByteArray>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

class TdmConnection;
class TdmModify;

// A whole row of xr_report.
struct ReportRow
{
    qint64 id = 0;
    QString name;
    QString code;
    QString description;
    QByteArray body;
    QVariant reportGroupId;
    QByteArray filterSet;
    int isInternal = 0;
    int chapter = 0;
    int needFilterForm = 1;
    bool operator==(const ReportRow &) const = default;
};

class TdmReport : public QObject
{
    Q_OBJECT
public:
    TdmReport(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr);

    // The code a new report without one gets: the group's name and listed + 1 + 0..99999.
    static QString NewReportCode(const QString &groupName, int listedReports, QRandomGenerator &random);

    // The fields of a report's filter rows, in stream order.
    static morvane::db::MemTable NewFilterTable();
    // Reads a filter set (empty bytes: no rows) with its rows in Order; throws DbError when damaged.
    static morvane::db::MemTable ReadFilterSet(const QByteArray &bytes);
    // Throws DbError ("msgFilterNotOneCondition") when a row's condition is not one condition.
    static void CheckFilterSet(const morvane::db::MemTable &filters);
    // Refuses (DbError naming the row) a row whose FieldSQLName is not one condition.
    static QByteArray WriteFilterSet(const morvane::db::MemTable &filters);
    // Appends a new filter row: Order after the last, Group 1.
    void AppendFilterRow(const QString &name, const QString &fieldSqlName, const QString &filterTypeIndex);

    // A template file: one report row without its id and group.
    static QByteArray WriteTemplateFile(const ReportRow &row);
    // Throws DbError when the file is damaged or holds no row.
    static ReportRow ReadTemplateFile(const QByteArray &bytes);

    // The whole row by id; nothing when there is none.
    std::optional<ReportRow> ReportById(qint64 id);
    // The oldest report of that code; nothing when there is none.
    std::optional<ReportRow> ReportByCode(const QString &code);
    void WriteBody(qint64 id, const QByteArray &body);
    void WriteFilterSet(qint64 id, const morvane::db::MemTable &filters);
    // Inserts an imported row into the group (its filter set checked first); returns the new id.
    qint64 ImportReport(const ReportRow &row, qint64 groupId);

    // The report parameters: set replaces the value of that name or appends one.
    void SetReportParameter(const QString &name, const QVariant &value);
    void ClearReportParameters();
    const std::vector<std::pair<QString, QVariant>> &ReportParameters() const { return m_parameters; }
    // The value by name without regard to case; invalid when there is none.
    QVariant ReportParameter(const QString &name) const;

    // The lists of the reports section; cdReport lists the reports of cdReportGroup's current row.
    morvane::db::DataSet *cdReport;
    morvane::db::DataSet *cdReportGroup;
    // The filter rows of one report, in Order.
    morvane::db::MemTable mdFilters;
    // Gives new report codes; seeded from the clock.
    QRandomGenerator Random;

private:
    void reportBeforePost(morvane::db::DataSet &ds);

    TdmConnection &m_connection;
    TdmModify &m_modify;
    std::vector<std::pair<QString, QVariant>> m_parameters;
};

extern TdmReport *dmReport;
