#pragma once

#include "WebStyleText.h"

#include <QPointer>
#include <QPushButton>

namespace morvane::controls {

// What the web-style button and label share: a focusable, owner-drawn push button that clicks
// on Enter and Space, closes its dialog with its modal result, answers Escape when it is the
// cancel button, and tracks whether the mouse is over it.
class WebPushButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool cancel READ cancel WRITE setCancel)
    Q_PROPERTY(int modalResult READ modalResult WRITE setModalResult)
    Q_PROPERTY(bool showAccelChar READ showAccelChar WRITE setShowAccelChar)
    Q_PROPERTY(bool wordWrap READ wordWrap WRITE setWordWrap)
    Q_PROPERTY(QFont activeFont READ activeFont WRITE setActiveFont)
    Q_PROPERTY(QColor activeFontColor READ activeFontColor WRITE setActiveFontColor)
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor)

public:
    explicit WebPushButton(QWidget *parent = nullptr);

    bool cancel() const { return m_cancel; }
    void setCancel(bool cancel);
    int modalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }

    TWebAlignment alignment() const { return m_format.alignment; }
    void setAlignment(TWebAlignment alignment);
    TWebLayout layout() const { return m_layout; }
    void setLayout(TWebLayout layout);
    bool wordWrap() const { return m_format.wordWrap; }
    void setWordWrap(bool wrap);
    bool showAccelChar() const { return m_format.showAccelChar; }
    void setShowAccelChar(bool show);

    QFont activeFont() const { return m_activeFont.font; }
    void setActiveFont(const QFont &font) { m_activeFont.font = font; }
    QColor activeFontColor() const { return m_activeFont.color; }
    void setActiveFontColor(const QColor &color) { m_activeFont.color = color; }
    TActiveStyle activeStyle() const { return m_activeStyle; }
    void setActiveStyle(TActiveStyle style) { m_activeStyle = style; }

    // The colour the caption is drawn in.
    QColor fontColor() const;
    void setFontColor(const QColor &color);

    bool isHot() const { return m_hot; }

protected:
    const CaptionFormat &captionFormat() const { return m_format; }
    WebFont activeWebFont() const { return m_activeFont; }
    // Called after the mouse entered or left the control.
    virtual void hotChanged() { update(); }
    // Called after a property that changes the caption's extent.
    virtual void captionFormatChanged() { update(); }

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeDialogWithResult();
    void watchWindowForEscape();

    bool m_cancel = false;
    int m_modalResult = 0;
    bool m_hot = false;
    CaptionFormat m_format;
    TWebLayout m_layout = TWebLayout::Center;
    WebFont m_activeFont;
    TActiveStyle m_activeStyle = asFontColor;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace morvane::controls
