/*
 * Computes fonts and caption geometry for controls that draw their own text. Measuring and drawing
 * share the same flags, so line breaks and mnemonics come out alike in both. Those flags always
 * align to the top; vertical placement comes from placed, which measures the caption and shifts
 * the rectangle to be passed to draw.
 */
#include "WebStyleText.h"

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace morvane::controls {

WebFont applyActiveStyle(const WebFont &normal, const WebFont &active, TActiveStyle style)
{
    WebFont result = normal;
    if (style.testFlag(asFontColor))
        result.color = active.color;
    // A QFont holds its size in pixels or in points, and pixelSize is -1 for a font set in points,
    // so the size is copied in the unit the active font uses.
    if (style.testFlag(asFontSize)) {
        if (active.font.pixelSize() > 0)
            result.font.setPixelSize(active.font.pixelSize());
        else
            result.font.setPointSizeF(active.font.pointSizeF());
    }
    if (style.testFlag(asFontName))
        result.font.setFamilies(active.font.families());
    // Style covers weight, italic, underline and strikeout together, so an active font without
    // underline also removes the normal font's underline.
    if (style.testFlag(asFontStyle)) {
        result.font.setWeight(active.font.weight());
        result.font.setItalic(active.font.italic());
        result.font.setUnderline(active.font.underline());
        result.font.setStrikeOut(active.font.strikeOut());
    }
    return result;
}

int CaptionFormat::flags() const
{
    int f = Qt::AlignTop | Qt::TextExpandTabs;
    if (wordWrap)
        f |= Qt::TextWordWrap;
    switch (alignment) {
    case TWebAlignment::Left:
        f |= Qt::AlignLeft;
        break;
    case TWebAlignment::Right:
        f |= Qt::AlignRight;
        break;
    case TWebAlignment::Center:
        f |= Qt::AlignHCenter;
        break;
    }
    // Without the mnemonic flag Qt draws "&" literally, which is what a label without
    // accelerators wants.
    if (showAccelChar)
        f |= Qt::TextShowMnemonic;
    return f;
}

QString CaptionFormat::measuredText(const QString &caption) const
{
    // The added space gives the font metrics something to measure; draw still gets the caption
    // unchanged.
    if (caption.isEmpty() || (showAccelChar && caption == u"&"_s))
        return caption + u' ';
    return caption;
}

QRect CaptionFormat::measure(const QFont &font, const QRect &rect, const QString &caption) const
{
    // Only the size is used, because right or centred alignment moves the bounding rectangle's
    // left edge away from that of rect.
    const QRect bounds = QFontMetrics(font).boundingRect(rect, flags(), measuredText(caption));
    // Measuring keeps the rectangle's top-left and yields the text's extent, as a
    // calculate-only draw does.
    return QRect(rect.topLeft(), bounds.size());
}

void CaptionFormat::draw(QPainter &painter, const QRect &rect, const QString &caption) const
{
    painter.drawText(rect, flags(), caption);
}

QRect CaptionFormat::placed(const QFont &font, const QRect &rect, const QString &caption, TWebLayout layout,
                            int height) const
{
    if (layout == TWebLayout::Top)
        return rect;
    const QRect measured = measure(font, rect, caption);
    const int measuredBottom = measured.top() + measured.height();
    // With top 2, measured height 20 and height 50 the measured bottom is 22, so Bottom shifts by
    // 28 and Center by 14. A caption taller than the height gives a negative shift and moves up.
    const int dy = layout == TWebLayout::Bottom ? height - measuredBottom : (height - measuredBottom) / 2;
    // The rectangle keeps its size, so its lower edge may lie beyond height.
    return rect.translated(0, dy);
}

} // namespace morvane::controls
