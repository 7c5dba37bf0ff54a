/*
 * Shows the currency list and, on a tab below it, the dated rates of the current currency, with
 * commands to add, edit, copy and delete rates. A move in the list comes through dsMain to
 * LoadRates, which reopens the rate query for that currency's id; changes of the rate data set
 * then come through dsRate to UpdateButtons. Both data sets belong to dmSales and are shared, so
 * the list is bound again at each showing. The currency's own dialog and prompts are handed to the
 * base template in the constructor.
 */
#include "CurrencyDict.h"

#include "CurrencyEdit.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DictionaryColumns.h"
#include "SalesDataModule.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

const QColor kNavy(0, 0, 128);

// Leaves the caption empty: Retranslate sets it once all four buttons exist.
TWebStyleButton *rateButton(QWidget *parent, QHBoxLayout *layout, const char *name)
{
    auto *button = new TWebStyleButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

} // namespace

TdictCurrency::TdictCurrency(QWidget *parent) : TdictTemplate(u"dictCurrency"_s, parent)
{
    grdData->setCellStyleHook(FormattedColumns({{u"isDefault"_s, -1, true}}));

    pcDetail = new QTabWidget(pnlMain);
    pcDetail->setObjectName(u"pcDetail"_s);
    tsRate = new QWidget(pcDetail);
    tsRate->setObjectName(u"tsRate"_s);
    auto *page = new QVBoxLayout(tsRate);
    auto *buttons = new QHBoxLayout;
    btnNewRate = rateButton(tsRate, buttons, "btnNewRate");
    btnDeleteRate = rateButton(tsRate, buttons, "btnDeleteRate");
    btnEditRate = rateButton(tsRate, buttons, "btnEditRate");
    btnCopyRate = rateButton(tsRate, buttons, "btnCopyRate");
    buttons->addStretch(1);
    page->addLayout(buttons);
    grdRate = new morvane::grid::DataGrid(tsRate);
    grdRate->setObjectName(u"grdRate"_s);
    grdRate->setKeyField(u"id"_s);
    grdRate->setRegistryPath(u"\\Software\\Morvane\\CRM\\dictCurrency\\grdRate"_s);
    page->addWidget(grdRate, 1);
    pcDetail->addTab(tsRate, QString());
    // Between the list and the button bar.
    static_cast<QVBoxLayout *>(pnlMain->layout())->insertWidget(2, pcDetail);

    // The rate whose period holds today is drawn bold navy, comparing days only.
    grdRate->setCellStyleHook(
        FormattedColumns({{u"Rate"_s, 4}, {u"CurCount"_s, 0}}, [this](const morvane::grid::CellDrawInfo &cell,
                                                                      morvane::grid::CellStyle &style) {
            // The stripe colour goes in first, so that the bold navy below has the last word.
            GetGridStripeColor(cell, style);
            const QVariant begin = CellRowValue(cell, u"DateBegin"_s);
            const QVariant end = CellRowValue(cell, u"DateEnd"_s);
            const QDate today = Today();
            // Both end days count: a rate from 1 to 31 March is still marked on the 31st. A row
            // that lacks either date is not marked.
            if (!begin.isNull() && !end.isNull() && begin.toDate() <= today && today <= end.toDate()) {
                style.font.setBold(true);
                style.textColor = kNavy;
            }
        }));

    connect(btnNewRate, &QAbstractButton::clicked, this, &TdictCurrency::AddRate);
    connect(btnEditRate, &QAbstractButton::clicked, this, &TdictCurrency::EditRate);
    connect(btnCopyRate, &QAbstractButton::clicked, this, &TdictCurrency::CopyRate);
    connect(btnDeleteRate, &QAbstractButton::clicked, this, &TdictCurrency::DeleteRate);
    connect(grdRate, &morvane::grid::GridControl::nodeDoubleClicked, this, [this] {
        // The button's state already tells whether there is a row and whether it may be changed,
        // so a double click obeys the same rule.
        if (btnEditRate->isEnabled())
            EditRate();
    });
    // Connected after addTab, which emits currentChanged for the first page; LoadRates must not
    // run while the window is half built.
    connect(pcDetail, &QTabWidget::currentChanged, this, &TdictCurrency::LoadRates);
    connect(dsMain, &morvane::db::DataSource::scrolled, this, &TdictCurrency::LoadRates);
    connect(dsMain, &morvane::db::DataSource::dataSetChanged, this, &TdictCurrency::LoadRates);

    // The grid binds to the data set itself; dsRate is used here for its signals, which keep the
    // rate buttons in step.
    dsRate = new morvane::db::DataSource(this);
    connect(dsRate, &morvane::db::DataSource::dataSetChanged, this, &TdictCurrency::UpdateButtons);
    connect(dsRate, &morvane::db::DataSource::stateChanged, this, &TdictCurrency::UpdateButtons);
    connect(dsRate, &morvane::db::DataSource::rowRemoved, this, &TdictCurrency::UpdateButtons);
    Retranslate();

    AddPrompt = msg(u"msgAddCurrency"_s);
    EditPrompt = msg(u"msgEditCurrency"_s);
    CopyPrompt = msg(u"msgCopyCurrency"_s);
    DeletePrompt = msg(u"msgDelCurrency"_s);
    auto *currencyDialog = new TfrmCurrencyEdit(this);
    currencyDialog->dsMainEdit->setDataSet(dmSales->cdCurrency);
    EditDialog = currencyDialog;
    dmSales->cdCurrency->field(u"id"_s).setVisible(false);
    for (const char *hidden : {"id", "Currency_id"})
        dmSales->cdCurrencyRate->field(QString::fromLatin1(hidden)).setVisible(false);
    grdRate->setDataSet(dmSales->cdCurrencyRate);
    dsRate->setDataSet(dmSales->cdCurrencyRate);
    grdRate->restoreLayout();
    // The list may be open already through another window; it is then used as it stands.
    if (!dmSales->cdCurrency->isActive())
        dmSales->Open(*dmSales->cdCurrency);
    // Bound late, because from here on the signals connected above can call LoadRates, which needs
    // the buttons and the rate page.
    dsMain->setDataSet(dmSales->cdCurrency);
    LoadRates();
}

