#pragma once

#include <optional>

namespace ui {

// The height of the screen's visible area in points, for the editor's size
// rule: the window manager's work area (`_NET_WORKAREA` of the current
// desktop), else the display's height; none without a display.
std::optional<double> visibleScreenHeight();

} // namespace ui
