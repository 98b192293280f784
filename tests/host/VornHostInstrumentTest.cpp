// vorn-host run as a process on the real instrument, VornAU: the README's main
// job, and a note whose pitch is measured in the written file.
#include "ChildProcess.h"
#include "HostOptions.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace {

const std::string kHost = VORN_HOST_EXE;
const std::string kInstrument = VORN_AU_LIBRARY;
const std::string kDemoPhrase = VORN_DEMO_PHRASE;
const std::string kPrograms = VORN_PROGRAMS_EXE;

struct Stereo {
    std::vector<float> left, right;
};

// The samples of a 32-bit float stereo file.
Stereo readFloatWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    const WavFile wav = WavFile::parse(bytes);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. A
    // bad file therefore yields an empty Stereo, and callers check the size themselves.
    EXPECT_TRUE(wav.valid) << wav.problem;
    Stereo s;
    if (!wav.valid || wav.chunks.count("data") == 0) return s;
    const auto& data = wav.chunks.at("data");
    // A frame is two 4-byte floats, left first: frame 3 has left at byte 24 and right at byte 28.
    // The division drops a partial last frame.
    const std::size_t frames = data.size() / 8;
    s.left.resize(frames);
    s.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        std::memcpy(&s.left[i], data.data() + 8 * i, 4);
        std::memcpy(&s.right[i], data.data() + 8 * i + 4, 4);
    }
    return s;
}

// Covers from up to but not including to, cut at the end of x. An empty range gives 0, which would
// pass any upper bound, so check the length first.
float peakOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float peak = 0.0f;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

