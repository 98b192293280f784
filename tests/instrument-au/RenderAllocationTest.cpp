// The render thread must not allocate: every allocation made on this thread is
// counted while a render call runs.
#include "CountingAllocator.h"
#include "InstrumentTestSupport.h"

#include "MatrixProtocol.h"
#include "UmpEventList.h"

namespace {

using RenderAllocationTest = UnitTest;

TEST_F(RenderAllocationTest, ARenderCallAllocatesNothing) {
    auto unit = makeUnit(false);
    unit->setMIDIOutputEventBlock(
        [](AUEventSampleTime, std::uint8_t, std::int64_t, const std::uint8_t*) { return noErr; });
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    // All this is done before counting starts, so the render call finds work waiting while the
    // allocations made in preparing it stay out of the count.
    unit->sendToEngine({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    unit->sendToEngine(MatrixProtocol::requestEditBufferMessage());
    unit->sendToEngine(nrpnEdit(0, 70));
    unit->setSharedUserCopies({});
    unit->selectProgram(12);

    const std::uint8_t noteOn[] = {0x90, 60, 100};
    const std::uint8_t programChange[] = {0xC0, 5};
    const auto request = MatrixProtocol::requestEditBufferMessage();
    UmpEventListBuilder list;
    list.addPacket(0, {0x20903E50u}); // note on 62
    // The events start between samples 0 and 400, so a single call of 512 frames meets every kind
    // added here.
    AURenderEventListBuilder events;
    events.addMIDI(0, 0, noteOn, 3);
    events.addParameter(10, 1000, 20);
    events.addParameterRamp(20, 1, 0.5f, 100);
    events.addParameter(30, 2, 1);
    events.addParameter(40, 4, 1);
    events.addSysEx(50, 0, request.data(), request.size());
    events.addMIDIEventList(60, 0, list.list());
    events.addMIDI(400, 0, programChange, 2);

    OwnedAudioBufferList output(2, 512);
    output.prepare(512);
    AudioTimeStamp time;
    const AURenderBlock& render = unit->renderBlock();
    AudioUnitRenderActionFlags flags = 0;
    // Only the render call runs between start and stop; the checks wait until counting is over,
    // since they may allocate.
    testsupport::startCountingAllocations();
    const OSStatus status = render(&flags, &time, 512, 0, output.list(), events.head(), nullptr);
    const long allocations = testsupport::stopCountingAllocations();
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(allocations, 0);
    // Program 5, not the 12 selected above, shows that the call got as far as the event at sample
    // 400. A zero count from a call that did no work would prove nothing.
    EXPECT_EQ(unit->currentProgram(), 5);
    EXPECT_NE(unit->nextEngineReply(), std::nullopt);
}

} // namespace
