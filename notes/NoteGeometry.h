#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// What a note may be on the desktop (the union of the screens): no larger than the desktop and no
// smaller than a note window, at least a grip's width of it on the desktop with the caption line
// not above its top, and a font no taller than the desktop.
class TNoteBounds
{
public:
    static constexpr int kMinWidth = 100;
    static constexpr int kMinHeight = 70;
    static constexpr int kGrip = 20;

    explicit TNoteBounds(const QRect &desktop) : m_desktop(desktop) {}
    // The desktop of the running program (a default size where there is no screen).
    static TNoteBounds current();

    QRect clamp(int left, int top, int width, int height) const;
    QRect clamp(const QRect &bounds) const
    {
        return clamp(bounds.left(), bounds.top(), bounds.width(), bounds.height());
    }
    int clampFontSize(int points) const;

private:
    QRect m_desktop;
};

// A note's bounds after the user ends a move or resize: each edge on a multiple of 5 pixels,
// rounded toward zero.
QRect snapToFive(const QRect &bounds);

// Where new notes appear: from the middle of the screen, each 15 pixels lower and to the right
// than the one before, starting again near the top when the next would pass the bottom.
class TNoteCascade
{
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 128;

    // The top-left corner of the next new note; moves the cascade on.
    QPoint next(QSize screen);
    int offset() const { return m_offset; }

private:
    int m_offset = 0;
};

// The blend value of a note window (0 transparent .. 255 opaque) as it fades in or out.
class TNoteFade
{
public:
    static constexpr int kStep = 8;

    // The value a newly shown note starts at.
    static int initialBlend(int percent) { return percent * 255 / 100; }

    int blend() const { return m_blend; }
    void setBlend(int blend) { m_blend = blend; }
    void start(bool fadeOut) { m_step = fadeOut ? -kStep : kStep; }

    // One timer tick at the given transparency percent (10..100); false when the fade has ended,
    // resting at 255 when fading in and at percent * 250 / 100 when fading out.
    bool tick(int percent);

private:
    int m_blend = 255;
    int m_step = kStep;
};
