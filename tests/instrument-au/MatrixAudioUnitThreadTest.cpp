/*
 * Restores two saved states by turns on one unit while a second thread renders it without pause,
 * then checks that the unit ends in the last state restored. The render thread stops on a flag and
 * counts its calls, so that the main thread knows when rendering has begun, and it is joined
 * before the final checks.
 */
#include "InstrumentTestSupport.h"

#include <atomic>
#include <thread>

namespace {

using ThreadTest = UnitTest;

// The host restores states while its render thread keeps playing.
TEST_F(ThreadTest, StateRestoresNeverRaceRendering) {
    auto first = makeUnit();
    first->selectProgram(100);
    settle(*first);
    first->storeEditBufferToProgram(500);
    settle(*first);
    auto second = makeUnit();
    second->selectProgram(900);
    second->setPolyphony(12);
    settle(*second);
    const foundation::PropertyList states[] = {first->fullState(), second->fullState()};

    auto unit = makeUnit();
    const AURenderBlock& render = unit->renderBlock();
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0};
    std::thread renderThread([&] {
        OwnedAudioBufferList output(2, 256);
        AURenderEventListBuilder notes;
        const std::uint8_t on[] = {0x90, 64, 90};
        const std::uint8_t off[] = {0x80, 64, 0};
        notes.addMIDI(0, 0, on, 3);
        notes.addMIDI(200, 0, off, 3);
        AudioTimeStamp time;
        for (double t = 0; !stop.load(std::memory_order_acquire); t += 256) {
            output.prepare(256);
            time.sampleTime = t;
            AudioUnitRenderActionFlags flags = 0;
            // Events keep their absolute times: both land in the first call
            // and at its start afterwards.
            render(&flags, &time, 256, 0, output.list(), notes.head(), nullptr);
            renders.fetch_add(1, std::memory_order_relaxed);
        }
    });

    // Without this wait, the restores could be over before the first render call.
    while (renders.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    // An even count makes i = 199 the last pass, and 199 % 2 = 1 picks the second unit's state,
    // which the checks below expect.
    constexpr int kRestores = 200;
    for (int i = 0; i < kRestores; ++i) {
        unit->setFullState(states[i % 2]);
        unit->reset();
        if (i % 16 == 0) queue().runUntilIdle();
    }
    stop.store(true, std::memory_order_release);
    renderThread.join();
    queue().runUntilIdle();

    EXPECT_EQ(unit->currentProgram(), 900); // the last state restored
    EXPECT_EQ(unit->polyphony(), 12);
    EXPECT_EQ(unit->editBufferPatch(), second->editBufferPatch());
    // Only the first unit stored to program 500, so the last restore must have removed that copy.
    EXPECT_FALSE(unit->programHasUserCopy(500));
}

} // namespace
