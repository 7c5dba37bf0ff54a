#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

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
