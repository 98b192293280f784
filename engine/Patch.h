#pragma once

#include <array>
#include <cstdint>

namespace matrix {

// One sound in the hardware's 134-byte patch layout, plus the emulation's two
// extension bytes, which never travel inside a hardware dump.
struct Patch {
    static constexpr int kSize = 134;
    static constexpr int kExtSize = 2;

    std::array<std::uint8_t, kSize> data{};
    // ext[0]: stereo spread 0..127. ext[1]: bit 0 auto pan; other bits carried along.
    std::array<std::uint8_t, kExtSize> ext{};

    friend bool operator==(const Patch&, const Patch&) = default;
};

} // namespace matrix
