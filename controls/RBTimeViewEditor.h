#pragma once

// The view's in-place editor and the hint window that follows a drag.

#include <QPlainTextEdit>
#include <QWidget>

class TRBTimeView;

class TRBTVEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    TRBTVEditor(TRBTimeView *view, bool centred);
    void setColor(int bgr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TRBTimeView *m_view;
};

class TRBTimeViewHintWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TRBTimeViewHintWindow(QWidget *owner);
    QString text() const { return m_text; }
    // Measures the text at width pixels and shows it 16 pixels below the screen point.
    void showAt(const QPoint &screenPoint, const QString &text, int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_textWidth = 100;
};
