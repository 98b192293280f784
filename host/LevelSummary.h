#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Levels of a stereo render, over both channels, in dBFS (1.0 is 0 dBFS;
// silence is minus infinity).
struct LevelSummary {
    double peakDbfs = 0.0;
    double rmsDbfs = 0.0;
};

// Measures a render block by block, as it is written.
class LevelMeter {
public:
    void add(const float* left, const float* right, std::size_t frames) noexcept;
    LevelSummary summary() const noexcept;

private:
    double peak_ = 0.0;
    double sumOfSquares_ = 0.0;
    std::uint64_t frames_ = 0;
};

LevelSummary measureLevels(const float* left, const float* right, std::size_t frames);

// The line `vorn-host render` prints: the file, its length and levels.
std::string summaryLine(const std::string& path, double seconds, const LevelSummary& levels);

// The warning printed when an integer file was written clipped; empty when
// nothing clipped.
std::string clippingWarning(std::uint64_t clippedSamples, const char* formatName);

} // namespace host
