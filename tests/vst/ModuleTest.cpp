// The bundle as a host meets it: loaded with dlopen, entered, asked for its
// factory and its one class.
#include "Utf16.h"
#include "Vst3Instance.h"
#include "Vst3Module.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using host::vst3::Vst3Instance;
using host::vst3::Vst3Module;

// Comes from the build, which must define the macro as a string. The first test appends
// "/Contents/x86_64-linux/Vorn.so" to it, so the spelling of the path matters as well as its
// target.
const std::string kBundle = VORN_VST3_BUNDLE;

// Returns null when loading fails: ASSERT_ macros need a void function, so the failure is only
// recorded here with the loader's message. Callers must therefore assert the pointer themselves
// before using it.
std::unique_ptr<Vst3Module> loadBundle() {
    std::string error;
    auto module = Vst3Module::load(kBundle, error);
    EXPECT_TRUE(module) << error;
    return module;
}

// Runs nm and keeps the last word of each line, so "0000000000001139 T ModuleEntry" yields
// "ModuleEntry". If nm is absent or fails, the set stays empty, which the comparison with five
// expected names reports as a failure.
std::set<std::string> exportedSymbols(const std::string& library) {
    std::set<std::string> names;
    // -D reads the dynamic table, which is what dlsym can find, and --defined-only leaves out the
    // symbols the library merely imports. The quotes keep a path with spaces in one piece.
    const std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        std::string text(line.data());
        // Must come before the search for the last space: fgets keeps the newline, which would
        // become part of the name, and a trailing blank would leave an empty name.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        const auto space = text.rfind(' ');
        if (space != std::string::npos) names.insert(text.substr(space + 1));
    }
    ::pclose(pipe);
    return names;
}

// The sets are compared whole, so a helper symbol that leaks out fails the test just as a missing
// entry point does.
TEST(VstBundle, LiesWhereLinuxHostsLookAndExportsOnlyTheModuleEntryPoints) {
    const std::string library = host::vst3::bundleLibraryPath(kBundle);
    EXPECT_EQ(library, kBundle + "/Contents/x86_64-linux/Vorn.so");
    const std::set<std::string> expected = {"GetPluginFactory", "ModuleEntry", "ModuleExit",
                                            "bundleEntry", "bundleExit"};
    EXPECT_EQ(exportedSymbols(library), expected);
}

// The entry count runs 1 (load), 2, 3, then back to 2 and 1. Both pairs of names must share that
// one count, since each exit here undoes an entry whichever name made it.
TEST(VstBundle, CountsModuleEntriesAndRefusesAnExitWithoutOne) {
    auto module = loadBundle(); // one entry
    ASSERT_TRUE(module);
    auto entry = reinterpret_cast<bool (*)(void*)>(module->symbol("ModuleEntry"));
    auto exit = reinterpret_cast<bool (*)()>(module->symbol("ModuleExit"));
    auto bundleEntry = reinterpret_cast<bool (*)(void*)>(module->symbol("bundleEntry"));
    auto bundleExit = reinterpret_cast<bool (*)()>(module->symbol("bundleExit"));
    // Checked before the first call, because a symbol that was not found would otherwise be called
    // through a null pointer.
    ASSERT_TRUE(entry && exit && bundleEntry && bundleExit);
    EXPECT_TRUE(entry(nullptr));
    EXPECT_TRUE(bundleEntry(nullptr));
    EXPECT_TRUE(exit());
    EXPECT_TRUE(bundleExit());
    // Back to the loader's own entry; the factory still works.
    EXPECT_EQ(module->factory()->countClasses(), 1);
    // Takes the count from 1 to 0, so the next exit has nothing left to undo and must return false
    // without pushing the count below zero.
    EXPECT_TRUE(exit());
    EXPECT_FALSE(exit()) << "an exit without an entry";
    EXPECT_TRUE(entry(nullptr)); // leave one for the module's own exit
}

