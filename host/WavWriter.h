#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

enum class WavSampleFormat {
    float32, // IEEE float, WAVE_FORMAT_EXTENSIBLE with a fact chunk
    pcm24,   // integer PCM, 3 bytes a sample, clipped to full scale
};

// Encodes two channels of `frames` samples each as a RIFF/WAVE file image.
// Empty when the audio would not fit the 32-bit RIFF sizes.
std::vector<std::uint8_t> encodeStereoWav(const float* left, const float* right, std::size_t frames,
                                          std::uint32_t sampleRate, WavSampleFormat format);

// Writes the file; on failure returns false with the reason in `error`.
bool writeStereoWav(const std::filesystem::path& path, const float* left, const float* right,
                    std::size_t frames, std::uint32_t sampleRate, WavSampleFormat format,
                    std::string& error);

} // namespace host
