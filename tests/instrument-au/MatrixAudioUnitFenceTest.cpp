// The host's thread meets a render call that does not leave the engine: a
// restore, a second allocation and a deallocation must neither touch the engine
// under it nor pretend they did their work.
#include "InstrumentTestSupport.h"

#include "MatrixProtocol.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using FenceTest = UnitTest;

// A render call held inside the engine: the engine's answer to a request goes
// to the host's MIDI output, which waits there until released.
class HeldRender {
public:
    // Call before the unit's render resources are allocated.
    explicit HeldRender(MatrixAudioUnit& unit) : unit_(unit) {
        unit.setMIDIOutputEventBlock(
            [this](AUEventSampleTime, std::uint8_t, std::int64_t, const std::uint8_t*) {
                std::unique_lock lock(mutex_);
                inside_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
                return noErr;
            });
    }

    ~HeldRender() { release(); }

    // Starts a render call on a thread of its own and waits until it is held.
    bool hold() {
        thread_ = std::thread([this] {
            const std::vector<std::uint8_t> request = MatrixProtocol::requestEditBufferMessage();
            AURenderEventListBuilder events;
            events.addSysEx(0, 0, request.data(), request.size());
            status_ = renderUnit(unit_, 64, 0, events.head()).status;
        });
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return inside_; });
    }

    // Lets the render call finish; returns its status.
    OSStatus release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        return status_;
    }

private:
    MatrixAudioUnit& unit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inside_ = false;
    bool released_ = false;
    std::thread thread_;
    OSStatus status_ = -1;
};

// A note that sounds, and a held render call after it.
void holdWithANote(MatrixAudioUnit& unit, HeldRender& held) {
    ASSERT_EQ(unit.allocateRenderResources(), noErr);
    AURenderEventListBuilder note;
    const std::uint8_t on[] = {0x90, 60, 100};
    note.addMIDI(0, 0, on, 3);
    ASSERT_EQ(renderUnit(unit, 64, 0, note.head()).status, noErr);
    ASSERT_TRUE(unit.engine().voice(0).keyHeld);
    ASSERT_TRUE(held.hold());
}

TEST_F(FenceTest, ARestoreThatCannotHappenIsReportedAndChangesNothing) {
    auto source = makeUnit();
    source->selectProgram(321);
    settle(*source);
    source->parameterTree()->parameterWithIdentifier("volume")->setValue(0.2f);
    source->setEditorState({1, 2, 3});
    const foundation::PropertyList saved = source->fullState();

    auto unit = makeUnit(false);
    HeldRender held(*unit);
    holdWithANote(*unit, held);
    const foundation::PropertyList before = unit->fullState();

    const AUStateRestoreResult result = unit->setFullState(saved);
    EXPECT_EQ(result.status, kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(held.release(), noErr);
    queue().runUntilIdle();
    EXPECT_EQ(unit->currentProgram(), 0);
    EXPECT_EQ(unit->parameterTree()->parameterWithIdentifier("patch")->storedValue(), 0.0f);
    EXPECT_EQ(unit->engine().masterVolume(), MatrixAudioUnit::kInitialVolume);
    EXPECT_EQ(unit->editorState(), std::nullopt);
    EXPECT_EQ(unit->fullState(), before);

    // Once the render call has left, the same state loads.
    EXPECT_TRUE(unit->setFullState(saved).succeeded());
    EXPECT_EQ(unit->currentProgram(), 321);
}

TEST_F(FenceTest, AllocatingAgainUnderAHeldRenderFailsWithItsDocumentedCode) {
    auto unit = makeUnit(false);
    HeldRender held(*unit);
    holdWithANote(*unit, held);
    EXPECT_EQ(unit->allocateRenderResources(), kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_TRUE(unit->renderResourcesAllocated());
    EXPECT_EQ(held.release(), noErr);
    EXPECT_TRUE(unit->engine().voice(0).keyHeld);
    EXPECT_EQ(unit->allocateRenderResources(), noErr);
}

TEST_F(FenceTest, DeallocatingUnderAHeldRenderLeavesTheEngineAlone) {
    auto unit = makeUnit(false);
    HeldRender held(*unit);
    holdWithANote(*unit, held);
    unit->deallocateRenderResources();
    EXPECT_FALSE(unit->renderResourcesAllocated());
    EXPECT_EQ(held.release(), noErr);
    // Not reset under the render call: the note is still held.
    EXPECT_TRUE(unit->engine().voice(0).keyHeld);
    EXPECT_EQ(renderUnit(*unit, 64, 64).status, kAudioUnitErr_Uninitialized);

    // With no render call inside, deallocation resets the engine.
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    unit->deallocateRenderResources();
    EXPECT_FALSE(unit->engine().voice(0).keyHeld);
}

} // namespace
