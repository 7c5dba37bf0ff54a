// What a DataGrid's header does beyond the view's own: Shift+click sorts by several columns,
// a header dropped onto the group panel groups by its column.
#include "DataGrid.h"

#include "GroupPanel.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTreeView>

namespace morvane::grid {

namespace {

// A press there resizes the section.
bool onSectionHandle(const QHeaderView &header, int x)
{
    const int section = header.logicalIndexAt(x);
    if (section < 0)
        return false;
    const int left = header.sectionViewportPosition(section);
    const int grip = header.style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, &header);
    return x - left < grip || left + header.sectionSize(section) - x <= grip;
}

} // namespace

void DataGrid::setSortFields(const QList<GroupingModel::SortField> &fields)
{
    // The header's indicator sorts the model by the first field alone; the rest follow.
    sortBy(fields.isEmpty() ? QString() : fields.first().field,
           fields.isEmpty() ? Qt::AscendingOrder : fields.first().order);
    if (m_model)
        m_model->setSortFields(fields);
}

QList<GroupingModel::SortField> DataGrid::sortFields() const
{
    return m_model ? m_model->sortFields() : QList<GroupingModel::SortField>();
}

void DataGrid::addSortField(const QString &field)
{
    if (columnOfField(field) < 0)
        return;
    QList<GroupingModel::SortField> fields = sortFields();
    auto it = std::find_if(fields.begin(), fields.end(), [&](const GroupingModel::SortField &f) {
        return f.field.compare(field, Qt::CaseInsensitive) == 0;
    });
    if (it == fields.end())
        fields.append({field, Qt::AscendingOrder});
    else
        it->order = it->order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    setSortFields(fields);
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->header()->viewport() && !m_replaying &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        return headerMouseEvent(static_cast<QMouseEvent *>(event));
    return GridControl::eventFilter(watched, event);
}

bool DataGrid::headerMouseEvent(QMouseEvent *event)
{
    QHeaderView *header = view()->header();
    if (event->button() != Qt::LeftButton)
        return false;
    const QPoint pos = event->position().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressedSection = onSectionHandle(*header, pos.x()) ? -1 : header->logicalIndexAt(pos);
        m_pressPos = pos;
        m_shiftPress = event->modifiers().testFlag(Qt::ShiftModifier) && m_pressedSection >= 0;
        return m_shiftPress; // the header neither sorts nor moves on a Shift press
    }
    const int pressed = std::exchange(m_pressedSection, -1);
    if (std::exchange(m_shiftPress, false)) {
        if (header->logicalIndexAt(pos) == pressed)
            addSortField(fieldNameOfColumn(pressed));
        return true;
    }
    if (pressed < 0 || !groupPanelVisible())
        return false;
    const QPoint onPanel = m_groupPanel->mapFromGlobal(event->globalPosition().toPoint());
    if (!m_groupPanel->rect().contains(onPanel))
        return false;
    // Dropped on the group panel: the header puts the section back where it was and sorts
    // nothing (a release left of every section is no click), then the column is grouped.
    {
        const QScopedValueRollback replaying(m_replaying, true);
        QMouseEvent back(QEvent::MouseMove, QPointF(m_pressPos), event->globalPosition(), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &back);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, m_pressPos.y()), event->globalPosition(),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &release);
    }
    groupBy(fieldNameOfColumn(pressed), m_groupPanel->insertPositionAt(onPanel));
    return true;
}

} // namespace morvane::grid