void TdictCurrency::Retranslate()
{
    TdictTemplate::Retranslate();
    setWindowTitle(msg(u"Currency"_s));
    lblTitle->setText(msg(u"Currency"_s));
    Label3->setText(msg(u"dictCurrencyDecription"_s));
    // Until the rate page is built there is no tab or button to name, so only the title texts are
    // set.
    if (!btnNewRate)
        return;
    pcDetail->setTabText(0, msg(u"Rate"_s));
    btnNewRate->setText(msg(u"Add..."_s));
    btnDeleteRate->setText(msg(u"Delete..."_s));
    btnEditRate->setText(msg(u"Edit..."_s));
    btnCopyRate->setText(msg(u"Copy..."_s));
}

void TdictCurrency::FormShow()
{
    // The sale and product dialogs may have bound the list elsewhere meanwhile.
    dsMain->setDataSet(dmSales->cdCurrency);
    // The base runs with the list already bound, and the rates are queried afterwards for the row
    // that is current then.
    TdictTemplate::FormShow();
    LoadRates();
}

void TdictCurrency::FormClose()
{
    TdictTemplate::FormClose();
    // Counterpart of restoreLayout in the constructor, under the grid's registry path.
    grdRate->storeLayout();
}

// The dialog is a child of this window and bound once to the rate data set, so the reference holds
// as long as the window does.
TfrmCurrencyRateEdit &TdictCurrency::RateDialog()
{
    if (!m_rateDialog) {
        m_rateDialog = new TfrmCurrencyRateEdit(this);
        m_rateDialog->dsMainEdit->setDataSet(dmSales->cdCurrencyRate);
    }
    return *m_rateDialog;
}

void TdictCurrency::LoadRates()
{
    if (!btnNewRate)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs on every way out, the early returns below included, so the wait cursor cannot stay
    // behind and the buttons match the list as it was left.
    struct Restore
    {
        TdictCurrency *window;
        ~Restore()
        {
            window->UpdateButtons();
            QApplication::restoreOverrideCursor();
        }
    } restore{this};
    const DataSet *currencies = dmSales->cdCurrency;
    // A closed or empty currency list gives 0, which below means that no rates are opened.
    const qint64 id =
        currencies->isActive() && !currencies->isEmpty() ? currencies->field(u"id"_s).asInteger() : 0;
    if (pcDetail->currentWidget() != tsRate)
        return;
    DataSet &rates = *dmSales->cdCurrencyRate;
    if (rates.isActive() && (rates.state() == morvane::db::DataSetState::Edit ||
                             rates.state() == morvane::db::DataSetState::Insert))
        return; // a rate being edited keeps its list
    rates.disableControls();
    // Declared after restore and so destroyed before it: the controls are switched on again first,
    // then UpdateButtons runs.
    struct Enable
    {
        DataSet &rates;
        ~Enable() { rates.enableControls(); }
    } enable{rates};
    // Closed for id 0 too, otherwise the rates of the previous currency would stay on show when
    // there is no current one.
    rates.close();
    if (id > 0) {
        rates.setParam(u"Currency_id"_s, id);
        dmSales->Open(rates);
    }
}

void TdictCurrency::UpdateButtons()
{
    TdictTemplate::UpdateButtons();
    if (!btnNewRate)
        return;
    const DataSet *rates = dmSales ? dmSales->cdCurrencyRate : nullptr;
    // Adding needs an open rate list and a window that is not read-only; the other three commands
    // also need a row. As canAdd implies that rates is not null, isEmpty below is not reached
    // without a data set.
    const bool canAdd = rates && rates->isActive() && !ReadOnly();
    btnNewRate->setEnabled(canAdd);
    const bool canDelete = canAdd && !rates->isEmpty();
    btnDeleteRate->setEnabled(canDelete);
    btnEditRate->setEnabled(canDelete);
    btnCopyRate->setEnabled(canDelete);
}

void TdictCurrency::AddRate()
{
    // Fetched before the append, so on first use the dialog is bound before the new row exists.
    TfrmCurrencyRateEdit &dialog = RateDialog();
    dmSales->cdCurrencyRate->append();
    EditGridRecord(
        &dialog, msg(u"Add rate"_s), grdRate, [this] { UpdateButtons(); }, false);
}

void TdictCurrency::EditRate()
{
    EditGridRecord(
        &RateDialog(), msg(u"Edit rate"_s), grdRate, [this] { UpdateButtons(); }, false);
}

void TdictCurrency::CopyRate()
{
    CopyGridRecord(
        &RateDialog(), msg(u"Copy rate"_s), grdRate, [this] { UpdateButtons(); }, false, false);
}

void TdictCurrency::DeleteRate()
{
    DeleteGridRecords(grdRate, msg(u"Are you sure you want to delete rate?"_s));
    // DeleteGridRecords takes no callback, unlike the edit and copy helpers, so the buttons are
    // refreshed here.
    UpdateButtons();
}
