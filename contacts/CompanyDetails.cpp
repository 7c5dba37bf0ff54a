#include "CompanyDetails.h"

#include "CompanyEdit.h"
#include "CompanyFrame.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::grid::DataGrid;
using morvane::i18n::msg;

namespace {

TWebStyleButton *tabButton(QWidget *parent, QHBoxLayout *layout, const QString &name)
{
    auto *button = new TWebStyleButton(parent);
    button->setObjectName(name);
    layout->addWidget(button);
    return button;
}

// A tab: its grid over the list with the grid's layout key, and a row of buttons below.
DataGrid *tabGrid(TWebTabSheet *sheet, const QString &name, const QString &layoutKey, QHBoxLayout **buttons)
{
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new DataGrid(sheet);
    grid->setObjectName(name);
    grid->setRegistryPath(layoutKey);
    grid->setCellStyleHook(GetGridStripeColor);
    layout->addWidget(grid, 1);
    if (buttons) {
        auto *row = new QWidget(sheet);
        *buttons = new QHBoxLayout(row);
        (*buttons)->setContentsMargins(4, 2, 4, 2);
        (*buttons)->addStretch(1);
        layout->addWidget(row);
    }
    return grid;
}

bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

bool isKeyColumn(const QString &field)
{
    return field.compare(u"id"_s, Qt::CaseInsensitive) == 0 || field.endsWith(u"_id"_s, Qt::CaseInsensitive);
}

} // namespace

void ShowDefaultColumns(DataGrid *grid, const std::function<bool(const QString &field)> &visible)
{
    const DataSet *ds = grid->dataSet();
    if (!ds)
        return;
    for (int i = 0; i < ds->fieldCount(); ++i)
        grid->setColumnVisible(ds->fieldAt(i).fieldName(), visible(ds->fieldAt(i).fieldName()));
    grid->restoreLayout();
}

