/*
 * Advances a running ramp by the square of a rate-curve value and, on reaching the top, holds it
 * there and stops it.
 */
#include "Ramp.h"

#include "VoiceTables.h"

#include <algorithm>
#include <cstddef>

namespace matrix {

void Ramp::tick(int rate) noexcept {
    if (!running) return;
    std::uint32_t step = kTop;
    if (rate > 0) {
        const std::uint32_t r = kRateCurve[static_cast<std::size_t>(std::min(rate, 63))] - 2u;
        step = r * r;
    }
    level += step;
    if (level >= kTop) {
        level = kTop;
        running = false;
    }
}

} // namespace matrix
