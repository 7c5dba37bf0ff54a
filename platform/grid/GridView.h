#pragma once

#include <QTreeView>

#include <functional>

class QMimeData;

namespace morvane::grid {

// The tree view inside a grid: typing jumps to the next row whose text in the current column
// starts with what was typed, while auto search is on. Drags and drops go to the grid that
// owns the view through the two hooks; without them the view neither starts nor takes drops.
// A drag runs inside the program (GridDragSession), so it behaves alike on every platform.
class GridView : public QTreeView
{
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr);

    void setAutoSearch(bool on) { m_autoSearch = on; }
    bool autoSearch() const { return m_autoSearch; }
    void keyboardSearch(const QString &search) override;

    // What a drag of the selected rows carries; null starts no drag.
    using DragData = std::function<QMimeData *()>;
    void setDragData(DragData data);
    // Asked while something is dragged over the node (drop false) and when it is dropped (drop
    // true); source is the view the drag started in, null when it came from elsewhere.
    using DropHandler =
        std::function<bool(const QMimeData &, QObject *source, const QModelIndex &node, bool drop)>;
    void setDropHandler(DropHandler handler);
    // Asks the drop handler about the node at pos (viewport coordinates) and marks the node that
    // would take the data; false, and no mark, when none would.
    bool offerDrop(const QMimeData &data, QObject *source, const QPoint &pos, bool drop);
    void clearDropMark();
    QModelIndex dropMark() const { return m_dropMark; }

    // The colour of the indent band of each level (0 the outermost); unset leaves the base.
    using LevelColor = std::function<QColor(int level)>;
    void setLevelColor(LevelColor color);

signals:
    void focusChanged();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_autoSearch = true;
    DragData m_dragData;
    DropHandler m_dropHandler;
    LevelColor m_levelColor;
    QPersistentModelIndex m_dropMark;
};

} // namespace morvane::grid