TCompanyDetails::TCompanyDetails(TfmCompany &section, QWidget *parent) : QWidget(parent), m_section(section)
{
    setObjectName(u"pnlDetails"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblCaption = new QLabel(this);
    lblCaption->setObjectName(u"lblDetailCaption"_s);
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    layout->addWidget(lblCaption);
    pcDetail = new TWebPageControl(this);
    pcDetail->setObjectName(u"pcDetail"_s);
    layout->addWidget(pcDetail, 1);

    const QString key = section.RegistryKey();
    tsActivity = new TWebTabSheet(pcDetail);
    tsActivity->setObjectName(u"tsActivity"_s);
    QHBoxLayout *activityButtons = nullptr;
    grdIndustry = tabGrid(tsActivity, u"grdIndustry"_s, key + u"\\grdIndustry"_s, &activityButtons);
    btnAddActivity = tabButton(tsActivity, activityButtons, u"btnAddActivity"_s);
    btnEditActivity = tabButton(tsActivity, activityButtons, u"btnEditActivity"_s);
    btnDeleteActivity = tabButton(tsActivity, activityButtons, u"btnDeleteActivity"_s);
    btnCopyActivity = tabButton(tsActivity, activityButtons, u"btnCopyActivity"_s);
    connect(btnAddActivity, &QPushButton::clicked, this, [this] { AddActivity(); });
    connect(btnEditActivity, &QPushButton::clicked, this, [this] { EditActivity(); });
    connect(btnCopyActivity, &QPushButton::clicked, this, [this] { CopyActivity(); });
    connect(btnDeleteActivity, &QPushButton::clicked, this, [this] { DeleteActivity(); });
    connect(grdIndustry, &DataGrid::nodeDoubleClicked, this, [this] {
        if (btnEditActivity->isEnabled())
            EditActivity();
    });

    tsGroup = new TWebTabSheet(pcDetail);
    tsGroup->setObjectName(u"tsGroup"_s);
    QHBoxLayout *groupButtons = nullptr;
    grdGroup =
        tabGrid(tsGroup, u"grdGroup"_s, u"\\Software\\Morvane\\CRM\\fmContact\\grdGroup"_s, &groupButtons);
    btnDeleteFromGroup = tabButton(tsGroup, groupButtons, u"btnDeleteFromGroup"_s);
    connect(btnDeleteFromGroup, &QPushButton::clicked, this, [this] { DeleteFromGroups(); });

    connect(pcDetail, &TCustomWebPageControl::OnChange, this, [this] { m_section.RefreshDetails(); });
    retranslate();
}

void TCompanyDetails::retranslate()
{
    tsActivity->SetCaption(msg(u"dBranches"_s));
    tsGroup->SetCaption(msg(u"dGroups"_s));
    for (TWebStyleButton *b : {btnAddActivity, btnEditActivity, btnDeleteActivity, btnCopyActivity})
        b->setText(msg(b == btnAddActivity      ? u"Add..."_s
                       : b == btnEditActivity   ? u"Edit..."_s
                       : b == btnDeleteActivity ? u"Delete..."_s
                                                : u"Copy..."_s));
    btnDeleteFromGroup->setText(msg(u"Delete..."_s));
}

void TCompanyDetails::Refresh()
{
    DataSet *list = dmMain->cdCompany;
    if (list->state() != DataSetState::Browse)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const bool rows = !list->isEmpty();
    lblCaption->setText(u' ' + msg(u"History:"_s) + u' ' +
                        (rows ? list->field(u"Name"_s).asString() : QString()));
    CompanyId = rows ? list->field(u"id"_s).value().toLongLong() : 0;
    JoinSelectedFieldValues(m_section.grdData, u"id"_s, u","_s, QString(), false, SelectedIds);

    TWebTabSheet *page = pcDetail->ActivePage();
    const auto reopen = [this](DataSet *ds, DataGrid *grid, const morvane::db::Params &params) {
        ds->disableControls();
        ds->close();
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            ds->setParam(it.key(), it.value());
        if (CompanyId > 0)
            dmMain->Open(*ds);
        ds->enableControls();
        if (grid->dataSet() != ds)
            grid->setDataSet(ds);
        if (ds->isActive() && m_laidOut.insert(grid).second)
            ShowDefaultColumns(grid, [](const QString &field) { return !isKeyColumn(field); });
    };
    if (page == tsActivity)
        reopen(dmMain->cdCompanyActivity, grdIndustry, {{u"Company_id"_s, CompanyId}});
    else if (page == tsGroup)
        reopen(dmMain->cdCompanyInGroup, grdGroup, {{u"Company_id"_s, CompanyId}});
}

void TCompanyDetails::UpdateButtons()
{
    const DataSet *activities = dmMain->cdCompanyActivity;
    const bool canChange = m_section.btnDelete->isEnabled();
    btnAddActivity->setEnabled(canChange && activities->isActive());
    btnDeleteActivity->setEnabled(btnAddActivity->isEnabled() && hasRows(activities));
    btnEditActivity->setEnabled(hasRows(activities));
    btnCopyActivity->setEnabled(btnDeleteActivity->isEnabled());
    btnDeleteFromGroup->setEnabled(canChange && hasRows(dmMain->cdCompanyInGroup));
}

void TCompanyDetails::SaveDescription() {}

TfrmCompanyActivityEdit *TCompanyDetails::activityDialog()
{
    if (!m_activityDialog)
        m_activityDialog = new TfrmCompanyActivityEdit(window());
    return m_activityDialog;
}

bool TCompanyDetails::AddActivity()
{
    if (!btnAddActivity->isEnabled())
        return false;
    DataSet *activities = dmMain->cdCompanyActivity;
    TfrmCompanyActivityEdit *dialog = activityDialog();
    activities->append();
    activities->field(u"Company_id"_s).setValue(CompanyId);
    const bool posted = EditGridRecord(
        dialog, msg(u"msgAddIndustry"_s), grdIndustry, [this] { UpdateButtons(); }, false);
    if (!posted && activities->state() == DataSetState::Insert)
        activities->cancel();
    UpdateButtons();
    return posted;
}

bool TCompanyDetails::EditActivity()
{
    if (!btnEditActivity->isEnabled())
        return false;
    const bool posted = EditGridRecord(
        activityDialog(), msg(u"msgEditIndustry"_s), grdIndustry, [this] { UpdateButtons(); },
        !btnAddActivity->isEnabled());
    UpdateButtons();
    return posted;
}

bool TCompanyDetails::CopyActivity()
{
    if (!btnCopyActivity->isEnabled())
        return false;
    const bool posted = CopyGridRecord(
        activityDialog(), msg(u"msgCopyIndustry"_s), grdIndustry, [this] { UpdateButtons(); }, false, true);
    UpdateButtons();
    return posted;
}

bool TCompanyDetails::DeleteActivity()
{
    if (!btnDeleteActivity->isEnabled())
        return false;
    const bool deleted = DeleteGridRecords(grdIndustry, msg(u"msgDelIndustry"_s));
    UpdateButtons();
    return deleted;
}

bool TCompanyDetails::DeleteFromGroups()
{
    if (!btnDeleteFromGroup->isEnabled())
        return false;
    const bool several = grdGroup->selectedCount() >= 2;
    const bool deleted = DeleteGridRecords(grdGroup, msg(several ? u"msgDoYouWantToDeleteCompFromGroups"_s
                                                                 : u"msgDoYouWantToDeleteCompFromGroup"_s));
    if (deleted) {
        m_section.RefreshCompanyList();
        m_section.UpdateButtons();
        m_section.RefreshGroups();
    }
    return deleted;
}
