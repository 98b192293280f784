/*
 * Finds the measured level of a sound by a hash of its patch bytes: levelKey makes the key, and
 * calibratedLevel looks it up by binary search, which relies on the table's order and gives
 * nothing unless the key matches exactly.
 */
#include "CalibratedLevels.h"

#include <algorithm>

namespace factorybank {

namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kVca1Level = 31;
constexpr std::size_t kEnv2Amplitude = 64;

} // namespace

std::uint64_t levelKey(std::span<const std::uint8_t> patch) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = kNameLength; i < patch.size(); ++i) {
        // The two level bytes count as 0, so that setting a measured level leaves the sound's key
        // unchanged.
        h ^= i == kVca1Level || i == kEnv2Amplitude ? 0u : patch[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

std::optional<CalibratedLevel> calibratedLevel(std::uint64_t key) {
    const auto table = calibratedLevels();
    const auto it = std::lower_bound(
        table.begin(), table.end(), key,
        [](const CalibratedLevel& entry, std::uint64_t k) { return entry.key < k; });
    if (it == table.end() || it->key != key) return std::nullopt;
    return *it;
}

} // namespace factorybank
