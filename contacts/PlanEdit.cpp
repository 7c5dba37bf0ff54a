/*
 * Builds the dialog in which one plan is edited: a grid of labels and editors bound to the fields
 * of the row behind dsMainEdit. The supplier is stored as an id while the row also carries the
 * company's name; the combo box handler writes that name itself, and the picker button is handed
 * both field names. On show the companies are queried before the inherited handler runs, and on OK
 * the date range is checked before the inherited handler may go on.
 */
#include "PlanEdit.h"

#include "AdminDataModule.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "DetailListTab.h"
#include "Field.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {
constexpr int kCompanies = 1;
}

TfrmPlanEdit::TfrmPlanEdit(morvane::db::Connection &connection, QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmPlanEdit"_s);
    cdCompanies = new DataSet(this);
    cdCompanies->setConnection(&connection);

    auto *grid = new QGridLayout(pnlControls);
    edtDateBegin = BoundEditor<TDBDateEdit>("edtDateBegin", "DateBegin");
    edtDateEnd = BoundEditor<TDBDateEdit>("edtDateEnd", "DateEnd");
    edtSupplier = BoundEditor<TDBLookupComboBox>("edtSupplier", "Supplier_id");
    edtSupplier->SetListSource(cdCompanies, u"id"_s, u"Name"_s);
    btnSupplier = new QToolButton(pnlControls);
    btnSupplier->setObjectName(u"btnSupplier"_s);
    btnSupplier->setText(u"..."_s);
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    edtReason = BoundEditor<TDBMemo>("edtReason", "Reason");
    auto *supplier = new QHBoxLayout;
    supplier->addWidget(edtSupplier, 1);
    supplier->addWidget(btnSupplier);
    // The third row has no single editor: nullptr there makes the loop put in the supplier layout,
    // combo box and button side by side. The order must match the captions in Retranslate.
    QWidget *editors[] = {edtDateBegin, edtDateEnd, nullptr, edtDescription, edtReason};
    for (int row = 0; row < 5; ++row) {
        m_labels[row] = new QLabel(pnlControls);
        grid->addWidget(m_labels[row], row, 0, Qt::AlignTop);
        if (editors[row])
            grid->addWidget(editors[row], row, 1);
        else
            grid->addLayout(supplier, row, 1);
    }
    grid->setColumnMinimumWidth(1, 280);

    // activated comes only from a choice by the user, not from loading a row. The combo box is
    // bound to Supplier_id alone, so CompanyName is copied here; a row in neither Edit nor Insert
    // state is left as it is.
    connect(edtSupplier, &QComboBox::activated, this, [this] {
        DataSet *row = dsMainEdit->dataSet();
        if (row && (row->state() == DataSetState::Edit || row->state() == DataSetState::Insert))
            row->field(u"CompanyName"_s).setValue(edtSupplier->currentText());
    });
    connect(btnSupplier, &QToolButton::clicked, this, [this] {
        if (DataSet *row = dsMainEdit->dataSet())
            PickDictionaryRecord(kCompanies, row, u"Supplier_id"_s, u"CompanyName"_s, true, false, false, 0);
    });
    Retranslate();
}

void TfrmPlanEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The labels are made in the constructor; before that there is nothing to caption.
    if (!m_labels[0])
        return;
    const char *keys[] = {"eStartDate:", "eCloseDate:", "eSupplier:", "eDescription:", "eReason:"};
    for (int i = 0; i < 5; ++i)
        m_labels[i]->setText(msg(QString::fromLatin1(keys[i])));
}

void TfrmPlanEdit::FormShow()
{
    // Read again on each show: companies come and go, and a user lists only those he may read.
    cdCompanies->close();
    QString sql = u"SELECT xr_Company.id, xr_Company.Name FROM xr_Company"_s;
    if (!CurrentUserIsAdmin) {
        sql += u" WHERE "_s + TdmAdmin::RightsClause(u"xr_Company"_s, u"xr_admCompanyRight"_s);
        cdCompanies->setParam(u"Contact_id"_s, CurrentUserId);
    }
    cdCompanies->setSql(sql + u" ORDER BY xr_Company.Name"_s);
    cdCompanies->open();
    TfrmEditTemplate::FormShow();
}

void TfrmPlanEdit::btnOKClick()
{
    // Pending input reaches the row before the check.
    btnOK->setFocus();
    // With no data set the check is skipped; a failed check returns before the inherited handler.
    if (DataSet *row = dsMainEdit->dataSet(); row && !CheckDateRange(*row))
        return;
    TfrmEditTemplate::btnOKClick();
}
