#pragma once

// Colours of the tab strip, from the suite's palette.

#include "Colors.h"

namespace morvane::controls::tabstrip {

using morvane::controls::colorFromBgr;

inline constexpr int FaceColor = clWebButtonFace;     // strip background, inactive caption background
inline constexpr int ActiveTabColor = clWebButtonHot; // active tab and the band next to the page
inline constexpr int OutlineColor = clWebFocusFrame;  // tab outline and the band's edge line
inline constexpr int HighlightTextColor = 0xFF0000;   // blue captions (highlighted or hot tabs)

} // namespace morvane::controls::tabstrip
