#include "InstrumentTestSupport.h"

#include "MatrixProtocol.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using StateTest = UnitTest;

const std::vector<std::uint8_t> kEditorState = {0x62, 0x70, 0x6C, 0x69, 0x73, 0x74, 1, 2, 3};

// A unit whose state differs from a fresh one's in every part that is saved.
void makeBusy(MatrixAudioUnit& unit, RenderedAudio (*settleUnit)(MatrixAudioUnit&)) {
    unit.selectProgram(17);
    settleUnit(unit);
    unit.parameterTree()->parameterWithIdentifier("m2_amount")->setValue(-31);
    unit.parameterTree()->parameterWithIdentifier("stereoWidth")->setValue(90);
    settleUnit(unit);
    unit.storeEditBufferToProgram(17);
    unit.storeEditBufferToProgram(1100);
    unit.parameterTree()->parameterWithIdentifier("p00")->setValue(3);
    unit.setPolyphony(12);
    unit.parameterTree()->parameterWithIdentifier("volume")->setValue(0.3f);
    unit.setEditorState(kEditorState);
    settleUnit(unit);
}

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
    EXPECT_EQ(restored->parameterTree()->parameterWithIdentifier("polyphony")->storedValue(), 1.0f);
    EXPECT_EQ(restored->parameterTree()->parameterWithIdentifier("stereoWidth")->storedValue(),
              90.0f);
    EXPECT_EQ(restored->fullState(), saved->fullState());
}

TEST_F(StateTest, AnOlderStateWithoutVolumeKeepsTheCurrentLevel) {
    auto saved = makeUnit();
    saved->selectProgram(4);
    settle(*saved);
    foundation::PropertyList state = saved->fullState();
    state.erase("volume");
    state.erase("editor");
    state.set("data", foundation::PropertyList::Data{}); // as the base class writes it

    auto restored = makeUnit();
    restored->parameterTree()->parameterWithIdentifier("volume")->setValue(0.5f);
    restored->setFullState(state);
    EXPECT_EQ(restored->currentProgram(), 4);
    EXPECT_EQ(restored->engine().masterVolume(), 0.5f);
}

TEST_F(StateTest, AStateWithoutAnEditorKeepsTheEditorStateQuietly) {
    auto unit = makeUnit();
    int calls = 0;
    unit->setEditorStateRestored([&](const std::vector<std::uint8_t>&) { ++calls; });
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
    EXPECT_EQ(unit->editorState(), kEditorState);
    EXPECT_TRUE(received.empty()) << "called before the main queue ran";
    queue().runUntilIdle();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], kEditorState);
}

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
    auto idle = makeUnit(false);
    idle->setFullState(saved->fullState());
    EXPECT_EQ(idle->currentProgram(), 250);
    EXPECT_EQ(idle->editBufferPatch(), MatrixProtocol::factoryPatch(250));
}

} // namespace
