/*
 * Checks the path from registration to a running unit: components are entered with a factory,
 * found by a description pattern, and built by calling that factory. The first two tests register
 * in-process factories, so that lookup and error reporting can be checked without a library on
 * disk. The last two go through loadLibrary, once with a working module and then with two paths
 * that must fail. The module test swaps the shared main queue for a local one first, because the
 * unit's visible state depends on work run from that queue.
 */
#include "RecordingUnit.h"

#include "audiounit/AudioUnitRegistry.h"
#include "audiounit/OwnedAudioBufferList.h"
#include "foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

constexpr OSType kMaker = fourCharCode("Vtst");

AudioComponentDescription description(const char (&type)[5], const char (&subtype)[5]) {
    return AudioComponentDescription{fourCharCode(type), fourCharCode(subtype), kMaker, 0, 0};
}

// Hands on the description it is given, so a test can tell from the unit which description the
// registry passed to the factory.
AudioUnitRegistry::Factory recordingFactory() {
    return [](const AudioComponentDescription& d) { return std::make_unique<RecordingUnit>(d); };
}

} // namespace

TEST(AudioUnitRegistry, FindsUnitsByDescriptionWithWildcards) {
    AudioUnitRegistry registry;
    ASSERT_TRUE(registry.registerComponent(description("aumu", "inst"), "Instrument", 1,
                                           recordingFactory()));
    ASSERT_TRUE(registry.registerComponent(description("aumi", "midi"), "Processor", 2,
                                           recordingFactory()));
    // Type, subtype and maker together identify a component, so the same three are refused even
    // under a new name.
    EXPECT_FALSE(
        registry.registerComponent(description("aumu", "inst"), "Again", 1, recordingFactory()));
    // A zero subtype means "anything" in a search. Registered as an identity it would be
    // ambiguous, so it is refused.
    EXPECT_FALSE(registry.registerComponent({kAudioUnitType_MusicDevice, 0, kMaker, 0, 0},
                                            "Wildcard", 1, recordingFactory()));
    // An empty factory is refused at registration, not later when a unit is asked for.
    EXPECT_FALSE(registry.registerComponent(description("aumu", "none"), "No factory", 1, {}));

    struct Case {
        AudioComponentDescription pattern;
        std::vector<std::string> names;
    };
    // Fields set in a pattern must match together. The music device type with subtype "midi" finds
    // nothing, although one component has that type and another that subtype. An empty pattern
    // finds both.
    const Case cases[] = {
        {{}, {"Instrument", "Processor"}},
        {{kAudioUnitType_MusicDevice, 0, 0, 0, 0}, {"Instrument"}},
        {{0, fourCharCode("midi"), 0, 0, 0}, {"Processor"}},
        {{0, 0, kMaker, 0, 0}, {"Instrument", "Processor"}},
        {{kAudioUnitType_MusicDevice, fourCharCode("midi"), 0, 0, 0}, {}},
        {{0, 0, fourCharCode("Othr"), 0, 0}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        // The names are compared as a list, so results must also come back in order of
        // registration.
        for (const auto& component : registry.components(c.pattern))
            names.push_back(component.name);
        EXPECT_EQ(names, c.names);
    }
    EXPECT_EQ(registry.find({kAudioUnitType_MIDIProcessor, 0, 0, 0, 0})->version, 2u);
}

TEST(AudioUnitRegistry, CreatesUnitsAndReportsWhyItCannot) {
    AudioUnitRegistry registry;
    registry.registerComponent(description("aumu", "inst"), "Instrument", 1, recordingFactory());
    // The exception must stop at the registry: the caller gets null, and the exception's text ends
    // up in the error string.
    registry.registerComponent(
        description("aumu", "thrw"), "Thrower", 1,
        [](const AudioComponentDescription&) -> std::unique_ptr<AUAudioUnit> {
            throw std::runtime_error("no engine");
        });
    registry.registerComponent(description("aumu", "null"), "Null", 1,
                               [](const AudioComponentDescription&) { return nullptr; });

    std::string error;
    // The pattern leaves type and maker open, yet the unit must carry the full registered
    // description and not the pattern with its zeros.
    auto unit = registry.instantiate({0, fourCharCode("inst"), 0, 0, 0}, &error);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->componentDescription(), description("aumu", "inst"));
    EXPECT_EQ(unit->outputBusses().count(), 1u);

    EXPECT_EQ(registry.instantiate(description("aumu", "thrw"), &error), nullptr);
    EXPECT_NE(error.find("no engine"), std::string::npos) << error;
    // A factory that returns null has no message of its own, so the error has to name the
    // component.
    EXPECT_EQ(registry.instantiate(description("aumu", "null"), &error), nullptr);
    EXPECT_NE(error.find("Null"), std::string::npos) << error;
    // Nothing is registered under this description, so the error spells out the type, subtype and
    // maker that were searched for.
    EXPECT_EQ(registry.instantiate(description("aufx", "none"), &error), nullptr);
    EXPECT_NE(error.find("aufx/none/Vtst"), std::string::npos) << error;
}

TEST(AudioUnitRegistry, LoadsAUnitLibraryThatSharesTheHostsMainQueue) {
    foundation::MainQueue queue;
    foundation::MainQueue* previous = foundation::MainQueue::setSharedForTesting(&queue);

    AudioUnitRegistry registry;
    std::string error;
    ASSERT_TRUE(registry.loadLibrary(VORN_TEST_UNIT_MODULE, &error)) << error;
    // Loading the same library twice succeeds but must not add its component again, which the size
    // check below confirms.
    ASSERT_TRUE(registry.loadLibrary(VORN_TEST_UNIT_MODULE, &error))
        << error; // no second registration
    const auto components = registry.components();
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].name, "Vorn Test: Module Unit");
    EXPECT_EQ(components[0].version, 7u);

    auto unit = registry.instantiate({kAudioUnitType_MIDIProcessor, 0, kMaker, 0, 0}, &error);
    ASSERT_NE(unit, nullptr) << error;
    // The unit reports a run count through its output name. It stays at 0 until this test pumps
    // the local queue, and then becomes 1, which proves that the library's code posted to the
    // host's queue and not to a copy of its own.
    EXPECT_EQ(unit->MIDIOutputNames(), (std::vector<std::string>{"ran 0"}));
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    EXPECT_EQ(unit->MIDIOutputNames(), (std::vector<std::string>{"ran 1"}));

    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    OwnedAudioBufferList buffers(2, 16);
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp time{};
    EXPECT_EQ(unit->renderBlock()(&flags, &time, 16, 0, buffers.list(), nullptr, nullptr), noErr);
    // The last frame of the second channel, so a render that stopped early or filled just one
    // channel would be noticed.
    EXPECT_EQ(buffers.samples(1)[15], 2.0f);
    // Released before the previous queue comes back, so the unit is torn down with the queue it
    // was created under.
    unit = nullptr;

    foundation::MainQueue::setSharedForTesting(previous);
}

TEST(AudioUnitRegistry, LibraryLoadFailuresAreReported) {
    AudioUnitRegistry registry;
    std::string error;
    EXPECT_FALSE(registry.loadLibrary("/nonexistent/libNothing.so", &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // This library does load, but lacks the registration function. The error must name that
    // symbol, and nothing may be left registered.
    EXPECT_FALSE(registry.loadLibrary(VORN_LIBRARY_WITHOUT_UNITS, &error));
    EXPECT_NE(error.find("VornRegisterAudioUnits"), std::string::npos) << error;
    EXPECT_TRUE(registry.components().empty());
}
