// The render thread's side: the host's events and parameter points reach the
// engine at their samples and in the right order, and the output buses.
#include "VstTestSupport.h"

#include "ParameterByte.h"
#include "ParameterIds.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace {

using namespace vsttest;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace id = vorn::parameter;

// The MIDI the engine received, recorded by wrapping nothing: the engine's own
// state tells what arrived.
// The patch byte of VCF Frequency (parameter 21).
const int kCutoffByte = matrix::kParameterByte[21];

// Reads part 0 alone, the part the tests' notes on channel 0 arrive at.
int heldNotes(const matrix::MatrixEngine& engine) {
    return engine.part(0).heldCount;
}

// The velocity a voice keeps for a MIDI note-on of velocity `midi`.
int voiceVelocityFor(int midi) {
    // An engine of its own plays the one note, so the first active voice found is that note's; -1
    // means no voice started.
    matrix::MatrixEngine engine;
    engine.prepare(48000.0);
    const std::uint8_t message[3] = {0x90, 60, static_cast<std::uint8_t>(midi)};
    engine.handleMidi(message, 3);
    for (int v = 0; v < matrix::MatrixEngine::kVoiceCount; ++v)
        if (engine.voice(v).active) return engine.voice(v).velocity;
    return -1;
}

TEST(VstProcess, ConvertsVelocitiesToMidiAsTheHardwareSeesThem) {
    struct Case {
        float velocity;
        int midi;
    };
    // Velocity 0 must still sound, and a MIDI note-on of velocity 0 means note-off, so the lowest
    // result is 1. 0.5 × 127 = 63.5 is expected as 64, and 1.5, above the range, is held at 127.
    const Case cases[] = {{0.0f, 1},           {1.0f / 127.0f, 1}, {0.5f, 64},
                          {100 / 127.0f, 100}, {1.0f, 127},        {1.5f, 127}};
    for (const Case& c : cases) {
        // A new instance for each case keeps the voice of the case before out of the search below.
        InProcess p;
        p.start();
        EventList events;
        events.noteOn(0, 0, 60, c.velocity);
        ASSERT_EQ(p.block(64, nullptr, &events), kResultOk);
        int found = -1;
        for (int v = 0; v < matrix::MatrixEngine::kVoiceCount; ++v)
            if (p.engine().voice(v).active && p.engine().voice(v).note == 60)
                found = p.engine().voice(v).velocity;
        // Comparing with a voice started by a plain MIDI message leaves out the scale in which a
        // voice keeps its velocity: only the MIDI value it was made from has to match.
        EXPECT_EQ(found, voiceVelocityFor(c.midi)) << "velocity " << c.velocity;
    }
}

TEST(VstProcess, KeyPressureAndNoteOffReachTheEngine) {
    InProcess p;
    p.start();
    EventList events;
    events.noteOn(0, 0, 60, 0.8f);
    events.polyPressure(10, 0, 60, 0.5f);
    ASSERT_EQ(p.block(64, nullptr, &events), kResultOk);
    EXPECT_EQ(heldNotes(p.engine()), 1);
    // 0.5 × 127 = 63.5, expected as 64, as for the velocities above.
    EXPECT_EQ(p.engine().part(0).pressure, 64);
    // The list keeps its events after a block; without this the note-on would be sent again with
    // the note-off.
    events.clear();
    events.noteOff(0, 0, 60, 0.0f);
    ASSERT_EQ(p.block(64, nullptr, &events), kResultOk);
    EXPECT_EQ(heldNotes(p.engine()), 0);
}

