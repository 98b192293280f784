#include "WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace host {
namespace {

constexpr std::uint16_t kChannels = 2;
constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint32_t kFmtPcmBytes = 16;        // plain PCM fmt chunk
constexpr std::uint32_t kFmtExtensibleBytes = 40; // 16 + cbSize + 22 extension bytes
constexpr std::uint16_t kExtensionBytes = 22;
constexpr std::uint32_t kSpeakerFrontLeftRight = 0x3;
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, {00000003-0000-0010-8000-00AA00389B71}, as stored.
constexpr std::uint8_t kSubtypeIeeeFloat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr double kPcm24FullScale = 8'388'607.0;

class ByteSink {
public:
    explicit ByteSink(std::vector<std::uint8_t>& out) : out_(out) {}
    void tag(const char (&id)[5]) { out_.insert(out_.end(), id, id + 4); }
    void u16(std::uint16_t v) { le(v, 2); }
    void u32(std::uint32_t v) { le(v, 4); }
    void u24(std::uint32_t v) { le(v, 3); }
    void raw(const std::uint8_t* bytes, std::size_t n) {
        out_.insert(out_.end(), bytes, bytes + n);
    }

private:
    void le(std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t>& out_;
};

std::int32_t toPcm24(float sample) noexcept {
    if (!(sample == sample)) return 0; // NaN
    const double clipped = std::clamp(static_cast<double>(sample), -1.0, 1.0);
    return static_cast<std::int32_t>(std::lround(clipped * kPcm24FullScale));
}

} // namespace

std::vector<std::uint8_t> encodeStereoWav(const float* left, const float* right, std::size_t frames,
                                          std::uint32_t sampleRate, WavSampleFormat format) {
    const bool isFloat = format == WavSampleFormat::float32;
    const std::uint16_t bytesPerSample = isFloat ? 4 : 3;
    const std::uint16_t blockAlign = kChannels * bytesPerSample;
    const std::uint32_t fmtBytes = isFloat ? kFmtExtensibleBytes : kFmtPcmBytes;
    const std::uint32_t factChunk = isFloat ? 8 + 4 : 0;
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames) * blockAlign;
    const std::uint64_t riffBytes = 4 + (8 + fmtBytes) + factChunk + 8 + dataBytes; // data is even
    if (riffBytes > std::numeric_limits<std::uint32_t>::max() ||
        frames > std::numeric_limits<std::uint32_t>::max()) {
        return {};
    }

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(riffBytes) + 8);
    ByteSink sink(out);
    sink.tag("RIFF");
    sink.u32(static_cast<std::uint32_t>(riffBytes));
    sink.tag("WAVE");

    sink.tag("fmt ");
    sink.u32(fmtBytes);
    sink.u16(isFloat ? kFormatExtensible : kFormatPcm);
    sink.u16(kChannels);
    sink.u32(sampleRate);
    sink.u32(sampleRate * blockAlign);
    sink.u16(blockAlign);
    sink.u16(static_cast<std::uint16_t>(bytesPerSample * 8));
    if (isFloat) {
        sink.u16(kExtensionBytes);
        sink.u16(32); // valid bits
        sink.u32(kSpeakerFrontLeftRight);
        sink.raw(kSubtypeIeeeFloat, sizeof kSubtypeIeeeFloat);
        sink.tag("fact");
        sink.u32(4);
        sink.u32(static_cast<std::uint32_t>(frames));
    }

    sink.tag("data");
    sink.u32(static_cast<std::uint32_t>(dataBytes));
    for (std::size_t i = 0; i < frames; ++i) {
        for (const float sample : {left[i], right[i]}) {
            if (isFloat) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &sample, sizeof bits);
                sink.u32(bits);
            } else {
                sink.u24(static_cast<std::uint32_t>(toPcm24(sample)) & 0xFFFFFFu);
            }
        }
    }
    return out;
}

bool writeStereoWav(const std::filesystem::path& path, const float* left, const float* right,
                    std::size_t frames, std::uint32_t sampleRate, WavSampleFormat format,
                    std::string& error) {
    const std::vector<std::uint8_t> image =
        encodeStereoWav(left, right, frames, sampleRate, format);
    if (image.empty()) {
        error = "the audio is too long for a WAV file";
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot open " + path.string() + " for writing";
        return false;
    }
    file.write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    file.close();
    if (!file) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace host
