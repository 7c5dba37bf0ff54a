#pragma once

// The plans tab of a company or contact.

#include "DetailListTab.h"

class TfrmPlanEdit;

class TfmPlan : public TfmDetailListTab
{
    Q_OBJECT
public:
    TfmPlan(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent = nullptr);

    void AddRecord() override;
    TfrmPlanEdit *PlanDialog();
    // Shows the companies section on the supplier (set by the host section).
    std::function<void(qint64 companyId)> OnGotoCompany;
    QAction *miGotoCompany = nullptr;

protected:
    TfrmEditTemplate *Dialog() override;
    QString CaptionOf(const QString &command) const override;
    void Retranslate() override;
};
