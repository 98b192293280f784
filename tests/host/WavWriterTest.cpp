/*
 * Checks the WAV writer by writing small stereo signals to a temporary folder and reading the
 * bytes back through WavFile, which shares no code with it. One set of awkward samples runs
 * through all three formats, for the header first and then for the sample values. The streaming
 * writer is held to the one-call function byte for byte, and has to go through open, write and
 * finish before its file appears under the final name. The rest covers the length limit, unusable
 * paths and empty audio.
 */
#include "WavWriter.h"
#include "WavFile.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

using host::WavSampleFormat;

const std::vector<float> kLeft{0.0f, 1.0f, -1.0f, 0.5f, 2.0f, std::nanf("")};
const std::vector<float> kRight{-0.25f, -2.0f, 1e-9f, -0.5f, 0.75f, -1.0f};

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Writes kLeft and kRight in `format` and reads the file back.
WavFile written(const TemporaryFolder& folder, WavSampleFormat format,
                std::uint64_t* clipped = nullptr, std::uint32_t rate = 44'100) {
    const std::string path = folder.path() + "/out.wav";
    std::string error;
    // EXPECT and not ASSERT, which returns without a value and so does not compile in a function
    // that returns one.
    EXPECT_TRUE(host::writeStereoWav(path, kLeft.data(), kRight.data(), kLeft.size(), rate, format,
                                     error, clipped))
        << error;
    return WavFile::parse(readFile(path));
}

struct FormatCase {
    WavSampleFormat format;
    std::uint32_t formatTag;
    std::uint32_t bitsPerSample;
    // 16 for plain PCM. The extensible form adds a 2-byte length and 22 bytes of extension, which
    // makes 40.
    std::uint32_t fmtSize;
};

class WavWriterFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WavWriterFormats, HeaderFieldsAndSizesReadBack) {
    const FormatCase& c = GetParam();
    TemporaryFolder folder;
    const WavFile wav = written(folder, c.format);
    ASSERT_TRUE(wav.valid) << wav.problem;

    ASSERT_EQ(wav.chunks.count("fmt "), 1u);
    const auto& fmt = wav.chunks.at("fmt ");
    // Asserted because the readers below use fixed offsets without a bounds check.
    ASSERT_EQ(fmt.size(), c.fmtSize);
    // Bytes in one stereo frame: 2 * 24 / 8 = 6 for pcm24.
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
        // With tag 0xFFFE the real format stands in this 16-byte GUID, whose first two bytes are
        // the ordinary tag, 3 for IEEE float.
        const std::vector<std::uint8_t> ieeeFloat{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        EXPECT_EQ(std::vector<std::uint8_t>(fmt.begin() + 24, fmt.end()), ieeeFloat);
        ASSERT_EQ(wav.chunks.count("fact"), 1u);
        // `fact` counts frames, not single samples, so it equals the length of one channel.
        EXPECT_EQ(WavFile::u32(wav.chunks.at("fact"), 0), kLeft.size());
    } else {
        EXPECT_EQ(wav.chunks.count("fact"), 0u);
    }
    EXPECT_EQ(wav.chunks.count("PEAK"), 0u); // the data as rendered, nothing to keep in step
}

INSTANTIATE_TEST_SUITE_P(Formats, WavWriterFormats,
                         ::testing::Values(FormatCase{WavSampleFormat::float32, 0xFFFE, 32, 40},
                                           FormatCase{WavSampleFormat::pcm24, 0x0001, 24, 16},
                                           FormatCase{WavSampleFormat::pcm16, 0x0001, 16, 16}));

TEST(WavWriter, FloatSamplesAreStoredBitForBitInterleavedAndNeverCountAsClipped) {
    TemporaryFolder folder;
    // Starts at a value the test cannot produce, so the zero at the end shows that the writer set
    // it.
    std::uint64_t clipped = 99;
    const WavFile wav = written(folder, WavSampleFormat::float32, &clipped, 48'000);
    const auto& data = wav.chunks.at("data");
    for (std::size_t i = 0; i < kLeft.size(); ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            const float expected = channel == 0 ? kLeft[i] : kRight[i];
            std::uint32_t expectedBits = 0;
            // Compares bits, because NaN is unequal to itself and a float comparison would fail on
            // the last left sample.
            std::memcpy(&expectedBits, &expected, 4);
            EXPECT_EQ(WavFile::u32(data, (2 * i + channel) * 4), expectedBits)
                << i << "/" << channel;
        }
    }
    EXPECT_EQ(clipped, 0u);
}

TEST(WavWriter, IntegerFormatsClipToFullScaleAndCountWhatClipped) {
    TemporaryFolder folder;
    struct Case {
        WavSampleFormat format;
        int bytes;
        // Scaled by 2^23 or 2^15: 0.5 gives 4,194,304 in 24 bits. 1.0 would give 8,388,608, one
        // more than fits, so it is stored as 8,388,607, yet it does not count as clipped; -1.0
        // fits exactly.
        std::vector<std::int32_t> expected; // left then right of each frame
    };
    // NaN is written as silence and counted with the clipped samples.
    const Case cases[] = {
        {WavSampleFormat::pcm24,
         3,
         {0, -2097152, 8388607, -8388608, -8388608, 0, 4194304, -4194304, 8388607, 6291456, 0,
          -8388608}},
        {WavSampleFormat::pcm16,
         2,
         {0, -8192, 32767, -32768, -32768, 0, 16384, -16384, 32767, 24576, 0, -32768}},
    };
    for (const Case& c : cases) {
        std::uint64_t clipped = 0;
        const WavFile wav = written(folder, c.format, &clipped, 48'000);
        const auto& data = wav.chunks.at("data");
        // Moves the sample's sign bit to bit 31, so that the shift back extends it: 8 for three
        // bytes, 16 for two.
        const int shift = 32 - 8 * c.bytes;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            std::uint32_t raw = 0;
            for (int b = 0; b < c.bytes; ++b)
                raw |= static_cast<std::uint32_t>(data[c.bytes * i + b]) << (8 * b);
            EXPECT_EQ(static_cast<std::int32_t>(raw << shift) >> shift, c.expected[i])
                << c.bytes << " bytes, sample " << i;
        }
        EXPECT_EQ(clipped, 3u) << c.bytes << " bytes: 2.0, -2.0 and NaN";
    }
}

