#pragma once

// The records related to the current company, one tab per kind under the companies list; only
// the active tab is loaded.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <set>

class QLabel;
class TfmCompany;
class TfrmCompanyActivityEdit;
class TWebPageControl;
class TWebStyleButton;
class TWebTabSheet;

namespace morvane::grid {
class DataGrid;
}

// Shows the columns the predicate accepts, then the user's stored layout over them; for a grid
// whose dataset is open.
void ShowDefaultColumns(morvane::grid::DataGrid *grid,
                        const std::function<bool(const QString &field)> &visible);

class TCompanyDetails : public QWidget
{
    Q_OBJECT
public:
    TCompanyDetails(TfmCompany &section, QWidget *parent);

    QLabel *lblCaption;
    TWebPageControl *pcDetail;
    TWebTabSheet *tsActivity, *tsGroup;
    morvane::grid::DataGrid *grdIndustry, *grdGroup;
    TWebStyleButton *btnAddActivity, *btnEditActivity, *btnCopyActivity, *btnDeleteActivity;
    TWebStyleButton *btnDeleteFromGroup;

    // The current company (0 without rows) and the ids of the selected rows joined by ",".
    qint64 CompanyId = 0;
    QString SelectedIds;

    void Refresh();
    void UpdateButtons();
    void SaveDescription();

    bool AddActivity();
    bool EditActivity();
    bool CopyActivity();
    bool DeleteActivity();
    bool DeleteFromGroups();

private:
    TfrmCompanyActivityEdit *activityDialog();
    void retranslate();

    TfmCompany &m_section;
    QPointer<TfrmCompanyActivityEdit> m_activityDialog;
    std::set<morvane::grid::DataGrid *> m_laidOut;
};
