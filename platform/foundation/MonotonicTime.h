#pragma once

#include <cstdint>

namespace foundation {

// A point on, or a span of, the monotonic clock, in nanoseconds.
using Nanoseconds = std::int64_t;

inline constexpr Nanoseconds kNanosecondsPerSecond = 1'000'000'000;

// Seconds to nanoseconds, rounded to the nearest nanosecond (0.015 s is
// exactly 15,000,000 ns). NaN gives 0; values beyond the range saturate.
Nanoseconds secondsToNanoseconds(double seconds) noexcept;

// The monotonic clock of the machine (unaffected by changes of the wall-clock
// time). Any thread.
Nanoseconds monotonicNow() noexcept;

} // namespace foundation
