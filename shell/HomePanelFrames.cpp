/*
 * Fills the home page's panels: four grids on a shared base and one day view of tasks. In the grid
 * base, RefreshData takes the current settings, asks the derived panel for its query and columns,
 * reopens the data set and, on the first run only, sets up the grid and restores the user's
 * layout. Clicks and menu choices go through the m_goTo list to the callbacks in HomeNavigator,
 * which open other sections. The constructors load no data, so a panel stays empty until its first
 * RefreshData.
 */
#include "HomePanelFrames.h"

#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateFormat.h"
#include "Field.h"
#include "GridOptionsForm.h"
#include "Money.h"
#include "RBTimeView.h"
#include "RegistryRoutines.h"
#include "ServiceRoutinesRowColors.h"
#include "ServiceRoutinesTimeView.h"
#include "Translator.h"
#include "WebPanel.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using morvane::db::FieldType;
using morvane::i18n::msg;

namespace {

// The contact's dates, among his detail pages in their designed order.
constexpr int kContactDatesPage = 3;

// A caption shown with a leading space; the key is looked up without it.
QString spaced(const QString &key)
{
    // The space is added after the lookup and both sides are trimmed, so " Tasks" and "Tasks" find
    // the same translation and show exactly one leading space.
    return u' ' + msg(key.trimmed()).trimmed();
}

template <typename W> void translatedTip(W *widget, const QString &key)
{
    morvane::i18n::keepTranslated(widget, key, [widget](const QString &text) { widget->setToolTip(text); });
}

const QString kHomeItemsKey = u"HomePageItems\\"_s;

// Whole days since 30 December 1899, the day zero of the time view's day numbers; 1 January 1900
// gives 2. The click handler in TfmHPSced converts back from the same day zero.
double dayCount(const QDate &date)
{
    return double(QDate(1899, 12, 30).daysTo(date));
}

QString shortDate(const QDate &date)
{
    return QLocale().toString(date, morvane::i18n::shortDateFormat());
}

// An empty std::function throws when called. With this test, a navigator callback that nobody has
// set simply makes the menu item or click do nothing.
template <typename F, typename... Args> void call(const F &f, Args &&...args)
{
    if (f)
        f(std::forward<Args>(args)...);
}

} // namespace

// One instance for all panels, made on first use. The callbacks are looked up at the moment of a
// click, so they may be set after the panels are built.
THomeNavigator &HomeNavigator()
{
    static THomeNavigator navigator;
    return navigator;
}

TfmHPTemplate::TfmHPTemplate(QWidget *parent, const QString &name, const QString &captionKey)
    : QFrame(parent), m_captionKey(captionKey)
{
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    wpMain = new TWebPanel(this);
    wpMain->setObjectName(u"wpMain"_s);
    // The callback ignores the text it is given and asks Caption() instead, which adds the leading
    // space.
    morvane::i18n::keepTranslated(wpMain, m_captionKey,
                                  [this](const QString &) { wpMain->setCaption(Caption()); });
    wpMain->setCanClose(false);
    wpMain->setAlignClient(true);
    layout->addWidget(wpMain);
}

QString TfmHPTemplate::Caption() const
{
    return spaced(m_captionKey);
}

// Empty by default, for panels that have nothing to load.
void TfmHPTemplate::RefreshData() {}

