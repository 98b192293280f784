// The instrument's principal class end to end: the real unit made through the
// view controller, bound on the main queue to the embedded editor, with the
// test (or, threaded, a render thread of its own) rendering.
#include "AudioUnitViewController.h"
#include "InstrumentTestSupport.h"

#include "MatrixProtocol.h"
#include "audiounit/AudioUnitRegistry.h"
#include "foundation/UserDefaults.h"
#include "midi/MidiClient.h"
#include "model/EditorDefaults.h"
#include "model/EmbeddedEditor.h"
#include "model/EmbeddedEditorState.h"
#include "model/RemoteModel.h"
#include "model/SavedEditStore.h"
#include "ui/HostingController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using foundation::Nanoseconds;

// Shorthand that lets the tests write their times in seconds, while the queue counts in
// nanoseconds.
Nanoseconds seconds(double s) {
    return foundation::secondsToNanoseconds(s);
}

class AudioUnitViewControllerTest : public UnitTest {
protected:
    void SetUp() override {
        midi::chooseBackend(midi::BackendKind::virtualPorts);
        UnitTest::SetUp();
        setEditorDefaults(foundation::UserDefaults::inMemory());
        // The shared store outlives a single test, and one test here saves into slot 7. The slots
        // are listed first and removed afterwards, because removing changes the collection that
        // the first loop walks.
        auto& edits = SavedEditStore::shared();
        std::vector<std::int64_t> slots;
        for (const auto& [slot, edit] : edits.edits.get())
            slots.push_back(slot);
        for (const auto slot : slots)
            (void)edits.remove(slot);
        made = queue().now();
        controller = AudioUnitViewController::make();
    }
    // The controller and the unit go first; then 60 virtual seconds let delayed work still waiting
    // on the queue come due while the test's own queue and defaults are installed.
    void TearDown() override {
        controller.reset();
        unit.reset();
        queue().advanceBy(seconds(60));
        setEditorDefaults(nullptr);
        UnitTest::TearDown();
    }

    // Creates the unit as a host does, allocated at 44.1 kHz.
    void createUnit() {
        OSStatus error = -1;
        auto created =
            controller->createAudioUnitWithComponentDescription(kVornAUComponent, &error);
        ASSERT_EQ(error, noErr);
        unit = std::dynamic_pointer_cast<MatrixAudioUnit>(created);
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(unit->allocateRenderResources(), noErr);
    }
    RemoteModel& model() { return *controller->editor()->model(); }
    // One poll's worth of time, after a render that lets the engine take
    // and answer what was sent.
    void renderAndPoll(double span = 0.02) {
        // Render first, then time: the render takes the messages and leaves the replies, and the
        // poll that comes due afterwards collects them. The other way round, the replies would
        // wait for the next call.
        settle(*unit);
        queue().advanceBy(seconds(span));
    }

    Nanoseconds made = 0;
    std::shared_ptr<AudioUnitViewController> controller;
    std::shared_ptr<MatrixAudioUnit> unit;
};

TEST_F(AudioUnitViewControllerTest, TheUnitReturnsAtOnceAndIsBoundAfterOneMainQueueTurn) {
    // Saved before the unit exists, so the binding finds the edit already in the store. Names fill
    // eight characters, which is why SAVED reads back with three blanks.
    const Bytes edit = MatrixProtocol::patchWithName(MatrixProtocol::romPatch(7), "SAVED");
    ASSERT_TRUE(SavedEditStore::shared().save(7, edit, std::nullopt).written);
    createUnit();
    // Creation only leaves the binding on the queue: the host already has its unit while the
    // controller still knows nothing of it.
    EXPECT_EQ(controller->audioUnit(), nullptr);
    EXPECT_EQ(controller->savedEditsSync(), nullptr);
    EXPECT_EQ(controller->editor()->link(), nullptr);

    queue().runDue();
    EXPECT_EQ(controller->audioUnit(), unit);
    EXPECT_NE(controller->savedEditsSync(), nullptr);
    EXPECT_EQ(controller->editor()->link(), unit);
    EXPECT_TRUE(controller->editor()->polling());

    // The saved edit, pushed at once, plays when its slot is chosen.
    model().select(7);
    // One round carries a message to the engine and its answer back; what the editor sends in
    // reaction to that answer needs the second.
    renderAndPoll();
    renderAndPoll();
    EXPECT_EQ(unit->currentProgram(), 7);
    EXPECT_EQ(MatrixProtocol::nameOfPatch(unit->editBufferPatch()), "SAVED   ");
}

