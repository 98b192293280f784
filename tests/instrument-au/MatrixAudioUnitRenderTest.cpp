/*
 * Drives the unit through its render call with lists of timed MIDI, parameter and SysEx events and
 * checks both the audio and the messages that come out. Most audio tests render two units that
 * should behave alike and compare their samples for exact equality, then check the peak so that
 * two silent buffers cannot pass. The message tests follow an inquiry either from the editor,
 * whose reply is fetched from the unit, or from a host event, whose reply goes to the MIDI output
 * block set before render resources are allocated.
 */
#include "InstrumentTestSupport.h"

#include "MatrixProtocol.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using RenderTest = UnitTest;

// Note on, first channel, key 60, velocity 100.
const std::uint8_t kNoteOn[] = {0x90, 60, 100};
// The universal MIDI identity request, addressed to all devices by 0x7F. The engine has to answer
// it, which makes it a handy probe for where replies go.
const std::uint8_t kInquiry[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// One message handed to the MIDI output block. The bytes are copied into the vector, so they can
// be checked after the block has returned.
struct Sent {
    std::int64_t sampleTime;
    std::uint8_t cable;
    std::vector<std::uint8_t> bytes;
};

TEST_F(RenderTest, EventsCutTheRenderAtTheirSamples) {
    // One call with events inside it sounds exactly like calls cut at the events.
    auto whole = makeUnit();
    auto pieces = makeUnit();
    const double t0 = 4096;
    AURenderEventListBuilder events;
    events.addMIDI(4096 + 100, 0, kNoteOn, 3);
    events.addParameter(4096 + 300, 1000 + 1, 40); // DCO 1 frequency by LFO 1
    events.addParameter(4096 + 301, 3, 127);       // stereo spread
    const RenderedAudio one = renderUnit(*whole, 512, t0, events.head());
    ASSERT_EQ(one.status, noErr);

    AURenderEventListBuilder second;
    second.addMIDI(4096 + 100, 0, kNoteOn, 3);
    AURenderEventListBuilder third;
    third.addParameter(4096 + 300, 1000 + 1, 40);
    third.addParameter(4096 + 301, 3, 127);
    // The calls of 100, 200 and 212 frames add up to the 512 of the single call. They are cut at
    // the note (100) and the first parameter (300); the event at 301 still falls inside the third
    // call, one sample after its start.
    const RenderedAudio a = renderUnit(*pieces, 100, t0);
    const RenderedAudio b = renderUnit(*pieces, 200, t0 + 100, second.head());
    const RenderedAudio c = renderUnit(*pieces, 212, t0 + 300, third.head());
    for (std::size_t ch = 0; ch < 2; ++ch) {
        std::vector<float> joined = a.channels[ch];
        joined.insert(joined.end(), b.channels[ch].begin(), b.channels[ch].end());
        joined.insert(joined.end(), c.channels[ch].begin(), c.channels[ch].end());
        EXPECT_EQ(joined, one.channels[ch]) << "channel " << ch;
    }
    EXPECT_GT(one.peak(), 0.0f);
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ(one.channels[0][i], 0.0f) << "sound before the note at " << i;
}

TEST_F(RenderTest, EventsOutsideTheBufferApplyAtItsEdges) {
    auto early = makeUnit();
    auto atStart = makeUnit();
    AURenderEventListBuilder before;
    // Sample 950 lies 50 before the buffer, and the note must sound as if it had been sent at
    // sample 1000.
    before.addMIDI(1000 - 50, 0, kNoteOn, 3);
    AURenderEventListBuilder start;
    start.addMIDI(1000, 0, kNoteOn, 3);
    EXPECT_EQ(renderUnit(*early, 256, 1000, before.head()).channels,
              renderUnit(*atStart, 256, 1000, start.head()).channels);

    // After the buffer: applied once every sample is rendered, so the note
    // starts at the first sample of the next call.
    auto late = makeUnit();
    auto next = makeUnit();
    AURenderEventListBuilder after;
    // The buffer covers samples 1000 to 1255, so the event at 1336 lies 80 past its end at 1256.
    after.addMIDI(1000 + 256 + 80, 0, kNoteOn, 3);
    EXPECT_EQ(renderUnit(*late, 256, 1000, after.head()).peak(), 0.0f);
    EXPECT_EQ(renderUnit(*next, 256, 1000).peak(), 0.0f);
    AURenderEventListBuilder nextStart;
    nextStart.addMIDI(1256, 0, kNoteOn, 3);
    const RenderedAudio lateAudio = renderUnit(*late, 256, 1256);
    EXPECT_EQ(lateAudio.channels, renderUnit(*next, 256, 1256, nextStart.head()).channels);
    EXPECT_GT(lateAudio.peak(), 0.0f);
}

TEST_F(RenderTest, ARampJumpsToItsEndValueAtItsStart) {
    auto ramped = makeUnit();
    auto stepped = makeUnit();
    AURenderEventListBuilder ramp;
    ramp.addMIDI(0, 0, kNoteOn, 3);
    // The ramp of 1000 samples reaches beyond the 512 rendered here. A unit that interpolated
    // would not have arrived at 0.25 by the end of the call, and its samples would differ from
    // those of the plain step.
    ramp.addParameterRamp(200, 1, 0.25f, 1000);
    AURenderEventListBuilder step;
    step.addMIDI(0, 0, kNoteOn, 3);
    step.addParameter(200, 1, 0.25f);
    const RenderedAudio r = renderUnit(*ramped, 512, 0, ramp.head());
    EXPECT_EQ(r.channels, renderUnit(*stepped, 512, 0, step.head()).channels);
    EXPECT_EQ(ramped->engine().masterVolume(), 0.25f);
    EXPECT_GT(r.peak(), 0.0f);
}

TEST_F(RenderTest, TooManyFramesRendersNothingAndKeepsEditorMessages) {
    auto unit = makeUnit();
    unit->sendToEngine({std::begin(kInquiry), std::end(kInquiry)});
    // One frame above the maximum of 4096. The refused call must not consume the queued inquiry:
    // no reply exists yet, and the next call with a permitted size answers it.
    EXPECT_EQ(renderUnit(*unit, 4097, 0).status, kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(unit->nextEngineReply(), std::nullopt);
    EXPECT_EQ(renderUnit(*unit, 4096, 0).status, noErr);
    EXPECT_NE(unit->nextEngineReply(), std::nullopt);
}

TEST_F(RenderTest, MonoOutputMixesBothSides) {
    auto stereo = makeUnit();
    auto mono = makeUnit();
    // Width and pan are set on both units so that left and right can differ; with equal sides, a
    // mono output that merely copied one of them would pass as well.
    for (auto* unit : {stereo.get(), mono.get()}) {
        unit->parameterTree()->parameterWithIdentifier("stereoWidth")->setValue(127);
        unit->parameterTree()->parameterWithIdentifier("autoPan")->setValue(1);
    }
    AURenderEventListBuilder events;
    events.addMIDI(0, 0, kNoteOn, 3);
    const RenderedAudio two = renderUnit(*stereo, 512, 0, events.head(), 2);
    const RenderedAudio one = renderUnit(*mono, 512, 0, events.head(), 1);
    ASSERT_EQ(one.channels.size(), 1u);
    std::vector<float> mixed(512);
    // Mono is the mean of both sides, not their sum, so samples of 0.5 and 0.25 give 0.375.
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = (two.channels[0][i] + two.channels[1][i]) * 0.5f;
    EXPECT_EQ(one.channels[0], mixed);
    EXPECT_GT(one.peak(), 0.0f);
}

TEST_F(RenderTest, BuffersWithoutDataGetTheUnitsOwn) {
    auto withData = makeUnit();
    auto without = makeUnit();
    AURenderEventListBuilder events;
    events.addMIDI(0, 0, kNoteOn, 3);
    // The last argument leaves the buffers without data, so the unit has to provide the memory,
    // and the samples must equal those written into the caller's buffers.
    const RenderedAudio own = renderUnit(*without, 300, 0, events.head(), 2, false);
    EXPECT_EQ(own.channels, renderUnit(*withData, 300, 0, events.head(), 2, true).channels);
    EXPECT_GT(own.peak(), 0.0f);
}

TEST_F(RenderTest, UnitAnswersTheHostsFixedQuestions) {
    auto unit = makeUnit(false);
    EXPECT_THAT(unit->MIDIOutputNames(), ElementsAre("Vorn Out"));
    // Pairs of input and output channel counts: no input with one output, and no input with two.
    EXPECT_THAT(unit->channelCapabilities(), ElementsAre(0, 1, 0, 2));
    // Value 1 is MIDI 1.0 in Core MIDI's protocol numbering.
    EXPECT_EQ(unit->AudioUnitMIDIProtocol(), 1);
    EXPECT_EQ(MatrixAudioUnit::patchCount(), 1200);
    EXPECT_EQ(unit->maximumFramesToRender(), 4096u);
    ASSERT_EQ(unit->outputBusses().count(), 1u);
    EXPECT_EQ(unit->outputBusses()[0].format(), AudioFormat::standard(44100.0, 2));
}

TEST_F(RenderTest, EngineRepliesGoToTheEditorWhileDrainingAndToTheHostOtherwise) {
    auto unit = makeUnit(false);
    std::vector<Sent> sent;
    unit->setMIDIOutputEventBlock([&](AUEventSampleTime time, std::uint8_t cable,
                                      std::int64_t length, const std::uint8_t* bytes) {
        sent.push_back({time, cable, {bytes, bytes + length}});
        return noErr;
    });
    ASSERT_EQ(unit->allocateRenderResources(), noErr);

    // This inquiry enters by the editor's path, so its reply waits in the unit for nextEngineReply
    // and the output block is not called.
    unit->sendToEngine({std::begin(kInquiry), std::end(kInquiry)});
    renderUnit(*unit, 128, 5000);
    EXPECT_THAT(sent, IsEmpty());
    const auto reply = unit->nextEngineReply();
    ASSERT_TRUE(reply.has_value());
    // Just the header of the identity reply is compared with fixed bytes. The whole message is
    // compared further down, where the host's reply must equal the editor's.
    EXPECT_EQ((std::vector<std::uint8_t>(reply->begin(), reply->begin() + 5)),
              (std::vector<std::uint8_t>{0xF0, 0x7E, 0x00, 0x06, 0x02}));

    AURenderEventListBuilder events;
    // The same inquiry as a host event is answered through the block, stamped with the event's own
    // time 5168 and not with the buffer's start 5128.
    events.addSysEx(5128 + 40, 0, kInquiry, sizeof kInquiry);
    renderUnit(*unit, 128, 5128, events.head());
    EXPECT_EQ(unit->nextEngineReply(), std::nullopt);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sampleTime, 5128 + 40);
    EXPECT_EQ(sent[0].cable, 0);
    EXPECT_EQ(sent[0].bytes, *reply);

    // Freed resources drop what the engine sends.
    unit->deallocateRenderResources();
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    unit->setMIDIOutputEventBlock(nullptr);
    unit->deallocateRenderResources();
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    // The list is used again: its event at 5168 now lies before the buffer and applies at its
    // first sample. With the block cleared before the last allocation, the reply goes nowhere and
    // the count stays at 1.
    renderUnit(*unit, 128, 5256, events.head());
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(RenderTest, AHostSysexInPiecesIsNotCutByTheEditorsMessages) {
    auto unit = makeUnit();
    const std::vector<std::uint8_t> request = MatrixProtocol::requestEditBufferMessage();
    ASSERT_GT(request.size(), 3u);
    std::vector<Sent> sent;
    // The unit already has render resources, so they are freed and allocated again around setting
    // the block.
    unit->deallocateRenderResources();
    unit->setMIDIOutputEventBlock([&](AUEventSampleTime time, std::uint8_t cable,
                                      std::int64_t length, const std::uint8_t* bytes) {
        sent.push_back({time, cable, {bytes, bytes + length}});
        return noErr;
    });
    ASSERT_EQ(unit->allocateRenderResources(), noErr);

    AURenderEventListBuilder head;
    // The host's message is split after three bytes, and the editor's complete inquiry is sent
    // between the two pieces. If both fed one parser state, the inquiry's 0xF0 would cut off the
    // unfinished request.
    head.addSysEx(0, 0, request.data(), 3);
    renderUnit(*unit, 64, 0, head.head());
    unit->sendToEngine({std::begin(kInquiry), std::end(kInquiry)});
    AURenderEventListBuilder tail;
    tail.addSysEx(64, 0, request.data() + 3, request.size() - 3);
    renderUnit(*unit, 64, 64, tail.head());

    EXPECT_NE(unit->nextEngineReply(), std::nullopt); // the editor's inquiry was answered
    ASSERT_FALSE(sent.empty()) << "the host's request was lost";
    EXPECT_EQ(sent[0].bytes.size(), 275u); // the edit buffer's dump
    // The dump carries the time of the piece that completed the request, not that of the first
    // piece at 0.
    EXPECT_EQ(sent[0].sampleTime, 64);
}

TEST_F(RenderTest, HostPatchEventForTheCurrentProgramKeepsEdits) {
    auto unit = makeUnit();
    unit->sendToEngine(nrpnEdit(0, 64 + 7));
    settle(*unit);
    const auto edited = unit->editBufferPatch();
    const std::uint64_t generation = unit->editGeneration();

    AURenderEventListBuilder events;
    // Address 0 selects the program, and 0 is the one already current. Loading it again would
    // throw the edit away, so the event must leave both the patch and the generation count
    // untouched.
    events.addParameter(static_cast<AUEventSampleTime>(sampleTime_) + 10, 0, 0);
    renderUnit(*unit, 64, sampleTime_, events.head());
    EXPECT_EQ(unit->editBufferPatch(), edited);
    EXPECT_EQ(unit->editGeneration(), generation);

    AURenderEventListBuilder other;
    other.addParameter(static_cast<AUEventSampleTime>(sampleTime_) + 74, 0, 3);
    renderUnit(*unit, 64, sampleTime_ + 64, other.head());
    EXPECT_EQ(unit->currentProgram(), 3);
}

TEST_F(RenderTest, RenderEventsApplyParametersAtOnce) {
    auto unit = makeUnit();
    // The byte is an index into the patch data, or negative for a value kept in ext[0]. The
    // expected value is the byte as stored, unsigned.
    struct Case {
        AUParameterAddress address;
        AUValue value;
        int byte;
        int expected;
    };
    // A value of -40 is stored as its two's complement byte, 216, and 300 is limited to 127.
    const Case cases[] = {
        {1000, 12, matrix::kParameterByte[0], 12},
        {2001, -40, 105, static_cast<std::uint8_t>(-40)},
        {2029, 7, 133, 7},
        {3, 300, -1, 127},
    };
    AURenderEventListBuilder events;
    for (const Case& c : cases)
        events.addParameter(0, c.address, c.value);
    // Value 1 at address 2 is a choice and not a voice count; it shows up below as 12 voices.
    events.addParameter(0, 2, 1);
    events.addParameter(0, 1039, 99); // no such parameter: ignored
    renderUnit(*unit, 64, 0, events.head());
    const matrix::Patch patch = unit->engine().editPatch();
    for (const Case& c : cases) {
        const int stored = c.byte < 0 ? patch.ext[0] : patch.data[static_cast<std::size_t>(c.byte)];
        EXPECT_EQ(stored, c.expected) << c.address;
    }
    EXPECT_EQ(unit->polyphony(), 12);
}

} // namespace
