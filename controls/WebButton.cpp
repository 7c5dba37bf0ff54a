/*
 * Paints a flat button whose face depends on its pressed, hover and enabled state. The resting
 * colour and font are copies taken by loaded(), so a later setColor does not change the painted
 * face, while the hover and pressed colours take effect at once.
 */
#include "WebButton.h"

#include "Colors.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace morvane::controls;

TWebStyleButton::TWebStyleButton(QWidget *parent)
    : WebPushButton(parent), m_color(colorFromBgr(clWebButtonFace)),
      m_activeColor(colorFromBgr(clWebButtonHot)), m_downColor(colorFromBgr(clWebButtonDown)),
      m_restingColor(colorFromBgr(clWebButtonFace)), m_normalFont{QFont(), colorFromBgr(clBlack)}
{
    setActiveFontColor(colorFromBgr(clBlack));
}

void TWebStyleButton::setActiveColor(const QColor &color)
{
    m_activeColor = color;
    update();
}

void TWebStyleButton::setDownColor(const QColor &color)
{
    m_downColor = color;
    update();
}

void TWebStyleButton::setDrawBorder(bool draw)
{
    m_drawBorder = draw;
    update();
}

void TWebStyleButton::loaded()
{
    m_restingColor = m_color;
    m_normalFont = {font(), fontColor()};
    update();
}

void TWebStyleButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    // Paints immediately instead of queueing an update, so the pressed face shows before the base
    // class handles the event.
    repaint();
    WebPushButton::mousePressEvent(event);
}

void TWebStyleButton::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    repaint();
    WebPushButton::mouseReleaseEvent(event);
}

QColor TWebStyleButton::faceColor() const
{
    // Pressed wins over hover, and a disabled button keeps its resting face in both cases.
    if (m_pressed && isEnabled())
        return m_downColor;
    if (isHot() && isEnabled())
        return m_activeColor;
    return m_restingColor;
}

void TWebStyleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    const WebFont f = isHot() ? applyActiveStyle(m_normalFont, activeWebFont(), activeStyle()) : m_normalFont;
    const QColor face = faceColor();

    // Qt's rectangle with a 1-px pen covers the same pixels as a frame drawn inside r.
    p.setBrush(face);
    p.setPen(m_drawBorder ? colorFromBgr(clBlack) : face);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (isDefault())
        p.drawRect(r.adjusted(1, 1, -2, -2));
    if (hasFocus()) {
        // Without a border the focus frame takes the face colour and so cannot be seen.
        p.setPen(m_drawBorder ? colorFromBgr(clWebFocusFrame) : face);
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
    p.setBrush(Qt::NoBrush);

    QRect textRect(QPoint(r.left() + 5, r.top()), QPoint(r.right() - 3, r.bottom() - 2));
    textRect = captionFormat().placed(f.font, textRect, text(), layout(), height());
    p.setFont(f.font);
    p.setPen(isEnabled() ? f.color : colorFromBgr(clWebFocusFrame));
    captionFormat().draw(p, textRect, text());
}

QSize TWebStyleButton::sizeHint() const
{
    // The caption's room inside the frame is 5 pixels on the left and 3 on the right.
    const int captionWidth = QFontMetrics(m_normalFont.font).horizontalAdvance(text()) + 10;
    // A 60-pixel caption gives 70 and keeps the standard 75; a 90-pixel one gives a width of 100.
    return {std::max(75, captionWidth), 25};
}
