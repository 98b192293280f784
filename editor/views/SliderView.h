#pragma once

#include "ControlKit.h"

#include <functional>

// What every horizontal slider of the panels does on screen: a press jumps
// and a drag follows at once, a double-click resets (and the drag stays off
// until the button is released, so the reset holds); then the track, fill
// and knob of `geometry`. The slider is the last item afterwards, for its
// value-input target and help text. Main thread, inside a window's frame.
namespace sliderview {

struct Gestures {
    std::function<void(float pointerX)> drag; // slider coordinates
    std::function<void()> doubleClick;
};

void draw(const char* id, float width, const Gestures& gestures,
          const std::function<controlkit::SliderGeometry()>& geometry);

} // namespace sliderview
