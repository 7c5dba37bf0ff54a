#pragma once

// The sales section: the sales projects of a period the user may read, narrowed by the filter,
// with the tabs of the current sale (its stages also as a Gantt chart), a statistics page, the
// reports of the section and the commands that compute sums, make an order, a task, a note or a
// notification mail from the sale.

#include "InnerFrameTemplate.h"
#include "ListColumns.h"
#include "SaleListQuery.h"
#include "Types.h"

#include <QDateTime>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <set>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QSplitter;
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
}

// What the section asks of the main window; a missing one leaves its command without effect.
struct TSaleSectionHost
{
    // Shows a record in another section (the section's id, the record's id).
    std::function<void(int section, qint64 id)> ShowRecord;
    // Shows a task in the tasks section with its responsible and a period that holds it.
    std::function<void(qint64 taskId, qint64 managerId, const QDateTime &from, const QDateTime &to)> ShowTask;
    // Shows an invoice in the invoices section in a period that holds it; none until that section.
    std::function<void(qint64 invoiceId, const QDateTime &from, const QDateTime &to)> ShowInvoice;
    std::function<void(const QString &text)> CreateNote;
    // A new task of the sale and its company through the task dialog; the new id, -1 when cancelled.
    std::function<qint64(qint64 saleId, const QVariant &companyId)> NewTask;
    // The chart of the statistics page: made on its first visit, rebuilt with the list's condition.
    std::function<QWidget *(QWidget *page)> CreateChart;
    std::function<void(QWidget *chart, const QString &where, const morvane::db::Params &params)> RebuildChart;
    // Whether the sales section is the one the main window shows.
    std::function<bool()> IsCurrentSection;
    // The option "Move to record if it's not created in current section".
    std::function<bool()> GoToCreatedRecord;
    // The General setting "AutoCalcSum".
    std::function<bool()> AutoCalcSum;
    // Links a stored message to the sale (its e-mail tab lists it).
    std::function<void(qint64 messageId, qint64 saleId)> LinkMessage;
};

