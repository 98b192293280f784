/*
 * Exercises the base audio unit through a small recording subclass: render state, event delivery,
 * output buffers, bus formats, presets, saved state and MIDI output. Most render tests follow the
 * same order of calls: set the frame limit if needed, allocate render resources, then call the
 * render block with a buffer list and an optional linked list of events. The recording unit stores
 * what reaches it, so a test renders once and then reads the records back. Rendering without
 * allocated resources is an error, and the frame limit is fixed while they are held.
 */
#include "RecordingUnit.h"

#include "audiounit/AURenderEventListBuilder.h"
#include "audiounit/OwnedAudioBufferList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Renders one buffer that starts at sample time 1000 with no input block. Event times in the tests
// are on the same scale, so 990 lies before this buffer and 1010 is ten frames into it.
AUAudioUnitStatus render(AUAudioUnit& unit, AUAudioFrameCount frames, AudioBufferList* output,
                         const AURenderEvent* events = nullptr) {
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp time{1000.0, 0, kAudioTimeStampSampleTimeValid};
    return unit.renderBlock()(&flags, &time, frames, 0, output, events, nullptr);
}

} // namespace

TEST(AudioUnit, RenderBlockChecksStateAndFrameCountBeforeTheUnit) {
    RecordingUnit unit;
    EXPECT_EQ(unit.maximumFramesToRender(), 512u);
    // Room for 1024 frames, more than the unit's limit, so a refusal below comes from the frame
    // check and not from a short buffer.
    OwnedAudioBufferList buffers(2, 1024);
    EXPECT_EQ(render(unit, 64, buffers.list()), kAudioUnitErr_Uninitialized);

    ASSERT_EQ(unit.allocateRenderResources(), noErr);
    EXPECT_TRUE(unit.renderResourcesAllocated());
    EXPECT_FALSE(unit.setMaximumFramesToRender(1024)); // not while allocated
    EXPECT_EQ(render(unit, 512, buffers.list()), noErr);
    // The limit is inclusive: 512 frames render and 513 do not.
    EXPECT_EQ(render(unit, 513, buffers.list()), kAudioUnitErr_TooManyFramesToProcess);
    // A missing buffer list is answered with an error code and must not be dereferenced.
    EXPECT_EQ(render(unit, 16, nullptr), kAudioUnitErr_InvalidParameter);

    unit.deallocateRenderResources();
    EXPECT_FALSE(unit.renderResourcesAllocated());
    // Deallocation returns the unit to its first state: rendering is refused again and the frame
    // limit may be changed.
    EXPECT_EQ(render(unit, 64, buffers.list()), kAudioUnitErr_Uninitialized);
    EXPECT_TRUE(unit.setMaximumFramesToRender(1024));
    ASSERT_EQ(unit.allocateRenderResources(), noErr);
    EXPECT_EQ(render(unit, 1024, buffers.list()), noErr);
}

