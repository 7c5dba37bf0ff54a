#pragma once

// The reports section, the report preview section and the designer window, wired to the
// program's report runner.

#include "ReportTemplate.h"

#include <QWidget>

#include <functional>

class ReportDesigner;
class TdmAdmin;
class TdmConnection;
class TdmReport;
class TfmReportPreview;
class TfrmMain;
class TfrmReportFilter;
class TReportRunner;
namespace morvane::db {
class DataSet;
}

// The designer of one stored report, a window of its own: a save writes the report's body.
class TfrmReportDesigner : public QWidget
{
    Q_OBJECT
public:
    TfrmReportDesigner(TdmReport &report, QWidget *parent = nullptr);

    ReportDesigner *Designer = nullptr;

    // Shows the report's template (an empty body gives an empty template).
    void Open(qint64 reportId, const QString &name, const QByteArray &body);
    qint64 ReportId() const { return m_reportId; }
    // Writes the template into the report's body and says so.
    void Save(const QByteArray &templateBytes);

    // Shows what the template gives now.
    std::function<void(const QString &name, const QByteArray &templateBytes)> Preview;

private:
    TdmReport &m_report;
    qint64 m_reportId = 0;
    QString m_name;
};

// The program's runner; made by RegisterReportSections.
TReportRunner *ProgramReportRunner();

// Registers both sections with the main window and wires the runner's filter dialog and its
// showing of prepared reports to them.
// lookupList finds a data module's list by name for the pick-list pages.
void RegisterReportSections(TfrmMain &main, TdmConnection &connection, TdmReport &report, TdmAdmin &admin,
                            std::function<morvane::db::DataSet *(const QString &name)> lookupList);
// The filter dialog, made on first use and kept.
TfrmReportFilter *ReportFilterDialog(QWidget *owner);
