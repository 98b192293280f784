#include "WavWriter.h"
#include "WavFile.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

using host::WavSampleFormat;

const std::vector<float> kLeft{0.0f, 1.0f, -1.0f, 0.5f, 2.0f, std::nanf("")};
const std::vector<float> kRight{-0.25f, -2.0f, 1e-9f, -0.5f, 0.75f, -1.0f};

struct FormatCase {
    WavSampleFormat format;
    std::uint32_t formatTag;
    std::uint32_t bitsPerSample;
    std::uint32_t fmtSize;
};

class WavWriterFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WavWriterFormats, HeaderFieldsAndSizesReadBack) {
    const FormatCase& c = GetParam();
    const auto image =
        host::encodeStereoWav(kLeft.data(), kRight.data(), kLeft.size(), 44'100, c.format);
    const WavFile wav = WavFile::parse(image);
    ASSERT_TRUE(wav.valid) << wav.problem;

    ASSERT_EQ(wav.chunks.count("fmt "), 1u);
    const auto& fmt = wav.chunks.at("fmt ");
    ASSERT_EQ(fmt.size(), c.fmtSize);
    const std::uint32_t blockAlign = 2 * c.bitsPerSample / 8;
    EXPECT_EQ(WavFile::u16(fmt, 0), c.formatTag);
    EXPECT_EQ(WavFile::u16(fmt, 2), 2u);                   // channels
    EXPECT_EQ(WavFile::u32(fmt, 4), 44'100u);              // sample rate
    EXPECT_EQ(WavFile::u32(fmt, 8), 44'100u * blockAlign); // bytes a second
    EXPECT_EQ(WavFile::u16(fmt, 12), blockAlign);
    EXPECT_EQ(WavFile::u16(fmt, 14), c.bitsPerSample);
    ASSERT_EQ(wav.chunks.count("data"), 1u);
    EXPECT_EQ(wav.chunks.at("data").size(), kLeft.size() * blockAlign);

    if (c.format == WavSampleFormat::float32) {
        EXPECT_EQ(WavFile::u16(fmt, 16), 22u); // extension size
        EXPECT_EQ(WavFile::u16(fmt, 18), 32u); // valid bits
        EXPECT_EQ(WavFile::u32(fmt, 20), 3u);  // front left and right
        const std::vector<std::uint8_t> ieeeFloat{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        EXPECT_EQ(std::vector<std::uint8_t>(fmt.begin() + 24, fmt.end()), ieeeFloat);
        ASSERT_EQ(wav.chunks.count("fact"), 1u);
        EXPECT_EQ(WavFile::u32(wav.chunks.at("fact"), 0), kLeft.size());
    } else {
        EXPECT_EQ(wav.chunks.count("fact"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WavWriterFormats,
                         ::testing::Values(FormatCase{WavSampleFormat::float32, 0xFFFE, 32, 40},
                                           FormatCase{WavSampleFormat::pcm24, 0x0001, 24, 16}));

TEST(WavWriter, FloatSamplesAreStoredBitForBitInterleaved) {
    const auto image = host::encodeStereoWav(kLeft.data(), kRight.data(), kLeft.size(), 48'000,
                                             WavSampleFormat::float32);
    const WavFile wav = WavFile::parse(image);
    const auto& data = wav.chunks.at("data");
    for (std::size_t i = 0; i < kLeft.size(); ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            const float expected = channel == 0 ? kLeft[i] : kRight[i];
            std::uint32_t expectedBits = 0;
            std::memcpy(&expectedBits, &expected, 4);
            EXPECT_EQ(WavFile::u32(data, (2 * i + channel) * 4), expectedBits)
                << i << "/" << channel;
        }
    }
}

TEST(WavWriter, Pcm24RoundsAndClipsToFullScale) {
    const auto image = host::encodeStereoWav(kLeft.data(), kRight.data(), kLeft.size(), 48'000,
                                             WavSampleFormat::pcm24);
    const WavFile wav = WavFile::parse(image);
    const auto& data = wav.chunks.at("data");
    auto sampleAt = [&](std::size_t index) {
        const std::uint32_t raw =
            data[3 * index] | (data[3 * index + 1] << 8) | (data[3 * index + 2] << 16);
        return static_cast<std::int32_t>(raw << 8) >> 8; // sign-extend 24 bits
    };
    // Left then right of each frame; NaN is written as silence.
    const std::vector<std::int32_t> expected{0,        -2097152, 8388607, -8388607,
                                             -8388607, 0,        4194304, -4194304,
                                             8388607,  6291455,  0,       -8388607};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sampleAt(i), expected[i]) << i;
}

TEST(WavWriter, WritesTheEncodedImageToAFile) {
    TemporaryFolder folder;
    const std::string path = folder.path() + "/out.wav";
    std::string error;
    ASSERT_TRUE(host::writeStereoWav(path, kLeft.data(), kRight.data(), kLeft.size(), 96'000,
                                     WavSampleFormat::pcm24, error))
        << error;
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(written, host::encodeStereoWav(kLeft.data(), kRight.data(), kLeft.size(), 96'000,
                                             WavSampleFormat::pcm24));

    EXPECT_FALSE(host::writeStereoWav(folder.path() + "/missing/out.wav", kLeft.data(),
                                      kRight.data(), kLeft.size(), 96'000, WavSampleFormat::pcm24,
                                      error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(WavWriter, EmptyAudioIsAValidFile) {
    const auto image = host::encodeStereoWav(nullptr, nullptr, 0, 48'000, WavSampleFormat::float32);
    const WavFile wav = WavFile::parse(image);
    ASSERT_TRUE(wav.valid) << wav.problem;
    EXPECT_TRUE(wav.chunks.at("data").empty());
}

} // namespace
