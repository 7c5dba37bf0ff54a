/*
 * Lets the user choose a sale's stage from the dictionary and enter its planned and actual dates.
 * The constructor binds the editors to fields of the record behind dsMainEdit. FormShow narrows
 * the shared stage dictionary to one sale type and FormClose lifts that filter, so the two must
 * stay paired. The OK button checks both date ranges on the record itself before the template's
 * own handling runs.
 */
#include "StageInsaleEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

TfrmStageInsaleEdit::TfrmStageInsaleEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmStageInsaleEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    edtSaleStage = BoundEditor<TDBLookupComboBox>("edtSaleStage", "SaleStage_id");
    edtSaleStage->SetListSource(dmSales->cdSaleStage, u"id"_s, u"Name"_s);
    btnSaleStage = PickerButton(pnlControls, u"btnSaleStage"_s);
    edtDateBegin = BoundEditor<TDBDateEdit>("edtDateBegin", "DateBegin");
    edtDateEnd = BoundEditor<TDBDateEdit>("edtDateEnd", "DateEnd");
    edtActualDateBegin = BoundEditor<TDBDateEdit>("edtActualDateBegin", "ActualDateBegin");
    edtActualDateEnd = BoundEditor<TDBDateEdit>("edtActualDateEnd", "ActualDateEnd");
    m_stage = new QLabel(pnlControls);
    m_begin = new QLabel(pnlControls);
    m_end = new QLabel(pnlControls);
    m_actualBegin = new QLabel(pnlControls);
    m_actualEnd = new QLabel(pnlControls);
    grid->addWidget(m_stage, 0, 0);
    grid->addWidget(EditorRow(pnlControls, {edtSaleStage, btnSaleStage}), 0, 1);
    grid->addWidget(m_begin, 1, 0);
    grid->addWidget(edtDateBegin, 1, 1);
    grid->addWidget(m_end, 2, 0);
    grid->addWidget(edtDateEnd, 2, 1);
    grid->addWidget(m_actualBegin, 3, 0);
    grid->addWidget(edtActualDateBegin, 3, 1);
    grid->addWidget(m_actualEnd, 4, 0);
    grid->addWidget(edtActualDateEnd, 4, 1);
    // The activated signal comes only from a choice by the user, not from a value set by the
    // program, so showing a record does not write to it.
    connect(edtSaleStage, &QComboBox::activated, this, &TfrmStageInsaleEdit::edtSaleStageChange);
    connect(btnSaleStage, &QToolButton::clicked, this, [this] {
        PickDictionaryRecord(12, dsMainEdit->dataSet(), u"SaleStage_id"_s, u"SaleStageName"_s, true, false,
                             true, 0);
    });
    resize(380, 230);
    // Named with its class because virtual calls do not reach a derived class during construction.
    // It must follow the creation of the labels, whose texts it sets.
    TfrmStageInsaleEdit::Retranslate();
}

void TfrmStageInsaleEdit::edtSaleStageChange()
{
    DataSet *row = dsMainEdit->dataSet();
    // Setting a field needs a row in Edit or Insert, so a choice made in any other state is
    // ignored here.
    if (!row || (row->state() != DataSetState::Edit && row->state() != DataSetState::Insert))
        return;
    // The editor is bound to the id alone. The name is copied as well, so the row shows the right
    // text before it is reread.
    row->field(u"SaleStageName"_s).setValue(edtSaleStage->currentText());
}

void TfrmStageInsaleEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    DataSet &templates = *dmSales->cdSaleStage;
    if (!templates.isActive())
        dmSales->Open(templates);
    // Only the stages of the sale's type can be chosen.
    const DataSet *row = dsMainEdit->dataSet();
    qint64 type = row ? row->field(u"SaleType_id"_s).value().toLongLong() : 0;
    // A row without a type, such as one just appended, takes the type of the current sale. If that
    // sale has type 3, the filter becomes "SaleType_id = 3". If neither has one, it stays at 0.
    if (type == 0 && dmSales->cdSale->isActive() && !dmSales->cdSale->isEmpty())
        type = dmSales->cdSale->field(u"SaleType_id"_s).value().toLongLong();
    templates.setFilter(u"SaleType_id = "_s + QString::number(type));
    templates.setFiltered(true);
    edtSaleStage->SetListSource(&templates, u"id"_s, u"Name"_s);
}

void TfrmStageInsaleEdit::FormClose()
{
    TfrmEditTemplate::FormClose();
    // The dictionary is shared through the data module, so a filter left on would hide the other
    // types' stages from its other users.
    dmSales->cdSaleStage->setFiltered(false);
    dmSales->cdSaleStage->setFilter(QString());
}

void TfrmStageInsaleEdit::btnOKClick()
{
    // Takes the focus from the editor still in use before the dates are read from the record.
    btnOK->setFocus();
    const DataSet *row = dsMainEdit->dataSet();
    if (row) {
        const auto date = [row](const char *name) { return row->field(QString::fromLatin1(name)).value(); };
        const QVariant begin = date("DateBegin"), end = date("DateEnd");
        // A range is checked only when both ends are filled in, and equal ends pass: 5 May to 5
        // May is accepted, 6 May to 5 May is not. The return skips the template's OK handling, so
        // the user can correct the dates.
        if (!begin.isNull() && !end.isNull() && begin.toDateTime() > end.toDateTime()) {
            MessageDlgEx(msg(u"msgNeedValidDateRange"_s), mtWarning, {mbOK}, 0, mbOK);
            return;
        }
        const QVariant actualBegin = date("ActualDateBegin"), actualEnd = date("ActualDateEnd");
        if (!actualBegin.isNull() && !actualEnd.isNull() &&
            actualBegin.toDateTime() > actualEnd.toDateTime()) {
            MessageDlgEx(msg(u"msgNeedValidActualDateRange"_s), mtWarning, {mbOK}, 0, mbOK);
            return;
        }
    }
    TfrmEditTemplate::btnOKClick();
}

void TfrmStageInsaleEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The title reuses the label's text without its last character, the colon.
    setWindowTitle(msg(u"eProjectStage:"_s).chopped(1));
    m_stage->setText(msg(u"eProjectStage:"_s));
    m_begin->setText(msg(u"eBeginDate:"_s));
    m_end->setText(msg(u"eCloseDate:"_s));
    m_actualBegin->setText(msg(u"eActDateBegin:"_s));
    m_actualEnd->setText(msg(u"eActDateClose:"_s));
}
