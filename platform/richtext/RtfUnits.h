#pragma once

namespace morvane::richtext {

// Indents live in the document as pixels at 96 dots per inch (the editor's ruler works in those);
// RTF counts twips, 1440 to the inch.
constexpr double kTwipsPerPixel = 15.0;

// How far a bullet hangs left of its paragraph's text, in twips, when the document has no first-line
// indent of its own.
constexpr int kBulletHangTwips = 360;

} // namespace morvane::richtext
