/*
 * Maps each mode to its stored text and back; the reverse search compares with rawValue(), so each
 * spelling is decided there.
 */
#include "SynthMode.h"

std::string_view rawValue(SynthMode mode) {
    switch (mode) {
    case SynthMode::og:
        return "OG";
    case SynthMode::matrix6:
        return "Matrix 6";
    case SynthMode::quell:
        return "Quell";
    }
    // Reached only by a value outside the three cases.
    return "Quell";
}

std::optional<SynthMode> synthModeFromRawValue(std::string_view raw) {
    for (const SynthMode mode : allSynthModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}