// Columns, BuildQuery and SetUpGrid belong to derived classes that do not exist yet at this point,
// so the constructor calls none of them; the grid gets its data set in the first RefreshData.
TfmHPGridTemplate::TfmHPGridTemplate(QWidget *parent, const QString &name, const QString &captionKey,
                                     morvane::db::Connection &db)
    : TfmHPTemplate(parent, name, captionKey), m_db(db)
{
    auto *layout = new QVBoxLayout(wpMain->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlDataCaption = new QWidget(wpMain->content());
    pnlDataCaption->setObjectName(u"pnlDataCaption"_s);
    auto *strip = new QHBoxLayout(pnlDataCaption);
    strip->setContentsMargins(4, 2, 2, 2);
    lblDataCaption = new QLabel(pnlDataCaption);
    btnParams = new QToolButton(pnlDataCaption);
    btnParams->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    translatedTip(btnParams, u"Display params and export"_s);
    btnParams->setAutoRaise(true);
    btnColumns = new QToolButton(pnlDataCaption);
    btnColumns->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    translatedTip(btnColumns, u"Column customizing"_s);
    btnColumns->setAutoRaise(true);
    strip->addWidget(lblDataCaption, 1);
    strip->addWidget(btnParams);
    strip->addWidget(btnColumns);
    layout->addWidget(pnlDataCaption);
    // The caption strip names its period in words of the interface language.
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, lblDataCaption,
            [this] { lblDataCaption->setText(DataCaption(CurrentHomeSettings())); });

    qrMain = new morvane::db::DataSet(this);
    qrMain->setConnection(&db);
    qrMain->setReadOnly(true);
    grdData = new morvane::grid::DataGrid(wpMain->content());
    grdData->setObjectName(u"grdData"_s);
    // RefreshData also reads this field to find the row again, so a panel's query has to return an
    // id column.
    grdData->setKeyField(u"id"_s);
    // The panel's name is part of the path, giving each panel a stored layout of its own. Renaming
    // a panel would lose the user's layout.
    grdData->setRegistryPath(ProgramRegistryKey + u'\\' + kHomeItemsKey + name);
    // Plain stripes for a start; a derived SetUpGrid can put its own hook in place of this one.
    grdData->setCellStyleHook(GetGridStripeColor);
    grdData->setLevelColorHook([](int level) {
        // Each level is 10 darker: 235 at level 0, 135 at level 10. From level 24 the result would
        // be negative and is held at 0.
        const int c = std::max(0, 235 - 10 * level);
        return QColor(c, c, c);
    });
    layout->addWidget(grdData, 1);

    pmGrid = new QMenu(this);
    grdData->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdData->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Filled anew at each opening, so the texts follow the language and the enabled state
        // follows the current row.
        pmGrid->clear();
        const QStringList items = MenuItems();
        const QList<bool> enabled = MenuItemsEnabled();
        for (int i = 0; i < items.size(); ++i) {
            QAction *action = pmGrid->addAction(items[i]);
            action->setEnabled(enabled[i]);
            // Only the index is captured; RunMenuItem checks it again when the item is chosen.
            connect(action, &QAction::triggered, this, [this, i] { RunMenuItem(i); });
        }
        pmGrid->popup(grdData->view()->viewport()->mapToGlobal(pos));
    });
    connect(grdData->view(), &QTreeView::clicked, this, [this] { RowClicked(); });
    connect(btnColumns, &QToolButton::clicked, this,
            [this] { grdData->showColumnCustomization([] { return msg(u"Column customizing"_s); }); });
    connect(btnParams, &QToolButton::clicked, this, [this] {
        // Set at each click so that the title is in the present language, without the leading
        // space of the panel caption.
        grdData->setPrintTitle(Caption().trimmed());
        ShowGridOptions(grdData);
    });
}

// Stores the layout only if it was restored before. A panel that was never refreshed still has its
// default columns, which would overwrite what the user had arranged. The body runs before Qt
// deletes the child widgets, so the grid and data set still exist here.
TfmHPGridTemplate::~TfmHPGridTemplate()
{
    if (m_layoutRestored && qrMain->isActive())
        grdData->storeLayout();
}

