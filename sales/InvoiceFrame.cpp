/*
 * Lists the invoices of a period, shows tabs for the focused one beneath and runs the section's
 * commands on it. The whole frame works on the shared invoice list: ReloadInvoices fills it from
 * the options, and a focus change then sets the write right, refreshes the open tab and updates
 * the buttons, in that order. Adding, editing and copying go through post, which hangs further
 * writes on the save for as long as the dialog runs. After a change to the product lines the
 * invoice's amount may be calculated again.
 */
#include "InvoiceFrame.h"

#include "AddInfoFrame.h"
#include "AdminDataModule.h"
#include "CellStyle.h"
#include "ChapterReportFrame.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DbError.h"
#include "EditTemplate.h"
#include "Error.h"
#include "Field.h"
#include "FileFrame.h"
#include "InvoiceCommands.h"
#include "InvoiceDataModule.h"
#include "ListColumns.h"
#include "ListLayouts.h"
#include "LocalizedDialogs.h"
#include "ModifyDataModule.h"
#include "OptionValues.h"
#include "PeriodPanel.h"
#include "PluginDataModule.h"
#include "PluginInterface.h"
#include "RegistryRoutines.h"
#include "RightsFrame.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "SectionWidgets.h"
#include "ServicePageControlRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Money;
using morvane::grid::DataGrid;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

// The guarded pointer turns null when the frame is destroyed, so InvoiceFrame() never returns a
// dead frame.
QPointer<TfmInvoice> invoiceFrame;

const QString OptionsKey = u"\\Software\\Morvane\\CRM\\Options\\Invoice\\Show"_s;

// The position in this table is the period's index in the combo box. Entry 0 has no text and
// stands for dates that are set freely.
const char *const PeriodKeys[] = {
    "",           "Today",         "Yesterday",  "Tomorrow",  "Last week",    "Current week", "Next week",
    "Last month", "Current month", "Next month", "Last year", "Current year", "Next year"};

// The columns given are the ones shown at first, while the inner fields are present but hidden.
// The names are gathered before the columns are moved away, and the function keeps its own copy of
// them.
TListLayout shownLayout(std::vector<TListColumn> columns, std::vector<QStringView> inner = {})
{
    QStringList shown;
    for (const TListColumn &column : columns)
        shown << column.field;
    return {std::move(columns), std::move(inner),
            [shown](const QString &field) { return shown.contains(field, Qt::CaseInsensitive); }, true};
}

const TListLayout &invoiceLayout()
{
    // Built once at first use. The second text of a column is a message key, so a change of
    // language needs new headings but no new layout.
    static const TListLayout layout = shownLayout({{u"InvoiceNumber", u"InvoiceNumber"},
                                                   {u"InvoiceTypeName", u"Invoice type"},
                                                   {u"InvoiceDate", u"InvoiceDate"},
                                                   {u"Amount", u"Amount", TColumnShow::Money},
                                                   {u"CurrencyName", u"Currency"},
                                                   {u"Description", u"PaymentPurpose"},
                                                   {u"PaymentDate", u"PaymentDate"},
                                                   {u"PaymentAmount", u"PaymentAmount", TColumnShow::Money},
                                                   {u"Debt", u"Debt", TColumnShow::Money},
                                                   {u"SaleName", u"Sale"},
                                                   {u"CompanyName", u"PayerCompany"},
                                                   {u"StateName", u"Status"},
                                                   {u"ManagerName", u"Responsible person"},
                                                   {u"SupplierName", u"Supplier"},
                                                   {u"PaymentTypeName", u"Payment type"},
                                                   {u"MarketingEventName", u"Campaign"},
                                                   {u"ContactName", u"PayerContact"}},
                                                  {u"id", u"IsStart", u"IsFinish", u"Color"});
    return layout;
}

const TListLayout &productLayout()
{
    static const TListLayout layout = [] {
        // The product's name goes before the columns that invoice lines share with other lists.
        std::vector<TListColumn> columns{{u"ProductName", u"ProductName"}};
        const std::vector<TListColumn> lines = InvoiceLineColumns();
        columns.insert(columns.end(), lines.begin(), lines.end());
        return shownLayout(std::move(columns));
    }();
    return layout;
}

// The activity test comes before the emptiness test, so a closed or null list simply counts as
// having no rows.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

// While it lives, an invoice's post also runs these writes in its transaction.
class TInvoiceFollowUp
{
public:
    using Writes = std::function<void(qint64 id, bool inserted)>;
    // The writes set before are kept and put back at the end, so one such object may live inside
    // another as long as they end in reverse order.
    explicit TInvoiceFollowUp(Writes writes)
        : m_previous(std::exchange(dmInvoice->InvoiceFollowUp, std::move(writes)))
    {}
    ~TInvoiceFollowUp() { dmInvoice->InvoiceFollowUp = std::move(m_previous); }
    // A copy would put the earlier writes back a second time, so copying is ruled out.
    TInvoiceFollowUp(const TInvoiceFollowUp &) = delete;
    TInvoiceFollowUp &operator=(const TInvoiceFollowUp &) = delete;

private:
    Writes m_previous;
};

} // namespace

TfmInvoice *InvoiceFrame()
{
    return invoiceFrame;
}

