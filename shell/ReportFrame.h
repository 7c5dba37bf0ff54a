#pragma once

// The reports section: the tree of report groups beside the reports of the chosen group, the
// access rights of the current report, and the maintenance commands of administrators.

#include "EditTemplate.h"
#include "InnerFrameTemplate.h"

#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QSplitter;
class TDBCheckBox;
class TDBImageComboBox;
class TDBMemo;
class TDBTextEdit;
class TdmAdmin;
class TdmConnection;
class TdmReport;
class TfmSubjectRights;
class TWebStyleLabel;
struct ReportRow;

namespace morvane::db {
class MemTable;
}
namespace morvane::grid {
class DataTreeList;
}

// The sections a report may be shown in, by the value stored in Chapter, in list order.
std::vector<std::pair<int, QString>> ReportChapters();
QString ReportChapterName(int chapter);

class TfrmReportEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmReportEdit(QWidget *parent = nullptr);

    TDBTextEdit *edName = nullptr;
    TDBMemo *edDescription = nullptr;
    TDBImageComboBox *cbChapter = nullptr;
    TDBCheckBox *chkNeedFilterForm = nullptr;
    TDBTextEdit *edCode = nullptr;

    // The filter mark means something only for a report shown in a section.
    void UpdateFilterCheck();

protected:
    void FormShow() override;
};

class TfrmReportGroupEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmReportGroupEdit(QWidget *parent = nullptr);

    TDBTextEdit *edName = nullptr;
    TDBMemo *edDescription = nullptr;
};

class TfmReport : public TfmInnerTemplate
{
    Q_OBJECT
public:
    TfmReport(QWidget *owner, TdmConnection &connection, TdmReport &report, TdmAdmin &admin);

    TWebPanel *pnlGroups = nullptr;
    morvane::grid::DataTreeList *tlReportGroup = nullptr;
    QMenu *pmGroup = nullptr;
    QAction *miAddGroup = nullptr;
    QAction *miEditGroup = nullptr;
    QAction *miDeleteGroup = nullptr;
    QAction *miRefresh = nullptr;
    TWebStyleLabel *lblDesigner = nullptr;
    TWebStyleLabel *lblFilters = nullptr;
    TWebStyleLabel *lblSaveToFile = nullptr;
    TWebStyleLabel *lblLoadFromFile = nullptr;
    TWebStyleLabel *lblPreview = nullptr;
    QSplitter *spDetails = nullptr;
    TWebPanel *pnlDetails = nullptr;
    TWebPageControl *pcDetails = nullptr;
    TWebTabSheet *tsRights = nullptr;
    TfmSubjectRights *fmRights = nullptr; // made when the rights tab is first needed
    TfrmReportEdit *ReportEdit = nullptr;
    TfrmEditTemplate *GroupEdit = nullptr; // the group dialog the commands use

    // Runs the report with its filter dialog and shows it.
    std::function<void(qint64 reportId)> RunReport;
    // Opens the designer on the whole row.
    std::function<void(const ReportRow &row)> Design;
    // Edits a report's filter rows; true when they are to be stored.
    std::function<bool(const QString &reportName, morvane::db::MemTable &filters)> EditFilters;
    // The template file to write (proposing a name) or to read; empty when the user cancels.
    std::function<QString(const QString &proposedName)> ChooseSaveFile;
    std::function<QString()> ChooseOpenFile;

    // The list's text: every report or those of one group, with the read clause when restricted.
    static QString ReportListSql(bool byGroup, bool restricted);
    // Loads the reports of the current group unless they are loaded already (or force).
    void ReloadReportList(bool force = false);

    void UpdateButtons() override;
    bool AddRecord() override;
    bool EditRecord() override;
    bool CopyRecord() override;
    bool DeleteRecord() override;

    void PreviewReport();
    void LaunchDesigner();
    void CustomizeFilters();
    void SaveToFile();
    void LoadFromFile();

    void AddGroup();
    void EditGroup();
    void DeleteGroup();
    void RefreshGroups();

    // A report dragged from the list onto a group other than its own, while it may be changed.
    bool CanDropReport(const QVariant &reportId, const QVariant &groupId) const;
    void DropReport(const QVariant &reportId, const QVariant &groupId);

protected:
    void Retranslate() override;

private:
    void currentReportChanged();
    void showDetailsCaption();
    void showGroupNamesOnly();
    bool rootCurrent() const;
    qint64 currentReportId() const;
    // Shows the saved report and offers its designer; returns saved.
    bool afterSave(bool saved);
    // Runs a command, showing what fails.
    void guarded(const std::function<void()> &command);

    TdmConnection &m_connection;
    TdmReport &m_report;
    TdmAdmin &m_admin;
    qint64 m_loadedGroup = -1;
};
