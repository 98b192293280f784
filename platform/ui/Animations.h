#pragma once

#include "foundation/MonotonicTime.h"

#include <cstdint>
#include <unordered_map>

namespace ui {

enum class Easing : std::uint8_t { linear, easeOut, easeInOut };

// Eased value of `t` in 0...1.
double ease(Easing easing, double t);

// Per-id animations of one window: a view asks each frame for the value it
// wants; when that target changes the value moves there over `duration`
// along the easing curve. While any animation runs the window keeps drawing
// frames. Main thread.
class Animations {
public:
    // The value to draw now, for `id`. The first request jumps to `target`.
    float value(std::uint64_t id, float target, double durationSeconds, Easing easing,
                foundation::Nanoseconds now);
    bool running(foundation::Nanoseconds now) const;
    // Forgets animations not asked for since the last call (views gone).
    void endFrame();

private:
    struct Animation {
        float from = 0;
        float to = 0;
        foundation::Nanoseconds start = 0;
        foundation::Nanoseconds duration = 0;
        Easing easing = Easing::easeOut;
        bool used = true;
    };
    std::unordered_map<std::uint64_t, Animation> animations_;
};

} // namespace ui
