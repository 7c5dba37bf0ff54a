#pragma once

#include <QColor>

namespace morvane::controls {

// Colours are kept as the forms store them, 0x00BBGGRR, so values read from a form or a
// database row (state colours) compare with these as plain integers.
inline constexpr int clBlack = 0x000000;
inline constexpr int clWhite = 0xFFFFFF;

// The suite's palette.
inline constexpr int clWebButtonFace = 13490653;     // resting button face and dialog colour
inline constexpr int clWebButtonHot = 14280169;      // hot button face and active tab
inline constexpr int clWebButtonDown = 12437965;     // pressed button face
inline constexpr int clWebFocusFrame = 9344158;      // focus frame, tab outline and disabled text
inline constexpr int clWebLinkHover = 11558954;      // link hover colour
inline constexpr int clWebPanelCaption = 15122355;   // collapsible-panel caption colour
inline constexpr int clWebLightPanel = 15726583;     // light panel background
inline constexpr int clWebCaptionTopBand = 16445935; // top band of a panel caption

// The one conversion from a stored colour integer to a Qt colour.
constexpr QColor colorFromBgr(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

} // namespace morvane::controls
