#pragma once

#include "ui/Event.h"

#include <functional>

// Turns the scroll-wheel and trackpad motion over an area into whole steps:
// 12 points of precise scrolling or 0.9 of wheel movement per step, up or
// away from the user positive; the remainder is kept, and dropped when a
// gesture ends. The events it takes go no further (no enclosing view
// scrolls). Immediate mode: call `apply` after the item that covers the
// area, every frame; its remainder lives as long as the item is drawn.
class ScrollCatcher {
public:
    static void apply(const std::function<void(int)>& onSteps);

    // The steps of one scroll event (horizontal motion is ignored).
    static int steps(const ui::Event& event, double& accumulated);

    static constexpr double kPreciseStep = 12;
    static constexpr double kWheelStep = 0.9;
};
