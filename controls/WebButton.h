#pragma once

#include "WebPushButton.h"

// A flat push button with a hover face and a pressed face.
class TWebStyleButton : public morvane::controls::WebPushButton
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor)
    Q_PROPERTY(QColor downColor READ downColor WRITE setDownColor)
    Q_PROPERTY(bool drawBorder READ drawBorder WRITE setDrawBorder)

public:
    explicit TWebStyleButton(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    QColor activeColor() const { return m_activeColor; }
    void setActiveColor(const QColor &color);
    QColor downColor() const { return m_downColor; }
    void setDownColor(const QColor &color);
    bool drawBorder() const { return m_drawBorder; }
    void setDrawBorder(bool draw);

    // Ends the form's set-up: from here on the button paints with the colour and font it has
    // now, whatever they are set to later. A button that is never loaded paints with the
    // standard face and a default font.
    void loaded();

    bool isPressed() const { return m_pressed; }

    // The standard 75 x 25, wider where the caption needs it.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor faceColor() const;

    QColor m_color;
    QColor m_activeColor;
    QColor m_downColor;
    bool m_drawBorder = true;
    bool m_pressed = false;
    QColor m_restingColor;
    morvane::controls::WebFont m_normalFont;
};