TEST(WavWriter, StreamedBlocksMakeTheSameFileAsOneWrite) {
    TemporaryFolder folder;
    std::vector<float> left(10'000), right(10'000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.01f * static_cast<float>(i));
        right[i] = -left[i];
    }
    const std::string whole = folder.path() + "/whole.wav";
    const std::string streamed = folder.path() + "/streamed.wav";
    std::string error;
    ASSERT_TRUE(host::writeStereoWav(whole, left.data(), right.data(), left.size(), 48'000,
                                     WavSampleFormat::pcm24, error));
    host::StereoWavWriter writer;
    ASSERT_TRUE(writer.open(streamed, 48'000, WavSampleFormat::pcm24, error)) << error;
    // 333 does not divide 10,000: thirty full blocks reach 9,990 and the last holds 10 frames, so
    // a short final block is covered too.
    for (std::size_t at = 0; at < left.size(); at += 333) {
        const std::size_t count = std::min<std::size_t>(333, left.size() - at);
        ASSERT_TRUE(writer.write(left.data() + at, right.data() + at, count, error)) << error;
    }
    EXPECT_EQ(writer.framesWritten(), left.size());
    ASSERT_TRUE(writer.finish(error)) << error;
    // Compares whole files, so the sizes in the header must come out the same although they were
    // not known at open.
    EXPECT_EQ(readFile(streamed), readFile(whole));
}

TEST(WavWriter, AnUnfinishedFileLeavesWhatWasThereAndNoLitter) {
    TemporaryFolder folder;
    const std::string path = folder.path() + "/out.wav";
    std::ofstream(path) << "an earlier render";
    std::string error;
    {
        // The inner scope destroys the writer without finish, and that has to happen before the
        // folder is looked at.
        host::StereoWavWriter writer;
        ASSERT_TRUE(writer.open(path, 48'000, WavSampleFormat::float32, error)) << error;
        ASSERT_TRUE(writer.write(kLeft.data(), kRight.data(), kLeft.size(), error));
        // A file longer than a WAV file holds is refused before anything is read.
        const std::uint64_t tooMany = host::maxWavFrames(WavSampleFormat::float32);
        // Six frames are already written, so even the limit itself is now too many. Null pointers
        // would crash a writer that read samples before checking the count.
        EXPECT_FALSE(writer.write(nullptr, nullptr, tooMany, error));
        EXPECT_NE(error.find("too long for a WAV file"), std::string::npos) << error;
    } // abandoned
    const auto bytes = readFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "an earlier render");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    // One entry is the earlier file alone; a temporary one left behind would make two.
    EXPECT_EQ(entries, 1u);
}

TEST(WavWriter, TheLengthLimitFitsThe32BitSizes) {
    for (const auto& [format, bytes] :
         {std::pair{WavSampleFormat::float32, 8u}, std::pair{WavSampleFormat::pcm24, 6u},
          std::pair{WavSampleFormat::pcm16, 4u}}) {
        const std::uint64_t limit = host::maxWavFrames(format);
        // Holds the limit from both sides: at least 4 KiB stay free for headers below the 32-bit
        // maximum, but fewer than 8 KiB go unused, so the limit is not needlessly low.
        EXPECT_LE(limit * bytes + 4096, std::numeric_limits<std::uint32_t>::max());
        EXPECT_GT(limit * bytes, std::numeric_limits<std::uint32_t>::max() - 8192u);
    }
}

TEST(WavWriter, SaysWhyAFileCannotBeWritten) {
    TemporaryFolder folder;
    std::string error;
    // Two ways to fail at opening: first the parent folder does not exist, then the path is itself
    // a folder.
    EXPECT_FALSE(host::writeStereoWav(folder.path() + "/missing/out.wav", kLeft.data(),
                                      kRight.data(), kLeft.size(), 96'000, WavSampleFormat::pcm24,
                                      error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(host::writeStereoWav(folder.path(), kLeft.data(), kRight.data(), kLeft.size(),
                                      96'000, WavSampleFormat::pcm24, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(WavWriter, EmptyAudioIsAValidFile) {
    TemporaryFolder folder;
    const std::string path = folder.path() + "/empty.wav";
    std::string error;
    // With zero frames the null pointers must not be read.
    ASSERT_TRUE(
        host::writeStereoWav(path, nullptr, nullptr, 0, 48'000, WavSampleFormat::float32, error))
        << error;
    const WavFile wav = WavFile::parse(readFile(path));
    ASSERT_TRUE(wav.valid) << wav.problem;
    // at() throws if there is no data chunk, so the chunk has to be present with size 0.
    EXPECT_TRUE(wav.chunks.at("data").empty());
}

} // namespace