TEST(VornHostInstrument, RendersTheDemoPhrase) {
    TemporaryFolder folder;
    const std::string out = folder.path() + "/demo.wav";
    const auto run =
        runProcess(kHost, {"render", "--unit", kInstrument, "--midi", kDemoPhrase, "--out", out},
                   {}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // rfind with position 0 matches only at the start, so this is a prefix test and the peak value
    // itself is left open.
    EXPECT_EQ(run.out.rfind("wrote " + out + ": 9.000 s, peak ", 0), 0u) << run.out;

    const Stereo s = readFloatWav(out);
    ASSERT_EQ(s.left.size(), 9u * 48000u);
    // Every second of the phrase sounds; the tail after the last note fades.
    for (std::size_t second = 0; second < 8; ++second)
        EXPECT_GT(peakOf(s.left, second * 48000, (second + 1) * 48000), 0.01f) << second;
    EXPECT_LT(peakOf(s.left, 0, s.left.size()), 1.0f);
    // Compares the last 8,000 frames, a sixth of a second, with the whole seventh second.
    EXPECT_LT(peakOf(s.left, 8 * 48000 + 40000, 9 * 48000), peakOf(s.left, 6 * 48000, 7 * 48000));
}

TEST(VornHostInstrument, PlaysInitAtItsPitch) {
    TemporaryFolder folder;
    const std::string out = folder.path() + "/a.wav";
    // Program 1010 holds INIT; note 69 plays at 10^6 / 4545 us = 220.022 Hz.
    const auto run = runProcess(kHost,
                                {"render", "--unit", kInstrument, "--program", "1010", "--notes",
                                 "69", "--seconds", "2", "--rate", "44100", "--out", out},
                                {}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Stereo s = readFloatWav(out);
    ASSERT_GE(s.left.size(), 2u * 44100u);
    // Upward zero crossings over the second second, with interpolation.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    bool armed = false;
    // A crossing counts only after the signal has dropped below a tenth of the peak, so ripple
    // around zero is not counted as extra cycles.
    const float low = -0.1f * peakOf(s.left, 44100, 88200);
    for (std::size_t i = 44101; i < 88200; ++i) {
        if (s.left[i] < low) armed = true;
        if (armed && s.left[i - 1] < 0.0f && s.left[i] >= 0.0f) {
            // Places the crossing on the straight line between the two samples: from -0.1 to 0.3
            // it lies 0.25 of a frame after i - 1.
            const double t = static_cast<double>(i - 1) +
                             s.left[i - 1] / static_cast<double>(s.left[i - 1] - s.left[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
            armed = false;
        }
    }
    // About 220 crossings are expected in one second. Having many also keeps last apart from
    // first, which the division below relies on.
    ASSERT_GT(crossings, 100);
    // n crossings enclose n - 1 periods: 220 of them span 219 periods, about 43,895 frames at the
    // expected pitch.
    EXPECT_NEAR((crossings - 1) * 44100.0 / (last - first), 220.022, 0.05);
}

// How far apart the channels are: the largest |left - right| over the render.
float channelDifference(const Stereo& s) {
    float difference = 0.0f;
    for (std::size_t i = 0; i < s.left.size(); ++i)
        difference = std::max(difference, std::fabs(s.left[i] - s.right[i]));
    return difference;
}

TEST(VornHostInstrument, StereoWidthAndAutoPanSpreadTheVoices) {
    TemporaryFolder folder;
    // The stereo options are appended to otherwise equal arguments, so differences between the
    // three renders come from those options alone.
    const auto render = [&](const std::string& name, std::vector<std::string> stereo) {
        std::vector<std::string> arguments{"render",
                                           "--unit",
                                           kInstrument,
                                           "--program",
                                           "A05",
                                           "--notes",
                                           "48,55,60,64,67",
                                           "--seconds",
                                           "0.5",
                                           "--tail",
                                           "0",
                                           "--out",
                                           folder.path() + "/" + name};
        arguments.insert(arguments.end(), stereo.begin(), stereo.end());
        const auto run = runProcess(kHost, arguments, {}, folder.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return readFloatWav(folder.path() + "/" + name);
    };
    const Stereo centred = render("centred.wav", {"--stereo-width", "0"});
    const Stereo wide = render("wide.wav", {"--stereo-width", "127"});
    const Stereo panned = render("panned.wav", {"--stereo-width", "127", "--auto-pan"});
    // An empty or silent render would also show a channel difference of 0, so sound is established
    // before the equality check below.
    ASSERT_FALSE(centred.left.empty());
    EXPECT_GT(peakOf(centred.left, 0, centred.left.size()), 0.01f);
    EXPECT_EQ(channelDifference(centred), 0.0f);
    EXPECT_GT(channelDifference(wide), 0.01f);
    EXPECT_GT(channelDifference(panned), 0.01f);
    // The wide render already differs between its channels, so only comparing the two renders
    // shows that auto-pan has an effect of its own.
    EXPECT_NE(panned.left, wide.left);
}

TEST(VornPrograms, EveryLabelItPrintsIsTheProgramOfItsLine) {
    TemporaryFolder folder;
    const auto run = runProcess(kPrograms, {}, {}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int program = 0;
    for (; std::getline(lines, line); ++program) {
        // The label ends at the first double space; without one, find gives npos and the whole
        // line is taken. It must parse back to the zero-based line number.
        const std::string label = line.substr(0, line.find("  "));
        EXPECT_EQ(host::parseProgram(label), std::optional<int>(program)) << line;
    }
    // Catches output that is empty or cut short, which the loop alone would pass. The count
    // matches programs 0 to 1199.
    EXPECT_EQ(program, 1200);

    const auto help = runProcess(kPrograms, {"--help"}, {}, folder.path());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("usage: vorn-programs\n", 0), 0u) << help.out;
    const auto wrong = runProcess(kPrograms, {"--all"}, {}, folder.path());
    EXPECT_EQ(wrong.exitStatus, 2);
    EXPECT_NE(wrong.err.find("unknown argument \"--all\""), std::string::npos) << wrong.err;
}

} // namespace

namespace {

// What the unit dropped is said at the end: here a SysEx of 9,000 bytes, cut
// at the parser's 8,192.
TEST(VornHostInstrument, SaysWhatTheUnitDropped) {
    TemporaryFolder folder;
    std::vector<std::uint8_t> sysex(9000, 0x01);
    sysex.back() = 0xF7;
    // Delta time 0, the SysEx status, then the length in 7-bit groups, high group first with its
    // top bit set: 9000 is 70 * 128 + 40, giving 0xC6 0x28. The length counts the closing 0xF7 but
    // not the 0xF0.
    std::vector<std::uint8_t> events = {0x00, 0xF0, 0x80 | (9000 >> 7), 9000 & 0x7F};
    events.insert(events.end(), sysex.begin(), sysex.end());
    // The end-of-track event, which closes a MIDI track.
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    // A format 0 header with one track and 0x01E0, or 480, ticks per quarter note.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                      0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
    // The track length is big-endian: 4 + 9000 + 4 = 9008 bytes is written as 00 00 23 30.
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<std::uint8_t>(events.size() >> shift));
    file.insert(file.end(), events.begin(), events.end());
    const std::string midi = folder.path() + "/long-sysex.mid";
    {
        // The inner scope closes the stream, so the whole file is written out before the host
        // process opens it.
        std::ofstream out(midi, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }

    const std::string out = folder.path() + "/a.wav";
    const auto run = runProcess(
        kHost, {"render", "--unit", kInstrument, "--midi", midi, "--out", out}, {}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Comparing the whole of stderr also rules out any other message, while the exit status above
    // stays 0 despite the dropped SysEx.
    EXPECT_EQ(run.err, "vorn-host: the unit dropped SysEx messages cut at 8,192 bytes: 1\n");

    // A render that drops nothing says nothing of it.
    const auto clean = runProcess(
        kHost, {"render", "--unit", kInstrument, "--notes", "60", "--seconds", "0.5", "--out", out},
        {}, folder.path());
    ASSERT_EQ(clean.exitStatus, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
}

} // namespace
