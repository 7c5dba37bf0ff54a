/*
 * Puts a grouping model between a dataset and a tree view, and adds a group panel, a summary
 * footer, a header menu, export and printing around them. Grouping and summaries are kept in
 * members and also passed to the model when there is one, so they can be set before a dataset is
 * attached. Changes to the grouping go through one method that refreshes the panel. Around a model
 * reset the open groups are remembered by value and expanded again. Export and printing take the
 * row order from the model and the columns from the header, so they follow what is on screen.
 */
#include "DataGrid.h"

#include "CellText.h"
#include "ColumnChooser.h"
#include "DataSetModel.h"
#include "GridDrag.h"
#include "GridPrint.h"
#include "GridTexts.h"
#include "GridView.h"
#include "GroupPanel.h"
#include "GroupingModel.h"
#include "SummaryFooter.h"

#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace morvane::grid {

DataGrid::DataGrid(QWidget *parent)
    : GridControl(parent), m_groupPanel(new GroupPanel(this)),
      m_footer(new SummaryFooter(
          view(), [this](int column) { return footerText(fieldNameOfColumn(column)); }, this))
{
    // The cast relies on the base class using a QVBoxLayout. The panel goes above what is already
    // there and the footer below it.
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(0, m_groupPanel);
    box->addWidget(m_footer);
    m_footer->hide();
    QHeaderView *header = view()->header();
    header->setSectionsMovable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder); // the dataset's own order until the user sorts
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &DataGrid::showHeaderMenu);
    // Enabling sorting makes the view sort at once by the header's current indicator, so the
    // indicator has to be cleared before this call.
    view()->setSortingEnabled(true);
    connect(m_groupPanel, &GroupPanel::ungroupRequested, this, &DataGrid::ungroup);
    // Mouse events of a header arrive at its viewport, so a filter on the header itself would not
    // see them.
    header->viewport()->installEventFilter(this);
    m_groupPanel->setHint(gridTexts().groupPanelHint);
    connect(&GridTextsNotifier::instance(), &GridTextsNotifier::changed, this, [this] {
        m_groupPanel->setHint(gridTexts().groupPanelHint);
        // After the rest of the program has taken the new language: the caption's source and the
        // columns' labels may change after the texts do.
        if (m_columnChooser)
            QTimer::singleShot(0, m_columnChooser, [this] {
                m_columnChooser->setWindowTitle(m_chooserCaption ? m_chooserCaption() : gridTexts().columns);
                m_columnChooser->reload();
            });
        groupsChanged();
    });
}

QAbstractItemModel *DataGrid::createViewModel(db::DataSetModel *source)
{
    // A new model starts with the settings held in the members, whether they were made before a
    // dataset existed or while an earlier model was in use. The footer repaints on a reset or
    // changed data, since either can alter its totals.
    m_model = new GroupingModel(source, this);
    m_model->setGroupFields(m_pendingGroups);
    m_model->setGroupSummaries(m_summaries, m_summarySeparator);
    m_model->setGroupSummariesVisible(m_footerVisible);
    connect(m_model, &QAbstractItemModel::modelReset, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::dataChanged, m_footer, qOverload<>(&QWidget::update));
    return m_model;
}

namespace {

// A group row's place by the values of its groups, outermost first, as equal groups compare.
QString groupPath(const QModelIndex &group)
{
    // For text values, the group "Berlin" inside "Germany" gives "germany" and "berlin" joined by
    // U+001F. A control character is used because it hardly occurs in cell text, so a separator is
    // not mistaken for part of a value.
    QStringList values;
    for (QModelIndex i = group; i.isValid(); i = i.parent())
        values.prepend(cellText(i.data(GroupingModel::GroupValueRole)).toLower());
    return values.join(QChar(0x1F));
}

} // namespace

// Walks the group rows from the root, which the invalid index stands for, using a stack instead of
// recursion. Only open groups are searched further, so a group left open inside a closed one is
// not remembered.
QSet<QString> DataGrid::openGroups() const
{
    QSet<QString> open;
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            const QModelIndex child = m_model->index(r, 0, parent);
            if (m_model->isGroupRow(child) && view()->isExpanded(child)) {
                open.insert(groupPath(child));
                pending.push_back(child);
            }
        }
    }
    return open;
}

