/*
 * Draws a caption that acts as a hyperlink: hovering swaps in an active font and leaving brings
 * the normal one back. The normal font is kept in m_normalFont, taken by loaded() or at the first
 * hover, and the hover font is computed from it. With auto-sizing on, a change of text, size or
 * mode leads to adjustBounds(), which fits the widget to the measured caption.
 */
#include "WebLabel.h"

#include "Colors.h"

#include <QFontMetrics>
#include <QPainter>

using namespace morvane::controls;

TWebStyleLabel::TWebStyleLabel(QWidget *parent) : WebPushButton(parent)
{
    // The label takes the colour of the panel or form it sits on.
    m_color = parent ? parent->palette().color(parent->backgroundRole()) : palette().color(QPalette::Button);
    setActiveFontColor(colorFromBgr(clWebLinkHover));
    setShowAccelChar(false);
    setCursor(Qt::PointingHandCursor);
    adjustBounds();
}

void TWebStyleLabel::setAutoSize(bool autoSize)
{
    if (m_autoSize == autoSize)
        return;
    m_autoSize = autoSize;
    adjustBounds();
}

void TWebStyleLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TWebStyleLabel::setText(const QString &text)
{
    WebPushButton::setText(text);
    update();
    adjustBounds();
}

void TWebStyleLabel::loaded()
{
    // Later calls to setFont or setFontColor do not reach this copy, so the next mouse leave
    // undoes them; calling loaded() again takes the new font.
    m_normalFont = {font(), fontColor()};
    m_normalFontTaken = true;
    adjustBounds();
}

void TWebStyleLabel::applyFont(const WebFont &font)
{
    setFont(font.font);
    setFontColor(font.color);
}

void TWebStyleLabel::hotChanged()
{
    if (isHot()) {
        // A label built in code takes its normal font at the first hover.
        if (!m_normalFontTaken) {
            m_normalFont = {font(), fontColor()};
            m_normalFontTaken = true;
        }
        // Starts from the stored normal font, not the current one, so repeated hovers do not pile
        // up styles.
        applyFont(applyActiveStyle(m_normalFont, activeWebFont(), activeStyle()));
    } else if (m_normalFontTaken) {
        applyFont(m_normalFont);
    }
    update();
}

QSize TWebStyleLabel::captionBounds() const
{
    // Measures inside a one-pixel border and adds that border back: a caption measured as 60 by 14
    // gives 62 by 16, which adjustBounds() turns into a widget of 62 by 19.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const QRect measured = captionFormat().measure(font(), inner, text());
    return {measured.width() + 2, measured.height() + 2};
}

void TWebStyleLabel::adjustBounds()
{
    if (!m_autoSize || m_adjusting)
        return;
    // resize() can come back here through resizeEvent(); the flag stops that second round.
    m_adjusting = true;
    const QSize bounds = captionBounds();
    resize(bounds.width(), bounds.height() + 3);
    m_adjusting = false;
}

QSize TWebStyleLabel::sizeHint() const
{
    if (!m_autoSize)
        return {75, 25};
    const QSize bounds = captionBounds();
    return {bounds.width(), bounds.height() + 3};
}

void TWebStyleLabel::resizeEvent(QResizeEvent *event)
{
    WebPushButton::resizeEvent(event);
    adjustBounds();
}

void TWebStyleLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    p.setFont(font());
    p.setBrush(Qt::NoBrush);

    const CaptionFormat &format = captionFormat();
    QRect r = rect().adjusted(1, 1, -1, -1);
    r = format.placed(font(), r, text(), layout(), height());

    if (isEnabled()) {
        p.setPen(fontColor());
        format.draw(p, r, text());
    } else {
        // Embossed: a highlight shifted down and right under the shadow.
        p.setPen(palette().color(QPalette::Light));
        format.draw(p, r.translated(1, 1), text());
        p.setPen(palette().color(QPalette::Dark));
        format.draw(p, r, text());
    }

    if (hasFocus()) {
        QRect focus = format.measure(font(), r, text()).adjusted(-1, -1, 1, 1);
        const int measuredRight = focus.left() + focus.width();
        const int innerRight = r.left() + r.width();
        if (alignment() == TWebAlignment::Center) {
            focus.translate((innerRight - r.left() - measuredRight) / 2, 0);
        } else if (alignment() == TWebAlignment::Right) {
            focus.setLeft(innerRight - measuredRight);
            focus.setRight(innerRight - 1);
        }
        QPen pen(fontColor(), 1, Qt::DotLine);
        p.setPen(pen);
        // drawRect with a one-pixel pen covers one column and one row more than the rectangle's
        // size, hence the cut by one.
        p.drawRect(focus.adjusted(0, 0, -1, -1));
    }
}
