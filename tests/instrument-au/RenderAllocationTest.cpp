// The render thread must not allocate: every allocation of the process is
// counted while a render call runs on this thread.
#include "InstrumentTestSupport.h"

#include "MatrixProtocol.h"
#include "UmpEventList.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local int tAllocations = 0;

void* allocate(std::size_t size) {
    if (tCounting) ++tAllocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using RenderAllocationTest = UnitTest;

TEST_F(RenderAllocationTest, ARenderCallAllocatesNothing) {
    auto unit = makeUnit(false);
    unit->setMIDIOutputEventBlock(
        [](AUEventSampleTime, std::uint8_t, std::int64_t, const std::uint8_t*) { return noErr; });
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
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
    tAllocations = 0;
    tCounting = true;
    const OSStatus status = render(&flags, &time, 512, 0, output.list(), events.head(), nullptr);
    tCounting = false;
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(tAllocations, 0);
    EXPECT_EQ(unit->currentProgram(), 5);
    EXPECT_NE(unit->nextEngineReply(), std::nullopt);
}

} // namespace