// Repeats the walk of openGroups on the rebuilt rows and expands the groups whose path was
// remembered. Paths are compared because a reset invalidates model indexes. A group whose value
// has gone is simply not found, and its subgroups are not visited.
void DataGrid::reopenGroups()
{
    if (m_openGroups.isEmpty())
        return;
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            const QModelIndex child = m_model->index(r, 0, parent);
            if (m_model->isGroupRow(child) && m_openGroups.contains(groupPath(child))) {
                view()->expand(child);
                pending.push_back(child);
            }
        }
    }
    // The snapshot serves one reset; the next one takes its own before the rows change.
    m_openGroups.clear();
}

void DataGrid::viewModelChanged()
{
    // A rebuild (a posted edit, an insert...) keeps the groups the user had open; connected
    // after the view, which collapses everything on a reset.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_openGroups = openGroups(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { reopenGroups(); });
    const QHeaderView *header = view()->header();
    // The header may already show a sort the new model has not been given, so its column and order
    // are passed on.
    m_model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    groupsChanged();
}

int DataGrid::sourceRowOf(const QModelIndex &index) const
{
    return m_model ? m_model->sourceRow(index) : -1;
}

QModelIndex DataGrid::indexOfSourceRow(int row, int column) const
{
    return m_model ? m_model->indexOfSourceRow(row, column) : QModelIndex();
}

int DataGrid::rowCount() const
{
    return dataModel() ? dataModel()->rowCount() : 0;
}

std::vector<int> DataGrid::sourceRowsUnder(const QModelIndex &node) const
{
    return m_model ? m_model->sourceRowsUnder(node) : std::vector<int>();
}

// Follows the first child down from a group row until it reaches something that is not a group. If
// a group holds a subgroup whose first row is dataset row 7, the result is 7.
int DataGrid::firstSourceRowUnder(const QModelIndex &node) const
{
    if (!m_model || !node.isValid())
        return -1;
    // Children hang under column 0, so a node from another column is moved there before going
    // down.
    QModelIndex n = node.siblingAtColumn(0);
    while (n.isValid() && m_model->isGroupRow(n))
        n = m_model->index(0, 0, n);
    return m_model->sourceRow(n);
}

void DataGrid::setGroupPanelVisible(bool on)
{
    m_groupPanel->setVisible(on);
}

bool DataGrid::groupPanelVisible() const
{
    // isHidden reports the panel's own setting; isVisible would also be false while the grid's
    // window is not shown.
    return !m_groupPanel->isHidden();
}

void DataGrid::setGroupPanelHint(const QString &text)
{
    m_groupPanel->setHint(text);
}

QStringList DataGrid::groupFields() const
{
    return m_model ? m_model->groupFields() : m_pendingGroups;
}

void DataGrid::setGroupFields(const QStringList &fields)
{
    // Kept even when a model exists, so that a model created later starts with the same grouping.
    m_pendingGroups = fields;
    if (m_model)
        m_model->setGroupFields(fields);
    groupsChanged();
}

void DataGrid::groupBy(const QString &field, int position)
{
    QStringList fields = groupFields();
    // A field already grouped by, in whatever letter case, keeps its present level; asking for it
    // at another position does not move it.
    if (field.isEmpty() || fields.contains(field, Qt::CaseInsensitive))
        return;
    // With groups A and B, position 1 gives A, C, B; a position of 5 is past the end and appends
    // C.
    fields.insert(position < 0 || position > fields.size() ? fields.size() : position, field);
    setGroupFields(fields);
}

void DataGrid::ungroup(const QString &field)
{
    QStringList fields = groupFields();
    fields.removeIf([&](const QString &f) { return f.compare(field, Qt::CaseInsensitive) == 0; });
    setGroupFields(fields);
}

// Brings the panel, the expanders and the current row in line with the grouping. The panel is
// filled from the columns the model groups by, not from the names that were requested, so without
// a model it is empty even if groups are pending. Captions are read again on each call, which is
// why a language change also comes through here.
void DataGrid::groupsChanged()
{
    QStringList fields, captions;
    if (m_model) {
        for (int column : m_model->groupColumns()) {
            fields << fieldNameOfColumn(column);
            captions << m_model->headerData(column, Qt::Horizontal).toString();
        }
    }
    m_groupPanel->setGroups(fields, captions);
    view()->setRootIsDecorated(!fields.isEmpty()); // a flat list needs no room for expanders
    syncCurrentFromDataSet();
}

