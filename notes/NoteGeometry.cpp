/*
 * Does the arithmetic for note windows: rounding, placing new notes, fading, and limits for bounds
 * and font size. Only TNoteBounds::current() asks for the screen; the cascade and the fade keep
 * their state between calls.
 */
#include "NoteGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {
int toFive(int value)
{
    return value / 5 * 5;
} // C++ division rounds toward zero
} // namespace

QRect snapToFive(const QRect &bounds)
{
    return QRect(toFive(bounds.left()), toFive(bounds.top()), toFive(bounds.width()),
                 toFive(bounds.height()));
}

QPoint TNoteCascade::next(QSize screen)
{
    const QPoint corner(screen.width() / 2 - kWidth / 2 + m_offset,
                        screen.height() / 2 - kHeight / 2 + m_offset);
    // On a screen 768 high the tops run from 320 in steps of 15. When the offset reaches 300, 738
    // < 448 + 300 holds and it becomes -300, so the next top is 320 - 300 = 20.
    m_offset += 15;
    if (screen.height() - 30 < screen.height() / 2 + kHeight / 2 + m_offset)
        m_offset = 84 - screen.height() / 2; // the next one starts at top 20
    return corner;
}

bool TNoteFade::tick(int percent)
{
    // At 50 percent low is 125: fading out from 255 runs 247, 239 to 127, then rests at 125.
    // Fading in from there reaches 245, then jumps to 255.
    const int low = percent * 250 / 100;
    const int value = m_blend + m_step;
    if (low <= value && value <= 250) {
        m_blend = value;
        return true;
    }
    m_blend = value > 250 ? 255 : low;
    return false;
}

TNoteBounds TNoteBounds::current()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return TNoteBounds(screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768));
}

QRect TNoteBounds::clamp(int left, int top, int width, int height) const
{
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    width = std::clamp(width, kMinWidth, std::max(kMinWidth, m_desktop.width()));
    height = std::clamp(height, kMinHeight, std::max(kMinHeight, m_desktop.height()));
    // Needs the final width: 200 wide on a desktop from 0 to 1919, left may be -180 to 1900.
    left = std::clamp(left, m_desktop.left() - width + kGrip, m_desktop.right() + 1 - kGrip);
    top = std::clamp(top, m_desktop.top(), m_desktop.bottom() + 1 - kGrip);
    return QRect(left, top, width, height);
}

int TNoteBounds::clampFontSize(int points) const
{
    // A point is 4/3 of a pixel on a screen of 96 dots per inch.
    return std::clamp(points, 1, std::max(1, m_desktop.height() * 3 / 4));
}
