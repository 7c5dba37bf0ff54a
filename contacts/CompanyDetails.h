#pragma once

// The records related to the current company, one tab per kind under the companies list; only
// the active tab is loaded.

#include "ListColumns.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <set>
#include <vector>

class QAction;

class QLabel;
class TfmAddInfo;
class TfmDetailListTab;
class TfmCompany;
class TfmFile;
class TfmPhones;
class TfmSubjectRights;
class TfrmCompanyActivityEdit;
class TWebPageControl;
class TWebStyleButton;
class TWebTabSheet;

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
}

class TCompanyDetails : public QWidget
{
    Q_OBJECT
public:
    TCompanyDetails(TfmCompany &section, QWidget *parent);

    QLabel *lblCaption;
    TWebPageControl *pcDetail;
    TWebTabSheet *tsContactInCompany, *tsTask, *tsActivity, *tsSaleInCompany, *tsInvoice, *tsProduct,
        *tsMarketingEvent, *tsGroup, *tsDescription, *tsProductInterest, *tsSource, *tsLoyalty, *tsPlan,
        *tsAddInfo, *tsFile, *tsRights, *tsPhones;
    morvane::grid::DataGrid *grdContactInCompany, *grdTask, *grdIndustry, *grdSales, *grdInvoice,
        *grdProducts, *grdMarketingEvent, *grdGroup;
    morvane::db::DataSet *qrContactInCompany, *qrTaskInCompany, *qrSaleInCompany, *qrInvoiceInCompany,
        *qrProductInCompany, *qrEventMember;
    // Made on the first visit of their tab.
    TfmAddInfo *fmAddInfo = nullptr;
    TfmFile *fmFile = nullptr;
    TfmSubjectRights *fmRights = nullptr;
    TfmPhones *fmPhones = nullptr;
    // The linked messages: made only when the program offers the tab.
    TWebTabSheet *tsEmail = nullptr;
    class ILinkedMessageTab *fmLinkedMessage = nullptr;
    TfmDetailListTab *fmInterest = nullptr, *fmSource = nullptr, *fmLoyalty = nullptr, *fmPlan = nullptr;
    TWebStyleButton *btnAddActivity, *btnEditActivity, *btnCopyActivity, *btnDeleteActivity;
    TWebStyleButton *btnDeleteFromGroup;
    TWebStyleButton *btnAddEvent, *btnDeleteEvent;
    // The audience rows of the company's campaigns, written through the writer; made on the
    // first visit of the tab.
    morvane::db::DataSet *cdEventMember = nullptr;
    // Picks a campaign (dictionary 55): its id, 0 or less for none.
    std::function<qint64()> PickEvent;
    // Recounts a campaign's coverage and responses; the campaigns module sets it.
    std::function<void(qint64 eventId)> RecountEvent;

    // The current company (0 without rows) and the ids of the selected rows joined by ",".
    qint64 CompanyId = 0;
    QString SelectedIds;

    void Refresh();
    // The tab grids' captions in the language of the moment.
    void RetitleColumns();
    void UpdateButtons();
    void SaveDescription();
    // The tab queries' texts for the user of the moment; run once at construction.
    void PrepareQueries();

    bool AddActivity();
    bool EditActivity();
    bool CopyActivity();
    bool DeleteActivity();
    bool DeleteFromGroups();
    // The campaign goes to every selected company (the focused one for one or none selected).
    bool AddToEvent();
    bool DeleteFromEvent();
    void ToggleResponse();

    // A go-to item of a tab's menu: the section and the row's field holding the record id.
    struct TGoTo
    {
        const char *key;
        int section;
        const char *field;
        QAction *action = nullptr;
    };
    // Each tab grid's menu, enabled by UpdateButtons.
    std::vector<std::pair<morvane::grid::DataGrid *, std::vector<TGoTo>>> GoToMenus;
    void GoTo(morvane::grid::DataGrid *grid, const TGoTo &item);

private:
    TfrmCompanyActivityEdit *activityDialog();
    void retranslate();
    void showCaption();
    void fill(TWebTabSheet *page);
    void reopen(morvane::db::DataSet *ds, morvane::grid::DataGrid *grid);
    // The sheets of tabs over tables no schema has laid out stay hidden.
    void offerLaidOutTabs();
    void buildGoToMenus();

    TfmCompany &m_section;
    QPointer<TfrmCompanyActivityEdit> m_activityDialog;
    TDetailColumns m_tabColumns;
};