void DataGrid::expandAll()
{
    view()->expandAll();
}

// Expands each node to its data rows and reads the key field from the dataset. Without a dataset
// or a key field the list is empty.
QVariantList DataGrid::keysOfNodes(const QModelIndexList &nodes) const
{
    QVariantList keys;
    const db::DataSet *ds = dataSet();
    const db::Field *key = ds ? ds->findField(keyField()) : nullptr;
    if (!key)
        return keys;
    // Holds dataset rows, not key values. If a group with rows 3 and 5 is selected together with
    // row 5 itself, row 5 is taken once.
    QSet<int> seen;
    for (const QModelIndex &node : nodes) {
        for (int row : sourceRowsUnder(node.siblingAtColumn(0))) {
            if (seen.contains(row))
                continue;
            seen.insert(row);
            const QVariant value = ds->valueAt(row, key->index());
            if (!value.isNull())
                keys << value;
        }
    }
    return keys;
}

void DataGrid::setRowDragEnabled(bool on)
{
    if (on)
        gridView()->setDragData([this]() -> QMimeData * {
            // Keys are collected when the view calls this function, so they match the selection of
            // that moment. With no keys it returns null in place of mime data.
            const QVariantList keys = keysOfNodes(selectedNodes());
            return keys.isEmpty() ? nullptr : keysMimeData(kGridRowsMimeType, keys);
        });
    else
        gridView()->setDragData({});
}

void DataGrid::sortBy(const QString &field, Qt::SortOrder order)
{
    const int column = columnOfField(field);
    view()->header()->setSortIndicator(column, order); // the view passes it to the model
    // A negative column means the field has no column here: the header loses its sort arrow and
    // the model is told directly to sort by none.
    if (m_model && column < 0)
        m_model->sort(-1, order);
}

void DataGrid::setSummaries(const QList<SummaryItem> &items)
{
    m_summaries = items;
    if (m_model)
        m_model->setGroupSummaries(items, m_summarySeparator);
    m_footer->update();
}

void DataGrid::setSummarySeparator(const QString &separator)
{
    m_summarySeparator = separator;
    // The model receives the items and the separator in one call, so a new separator means passing
    // the same items again.
    setSummaries(m_summaries);
}

void DataGrid::setSummaryFooterVisible(bool on)
{
    // The header menu, export and printing go by this flag rather than by the widget, which
    // reports itself as not visible while its window is not shown.
    m_footerVisible = on;
    m_footer->setVisible(on);
    if (m_model)
        m_model->setGroupSummariesVisible(on);
}

// Works the summary out anew on each call, over the data rows in the model's order; nothing is
// cached here. Without a dataset, a model or a field the text is empty.
QString DataGrid::footerText(const QString &field) const
{
    if (!dataSet() || field.isEmpty() || !m_model)
        return {};
    return summaryText(*dataSet(), m_summaries, field, m_model->sourceRowsInOrder(), m_summarySeparator);
}

void DataGrid::setAutoSearch(bool on)
{
    gridView()->setAutoSearch(on);
}

bool DataGrid::autoSearch() const
{
    return gridView()->autoSearch();
}

void DataGrid::setColumnVisible(const QString &field, bool visible)
{
    const int column = columnOfField(field);
    if (column >= 0)
        view()->header()->setSectionHidden(column, !visible);
}

bool DataGrid::columnVisible(const QString &field) const
{
    const int column = columnOfField(field);
    // A field without a column counts as not visible.
    return column >= 0 && !view()->header()->isSectionHidden(column);
}

void DataGrid::showColumnCustomization(std::function<QString()> caption)
{
    // Created once and owned by the grid, then reused each time the window is opened.
    if (!m_columnChooser)
        m_columnChooser = new ColumnChooser(view(), this);
    // The function is kept rather than its result, so the title can be asked for again in a new
    // language.
    m_chooserCaption = std::move(caption);
    m_columnChooser->setWindowTitle(m_chooserCaption ? m_chooserCaption() : gridTexts().columns);
    // Columns may have been hidden or moved since the window was last open.
    m_columnChooser->reload();
    m_columnChooser->show();
    m_columnChooser->raise();
}

