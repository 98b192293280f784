/*
 * Renders a probe unit through OfflineRenderer and compares what the probe recorded with what was
 * sent. Each test creates a registry, takes a probe from it and hands the probe to a renderer with
 * a sample rate and a block size. After render, received() shows the events in the order they
 * reached the unit, and calls() the blocks that were asked for. The setup cases add a step in
 * front: buildSetupEvents turns a UnitSetup into parameter events, which are then rendered like
 * the others.
 */
#include "OfflineRenderer.h"
#include "ProbeUnit.h"
#include "UnitSetup.h"

#include <gtest/gtest.h>

namespace {

using host::HostEvent;
using host::OfflineRenderer;

// The probe, created as a host does: through a registry.
std::unique_ptr<ProbeUnit> makeProbe(AudioUnitRegistry& registry) {
    // Registration must come before instantiate, which looks the unit up by its description. The
    // cast gives tests the probe's own records; the result is null when the unit is not a
    // ProbeUnit.
    registerProbeUnit(registry);
    auto unit = registry.instantiate({kAudioUnitType_MusicDevice, fourCharCode("Prob"), 0});
    return std::unique_ptr<ProbeUnit>(dynamic_cast<ProbeUnit*>(unit.release()));
}

HostEvent noteOn(AUEventSampleTime time, std::uint8_t note) {
    return HostEvent::midi(time, {0x90, note, 100});
}
HostEvent noteOff(AUEventSampleTime time, std::uint8_t note) {
    return HostEvent::midi(time, {0x80, note, 0});
}

// Events on and around block edges of several block sizes.
const std::vector<HostEvent> kPerformance{
    noteOn(0, 60),    noteOff(99, 60), noteOn(100, 61),  HostEvent::parameter(100, 2, 1.0f),
    noteOff(255, 61), noteOn(256, 62), noteOff(257, 62), noteOn(511, 63),
    noteOff(700, 63),
};
// Not a multiple of 64, 256 or 512, so those block sizes end in a shorter block, while 4096 covers
// the whole render in one.
constexpr AUEventSampleTime kFrames = 1000;

// The parameter is the block size in frames; a size of 1 puts each frame in its own block.
class OfflineRendererBlocks : public ::testing::TestWithParam<AUAudioFrameCount> {};

TEST_P(OfflineRendererBlocks, EventsArriveAtTheirSampleTimesWhateverTheBlockSize) {
    AudioUnitRegistry registry;
    auto probe = makeProbe(registry);
    ASSERT_TRUE(probe);
    OfflineRenderer renderer(*probe, {48'000.0, GetParam()});
    const auto result = renderer.render(kPerformance, kFrames);
    ASSERT_TRUE(result.ok()) << result.error;

    // Checked first, as the loop indexes both lists by the same number.
    ASSERT_EQ(probe->received().size(), kPerformance.size());
    for (std::size_t i = 0; i < kPerformance.size(); ++i) {
        const auto& got = probe->received()[i];
        EXPECT_EQ(got.sampleTime, kPerformance[i].sampleTime) << "event " << i;
        EXPECT_EQ(got.appliedAt, kPerformance[i].sampleTime)
            << "event " << i << " came in the wrong block";
    }
    // The parameter change shares sample time 100 with the note-on before it in the list, so index
    // 3 also shows that equal times keep their order.
    EXPECT_EQ(probe->received()[3].type, AURenderEventType::parameter);
    EXPECT_EQ(probe->received()[3].address, 2u);

    // Sound exactly while a note is held.
    ASSERT_EQ(result.left.size(), static_cast<std::size_t>(kFrames));
    // The ranges are half open and follow from kPerformance: the note-off at 99 already silences
    // frame 99, and the next note sounds from frame 100. The note from 256 to 257 lasts a single
    // frame.
    const std::vector<std::pair<AUEventSampleTime, AUEventSampleTime>> held{
        {0, 99}, {100, 255}, {256, 257}, {511, 700}};
    for (AUEventSampleTime t = 0; t < kFrames; ++t) {
        bool on = false;
        for (const auto& [from, to] : held)
            on = on || (t >= from && t < to);
        EXPECT_EQ(result.left[t] != 0.0f, on) << "frame " << t;
        // The halved right channel would show swapped channels or one channel copied to both.
        EXPECT_EQ(result.right[t], result.left[t] * 0.5f) << "frame " << t;
    }
    // The unit's MIDI output comes back with its sample times.
    std::vector<AUEventSampleTime> echoed;
    for (const auto& out : result.midiOutput)
        echoed.push_back(out.sampleTime);
    // The probe echoes the four note-ons; note-offs and the parameter change bring nothing back.
    EXPECT_EQ(echoed, (std::vector<AUEventSampleTime>{0, 100, 256, 511}));
    EXPECT_EQ(result.midiOutput[1].bytes, (std::vector<std::uint8_t>{0x90, 61, 100}));
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, OfflineRendererBlocks,
                         ::testing::Values(1u, 64u, 100u, 256u, 512u, 4096u));

TEST(OfflineRenderer, NeverAsksForMoreThanTheUnitsMaximum) {
    AudioUnitRegistry registry;
    auto probe = makeProbe(registry);
    // The unit's limit of 96 is below the renderer's block size of 256, so the smaller one has to
    // win.
    ASSERT_TRUE(probe->setMaximumFramesToRender(96));
    OfflineRenderer renderer(*probe, {44'100.0, 256});
    ASSERT_TRUE(renderer.render({}, kFrames).ok());

    AUEventSampleTime expectedStart = 0;
    for (const auto& call : probe->calls()) {
        EXPECT_LE(call.frames, 96u);
        // Each block must start where the one before ended, without gap or overlap; together they
        // must cover all 1000 frames.
        EXPECT_EQ(call.start, expectedStart);
        expectedStart += call.frames;
    }
    EXPECT_EQ(expectedStart, kFrames);
    EXPECT_EQ(probe->outputBusses()[0].format().sampleRate, 44'100.0);
    // After a render the unit is left with its resources released and no MIDI output block set.
    EXPECT_FALSE(probe->renderResourcesAllocated());
    EXPECT_FALSE(probe->MIDIOutputEventBlock());
}

TEST(OfflineRenderer, EarlyEventsGoFirstAndLateOnesAreNotDelivered) {
    AudioUnitRegistry registry;
    auto probe = makeProbe(registry);
    OfflineRenderer renderer(*probe, {48'000.0, 128});
    // Out of order on purpose: the renderer delivers by time, keeping the
    // order of equal times.
    const std::vector<HostEvent> events{noteOff(kFrames, 60), noteOn(300, 61), noteOn(-50, 60),
                                        noteOff(300, 61)};
    ASSERT_TRUE(renderer.render(events, kFrames).ok());
    // Three of the four arrive: the render covers frames 0 to 999, so the note-off at 1000 falls
    // outside. The event at -50 is applied at frame 0.
    ASSERT_EQ(probe->received().size(), 3u);
    EXPECT_EQ(probe->received()[0].appliedAt, 0);
    EXPECT_EQ(probe->received()[1].bytes[0], 0x90);
    EXPECT_EQ(probe->received()[1].appliedAt, 300);
    EXPECT_EQ(probe->received()[2].bytes[0], 0x80);
}

TEST(OfflineRenderer, SysExGoesAsOneSysExEventAndShortMessagesAsMidi) {
    AudioUnitRegistry registry;
    auto probe = makeProbe(registry);
    OfflineRenderer renderer(*probe, {48'000.0, 64});
    const std::vector<std::uint8_t> sysex{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    // The last message starts with a data byte, as the later packet of a split SysEx does, and
    // must be sent as SysEx although it is only two bytes long.
    const std::vector<HostEvent> events{HostEvent::midi(10, sysex), HostEvent::midi(70, {0xF8}),
                                        HostEvent::midi(70, {0x2A, 0xF7})};
    ASSERT_TRUE(renderer.render(events, 128).ok());
    ASSERT_EQ(probe->received().size(), 3u);
    const auto& whole = probe->received()[0];
    EXPECT_EQ(whole.type, AURenderEventType::MIDISysEx);
    // The length must match before std::equal, which reads as many bytes from the probe's record
    // as `sysex` holds.
    ASSERT_EQ(whole.length, sysex.size());
    EXPECT_TRUE(std::equal(sysex.begin(), sysex.end(), whole.bytes.begin()));
    EXPECT_EQ(probe->received()[1].type, AURenderEventType::MIDI);
    EXPECT_EQ(probe->received()[2].type, AURenderEventType::MIDISysEx); // a piece of SysEx
}

TEST(OfflineRenderer, ReportsAUnitThatCannotAllocate) {
    AudioUnitRegistry registry;
    auto probe = makeProbe(registry);
    // With at most one channel on its output bus the unit cannot take a stereo format, and the
    // render has to fail with an error that says so.
    probe->outputBusses()[0].setMaximumChannelCount(1);
    OfflineRenderer renderer(*probe, {48'000.0, 64});
    const auto result = renderer.render({}, 128);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("stereo"), std::string::npos) << result.error;
}

// An empty `parameters` list stands for a refused setup, so a setup that is accepted but yields no
// events cannot be written as a case here.
struct SetupCase {
    const char* name;
    host::UnitSetup setup;
    std::vector<std::pair<AUParameterAddress, AUValue>> parameters; // empty: refused
};

void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

class UnitSetupCases : public ::testing::TestWithParam<SetupCase> {};

TEST_P(UnitSetupCases, SetupArrivesAsParametersBeforeTheFirstNote) {
    const SetupCase& c = GetParam();
    AudioUnitRegistry registry;
    auto probe = makeProbe(registry);
    std::vector<HostEvent> events;
    std::string error;
    const bool built = host::buildSetupEvents(*probe, c.setup, events, error);
    ASSERT_EQ(built, !c.parameters.empty()) << error;
    if (!built) return;
    // The note has sample time 0, like the setup events, and is added last; the renderer keeps the
    // order of equal times, so the parameters reach the unit first.
    events.push_back(noteOn(0, 60));
    OfflineRenderer renderer(*probe, {48'000.0, 64});
    ASSERT_TRUE(renderer.render(events, 64).ok());
    // The one extra event is the note.
    ASSERT_EQ(probe->received().size(), c.parameters.size() + 1);
    for (std::size_t i = 0; i < c.parameters.size(); ++i) {
        EXPECT_EQ(probe->received()[i].type, AURenderEventType::parameter);
        EXPECT_EQ(probe->received()[i].address, c.parameters[i].first);
        EXPECT_EQ(probe->received()[i].value, c.parameters[i].second);
        EXPECT_EQ(probe->received()[i].appliedAt, 0);
    }
    EXPECT_EQ(probe->received().back().type, AURenderEventType::MIDI);
}

// The cases pin the borders: 1199 is accepted and 1200 refused, and 128 is refused for the third
// field. A 0 there is still sent, unlike an unset value, which sends nothing. The voice count goes
// out as a switch at address 2: 12 gives 1 and 6 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Setups, UnitSetupCases,
    ::testing::Values(
        SetupCase{"program", {5, std::nullopt, std::nullopt, false}, {{0, 5.0f}}},
        SetupCase{"program_and_twelve_voices",
                  {1199, 12, std::nullopt, false},
                  {{0, 1199.0f}, {2, 1.0f}}},
        SetupCase{"six_voices", {std::nullopt, 6, std::nullopt, false}, {{2, 0.0f}}},
        SetupCase{"program_out_of_range", {1200, std::nullopt, std::nullopt, false}, {}},
        SetupCase{"program_then_stereo",
                  {1005, std::nullopt, 90, true},
                  {{0, 1005.0f}, {3, 90.0f}, {4, 1.0f}}},
        SetupCase{"centred", {std::nullopt, std::nullopt, 0, false}, {{3, 0.0f}}},
        SetupCase{"width_out_of_range", {std::nullopt, std::nullopt, 128, false}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
