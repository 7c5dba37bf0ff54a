#pragma once

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

// Which parts of the active font replace the normal font while a control is hot.
enum TActiveStyleFlag {
    asFontColor = 0x1,
    asFontSize = 0x2,
    asFontName = 0x4,
    asFontStyle = 0x8,
};
Q_DECLARE_FLAGS(TActiveStyle, TActiveStyleFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TActiveStyle)

enum class TWebAlignment { Left, Right, Center };
enum class TWebLayout { Top, Center, Bottom };

namespace morvane::controls {

// A font with its colour, the way the forms keep them together.
struct WebFont
{
    QFont font;
    QColor color;
};

// The normal font with the members of style copied from the active font.
WebFont applyActiveStyle(const WebFont &normal, const WebFont &active, TActiveStyle style);

// How a caption is drawn and measured by the web-style controls.
struct CaptionFormat
{
    bool wordWrap = false;
    TWebAlignment alignment = TWebAlignment::Left;
    bool showAccelChar = true;

    int flags() const;
    // An empty caption, or "&" alone when it marks an accelerator, measures as one blank line.
    QString measuredText(const QString &caption) const;
    QRect measure(const QFont &font, const QRect &rect, const QString &caption) const;
    void draw(QPainter &painter, const QRect &rect, const QString &caption) const;
    // The rectangle moved down so the caption sits at the layout's place within height.
    QRect placed(const QFont &font, const QRect &rect, const QString &caption, TWebLayout layout,
                 int height) const;
};

} // namespace morvane::controls
