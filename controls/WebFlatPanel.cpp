/*
 * Draws a panel with a vertical gradient and reports left clicks that begin and end on it.
 */
#include "WebFlatPanel.h"

#include "Colors.h"
#include "MulDiv.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace morvane::controls {

void fillVerticalGradient(QPainter &painter, const QRect &rect, const QColor &a, const QColor &b)
{
    if (a == b) {
        painter.fillRect(rect, a);
        return;
    }
    const int extent = rect.height();
    if (extent <= 0)
        return;
    // At most 256 bands, and no more than there are rows. Dividing by bands - 1 makes the last
    // band exactly b; a single band takes a, which avoids dividing by zero.
    const int bands = std::min(extent, 256);
    const auto channel = [&](int from, int to, int i) {
        return bands == 1 ? from : from + mulDiv(i, to - from, bands - 1);
    };
    int top = rect.top();
    const int end = rect.top() + extent;
    for (int i = 0; i < bands; ++i) {
        // Measured from the rectangle's top each time, so rounding errors do not add up and the
        // bands meet without gaps.
        const int farEdge = rect.top() + mulDiv(i + 1, extent, bands);
        const QColor c(channel(a.red(), b.red(), i), channel(a.green(), b.green(), i),
                       channel(a.blue(), b.blue(), i));
        if (farEdge > top)
            painter.fillRect(QRect(rect.left(), top, rect.width(), farEdge - top), c);
        top = farEdge;
        if (farEdge >= end)
            break;
    }
}

} // namespace morvane::controls

using namespace morvane::controls;

TWebFlatPanel::TWebFlatPanel(QWidget *parent) : QWidget(parent), m_color(colorFromBgr(clWebPanelCaption)) {}

void TWebFlatPanel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TWebFlatPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor white = colorFromBgr(clWhite);
    fillVerticalGradient(p, rect(), white, m_color);
    // Painted second, over the top three rows of the main gradient.
    fillVerticalGradient(p, QRect(0, 0, width(), 3), colorFromBgr(clWebCaptionTopBand), white);
}

void TWebFlatPanel::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button cancels a click in progress.
    m_pressed = event->button() == Qt::LeftButton;
}

void TWebFlatPanel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal, so a slot finds no click pending.
    m_pressed = false;
    if (click)
        emit clicked();
}
