#include "GridDrag.h"

#include "GridView.h"

#include <QApplication>
#include <QDataStream>
#include <QIODevice>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>

namespace morvane::grid {

QMimeData *keysMimeData(const QString &format, const QVariantList &keys)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << keys;
    auto *data = new QMimeData;
    data->setData(format, bytes);
    return data;
}

QVariantList keysFromMimeData(const QMimeData &data, const QString &format)
{
    if (!data.hasFormat(format))
        return {};
    const QByteArray bytes = data.data(format);
    QDataStream in(bytes);
    QVariantList keys;
    in >> keys;
    return in.status() == QDataStream::Ok ? keys : QVariantList();
}

namespace {

// Eats the view's one release that the window still owes it after a drag: the window forgets
// its pressed widget with it, while the view, which would select the row under the pointer,
// never sees it.
class ReleaseEater : public QObject
{
public:
    explicit ReleaseEater(QWidget *port) : QObject(port) { port->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress)
            return false;
        deleteLater();
        return event->type() == QEvent::MouseButtonRelease;
    }
};

} // namespace

GridDragSession::GridDragSession(GridView *source, std::unique_ptr<QMimeData> data)
    : m_source(source), m_data(std::move(data))
{}

GridDragSession::~GridDragSession()
{
    stop();
    if (m_target)
        m_target->clearDropMark();
}

bool GridDragSession::exec()
{
    if (!m_source || !m_data)
        return false;
    m_running = true;
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::ForbiddenCursor);
    m_loop.exec();
    stop();
    return m_dropped;
}

void GridDragSession::stop()
{
    if (!m_running)
        return;
    m_running = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

GridView *GridDragSession::viewAt(const QPoint &globalPos) const
{
    for (QWidget *w = QApplication::widgetAt(globalPos); w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<GridView *>(w))
            return view;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void GridDragSession::moveTo(const QPoint &globalPos)
{
    GridView *view = viewAt(globalPos);
    if (m_target && m_target != view)
        m_target->clearDropMark();
    m_target = view;
    m_accepted =
        view && view->offerDrop(*m_data, m_source, view->viewport()->mapFromGlobal(globalPos), false);
    QApplication::changeOverrideCursor(m_accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void GridDragSession::finish(bool drop, const QPoint &globalPos)
{
    if (!m_running)
        return;
    if (drop)
        moveTo(globalPos);
    // The drop may ask the user: the drag's cursor and filter are gone by then.
    stop();
    const QPointer<GridView> target = m_target;
    if (target)
        target->clearDropMark();
    if (drop && m_accepted && target)
        m_dropped = target->offerDrop(*m_data, m_source, target->viewport()->mapFromGlobal(globalPos), true);
    m_loop.quit();
}

bool GridDragSession::eventFilter(QObject *watched, QEvent *event)
{
    // A window's mouse event, eaten here, never becomes its widget's; a test's event goes to the
    // widget straight away. Either is the drag's, whichever comes.
    switch (event->type()) {
    case QEvent::MouseMove:
        moveTo(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    case QEvent::MouseButtonRelease: {
        const auto *release = static_cast<QMouseEvent *>(event);
        finish(true, release->globalPosition().toPoint());
        // A window still owes its widgets this release (its pressed widget keeps the mouse till
        // then): it gets it again once the drag is over, as the platform's own drag does it.
        if (auto *window = qobject_cast<QWindow *>(watched)) {
            if (m_source)
                new ReleaseEater(m_source->viewport());
            QCoreApplication::postEvent(window, release->clone());
        }
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyRelease:
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            finish(false, {});
        return true;
    case QEvent::ShortcutOverride:
        event->accept();
        return true;
    default:
        return false;
    }
}

} // namespace morvane::grid
