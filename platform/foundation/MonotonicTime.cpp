/*
 * Turns seconds into 64-bit nanoseconds and reads the monotonic clock in the same unit.
 */
#include "foundation/MonotonicTime.h"

#include <cmath>
#include <limits>
#include <time.h>

namespace foundation {

Nanoseconds secondsToNanoseconds(double seconds) noexcept {
    if (std::isnan(seconds)) return 0;
    const double ns = std::round(seconds * static_cast<double>(kNanosecondsPerSecond));
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Tested before the cast, because casting an out-of-range double to an integer is undefined:
    // 1e10 seconds is 1e19 ns and gives the maximum.
    if (ns >= kLimit) return std::numeric_limits<Nanoseconds>::max();
    if (ns <= -kLimit) return std::numeric_limits<Nanoseconds>::min();
    return static_cast<Nanoseconds>(ns);
}

Nanoseconds monotonicNow() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<Nanoseconds>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

} // namespace foundation