TEST(VstProcess, OnlyTheLastPointOfAParameterCountsButEveryControllerPoint) {
    InProcess p;
    p.start();
    ParameterChanges changes;
    // VCF Frequency (byte 21 of the patch parameter 21): three points.
    changes.add(id::kFirstRow + 21, 0, 0.0);
    changes.add(id::kFirstRow + 21, 10, 0.5);
    // 100 / 127.0 is the normalized form of byte 100, which the patch must hold after the block.
    changes.add(id::kFirstRow + 21, 20, 100 / 127.0);
    // Taken just before the block, so that the difference counts the writes of this block alone:
    // three points applied one by one would add 3.
    const std::uint32_t before = p.engine().editGeneration();
    ASSERT_EQ(p.block(64, &changes), kResultOk);
    EXPECT_EQ(p.engine().editPatch().data[kCutoffByte], 100);
    EXPECT_EQ(p.engine().editGeneration(), before + 1) << "one write, the last point's";

    // Modulation wheel (CC 1, lever 2) through its mapping parameter: every point applies.
    changes.clear();
    // Three different values, in the order of their offsets; the lever ends at 30 only if the
    // point at offset 20 is applied last.
    changes.add(id::kFirstMidi + 1, 0, 10 / 127.0);
    changes.add(id::kFirstMidi + 1, 10, 20 / 127.0);
    changes.add(id::kFirstMidi + 1, 20, 30 / 127.0);
    ASSERT_EQ(p.block(64, &changes), kResultOk);
    EXPECT_EQ(p.engine().part(0).lever2, 30);
}

TEST(VstProcess, PointsAndEventsPastTheRecordCapacityAreCountedAsDropped) {
    InProcess p;
    p.start();
    constexpr int kPastCapacity = 5;
    // Five points more than fit. With the two notes below, seven records find no room.
    const int points = static_cast<int>(vorn::Processor::kRecordCapacity) + kPastCapacity;
    ParameterChanges changes;
    // Every point of a controller is a record of its own.
    for (int i = 0; i < points; ++i)
        changes.add(id::kFirstMidi + 1, 0, static_cast<double>(i % 128) / 127.0);
    EventList events;
    // The notes have early offsets, 0 and 1, yet are still lost: the parameter points take up the
    // room before the events do.
    events.noteOn(0, 0, 60, 0.8f);
    events.noteOn(1, 0, 64, 0.8f);
    EXPECT_EQ(p.processor().droppedRecordCount(), 0u);
    ASSERT_EQ(p.block(64, &changes, &events), kResultOk);
    // 5 points and 2 note-ons make 7.
    EXPECT_EQ(p.processor().droppedRecordCount(), static_cast<std::uint64_t>(kPastCapacity + 2));
    EXPECT_EQ(heldNotes(p.engine()), 0) << "the events past the capacity never played";

    // A block within the capacity drops nothing more.
    ASSERT_EQ(p.block(64, nullptr, &events), kResultOk);
    // The count runs on from block to block, so it stays at 7 here instead of going back to 0.
    EXPECT_EQ(p.processor().droppedRecordCount(), static_cast<std::uint64_t>(kPastCapacity + 2));
    // The same two note-ons are sent a second time, and now both are held.
    EXPECT_EQ(heldNotes(p.engine()), 2);
}

TEST(VstProcess, AtOneOffsetBankSelectThenProgramChangeThenPatchBytesThenEvents) {
    InProcess p;
    p.start();
    ParameterChanges changes;
    // The host queues the program change first and the bank select last; a
    // patch byte comes between them.
    changes.add(id::kProgramChange, 5, 7 / 127.0);
    changes.add(id::kFirstRow + 21, 5, 3 / 127.0); // VCF Frequency 3
    // All four records share offset 5, so the offsets cannot decide their order. The expected
    // order is bank, program, patch byte, note, whatever the order of the queues.
    changes.add(id::kBankSelect, 5, 2 / 127.0);
    EventList events;
    events.noteOn(5, 0, 60, 0.8f);
    ASSERT_EQ(p.block(64, &changes, &events), kResultOk);
    // 2 × 100 + 7 = 207. With the program change first, the bank chosen after it would come too
    // late for program 7.
    EXPECT_EQ(p.engine().currentProgram(), 207) << "bank 2 chosen before program 7";
    // A program change loads a whole patch into the edit buffer. Written before it, the 3 would be
    // replaced by the loaded program's own byte.
    EXPECT_EQ(p.engine().editPatch().data[kCutoffByte], 3)
        << "the automation at the program change stands";
    EXPECT_EQ(heldNotes(p.engine()), 1);
}