// Can be called any number of times: later calls reload the rows but leave the column order,
// widths and hooks as the user has them now.
void TfmHPGridTemplate::RefreshData()
{
    const THomeSettings settings = CurrentHomeSettings();
    lblDataCaption->setText(DataCaption(settings));
    const THomeQuery query = BuildQuery(settings);
    const bool first = !qrMain->isActive() && !m_layoutRestored;
    // Remembered before close(), since the row is gone afterwards; the end of the method goes back
    // to it.
    const QVariant current =
        qrMain->isActive() && !qrMain->isEmpty() ? qrMain->field(u"id"_s).value() : QVariant();
    qrMain->close();
    qrMain->setSql(query.Sql);
    // Values of the previous query must not remain when the new settings give a query with other
    // parameters.
    qrMain->clearParams();
    for (auto it = query.Params.cbegin(); it != query.Params.cend(); ++it)
        qrMain->setParam(it.key(), it.value());
    if (first) {
        // Date columns come as text from the database; typed, they show as dates.
        for (const auto &[field, key] : Columns())
            if (field.endsWith(u"Date"_s) || field.endsWith(u"DateTime"_s))
                qrMain->addField(field, FieldType::DateTime);
        // Runs before open() because the panels add typed and calculated fields here, and these
        // must be known when the rows are read.
        SetUpGrid();
    }
    qrMain->open();
    // Needs the opened result, as it walks its fields, and comes before the grid first receives
    // the data set, so labels and visibility are already in place.
    applyColumns();
    if (first) {
        grdData->setDataSet(qrMain);
        // The designed column order; a stored layout then puts the user's own in its place.
        QHeaderView *header = grdData->view()->header();
        // The position advances only for columns that exist, so a field absent from the result
        // leaves no gap. With data order b, a, c and designed order a, b, c, the first step moves
        // a from 1 to 0 and the others are then already in place.
        int position = 0;
        for (const auto &[field, key] : Columns()) {
            const int column = grdData->columnOfField(field);
            if (column >= 0)
                header->moveSection(header->visualIndex(column), position++);
        }
        const auto columns = Columns();
        // Fields needed only for colouring rows are in the grid but not meant to be seen. For
        // tasks, color and isFinish are hidden, while StartCounter and EndDateTime are also
        // designed columns and stay.
        for (const QString &field : RowColorFields()) {
            const bool shown = std::any_of(columns.begin(), columns.end(), [&](const auto &c) {
                return c.first.compare(field, Qt::CaseInsensitive) == 0;
            });
            if (!shown)
                grdData->setColumnVisible(field, false);
        }
        // Must follow the designed order and the hiding above, which would otherwise undo what the
        // user had stored.
        grdData->restoreLayout();
        m_layoutRestored = true;
        // The focus was taken before the columns got their order: it goes to the first one shown,
        // or focusing a row later would scroll the grid sideways to where the focus sits now.
        QTreeView *view = grdData->view();
        for (int visual = 0; visual < header->count() && view->currentIndex().isValid(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical)) {
                // NoUpdate moves the focus within its row and leaves the selection as it is.
                view->selectionModel()->setCurrentIndex(view->currentIndex().siblingAtColumn(logical),
                                                        QItemSelectionModel::NoUpdate);
                break;
            }
        }
        view->horizontalScrollBar()->setValue(0);
    }
    // If the row no longer belongs to the result, the cursor stays where opening left it.
    if (current.isValid())
        qrMain->locate(u"id"_s, current);
}

void TfmHPGridTemplate::applyColumns()
{
    const auto columns = Columns();
    for (int i = 0; i < qrMain->fieldCount(); ++i) {
        morvane::db::Field &field = qrMain->fieldAt(i);
        const auto it = std::find_if(columns.begin(), columns.end(), [&](const auto &c) {
            return c.first.compare(field.fieldName(), Qt::CaseInsensitive) == 0;
        });
        // Colour fields remain visible at this level, and RefreshData hides their grid columns
        // instead. Other fields of the query that are not designed columns, such as ids, are
        // hidden here but can still be read by CurrentValue.
        field.setVisible(it != columns.end() ||
                         RowColorFields().contains(field.fieldName(), Qt::CaseInsensitive));
        if (it != columns.end())
            field.setTranslatedLabel(morvane::i18n::translation(it->second));
    }
}

// Gives an invalid value when the query is closed, has no rows or lacks the field, so callers need
// no checks of their own.
QVariant TfmHPGridTemplate::CurrentValue(const QString &field) const
{
    if (!qrMain->isActive() || qrMain->isEmpty())
        return {};
    const morvane::db::Field *f = qrMain->findField(field);
    return f ? f->value() : QVariant();
}

// A null or missing value becomes 0. That is why the callers test for > 0 to learn whether the row
// has such a record.
qint64 TfmHPGridTemplate::CurrentId(const QString &field) const
{
    return CurrentValue(field).toLongLong();
}

