#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A small on/off capsule bound to nothing itself: a click calls `set` with
// the opposite of `isOn`; the knob slides to its new end with a short
// ease-out. It reads out as a button labelled with its help text, whose value
// is `valueText`. Main thread, inside a window's frame.
namespace miniswitch {

inline constexpr float kWidth = 26;        // points, as bit switches use it
inline constexpr float kHeight = 15;       // points
inline constexpr float kInset = 1.5f;      // knob inset, points
inline constexpr double kAnimation = 0.12; // seconds

// The ease-out curve over 0..1 (clamped): fast at the start, still at the end.
double easeOut(double t);

// The knob centre's x offset from the switch's leading edge, `elapsed`
// seconds after it was switched from `wasOn` to `isOn` (negative: not yet).
float knobX(bool wasOn, bool isOn, double elapsed, float width = kWidth, float height = kHeight);

// The text read out for accessibility.
inline const char* valueText(bool isOn) {
    return isOn ? "On" : "Off";
}

// Draws the switch at the cursor; `id` tells switches in one window apart.
// Returns whether it was clicked.
// It reads out as a button named `label`, else its help text.
bool draw(const char* id, bool isOn, const std::function<void(bool)>& set,
          const std::optional<std::string>& help = std::nullopt, float width = kWidth,
          float height = kHeight, std::string_view label = {});

} // namespace miniswitch
