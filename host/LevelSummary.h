#pragma once

#include <cstddef>
#include <string>

namespace host {

// Levels of a stereo render, over both channels, in dBFS (1.0 is 0 dBFS;
// silence is minus infinity).
struct LevelSummary {
    double peakDbfs = 0.0;
    double rmsDbfs = 0.0;
};

LevelSummary measureLevels(const float* left, const float* right, std::size_t frames);

// The line `vorn-host render` prints: the file, its length and levels.
std::string summaryLine(const std::string& path, double seconds, const LevelSummary& levels);

} // namespace host
