// vorn-host renders through the VST 3 bundle exactly what it renders through
// the instrument unit.
#include "ChildProcess.h"
#include "Module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace {

const std::string kHost = VORN_HOST_EXE;
const std::string kBundle = VORN_VST3_BUNDLE;
const std::string kUnit = VORN_AU_LIBRARY;
const std::string kPhrase = VORN_DEMO_PHRASE;

// A file that cannot be opened gives an empty vector, not an error, so callers must check the size
// before they compare.
std::vector<char> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Both runs get the same performance words and the same environment; only the option naming the
// plug-in and the output path differ.
TEST(VstHostRender, TheBundleAndTheUnitRenderTheSameSamples) {
    struct Case {
        const char* name;
        std::vector<std::string> performance;
    };
    // Half a second at 44100 Hz is 22050 frames, which is no multiple of 97 (227 buffers make
    // 22019). The last two cases play the same chord and differ only in the stereo options, which
    // the check after the loop relies on.
    const Case cases[] = {
        {"demo phrase, program 5", {"--midi", kPhrase, "--program", "5"}},
        {"chord, twelve voices, 24-bit",
         {"--notes", "48,55,60,64,67,72,76", "--seconds", "1", "--voices", "12", "--format", "24"}},
        {"chord, odd buffer and rate",
         {"--notes", "60,63", "--seconds", "0.5", "--buffer", "97", "--rate", "44100"}},
        {"spread chord", {"--notes", "48,60,67,76", "--seconds", "1"}},
        {"spread chord, wide and panned",
         {"--notes", "48,60,67,76", "--seconds", "1", "--stereo-width", "100", "--auto-pan"}},
    };
    std::map<std::string, std::vector<char>> rendered;
    for (const Case& c : cases) {
        // A new folder for each case keeps files of one case from reaching the next.
        TemporaryFolder folder;
        const std::map<std::string, std::string> environment = {
            {vorn::module::kTestHomeVariable, folder.path()}};
        std::vector<std::string> vst = {"render", "--vst3", kBundle};
        std::vector<std::string> unit = {"render", "--unit", kUnit};
        for (const std::string& word : c.performance) {
            vst.push_back(word);
            unit.push_back(word);
        }
        const std::string vstWav = folder.path() + "/vst.wav";
        const std::string unitWav = folder.path() + "/unit.wav";
        vst.insert(vst.end(), {"--out", vstWav});
        unit.insert(unit.end(), {"--out", unitWav});
        const ProcessResult a = runProcess(kHost, vst, environment, folder.path());
        const ProcessResult b = runProcess(kHost, unit, environment, folder.path());
        ASSERT_EQ(a.exitStatus, 0) << c.name << ": " << a.err;
        ASSERT_EQ(b.exitStatus, 0) << c.name << ": " << b.err;
        EXPECT_NE(a.out.find("wrote " + vstWav), std::string::npos) << a.out;
        const std::vector<char> fromVst = fileBytes(vstWav);
        // Two missing files would compare equal, so one must hold more than a bare header before
        // the comparison means anything.
        ASSERT_GT(fromVst.size(), 1000u) << c.name;
        EXPECT_TRUE(fromVst == fileBytes(unitWav)) << c.name << ": the files differ";
        // The outputs name different files, so only the text from the first colon on is compared.
        EXPECT_EQ(a.out.substr(a.out.find(':')), b.out.substr(b.out.find(':'))) << c.name;
        rendered[c.name] = fromVst;
    }
    // If both renderers ignored the stereo options alike, the comparisons above would still pass.
    // The keys must match the case names exactly, because operator[] answers an unknown name with
    // an empty vector.
    EXPECT_FALSE(rendered["spread chord"] == rendered["spread chord, wide and panned"])
        << "the stereo options changed nothing";
}

// The folder exists but is empty, so the refusal must come from looking inside it: exit status 1
// and a message that names the missing part.
TEST(VstHostRender, ABundleThatIsNotOneIsRefusedPlainly) {
    TemporaryFolder folder;
    const ProcessResult r = runProcess(
        kHost,
        {"render", "--vst3", folder.path(), "--notes", "60", "--out", folder.path() + "/x.wav"},
        {{vorn::module::kTestHomeVariable, folder.path()}}, folder.path());
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("holds no Contents/x86_64-linux"), std::string::npos) << r.err;
}

} // namespace
