#pragma once

#include "ValueInputTarget.h"

#include <cstdint>

// Lets the scroll wheel and typing reach a control while the pointer rests
// on it: call `apply` with the control's target right after the control's
// item, every frame. The modifier keeps an identifier of its own for as long
// as the control is drawn, and tells the process's `ValueInputMonitor` when
// the pointer enters the control, when it leaves, and when the control is
// no longer drawn, in that order and with that identifier.
//
// A control and the number that shows its value must be drawn within the
// same ImGui ID scope (one PushID per row), so that a right-click on the
// control types in that number and not in another with the same key.
class ValueInputModifier {
public:
    static void apply(const ValueInputTarget& target);

    // The identifier of the last modifier applied in this frame (tests).
    static std::uint64_t lastId();
};