// A click on a row does the same as the first menu entry, so the order of m_goTo decides what a
// click opens.
void TfmHPGridTemplate::RowClicked()
{
    if (!m_goTo.empty() && CurrentId(m_goTo[0].idField) > 0)
        m_goTo[0].run();
}

// Same order as m_goTo and MenuItemsEnabled; the three are matched by index.
QStringList TfmHPGridTemplate::MenuItems() const
{
    QStringList items;
    for (const TGoTo &item : m_goTo)
        items << msg(item.key);
    return items;
}

// A task without a company, for example, has Company_id null, read as 0, and its company entry is
// greyed out.
QList<bool> TfmHPGridTemplate::MenuItemsEnabled() const
{
    QList<bool> enabled;
    const bool rows = qrMain->isActive() && !qrMain->isEmpty();
    for (const TGoTo &item : m_goTo)
        enabled << (rows && CurrentId(item.idField) > 0);
    return enabled;
}

// Tests the state again, because the data may have been refreshed while the menu was open. An
// index out of range is ignored.
void TfmHPGridTemplate::RunMenuItem(int index)
{
    if (index >= 0 && index < int(m_goTo.size()) && MenuItemsEnabled().value(index))
        m_goTo[std::size_t(index)].run();
}

// Today's tasks

TfmHPTask::TfmHPTask(QWidget *parent, morvane::db::Connection &db)
    : TfmHPGridTemplate(parent, u"fmHPTask"_s, u"Tasks"_s, db)
{
    // Makes the action for a field holding a contact id. The field name is captured by value since
    // the action runs long after the constructor has returned; the 0 is the detail page to open.
    auto contact = [this](const QString &field) {
        return [this, field] { call(HomeNavigator().ShowContactSection, CurrentId(field), 0); };
    };
    // Each entry has its text key, the id field that must be above 0 for it to be enabled, and its
    // action. The ids are read when the action runs, so they are those of the row current at that
    // time.
    m_goTo = {
        {u"Go to task..."_s, u"id"_s,
         [this] {
             call(HomeNavigator().ShowTaskSection, CurrentId(u"id"_s), CurrentId(u"Manager_ID"_s),
                  CurrentValue(u"StartDateTime"_s).toDateTime(), CurrentValue(u"EndDateTime"_s).toDateTime());
         }},
        {u"Go to creator ..."_s, u"RecordCreator_id"_s, contact(u"RecordCreator_id"_s)},
        {u"Go to responsible..."_s, u"Manager_ID"_s, contact(u"Manager_ID"_s)},
        {u"Go to company..."_s, u"Company_id"_s,
         [this] { call(HomeNavigator().ShowCompanySection, CurrentId(u"Company_id"_s)); }},
        {u"Go to project..."_s, u"Sale_id"_s,
         [this] { call(HomeNavigator().ShowSaleSection, CurrentId(u"Sale_id"_s)); }},
        {u"Go to marketing event..."_s, u"MarketingEvent_id"_s,
         [this] { call(HomeNavigator().ShowCampaignSection, CurrentId(u"MarketingEvent_id"_s)); }},
        {u"Go to process..."_s, u"Process_id"_s,
         [this] { call(HomeNavigator().ShowProcessSection, CurrentId(u"Process_id"_s)); }},
    };
}

// The schedule panel uses the same query builder with true in place of false.
THomeQuery TfmHPTask::BuildQuery(const THomeSettings &settings)
{
    return HomeQueries::Tasks(settings, false);
}

QString TfmHPTask::DataCaption(const THomeSettings &settings) const
{
    return spaced(settings.DueTasks ? u"Today's tasks and overdues tasks"_s : u"Today's tasks"_s);
}