// Everything is built and connected first, then the stored options are read, and m_constructed is
// set last. Until then the base class may already call overridden methods, which have to cope with
// missing widgets.
TfmInvoice::TfmInvoice(QWidget *owner, Clock today)
    : TfmInnerTemplate(owner, u"fmInvoice"_s),
      Today(today ? std::move(today) : Clock([] { return QDate::currentDate(); }))
{
    // With several frames the newest one is the one InvoiceFrame() returns.
    invoiceFrame = this;
    SetGridLayoutKey(RegistryKey() + u"\\grdMain"_s);
    pnlAdditional->hide();
    pnlActions->setRegistryPath(RegistryKey() + u"\\Service"_s);
    pnlActions->setStoreToRegistry(true);
    pnlService = pnlActions;
    auto *service = new QVBoxLayout(sbActions->widget());
    service->setContentsMargins(8, 4, 4, 4);
    lblCalcSaleSum = SideActionLabel(sbActions->widget(), service, u"lblCalcSaleSum"_s);
    lblSetInvoiceNumber = SideActionLabel(sbActions->widget(), service, u"lblSetInvoiceNumber"_s);
    service->addStretch(1);

    pnlDate = SidePanel(spActions, u"pnlDate"_s, RegistryKey() + u"\\Date"_s);
    pnlDate->setOpenHeight(170);
    auto *dates = new QFormLayout(pnlDate->content());
    dates->setContentsMargins(6, 4, 6, 4);
    frbPaymentDate = new QRadioButton(pnlDate->content());
    frbPaymentDate->setObjectName(u"frbPaymentDate"_s);
    frbDate = new QRadioButton(pnlDate->content());
    frbDate->setObjectName(u"frbDate"_s);
    // Payment dates and all open invoices are the choice when the registry holds no other.
    frbPaymentDate->setChecked(true);
    edtFrom = AddPeriodDateBox(pnlDate->content(), u"edtFrom"_s);
    edtTo = AddPeriodDateBox(pnlDate->content(), u"edtTo"_s);
    edtPeriod = new QComboBox(pnlDate->content());
    edtPeriod->setObjectName(u"edtPeriod"_s);
    // The 13 items match PeriodKeys. They start blank, and Retranslate gives a text to items 1 to
    // 12.
    edtPeriod->addItems(QStringList(13, QString()));
    dxShowAllNonComplete = new QCheckBox(pnlDate->content());
    dxShowAllNonComplete->setObjectName(u"dxShowAllNonComplete"_s);
    dxShowAllNonComplete->setChecked(true);
    dates->addRow(frbDate);
    dates->addRow(frbPaymentDate);
    dates->addRow(edtFrom);
    dates->addRow(edtTo);
    dates->addRow(edtPeriod);
    dates->addRow(dxShowAllNonComplete);
    pnlReports = SidePanel(spActions, u"pnlReports"_s, u"\\Software\\Morvane\\CRM\\TaskForm\\Reports"_s);
    pnlReports->setOpenHeight(90);
    spActions->addWidget(pnlDate);
    spActions->addWidget(pnlReports);
    // A failure here costs only the report links; the rest of the section still opens.
    try {
        fmReports = TfmChapterReport::CreateForChapter(
            pnlReports->content(),
            [this] {
                // The old parameters go first, even when no invoice is current, so that a report
                // does not run with the values of an earlier one.
                if (Host.ClearReportParameters)
                    Host.ClearReportParameters();
                if (!Host.SetReportParameter || !HasInvoices())
                    return;
                Host.SetReportParameter(u"InvoiceInSale_id"_s, CurrentId());
                Host.SetReportParameter(u"ClientCompany_id"_s, invoices().field(u"Company_id"_s).value());
                Host.SetReportParameter(u"SuplierCompany_id"_s,
                                        invoices().field(u"SupplierCompany_id"_s).value());
            },
            6);
    } catch (const std::exception &e) {
        qWarning() << "report links not shown:" << e.what();
    }

    // The tabs of the focused invoice under the list.
    auto *split = new QSplitter(Qt::Vertical, tsMain);
    split->setObjectName(u"spDetail"_s);
    // replaceWidget returns the layout item of the widget it took out, and the caller has to
    // delete it. The widget itself lives on and moves into the splitter.
    delete tsMain->layout()->replaceWidget(pnlGridAndButtons, split);
    split->addWidget(pnlGridAndButtons);
    wpDetail = new TWebPanel(split);
    wpDetail->setObjectName(u"wpDetail"_s);
    wpDetail->setRegistryPath(u"\\Software\\Morvane\\CRM\\InvoiceFrame\\Details"_s);
    wpDetail->setStoreToRegistry(true);
    wpDetail->setAlignClient(true);
    split->addWidget(wpDetail);
    split->setSizes({420, 260});
    pcDetail = new TWebPageControl(wpDetail->content());
    pcDetail->setObjectName(u"pcDetail"_s);
    auto *detailLayout = new QVBoxLayout(wpDetail->content());
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(pcDetail);
    tsProduct = AddDetailSheet(pcDetail, u"tsProduct"_s);
    grdProductInInvoice = new DataGrid(tsProduct);
    grdProductInInvoice->setObjectName(u"grdProductInInvoice"_s);
    grdProductInInvoice->setKeyField(u"id"_s);
    grdProductInInvoice->setRegistryPath(RegistryKey() + u"\\grdProductInInvoice"_s);
    grdProductInInvoice->setSummaries({{u"AmountWithTax"_s, morvane::grid::SummaryKind::Sum, u"%1"_s, 2}});
    grdProductInInvoice->setSummaryFooterVisible(true);
    tsProduct->layout()->addWidget(grdProductInInvoice);
    auto *strip = new QWidget(tsProduct);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(4, 4, 4, 4);
    stripLayout->addStretch(1);
    btnAddProduct = AddWebButton(strip, stripLayout, u"btnAddProduct"_s);
    btnDeleteProduct = AddWebButton(strip, stripLayout, u"btnDeleteProduct"_s);
    btnCopyProduct = AddWebButton(strip, stripLayout, u"btnCopyProduct"_s);
    btnEditProduct = AddWebButton(strip, stripLayout, u"btnEditProduct"_s);
    tsProduct->layout()->addWidget(strip);
    tsAccess = AddDetailSheet(pcDetail, u"tsAccess"_s);
    tsProfile = AddDetailSheet(pcDetail, u"tsProfile"_s);
    tsFile = AddDetailSheet(pcDetail, u"tsFile"_s);

    SetMainDataSet(dmInvoice->cdInvoiceInSale);
    // These fields are kept in the grid because the code needs them, such as the ids of the
    // selected rows, but they are of no use to the reader.
    for (const QString &field : {u"id"_s, u"IsStart"_s, u"IsFinish"_s, u"Color"_s})
        grdData->setColumnVisible(field, false);
    grdData->setSummaries({{u"Amount"_s, morvane::grid::SummaryKind::Sum, u"%1"_s, 2, u"(%1)"_s},
                           {u"PaymentAmount"_s, morvane::grid::SummaryKind::Sum, u"%1"_s, 2}});
    grdData->setSummaryFooterVisible(true);
    // The invoice's colour is applied after the stripe, so it has the last word where both set the
    // same property.
    grdData->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        GetInvoiceRowColor(cell, style);
    });

    // The list's popup: the invoice's other records.
    const std::pair<const char *, const char *> goTo[] = {
        {"Go to contact...", "Contact_id"}, {"Go to responsible...", "Responsible_id"},
        {"Go to company...", "Company_id"}, {"Go to supplier company...", "SupplierCompany_id"},
        {"Go to project...", "Sale_id"},    {"Go to marketing event...", "MarketingEvent_id"}};
    for (const auto &[key, field] : goTo) {
        QAction *action = pmGrid->addAction(QString());
        // The object name holds the message key and the data holds the id field. Retranslate reads
        // the first and UpdateButtons the second, so neither may be changed alone.
        action->setObjectName(QString::fromLatin1(key));
        action->setData(QString::fromLatin1(field));
        connect(action, &QAction::triggered, this,
                [this, field = QString::fromLatin1(field)] { morvane::runGuarded([&] { GoTo(field); }); });
        m_goTo << action;
    }
    auto *productMenu = new QMenu(grdProductInInvoice);
    m_goToProduct = productMenu->addAction(QString());
    m_goToProduct->setObjectName(u"Go to product ..."_s);
    connect(m_goToProduct, &QAction::triggered, this, [this] {
        DataSet &lines = *dmInvoice->cdProductInInvoice;
        if (hasRows(&lines) && Host.ShowProduct)
            Host.ShowProduct(lines.field(u"Product_id"_s).value().toLongLong());
    });
    grdProductInInvoice->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdProductInInvoice, &QWidget::customContextMenuRequested, this,
            [this, productMenu](const QPoint &at) {
                // The menu entry's state is renewed just before the menu opens, since the lines
                // may have changed since the last update.
                UpdateButtons();
                productMenu->popup(grdProductInInvoice->mapToGlobal(at));
            });

    // Each command runs inside runGuarded because an exception must not leave a Qt slot.
    const auto command = [this](auto *sender, auto fn) {
        connect(sender, &QAbstractButton::clicked, this,
                [this, fn] { morvane::runGuarded([this, fn] { (this->*fn)(); }); });
    };
    command(lblCalcSaleSum, &TfmInvoice::CalcInvoiceSums);
    command(lblSetInvoiceNumber, &TfmInvoice::GenerateInvoiceNum);
    command(btnAddProduct, &TfmInvoice::AddProduct);
    command(btnCopyProduct, &TfmInvoice::CopyProduct);
    command(btnEditProduct, &TfmInvoice::EditProduct);
    command(btnDeleteProduct, &TfmInvoice::DeleteProducts);
    connect(grdProductInInvoice, &morvane::grid::GridControl::nodeDoubleClicked, this, [this] {
        // A double click follows the button, so it does nothing where editing the line is not
        // allowed.
        if (btnEditProduct->isEnabled())
            morvane::runGuarded([this] { EditProduct(); });
    });
    connect(edtPeriod, &QComboBox::activated, this,
            [this](int index) { morvane::runGuarded([this, index] { SetPeriodIndex(index); }); });
    connect(edtFrom, &QDateEdit::editingFinished, this,
            [this] { morvane::runGuarded([this] { DateChanged(true); }); });
    connect(edtTo, &QDateEdit::editingFinished, this,
            [this] { morvane::runGuarded([this] { DateChanged(false); }); });
    // The two date options exclude each other, so frbPaymentDate toggles whichever of them is
    // chosen. Connecting frbDate as well would reload the list twice.
    for (QAbstractButton *option :
         std::initializer_list<QAbstractButton *>{dxShowAllNonComplete, frbPaymentDate})
        connect(option, &QAbstractButton::toggled, this, [this] {
            // Changes made by the code itself under this guard neither reload the list nor save
            // the options.
            if (m_periodGuard)
                return;
            morvane::runGuarded([this] {
                ReloadInvoices();
                SaveShowOptions();
            });
        });
    connect(pcDetail, &TCustomWebPageControl::OnChange, this,
            [this] { morvane::runGuarded([this] { RefreshDetails(); }); });
    connect(grdData, &morvane::grid::GridControl::focusedRowChanged, this, [this] {
        // The focus also moves while a row is being inserted or edited; rights and details wait
        // until the list is browsing again.
        if (invoices().state() != DataSetState::Browse)
            return;
        UpdateWriteRight();
        morvane::runGuarded([this] { RefreshDetails(); });
    });

    // The plugins' pages are added before the page settings are applied, so they are already there
    // at that point.
    if (dmPlugin)
        dmPlugin->CreatePluginPages(psbInvoice, pcDetail);
    readOptions();
    UsePageControlSettings(pcDetail, u"\\Software\\Morvane\\CRM\\fmInvoice\\Pages"_s);
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    TfmInvoice::Retranslate();
    // From here on Retranslate refreshes the details and UpdateButtons touches this frame's own
    // buttons.
    m_constructed = true;
}

