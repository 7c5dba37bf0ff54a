#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace morvane::test {

// Drags with the left button as a user does: presses on from at fromPos, moves past the drag
// distance, then over onto at toPos and lets go there. The pressed widget gets every event, the
// way the window system sends them. When the moves start a drag, the last moves and the release
// come inside it; when they do not, they follow at once, so the call returns either way.
inline void mouseDrag(QWidget *from, QPoint fromPos, QWidget *onto, QPoint toPos,
                      Qt::KeyboardModifiers modifiers = {})
{
    const QPoint target = from->mapFromGlobal(onto->mapToGlobal(toPos));
    bool done = false;
    const auto finish = [&] {
        if (done)
            return;
        done = true;
        QTest::mouseMove(from, target - QPoint(2, 0));
        QTest::mouseMove(from, target);
        QTest::mouseRelease(from, Qt::LeftButton, modifiers, target);
    };
    QTest::mousePress(from, Qt::LeftButton, modifiers, fromPos);
    QTimer inside; // gone, and so never fired, once the call returns
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, finish);
    inside.start(0);
    const int step = QApplication::startDragDistance() + 4;
    QTest::mouseMove(from, fromPos + QPoint(0, 1));
    QTest::mouseMove(from, fromPos + QPoint(step, 1));
    finish();
}

} // namespace morvane::test