// A host may read the class through any of three generations of info structure. They are filled by
// separate calls, so each is checked for the same id and, where it has the fields, the same names
// and versions.
TEST(VstBundle, FactoryDescribesTheOneInstrumentClass) {
    auto module = loadBundle();
    ASSERT_TRUE(module);
    IPluginFactory* factory = module->factory();

    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Halwick");
    EXPECT_STRNE(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16);
    ASSERT_EQ(factory->countClasses(), 1);

    // Hosts store this id in saved projects to find the plug-in again, so it has to stay the same
    // from release to release. It is raw binary, hence memcmp and not a string comparison.
    const std::array<std::uint8_t, 16> expectedId = {0x25, 0x86, 0xAD, 0xB5, 0x33, 0xE0,
                                                     0x41, 0x55, 0xB1, 0x12, 0x1A, 0x51,
                                                     0x51, 0x72, 0xF1, 0x45};
    PClassInfo plain;
    ASSERT_EQ(factory->getClassInfo(0, &plain), kResultOk);
    EXPECT_EQ(std::memcmp(plain.cid, expectedId.data(), 16), 0);
    EXPECT_EQ(plain.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(plain.category, "Audio Module Class");
    EXPECT_STREQ(plain.name, "Vorn");
    // Index 1 is one past the last valid index when there is a single class.
    EXPECT_NE(factory->getClassInfo(1, &plain), kResultOk);

    // Receives the reference that queryInterface adds and releases it at the end of the test.
    // Being declared after the module, it is destroyed first, while the library is still loaded.
    IPtr<IPluginFactory3> third;
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&third)),
              kResultOk);
    PClassInfo2 second;
    ASSERT_EQ(third->getClassInfo2(0, &second), kResultOk);
    EXPECT_EQ(std::memcmp(second.cid, expectedId.data(), 16), 0);
    EXPECT_EQ(second.classFlags, 0u);
    EXPECT_STREQ(second.subCategories, "Instrument|Synth");
    // Empty although the factory info names a vendor: in VST 3 the class field overrides the
    // factory's, so a blank one leaves the factory's in force.
    EXPECT_STREQ(second.vendor, "");
    EXPECT_STREQ(second.version, "1.4.2.8");
    EXPECT_STREQ(second.sdkVersion, "VST 3.8.1");

    PClassInfoW wide;
    ASSERT_EQ(third->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(std::memcmp(wide.cid, expectedId.data(), 16), 0);
    // These fields hold UTF-16 and are converted before the comparison; the category strings below
    // are plain char even in the wide structure.
    EXPECT_EQ(vorn::utf8FromUtf16(wide.name), "Vorn");
    EXPECT_EQ(vorn::utf8FromUtf16(wide.version), "1.4.2.8");
    EXPECT_EQ(vorn::utf8FromUtf16(wide.sdkVersion), "VST 3.8.1");
    EXPECT_EQ(vorn::utf8FromUtf16(wide.vendor), "");
    EXPECT_STREQ(wide.subCategories, "Instrument|Synth");
    EXPECT_STREQ(wide.category, "Audio Module Class");

    // Later calls share the factory.
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(module->symbol("GetPluginFactory"));
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, factory);
    // Gives back the reference that the second call handed out. The pointer from the module is not
    // released here, as the module looks after that one.
    again->release();

    // Unknown class ids are refused.
    void* object = nullptr;
    const TUID other = {};
    EXPECT_NE(factory->createInstance(other, IComponent::iid, &object), kResultOk);
    // Still null after the refusal, so a caller that looks at the pointer and not the result finds
    // no object either.
    EXPECT_EQ(object, nullptr);
}

