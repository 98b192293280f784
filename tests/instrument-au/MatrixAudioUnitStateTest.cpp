/*
 * Saves a unit's state as a property list and restores it into other units, covering the engine
 * data, the volume and the editor's bytes. Engine-side values are checked right after
 * setFullState, while the stored parameter values and the editor callback are checked after the
 * main queue has run. Keys are also removed or replaced one at a time, to show which absences are
 * tolerated, which volume values are limited and which contents are refused with the unit left as
 * it was.
 */
#include "InstrumentTestSupport.h"

#include "MatrixProtocol.h"

#include <gmock/gmock.h>

#include <limits>
#include <utility>
#include <vector>

namespace {

using StateTest = UnitTest;

const std::vector<std::uint8_t> kEditorState = {0x62, 0x70, 0x6C, 0x69, 0x73, 0x74, 1, 2, 3};

// A unit whose state differs from a fresh one's in every part that is saved.
void makeBusy(MatrixAudioUnit& unit, RenderedAudio (*settleUnit)(MatrixAudioUnit&)) {
    // The program is selected and settled first so that the edits that follow are made on program
    // 17.
    unit.selectProgram(17);
    settleUnit(unit);
    unit.parameterTree()->parameterWithIdentifier("m2_amount")->setValue(-31);
    unit.parameterTree()->parameterWithIdentifier("stereoWidth")->setValue(90);
    settleUnit(unit);
    unit.storeEditBufferToProgram(17);
    unit.storeEditBufferToProgram(1100);
    // Changed after both stores, so the edit buffer differs from the copy kept for program 17. A
    // restore that merely reloaded the stored program would lose this value and fail the
    // comparison.
    unit.parameterTree()->parameterWithIdentifier("p00")->setValue(3);
    unit.setPolyphony(12);
    unit.parameterTree()->parameterWithIdentifier("volume")->setValue(0.3f);
    unit.setEditorState(kEditorState);
    settleUnit(unit);
}

// A plain function, so it can be passed to makeBusy as a pointer. Every call renders 64 frames
// from sample time 0.
RenderedAudio settleOnce(MatrixAudioUnit& unit) {
    return renderUnit(unit, 64, 0);
}

TEST_F(StateTest, FullStateHoldsTheEngineTheVolumeAndTheEditor) {
    auto unit = makeUnit();
    foundation::PropertyList state = unit->fullState();
    EXPECT_EQ(state.find("data"), nullptr);
    EXPECT_NE(state.find("type"), nullptr);
    ASSERT_NE(state.findData("OstraState"), nullptr);
    EXPECT_EQ(*state.findData("OstraState"), unit->engine().saveState());
    ASSERT_NE(state.find("volume"), nullptr);
    // The volume is saved as a real number of double width, so it is narrowed before the
    // comparison with the float level.
    ASSERT_NE(state.find("volume")->asReal(), nullptr);
    EXPECT_FLOAT_EQ(static_cast<float>(*state.find("volume")->asReal()), 0.8f);
    EXPECT_EQ(state.find("editor"), nullptr); // nothing stored yet

    unit->setEditorState(kEditorState);
    state = unit->fullState();
    ASSERT_NE(state.findData("editor"), nullptr);
    EXPECT_EQ(*state.findData("editor"), kEditorState);
}

TEST_F(StateTest, ABusyUnitComesBackFromItsState) {
    auto saved = makeUnit();
    makeBusy(*saved, settleOnce);
    const auto encoded = saved->fullState().encodeBinary();

    auto restored = makeUnit();
    const auto state = foundation::PropertyList::decodeBinary(encoded);
    ASSERT_TRUE(state.has_value());
    restored->setFullState(*state);
    // From here to the editor state nothing has run on the main queue, so these checks prove that
    // the restore itself already put the values in place.
    EXPECT_EQ(restored->editBufferPatch(), saved->editBufferPatch());
    EXPECT_EQ(restored->engine().editPatch(), saved->engine().editPatch());
    EXPECT_EQ(restored->currentProgram(), 17);
    EXPECT_TRUE(restored->programHasUserCopy(17));
    EXPECT_TRUE(restored->programHasUserCopy(1100));
    EXPECT_FALSE(restored->programHasUserCopy(18));
    EXPECT_EQ(restored->sysexForBank(11), saved->sysexForBank(11));
    EXPECT_EQ(restored->engine().storedPatch(17), saved->engine().storedPatch(17));
    EXPECT_EQ(restored->polyphony(), 12);
    EXPECT_EQ(restored->engine().masterVolume(), 0.3f);
    EXPECT_EQ(restored->parameterTree()->parameterWithIdentifier("volume")->value(), 0.3f);
    EXPECT_EQ(restored->editorState(), kEditorState);

    // The host sees the restored values once the main queue has run.
    queue().runUntilIdle();
    const auto* amount = restored->parameterTree()->parameterWithIdentifier("m2_amount");
    EXPECT_EQ(amount->storedValue(), -31.0f);
    EXPECT_EQ(restored->parameterTree()->parameterWithIdentifier("patch")->storedValue(), 17.0f);
    // The parameter holds the index of the choice: 1 stands for the 12 voices set in makeBusy.
    EXPECT_EQ(restored->parameterTree()->parameterWithIdentifier("polyphony")->storedValue(), 1.0f);
    EXPECT_EQ(restored->parameterTree()->parameterWithIdentifier("stereoWidth")->storedValue(),
              90.0f);
    EXPECT_EQ(restored->fullState(), saved->fullState());
}

TEST_F(StateTest, AnOlderStateWithoutVolumeGetsTheInitialLevel) {
    auto saved = makeUnit();
    saved->selectProgram(4);
    settle(*saved);
    foundation::PropertyList state = saved->fullState();
    state.erase("volume");
    state.erase("editor");
    state.set("data", foundation::PropertyList::Data{}); // as the base class writes it

    auto restored = makeUnit();
    // Moved away from the initial level beforehand, so the checks below can tell a volume that was
    // reset from one that was left alone.
    restored->parameterTree()->parameterWithIdentifier("volume")->setValue(0.5f);
    EXPECT_TRUE(restored->setFullState(state).succeeded());
    EXPECT_EQ(restored->currentProgram(), 4);
    EXPECT_EQ(restored->engine().masterVolume(), MatrixAudioUnit::kInitialVolume);
    EXPECT_EQ(restored->parameterTree()->parameterWithIdentifier("volume")->value(),
              MatrixAudioUnit::kInitialVolume);
}

// The volume is kept to 0..1: a project cannot make the unit louder than full
// scale.
TEST_F(StateTest, TheSavedVolumeIsKeptToZeroToOne) {
    // Reals and integers are both accepted and limited alike: 3.5 and 7 become 1, -2.0 becomes 0.
    // The levels 0, 0.25 and 1 are exact as floats, which allows comparing for equality.
    const std::pair<foundation::PropertyList, float> cases[] = {
        {foundation::PropertyList(3.5), 1.0f},
        {foundation::PropertyList(-2.0), 0.0f},
        {foundation::PropertyList(std::int64_t{7}), 1.0f},
        {foundation::PropertyList(std::int64_t{0}), 0.0f},
        {foundation::PropertyList(0.25), 0.25f},
    };
    // One unit takes all the cases in turn, so each level has to replace the one before it.
    auto unit = makeUnit();
    for (const auto& [saved, level] : cases) {
        foundation::PropertyList state = unit->fullState();
        state.set("volume", saved);
        EXPECT_TRUE(unit->setFullState(state).succeeded());
        EXPECT_EQ(unit->engine().masterVolume(), level);
        EXPECT_EQ(unit->parameterTree()->parameterWithIdentifier("volume")->value(), level);
    }
}

// A project file may hold anything: a state with a value of the wrong type, a
// damaged engine state or another component's identity is refused with a
// reason, and the unit stays as it was, down to what the main queue would do.
TEST_F(StateTest, ABadStateIsRefusedAndChangesNothing) {
    auto source = makeUnit();
    source->selectProgram(250);
    settle(*source);
    const foundation::PropertyList good = source->fullState();
    // Copies the good state and replaces a single entry, so each case built with it is refused for
    // that entry alone.
    const auto with = [&good](const char* key, foundation::PropertyList value) {
        foundation::PropertyList state = good;
        state.set(key, std::move(value));
        return state;
    };
    struct Case {
        const char* what;
        foundation::PropertyList state;
    };
    // The cases cover a wrong container, wrong value types, and values of the right type with
    // unacceptable content, such as a NaN volume or a foreign subtype.
    const Case cases[] = {
        {"not a dictionary", foundation::PropertyList("OstraState")},
        {"engine state as text", with("OstraState", "QVRN")},
        {"engine state damaged", with("OstraState", foundation::PropertyList::Data{1, 2, 3})},
        {"engine state of another kind",
         with("OstraState", foundation::PropertyList::Data(400, 0x51))},
        {"volume as text", with("volume", "loud")},
        {"volume not a number", with("volume", std::numeric_limits<double>::quiet_NaN())},
        {"volume infinite", with("volume", std::numeric_limits<double>::infinity())},
        {"editor as a number", with("editor", std::int64_t{5})},
        {"type as text", with("type", "aumu")},
        {"another component", with("subtype", std::int64_t{0x41424344})},
        {"version as text", with("version", "1")},
        {"name as a number", with("name", std::int64_t{1})},
        {"data as text", with("data", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto unit = makeUnit();
        // The refused states derive from a unit at program 250, so a state applied in part would
        // show as a move away from program 9.
        unit->selectProgram(9);
        settle(*unit);
        unit->setEditorState(kEditorState);
        int restores = 0;
        unit->setEditorStateRestored([&](const std::vector<std::uint8_t>&) { ++restores; });
        const foundation::PropertyList before = unit->fullState();

        const AUStateRestoreResult result = unit->setFullState(c.state);
        EXPECT_EQ(result.status, kAudioUnitErr_InvalidPropertyValue);
        EXPECT_FALSE(result.error.empty());
        // Running the queue and settling the unit brings out work that a refused restore might
        // have left behind, before the state is compared.
        queue().runUntilIdle();
        settle(*unit);
        EXPECT_EQ(unit->fullState(), before);
        EXPECT_EQ(unit->currentProgram(), 9);
        EXPECT_EQ(unit->parameterTree()->parameterWithIdentifier("patch")->storedValue(), 9.0f);
        EXPECT_EQ(restores, 0);
    }
}

TEST_F(StateTest, AStateWithoutAnEditorKeepsTheEditorStateQuietly) {
    auto unit = makeUnit();
    int calls = 0;
    unit->setEditorStateRestored([&](const std::vector<std::uint8_t>&) { ++calls; });
    // Set by the unit's own editor and not by a restore, so the callback must stay silent for this
    // as well.
    unit->setEditorState(kEditorState);
    foundation::PropertyList state = unit->fullState();
    state.erase("editor");
    unit->setFullState(state);
    queue().runUntilIdle();
    EXPECT_EQ(unit->editorState(), kEditorState);
    EXPECT_EQ(calls, 0);
}

TEST_F(StateTest, TheRestoredEditorStateReachesTheCallbackOnTheMainQueue) {
    auto source = makeUnit();
    source->setEditorState(kEditorState);
    const foundation::PropertyList state = source->fullState();

    auto unit = makeUnit();
    std::vector<std::vector<std::uint8_t>> received;
    unit->setEditorStateRestored(
        [&](const std::vector<std::uint8_t>& data) { received.push_back(data); });
    unit->setFullState(state);
    // The bytes can be read from the unit at once; the callback alone waits for the main queue.
    EXPECT_EQ(unit->editorState(), kEditorState);
    EXPECT_TRUE(received.empty()) << "called before the main queue ran";
    queue().runUntilIdle();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], kEditorState);
}

// The saved unit is at program 9 and the receiving one at 0, so a receiver still at 0 shows that
// its engine was not touched, whether the entry is absent or malformed.
TEST_F(StateTest, AStateWithoutTheEngineLeavesTheEngineAlone) {
    auto unit = makeUnit();
    unit->selectProgram(9);
    settle(*unit);
    foundation::PropertyList state = unit->fullState();
    state.erase("OstraState");
    auto other = makeUnit();
    other->setFullState(state);
    EXPECT_EQ(other->currentProgram(), 0);

    // A malformed blob is the engine's to refuse.
    state.set("OstraState", foundation::PropertyList::Data{1, 2, 3});
    other->setFullState(state);
    EXPECT_EQ(other->currentProgram(), 0);
}

TEST_F(StateTest, StateLoadsAtOnceWithoutRenderResources) {
    auto saved = makeUnit();
    saved->selectProgram(250);
    settle(*saved);
    // Without render resources no render call can apply the state later, so program and edit
    // buffer have to be right as soon as setFullState returns.
    auto idle = makeUnit(false);
    idle->setFullState(saved->fullState());
    EXPECT_EQ(idle->currentProgram(), 250);
    // Program 250 was selected but not edited, so the restored edit buffer equals the factory
    // patch.
    EXPECT_EQ(idle->editBufferPatch(), MatrixProtocol::factoryPatch(250));
}

} // namespace
