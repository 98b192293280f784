#include "LevelSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace host {
namespace {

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

LevelSummary measureLevels(const float* left, const float* right, std::size_t frames) {
    double peak = 0.0;
    double sumOfSquares = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        for (const double sample : {static_cast<double>(left[i]), static_cast<double>(right[i])}) {
            peak = std::max(peak, std::fabs(sample));
            sumOfSquares += sample * sample;
        }
    }
    const double rms =
        frames > 0 ? std::sqrt(sumOfSquares / (2.0 * static_cast<double>(frames))) : 0.0;
    return {toDbfs(peak), toDbfs(rms)};
}

std::string summaryLine(const std::string& path, double seconds, const LevelSummary& levels) {
    char length[32];
    std::snprintf(length, sizeof length, "%.3f", seconds);
    return "wrote " + path + ": " + length + " s, peak " + formatDb(levels.peakDbfs) +
           " dBFS, RMS " + formatDb(levels.rmsDbfs) + " dBFS";
}

} // namespace host
