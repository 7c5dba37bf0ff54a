/*
 * Builds the campaign dialog in code, binds its editors to the current row of
 * dmMarketing->cdMarketingEvent and keeps the dependent numbers of that row in step. A key in a
 * count or percent first passes the event filter, which notes that half as the input; the editor's
 * signals then lead to RecalcResponses, which writes the other half into the row. The two check
 * boxes instead fill numbers from counts made by the data module and lock their editors. FormShow
 * narrows the shared contact list and FormClose has to undo that. OK compares the two dates before
 * the inherited handling runs.
 */
#include "MarketingEdit.h"

#include "AddInfoInnerFrame.h"
#include "ConnectionDataModule.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "FieldView.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Money;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

std::optional<Money> ResponsePercent(qint64 count, qint64 coverage)
{
    // Without coverage there is nothing to divide by; the empty result lets recalcPair leave the
    // stored percent alone instead of writing a 0.
    if (coverage == 0)
        return std::nullopt;
    // 10 responses out of 30 give 0.3333, so 33.33 percent.
    return (Money::fromInt(count) / coverage * 100).roundedToEven(2);
}

// Not an exact inverse of ResponsePercent: 33.33 percent of 30 is 9.999, which is cut to 9,
// although 10 of 30 gave that percent. This is why the dialog remembers which half was entered and
// derives only the other one.
qint64 ResponseCount(Money percent, qint64 coverage)
{
    if (coverage == 0)
        return 0;
    return (Money::fromInt(coverage) * percent / 100).units() / Money::Scale; // truncated
}