void DataGrid::showHeaderMenu(const QPoint &pos)
{
    QMenu menu(this);
    // Beside the last column logicalIndexAt gives -1, which leaves only the commands that concern
    // the whole grid.
    fillHeaderMenu(menu, view()->header()->logicalIndexAt(pos));
    if (!menu.isEmpty())
        menu.exec(view()->header()->mapToGlobal(pos));
}

// An empty field name means there is no column, and the commands for a single column are left out.
// Actions run after this call has returned, so their functions capture the field, column and
// header pointer by value. The align and summary helpers run only during the call and may capture
// by reference.
void DataGrid::fillHeaderMenu(QMenu &menu, int column)
{
    const GridTexts &texts = gridTexts();
    const QString field = fieldNameOfColumn(column);
    QHeaderView *header = view()->header();
    if (!field.isEmpty()) {
        menu.addAction(texts.sortAscending, this, [this, field] { sortBy(field, Qt::AscendingOrder); });
        menu.addAction(texts.sortDescending, this, [this, field] { sortBy(field, Qt::DescendingOrder); });
        menu.addSeparator();
        menu.addAction(texts.groupByColumn, this, [this, field] { groupBy(field); });
    }
    if (!groupFields().isEmpty())
        menu.addAction(texts.removeGrouping, this, [this] { setGroupFields({}); });
    menu.addSeparator();
    if (!field.isEmpty())
        menu.addAction(texts.hideColumn, this, [this, field] { setColumnVisible(field, false); });
    menu.addAction(texts.selectColumns, this,
                   [this] { showColumnCustomization([] { return gridTexts().columns; }); });
    if (!field.isEmpty()) {
        QMenu *alignment = menu.addMenu(texts.alignment);
        const auto align = [&](const QString &text, Qt::Alignment value) {
            QAction *action =
                alignment->addAction(text, this, [this, field, value] { setColumnAlignment(field, value); });
            action->setCheckable(true);
            action->setChecked(columnAlignment(field) == value);
        };
        align(texts.alignLeft, Qt::AlignLeft);
        align(texts.alignRight, Qt::AlignRight);
        align(texts.alignCenter, Qt::AlignHCenter);
        menu.addSeparator();
        menu.addAction(texts.bestFit, this, [this, column] { view()->resizeColumnToContents(column); });
    }
    menu.addAction(texts.bestFitAll, this, [this, header] {
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c))
                view()->resizeColumnToContents(c);
    });
    if (!field.isEmpty() && m_footerVisible) {
        // The column's footer summary.
        menu.addSeparator();
        // The first summary of the column, used only for the tick marks below. It points into
        // m_summaries and must not be kept, as choosing an action replaces that list.
        const auto current =
            std::find_if(m_summaries.cbegin(), m_summaries.cend(), [&](const SummaryItem &item) {
                return item.fieldName.compare(field, Qt::CaseInsensitive) == 0;
            });
        // Adds one choice, with nullopt standing for no summary. Choosing drops all the column's
        // items before adding the new one. From Sum and Max on "amount" and Count on "id",
        // choosing Min for "amount" leaves Count on "id" and Min on "amount".
        const auto summary = [&](const QString &text, std::optional<SummaryKind> kind) {
            QAction *action = menu.addAction(text, this, [this, field, kind] {
                QList<SummaryItem> items = m_summaries;
                items.removeIf([&](const SummaryItem &item) {
                    return item.fieldName.compare(field, Qt::CaseInsensitive) == 0;
                });
                if (kind)
                    items.append({field, *kind, {}});
                setSummaries(items);
            });
            action->setCheckable(true);
            // No summary is ticked when the column has no item. A kind is ticked when the column's
            // first item has it, and the test against cend must come before current is
            // dereferenced.
            action->setChecked(kind ? current != m_summaries.cend() && current->kind == *kind
                                    : current == m_summaries.cend());
        };
        summary(texts.summaryNone, std::nullopt);
        summary(texts.summarySum, SummaryKind::Sum);
        summary(texts.summaryMin, SummaryKind::Min);
        summary(texts.summaryMax, SummaryKind::Max);
        summary(texts.summaryCount, SummaryKind::Count);
        summary(texts.summaryAverage, SummaryKind::Average);
    }
    menu.addSeparator();
    QAction *autoWidth = menu.addAction(texts.autoWidth, this, [header](bool on) {
        // Applies to all sections at once. Stretch shares out the available width and stops the
        // user from resizing columns; Interactive lets them do so again.
        header->setSectionResizeMode(on ? QHeaderView::Stretch : QHeaderView::Interactive);
    });
    autoWidth->setCheckable(true);
    // The command sets one mode for the whole header, so section 0 is enough to tell its state.
    autoWidth->setChecked(header->count() > 0 && header->sectionResizeMode(0) == QHeaderView::Stretch);
}