TEST_F(AudioUnitViewControllerTest, TheEngineIsDetectedAsTheEmulatedDeviceAndAnswersTwice) {
    createUnit();
    queue().runDue();
    renderAndPoll();
    EXPECT_LT(queue().now() - made, seconds(0.3));
    EXPECT_EQ(model().status.get(), "Detected Ostra v1.00");
    EXPECT_FALSE(model().detecting.get());
    EXPECT_EQ(model().mode.get(), SynthMode::quell);

    // The construction's own start, 0.3 s after it, asks once more.
    queue().advanceTo(made + seconds(0.3));
    // The second inquiry is out but no render has taken it yet, so the detection stays open until
    // the next round.
    EXPECT_TRUE(model().detecting.get());
    renderAndPoll();
    EXPECT_FALSE(model().detecting.get());
    EXPECT_EQ(model().status.get(), "Detected Ostra v1.00");
}

TEST_F(AudioUnitViewControllerTest, EditsReachTheEngineAndHostChangesTheEditorOnceQuiet) {
    createUnit();
    queue().runDue();
    queue().advanceTo(made + seconds(0.3)); // both inquiries sent
    renderAndPoll();

    const MatrixParameterInfo& cutoff = *model().parameter(21);
    model().setValue(cutoff, 77);
    // No clock time passes here, so the edit must have been sent by setValue itself and not by a
    // later poll.
    settle(*unit);
    EXPECT_EQ(unit->editBufferPatch()[static_cast<std::size_t>(cutoff.byte())], 77);

    // A program change from the host: shown once the editor is quiet.
    const Nanoseconds edited = queue().now();
    // settle renders without moving the virtual clock, so edited is still the time of the edit
    // above.
    unit->selectProgram(42);
    settle(*unit);
    ASSERT_EQ(unit->currentProgram(), 42);
    // The two times enclose the end of the quiet period: at 0.49 s the engine already plays
    // program 42 while the editor must not show it, and by 0.54 s the editor must have followed.
    queue().advanceTo(edited + seconds(0.49));
    EXPECT_NE(model().program.get(), 42);
    queue().advanceTo(edited + seconds(0.54));
    EXPECT_EQ(model().program.get(), 42);
    EXPECT_EQ(model().patch(), unit->editBufferPatch());
    // The host's tree must have followed as well, although the test asks for no refresh. Row
    // parameters are addressed by a base plus their number, here 21.
    const AUParameter* hostCutoff =
        unit->parameterTree()->parameterWithAddress(MatrixAudioUnit::kFirstRowAddress + 21);
    ASSERT_NE(hostCutoff, nullptr);
    EXPECT_EQ(hostCutoff->value(), static_cast<AUValue>(model().value(cutoff)));
}

TEST_F(AudioUnitViewControllerTest, AFullStateRoundTripKeepsTheEditorsNewPatchSlot) {
    createUnit();
    queue().runDue();
    renderAndPoll();
    model().newPatchSlot.set(5);
    model().newFromLibrary.set(true);
    // Gives the editor time to hand its new state to the unit; fullState is read from the unit,
    // not from the editor.
    queue().advanceBy(seconds(0.02));
    const foundation::PropertyList state = unit->fullState();
    const auto* editorState = state.findData(MatrixAudioUnit::kEditorStateKey);
    ASSERT_NE(editorState, nullptr);
    EXPECT_EQ(*editorState, (EmbeddedEditorState{"", 5, true}.encode()));

    auto second = AudioUnitViewController::make();
    OSStatus error = -1;
    auto other = std::dynamic_pointer_cast<MatrixAudioUnit>(
        second->createAudioUnitWithComponentDescription(kVornAUComponent, &error));
    ASSERT_NE(other, nullptr);
    // Binds the second editor before the restore, so the state arrives at an editor that is
    // already attached.
    queue().runDue();
    ASSERT_TRUE(other->setFullState(state).succeeded());
    queue().advanceBy(seconds(0.02));
    EXPECT_EQ(second->editor()->model()->newPatchSlot.get(), 5);
    EXPECT_TRUE(second->editor()->model()->newFromLibrary.get());
    EXPECT_EQ(other->editorState(), *editorState);
}

TEST_F(AudioUnitViewControllerTest, AControllerGoneBeforeTheBindingLeavesTheUnitToTheHost) {
    createUnit();
    // Weak, so that the test itself does not keep the editor alive.
    const std::weak_ptr<EmbeddedEditor> editor = controller->editor();
    controller.reset();
    queue().runDue();
    EXPECT_TRUE(editor.expired());
    EXPECT_EQ(unit.use_count(), 1); // the host's only
    EXPECT_FALSE(unit->editorStateRestored());
}

