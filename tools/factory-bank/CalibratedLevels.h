#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace factorybank {

// Levels measured for the bank's sounds by factory-bank-levels, which plays each
// program's chord through the engine and sets the level by the bank's level rule:
// VCA 1's level, or for a sound whose VCA 1 an LFO moves (tremolo, whose depth
// follows VCA 1's curve) envelope 2's amplitude. A sound is looked up by levelKey;
// a sound that has changed since the last measurement has no entry and keeps its
// estimated level.
struct CalibratedLevel {
    std::uint64_t key;
    int vca1Level;
    int env2Amplitude;
};

// FNV-1a over the patch bytes without the name, VCA 1's level and envelope 2's
// amplitude.
std::uint64_t levelKey(std::span<const std::uint8_t> patch);

std::optional<CalibratedLevel> calibratedLevel(std::uint64_t key);

// The measured table, sorted by key (CalibratedLevelTable.cpp).
std::span<const CalibratedLevel> calibratedLevels();

} // namespace factorybank