// Goes through positions on screen but returns logical indexes, which the dataset model expects.
// With columns shown in the order 2, 0, 1 and column 1 hidden, the result is 2, 0.
std::vector<int> DataGrid::printedColumns() const
{
    const QHeaderView *header = view()->header();
    std::vector<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

// Copies the visible cells into a table that no longer depends on the grid. Group rows are left
// out and their data rows appear in the model's order. Without a dataset only the title is filled.
GridTable DataGrid::table() const
{
    GridTable t;
    t.title = m_printTitle;
    const std::vector<int> columns = printedColumns();
    const db::DataSetModel *source = dataModel();
    if (!source || !m_model)
        return t;
    for (int c : columns) {
        t.headers << source->headerData(c, Qt::Horizontal).toString();
        if (m_footerVisible) {
            const QString field = fieldNameOfColumn(c);
            t.footer << footerText(field);
            // A column without a field still adds an empty value, so that position n in the footer
            // belongs to header n.
            t.footerValues.push_back(
                field.isEmpty() ? QVariant()
                                : summaryValue(*dataSet(), m_summaries, field, m_model->sourceRowsInOrder()));
        }
    }
    const std::vector<int> rows = m_model->sourceRowsInOrder();
    t.rows.reserve(rows.size());
    for (int r : rows) {
        std::vector<QVariant> values;
        values.reserve(columns.size());
        for (int c : columns)
            values.push_back(source->data(source->index(r, c)));
        t.rows.push_back(std::move(values));
    }
    return t;
}

PrintRows DataGrid::printRows() const
{
    PrintRows p;
    p.title = m_printTitle;
    const db::DataSetModel *source = dataModel();
    if (!source || !m_model)
        return p;
    // The lists are shared because the value function outlives this call and may be copied; the
    // copies then use the same lists.
    auto columns = std::make_shared<std::vector<int>>(printedColumns());
    for (int c : *columns) {
        p.headers << source->headerData(c, Qt::Horizontal).toString();
        if (m_footerVisible)
            p.footer << footerText(fieldNameOfColumn(c));
    }
    auto rows = std::make_shared<std::vector<int>>(m_model->sourceRowsInOrder());
    p.count = int(rows->size());
    // Becomes null if the dataset model is destroyed, after which cells read as empty.
    const QPointer<const db::DataSetModel> model(source);
    // Row and column are positions in the printed lists, not in the dataset: if the rows are 4 and
    // 1, row 0 reads dataset row 4. They must lie within the row count and the headers, since the
    // lists are indexed without a check. The row order is fixed when printRows is called, but
    // values are read as they are asked for.
    p.value = [model, rows, columns](int row, int column) {
        if (!model)
            return QVariant();
        return model->data(model->index((*rows)[std::size_t(row)], (*columns)[std::size_t(column)]));
    };
    return p;
}

void DataGrid::exportToExcel(const QString &fileName) const
{
    // The namespace is needed because the member of the same name would otherwise hide the free
    // function.
    grid::exportToExcel(table(), fileName);
}

void DataGrid::exportToHtml(const QString &fileName) const
{
    grid::exportToHtml(table(), fileName);
}

void DataGrid::printPreview()
{
    showPrintPreview(printRows(), m_printFooter, this);
}

} // namespace morvane::grid