// Pairs of field name and caption key, in the designed order. Names ending in Date or DateTime are
// typed as dates by RefreshData, so a new date column gets its date display from its name alone.
std::vector<std::pair<QString, QString>> TfmHPTask::Columns() const
{
    return {{u"TaskName"_s, u"TaskName"_s},
            {u"StartDateTime"_s, u"Start time"_s},
            {u"EndDateTime"_s, u"End time"_s},
            {u"CompletedDateTime"_s, u"Actual end time"_s},
            {u"DonePercent"_s, u"Complete"_s},
            {u"CreateDate"_s, u"Created at"_s},
            {u"EditDate"_s, u"Edited at"_s},
            {u"StateName"_s, u"State"_s},
            {u"ResultName"_s, u"Result"_s},
            {u"TypeName"_s, u"Type"_s},
            {u"SaleName"_s, u"Sale"_s},
            {u"ProcessName"_s, u"Process"_s},
            {u"ManagerName"_s, u"Responsible person"_s},
            {u"PriorityName"_s, u"Priority"_s},
            {u"StartCounter"_s, u"Counter started at"_s},
            {u"DepartmentName"_s, u"Department"_s},
            {u"RealWork"_s, u"Actual work time"_s}};
}

// GetTaskRowColor is the hook set below. A field named here is kept in the grid even when it is
// not a designed column.
QStringList TfmHPTask::RowColorFields() const
{
    return {u"color"_s, u"isFinish"_s, u"StartCounter"_s, u"EndDateTime"_s};
}

void TfmHPTask::SetUpGrid()
{
    grdData->setCellStyleHook(GetTaskRowColor);
    grdData->setColumnTag(u"EndDateTime"_s, 1);
}

// Outstanding invoices

TfmHPInvoice::TfmHPInvoice(QWidget *parent, morvane::db::Connection &db)
    : TfmHPGridTemplate(parent, u"fmHPInvoice"_s, u"Outstanding invoices"_s, db)
{
    auto contact = [this](const QString &field) {
        return [this, field] { call(HomeNavigator().ShowContactSection, CurrentId(field), 0); };
    };
    // Serves both the customer's and the supplier's company, which differ only in their id field.
    auto company = [this](const QString &field) {
        return [this, field] { call(HomeNavigator().ShowCompanySection, CurrentId(field)); };
    };
    m_goTo = {
        {u"Go to invoice..."_s, u"id"_s,
         [this] {
             // The invoice's own day is passed as both dates of the call, without its time of day.
             const QDate date = CurrentValue(u"InvoiceDate"_s).toDateTime().date();
             call(HomeNavigator().ShowInvoiceSection, CurrentId(u"id"_s), date, date);
         }},
        {u"Go to contact..."_s, u"Contact_id"_s, contact(u"Contact_id"_s)},
        {u"Go to responsible..."_s, u"Responsible_id"_s, contact(u"Responsible_id"_s)},
        {u"Go to company..."_s, u"Company_id"_s, company(u"Company_id"_s)},
        {u"Go to supplier company..."_s, u"SupplierCompany_id"_s, company(u"SupplierCompany_id"_s)},
        {u"Go to project..."_s, u"Sale_id"_s,
         [this] { call(HomeNavigator().ShowSaleSection, CurrentId(u"Sale_id"_s)); }},
        {u"Go to marketing event..."_s, u"MarketingEvent_id"_s,
         [this] { call(HomeNavigator().ShowCampaignSection, CurrentId(u"MarketingEvent_id"_s)); }},
    };
}

THomeQuery TfmHPInvoice::BuildQuery(const THomeSettings &settings)
{
    return HomeQueries::Invoices(settings);
}

// The day comes from HomeQueries::Now, as in the other dated captions, and not directly from the
// system clock.
QString TfmHPInvoice::DataCaption(const THomeSettings &settings) const
{
    return spaced(u"Outstanding invoices on"_s) + u' ' + shortDate(HomeQueries::Now(settings).date());
}

// Debt is not read from the database; SetUpGrid adds it as a calculated field.
std::vector<std::pair<QString, QString>> TfmHPInvoice::Columns() const
{
    return {{u"InvoiceTypeName"_s, u"Invoice type"_s},
            {u"InvoiceDate"_s, u"Invoice date"_s},
            {u"CompanyName"_s, u"Company"_s},
            {u"Amount"_s, u"Amount"_s},
            {u"Description"_s, u"Description"_s},
            {u"PaymentDate"_s, u"Payment date"_s},
            {u"InvoiceNumber"_s, u"Invoice number"_s},
            {u"PaymentAmount"_s, u"Paid amount"_s},
            {u"CurrencyName"_s, u"Currency"_s},
            {u"SaleName"_s, u"Sale"_s},
            {u"StateName"_s, u"State"_s},
            {u"ManagerName"_s, u"Responsible person"_s},
            {u"Debt"_s, u"Debt"_s}};
}

