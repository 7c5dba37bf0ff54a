#pragma once

// Colours of the tab strip. Forms store colours as 0x00BBGGRR integers; this is the one place that
// turns them into QColor for the strip painters.

#include <QColor>

namespace morvane::controls::tabstrip {

inline QColor colorFromBgr(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

inline constexpr int FaceColor = 13490653;      // strip background, inactive caption background
inline constexpr int ActiveTabColor = 14280169; // active tab and the band next to the page
inline constexpr int OutlineColor = 9344158;    // tab outline and the band's edge line
inline constexpr int HighlightTextColor = 0xFF0000; // blue captions (highlighted or hot tabs)

} // namespace morvane::controls::tabstrip
