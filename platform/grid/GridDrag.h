#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>

class QMimeData;

namespace morvane::grid {

class GridView;

// What a drag between grids carries: the key values of the dragged rows. Rows of a data grid
// and a node of a tree list travel under different formats, so a tree tells a node move
// from rows dropped onto it.
inline const QString kGridRowsMimeType = QStringLiteral("application/x-morvane-grid-rows");
inline const QString kTreeNodeMimeType = QStringLiteral("application/x-morvane-tree-node");

QMimeData *keysMimeData(const QString &format, const QVariantList &keys);
QVariantList keysFromMimeData(const QMimeData &data, const QString &format);

// A drag of rows or a node from one grid onto another grid of the program. It runs inside the
// program, so it behaves alike on every windowing platform (the offscreen one has no drag of
// its own): while the button is held the pointer's moves are offered to the grid under it,
// which marks the node that would take the data; letting go there drops, anywhere else or on
// Escape the drag ends without a drop. exec returns when the drag is over.
class GridDragSession : public QObject
{
    Q_OBJECT
public:
    GridDragSession(GridView *source, std::unique_ptr<QMimeData> data);
    ~GridDragSession() override;

    // True when the data was dropped and taken.
    bool exec();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GridView *viewAt(const QPoint &globalPos) const;
    void moveTo(const QPoint &globalPos);
    void finish(bool drop, const QPoint &globalPos);
    void stop();

    QPointer<GridView> m_source;
    QPointer<GridView> m_target;
    std::unique_ptr<QMimeData> m_data;
    QEventLoop m_loop;
    bool m_accepted = false;
    bool m_dropped = false;
    bool m_running = false; // the filter and the cursor are set
};

} // namespace morvane::grid