QStringList TfmHPInvoice::RowColorFields() const
{
    return {u"color"_s, u"isFinish"_s, u"PaymentDate"_s};
}

void TfmHPInvoice::SetUpGrid()
{
    qrMain->addField(u"Amount"_s, FieldType::Currency);
    qrMain->addField(u"PaymentAmount"_s, FieldType::Currency);
    qrMain->addField(u"Debt"_s, FieldType::Currency, morvane::db::FieldKind::Calculated);
    // Runs per row. An invoice of 100 with 30 paid shows a debt of 70; with no payment recorded
    // the paid amount is null and the debt is the full 100.
    qrMain->onCalcFields = [](morvane::db::DataSet &ds) {
        const morvane::db::Field &paid = ds.field(u"PaymentAmount"_s);
        const morvane::db::Money amount = morvane::db::Money::fromVariant(ds.field(u"Amount"_s).value());
        ds.field(u"Debt"_s).setValue(
            (paid.isNull() ? amount : amount - morvane::db::Money::fromVariant(paid.value())).toVariant());
    };
    grdData->setCellStyleHook(GetInvoiceRowColor);
    // Only Amount is totalled in the footer; the paid amount and the debt have no sum.
    grdData->setSummaries({{u"Amount"_s, morvane::grid::SummaryKind::Sum, u"%1"_s, 2, u"(%1)"_s}});
    grdData->setSummaryFooterVisible(true);
}

// Contact dates

TfmHPContactDate::TfmHPContactDate(QWidget *parent, morvane::db::Connection &db)
    : TfmHPGridTemplate(parent, u"fmHPContactDate"_s, u"Contact dates"_s, db)
{
    // The sole entry, and so also the action of a click. It opens the contact at his dates page,
    // where the other panels open page 0.
    m_goTo = {{u"Go to contact..."_s, u"Contact_id"_s, [this] {
                   call(HomeNavigator().ShowContactSection, CurrentId(u"Contact_id"_s), kContactDatesPage);
               }}};
}

THomeQuery TfmHPContactDate::BuildQuery(const THomeSettings &settings)
{
    return HomeQueries::ContactDates(settings);
}

QString TfmHPContactDate::DataCaption(const THomeSettings &settings) const
{
    const QDate today = HomeQueries::Now(settings).date();
    // trimmed() applies to the formatted text before the space is put in front, so the space
    // survives. With a DateRange of 7, 1 March gives a period from 1 March to 8 March.
    return u' ' + morvane::i18n::msgFormat(u"Data from %s to %s"_s, shortDate(today),
                                           shortDate(today.addDays(settings.DateRange)))
                      .trimmed();
}

// IsWorkerText stands in for the numeric IsWorker, which the calculation and the colour hook below
// read from the query.
std::vector<std::pair<QString, QString>> TfmHPContactDate::Columns() const
{
    return {{u"ContactDate"_s, u"Date"_s},
            {u"ContactName"_s, u"Contact"_s},
            {u"EventName"_s, u"Event"_s},
            {u"IsWorkerText"_s, u"Is employee"_s}};
}

void TfmHPContactDate::SetUpGrid()
{
    qrMain->addField(u"IsWorkerText"_s, FieldType::String, morvane::db::FieldKind::Calculated);
    qrMain->onCalcFields = [](morvane::db::DataSet &ds) {
        // Any value but 1, null included, reads as No. The word is translated when the row is
        // calculated.
        ds.field(u"IsWorkerText"_s)
            .setValue(msg(ds.field(u"IsWorker"_s).value().toInt() == 1 ? u"Yes"_s : u"No"_s));
    };
    // The stripe comes first and sets the background; then the text of employees' rows is turned
    // dark blue. The test for sourceRow keeps cells without a data row from being looked up.
    grdData->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        const morvane::db::DataSet *ds = cell.grid->dataSet();
        if (ds && cell.sourceRow >= 0 &&
            ds->valueAt(cell.sourceRow, ds->field(u"IsWorker"_s).index()).toInt() == 1)
            style.textColor = QColor(0, 0, 128);
    });
}

