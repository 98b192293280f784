#pragma once

#include <cstdint>

namespace matrix {

// A one-shot rise from 0 to kTop, advanced once per control tick while running.
class Ramp {
public:
    static constexpr std::uint32_t kTop = 0xFFFF;

    void start() noexcept {
        level = 0;
        running = true;
    }
    void stop() noexcept {
        level = 0;
        running = false;
    }
    // rate is the patch's ramp rate 0..63: 0 jumps to the top, 1 takes two ticks, 63 takes
    // 4,096 ticks.
    void tick(int rate) noexcept;

    std::uint32_t level = 0; // 0..kTop
    bool running = false;
};

} // namespace matrix