TfrmMarketingEdit::TfrmMarketingEdit(QWidget *parent, morvane::db::Connection *connection)
    : TfrmEditTemplate(parent)
{
    setObjectName(u"frmMarketingEdit"_s);
    dsMainEdit->setDataSet(dmMarketing->cdMarketingEvent);

    auto *grid = new QGridLayout(pnlControls);
    // The label starts without text; the pair kept in m_labels is what Retranslate uses to fill
    // it. Only the pointer to the key is stored, so a key has to be a string literal or live as
    // long as the dialog.
    const auto label = [this](const char *key) {
        auto *l = new QLabel(pnlControls);
        m_labels.append({l, key});
        return l;
    };
    const auto lookup = [this](const char *name, const char *field, DataSet *list) {
        auto *combo = BoundEditor<TDBLookupComboBox>(name, field);
        combo->SetListSource(list, u"id"_s, u"Name"_s);
        combo->installEventFilter(this);
        return combo;
    };
    // The filter goes on the calculator popup as well as on the editor, because opening the
    // calculator also marks that half of a pair as the input.
    const auto calc = [this](const char *name, const char *field) {
        auto *edit = BoundEditor<TDBCalcEdit>(name, field);
        edit->installEventFilter(this);
        edit->Popup()->installEventFilter(this);
        return edit;
    };
    const auto percentSign = [this] { return new QLabel(u"%"_s, pnlControls); };

    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    edtCode = BoundEditor<TDBTextEdit>("edtCode", "Code");
    edtStartDate = BoundEditor<TDBDateEdit>("edtStartDate", "DateBegin");
    edtCloseByDate = BoundEditor<TDBDateEdit>("edtCloseByDate", "DateEnd");
    edtPreparationDate = BoundEditor<TDBDateEdit>("edtPreparationDate", "StartPrepare");
    edtResponsibility = lookup("edtResponsibility", "Responsible_id", dmMain->cdContactLookup);
    btnResponsibility = PickerButton(pnlControls, u"btnResponsibility"_s);
    edtEventState = lookup("edtEventState", "EventState_id", dmMarketing->cdEventState);
    btnEventState = PickerButton(pnlControls, u"btnEventState"_s);
    edtPlanningAmount = calc("edtPlanningAmount", "PlanningAmount");
    edtRealAmount = calc("edtRealAmount", "RealAmount");
    edtTargetSegment = BoundEditor<TDBMemo>("edtTargetSegment", "TargetSegment");
    edtTarget = BoundEditor<TDBMemo>("edtTarget", "Target");
    for (TDBMemo *memo : {edtTargetSegment, edtTarget})
        memo->setMaximumHeight(60);
    edtPlanningCoverage = calc("edtPlanningCoverage", "PlanningCoverage");
    chCalcCoverage = BoundEditor<TDBCheckBox>("chCalcCoverage", "CalcCoverage");
    edtExpRespCount = calc("edtExpRespCount", "ExpRespCount");
    edtExpRespPercent = calc("edtExpRespPercent", "ExpRespPercent");
    edtRealRespCount = calc("edtRealRespCount", "RealRespCount");
    edtRealRespPercent = calc("edtRealRespPercent", "RealRespPercent");
    chCalcResp = BoundEditor<TDBCheckBox>("chCalcResp", "CalcResp");
    edtExpSaleAmount = calc("edtExpSaleAmount", "ExpSaleAmount");
    // These three values are displayed but not edited here; FormShow refreshes them once the
    // dialog has its row.
    const auto view = [this](const char *name, const char *field) {
        auto *v = new TFieldView(dsMainEdit, QString::fromLatin1(field), pnlControls);
        v->setObjectName(QString::fromLatin1(name));
        return v;
    };
    edtRealSaleAmount = view("edtRealSaleAmount", "RealSaleAmount");
    edtExpROI = view("edtExpROI", "ExpROI");
    edtRealROI = view("edtRealROI", "RealROI");

    grid->addWidget(label("eMarketingName:"), 0, 0);
    grid->addWidget(edtName, 0, 1, 1, 3);
    grid->addWidget(label("eCode:"), 1, 0);
    grid->addWidget(edtCode, 1, 1);
    grid->addWidget(label("eResponsible:"), 1, 2);
    grid->addWidget(EditorRow(pnlControls, {edtResponsibility, btnResponsibility}), 1, 3);
    grid->addWidget(label("eStartDate:"), 2, 0);
    grid->addWidget(edtStartDate, 2, 1);
    grid->addWidget(label("eEventState:"), 2, 2);
    grid->addWidget(EditorRow(pnlControls, {edtEventState, btnEventState}), 2, 3);
    grid->addWidget(label("eCloseByDate:"), 3, 0);
    grid->addWidget(edtCloseByDate, 3, 1);
    grid->addWidget(label("ePreparationDate:"), 3, 2);
    grid->addWidget(edtPreparationDate, 3, 3);
    grid->addWidget(label("ePlanBudget:"), 4, 0);
    grid->addWidget(edtPlanningAmount, 4, 1);
    grid->addWidget(label("eFactBudget:"), 4, 2);
    grid->addWidget(edtRealAmount, 4, 3);
    grid->addWidget(label("eTargetAuditory:"), 5, 0, Qt::AlignTop);
    grid->addWidget(edtTargetSegment, 5, 1, 1, 3);
    grid->addWidget(label("eTarget:"), 6, 0, Qt::AlignTop);
    grid->addWidget(edtTarget, 6, 1, 1, 3);
    grid->addWidget(label("eInflObjCount:"), 7, 0);
    grid->addWidget(edtPlanningCoverage, 7, 1);
    grid->addWidget(chCalcCoverage, 7, 2, 1, 2);
    grid->addWidget(label("eNeedResponce:"), 8, 0);
    grid->addWidget(edtExpRespCount, 8, 1);
    grid->addWidget(EditorRow(pnlControls, {edtExpRespPercent, percentSign()}), 8, 2);
    grid->addWidget(label("eFactResponce:"), 9, 0);
    grid->addWidget(edtRealRespCount, 9, 1);
    grid->addWidget(EditorRow(pnlControls, {edtRealRespPercent, percentSign()}), 9, 2);
    grid->addWidget(chCalcResp, 9, 3);
    grid->addWidget(label("eNeedSales:"), 10, 0);
    grid->addWidget(edtExpSaleAmount, 10, 1);
    grid->addWidget(label("eFactSales:"), 10, 2);
    grid->addWidget(edtRealSaleAmount, 10, 3);
    grid->addWidget(label("eNeedROI:"), 11, 0);
    grid->addWidget(EditorRow(pnlControls, {edtExpROI, percentSign()}), 11, 1);
    grid->addWidget(label("eFactROI:"), 11, 2);
    grid->addWidget(EditorRow(pnlControls, {edtRealROI, percentSign()}), 11, 3);

    // The frame takes the caller's connection if there is one, otherwise that of dmConnection,
    // which must then exist already. Its tables, type fields and sources are set before
    // BindSubjectType is called.
    AddInfo = new TfmAddInfoInner(connection ? *connection : dmConnection->ADOConnection(), pnlControls);
    AddInfo->setObjectName(u"fmAddInfoInner"_s);
    AddInfo->DataType = 7;
    AddInfo->SubjInfoTable = u"xr_MarketingEventInfo"_s;
    AddInfo->SubjInfoTypeTable = u"xr_AddInfoEventType"_s;
    AddInfo->FrameWidth = 630;
    AddInfo->Column1EditLeft = 130;
    AddInfo->Column2LabelLeft = 344;
    AddInfo->Column2EditLeft = 452;
    AddInfo->TypeDictionary = 51;
    AddInfo->TypeField = u"EventType_id"_s;
    AddInfo->TypeNameField = u"EventTypeName"_s;
    AddInfo->SubjectSource = dsMainEdit;
    AddInfo->TypeListSource = dmMarketing->dsEventType;
    AddInfo->BindSubjectType();
    grid->addWidget(AddInfo, 12, 0, 1, 4);
    grid->setRowStretch(12, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // QComboBox::activated comes from a choice by the user, not from a change of index in code, so
    // showing another row does not write the name fields.
    connect(edtResponsibility, &QComboBox::activated, this, &TfrmMarketingEdit::edtResponsibilityChange);
    connect(edtEventState, &QComboBox::activated, this, &TfrmMarketingEdit::edtEventStateChange);
    connect(btnResponsibility, &QToolButton::clicked, this, &TfrmMarketingEdit::btnResponsibilityClick);
    connect(btnEventState, &QToolButton::clicked, this, &TfrmMarketingEdit::btnEventStateClick);
    // The same holds for clicked: setting a box from the row's data does not start a recount.
    connect(chCalcCoverage, &QCheckBox::clicked, this, &TfrmMarketingEdit::chCalcCoverageClick);
    connect(chCalcResp, &QCheckBox::clicked, this, &TfrmMarketingEdit::chCalcRespClick);
    // Slots run in the order they were connected, so on editingFinished a bad number is already
    // replaced by 0 when RecalcResponses, connected below, reads the row.
    for (TDBCalcEdit *e : {edtPlanningAmount, edtRealAmount, edtPlanningCoverage, edtExpRespCount,
                           edtExpRespPercent, edtRealRespCount, edtRealRespPercent, edtExpSaleAmount})
        connect(e, &QLineEdit::editingFinished, this, [this, e] { validateNumber(e); });
    for (TDBCalcEdit *e :
         {edtPlanningCoverage, edtExpRespCount, edtExpRespPercent, edtRealRespCount, edtRealRespPercent}) {
        // textEdited is emitted for typing and not for setText, so the half written by the
        // calculation does not count as typed input.
        connect(e, &QLineEdit::textEdited, this, &TfrmMarketingEdit::RecalcResponses);
        connect(e, &QLineEdit::editingFinished, this, &TfrmMarketingEdit::RecalcResponses);
    }
    TfrmMarketingEdit::Retranslate();
    // From here on eventFilter may use the editor members. They have no initial values, and the
    // filter is already installed on the first editors while later ones are still being created.
    m_built = true;
    resize(680, std::max(620, minimumSizeHint().height()));
}

void TfrmMarketingEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"MarketingEvent"_s));
    for (const auto &[l, key] : std::as_const(m_labels))
        l->setText(msg(QString::fromLatin1(key)));
    chCalcCoverage->setText(msg(u"eCalcObjectsCountInEvent"_s));
    chCalcResp->setText(msg(u"eCalcFactResponce"_s));
}

