#pragma once

#include <cstdint>
#include <string_view>

namespace factorybank {

// A small seeded generator (SplitMix64) with integer ranges of its own, so that the
// bank comes out byte for byte the same with every compiler and standard library.
class Prng {
public:
    explicit Prng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // lo..hi inclusive (lo <= hi). The modulo bias is far below anything audible.
    int range(int lo, int hi) {
        const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
        return lo + static_cast<int>(next() % span);
    }

    // True with a chance of percent / 100.
    bool chance(int percent) { return range(0, 99) < percent; }

private:
    std::uint64_t state_;
};

// FNV-1a over a text and a number: a stable seed for one sound.
inline std::uint64_t seedFor(std::string_view text, int number) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    h ^= static_cast<std::uint64_t>(number) + 1;
    h *= 0x100000001B3ull;
    return h;
}

} // namespace factorybank
