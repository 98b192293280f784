#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A closed integer range, lower bound not above upper bound.
struct ClosedRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    std::int64_t clamp(std::int64_t v) const { return std::clamp(v, lowerBound, upperBound); }
    std::int64_t span() const { return upperBound - lowerBound; }
};

// What a hovered control lets the scroll wheel or typing change.
struct ValueInputTarget {
    // The control's current value, read at the moment of each change.
    std::function<std::int64_t()> value;
    ClosedRange range;
    // A list of choices (pop-up menus): a longer trackpad distance per step
    // and never a multiplied wheel step.
    bool discrete = false;
    // The key of the number that shows this value; none when it cannot be typed.
    std::optional<std::string> entryKey;
    std::function<void(std::int64_t)> set;
};
