/*
 * Moves numbers along easing curves, one per id. `value` stores where a move began, where it goes
 * and when it started, and computes the present position from the time passed in, so no rounding
 * builds up from frame to frame.
 */
#include "ui/Animations.h"

#include <algorithm>

namespace ui {

double ease(Easing easing, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (easing) {
    case Easing::linear:
        return t;
    case Easing::easeOut:
        return 1 - (1 - t) * (1 - t) * (1 - t);
    case Easing::easeInOut:
        // Two cubic halves meet at 0.5: t = 0.25 gives 0.0625 and t = 0.75 gives 1 - 0.125 / 2 =
        // 0.9375.
        return t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) * (-2 * t + 2) / 2;
    }
    return t;
}

namespace {
float at(const auto& a, foundation::Nanoseconds now) {
    if (a.duration <= 0 || now >= a.start + a.duration) return a.to;
    const double t = static_cast<double>(now - a.start) / static_cast<double>(a.duration);
    return static_cast<float>(a.from + (a.to - a.from) * ease(a.easing, t));
}
} // namespace

float Animations::value(std::uint64_t id, float target, double durationSeconds, Easing easing,
                        foundation::Nanoseconds now) {
    auto [it, inserted] = animations_.try_emplace(id);
    Animation& a = it->second;
    a.used = true;
    if (inserted) {
        a.from = a.to = target;
        a.start = now;
        a.duration = 0;
        return target;
    }
    if (a.to != target) {
        // Must be read before `to` changes. A linear move from 0 to 10 that is half done restarts
        // from 5, without a jump.
        a.from = at(a, now);
        a.to = target;
        a.start = now;
        a.duration = foundation::secondsToNanoseconds(durationSeconds);
        a.easing = easing;
    }
    return at(a, now);
}

bool Animations::running(foundation::Nanoseconds now) const {
    return std::any_of(animations_.begin(), animations_.end(), [now](const auto& entry) {
        const Animation& a = entry.second;
        return a.duration > 0 && now < a.start + a.duration;
    });
}

void Animations::endFrame() {
    for (auto it = animations_.begin(); it != animations_.end();) {
        if (!it->second.used) {
            it = animations_.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

} // namespace ui