// Nearest sales

TfmHPSales::TfmHPSales(QWidget *parent, morvane::db::Connection &db)
    : TfmHPGridTemplate(parent, u"fmHPSales"_s, u"Nearest sales"_s, db)
{
    // The rows are sales, so the row's own id opens the project, unlike the other panels, where it
    // comes from Sale_id.
    m_goTo = {
        {u"Go to project..."_s, u"id"_s,
         [this] { call(HomeNavigator().ShowSaleSection, CurrentId(u"id"_s)); }},
        {u"Go to company..."_s, u"Company_id"_s,
         [this] { call(HomeNavigator().ShowCompanySection, CurrentId(u"Company_id"_s)); }},
        {u"Go to responsible..."_s, u"Responsible_id"_s,
         [this] { call(HomeNavigator().ShowContactSection, CurrentId(u"Responsible_id"_s), 0); }},
    };
}

THomeQuery TfmHPSales::BuildQuery(const THomeSettings &settings)
{
    return HomeQueries::Sales(settings);
}

QString TfmHPSales::DataCaption(const THomeSettings &settings) const
{
    const QDate today = HomeQueries::Now(settings).date();
    // Both ends are worked out from the settings and the same today, so the two cannot fall on
    // different sides of midnight.
    return morvane::i18n::msgFormat(u"Projects from %s to %s"_s,
                                    shortDate(HomeQueries::SaleDate(settings.SaleDateBegin, today)),
                                    shortDate(HomeQueries::SaleDate(settings.SaleDateEnd, today)));
}

std::vector<std::pair<QString, QString>> TfmHPSales::Columns() const
{
    return {{u"SaleName"_s, u"SaleName"_s},
            {u"CompanyName"_s, u"Company"_s},
            {u"Probability"_s, u"Probability"_s},
            {u"StartDate"_s, u"Start date"_s},
            {u"CloseByDate"_s, u"Close date"_s},
            {u"ActualCloseDate"_s, u"Actual finish date"_s},
            {u"Amount"_s, u"Amount"_s},
            {u"CreateDate"_s, u"Created at"_s},
            {u"EditDate"_s, u"Edited at"_s},
            {u"StateName"_s, u"State"_s},
            {u"ManagerName"_s, u"Responsible person"_s},
            {u"SaleTypeName"_s, u"Sale type"_s}};
}

// CloseByDate is also a designed column and stays shown; color and isFinish are hidden after
// loading.
QStringList TfmHPSales::RowColorFields() const
{
    return {u"color"_s, u"isFinish"_s, u"CloseByDate"_s};
}

void TfmHPSales::SetUpGrid()
{
    // Typed before the query opens, so the amount is handled as money.
    qrMain->addField(u"Amount"_s, FieldType::Currency);
    grdData->setCellStyleHook(GetSaleRowColor);
}

// Today's schedule

