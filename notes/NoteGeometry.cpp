#include "NoteGeometry.h"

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
    m_offset += 15;
    if (screen.height() - 30 < screen.height() / 2 + kHeight / 2 + m_offset)
        m_offset = 84 - screen.height() / 2; // the next one starts at top 20
    return corner;
}

bool TNoteFade::tick(int percent)
{
    const int low = percent * 250 / 100;
    const int value = m_blend + m_step;
    if (low <= value && value <= 250) {
        m_blend = value;
        return true;
    }
    m_blend = value > 250 ? 255 : low;
    return false;
}
