#pragma once

// The companies section: a tree of company groups with the filter below it beside the list of
// the companies the user may read, narrowed by the filter and the selected group, with the
// company's related records under the list.

#include "FilterFrameTemplate.h"
#include "InnerFrameTemplate.h"
#include "Types.h"

#include <QDateTime>
#include <QPointer>
#include <QVariant>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class TfmFilterTemplate;
class TfrmCompanyEdit;
class TfrmEditTemplate;
class TWebPageControl;
class TWebPanel;
class TWebTabSheet;
class TWebStyleButton;
class TWebStyleLabel;
class TCompanyDetails;

namespace morvane::grid {
class DataTreeList;
}

// What the section asks of the main window; a missing one leaves its command disabled.
struct TCompanySectionHost
{
    std::function<void(qint64 companyId)> NewTask;
    // Makes the contacts section and appends a contact of the company; false when it cannot.
    std::function<bool(qint64 companyId)> NewContact;
    std::function<void(qint64 companyId)> NewSale;
    std::function<void(qint64 companyId)> CallCompany;
    std::function<bool()> CallCentreConnected;
    // Shows a record in another section (the section's id, the record's id).
    std::function<void(int section, qint64 id)> ShowRecord;
    // Shows a task in the tasks section with its responsible and planned dates.
    std::function<void(qint64 taskId, qint64 managerId, const QDateTime &from, const QDateTime &to)> ShowTask;
    // Opens the web-site section at the address.
    std::function<void(const QString &url)> ShowSite;
    // The chart of the statistics page: made on its first visit, rebuilt with the list's
    // conditions ("WHERE ..." or empty) and their parameters.
    std::function<QWidget *(QWidget *page)> CreateChart;
    std::function<void(QWidget *chart, const QString &where, const morvane::db::Params &params)> RebuildChart;
};

class TfmCompany : public TfmInnerTemplate
{
    Q_OBJECT
public:
    TfmCompany(QWidget *owner, TfrmCompanyEdit *dialog, TfrmEditTemplate *groupDialog);
    ~TfmCompany() override;

    TWebPanel *pnlGroups;
    morvane::grid::DataTreeList *tlGroup;
    QMenu *pmGroup;
    QAction *miNewGroup, *miEditGroup, *miDeleteGroup, *N2;
    TWebPanel *pnlFilters;
    TWebPanel *pnlReports;
    class TfmChapterReport *fmReports = nullptr;
    QWidget *pnlFilterHost;
    TWebStyleLabel *lblCreateTask, *btnNewContact, *btnNewSale, *lblCallToCompany;
    QLabel *pnlMessage; // above the grid while a filter is required and missing
    QAction *miGotoResponsible, *miGotoSite;
    TWebTabSheet *tsStatistics;
    QSplitter *spDetail;
    TCompanyDetails *Details = nullptr;

    TCompanySectionHost Host;
    QPointer<TfrmEditTemplate> GroupEditDialog;

    // The filter frame below the tree; its Apply rebuilds the list.
    void SetFilterFrame(TfmFilterTemplate *filter);
    TfmFilterTemplate *FilterFrame() const { return m_filter; }
    // Binds the list and the groups, selects the start group, loads the last filter and builds
    // the list: the main window's last step of creation.
    void Start();
    // While set, tree and filter events build no list.
    bool RefreshSuppressed = true;

    void RefreshCompanyList();
    void RefreshDetails();
    void UpdateButtons() override;
    void SaveDescription();
    // What a report of the reports panel is given about the selected companies.
    QVariantMap ReportParameters() const;
    // Locates the company; false when the list does not hold it.
    bool LocateCompany(const QVariant &id);

    bool AddRecord() override; // btnNewClick
    bool EditRecord() override;
    bool CopyRecord() override;
    bool DeleteRecord() override;

    void AddGroup();
    void EditGroup();
    void DeleteGroup();
    void RefreshGroups();
    // Whether companies may be dropped on the group; checked per company on the drop.
    bool CanDropOnGroup(const QVariant &groupId) const;
    // Static membership of each company; a public group takes only companies the user may
    // change. Returns how many were left out for that.
    int DropCompaniesOnGroup(const QVariantList &companyIds, const QVariant &groupId);
    // Adds the company to the group unless it is there already.
    void AddToGroup(const QVariant &companyId, const QVariant &groupId);

    // The state of the last run, and the conditions (no "WHERE") with their parameters.
    QString LastListSql;
    QString ConditionText;
    morvane::db::Params ConditionParams;
    int RunCount = 0; // list queries run (the chart's rebuilds included)

    static inline const QString StartGroupValue = QStringLiteral("StartGroupID");
    static inline const QString SettingsKey = QStringLiteral("\\Software\\Morvane\\CRM\\Company");
    static QString LastFilterFileName();
    // Where the filter is kept between runs: loaded by Start, saved when the section goes.
    QString LastFilterPath = LastFilterFileName();

protected:
    void Retranslate() override;

private:
    void groupChanged();
    void focusVisibleColumn();
    void showColumns();
    void computeCanWrite();
    void afterRecordPosted(bool added);
    // The record's phone rows and additional values, written inside its post's transaction.
    void writeDetails(qint64 id);
    void savePhones(qint64 id);
    void offerGroupMembership();
    QVariant groupValue(const char *field) const;
    bool staticGroupCurrent() const;
    bool privateOrAdmin() const;
    bool mayWrite(const QVariant &companyId) const;
    void drawGroupCount(const QModelIndex &node, class QPainter *painter, const QRect &rect) const;

    TfrmCompanyEdit *m_dialog;
    QPointer<TfmFilterTemplate> m_filter;
    QStringList m_oldPhones;
    QVariant m_lastGroupId;
    bool m_groupSelected = false;
    int m_lastPage = -1;
    QVariant m_lastRunGroup;
    morvane::db::Params m_lastParams;
    QWidget *m_chart = nullptr;
    bool m_columnsShown = false;
};
