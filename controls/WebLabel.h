#pragma once

#include "WebPushButton.h"

// A focusable label that behaves like a hyperlink: its font changes while the mouse is over
// it, and it clicks.
class TWebStyleLabel : public morvane::controls::WebPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit TWebStyleLabel(QWidget *parent = nullptr);

    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // The caption; an auto-sized label fits itself to it.
    void setText(const QString &text);

    // Ends the form's set-up: the font it has now is the one it returns to when the mouse
    // leaves, and an auto-sized label fits its caption.
    void loaded();

    // Sizes the label to its caption when it sizes itself.
    void adjustBounds();

    QSize sizeHint() const override;

protected:
    void hotChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize captionBounds() const;
    void applyFont(const morvane::controls::WebFont &font);

    bool m_autoSize = false;
    QColor m_color;
    morvane::controls::WebFont m_normalFont;
    bool m_normalFontTaken = false;
    bool m_adjusting = false;
};