// Component, processor and controller are one object here, so a host needs no second instance and
// no connection between two halves.
TEST(VstBundle, OneObjectAnswersEveryInterfaceOfAnInstrument) {
    auto module = loadBundle();
    ASSERT_TRUE(module);
    // Declared between the module and the instance on purpose: destruction runs in reverse, so the
    // instance goes first, then its context, then the library that holds its code.
    host::vst3::HostContext context; // owned by the host: not counted
    std::string error;
    auto instance = Vst3Instance::create(*module->factory(), &context, error);
    ASSERT_TRUE(instance) << error;
    FUnknown* component = &instance->component();
    // Interface pointers of one object may differ in address under multiple inheritance, so they
    // can't be compared directly. The COM rule is that asking for FUnknown gives the same pointer
    // from whichever interface one starts, and that pointer is what gets compared.
    const auto same = [component](const TUID iid) {
        FUnknown* answer = nullptr;
        if (component->queryInterface(iid, reinterpret_cast<void**>(&answer)) != kResultOk)
            return false;
        FUnknown* identity = nullptr;
        answer->queryInterface(FUnknown::iid, reinterpret_cast<void**>(&identity));
        FUnknown* mine = nullptr;
        component->queryInterface(FUnknown::iid, reinterpret_cast<void**>(&mine));
        const bool result = identity == mine;
        // Three successful queries added three references. Without these releases the object would
        // outlive the instance that owns it.
        identity->release();
        mine->release();
        answer->release();
        return result;
    };
    EXPECT_TRUE(same(IComponent::iid));
    EXPECT_TRUE(same(IAudioProcessor::iid));
    EXPECT_TRUE(same(IEditController::iid));
    EXPECT_TRUE(same(IEditController2::iid));
    EXPECT_TRUE(same(IMidiMapping::iid));
    EXPECT_TRUE(same(IProcessContextRequirements::iid));
    EXPECT_TRUE(same(IUnitInfo::iid));
    EXPECT_TRUE(same(IPluginBase::iid));
    void* none = nullptr;
    EXPECT_EQ(component->queryInterface(IProgramListData::iid, &none), kNoInterface);

    // The controller interfaces were found on the component itself above, so there is no second
    // class id to report.
    TUID controllerId{};
    EXPECT_NE(instance->component().getControllerClassId(controllerId), kResultOk)
        << "no controller class of its own";
}