TEST(VstProcess, AParameterPointAndANoteAtOneOffsetApplyTheParameterFirst) {
    InProcess p;
    p.start();
    ParameterChanges changes;
    changes.add(id::kVoices, 0, 1.0); // 12 voices: switching cuts every sounding note
    EventList events;
    // The same offset as the switch: played first, this note would be cut by it and no key would
    // be held at the end.
    events.noteOn(0, 0, 60, 0.8f);
    ASSERT_EQ(p.block(64, &changes, &events), kResultOk);
    EXPECT_EQ(p.engine().polyphony(), 12);
    EXPECT_EQ(heldNotes(p.engine()), 1) << "the note came after the switch";
}

TEST(VstProcess, OffsetsOutsideTheBlockApplyAtItsEdges) {
    InProcess p;
    p.start();
    EventList events;
    events.noteOn(-40, 0, 60, 1.0f);
    ASSERT_EQ(p.block(256, nullptr, &events), kResultOk);
    // Only the first 64 of the 256 frames are looked at, so a note moved to a later frame would
    // not pass by sounding near the end of the block.
    EXPECT_GT(peak(p.left, 0, 64), 0.0) << "a negative offset plays from frame 0";

    // A second instance, since the first one's note is still held and would sound in a block that
    // has to be silent.
    InProcess late;
    late.start();
    events.clear();
    events.noteOn(10'000, 0, 60, 1.0f);
    ASSERT_EQ(late.block(256, nullptr, &events), kResultOk);
    EXPECT_EQ(peak(late.left), 0.0) << "an offset past the block sounds after all of it";
    // Silence alone could also mean a lost note; the held key shows that it was applied, after the
    // last frame.
    EXPECT_EQ(heldNotes(late.engine()), 1);
}

TEST(VstProcess, EventsAtEverySampleOffsetOfABlockArrive) {
    InProcess p;
    // The largest block is set to 1024 frames, the size of the one block processed below.
    p.start(48000.0, 1024);
    ParameterChanges changes;
    EventList events;
    // A controller point at every offset; each changes the value, so none repeats.
    for (int offset = 0; offset < 1024; ++offset) {
        // The value alternates between 1 and 2: offset 0 gives 1, and offset 1023 is odd and gives
        // 1 + 1 = 2, the value checked below.
        changes.add(id::kFirstMidi + 1, offset, ((offset % 2) + 1) / 127.0);
        // On and off of a key share one offset, so sorting by offset must keep the order in which
        // they were added. An off placed before its on would leave the key held. The keys wrap
        // after 127, so each of the 128 is played eight times.
        events.noteOn(offset, 0, static_cast<int16>(offset % 128), 0.5f);
        events.noteOff(offset, 0, static_cast<int16>(offset % 128), 0.5f);
    }
    ASSERT_EQ(p.block(1024, &changes, &events), kResultOk);
    EXPECT_EQ(p.engine().part(0).lever2, 2) << "the last point (offset 1023) applied";
    EXPECT_EQ(heldNotes(p.engine()), 0) << "every note-off found its note-on";
}

TEST(VstProcess, RefusesBlocksBeyondTheSetUpMaximumAndDoubleSamples) {
    InProcess p;
    p.start(48000.0, 4096);
    // Exactly the maximum given to start is still accepted.
    EXPECT_EQ(p.block(4096), kResultOk);
    EXPECT_EQ(p.block(5000), kResultFalse);

    std::vector<double> left(64), right(64);
    double* channels[2] = {left.data(), right.data()};
    AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers64 = channels;
    ProcessData data{};
    // The 64-bit block is built by hand and goes straight to the processor, as the harness passes
    // float buffers only. Its size, 64, is within the maximum, which leaves the sample size as the
    // reason to refuse.
    data.symbolicSampleSize = kSample64;
    data.numSamples = 64;
    data.numOutputs = 1;
    data.outputs = &bus;
    EXPECT_EQ(p.instance().processor().process(data), kResultFalse);
}

TEST(VstProcess, MonoGetsTheMixAndExtraChannelsRepeatLeftAndRight) {
    struct Case {
        int channels;
    };
    for (const int channels : {1, 2, 3}) {
        InProcess p;
        p.start();
        ParameterChanges changes;
        changes.add(id::kStereoSpread, 0, 1.0); // left and right differ
        EventList events;
        events.noteOn(0, 0, 48, 1.0f);
        events.noteOn(0, 0, 67, 1.0f);
        // Filled with 9 beforehand, so that a channel the processor leaves unwritten differs from
        // the reference.
        std::vector<std::vector<float>> buffers(static_cast<std::size_t>(channels),
                                                std::vector<float>(512, 9.0f));
        std::vector<float*> outputs;
        for (auto& b : buffers)
            outputs.push_back(b.data());
        // Reference: the same through two channels.
        InProcess reference;
        reference.start();
        ParameterChanges same;
        same.add(id::kStereoSpread, 0, 1.0);
        EventList notes;
        notes.noteOn(0, 0, 48, 1.0f);
        notes.noteOn(0, 0, 67, 1.0f);
        // Points and notes go in with the first block only; the next three let them sound on. Each
        // block overwrites the buffers, so the comparison below sees the fourth one, frames 1536
        // to 2047.
        for (int block = 0; block < 4; ++block) {
            ASSERT_EQ(p.instance().process(512, block == 0 ? &changes : nullptr,
                                           block == 0 ? &events : nullptr, outputs.data(),
                                           channels),
                      kResultOk);
            ASSERT_EQ(
                reference.block(512, block == 0 ? &same : nullptr, block == 0 ? &notes : nullptr),
                kResultOk);
        }
        bool differ = false;
        for (std::size_t i = 0; i < 512; ++i) {
            if (channels == 1) {
                // The mono output is the mean of both sides, not their sum. The float comparison
                // allows for rounding in the last digits, while the copied channels below must
                // match exactly.
                EXPECT_FLOAT_EQ(buffers[0][i], (reference.left[i] + reference.right[i]) * 0.5f);
                continue;
            }
            EXPECT_EQ(buffers[0][i], reference.left[i]);
            EXPECT_EQ(buffers[1][i], reference.right[i]);
            // The third channel starts the pair again, so it carries the left side.
            if (channels == 3) {
                EXPECT_EQ(buffers[2][i], reference.left[i]);
            }
            // One differing frame is enough. If both sides were equal, swapped or doubled channels
            // would pass the comparisons above.
            differ = differ || reference.left[i] != reference.right[i];
        }
        if (channels > 1) {
            EXPECT_TRUE(differ) << "a spread that tells the channels apart";
        }
    }
}

TEST(VstProcess, SysexFromTheHostReachesTheEngineAndNothingGoesBack) {
    InProcess p;
    p.start();
    // Parameter edit: VCF Frequency (parameter 21) to 44.
    const std::vector<std::uint8_t> edit = {0xF0, 0x10, 0x06, 0x06, 21, 44, 0xF7};
    // Device inquiry: the engine answers, but the plug-in has no MIDI output.
    const std::vector<std::uint8_t> inquiry = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    EventList events;
    events.sysex(0, edit);
    events.sysex(8, inquiry);
    ASSERT_EQ(p.block(64, nullptr, &events), kResultOk);
    EXPECT_EQ(p.engine().editPatch().data[kCutoffByte], 44);
    std::uint8_t reply[1024];
    // Zero bytes means no reply is waiting, although the inquiry is a message the engine does
    // answer.
    EXPECT_EQ(p.processor().nextReply(reply, sizeof reply), 0u)
        << "host SysEx is not answered to the editor";
}

TEST(VstProcess, ZeroFrameBlocksAndMissingBusesAreHarmless) {
    InProcess p;
    p.start();
    EXPECT_EQ(p.block(0), kResultOk);
    // Value-initialized, so there are no buses and the pointers to events and parameter changes
    // are null. The 64 frames have nowhere to go, and the call must still succeed.
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 64;
    EXPECT_EQ(p.instance().processor().process(data), kResultOk);
}

} // namespace
