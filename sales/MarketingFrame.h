#pragma once

// The marketing section: the campaigns of the current group that pass the filter and the user's
// read rights, the details of the focused campaign in tabs (audience, team, products, tasks,
// stages and their Gantt chart, invoices, group memberships and the shared tabs), and the
// stage generation and mass e-mail of its service panel.

#include "InnerFrameTemplate.h"
#include "ListColumns.h"
#include "MarketingAudience.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <optional>
#include <set>

class QCheckBox;
class QFrame;
class TfmAddInfo;
class TfmChapterReport;
class TfmFile;
class TfmFilterTemplate;
class TfmSubjectRights;
class TGanttTdxFlowChart;
class TWebPanel;
class TWebStyleButton;
class TWebStyleLabel;
class TWebTabSheet;
class TCustomWebPageControl;

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
class DataTreeList;
} // namespace morvane::grid

// What the section asks of the program around it; a missing one leaves its command without effect.
struct TMarketingSectionHost
{
    std::function<void(int section, qint64 id)> ShowRecord;
    std::function<void(qint64 taskId, qint64 managerId, const QDateTime &from, const QDateTime &to)> ShowTask;
    std::function<void(qint64 invoiceId, const QDateTime &from, const QDateTime &to)> ShowInvoice;
    std::function<void(qint64 productId)> ShowProduct;
    // The audience dialog: the choice after OK, none when cancelled.
    std::function<std::optional<TAudienceChoice>()> ChooseAudience;
    // The condition of a dynamic contact or company group, through that section's filter.
    std::function<TAudienceCondition(bool companies, qint64 groupId)> GroupCondition;
    // The message-template dictionary in pick mode: the template's id, below 1 for none.
    std::function<qint64()> PickTemplate;
    std::function<void(const QString &text)> SetStatusText;
    std::function<void(int max, int position)> SetStatusProgress;
};