class TfmSales : public TfmInnerTemplate
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    TfmSales(QWidget *owner, TfmFilterTemplate *filter, Clock clock = {});
    ~TfmSales() override;

    TSaleSectionHost Host;
    Clock Now;

    // The side panels.
    TWebPanel *pnlService, *pnlData, *pnlFilters, *pnlReports, *pnlGantt;
    QDateEdit *edtFromDate, *edtToDate;
    QComboBox *edtPeriod;
    QCheckBox *dxShowAllNonComplete, *dxShowFact;
    TWebStyleLabel *lblCalcSaleSum, *lblCalcSum2, *lblCreateOrder, *lblCreateTask, *lblCreateNote,
        *lblSetAgreementNumber, *lblEmailMessage, *lblCreateGantt, *lblPrintGantt;
    TfmChapterReport *fmReports = nullptr;
    TWebTabSheet *tsAnalytic;
    // The tabs of the current sale.
    TWebPanel *wpDetail;
    TCustomWebPageControl *pcDetail;
    TWebTabSheet *tsTask, *tsPersonInSale, *tsProductInSale, *tsPurchaise, *tsInvoiceInSale, *tsStage,
        *tsGantt, *tsAddInfo, *tsFile, *tsDescription, *tsRights;
    morvane::grid::DataGrid *grdTask, *grdContacts, *grdProducts, *grdPurchaise, *grdInvoice, *grdStage;
    TWebStyleButton *btnAddContact, *btnEditContact, *btnCopyContact, *btnDeleteContact;
    TWebStyleButton *btnAddProduct, *btnEditProduct, *btnCopyProduct, *btnDeleteProduct;
    TWebStyleButton *btnAddStage, *btnEditStage, *btnCopyStage, *btnDeleteStage;
    QMenu *pmTask, *pmContacts, *pmInvoice, *pmInvoice2;
    QAction *miGotoCompany, *miGotoResponsible;
    TGanttTdxFlowChart *GanttChart;
    QFrame *shNotStarted, *shInProgress, *shComplete, *shFact;
    morvane::db::DataSet *qrTaskBySale, *qrPurchaiseBySale;
    TfmAddInfo *fmAddInfo = nullptr;
    TfmFile *fmFile = nullptr;
    TfmSubjectRights *fmRights = nullptr;
    // The linked messages: made only when the program offers the tab.
    TWebTabSheet *tsEmail = nullptr;
    class ILinkedMessageTab *fmLinkedMessage = nullptr;

    // The dialogs of the detail rows, made by the program on first use; the invoice dialog of
    // "Create order" (none: the command stays disabled).
    std::function<TfrmEditTemplate *()> ContactDialog, ProductDialog, StageDialog, InvoiceDialog;
    // The invoices section's list, made and loaded: "Create order" appends its invoice there.
    std::function<morvane::db::DataSet *()> OrderList;
    // The sale dialog's additional values: the record they belong to, and their write.
    std::function<void(qint64 subjectId)> SetAddInfoSubject;
    std::function<void()> SaveAddInfoValues;

    bool SuspendReload = true;
    bool ForceReload = false;
    bool GanttSuspended = false;
    bool OptionsLoaded = false;
    QString LastListSql;
    QString StatisticsWhere;
    morvane::db::Params StatisticsParams;
    int ReloadCount = 0; // list queries run (the chart's builds included)

    TfmFilterTemplate *FilterFrame() const;
    static QString LastFilterFileName();
    QString LastFilterPath = LastFilterFileName();

    void SetPeriod(const QDate &from, const QDate &to);
    void SelectPeriod(int period);
    void DatesChanged(bool fromChanged);
    void SyncPeriodWithDates();
    void ReloadSales();
    void FilterApplied();
    void UpdateWriteRight();
    void RefreshDetails();
    void UpdateButtons() override;
    void SaveShowOptions();
    void SaveDescription();
    bool LocateSale(const QVariant &id);
    bool HasSales() const;
    QVariant CurrentId() const;

    bool NewSale(qint64 companyId);
    bool AddRecord() override; // btnNewClick
    bool EditRecord() override;
    bool CopyRecord() override;
    bool DeleteRecord() override;

    // Detail rows.
    bool AddContact();
    bool EditContact();
    bool CopyContact();
    bool DeleteContacts();
    bool AddProduct();
    bool EditProduct();
    bool CopyProduct();
    bool DeleteProducts();
    bool AddStage();
    bool EditStage();
    bool CopyStage();
    bool DeleteStages();

    // The stages of the selected sales (the focused one when fewer than two are selected).
    void BuildGantt();
    // A click on the chart at the point: opens the stage of the bar there. True when it was posted.
    bool GanttClicked(const QPoint &point);
    void PrintGantt();
    void GenerateStages();

    // The commands of the service panel.
    bool CalcSaleSum();
    bool CalcOrderSum();
    bool CreateOrder();
    void CreateTask();
    void CreateNoteFromSale();
    void SetAgreementNumber();
    void SendNotification();
    void SetReportParameters();
    // The rows the reports and the chart take: the focused one when fewer than two are selected.
    QList<int> SelectedSourceRows() const;

    static inline const QString OptionsKey = QStringLiteral("\\Software\\Morvane\\CRM\\Options\\Sales\\Show");
    static inline const QString FormKey = QStringLiteral("\\Software\\Morvane\\CRM\\SalesForm");

protected:
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readOptions();
    void fillDetailPage(qint64 id);
    void reopenDetail(morvane::db::DataSet *ds, morvane::grid::DataGrid *grid, qint64 id);
    void afterSalePosted(bool added);
    bool calcSums(bool fromOrders);
    void gotoFrom(morvane::db::DataSet *ds, int section, const QString &field);
    void gotoTask();
    void gotoInvoice(morvane::db::DataSet *ds);
    void afterProductChange();
    TfrmEditTemplate *dialogOf(const std::function<TfrmEditTemplate *()> &make);

    QPointer<TfmFilterTemplate> m_filter;
    QWidget *m_chart = nullptr;
    int m_lastPage = -1;
    QDate m_lastFrom, m_lastTo;
    bool m_lastShowAll = false;
    bool m_loaded = false;
    bool m_constructed = false;
    TDetailColumns m_tabColumns;
};

// The section once made; null before.
TfmSales *SalesFrame();
void SetSalesFrame(TfmSales *frame);
