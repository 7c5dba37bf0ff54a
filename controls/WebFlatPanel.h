#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace morvane::controls {

// Fills rect with bands running from colour a at the top to colour b at the bottom.
void fillVerticalGradient(QPainter &painter, const QRect &rect, const QColor &a, const QColor &b);

} // namespace morvane::controls

// The caption bar of a web panel: a vertical gradient from white to its colour under a
// light top band. It draws no text and no frame, and reports clicks.
class TWebFlatPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit TWebFlatPanel(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_color;
    bool m_pressed = false;
};
