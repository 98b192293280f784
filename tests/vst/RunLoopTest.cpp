// The plug-in's main queue on the host's run loop, and without one.
#include "VstTestSupport.h"

#include "ParameterIds.h"
#include "RunLoopPump.h"
#include "SavedEditStore.h"
#include "VornVSTLink.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace vsttest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
namespace id = vorn::parameter;

TEST(VstRunLoop, TheQueueRunsOnTheHostsLoopThroughAnEventfdAndOneTenMillisecondTimer) {
    // The real clock is used here: a virtual one would stand still while the loop waits, and the
    // delayed work below would never fall due.
    InProcess p(/*withRunLoop*/ true, /*virtualClock*/ false);
    EXPECT_EQ(p.loop().timerCount(), 1u);
    EXPECT_EQ(p.loop().timerInterval(0), 10);
    EXPECT_EQ(p.loop().handlerCount(), 1u) << "the eventfd";
    EXPECT_TRUE(vorn::RunLoopPump::shared().hasRunLoop());
    EXPECT_GE(vorn::RunLoopPump::shared().wakeDescriptor(), 0);

    // Work posted from another thread runs on the loop's thread.
    std::atomic<bool> ran{false};
    std::thread::id where;
    std::thread poster([&] {
        foundation::MainQueue::shared().async([&] {
            where = std::this_thread::get_id();
            // Stored after the thread id is written, so once the waiting thread reads true it also
            // sees the id.
            ran.store(true);
        });
    });
    poster.join();
    ASSERT_TRUE(p.loop().runUntil([&] { return ran.load(); }, 5s));
    EXPECT_EQ(where, std::this_thread::get_id());

    // Delayed work is served by the loop's timer.
    std::atomic<bool> later{false};
    // 30 ms is three periods of the 10 ms timer; the five seconds below are only the limit at
    // which the test gives up.
    foundation::MainQueue::shared().asyncAfter(0.03, [&] { later.store(true); });
    EXPECT_TRUE(p.loop().runUntil([&] { return later.load(); }, 5s));
}

TEST(VstRunLoop, TheHundredMillisecondRefreshReachesTheHostOnTheLoop) {
    InProcess p(true, false);
    // Making the instance may already have logged calls; the wait below must see only the restart
    // that follows the edit.
    p.handler().clear();
    auto link = p.processor().link();
    // The instance is never started in this test, so the edit has to take effect without any
    // process call.
    link->sendToEngine({0xF0, 0x10, 0x06, 0x06, 21, 5, 0xF7}); // VCF Frequency 5, inactive
    ASSERT_TRUE(
        p.loop().runUntil([&] { return p.handler().count(Call::restartComponent) > 0; }, 5s));
    // The controller must already give the new value when the restart arrives, since a restart
    // makes the host read the values again. Byte 5 reads as 5 / 127, about 0.039.
    EXPECT_NEAR(p.instance().controller().getParamNormalized(1021), 5 / 127.0, 1e-12);
}

TEST(VstRunLoop, TerminateLeavesTheLoopAsItFoundIt) {
    InProcess p(true, false);
    // Makes sure there is a timer to take away, so that the zero below means it was removed.
    ASSERT_EQ(p.loop().timerCount(), 1u);
    // The loop belongs to the fixture and outlives the instance, so it can still be asked
    // afterwards.
    p.terminate();
    EXPECT_EQ(p.loop().timerCount(), 0u);
    EXPECT_EQ(p.loop().handlerCount(), 0u);
    EXPECT_FALSE(vorn::RunLoopPump::shared().hasRunLoop());
}

