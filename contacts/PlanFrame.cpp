/*
 * Sets up the list of plans by handing the inherited tab its tables, query and field lists, and
 * adds a menu item that leads to the plan's supplier. One shared dialog serves the tab, and the
 * jump itself is left to the OnGotoCompany callback, which the host may leave unset.
 */
#include "PlanFrame.h"

#include "DataSet.h"
#include "Field.h"
#include "PlanEdit.h"
#include "TabControls.h"
#include "Translator.h"

#include <QAction>
#include <QMenu>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

// The outer join keeps plans without a supplier in the list; their CompanyName is null.
TfmPlan::TfmPlan(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent)
    : TfmDetailListTab(
          connection, modify,
          {u"fmPlan"_s,
           {u"xr_CompanyPlan"_s, u"xr_ContactPlan"_s},
           u"SELECT #T#.id, #T#.Description, #T#.DateEnd, #T#.DateBegin, #T#.Supplier_id, #T#.Subj_id, "
           u"#T#.Reason, xr_Company.Name AS CompanyName FROM #T# LEFT OUTER JOIN xr_Company ON "
           u"#T#.Supplier_id = xr_Company.id WHERE #T#.Subj_id = :Subj_id"_s,
           {u"Subj_id"_s, u"DateBegin"_s, u"DateEnd"_s, u"Supplier_id"_s, u"Description"_s, u"Reason"_s},
           {u"Description"_s, u"DateBegin"_s, u"DateEnd"_s, u"Reason"_s, u"CompanyName"_s},
           {u"Description"_s},
           u"\\Software\\Morvane\\CRM\\fmPlan\\grdData"_s},
          parent)
{
    miGotoCompany = pmGrid->addAction(QString());
    connect(pmGrid, &QMenu::aboutToShow, this,
            [this] { miGotoCompany->setEnabled(cdList->isActive() && !cdList->isEmpty()); });
    // A null Supplier_id reads as 0, as does an empty or closed list, and 0 never reaches the
    // callback.
    connect(miGotoCompany, &QAction::triggered, this, [this] {
        const qint64 supplier = cdList->isActive() && !cdList->isEmpty()
                                    ? cdList->field(u"Supplier_id"_s).value().toLongLong()
                                    : 0;
        if (supplier > 0 && OnGotoCompany)
            OnGotoCompany(supplier);
    });
    Retranslate();
    UpdateButtons();
}

void TfmPlan::Retranslate()
{
    TfmDetailListTab::Retranslate();
    if (miGotoCompany)
        miGotoCompany->setText(msg(u"Go to company..."_s));
}

TfrmPlanEdit *TfmPlan::PlanDialog()
{
    return SharedTabDialog<TfrmPlanEdit>(m_connection, this);
}

TfrmEditTemplate *TfmPlan::Dialog()
{
    return PlanDialog();
}

// The command becomes part of the message key: Add looks up "Add record".
QString TfmPlan::CaptionOf(const QString &command) const
{
    return msg(command + u" record"_s);
}

void TfmPlan::AddRecord()
{
    addInDialog();
}
