#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QTimer>

class TTrayIcon;

// Plays a list of icon frames on the tray icon once, 100 ms a frame, resting on the last.
class TTrayAnimation : public QObject
{
    Q_OBJECT
public:
    enum Kind { ShowAll, NewNote, Save };

    explicit TTrayAnimation(TTrayIcon *tray, QObject *parent = nullptr);

    static QList<QIcon> frames(Kind kind);

    // Does nothing while an animation runs.
    void StartAnimation(Kind kind);
    bool running() const { return m_timer.isActive(); }
    int frame() const { return m_frame; }

    // One step of the cycle; the timer calls it.
    void Cycle();

private:
    TTrayIcon *m_tray;
    QList<QIcon> m_frames;
    int m_frame = 0;
    QTimer m_timer;
};
