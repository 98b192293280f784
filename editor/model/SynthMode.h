#pragma once

#include <array>
#include <optional>
#include <string_view>

// The kind of synthesizer the editor talks to. The raw value is what is
// stored: the "mode" setting, the keys of the favourites file, the remote
// plug-in's editor state.
enum class SynthMode {
    og,      // "OG": an original Matrix-1000
    matrix6, // "Matrix 6": a Matrix-6
    quell,   // "Quell": the emulated device
};

// Every case, in declaration order.
inline constexpr std::array<SynthMode, 3> allSynthModes{SynthMode::og, SynthMode::matrix6,
                                                        SynthMode::quell};

std::string_view rawValue(SynthMode mode);
// Exactly one of the three raw values (same case, same spacing); none otherwise.
std::optional<SynthMode> synthModeFromRawValue(std::string_view raw);
