/*
 * Gathers the peak and the sum of squares over successive stereo blocks, turns them into decibels
 * on request and words the results for the user. Reading a summary changes nothing, so more blocks
 * may follow it.
 */
#include "LevelSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace host {
namespace {

// Zero has no logarithm and becomes minus infinity; 0.5 gives about -6.02.
double toDbfs(double amplitude) {
    return amplitude > 0.0 ? 20.0 * std::log10(amplitude)
                           : -std::numeric_limits<double>::infinity();
}

std::string formatDb(double db) {
    if (std::isinf(db)) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

} // namespace

void LevelMeter::add(const float* left, const float* right, std::size_t frames) noexcept {
    for (std::size_t i = 0; i < frames; ++i) {
        for (const double sample : {static_cast<double>(left[i]), static_cast<double>(right[i])}) {
            peak_ = std::max(peak_, std::fabs(sample));
            // Summed in double, so that small squares still count in a long render.
            sumOfSquares_ += sample * sample;
        }
    }
    frames_ += frames;
}

LevelSummary LevelMeter::summary() const noexcept {
    // Each frame holds two samples, hence the factor 2. A constant 1.0 on the left with silence on
    // the right gives a peak of 0 dBFS and an RMS of 0.707, about -3.0 dBFS. Without frames both
    // are minus infinity.
    const double rms =
        frames_ > 0 ? std::sqrt(sumOfSquares_ / (2.0 * static_cast<double>(frames_))) : 0.0;
    return {toDbfs(peak_), toDbfs(rms)};
}

LevelSummary measureLevels(const float* left, const float* right, std::size_t frames) {
    LevelMeter meter;
    meter.add(left, right, frames);
    return meter.summary();
}

std::string summaryLine(const std::string& path, double seconds, const LevelSummary& levels) {
    char length[32];
    std::snprintf(length, sizeof length, "%.3f", seconds);
    return "wrote " + path + ": " + length + " s, peak " + formatDb(levels.peakDbfs) +
           " dBFS, RMS " + formatDb(levels.rmsDbfs) + " dBFS";
}

std::string clippingWarning(std::uint64_t clippedSamples, const char* formatName) {
    if (clippedSamples == 0) return {};
    return "warning: " + std::to_string(clippedSamples) + " sample" +
           (clippedSamples == 1 ? "" : "s") + " went beyond full scale and were clipped in the " +
           formatName + " file; lower the level, or write --format float to keep them";
}

} // namespace host