TEST(AudioUnit, UnitsOwnFrameCheckAnswersTooManyFrames) {
    RecordingUnit unit;
    ASSERT_TRUE(unit.setMaximumFramesToRender(256));
    ASSERT_EQ(unit.allocateRenderResources(), noErr);
    OwnedAudioBufferList buffers(2, 512);
    // Calls the unit's own block directly, past the checks of renderBlock(), so the answer for 257
    // frames comes from the unit itself.
    const AUInternalRenderBlock internal = unit.internalRenderBlock();
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp time{};
    EXPECT_EQ(internal(&flags, &time, 257, 0, buffers.list(), nullptr, nullptr),
              kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(internal(&flags, &time, 256, 0, buffers.list(), nullptr, nullptr), noErr);
}

TEST(AudioUnit, EventsReachTheUnitInListOrder) {
    RecordingUnit unit;
    ASSERT_EQ(unit.allocateRenderResources(), noErr);
    const std::uint8_t noteOn[] = {0x90, 60, 100};
    const std::uint8_t sysex[] = {0xF0, 0x10, 0x06, 0x04, 0x01, 0x05, 0xF7};
    AURenderEventListBuilder events;
    // An event that is already late must still be delivered with its own time, neither dropped nor
    // moved to the buffer's start.
    events.addParameter(990, 1, 0.5f); // before the buffer
    EXPECT_TRUE(events.addMIDI(1000, 0, noteOn, 3));
    events.addParameterRamp(1010, 3, 64.0f, 32);
    EXPECT_TRUE(events.addSysEx(1020, 0, sysex, sizeof sysex));
    // A null event list still makes a node, so the unit has to cope with one that carries no data.
    events.addMIDIEventList(1030, 1, nullptr);
    // A MIDI node takes at most three bytes and a SysEx node at least one. Both refused calls must
    // leave the list as it was, hence five events and not seven.
    EXPECT_FALSE(events.addMIDI(1040, 0, noteOn, 4));
    EXPECT_FALSE(events.addSysEx(1040, 0, sysex, 0));
    ASSERT_EQ(events.size(), 5u);

    OwnedAudioBufferList buffers(2, 64);
    ASSERT_EQ(render(unit, 64, buffers.list(), events.head()), noErr);
    ASSERT_EQ(unit.recordCount(), 5u);
    struct Expected {
        AURenderEventType type;
        AUEventSampleTime time;
    };
    const Expected expected[] = {{AURenderEventType::parameter, 990},
                                 {AURenderEventType::MIDI, 1000},
                                 {AURenderEventType::parameterRamp, 1010},
                                 {AURenderEventType::MIDISysEx, 1020},
                                 {AURenderEventType::MIDIEventList, 1030}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(unit.record(i).type, expected[i].type) << i;
        EXPECT_EQ(unit.record(i).sampleTime, expected[i].time) << i;
    }
    // The records hold copies of the payload: address and value for parameters, length with first
    // and last byte for MIDI. The last byte shows that the message arrived in full.
    EXPECT_EQ(unit.record(0).address, 1u);
    EXPECT_EQ(unit.record(0).value, 0.5f);
    EXPECT_EQ(unit.record(1).length, 3u);
    EXPECT_EQ(unit.record(1).firstByte, 0x90);
    EXPECT_EQ(unit.record(1).lastByte, 100);
    // For a ramp the recorded value is the one passed to the builder as its target.
    EXPECT_EQ(unit.record(2).value, 64.0f);
    EXPECT_EQ(unit.record(3).length, sizeof sysex);
    EXPECT_EQ(unit.record(3).firstByte, 0xF0);
    EXPECT_EQ(unit.record(3).lastByte, 0xF7);

    // Each list node's raw type values are the platform's.
    const AURenderEvent* e = events.head();
    std::vector<int> types;
    // Walks the nodes by their own links, as a unit does, so the order of the list is checked
    // along with the types.
    for (; e != nullptr; e = e->head.next)
        types.push_back(static_cast<int>(e->head.eventType));
    EXPECT_EQ(types, (std::vector<int>{1, 8, 2, 9, 10}));
}

TEST(AudioUnit, BuffersWithoutDataArePointedAtTheUnitsAudio) {
    RecordingUnit unit;
    ASSERT_EQ(unit.allocateRenderResources(), noErr);
    OwnedAudioBufferList own(2, 32);
    ASSERT_EQ(render(unit, 32, own.list()), noErr);
    EXPECT_EQ(own.samples(0)[31], 1.0f);
    EXPECT_EQ(own.samples(1)[0], 2.0f);
    // The size is set in bytes per channel: 32 frames of 4 bytes make 128.
    EXPECT_EQ(own.list()->buffer(1).dataByteSize, 32u * sizeof(float));

    // With false the list has buffers but no sample memory, so each data pointer starts out null.
    // That is a valid request: the unit must point the buffer at audio of its own.
    OwnedAudioBufferList none(1, 32, false);
    EXPECT_EQ(none.samples(0), nullptr);
    ASSERT_EQ(render(unit, 32, none.list()), noErr);
    ASSERT_NE(none.samples(0), nullptr);
    EXPECT_EQ(none.samples(0)[0], 0.5f);
    // After a render the pointer refers to the unit's memory. Preparing the list again clears it,
    // so the next render is once more asked to supply audio, and sets the size for 16 frames, 64
    // bytes.
    none.prepare(16);
    EXPECT_EQ(none.samples(0), nullptr);
    EXPECT_EQ(none.list()->buffer(0).dataByteSize, 16u * sizeof(float));
}

TEST(AudioUnit, BusFormatsAreChecked) {
    RecordingUnit unit;
    AUAudioUnitBus& bus = unit.outputBusses()[0];
    EXPECT_EQ(unit.outputBusses().busType(), AUAudioUnitBusType::output);
    EXPECT_EQ(unit.inputBusses().count(), 0u);
    // Three channels, a set third format field and a zero sample rate are refused in turn. None of
    // them may disturb the current format, so the 48 kHz stereo default is still there afterwards.
    EXPECT_EQ(bus.setFormat(AudioFormat::standard(44100.0, 3)), kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(bus.setFormat(AudioFormat{44100.0, 2, true}), kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(bus.setFormat(AudioFormat::standard(0.0, 2)), kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(bus.format(), AudioFormat::standard(48000.0, 2));
    // A supported format can change rate and channel count together, and resources can then be
    // allocated for it.
    EXPECT_EQ(bus.setFormat(AudioFormat::standard(96000.0, 1)), noErr);
    EXPECT_EQ(bus.format().sampleRate, 96000.0);
    EXPECT_EQ(unit.allocateRenderResources(), noErr);
}

TEST(AudioUnit, SampleRatesOutsideEightKilohertzTo768KilohertzAreRefused) {
    RecordingUnit unit;
    AUAudioUnitBus& bus = unit.outputBusses()[0];
    // One step outside each limit, then extreme values. NaN needs its own case because its
    // comparisons are false: a check that merely rejects "too low" or "too high" would let it
    // through.
    const double refused[] = {7999.0,
                              768001.0,
                              1.5e11,
                              -44100.0,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (const double rate : refused) {
        EXPECT_FALSE(bus.supports(AudioFormat::standard(rate, 2))) << rate;
        EXPECT_EQ(bus.setFormat(AudioFormat::standard(rate, 2)), kAudioUnitErr_FormatNotSupported)
            << rate;
    }
    EXPECT_EQ(bus.format().sampleRate, 48000.0);
    // Both limits are themselves allowed. Resources are released on each pass so that the next
    // format is set on an unallocated unit.
    for (const double rate : {8000.0, 768000.0}) {
        EXPECT_EQ(bus.setFormat(AudioFormat::standard(rate, 2)), noErr) << rate;
        EXPECT_EQ(unit.allocateRenderResources(), noErr) << rate;
        unit.deallocateRenderResources();
    }
}

TEST(AudioUnit, CurrentPresetChangesAreAnnouncedAroundTheChange) {
    RecordingUnit unit;
    std::vector<std::string> log;
    // The observer reads the preset at the moment it is called. "will" therefore shows the old
    // value and "did" the new one, which proves that the calls stand on both sides of the
    // assignment.
    const auto token = unit.addObserver("currentPreset", [&](KeyValueChange change) {
        const auto preset = unit.currentPreset();
        log.push_back(std::string(change == KeyValueChange::willChange ? "will " : "did ") +
                      (preset ? preset->name : "none"));
    });
    // Watches another key. Its entry must stay out of the log, since a preset change does not
    // announce the parameter tree.
    unit.addObserver("parameterTree", [&](KeyValueChange) { log.push_back("tree"); });
    unit.setCurrentPreset(AUAudioUnitPreset{5, "Five"});
    unit.setCurrentPreset(std::nullopt);
    unit.removeObserver(token);
    // Changes the preset with the observer gone, so the value moves on while the log keeps its
    // four entries.
    unit.setCurrentPreset(AUAudioUnitPreset{6, "Six"});
    EXPECT_EQ(log, (std::vector<std::string>{"will none", "did Five", "will Five", "did none"}));
    EXPECT_EQ(unit.currentPreset(), (AUAudioUnitPreset{6, "Six"}));
}

TEST(AudioUnit, BaseFullStateDescribesTheComponentAndRoundTrips) {
    RecordingUnit unit;
    const foundation::PropertyList state = unit.fullState();
    EXPECT_EQ(*state.find("type")->asInteger(), fourCharCode("aumu"));
    EXPECT_EQ(*state.find("subtype")->asInteger(), fourCharCode("rcrd"));
    EXPECT_EQ(*state.find("manufacturer")->asInteger(), fourCharCode("Vtst"));
    EXPECT_EQ(*state.find("version")->asInteger(), 0x00010002);
    EXPECT_EQ(*state.find("name")->asString(), "Recording");
    // The base class has no state of its own, but the key must be present with empty data and not
    // be missing.
    ASSERT_NE(state.findData("data"), nullptr);
    EXPECT_TRUE(state.findData("data")->empty());
    // Comparing the whole decoded list also checks that integers, strings and empty data keep
    // their types in the binary form.
    const auto decoded = foundation::PropertyList::decodeBinary(state.encodeBinary());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, state);
    EXPECT_EQ(fourCharString(fourCharCode("aumi")), "aumi");
}

TEST(AudioUnit, HostsMIDIOutputBlockIsKeptForTheUnit) {
    RecordingUnit unit;
    std::vector<std::uint8_t> sent;
    unit.setMIDIOutputEventBlock([&](AUEventSampleTime, std::uint8_t, std::int64_t length,
                                     const std::uint8_t* bytes) -> AUAudioUnitStatus {
        // Copies the bytes, because the pointer belongs to the caller and need not be valid after
        // the block returns.
        sent.assign(bytes, bytes + length);
        return noErr;
    });
    const std::uint8_t message[] = {0xB0, 7, 100};
    // The block that was set must be the one handed back, so calling it here reaches the lambda
    // above.
    ASSERT_TRUE(unit.MIDIOutputEventBlock());
    EXPECT_EQ(unit.MIDIOutputEventBlock()(0, 0, 3, message), noErr);
    EXPECT_EQ(sent, (std::vector<std::uint8_t>{0xB0, 7, 100}));
    EXPECT_EQ(unit.MIDIOutputNames(), (std::vector<std::string>{"Recording Out"}));
}
