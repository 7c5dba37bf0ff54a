/*
 * Paints the round caption button picture on a transparent pixmap: a bordered disc first, then two
 * chevrons over it whose direction follows panelOpen.
 */
#include "WebPanelPictures.h"

#include <QPainter>
#include <QPolygon>

namespace morvane::controls {

QPixmap webPanelButtonPicture(bool panelOpen)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));

    p.setPen(QPen(QColor(64, 64, 64), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Two chevrons 4 px apart, pointing up when the click will collapse the panel.
    for (const qreal y : {5.5, 9.5}) {
        // For y = 5.5 an open panel gives tip 4 and arms 7, so the chevron points up; collapsed
        // swaps them.
        const qreal tip = panelOpen ? y - 1.5 : y + 1.5;
        const qreal arms = panelOpen ? y + 1.5 : y - 1.5;
        p.drawPolyline(QPolygonF({QPointF(4.5, arms), QPointF(8, tip), QPointF(11.5, arms)}));
    }
    return pixmap;
}

} // namespace morvane::controls
