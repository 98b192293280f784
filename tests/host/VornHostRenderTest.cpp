// vorn-host run as a process on the probe unit library, and on the VST 3 bundle where both
// paths must behave alike.
#include "ChildProcess.h"
#include "MidiFileBytes.h"
#include "Module.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The paths come in as build-time macros; each becomes a string here so that it can go into
// argument lists and be joined with other text.
const std::string kHost = VORN_HOST_EXE;
const std::string kProbe = PROBE_UNIT_PATH;
const std::string kVst3 = VORN_VST3_BUNDLE;

// The two ways vorn-host renders: through a unit library and through a VST 3
// bundle. Both stream to the same writer.
struct RenderPath {
    const char* name;
    std::vector<std::string> instrument; // the options that choose it
};
// Must stay below kProbe and kVst3, which it copies: globals of one source file are initialised in
// the order they are defined.
const RenderPath kRenderPaths[] = {
    {"unit", {"--unit", kProbe}},
    {"vst3", {"--vst3", kVst3}},
};

// `render` with the path's instrument, then `more`.
std::vector<std::string> renderWith(const RenderPath& path, const std::vector<std::string>& more) {
    // The command word has to come first. With the instrument kept apart from `more`, a test can
    // loop over kRenderPaths and hold both paths to the same options and expectations.
    std::vector<std::string> arguments{"render"};
    arguments.insert(arguments.end(), path.instrument.begin(), path.instrument.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The bundle keeps its shared folder and settings in the test's folder.
std::map<std::string, std::string> homeIn(const TemporaryFolder& folder) {
    // Returned by value, so a caller can add variables of its own, as the failure cases do with
    // VORN_AU_PATH.
    return {{vorn::module::kTestHomeVariable, folder.path()}};
}

// Binary mode keeps a 0x0A byte from being translated on platforms that do so. The stream closes
// on return, so a child started afterwards finds the whole file.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as no bytes, which WavFile::parse then reports as a missing
// header.
Bytes readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), {});
}

// 480 ticks a quarter at the default 120 bpm: a note from 0.5 s to 1.0 s.
Bytes oneNoteFile() {
    // Delta times hold seven bits a byte: 0x83 0x60 is 3 * 128 + 96 = 480 ticks, one quarter. Key
    // 0x3C goes on at velocity 0x64 after the first 480 and off after the next. The last three
    // bytes are the end-of-track event, and the truncated case cuts off exactly those.
    return concat({smfHeader(0, 1, 480), smfTrack({0x83, 0x60, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80,
                                                   0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00})});
}

// Frames are interleaved left, right, three bytes a sample, low byte first: frame 1 on the right
// starts at byte (2 + 1) * 3 = 9. Shifting up by 8 puts the 24-bit sign in bit 31, and the shift
// back copies it down, so 0xFFFFFF becomes -1. The index is not checked, so callers assert the
// size of `data` first.
std::int32_t pcm24At(const std::vector<std::uint8_t>& data, std::size_t frame, int channel) {
    const std::size_t at = (2 * frame + static_cast<std::size_t>(channel)) * 3;
    const std::uint32_t raw = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16);
    return static_cast<std::int32_t>(raw << 8) >> 8;
}

