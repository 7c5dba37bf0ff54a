#pragma once

#include <QPixmap>

namespace morvane::controls {

// The caption button's 16 x 16 pictures: a white disc with a grey border holding a double
// chevron, up ("CLOSE", shown while open) or down ("OPEN", shown while collapsed).
QPixmap webPanelButtonPicture(bool panelOpen);

} // namespace morvane::controls