TEST(VstRunLoop, WithoutARunLoopTheHostsUiCallsPumpTheQueue) {
    InProcess p(false, false);
    EXPECT_FALSE(vorn::RunLoopPump::shared().hasRunLoop());
    std::atomic<int> ran{0};
    foundation::MainQueue::shared().async([&] { ran.fetch_add(1); });
    // A host calling from another thread pumps nothing: the work is the UI thread's.
    std::thread other([&] {
        for (int i = 0; i < 3; ++i)
            p.instance().controller().getParamNormalized(id::kPatch);
    });
    other.join();
    // Read after the join: all three calls of the other thread are over, and the work is still
    // waiting.
    EXPECT_EQ(ran.load(), 0);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ran.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        // Called for its side effect, which is to let the queue run on this thread; the value is
        // not used.
        p.instance().controller().getParamNormalized(id::kPatch);
        std::this_thread::sleep_for(5ms);
    }
    // Exactly 1: the repeated calls must not run the same work twice.
    EXPECT_EQ(ran.load(), 1);

    // The refresh's restart reaches the host from its own calls, on its thread.
    p.handler().clear();
    p.processor().link()->sendToEngine({0xF0, 0x10, 0x06, 0x06, 21, 9, 0xF7});
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Again only the host's own calls move things on. The refresh is due after some real time,
    // hence the polling with a deadline.
    while (p.handler().count(Call::restartComponent) == 0 &&
           std::chrono::steady_clock::now() < until) {
        p.instance().controller().getParamNormalized(id::kPatch);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(p.handler().count(Call::restartComponent), 1);
}

TEST(VstRunLoop, PickingAProgramWhileProcessRunsNeitherBlocksNorLosesTheRefresh) {
    InProcess p(true, false);
    p.start(48000.0, 128);
    std::atomic<bool> stop{false};
    std::atomic<double> pending{-1.0}; // a point the host thread hands to the audio thread
    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        float* outputs[2] = {left.data(), right.data()};
        ParameterChanges changes;
        while (!stop.load()) {
            changes.clear();
            // Takes the point and puts -1 back in one step, so each point goes into one block
            // only. -1 can stand for "none" because normalized values lie between 0 and 1.
            const double x = pending.exchange(-1.0);
            if (x >= 0.0) changes.add(id::kPatch, 0, x);
            EXPECT_EQ(p.instance().process(128, &changes, nullptr, outputs), kResultOk);
            std::this_thread::sleep_for(1ms);
        }
    });
    // With 1,200 programs, 0.75 × 1200 = 900. The controller later reads 900 / 1199, about 0.7506,
    // so the value read back can be told from the 0.75 that was set.
    const double x = 0.75; // program 900
    p.handler().clear();
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(p.instance().controller().setParamNormalized(id::kPatch, x), kResultOk);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "the host's call returns at once";
    EXPECT_EQ(p.handler().count(Call::restartComponent), 0) << "never inside the host's call";
    // A host tells the controller and the processor separately: the call above was for the
    // controller, this hands the same value to the audio thread as a point.
    pending.store(x);
    const bool refreshed = p.loop().runUntil(
        [&] {
            return p.engine().currentProgram() == 900 &&
                   p.handler().count(Call::restartComponent) > 0 &&
                   std::abs(p.instance().controller().getParamNormalized(id::kPatch) -
                            900 / 1199.0) < 1e-12;
        },
        10s);
    // The result is kept in a variable and checked only after the join, so that a timeout still
    // ends the audio thread.
    stop.store(true);
    audio.join();
    EXPECT_TRUE(refreshed);
    for (const ComponentHandlerLog::Entry& e : p.handler().entries())
        EXPECT_EQ(e.thread, std::this_thread::get_id()) << "only ever on the host's UI thread";
}

TEST(VstSavedEdits, TheSharedStoresEditsBecomeTheEnginesUserCopies) {
    // This store is shared by the whole process, so what the test saves must be removed again
    // before it ends.
    SavedEditStore& store = SavedEditStore::shared();
    const matrix::Patch patch = matrix::romPatch(7);
    const SavedEditStore::Bytes bytes(patch.data.begin(), patch.data.end());
    ASSERT_TRUE(store.save(1010, bytes, SavedEditStore::Bytes{9, 0}).written);

    InProcess p; // made after the edit: the sync hands it over at once
    EXPECT_TRUE(p.engine().hasUserCopy(1010));
    EXPECT_EQ(p.engine().programName(1010), p.engine().programName(7));
    // The 9 is the first of the two extra bytes saved beside the patch.
    EXPECT_EQ(p.engine().storedPatch(1010).ext[0], 9);

    // A change of the store follows.
    ASSERT_TRUE(store.remove(1010).written);
    // The store's change reaches the engine through the main queue, which runs only when the test
    // pumps it.
    p.pump();
    EXPECT_FALSE(p.engine().hasUserCopy(1010));
    ASSERT_TRUE(store.save(1011, bytes, std::nullopt).written);
    p.pump();
    EXPECT_TRUE(p.engine().hasUserCopy(1011));
    ASSERT_TRUE(store.remove(1011).written);
}

} // namespace