DataSet *TfrmMarketingEdit::row() const
{
    return dsMainEdit->dataSet();
}

// The guard for writes to the row: false without a data set and while the row is only being
// browsed. Methods that set fields test it first, since row() may return null.
bool TfrmMarketingEdit::editing() const
{
    const DataSet *ds = row();
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

void TfrmMarketingEdit::FormShow()
{
    // The lists are opened before the inherited FormShow, so the lookup editors have rows to show
    // when it runs.
    if (!dmMain->cdContactLookup->isActive())
        dmMain->Open(*dmMain->cdContactLookup);
    for (DataSet *list : {dmMarketing->cdEventState, dmMarketing->cdEventType})
        if (!list->isActive())
            dmMarketing->Open(*list);
    TfrmEditTemplate::FormShow();
    // The filter is set on the data module's own list, not on a copy, so it affects other users of
    // cdContactLookup until FormClose removes it.
    dmMain->cdContactLookup->setFilter(u"IsWorker=1"_s);
    dmMain->cdContactLookup->setFiltered(true);
    // Each showing starts with the counts as input, whatever was typed last time.
    ExpByCount = true;
    RealByCount = true;
    UpdateCountedFields();
    // The name editor serves as the sign of a writable dialog: if the inherited FormShow left it
    // disabled, the additional fields are loaded and shown disabled too.
    AddInfo->LoadFieldsOfDialog(edtName->isEnabled());
    SetEditControlsEnabled(AddInfo, edtName->isEnabled());
    for (TFieldView *v : {edtRealSaleAmount, edtExpROI, edtRealROI})
        v->Refresh();
}

void TfrmMarketingEdit::FormClose()
{
    TfrmEditTemplate::FormClose();
    dmMain->cdContactLookup->setFiltered(false);
    dmMain->cdContactLookup->setFilter(QString());
}

// Has to run after every change of the two boxes, and on showing. The expected count and percent
// are not touched here, as no box counts them.
void TfrmMarketingEdit::UpdateCountedFields()
{
    // A dialog opened read-only (OK disabled) stays so.
    const bool writable = btnOK->isEnabled();
    const auto checked = [this](TDBCheckBox *box) { return box->isChecked(); };
    edtPlanningCoverage->setEnabled(writable && !checked(chCalcCoverage));
    edtRealRespCount->setEnabled(writable && !checked(chCalcResp));
    edtRealRespPercent->setEnabled(writable && !checked(chCalcResp));
}

void TfrmMarketingEdit::chCalcCoverageClick()
{
    // clicked arrives after the box has toggled, so isChecked is the new state. Ticking counts at
    // once; unticking keeps the last number as a starting point and only unlocks the editor.
    if (editing() && chCalcCoverage->isChecked()) {
        const qint64 id = row()->field(u"id"_s).value().toLongLong();
        row()->field(u"PlanningCoverage"_s).setValue(dmMarketing->RecalcEventCoverage(id));
    }
    UpdateCountedFields();
}

void TfrmMarketingEdit::chCalcRespClick()
{
    if (editing() && chCalcResp->isChecked()) {
        // Count and percent are taken from one result, so the pair is written as the data module
        // worked it out, without going through recalcPair.
        const TEventResponses responses =
            dmMarketing->RecalcEventResponses(row()->field(u"id"_s).value().toLongLong());
        row()->field(u"RealRespCount"_s).setValue(responses.count);
        row()->field(u"RealRespPercent"_s).setValue(responses.percent.toVariant());
    }
    UpdateCountedFields();
}

// Derives one field of a pair from the other and the coverage, reading the row and not the
// editors' text. With a coverage of 200, a count of 50 gives 25 percent, and 12.5 percent gives a
// count of 25. The caller must have checked editing(), because the row is used without a null
// test.
void TfrmMarketingEdit::recalcPair(const QString &countField, const QString &percentField, bool byCount)
{
    DataSet &ds = *row();
    const qint64 coverage = ds.field(u"PlanningCoverage"_s).value().toLongLong();
    if (byCount) {
        if (const auto percent = ResponsePercent(ds.field(countField).value().toLongLong(), coverage))
            ds.field(percentField).setValue(percent->toVariant());
        return;
    }
    // The two directions differ without coverage: the percent above stays as it was, while the
    // count here becomes 0. A percent that cannot be read as Money is replaced by a default Money,
    // so the count is still written.
    const auto percent = Money::tryFromVariant(ds.field(percentField).value());
    ds.field(countField).setValue(ResponseCount(percent.value_or(Money()), coverage));
}

void TfrmMarketingEdit::RecalcResponses()
{
    // Setting a field can update bound editors and bring their signals back here; the flag ends
    // such a nested call before it recalculates half-written pairs.
    if (!editing() || m_recalculating)
        return;
    m_recalculating = true;
    recalcPair(u"ExpRespCount"_s, u"ExpRespPercent"_s, ExpByCount);
    recalcPair(u"RealRespCount"_s, u"RealRespPercent"_s, RealByCount);
    m_recalculating = false;
}

void TfrmMarketingEdit::validateNumber(TDBCalcEdit *editor)
{
    // Spaces and no-break spaces are dropped as digit grouping, so "1 250" is tested as "1250". An
    // empty text is accepted and means no value.
    const QString text = editor->text().trimmed().remove(u' ').remove(QChar(0x00A0));
    if (text.isEmpty() || Money::tryParse(text))
        return;
    MessageDlgEx(msgFormat(u"msgInvalidNumber"_s, editor->text()), mtWarning, {mbOK}, 0, mbOK);
    // setText alone does not count as an edit, so the 0 is also written to the bound field to keep
    // row and editor equal.
    editor->setText(u"0"_s);
    if (editing())
        row()->field(editor->DataField()).setValue(0);
}

// The row stores the name beside the id, and this keeps the two together: an empty key clears the
// name, otherwise the text shown in the editor is copied.
void TfrmMarketingEdit::lookupChanged(TDBLookupComboBox *editor, const QString &nameField)
{
    if (!editing())
        return;
    row()->field(nameField).setValue(editor->KeyValue().isNull() ? QVariant() : editor->currentText());
}

void TfrmMarketingEdit::edtResponsibilityChange()
{
    lookupChanged(edtResponsibility, u"ResponsibleName"_s);
}

void TfrmMarketingEdit::edtEventStateChange()
{
    lookupChanged(edtEventState, u"EventStateName"_s);
}

void TfrmMarketingEdit::btnResponsibilityClick()
{
    // The picker is handed both the id and the name field of the row. The lookups are refreshed
    // afterwards whether or not a record was picked.
    PickDictionaryRecord(14, row(), u"Responsible_id"_s, u"ResponsibleName"_s, true, false, true, 0);
    dmMain->RefreshLookups();
}

void TfrmMarketingEdit::btnEventStateClick()
{
    PickDictionaryRecord(50, row(), u"EventState_id"_s, u"EventStateName"_s, true, false, true, 0);
}

bool TfrmMarketingEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_built)
        return TfrmEditTemplate::eventFilter(watched, event);
    // A key or the calculator in one half of a pair makes that half the input.
    const struct
    {
        TDBCalcEdit *editor;
        bool *flag;
        bool byCount;
    } halves[] = {{edtExpRespCount, &ExpByCount, true},
                  {edtExpRespPercent, &ExpByCount, false},
                  {edtRealRespCount, &RealByCount, true},
                  {edtRealRespPercent, &RealByCount, false}};
    for (const auto &h : halves) {
        // The filter sees the key before the editor does, so the flag is already right when the
        // resulting textEdited starts RecalcResponses.
        if ((watched == h.editor && event->type() == QEvent::KeyPress) ||
            (watched == h.editor->Popup() && event->type() == QEvent::Show))
            *h.flag = h.byCount;
    }
    // The event type is tested first because the cast to QKeyEvent is valid only for key events.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        for (TDBLookupComboBox *combo : {edtResponsibility, edtEventState}) {
            if (watched != combo || !editing() || !combo->isEnabled())
                continue;
            // The field is cleared before lookupChanged, which looks at the editor's key to decide
            // whether the name is emptied as well. Returning true keeps the combo box from
            // handling the key itself.
            row()->field(combo->DataField()).clear();
            lookupChanged(combo, combo == edtResponsibility ? u"ResponsibleName"_s : u"EventStateName"_s);
            return true;
        }
    }
    return TfrmEditTemplate::eventFilter(watched, event);
}

void TfrmMarketingEdit::btnOKClick()
{
    // Moving the focus makes the editor being typed in finish its input, so the checks below see
    // the last value. A hidden dialog or a disabled button cannot take the focus.
    if (isVisible() && btnOK->isEnabled())
        btnOK->setFocus(Qt::OtherFocusReason);
    if (const DataSet *ds = row()) {
        // An empty date is the earliest of all.
        const auto day = [ds](const QString &name) {
            const morvane::db::Field &f = ds->field(name);
            return f.isNull() ? QDateTime() : f.asDateTime();
        };
        const QDateTime begin = day(u"DateBegin"_s), end = day(u"DateEnd"_s);
        // A start of 10 May with a close-by date of 9 May, or with none, is refused; equal dates
        // pass, and so does any close-by date without a start. On refusal the inherited handler is
        // not reached and the dialog stays open at the start date.
        if (begin.isValid() && (!end.isValid() || end < begin)) {
            MessageDlgEx(msg(u"msgCompaignBeginDateMustBeLessThenEndDate"_s), mtWarning, {mbOK}, 0, mbOK);
            FocusIfPossible(edtStartDate);
            return;
        }
    }
    TfrmEditTemplate::btnOKClick();
}