class TfmMarketing : public TfmInnerTemplate
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    TfmMarketing(QWidget *owner, TfmFilterTemplate *filter, Clock clock = {});
    ~TfmMarketing() override;

    TMarketingSectionHost Host;
    Clock Now;

    TWebPanel *pnlService, *pnlGantt, *pnlEmail, *pnlGroups, *pnlFilters, *pnlReports;
    morvane::grid::DataTreeList *tlGroup;
    QMenu *pmGroup;
    QAction *miAddGroup, *miEditGroup, *miDeleteGroup, *miRefreshGroups, *miGotoResponsible;
    TWebStyleLabel *lblSetEventStages, *lblPrintGantt, *lblSendEmail, *lblSendEmailToAll;
    QCheckBox *dxShowFact, *dxShowEditWindow, *dxUseTemplate;
    TfmChapterReport *fmReports = nullptr;

    TWebPanel *wpDetail;
    TCustomWebPageControl *pcDetail;
    TWebTabSheet *tsAddInfo, *tsTeam, *tsProduct, *tsSubject, *tsTask, *tsStage, *tsGantt, *tsInvoice,
        *tsGroup, *tsFile, *tsDescription, *tsRights;
    morvane::grid::DataGrid *grdTeam, *grdProduct, *grdObjects, *grdTask, *grdStage, *grdInvoice, *grdGroup;
    TWebStyleButton *btnAddTeam, *btnDeleteTeam, *btnCopyTeam, *btnEditTeam;
    TWebStyleButton *btnAddProduct, *btnDeleteProduct, *btnCopyProduct, *btnEditProduct;
    TWebStyleButton *btnAddStage, *btnDeleteStage, *btnCopyStage, *btnEditStage;
    TWebStyleButton *btnAddObject, *btnDeleteObject, *btnDeleteGroup;
    QMenu *pmTeam, *pmProduct, *pmObjects, *pmTask, *pmInvoice;
    TGanttTdxFlowChart *GanttChart = nullptr;
    QFrame *shNotStarted, *shInProgress, *shComplete, *shFact;
    morvane::db::DataSet *qrTaskByEvent, *qrInvoiceInEvent;
    TfmAddInfo *fmAddInfo = nullptr;
    TfmFile *fmFile = nullptr;
    TfmSubjectRights *fmRights = nullptr;

    // The dialogs of the tabs and of the groups, made by the program on first use.
    std::function<TfrmEditTemplate *()> GroupDialog, StageDialog, TeamDialog, ProductDialog;
    // The campaign dialog's additional values: the record they belong to, and their write.
    std::function<void(qint64 subjectId)> SetAddInfoSubject;
    std::function<void()> SaveAddInfoValues;

    bool BuildGuard = true;
    bool OptionsLoading = false;
    bool OptionsReady = false;
    bool RecountGuard = false;
    QString LastListSql;
    qint64 LastGroupId = 0;
    int ReloadCount = 0; // times the list was reopened

    TfmFilterTemplate *FilterFrame() const;
    static QString LastFilterFileName();
    QString LastFilterPath = LastFilterFileName();
    static constexpr int GanttPanelHeight = 70;
    static inline const QString GanttKey = QStringLiteral("\\Software\\Morvane\\CRM\\fmMarketing\\Gantt");

    // The main window's first load: groups at the stored group, the saved filter, the list.
    void Start(qint64 startGroupId);
    void BuildMarketingEventSql();
    void ApplyFilter();
    void GroupChanged();
    void UpdateGroupHint();
    void UpdateWriteRight();
    void RefreshDetails();
    void UpdateButtons() override;
    void SaveDescription();
    bool LocateEvent(qint64 id);
    // Shows the campaign, in the root group when the current one lacks it.
    bool ShowEvent(qint64 id);
    bool HasEvents() const;
    QVariant CurrentId() const;

    bool AddRecord() override;
    bool EditRecord() override;
    bool CopyRecord() override;
    bool DeleteRecord() override;
    void AskAddToCurrentGroup();
    void SetEventStages();

    // Groups.
    void AddGroup();
    void EditGroup();
    void DeleteGroup();
    void RefreshGroups();
    bool CanDropOnGroup(const QVariant &groupId) const;
    void DropEventsOnGroup(const QVariant &groupId);
    void LoadEventGroups(qint64 eventId);
    void DeleteFromGroups();

    // The rows of the tabs.
    bool AddStage();
    bool CopyStage();
    bool EditStage();
    bool DeleteStages();
    bool AddTeam();
    bool CopyTeam();
    bool EditTeam();
    bool DeleteTeam();
    bool AddProduct();
    bool CopyProduct();
    bool EditProduct();
    bool DeleteProducts();

    // The audience.
    bool AddObjects();
    bool DeleteObjects();
    void ToggleResponse();
    void Recount();

    // The Gantt chart of the selected campaigns' stages.
    void BuildGantt();
    bool GanttClicked(const QPoint &point);
    void PrintGantt();
    void SaveGanttOptions();

    // Mail to the selected members of the audience.
    void SendEmail();
    void SendEmailToAll();
    void SendEventMemberMail(qint64 templateId);

    // The campaign rows the Gantt chart and the reports take.
    QList<int> SelectedSourceRows() const;

protected:
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readOptions();
    void fillDetailPage(qint64 id);
    void reopenDetail(morvane::db::DataSet *ds, morvane::grid::DataGrid *grid, qint64 id);
    void afterEventPosted();
    bool postEvent(const std::function<bool()> &edit);
    bool editDetail(const std::function<TfrmEditTemplate *()> &dialog, morvane::grid::DataGrid *grid,
                    int mode, const QString &caption, bool readOnly);
    bool appendDetail(const std::function<TfrmEditTemplate *()> &dialog, morvane::grid::DataGrid *grid,
                      const QString &caption);
    void gotoFrom(morvane::db::DataSet *ds, int section, const QString &field);
    void gotoTask();
    void gotoInvoice();
    void recountResponses(qint64 eventId);
    QVariant groupValue(const QString &field) const;
    bool eventMayWrite(qint64 eventId) const;

    QPointer<TfmFilterTemplate> m_filter;
    bool m_constructed = false;
    bool m_listLaidOut = false;
    bool m_groupsReady = false;
    TDetailColumns m_tabColumns;
};

// The section once made; null before.
TfmMarketing *MarketingFrame();