TfmHPSced::TfmHPSced(QWidget *parent, morvane::db::Connection &db)
    : TfmHPTemplate(parent, u"fmHPSced"_s, u"Todays schedule"_s), m_db(db)
{
    auto *layout = new QVBoxLayout(wpMain->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    cbScale = new QComboBox(wpMain->content());
    cbScale->setObjectName(u"cbScale"_s);
    // The position in this list is what the registry stores and SetTimeViewScale receives.
    // Reordering or inserting choices would change the meaning of stored values and of the default
    // 4, "30 minutes".
    const QStringList scales{u"5 minutes"_s,  u"6 minutes"_s,  u"10 minutes"_s,
                             u"15 minutes"_s, u"30 minutes"_s, u"1 hour"_s};
    morvane::i18n::translatedItems(cbScale, scales);
    // As wide as its longest choice in either language: a switch of language clips none.
    int widest = 0;
    for (const QString &key : scales)
        for (const QString &text : morvane::i18n::translator().texts(key))
            widest = std::max(widest, cbScale->fontMetrics().horizontalAdvance(text));
    QStyleOptionComboBox option;
    option.initFrom(cbScale);
    // Lets the style add its frame and arrow to the text width, which differ between platforms.
    cbScale->setMinimumWidth(cbScale->style()
                                 ->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                    QSize(widest, cbScale->fontMetrics().height()), cbScale)
                                 .width());
    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(4, 2, 2, 2);
    strip->addStretch();
    strip->addWidget(cbScale);
    layout->addLayout(strip);
    twTask = new TRBTimeView(wpMain->content());
    twTask->setObjectName(u"twTask"_s);
    twTask->setMinimumHeight(200);
    layout->addWidget(twTask, 1);
    qrMain = new morvane::db::DataSet(this);
    qrMain->setConnection(&db);
    qrMain->setReadOnly(true);
    // A click beside the items arrives without an item and is ignored.
    twTask->OnItemClick = [this](TRBTimeView *, TRBTimeViewItem *item) {
        if (!item)
            return;
        const auto toDateTime = [](double days) {
            const QDate date = QDate(1899, 12, 30).addDays(qint64(std::floor(days)));
            // The fraction of the day is rounded to whole seconds, since a double seldom holds a
            // time exactly and cutting it off could show 9:59:59 for 10:00. The value 45000.5
            // gives 15 March 2023 and 43200 seconds, which is noon.
            const qint64 msecs = qint64(std::llround((days - std::floor(days)) * 86400.0)) * 1000;
            return morvane::db::wallClock(date).addMSecs(msecs);
        };
        // The tag holds the task's id, by which ItemClicked finds the row.
        ItemClicked(item->Tag(), toDateTime(item->StartTime()), toDateTime(item->EndTime()));
    };
    // Items are drawn here, in their state's colour; the view's own drawing writes them in black.
    twTask->OnDrawItem = [](TRBTimeView *view, QPainter &canvas, TRBTimeViewItem *item, const QRect &rect) {
        DrawTimeViewItem(*view, canvas, *item, rect);
    };
    twTask->CustomDrawOptions |= cdoItems;
    // Connected after the choices are in the box: the first one added becomes current, and the
    // signal would store it over the user's scale. An index of -1 means no choice.
    connect(cbScale, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            SetScale(index);
    });
}

// A value outside 0 to 5, or none at all, gives 4, so the result can be used as an index of the
// box without a check.
int TfmHPSced::StoredScale()
{
    const int index = ReadRegistryInteger(u"HomePage\\Sced"_s, u"Scale"_s, 4);
    return index >= 0 && index <= 5 ? index : 4;
}

// Stores the choice first, so the next RefreshData reads the same scale back.
void TfmHPSced::SetScale(int index)
{
    WriteRegistryInteger(u"HomePage\\Sced"_s, u"Scale"_s, index);
    SetTimeViewScale(*twTask, index);
}

void TfmHPSced::RefreshData()
{
    const THomeSettings settings = CurrentHomeSettings();
    const int scale = StoredScale();
    {
        // Selecting the stored scale would otherwise call SetScale and write the value just read
        // back to the registry.
        const QSignalBlocker block(cbScale);
        cbScale->setCurrentIndex(scale);
    }
    // With the signal blocked the view has to be given its scale here.
    SetTimeViewScale(*twTask, scale);
    const THomeQuery query = HomeQueries::Tasks(settings, true);
    qrMain->close();
    qrMain->setSql(query.Sql);
    qrMain->clearParams();
    for (auto it = query.Params.cbegin(); it != query.Params.cend(); ++it)
        qrMain->setParam(it.key(), it.value());
    qrMain->open();
    const QDate today = HomeQueries::Now(settings).date();
    // The view covers one day, from midnight today to midnight tomorrow, in the day numbers of
    // dayCount.
    FillTimeViewFromTasks(*twTask, *qrMain, dayCount(today), dayCount(today) + 1);
}

// Moves the data set to the clicked task to read its Manager_ID; the times come from the item
// itself. If the task is not in the loaded rows, nothing opens.
void TfmHPSced::ItemClicked(int taskId, const QDateTime &start, const QDateTime &end)
{
    if (!qrMain->isActive() || !qrMain->locate(u"id"_s, taskId))
        return;
    call(HomeNavigator().ShowTaskSection, qint64(taskId), qrMain->field(u"Manager_ID"_s).value().toLongLong(),
         start, end);
}
