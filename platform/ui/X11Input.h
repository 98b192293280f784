#pragma once

// The layer's own header for its X11 files only.

#include "ui/Event.h"
#include "ui/X11Connection.h"

#include <vector>

namespace ui::x11 {

// Points of precise scrolling per increment of a smooth-scroll valuator
// (one increment is one notch of a wheel).
inline constexpr double kPointsPerScrollIncrement = 10;

// Key of an X keysym (Key::none for keys the views do not name).
Key keyOf(unsigned long keysym);
// Modifiers of an X modifier state.
Modifiers modifiersOf(unsigned int state);

// Turns one X event of a window into the layer's events (none, one, or a key
// and its typed text). Positions are converted from pixels to points;
// `lastX`/`lastY` keep the pointer's last position for events without one.
std::vector<Event> translate(Connection& connection, XEvent& event, XIC inputContext, float scale,
                             double& lastX, double& lastY);

} // namespace ui::x11