// The RMS covers both channels and the silence: (0.25² + 0.125²) / 2 is 0.039, a third of that is
// 0.013, and 10 * log10 of it is -18.9 dB. The peak is 20 * log10(0.25) = -12.0 dB.
TEST(VornHostRender, RendersAMidiFileToAWavAndPrintsItsSummary) {
    TemporaryFolder folder;
    const std::string midi = folder.path() + "/song.mid";
    const std::string wavPath = folder.path() + "/song.wav";
    writeFile(midi, oneNoteFile());

    const auto run =
        runProcess(kHost,
                   {"render", "--unit", kProbe, "--midi", midi, "--rate", "48000", "--buffer",
                    "256", "--tail", "0.5", "--format", "24", "--out", wavPath},
                   {}, folder.path());
    // An assertion, since the checks below read a file that a failed run would not have written;
    // stderr goes into the message to say why.
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // 1.0 s of song and 0.5 s of tail; the probe's ±0.25 left and ±0.125
    // right for a third of it.
    EXPECT_EQ(run.out, "wrote " + wavPath + ": 1.500 s, peak -12.0 dBFS, RMS -18.9 dBFS\n");

    const Bytes image = readFile(wavPath);
    const WavFile wav = WavFile::parse(image);
    ASSERT_TRUE(wav.valid) << wav.problem;
    // Format tag 1 is plain integer PCM, and the rate is the 32-bit field at offset 4 of the
    // chunk.
    EXPECT_EQ(WavFile::u16(wav.chunks.at("fmt "), 0), 1u);
    EXPECT_EQ(WavFile::u32(wav.chunks.at("fmt "), 4), 48'000u);
    const auto& data = wav.chunks.at("data");
    // 1.5 s at 48,000 Hz is 72,000 frames of two 3-byte samples. Asserted because pcm24At indexes
    // without a check.
    ASSERT_EQ(data.size(), 72'000u * 6);
    // The note sounds from frame 24,000 to 47,999: its events landed on the
    // exact frames, inside 256-frame blocks.
    EXPECT_EQ(pcm24At(data, 23'999, 0), 0);
    // Neither edge falls on a block boundary: frame 24,000 is 192 frames into block 93, and frame
    // 48,000 is 128 frames into block 187. A host that rounded events to block starts would fail
    // on the frames either side.
    EXPECT_NE(pcm24At(data, 24'000, 0), 0);
    EXPECT_NE(pcm24At(data, 47'999, 0), 0);
    EXPECT_EQ(pcm24At(data, 48'000, 0), 0);
    // Exact equality holds because 0.25 and 0.125 are powers of two, 2,097,152 and 1,048,576 in 24
    // bits, so neither is rounded.
    EXPECT_EQ(pcm24At(data, 24'000, 1) * 2, pcm24At(data, 24'000, 0));
}

// The other source of notes: a key list held for --seconds instead of a MIDI file. With no tail
// the chord sounds for the whole file, so the RMS is that of 0.039 undivided, -14.1 dB.
TEST(VornHostRender, RendersNotesForTheGivenTime) {
    TemporaryFolder folder;
    const std::string wavPath = folder.path() + "/chord.wav";
    const auto run = runProcess(kHost,
                                {"render", "--unit", kProbe, "--component", "aumu:Prob", "--notes",
                                 "60,64,67", "--seconds", "0.25", "--tail", "0", "--rate", "44100",
                                 "--program", "7", "--voices", "12", "--out", wavPath},
                                {}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + wavPath + ": 0.250 s, peak -12.0 dBFS, RMS -14.1 dBFS\n");
    const WavFile wav = WavFile::parse(readFile(wavPath));
    ASSERT_TRUE(wav.valid) << wav.problem;
    // No --format was given, so this also pins the default: 32-bit float under the extensible tag
    // 0xFFFE, at 8 bytes a stereo frame. 0.25 s at 44,100 Hz is 11,025 frames.
    EXPECT_EQ(WavFile::u16(wav.chunks.at("fmt "), 0), 0xFFFEu);
    EXPECT_EQ(wav.chunks.at("data").size(), 11'025u * 8);
}

// 36 bytes: a tempo of 16.8 s a quarter at one tick a quarter, then a note
// 2^28 - 1 ticks later, 143 years into the song.
Bytes centuriesLongFile() {
    // 0xFF 0xFF 0xFF 0x7F is the largest four-byte delta time, 268,435,455 ticks. Times 16.777215
    // s a tick that is about 4.5036e9 s, the figure the failure case expects in the message. The
    // track stops after the note-on, with no note-off or end-of-track event.
    return concat({smfHeader(0, 1, 1), smfTrack({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40})});
}

// One command line that must fail, with what it must say. Placeholders are used because the test's
// folder does not exist yet when the table is built; the test body fills them in.
struct FailureCase {
    const char* name;
    std::vector<std::string> arguments; // "{dir}" stands for the test's folder
    // 2 where the command line itself is refused, 1 where it parses but a file, library, length or
    // setting then turns out unusable.
    int exitStatus;
    const char* message;              // part of stderr
    // "{probe}" gives the probe library; anything else is taken as a name inside the test's
    // folder. It comes last and has a default, so most cases leave it out.
    std::string unitPath = "{probe}"; // $VORN_AU_PATH
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class VornHostFailures : public ::testing::TestWithParam<FailureCase> {};

// Each case gets a fresh folder holding both damaged or extreme MIDI files, whether it uses them
// or not, so the table needs no setup of its own.
TEST_P(VornHostFailures, ExplainAndExitNonZero) {
    TemporaryFolder folder;
    const Bytes whole = oneNoteFile();
    // Leaves 11 of the 14 bytes that the track's header announces.
    writeFile(folder.path() + "/cut.mid", Bytes(whole.begin(), whole.end() - 3));
    const Bytes centuries = centuriesLongFile();
    // Guards the point of the case: a file this small must not be able to ask for a render that
    // fills memory or disk.
    ASSERT_EQ(centuries.size(), 36u);
    writeFile(folder.path() + "/centuries.mid", centuries);
    std::vector<std::string> arguments;
    // Taken by value, because the replacement below edits the string and the parameter has to stay
    // as it is.
    for (std::string a : GetParam().arguments) {
        // 5 is the length of "{dir}". One replacement is enough, as no argument holds it twice;
        // "{probe}" and "{vst3}" count only as a whole argument.
        if (const auto at = a.find("{dir}"); at != std::string::npos)
            a.replace(at, 5, folder.path());
        arguments.push_back(a == "{probe}" ? kProbe : a == "{vst3}" ? kVst3 : a);
    }
    const std::string unitPath =
        GetParam().unitPath == "{probe}" ? kProbe : folder.path() + "/" + GetParam().unitPath;
    std::map<std::string, std::string> environment = homeIn(folder);
    // Gives the library to cases that pass neither --unit nor --vst3, such as the one asking for
    // aumu:Nope.
    environment["VORN_AU_PATH"] = unitPath;
    const auto run = runProcess(kHost, arguments, environment, folder.path());
    EXPECT_EQ(run.exitStatus, GetParam().exitStatus) << run.err;
    // Part of the text is enough, since messages also carry paths that change from run to run.
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // A refused render must not leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/x.wav"));
}

// The closing lambda puts each name into the test's name, so names must be unique and hold only
// letters, digits and underscores. The length limits follow from 32-bit sizes: at 8 bytes a frame,
// 2^32 bytes last 11,184 s at 48,000 Hz and 2,796 s at 192,000 Hz, while an hour at that rate
// needs 5.5 GB. A label can be well formed and still lie past the bank: C05 is program 1205 and
// exits with 1, while A5 is no label at all and exits with 2.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, VornHostFailures,
    ::testing::Values(
        FailureCase{"truncated_midi",
                    {"render", "--midi", "{dir}/cut.mid", "--out", "{dir}/x.wav"},
                    1,
                    "cut.mid: track 0 is truncated"},
        FailureCase{"missing_midi",
                    {"render", "--midi", "{dir}/none.mid", "--out", "{dir}/x.wav"},
                    1,
                    "cannot open"},
        FailureCase{"unit_without_instrument",
                    {"render", "--component", "aumu:Nope", "--notes", "60", "--out", "{dir}/x.wav"},
                    1,
                    "registers no matching instrument"},
        FailureCase{"bad_library", {"list", "--unit", "{dir}/cut.mid"}, 1, "cannot load"},
        FailureCase{"no_out", {"render", "--notes", "60"}, 2, "render needs --out"},
        FailureCase{"both_sources",
                    {"render", "--notes", "60", "--midi", "a.mid", "--out", "x.wav"},
                    2,
                    "either --midi FILE or --notes LIST"},
        FailureCase{"bad_note",
                    {"render", "--notes", "60,128", "--out", "x.wav"},
                    2,
                    "bad value \"60,128\" for --notes"},
        FailureCase{"bad_voices", {"play", "--voices", "8"}, 2, "--voices: 6 or 12"},
        FailureCase{"option_of_other_command",
                    {"list", "--out", "x.wav"},
                    2,
                    "--out does not apply to list"},
        FailureCase{"unknown_command", {"bounce"}, 2, "unknown command"},
        // Refused before anything is rendered or allocated.
        FailureCase{"centuries_of_midi",
                    {"render", "--midi", "{dir}/centuries.mid", "--out", "{dir}/x.wav"},
                    1,
                    "the render would last 4.5036e+09 s, but a 32-bit float WAV file at 48000 Hz "
                    "holds at most 11184 s (3.1 hours)"},
        FailureCase{"an_hour_at_192k",
                    {"render", "--notes", "60", "--seconds", "3600", "--tail", "0", "--rate",
                     "192000", "--out", "{dir}/x.wav"},
                    1,
                    "the render would last 3600 s, but a 32-bit float WAV file at 192000 Hz holds "
                    "at most 2796 s"},
        FailureCase{"an_hour_at_192k_through_vst3",
                    {"render", "--vst3", "{vst3}", "--notes", "60", "--seconds", "3600", "--tail",
                     "0", "--rate", "192000", "--out", "{dir}/x.wav"},
                    1,
                    "the render would last 3600 s, but a 32-bit float WAV file at 192000 Hz holds "
                    "at most 2796 s"},
        FailureCase{"fractional_rate",
                    {"render", "--notes", "60", "--rate", "44100.5", "--out", "{dir}/x.wav"},
                    2,
                    "--rate: a whole number of Hz, 8000..384000"},
        FailureCase{"program_neither_number_nor_label",
                    {"render", "--notes", "60", "--program", "A5", "--out", "{dir}/x.wav"},
                    2,
                    "--program: a program number (0..1199 on Vorn) or a label"},
        FailureCase{"program_past_the_bank",
                    {"render", "--notes", "60", "--program", "C05", "--out", "{dir}/x.wav"},
                    1,
                    "program 1205 is outside 0..1199"},
        FailureCase{"program_past_the_bank_through_vst3",
                    {"render", "--vst3", "{vst3}", "--notes", "60", "--program", "5000", "--out",
                     "{dir}/x.wav"},
                    1,
                    "program 5000 is outside 0..1199"},
        FailureCase{"width_past_the_plug_in",
                    {"render", "--vst3", "{vst3}", "--notes", "60", "--stereo-width", "200",
                     "--out", "{dir}/x.wav"},
                    1,
                    "stereo width 200 is outside 0..127"},
        FailureCase{"width_past_the_unit",
                    {"render", "--notes", "60", "--stereo-width", "200", "--out", "{dir}/x.wav"},
                    1,
                    "stereo width 200 is outside 0..127"},
        FailureCase{"list_with_nothing_to_load", {"list"}, 1, "cannot load", "none.so"},
        FailureCase{"bare_name_is_not_searched_for",
                    {"list", "--unit", "libjack.so.0"},
                    1,
                    "cannot load ./libjack.so.0"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(VornHostRender, ClippedIntegerSamplesAreCountedAndWarnedAbout) {
    TemporaryFolder folder;
    // Shared by both runs, so that only the format and the output file differ. Velocity 127 is
    // what drives the probe past full scale.
    const std::vector<std::string> loud{"render",    "--unit", kProbe,   "--notes", "60",
                                        "--seconds", "0.1",    "--tail", "0",       "--velocity",
                                        "127",       "--rate", "48000"};
    // Copies `loud` on each call, so the options of one run do not pile up in the next.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = loud;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // The probe's ±1.5 on the left clips in every frame; ±0.75 on the right never does.
    const auto clipped = runProcess(
        kHost, with({"--format", "24", "--out", folder.path() + "/24.wav"}), {}, folder.path());
    ASSERT_EQ(clipped.exitStatus, 0) << clipped.err;
    // 0.1 s at 48,000 Hz is 4,800 frames with one clipped sample in each. The whole of stderr is
    // compared, and the exit status stays 0: clipping is a warning, not a failure.
    EXPECT_EQ(clipped.err,
              "vorn-host: warning: 4800 samples went beyond full scale and were clipped in the "
              "24-bit file; lower the level, or write --format float to keep them\n");
    const auto kept = runProcess(
        kHost, with({"--format", "float", "--out", folder.path() + "/f.wav"}), {}, folder.path());
    ASSERT_EQ(kept.exitStatus, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    // Float stores values beyond 1.0 as they are, so nothing is warned about and the peak may go
    // above zero: 20 * log10(1.5) = 3.5 dB.
    EXPECT_NE(kept.out.find("peak 3.5 dBFS"), std::string::npos) << kept.out;
}

TEST(VornHostRender, ALongRenderStreamsInConstantMemory) {
    for (const RenderPath& path : kRenderPaths) {
        TemporaryFolder folder;
        // What the program holds, not what AddressSanitizer keeps back of
        // what it freed (the run loop's small allocations between blocks).
        std::map<std::string, std::string> environment = homeIn(folder);
        // Options already set are kept and ours goes last, where it takes precedence. The null
        // check matters because building a std::string from a null pointer is undefined.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        environment["ASAN_OPTIONS"] =
            std::string(sanitizer != nullptr ? sanitizer : "") + ":quarantine_size_mb=0";
        // Only the length differs between the two runs, so a difference in peak memory comes from
        // the length alone.
        const auto run = [&](const char* seconds) {
            return runProcess(
                kHost,
                renderWith(path, {"--notes", "60", "--seconds", seconds, "--tail", "0", "--rate",
                                  "48000", "--format", "16", "--out", folder.path() + "/long.wav"}),
                environment, folder.path(), std::chrono::minutes(4));
        };
        // The baseline: what the process, its libraries and the instrument take before length
        // plays any part.
        const auto shortRender = run("1");
        ASSERT_EQ(shortRender.exitStatus, 0) << path.name << ": " << shortRender.err;
        // Ten minutes: 220 MB of samples as floats, 115 MB in the file.
        const auto longRender = run("600");
        ASSERT_EQ(longRender.exitStatus, 0) << path.name << ": " << longRender.err;
        // 600 s at 48,000 Hz is 28,800,000 frames of two 16-bit samples, after 44 bytes of header.
        EXPECT_EQ(std::filesystem::file_size(folder.path() + "/long.wav"), 44u + 28'800'000u * 4)
            << path.name;
        // 16 MiB leaves room for noise, yet is far below what holding the samples in either form
        // would add.
        EXPECT_LT(longRender.peakResidentKib, shortRender.peakResidentKib + 16 * 1024)
            << path.name << ": a short render held " << shortRender.peakResidentKib << " KiB";
    }
}

TEST(VornHostRender, AFailedRenderKeepsTheEarlierFileAndLeavesNoPartOfItsOwn) {
    for (const RenderPath& path : kRenderPaths) {
        TemporaryFolder folder;
        // A folder of its own, so that the listing at the end shows just what the render left and
        // not the bundle's settings.
        const std::string outFolder = folder.path() + "/out";
        std::filesystem::create_directory(outFolder);
        const std::string wavPath = outFolder + "/x.wav";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the child starts.
        std::ofstream(wavPath) << "an earlier render";
        // The disk refuses the file past about 100 KiB, two seconds into the
        // render: a full disk, as the writer meets it.
        std::string command = "trap '' XFSZ; ulimit -f 200; exec '" + kHost + "'";
        // Ignoring XFSZ survives exec, so the write past the limit returns an error instead of
        // killing the process. exec also makes the exit status the host's own. The limit is 200
        // blocks of 512 bytes, while two seconds of float stereo at 48,000 Hz need 768,000 bytes,
        // so the render always meets it. Quoting each word keeps the shell from splitting it,
        // provided no path holds a single quote.
        for (const std::string& word :
             renderWith(path, {"--notes", "60", "--seconds", "2", "--out", wavPath}))
            command += " '" + word + "'";
        const auto run = runProcess("/bin/sh", {"-c", command}, homeIn(folder), folder.path());
        EXPECT_EQ(run.exitStatus, 1) << path.name << ": " << run.err;
        // The message must name the file the user asked for, not a temporary one.
        EXPECT_NE(run.err.find("vorn-host: cannot write " + wavPath + ": "), std::string::npos)
            << path.name << ": " << run.err;
        // The summary line may appear only once the file is complete.
        EXPECT_EQ(run.out, "") << path.name;
        const Bytes kept = readFile(wavPath);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "an earlier render") << path.name;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(outFolder))
            left.push_back(entry.path().filename().string());
        // A leftover temporary file would show up here as a second entry.
        EXPECT_EQ(left, std::vector<std::string>{"x.wav"}) << path.name;
    }
}

TEST(VornHostRender, StereoOptionsAndProgramLabelsReachTheUnit) {
    TemporaryFolder folder;
    const auto run =
        runProcess(kHost,
                   {"render", "--unit", kProbe, "--notes", "60", "--seconds", "0.1", "--program",
                    "B99", "--stereo-width", "90", "--auto-pan", "--out", folder.path() + "/x.wav"},
                   {}, folder.path());
    // The exit status is the whole check: it would be non-zero if an option were refused. B99 is a
    // label within the bank, unlike C05 in the failure cases, and 90 lies within the width's
    // 0..127.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

TEST(VornHostHelp, EachCommandPrintsItsOwnUsage) {
    TemporaryFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        const char* shows;
        const char* hides; // nullptr: everything is shown
    };
    // The second case has no --out, which render otherwise insists on, so a request for help must
    // win over the check for missing options.
    const Case cases[] = {
        {{"render", "--help"}, "vorn-host render", "vorn-host play"},
        {{"render", "--notes", "60", "-h"}, "--stereo-width", "vorn-host list"},
        {{"help", "play"}, "--no-connect", "vorn-host render"},
        {{"play", "--help"}, "out_left", "vorn-host list"},
        {{"--help"}, "vorn-host list", nullptr},
    };
    for (const Case& c : cases) {
        const auto run = runProcess(kHost, c.arguments, {}, folder.path());
        EXPECT_EQ(run.exitStatus, 0) << c.arguments[0];
        // Help that was asked for goes to stdout with status 0, unlike the explanations of a bad
        // command line.
        EXPECT_NE(run.out.find(c.shows), std::string::npos) << run.out;
        // Searching for a null pointer is undefined, so the case that hides nothing has to skip
        // this.
        if (c.hides != nullptr) {
            EXPECT_EQ(run.out.find(c.hides), std::string::npos) << run.out;
        }
    }
}

TEST(VornHostList, ABareNameIsTheFileInTheCurrentFolder) {
    TemporaryFolder folder;
    // The copy gets a name without a slash, which dlopen would look up in the system's library
    // folders and not here. The run is started in this folder, so the listing appears only if the
    // host turns the name into a path first.
    std::filesystem::copy_file(kProbe, folder.path() + "/probe.so");
    const auto run = runProcess(kHost, {"list", "--unit", "probe.so"}, {}, folder.path(),
                                std::chrono::seconds(60), folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "aumu Prob Vtst  Probe (version 1)\n");
}

TEST(VornHostList, PrintsTheUnitsTheLibraryRegisters) {
    TemporaryFolder folder;
    const auto run = runProcess(kHost, {"list", "--unit", kProbe}, {}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Compared whole, so an extra unit or a stray line fails too. The first two words are what
    // --component takes, joined by a colon.
    EXPECT_EQ(run.out, "aumu Prob Vtst  Probe (version 1)\n");
}

} // namespace