TEST(VstBundle, BusesArrangementsAndSampleSizes) {
    auto module = loadBundle();
    ASSERT_TRUE(module);
    host::vst3::HostContext context; // owned by the host: not counted
    std::string error;
    auto instance = Vst3Instance::create(*module->factory(), &context, error);
    ASSERT_TRUE(instance) << error;
    IComponent& component = instance->component();
    IAudioProcessor& processor = instance->processor();

    EXPECT_EQ(component.getBusCount(kAudio, kInput), 0);
    // Asserted, unlike the two zero counts, because the bus queries below use index 0 of these two
    // buses.
    ASSERT_EQ(component.getBusCount(kAudio, kOutput), 1);
    ASSERT_EQ(component.getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(component.getBusCount(kEvent, kOutput), 0);
    BusInfo output{};
    ASSERT_EQ(component.getBusInfo(kAudio, kOutput, 0, output), kResultTrue);
    EXPECT_EQ(vorn::utf8FromUtf16(output.name), "Output");
    EXPECT_EQ(output.channelCount, 2);
    EXPECT_EQ(output.busType, kMain);
    // Masked, so further flags on the bus would not fail the test.
    EXPECT_EQ(output.flags & BusInfo::kDefaultActive, BusInfo::kDefaultActive);
    BusInfo midi{};
    ASSERT_EQ(component.getBusInfo(kEvent, kInput, 0, midi), kResultTrue);
    EXPECT_EQ(vorn::utf8FromUtf16(midi.name), "MIDI In");
    EXPECT_EQ(midi.channelCount, 16);
    EXPECT_EQ(midi.busType, kMain);
    EXPECT_EQ(component.getBusInfo(kAudio, kOutput, 1, output), kInvalidArgument);

    struct Case {
        std::vector<SpeakerArrangement> inputs;
        std::vector<SpeakerArrangement> outputs;
        bool accepted;
    };
    // Accepted is exactly one output, mono or stereo, and no input. The refused rows break one
    // rule each: too many channels, two outputs, an input, no output at all.
    const Case cases[] = {
        {{}, {SpeakerArr::kStereo}, true},
        {{}, {SpeakerArr::kMono}, true},
        {{}, {SpeakerArr::k51}, false},
        {{}, {SpeakerArr::kStereo, SpeakerArr::kStereo}, false},
        {{SpeakerArr::kStereo}, {SpeakerArr::kStereo}, false},
        {{}, {}, false},
    };
    for (const Case& c : cases) {
        // Copied because the call takes non-const pointers, while the table is const.
        auto inputs = c.inputs;
        auto outputs = c.outputs;
        const tresult result =
            processor.setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()),
                                         outputs.data(), static_cast<int32>(outputs.size()));
        EXPECT_EQ(result == kResultTrue, c.accepted)
            << c.inputs.size() << " inputs, " << c.outputs.size() << " outputs";
        // Asked after refused rows too: the output bus must still report an arrangement, though
        // its value is compared only where the row was accepted.
        SpeakerArrangement now = 0;
        ASSERT_EQ(processor.getBusArrangement(kOutput, 0, now), kResultTrue);
        if (c.accepted) {
            EXPECT_EQ(now, c.outputs[0]);
        }
    }
    SpeakerArrangement mono = SpeakerArr::kMono;
    // A null input list with a count of 0 has to be accepted. Mono is set first because it differs
    // from 5.1 and from stereo, so the check below can tell which arrangement survived.
    ASSERT_EQ(processor.setBusArrangements(nullptr, 0, &mono, 1), kResultTrue);
    SpeakerArrangement refused = SpeakerArr::k51;
    processor.setBusArrangements(nullptr, 0, &refused, 1);
    SpeakerArrangement kept = 0;
    processor.getBusArrangement(kOutput, 0, kept);
    EXPECT_EQ(kept, SpeakerArr::kMono) << "a refused arrangement keeps the earlier one";

    EXPECT_EQ(processor.canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor.canProcessSampleSize(kSample64), kResultFalse);
    // Asking canProcessSampleSize is one thing, but a host may skip it, so setup itself has to
    // refuse 64-bit samples as well.
    ProcessSetup wide{kRealtime, kSample64, 512, 48000.0};
    EXPECT_NE(processor.setupProcessing(wide), kResultOk);
    // Rates the engine cannot run at are refused, not played at the old rate.
    for (const double rate : {0.0, 1000.0, 1'000'000.0, -48000.0}) {
        ProcessSetup odd{kRealtime, kSample32, 512, rate};
        EXPECT_EQ(processor.setupProcessing(odd), kResultFalse) << rate;
    }
    // A valid setup after five refused ones must still succeed, so a refusal leaves the processor
    // usable.
    ProcessSetup usual{kRealtime, kSample32, 512, 96000.0};
    EXPECT_EQ(processor.setupProcessing(usual), kResultOk);
    EXPECT_EQ(processor.getLatencySamples(), 0u);
}

TEST(VstBundle, RendersANoteThroughTheLoadedLibrary) {
    auto module = loadBundle();
    ASSERT_TRUE(module);
    host::vst3::HostContext context; // owned by the host: not counted
    std::string error;
    auto instance = Vst3Instance::create(*module->factory(), &context, error);
    ASSERT_TRUE(instance) << error;
    ASSERT_TRUE(instance->start(48000.0, 512));
    host::vst3::EventList events;
    events.noteOn(0, 0, 60, 0.8f);
    std::vector<float> left(512), right(512);
    // One pointer per channel, as the channels are separate buffers and not interleaved.
    float* outputs[2] = {left.data(), right.data()};
    double level = 0.0;
    // 20 blocks of 512 samples are 10240 samples, about 213 ms at 48 kHz, which gives a slow
    // attack time to rise. The note is sent with the first block alone and is never released, so
    // it sounds to the end.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(instance->process(512, nullptr, i == 0 ? &events : nullptr, outputs), kResultOk);
        for (float s : left)
            level = std::max(level, static_cast<double>(std::abs(s)));
    }
    // The peak of the left channel over all the blocks; 0.01 is 40 dB below full scale.
    EXPECT_GT(level, 0.01);
}

} // namespace