TEST_F(AudioUnitViewControllerTest, EveryAppearanceAfterTheFirstShowsANewEditorView) {
    ui::View& root = controller->view();
    const auto first = controller->editor()->hosting();
    ASSERT_EQ(root.subviews().size(), 1u);
    EXPECT_EQ(root.subviews().front(), &first->view());
    EXPECT_TRUE(first->view().fillsSuperview);
    EXPECT_FALSE(first->view().translatesAutoresizingMaskIntoConstraints);

    // The first appearance keeps the hosting made with the view; the next one replaces it.
    controller->viewWillAppear();
    EXPECT_TRUE(controller->shownOnce());
    EXPECT_EQ(controller->editor()->hosting(), first);

    model().program.set(12);
    controller->viewWillAppear();
    const auto second = controller->editor()->hosting();
    EXPECT_NE(second, first);
    ASSERT_EQ(root.subviews().size(), 1u);
    EXPECT_EQ(root.subviews().front(), &second->view());
    ASSERT_EQ(controller->childViewControllers().size(), 1u);
    EXPECT_EQ(controller->childViewControllers().front(), second);
    // The local reference keeps the replaced hosting alive long enough to see that it was detached
    // from its parent.
    EXPECT_EQ(first->parentViewController(), nullptr);
    EXPECT_EQ(model().program.get(), 12);
}

TEST_F(AudioUnitViewControllerTest, VornAURegistersItsPrincipalClass) {
    AudioUnitRegistry registry;
    ASSERT_TRUE(registry.registerPrincipalClass(kVornAUComponent,
                                                [] { return AudioUnitViewController::make(); }));
    EXPECT_FALSE(registry.registerPrincipalClass(kVornAUComponent,
                                                 [] { return AudioUnitViewController::make(); }));
    std::string error;
    const auto principal = registry.makePrincipalClass(
        {kAudioUnitType_MusicDevice, fourCharCode("Vorn"), 0, 0, 0}, &error);
    ASSERT_NE(principal, nullptr) << error;
    EXPECT_NE(dynamic_cast<AUViewController*>(principal.get()), nullptr);
    EXPECT_EQ(registry.makePrincipalClass({kAudioUnitType_Effect, 0, 0, 0, 0}, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// The same conversation with the host's render thread rendering on its own.
TEST_F(AudioUnitViewControllerTest, ARenderThreadOfItsOwnCarriesTheConversation) {
    createUnit();
    queue().runDue();
    const AURenderBlock render = unit->renderBlock();
    std::atomic<bool> stop{false};
    std::thread renderThread([&] {
        OwnedAudioBufferList output(2, 256, true);
        double sampleTime = 0;
        while (!stop.load(std::memory_order_acquire)) {
            output.prepare(256);
            AudioTimeStamp time;
            time.sampleTime = sampleTime;
            AudioUnitRenderActionFlags flags = 0;
            (void)render(&flags, &time, 256, 0, output.list(), nullptr, nullptr);
            sampleTime += 256;
            std::this_thread::yield();
        }
    });
    // Bounded waits on conditions, polling as the main thread does.
    // Bounded by the wall clock, so that a starved render thread on a loaded
    // machine gets its turns.
    auto pollUntil = [&](auto condition) {
        // Two clocks run here: each round moves the virtual one by 0.02 s but sleeps only about
        // 200 microseconds of real time, so the editor's waits pass quickly while the render
        // thread works in between.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            queue().advanceBy(seconds(0.02));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Asked once more, so a condition met just at the deadline still counts.
        return condition();
    };
    EXPECT_TRUE(pollUntil([&] { return model().status.get() == "Detected Ostra v1.00"; }));
    const MatrixParameterInfo& cutoff = *model().parameter(21);
    // Read before the edit; read afterwards, it could already include the change, and the wait
    // would not see it move.
    const std::uint64_t before = unit->editGeneration();
    model().setValue(cutoff, 33);
    // The patch is read, as the editor reads it, once the generation moved.
    EXPECT_TRUE(pollUntil([&] {
        return unit->editGeneration() != before &&
               unit->editBufferPatch()[static_cast<std::size_t>(cutoff.byte())] == 33;
    }));
    unit->selectProgram(42);
    EXPECT_TRUE(pollUntil([&] { return model().program.get() == 42; }));
    stop.store(true, std::memory_order_release);
    // The thread must be joined before the locals it refers to go away, and destroying a joinable
    // thread ends the program. The checks above are EXPECT and go on after a failure; an ASSERT
    // would return past this line.
    renderThread.join();
}

} // namespace
