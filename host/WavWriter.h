#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum class WavSampleFormat {
    float32, // IEEE float, WAVE_FORMAT_EXTENSIBLE with a fact chunk; values kept as rendered
    pcm24,   // integer PCM, 3 bytes a sample, clipped to full scale
    pcm16,   // integer PCM, 2 bytes a sample, clipped to full scale
};

// How the format is named in messages: "32-bit float", "24-bit", "16-bit".
const char* wavFormatName(WavSampleFormat format) noexcept;

// The most frames a stereo WAV file of this format holds: its RIFF sizes are
// 32-bit, less room for the header chunks.
std::uint64_t maxWavFrames(WavSampleFormat format) noexcept;

// Writes a stereo WAV file through libsndfile as the audio arrives, in
// constant memory. The audio goes to a hidden file beside `path`, which
// replaces `path` only when finish succeeds: a failed render leaves whatever
// was there before. Main thread.
class StereoWavWriter {
public:
    StereoWavWriter();
    // Removes the unfinished file when finish was not reached.
    ~StereoWavWriter();
    StereoWavWriter(const StereoWavWriter&) = delete;
    StereoWavWriter& operator=(const StereoWavWriter&) = delete;

    // False, with the reason in `error`, when the file cannot be created.
    bool open(const std::filesystem::path& path, std::uint32_t sampleRate, WavSampleFormat format,
              std::string& error);
    // Appends `frames` frames. False, with the reason, when the disk refuses
    // them or the file would outgrow maxWavFrames.
    bool write(const float* left, const float* right, std::size_t frames, std::string& error);
    // Completes the header and moves the file into place.
    bool finish(std::string& error);

    std::uint64_t framesWritten() const noexcept { return framesWritten_; }
    // Integer formats: samples beyond full scale, written clipped (NaN is
    // written as silence and counted here too). Always 0 for float.
    std::uint64_t clippedSamples() const noexcept { return clippedSamples_; }

private:
    struct File;
    void abandon() noexcept;

    std::unique_ptr<File> file_;
    std::filesystem::path path_;
    std::filesystem::path partialPath_;
    WavSampleFormat format_ = WavSampleFormat::float32;
    std::vector<float> interleaved_;
    std::uint64_t framesWritten_ = 0;
    std::uint64_t clippedSamples_ = 0;
};

// Writes a whole render at once; on failure returns false with the reason in
// `error`. `clippedSamples`, when given, receives the writer's count.
bool writeStereoWav(const std::filesystem::path& path, const float* left, const float* right,
                    std::size_t frames, std::uint32_t sampleRate, WavSampleFormat format,
                    std::string& error, std::uint64_t* clippedSamples = nullptr);

} // namespace host