void TfmInvoice::Retranslate()
{
    TfmInnerTemplate::Retranslate();
    lblFrameCaption->setText(msg(u"Invoices"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    tsMain->SetCaption(msg(u"Data"_s));
    AddPrompt = msg(u"msgAddInvoice"_s);
    EditPrompt = msg(u"msgEditInvoice"_s);
    CopyPrompt = msg(u"msgCopyInvoice"_s);
    DeletePrompt = msg(u"msgDelInvoice"_s);
    pnlService->setCaption(msg(u" Service"_s));
    pnlDate->setCaption(msg(u" Data"_s));
    pnlReports->setCaption(msg(u" Reports"_s));
    lblCalcSaleSum->setText(msg(u"CalcInvoiceSums"_s));
    lblSetInvoiceNumber->setText(msg(u"GenerateInvoiceNum"_s));
    frbDate->setText(msg(u"Invoice date from:"_s));
    frbPaymentDate->setText(msg(u"Payment date from:"_s));
    dxShowAllNonComplete->setText(msg(u"All open"_s));
    // Item 0 is left out because its key is empty.
    for (int i = 1; i < 13; ++i)
        edtPeriod->setItemText(i, msg(QString::fromLatin1(PeriodKeys[i])));
    tsProduct->SetCaption(msg(u"dProduct"_s));
    tsAccess->SetCaption(msg(u"dAccess"_s));
    tsProfile->SetCaption(msg(u"dProfile"_s));
    tsFile->SetCaption(msg(u"dFile"_s));
    btnAddProduct->setText(msg(u"Add..."_s));
    btnDeleteProduct->setText(msg(u"Delete..."_s));
    btnCopyProduct->setText(msg(u"Copy..."_s));
    btnEditProduct->setText(msg(u"Edit..."_s));
    for (QAction *action : std::as_const(m_goTo))
        action->setText(msg(action->objectName()));
    m_goToProduct->setText(msg(m_goToProduct->objectName()));
    // The headings are renewed only on a grid that already has its columns; otherwise they come
    // with the first layout.
    if (m_listLaidOut)
        HeadListColumns(*grdData, invoiceLayout());
    if (m_lineColumns.Headed().count(grdProductInInvoice))
        HeadListColumns(*grdProductInInvoice, productLayout());
    // The caption of the details contains translated words, so it has to be built again.
    if (m_constructed)
        RefreshDetails();
}

DataSet &TfmInvoice::invoices() const
{
    return *dmInvoice->cdInvoiceInSale;
}

bool TfmInvoice::HasInvoices() const
{
    return hasRows(&invoices());
}

QVariant TfmInvoice::CurrentId() const
{
    // Without a current invoice the value is invalid and converts to the number 0, which the
    // details treat as no invoice.
    return HasInvoices() ? invoices().field(u"id"_s).value() : QVariant();
}

void TfmInvoice::readOptions()
{
    // The blocked signals keep the restored options from reloading the list, and m_optionsReady
    // keeps half-read values from being saved over the stored ones.
    const QSignalBlocker blockAll(dxShowAllNonComplete), blockPayment(frbPaymentDate);
    m_periodGuard = true;
    m_optionsReady = false;
    // Today stands in both boxes first, so a missing or unreadable setting leaves a usable period.
    edtFrom->setDate(Today());
    edtTo->setDate(Today());
    try {
        morvane::registry::Registry &registry = ProgramRegistry();
        TOpenRegistryKey key(registry, OptionsKey);
        if (registry.valueExists(u"edtFrom"_s))
            edtFrom->setDate(registry.readQDateTime(u"edtFrom"_s).date());
        if (registry.valueExists(u"edtTo"_s))
            edtTo->setDate(registry.readQDateTime(u"edtTo"_s).date());
        // A setting that is absent gives no value, and the check box then keeps its state.
        if (const auto all = ReadSettingBool(registry, u"ShowAllNonComplete"_s))
            dxShowAllNonComplete->setChecked(*all);
        if (const auto payment = ReadSettingBool(registry, u"frbPaymentDate"_s)) {
            frbPaymentDate->setChecked(*payment);
            // The second option is derived from the first, so the two cannot disagree whatever is
            // stored for frbDate.
            frbDate->setChecked(!*payment);
        }
    } catch (const std::exception &e) {
        qWarning() << "invoice options not read:" << e.what();
    }
    m_optionsReady = true;
    m_periodGuard = false;
    // This comes after the catch, so the period matches the dates even when reading failed
    // halfway.
    SyncPeriodWithDates();
}

void TfmInvoice::SaveShowOptions()
{
    if (!m_optionsReady)
        return;
    try {
        morvane::registry::Registry &registry = ProgramRegistry();
        TOpenRegistryKey key(registry, OptionsKey);
        // The keys and the form of the values must match what readOptions reads; the dates are
        // stored as midnight of their day.
        registry.writeBool(u"ShowAllNonComplete"_s, dxShowAllNonComplete->isChecked());
        registry.writeBool(u"frbPaymentDate"_s, frbPaymentDate->isChecked());
        registry.writeBool(u"frbDate"_s, frbDate->isChecked());
        registry.writeDateTime(u"edtFrom"_s, QDateTime(edtFrom->date(), QTime(0, 0)));
        registry.writeDateTime(u"edtTo"_s, QDateTime(edtTo->date(), QTime(0, 0)));
    } catch (const std::exception &e) {
        qWarning() << "invoice options not saved:" << e.what();
    }
}

void TfmInvoice::SyncPeriodWithDates()
{
    // Setting the index from code does not send the activated signal, so this neither reloads the
    // list nor changes the dates.
    edtPeriod->setCurrentIndex(InvoicePeriodIndex(edtFrom->date(), edtTo->date(), Today()));
}

void TfmInvoice::SetPeriodIndex(int index)
{
    // An index without a range, such as freely chosen dates, leaves both date boxes as they are,
    // but the list is still read again.
    if (const auto range = InvoicePeriodRange(index, Today())) {
        m_periodGuard = true;
        edtFrom->setDate(range->first);
        edtTo->setDate(range->second);
        m_periodGuard = false;
    }
    // The combo box already shows the index after a user's choice; a call from code needs this
    // line.
    edtPeriod->setCurrentIndex(index);
    ReloadInvoices();
    SaveShowOptions();
}

void TfmInvoice::DateChanged(bool fromChanged)
{
    // The guard is handed on because the check may adjust the other box, and fromChanged tells it
    // which one the user edited. A refused date leaves the list and the stored options alone.
    if (!AcceptPeriodDates(*edtFrom, *edtTo, m_periodGuard, fromChanged))
        return;
    SyncPeriodWithDates();
    ReloadInvoices();
    SaveShowOptions();
}

void TfmInvoice::ReloadInvoices()
{
    CanWrite = true;
    DataSet &list = invoices();
    list.disableControls();
    // The destructor enables the controls again on every way out, including an exception from the
    // query. The grid would otherwise stay frozen.
    struct Enable
    {
        DataSet &ds;
        ~Enable() { ds.enableControls(); }
    } enable{list};
    list.close();
    // The statement and its parameters must agree. For a user who is not an administrator it is
    // built with a restriction to that user, and only then is Contact_id set below.
    list.setSql(InvoiceListStatement(dmInvoice->InvoiceListBaseSql, frbPaymentDate->isChecked(),
                                     dxShowAllNonComplete->isChecked(), CurrentUserIsAdmin));
    list.clearParams();
    list.setParam(u"StartDate"_s, QDateTime(edtFrom->date(), QTime(0, 0)));
    list.setParam(u"EndDate"_s, QDateTime(edtTo->date(), QTime(0, 0)));
    if (!CurrentUserIsAdmin)
        list.setParam(u"Contact_id"_s, CurrentUserId);
    dmInvoice->Open(list);
    // The columns are laid out once, after the first opening, when the list has its fields. Later
    // reloads keep the user's changes to the grid.
    if (!m_listLaidOut) {
        ShowListColumns(*grdData, invoiceLayout());
        m_listLaidOut = true;
    }
    UpdateButtons();
    // An empty list has no row to move to, and so nothing else brings the details in step.
    if (list.isEmpty()) {
        UpdateWriteRight();
        RefreshDetails();
    }
}

void TfmInvoice::UpdateWriteRight()
{
    // An administrator may write without a query. Another user needs a right above 1 on the
    // current invoice: a right of 1 gives false, a right of 2 gives true. Without an invoice the
    // answer for that user is false.
    CanWrite = CurrentUserIsAdmin;
    if (!CurrentUserIsAdmin && HasInvoices())
        CanWrite = dmAdmin->GetRecordRight(u"xr_admInvoiceInSaleRight"_s, CurrentId(), CurrentUserId) > 1;
}

void TfmInvoice::RefreshDetails()
{
    wpDetail->setCaption(u' ' + msg(u"History:"_s) + u' ');
    DataSet &list = invoices();
    // While a row is being inserted or edited the details stay as they are.
    if (!list.isActive() || list.state() != DataSetState::Browse)
        return;
    // Zero stands for no invoice: the tabs are still refreshed with it, so they do not keep the
    // records of the previous one.
    qint64 id = 0;
    if (HasInvoices()) {
        id = CurrentId().toLongLong();
        wpDetail->setCaption(u' ' + msg(u"History:"_s) + u' ' + msg(u"NUMBERSYMBOL"_s) + u' ' +
                             list.field(u"InvoiceNumber"_s).asString());
    }
    QString selected;
    if (HasInvoices())
        JoinSelectedFieldValues(grdData, u"id"_s, u","_s, QString(), false, selected);
    // When a plugin reports the open page as its own, none of the built-in tabs is refreshed.
    if (dmPlugin && dmPlugin->RefreshPluginPage(psbInvoice, int(id), selected, pcDetail)) {
        UpdateButtons();
        return;
    }
    TWebTabSheet *page = pcDetail->ActivePage();
    const bool editable = id > 0 && CanWrite;
    if (page == tsAccess) {
        // The contents of this tab, the profile and the files are created when the tab is first
        // opened, and are then reused for each invoice. A tab never opened costs nothing.
        if (!fmRights) {
            fmRights = new TfmSubjectRights(tsAccess);
            tsAccess->layout()->addWidget(fmRights);
            fmRights->SetRightsTable(u"xr_admInvoiceInSaleRight"_s);
            fmRights->HostGrid = grdData;
        }
        // The right is set before the subject, so the records are shown with the current invoice's
        // right and not the last one's.
        fmRights->CanEdit = editable;
        fmRights->SetSubject(id);
    } else if (page == tsProfile) {
        if (!fmAddInfo) {
            fmAddInfo = new TfmAddInfo(dmConnection->ADOConnection(), *dmModify, tsProfile);
            tsProfile->layout()->addWidget(fmAddInfo);
            fmAddInfo->SetSubjectTable(u"xr_InvoiceInfo"_s, 6);
        }
        fmAddInfo->CanEdit = editable;
        fmAddInfo->ShowSubject(int(id));
    } else if (page == tsProduct) {
        DataSet &lines = *dmInvoice->cdProductInInvoice;
        lines.disableControls();
        struct Enable
        {
            DataSet &ds;
            ~Enable() { ds.enableControls(); }
        } enable{lines};
        // The lines are closed before anything else. With no invoice they stay closed, and the
        // grid shows none.
        lines.close();
        if (id > 0) {
            lines.setParam(u"Invoice_id"_s, id);
            dmInvoice->Open(lines);
        }
        // The grid is bound once; binding it again at each change of invoice is avoided.
        if (grdProductInInvoice->dataSet() != &lines)
            grdProductInInvoice->setDataSet(&lines);
        m_lineColumns.Show(*grdProductInInvoice, productLayout());
    } else if (page == tsFile) {
        if (!fmFile) {
            fmFile = new TfmFile(dmConnection->ADOConnection(), *dmModify, tsFile);
            tsFile->layout()->addWidget(fmFile);
            fmFile->SetSubjectTable(u"xr_FileInInvoice"_s);
        }
        fmFile->CanEdit = editable;
        fmFile->ShowSubject(id);
    }
    UpdateButtons();
}

void TfmInvoice::UpdateButtons()
{
    TfmInnerTemplate::UpdateButtons();
    // The base class can call this before the detail tabs and their buttons exist.
    if (!m_constructed)
        return;
    const bool rows = HasInvoices();
    // The state of btnNew set by the base class counts here too, so deleting needs that, the right
    // to write and a current invoice.
    btnDelete->setEnabled(btnNew->isEnabled() && CanWrite && rows);
    // The commands that change the invoice or its lines follow the delete button, so they share
    // its conditions.
    const bool writable = btnDelete->isEnabled();
    const bool lines = hasRows(dmInvoice->cdProductInInvoice);
    lblCalcSaleSum->setEnabled(writable);
    lblSetInvoiceNumber->setEnabled(writable);
    btnAddProduct->setEnabled(writable);
    for (TWebStyleButton *button : {btnCopyProduct, btnEditProduct, btnDeleteProduct})
        button->setEnabled(writable && lines);
    m_goToProduct->setEnabled(lines);
    // The rows are tested first, so no field is read from a list that has none. An empty id
    // converts to 0 and disables its entry.
    for (QAction *action : std::as_const(m_goTo))
        action->setEnabled(rows && invoices().field(action->data().toString()).value().toLongLong() > 0);
}

bool TfmInvoice::LocateInvoice(qint64 id)
{
    // On success the list also moves to that invoice, and the callers rely on this.
    return invoices().isActive() && invoices().locate(u"id"_s, id);
}

bool TfmInvoice::ShowInvoice(qint64 id, const QDateTime &from, const QDateTime &to)
{
    if (!invoices().isActive())
        ReloadInvoices();
    if (LocateInvoice(id)) {
        // The invoice may have been current already (one appended here from a sale), so no row
        // change brings its rights, details and buttons.
        afterPost();
        return true;
    }
    QDate first = from.date(), last = to.date();
    // One missing date is enough for both to be taken from the invoice.
    if (!first.isValid() || !last.isValid()) {
        // Asked without dates: the invoice's own dates.
        const auto dates = dmConnection->ADOConnection().query(
            u"SELECT InvoiceDate, PaymentDate FROM xr_InvoiceInSale WHERE id = :id"_s, {{u"id"_s, id}});
        // An unknown invoice leaves the period and the list untouched.
        if (dates.rows.empty())
            return false;
        QDate invoiceDate = dates.rows.front().at(0).toDateTime().date();
        QDate paymentDate = dates.rows.front().at(1).toDateTime().date();
        // An unpaid invoice has only its invoice date, which then serves as both ends.
        if (!paymentDate.isValid())
            paymentDate = invoiceDate;
        // The invoice may be paid before or after its own date, so the ends are put in order.
        // Dated 10 March and paid 2 April, it gives exactly those two days as the range.
        first = std::min(invoiceDate, paymentDate);
        last = std::max(invoiceDate, paymentDate);
    }
    m_periodGuard = true;
    // The period is only ever widened: 1 to 31 March with an end of 2 April becomes 1 March to 2
    // April. The invoices listed before therefore stay within it.
    edtFrom->setDate(std::min(edtFrom->date(), first));
    edtTo->setDate(std::max(edtTo->date(), last));
    m_periodGuard = false;
    SyncPeriodWithDates();
    ReloadInvoices();
    SaveShowOptions();
    // The answer can still be false, since the statement may leave the invoice out for reasons
    // other than its dates, such as the user's rights.
    return LocateInvoice(id);
}

void TfmInvoice::afterPost()
{
    // The right comes first because the details are shown with it. RefreshDetails can return
    // early, so the buttons are updated separately.
    UpdateWriteRight();
    RefreshDetails();
    UpdateButtons();
}

bool TfmInvoice::post(const std::function<bool()> &edit, const std::function<void(qint64, bool)> &more)
{
    // Runs edit with the follow-up writes in place and returns whether the row was posted.
    bool posted = false;
    {
        // The object lives only in this block, so the earlier writes are back before the details
        // are refreshed, also when edit throws.
        const TInvoiceFollowUp writes([this, more](qint64 id, bool inserted) {
            // A new invoice has no id until it is inserted, so the additional values were entered
            // for subject 0. They must get the real id before they are saved in the next step.
            if (inserted && SetAddInfoSubject)
                SetAddInfoSubject(id);
            if (SaveAddInfoValues)
                SaveAddInfoValues();
            if (more)
                more(id, inserted);
        });
        posted = edit();
    }
    if (posted)
        afterPost();
    else
        UpdateButtons();
    return posted;
}

bool TfmInvoice::AddRecord()
{
    // Subject 0 means an invoice that does not exist yet, so the dialog does not start with the
    // values of the one edited before.
    if (SetAddInfoSubject)
        SetAddInfoSubject(0);
    if (!invoices().isActive())
        ReloadInvoices();
    if (!invoices().isActive())
        dmInvoice->Open(invoices());
    // The dialog can have been bound to another list of invoices since, so each command points it
    // at this one.
    if (EditDialog)
        EditDialog->dsMainEdit->setDataSet(&invoices());
    return post([this] { return AddGridRecord(EditDialog, AddPrompt, grdData, [this] { UpdateButtons(); }); },
                {});
}

bool TfmInvoice::EditRecord()
{
    if (!HasInvoices())
        return false;
    if (SetAddInfoSubject)
        SetAddInfoSubject(CurrentId().toLongLong());
    if (EditDialog)
        EditDialog->dsMainEdit->setDataSet(&invoices());
    return post(
        [this] {
            // The last argument is true when the user may not write this invoice; the dialog is
            // opened all the same.
            return EditGridRecord(
                EditDialog, EditPrompt, grdData, [this] { UpdateButtons(); }, !CanWrite);
        },
        {});
}

bool TfmInvoice::CopyRecord()
{
    if (!HasInvoices())
        return false;
    // The id is taken before the copy starts, because the new row then becomes the current one and
    // CurrentId() would no longer give the original.
    const qint64 source = CurrentId().toLongLong();
    if (SetAddInfoSubject)
        SetAddInfoSubject(0);
    if (EditDialog)
        EditDialog->dsMainEdit->setDataSet(&invoices());
    // The copy's lines are written with it: a failure leaves neither.
    return post(
        [this] {
            return CopyGridRecord(
                EditDialog, CopyPrompt, grdData, [this] { UpdateButtons(); }, false, true);
        },
        [source](qint64 id, bool inserted) {
            // Only a real insert gets lines, so a later post of the same row cannot add them
            // twice.
            if (inserted)
                CopyInvoiceLines(dmConnection->ADOConnection(), source, id);
        });
}

bool TfmInvoice::DeleteRecord()
{
    // The button's state holds the conditions for deleting, and testing it here applies them also
    // to a call that does not come from a click.
    if (!btnDelete->isEnabled())
        return false;
    const bool deleted = DeleteGridRecords(grdData, DeletePrompt);
    UpdateButtons();
    return deleted;
}

bool TfmInvoice::editProduct(const QString &caption, int mode)
{
    // The mode is 0 to add a line, 1 to copy one and any other value to edit. Without a dialog or
    // a current invoice nothing happens.
    TfrmEditTemplate *dialog = ProductDialog ? ProductDialog() : nullptr;
    if (!dialog || !HasInvoices())
        return false;
    DataSet &lines = *dmInvoice->cdProductInInvoice;
    // The lines are opened by the product tab; a call before that tab was shown has to open them
    // for the current invoice itself.
    if (!lines.isActive()) {
        lines.setParam(u"Invoice_id"_s, CurrentId());
        dmInvoice->Open(lines);
        grdProductInInvoice->setDataSet(&lines);
    }
    dialog->dsMainEdit->setDataSet(&lines);
    bool posted = false;
    if (mode == 0)
        posted = AddGridRecord(dialog, caption, grdProductInInvoice, [this] { UpdateButtons(); });
    else if (mode == 1)
        posted = CopyGridRecord(
            dialog, caption, grdProductInInvoice, [this] { UpdateButtons(); }, false, true);
    else
        posted = EditGridRecord(
            dialog, caption, grdProductInInvoice, [this] { UpdateButtons(); }, !CanWrite);
    // The sum is read from the database, so it is calculated only after the line has been posted.
    if (posted)
        autoCalc();
    UpdateButtons();
    return posted;
}

void TfmInvoice::AddProduct()
{
    editProduct(u"Добавить продукт в счёте"_s, 0);
}

void TfmInvoice::CopyProduct()
{
    editProduct(u"Копировать продукт в счёте"_s, 1);
}

void TfmInvoice::EditProduct()
{
    editProduct(u"Редактировать продукт в счёте"_s, 2);
}

void TfmInvoice::DeleteProducts()
{
    DeleteGridRecords(grdProductInInvoice, u"Вы действительно хотите удалить продукт из счёта?"_s);
    // Whatever the answer: the amount follows the lines the database holds.
    autoCalc();
    UpdateButtons();
}

void TfmInvoice::autoCalc()
{
    const auto *options = morvane::core::CurrentOptions();
    // Missing options count as switched off, and the amount then changes only through the service
    // command.
    if (options && options->autoCalcSale)
        CalcInvoiceSums();
}

void TfmInvoice::CalcInvoiceSums()
{
    if (!HasInvoices())
        return;
    // The sum comes from the stored lines and not from the grid, so it does not depend on which
    // tab is open. Without a result the user is told and the amount stays.
    const auto sum = InvoiceLinesSum(dmConnection->ADOConnection(), CurrentId().toLongLong());
    if (!sum) {
        MessageDlgEx(msg(u"msgCantCalcSumsForInvoice"_s), mtWarning, {mbOK}, 0, mbOK);
        UpdateButtons();
        return;
    }
    DataSet &list = invoices();
    list.edit();
    list.field(u"Amount"_s).setValue(sum->toVariant());
    DataSet &currencies = *dmSales->cdCurrency;
    if (!currencies.isActive())
        dmSales->Open(currencies);
    // The default currency is stored together with the new amount; if none is marked, the invoice
    // keeps its own.
    if (currencies.locate(u"IsDefault"_s, 1)) {
        list.field(u"Currency_id"_s).setValue(currencies.field(u"id"_s).value());
        list.field(u"CurrencyName"_s).setValue(currencies.field(u"Name"_s).value());
    }
    try {
        list.post();
    } catch (...) {
        // Without the cancel a failed post would leave the row in edit, and RefreshDetails would
        // refuse to work until it ended.
        list.cancel();
        throw;
    }
    // The amount is already posted here, so a failure while building the message brings only a
    // plainer message. The sum is shown with two decimals in the user's format: 1234.5 reads
    // 1,234.50 in US English.
    try {
        MessageDlgEx(msgFormat(u"msgShowInvoiceInfo"_s, list.field(u"InvoiceNumber"_s).asString(),
                               QLocale().toString(sum->toDouble(), 'f', 2)),
                     mtInformation, {mbOK}, 0, mbOK);
    } catch (const std::exception &) {
        MessageDlgEx(msg(u"msgCantCalcSum"_s), mtInformation, {mbOK}, 0, mbOK);
    }
    UpdateButtons();
}

void TfmInvoice::GenerateInvoiceNum()
{
    MessageDlgEx(msg(u"msgCantUseThisFunctionInMSAccess"_s), mtInformation, {mbOK}, 0, mbOK);
}

void TfmInvoice::GoTo(const QString &field)
{
    if (!HasInvoices() || !Host.ShowRecord)
        return;
    const qint64 id = invoices().field(field).value().toLongLong();
    // An empty field converts to 0 and leads nowhere, so the call is harmless even if the menu
    // entry was still enabled.
    if (id <= 0)
        return;
    // Two fields may lead to the same section, as the payer's contact and the responsible person
    // do. Each field of the popup's table needs an entry here; one without it would be sent to
    // section 0.
    static const QMap<QString, int> sections{
        {u"Contact_id"_s, SectionId::Contacts},  {u"Responsible_id"_s, SectionId::Contacts},
        {u"Company_id"_s, SectionId::Companies}, {u"SupplierCompany_id"_s, SectionId::Companies},
        {u"Sale_id"_s, SectionId::Sales},        {u"MarketingEvent_id"_s, SectionId::Campaigns}};
    Host.ShowRecord(sections.value(field), id);
}
