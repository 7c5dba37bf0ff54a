/*
 * Draws the tray icon's short animations in code and plays them from a timer. StartAnimation
 * builds the four frames of a kind and shows the first; each timer tick then calls Cycle, which
 * shows the next or stops the timer. The running timer is the only sign that an animation is in
 * progress, so requests made meanwhile are dropped, not queued.
 */
#include "TrayAnimation.h"

#include "TrayIcon.h"

#include <QPainter>
#include <QPixmap>

#include <functional>

namespace {

// A yellow note with a folded corner; `mark` draws what tells the frames apart.
QIcon noteIcon(const std::function<void(QPainter &)> &mark)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 110, 40), 1.5));
    p.setBrush(QColor(255, 255, 204));
    const QPointF sheet[] = {{4, 3}, {22, 3}, {28, 9}, {28, 29}, {4, 29}};
    p.drawPolygon(sheet, 5);
    p.setPen(QPen(QColor(150, 140, 80), 1.5));
    for (int y = 12; y <= 24; y += 6)
        p.drawLine(8, y, 24, y);
    mark(p);
    return QIcon(pixmap);
}

} // namespace

TTrayAnimation::TTrayAnimation(TTrayIcon *tray, QObject *parent) : QObject(parent), m_tray(tray)
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TTrayAnimation::Cycle);
    // Gives the tray an icon before anything has been played: the finished ShowAll frame.
    m_tray->setIcon(frames(ShowAll).last());
}

QList<QIcon> TTrayAnimation::frames(Kind kind)
{
    QList<QIcon> out;
    for (int i = 0; i < 4; ++i) {
        out << noteIcon([kind, i](QPainter &p) {
            p.setPen(Qt::NoPen);
            switch (kind) {
            case ShowAll: // a spark that grows
                p.setBrush(QColor(70, 130, 220));
                // The radius goes 2, 3.5, 5, 6.5.
                p.drawEllipse(QPointF(24, 24), 2.0 + i * 1.5, 2.0 + i * 1.5);
                break;
            case NewNote: // a plus that fills in
                // Opacity climbs through 80, 138, 196 and 254, staying within the limit of 255.
                p.setBrush(QColor(40, 160, 60, 80 + i * 58));
                p.drawRect(20, 16, 4, 14);
                p.drawRect(15, 21, 14, 4);
                break;
            case Save: // an arrow that sinks
                p.setBrush(QColor(200, 80, 40));
                // The tip moves from y = 18 to 27, inside the 32-pixel icon.
                const QPointF arrow[] = {{18, 12.0 + i * 3}, {28, 12.0 + i * 3}, {23, 18.0 + i * 3}};
                p.drawPolygon(arrow, 3);
                break;
            }
        });
    }
    return out;
}

void TTrayAnimation::StartAnimation(Kind kind)
{
    if (running())
        return;
    m_frames = frames(kind);
    m_frame = 0;
    m_tray->setIcon(m_frames.first());
    m_timer.start();
}

void TTrayAnimation::Cycle()
{
    // Frames 1 to 3 appear at 100, 200 and 300 ms; the tick at 400 ms stops the timer, so the last
    // frame also gets its full time.
    if (m_frame + 1 >= m_frames.size()) {
        m_timer.stop();
        return;
    }
    ++m_frame;
    m_tray->setIcon(m_frames.at(m_frame));
}
