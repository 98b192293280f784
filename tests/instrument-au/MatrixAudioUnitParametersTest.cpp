/*
 * Checks the parameter tree a host sees against the engine behind it: layout, ranges and texts
 * first, then the traffic in both directions. A patch value set by the host is answered by the
 * tree at once and waits as a command until settle renders. A change made inside the engine goes
 * the other way when refreshParameterValues brings it into the tree. The tests tell the directions
 * apart by pendingCommandCount, which must stay at zero where nothing should be sent, and by an
 * observer that records what the host is told.
 */
#include "InstrumentTestSupport.h"

#include "Labels.h"
#include "MatrixProtocol.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Searches the whole tree by the bare identifier, so a parameter inside a group is found as p00
// and not as dco_1.p00.
AUParameter& parameter(MatrixAudioUnit& unit, const char* identifier) {
    AUParameter* found = unit.parameterTree()->parameterWithIdentifier(identifier);
    EXPECT_NE(found, nullptr) << identifier;
    return *found;
}

// Addresses the host is told about, in order.
struct HostObserver {
    // The callback captures this, so the destructor has to take it off the tree, and the unit has
    // to outlive the observer.
    explicit HostObserver(MatrixAudioUnit& unit) : tree(*unit.parameterTree()) {
        token = tree.tokenByAddingParameterObserver(
            [this](AUParameterAddress address, AUValue) { addresses.push_back(address); });
    }
    ~HostObserver() { tree.removeParameterObserver(token); }

    AUParameterTree& tree;
    AUParameterObserverToken token = 0;
    std::vector<AUParameterAddress> addresses;
};

using ParametersTest = UnitTest;

TEST_F(ParametersTest, TopLevelHoldsTheUnitParametersThenTheGroupsInPanelOrder) {
    auto unit = makeUnit(false);
    std::vector<std::string> top;
    for (const auto& node : unit->parameterTree()->children())
        top.push_back(node->identifier());
    EXPECT_THAT(top, ElementsAre("patch", "volume", "polyphony", "stereo", "dco_1", "dco_2",
                                 "vcf__vca", "fm__tracking", "ramps__portamento", "env_1", "env_2",
                                 "env_3", "lfo_1", "lfo_2", "matrix"));
    EXPECT_EQ(unit->parameterTree()->allParameters().size(), 5u + 96u + 30u);
    auto* group = unit->parameterTree()->nodeWithKeyPath("vcf__vca");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->displayName(), "VCF / VCA");
    EXPECT_EQ(unit->parameterTree()->nodeWithKeyPath("matrix")->displayName(), "Matrix");

    // The patch parameters: 96 rows in catalogue order, then bus 0 source,
    // amount, destination, bus 1 ...
    const auto& patch = unit->patchParameters();
    ASSERT_EQ(patch.size(), 126u);
    EXPECT_EQ(patch.front()->identifier(), "p00");
    // Index and number part ways: 0 to 98 are 99 numbers, but 39, 49 and 89 do not exist, so the
    // 96th row is p98.
    EXPECT_EQ(patch[95]->identifier(), "p98");
    EXPECT_EQ(patch[96]->identifier(), "m0_source");
    EXPECT_EQ(patch[97]->identifier(), "m0_amount");
    // Field f of bus b stands at 96 + 3b + f, so the destination of bus 9 is at 96 + 27 + 2 = 125.
    EXPECT_EQ(patch[125]->identifier(), "m9_dest");
}

struct ParameterCase {
    const char* keyPath;
    const char* name;
    AUParameterAddress address;
    AUValue min;
    AUValue max;
    AudioUnitParameterUnit unit;
};

TEST_F(ParametersTest, ParametersHaveTheirKeysAddressesRangesAndUnits) {
    // Three address ranges: the unit's own from 0, rows at 1000 plus their number, and buses at
    // 2000 + 3 * bus + field, so the destination of bus 9 is 2000 + 27 + 2 = 2029.
    const ParameterCase cases[] = {
        {"patch", "Patch", 0, 0, 1199, AudioUnitParameterUnit::indexed},
        {"volume", "Volume", 1, 0, 1, AudioUnitParameterUnit::linearGain},
        {"polyphony", "Voices", 2, 0, 1, AudioUnitParameterUnit::indexed},
        {"stereo.stereoWidth", "Stereo Spread", 3, 0, 127, AudioUnitParameterUnit::generic},
        {"stereo.autoPan", "Auto Pan", 4, 0, 1, AudioUnitParameterUnit::indexed},
        {"dco_1.p00", "Frequency", 1000, 0, 63, AudioUnitParameterUnit::generic},
        {"dco_1.p01", "Freq by LFO 1", 1001, -63, 63, AudioUnitParameterUnit::generic},
        {"dco_1.p08", "Keyboard Mods", 1008, 0, 3, AudioUnitParameterUnit::indexed},
        {"ramps__portamento.p48", "Keyboard Mode", 1048, 0, 3, AudioUnitParameterUnit::indexed},
        {"matrix.m0_source", "Bus 0 Source", 2000, 0, 20, AudioUnitParameterUnit::indexed},
        {"matrix.m0_amount", "Bus 0 Amount", 2001, -63, 63, AudioUnitParameterUnit::generic},
        {"matrix.m9_dest", "Bus 9 Destination", 2029, 0, 33, AudioUnitParameterUnit::indexed},
    };
    auto unit = makeUnit(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyPath);
        AUParameterNode* node = unit->parameterTree()->nodeWithKeyPath(c.keyPath);
        ASSERT_NE(node, nullptr);
        AUParameter* p = node->asParameter();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->displayName(), c.name);
        EXPECT_EQ(p->address(), c.address);
        EXPECT_EQ(p->minValue(), c.min);
        EXPECT_EQ(p->maxValue(), c.max);
        EXPECT_EQ(p->unit(), c.unit);
        EXPECT_EQ(unit->parameterTree()->parameterWithAddress(c.address), p);
        const AudioUnitParameterOptions rw =
            kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
        // Compared with the whole mask, since a test for nonzero would pass with just one of the
        // two flags.
        EXPECT_EQ(p->flags() & rw, rw);
        EXPECT_EQ((p->flags() & kAudioUnitParameterFlag_CanRamp) != 0, c.address == 1);
    }
    // Numbers the hardware does not have are no parameters.
    for (const AUParameterAddress missing : {1039u, 1049u, 1089u, 1099u, 5u, 2030u})
        EXPECT_EQ(unit->parameterTree()->parameterWithAddress(missing), nullptr) << missing;
    EXPECT_THAT(parameter(*unit, "m3_source").valueStrings(),
                ElementsAreArray(matrix::labels::kSource));
    EXPECT_THAT(parameter(*unit, "m3_dest").valueStrings(),
                ElementsAreArray(matrix::labels::kDest));
    EXPECT_EQ(parameter(*unit, "volume").value(), 0.8f);
}

struct TextCase {
    const char* identifier;
    AUValue value;
    std::string text;
};

TEST_F(ParametersTest, ValuesReadAsTheirTexts) {
    auto unit = makeUnit(false);
    // Numbers are rounded to the nearest step, as 7.4 to 007 and 64.6 to 65. The patch is clamped
    // to 0..1199 before it is named, whereas a labelled parameter outside its labels shows the
    // bare number, as 25 does.
    const TextCase cases[] = {
        {"patch", 1005, "A05 " + unit->nameOfPatch(1005)},
        {"patch", 7.4f, "007 " + unit->nameOfPatch(7)},
        {"patch", 1199, "B99 " + unit->nameOfPatch(1199)},
        {"patch", 1500, "B99 " + unit->nameOfPatch(1199)}, // clamped before the text is made
        {"patch", -3, "000 " + unit->nameOfPatch(0)},
        {"volume", 0.8f, "0.80"},
        {"volume", 0.126f, "0.13"},
        {"polyphony", 0, "6 (one Matrix-1000)"},
        {"polyphony", 1, "12 (master + slave)"},
        {"autoPan", 1, "On"},
        {"p08", 2, std::string(matrix::labels::kKbdMods[2])},
        {"m0_source", 9, std::string(matrix::labels::kSource[9])},
        {"m0_dest", 33, std::string(matrix::labels::kDest[33])},
        {"m0_source", 25, "25"}, // outside the labels: the number
        {"p08", -1, "-1"},
        {"m0_amount", -12.4f, "-12"},
        {"stereoWidth", 64.6f, "65"},
        {"p00", 40, "40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + std::to_string(c.value));
        EXPECT_EQ(parameter(*unit, c.identifier).stringFromValue(&c.value), c.text);
    }
    EXPECT_NE(unit->nameOfPatch(1005), "");
    // Without a value: the current one.
    EXPECT_EQ(parameter(*unit, "patch").stringFromValue(nullptr), "000 " + unit->nameOfPatch(0));
}

TEST_F(ParametersTest, HostChangesReachTheEngineAndAreAnsweredAtOnce) {
    auto unit = makeUnit();
    const int frequencyByte = matrix::kParameterByte[0];
    const int original = unit->editBufferPatch()[static_cast<std::size_t>(frequencyByte)];
    // Always different from the value already there, so the check after the render cannot pass on
    // an edit that was lost.
    const int edited = original == 40 ? 41 : 40;

    parameter(*unit, "p00").setValue(static_cast<AUValue>(edited));
    EXPECT_EQ(parameter(*unit, "p00").value(), static_cast<AUValue>(edited)); // the shadow
    settle(*unit);
    EXPECT_EQ(unit->editBufferPatch()[static_cast<std::size_t>(frequencyByte)], edited);

    parameter(*unit, "m0_amount").setValue(-20);
    settle(*unit);
    // Byte 105 holds the amount of bus 0 in two's complement: -20 is stored as 236 and needs the
    // signed cast to read back.
    EXPECT_EQ(static_cast<std::int8_t>(unit->editBufferPatch()[105]), -20);
    EXPECT_EQ(parameter(*unit, "m0_amount").value(), -20.0f);

    parameter(*unit, "volume").setValue(0.25f);
    // No settle here: the volume must be in the engine without waiting for a render, unlike the
    // patch values above.
    EXPECT_EQ(unit->engine().masterVolume(), 0.25f);
}

TEST_F(ParametersTest, StereoWidthIsClampedAndAutoPanKeepsTheOtherBits) {
    auto unit = makeUnit();
    // Extension byte 1 with bits 1 and 2 set, through a saved state.
    foundation::PropertyList state = unit->fullState();
    auto blob = *state.findData(MatrixAudioUnit::kEngineStateKey);
    // Stops the test if the layout has moved, because the write below relies on byte 152 being
    // extension byte 1.
    ASSERT_EQ(blob.size(), 153u); // no user copies: the extension bytes end it
    blob[152] = 0x06;
    state.set(MatrixAudioUnit::kEngineStateKey, blob);
    unit->setFullState(state);
    ASSERT_EQ(unit->engine().editPatch().ext[1], 0x06);

    parameter(*unit, "stereoWidth").setValue(200);
    parameter(*unit, "autoPan").setValue(1);
    EXPECT_EQ(parameter(*unit, "stereoWidth").value(), 127.0f);
    EXPECT_EQ(parameter(*unit, "autoPan").value(), 1.0f);
    settle(*unit);
    EXPECT_EQ(unit->engine().editPatch().ext[0], 127);
    // Auto pan is bit 0: 0x06 becomes 0x07 when it is switched on and 0x06 again when it is
    // switched off, so bits 1 and 2 survive both ways.
    EXPECT_EQ(unit->engine().editPatch().ext[1], 0x07);

    parameter(*unit, "autoPan").setValue(0);
    settle(*unit);
    EXPECT_EQ(unit->engine().editPatch().ext[1], 0x06);
}

TEST_F(ParametersTest, RefreshAfterAnNrpnEditSetsExactlyTheChangedParameters) {
    auto unit = makeUnit();
    const int frequencyByte = matrix::kParameterByte[0];
    const int original = unit->editBufferPatch()[static_cast<std::size_t>(frequencyByte)];
    const int edited = original == 20 ? 21 : 20;
    const auto message = nrpnEdit(0, 64 + edited); // unsigned values travel offset by 64

    // The edit arrives as MIDI in the render call, past the parameter tree, which therefore still
    // holds the old value until it is refreshed.
    AURenderEventListBuilder events;
    for (std::size_t i = 0; i < message.size(); i += 3)
        events.addMIDI(static_cast<AUEventSampleTime>(sampleTime_), 0, &message[i], 3);
    renderUnit(*unit, 64, sampleTime_, events.head());
    ASSERT_EQ(unit->editBufferPatch()[static_cast<std::size_t>(frequencyByte)], edited);

    HostObserver host(*unit);
    unit->refreshParameterValues();
    EXPECT_THAT(host.addresses, ElementsAre(1000u));
    EXPECT_EQ(parameter(*unit, "p00").storedValue(), static_cast<AUValue>(edited));
    // The refresh sets values in the same tree the host writes to; unless it is told apart from a
    // host change, each value would be queued back to the engine as a new command.
    EXPECT_EQ(unit->pendingCommandCount(), 0) << "the refresh echoed into the engine";

    unit->refreshParameterValues();
    EXPECT_THAT(host.addresses, ElementsAre(1000u)) << "a second refresh set values again";
}

TEST_F(ParametersTest, ARefreshShowsAValueTheHostSetAndTheEngineLaterUndid) {
    auto unit = makeUnit();
    const int frequencyByte = matrix::kParameterByte[0];
    const int original = unit->editBufferPatch()[static_cast<std::size_t>(frequencyByte)];
    const int hostValue = original == 30 ? 31 : 30;

    parameter(*unit, "p00").setValue(static_cast<AUValue>(hostValue));
    settle(*unit);
    // The editor puts the old value back.
    unit->sendToEngine(nrpnEdit(0, 64 + original));
    settle(*unit);
    ASSERT_EQ(unit->editBufferPatch()[static_cast<std::size_t>(frequencyByte)], original);

    // The engine holds the original value again. A refresh comparing it only with what the engine
    // held last time would find no change and leave the host's value standing; the comparison has
    // to be with what the tree shows.
    unit->refreshParameterValues();
    EXPECT_EQ(parameter(*unit, "p00").storedValue(), static_cast<AUValue>(original));
}

TEST_F(ParametersTest, OneUnitsRefreshDoesNotMuteAnotherUnitsObserver) {
    auto first = makeUnit();
    auto second = makeUnit();
    const int frequencyByte = matrix::kParameterByte[0];
    const int original = first->editBufferPatch()[static_cast<std::size_t>(frequencyByte)];
    first->sendToEngine(nrpnEdit(0, 64 + (original == 10 ? 11 : 10)));
    settle(*first);

    // A host that mirrors the first unit's values onto the second one, on the
    // thread of the first unit's refresh.
    AUParameterTree& tree = *first->parameterTree();
    const auto token =
        tree.tokenByAddingParameterObserver([&](AUParameterAddress address, AUValue value) {
            second->parameterTree()->parameterWithAddress(address)->setValue(value);
        });
    first->refreshParameterValues();
    tree.removeParameterObserver(token);
    // The second unit's setValue runs inside the first unit's refresh. The silence during a
    // refresh must belong to one unit: shared by the thread or the process, it would swallow this
    // command as well.
    EXPECT_EQ(second->pendingCommandCount(), 1);
    EXPECT_EQ(first->pendingCommandCount(), 0);
}

TEST_F(ParametersTest, SelectingTheSelectedProgramReloadsOnlyThroughSelectProgram) {
    auto unit = makeUnit();
    parameter(*unit, "patch").setValue(0);
    EXPECT_EQ(unit->pendingCommandCount(), 0);

    // A host edit, which a program change that keeps edits would carry over.
    parameter(*unit, "m0_amount").setValue(33);
    settle(*unit);
    // Makes sure there is an edit to lose; otherwise the reload below would prove nothing.
    ASSERT_NE(unit->editBufferPatch(), MatrixProtocol::factoryPatch(0));

    unit->selectProgram(0);
    EXPECT_EQ(unit->pendingCommandCount(), 1);
    settle(*unit);
    EXPECT_EQ(unit->editBufferPatch(), MatrixProtocol::factoryPatch(0));
}

TEST_F(ParametersTest, ProgramsOutsideTheStoreAreClampedBeforeTheyAreCompared) {
    auto unit = makeUnit();
    unit->selectProgram(1199);
    settle(*unit);
    // Clamped first, 1500 becomes 1199 and equals the selected program; compared first, it would
    // look like a change and load the patch again.
    parameter(*unit, "patch").setValue(1500);
    EXPECT_EQ(unit->pendingCommandCount(), 0) << "the selected program was loaded again";
    parameter(*unit, "patch").setValue(-4);
    settle(*unit);
    EXPECT_EQ(unit->currentProgram(), 0);
}

TEST_F(ParametersTest, HostProgramChangesKeepTheHostsValues) {
    auto unit = makeUnit();
    // Queued before the program change and taken in the same render, so an ordinary load would
    // overwrite it. A change made through the patch parameter keeps the host's 33, where
    // selectProgram drops such edits.
    parameter(*unit, "m0_amount").setValue(33);
    parameter(*unit, "patch").setValue(12);
    settle(*unit);
    EXPECT_EQ(unit->currentProgram(), 12);
    EXPECT_EQ(static_cast<std::int8_t>(unit->editBufferPatch()[105]), 33);
    EXPECT_EQ(parameter(*unit, "patch").value(), 12.0f);
}

TEST_F(ParametersTest, PolyphonyFollowsTheVoicesParameter) {
    auto unit = makeUnit();
    struct Case {
        std::int64_t asked;
        std::int64_t voices;
        AUValue parameter;
    };
    // The counts asked for land on 6 or 12 voices: 8 becomes 12 and 1 becomes 6. The cases
    // alternate, so each one after the first must change what the one before left.
    for (const Case c : {Case{12, 12, 1}, Case{6, 6, 0}, Case{8, 12, 1}, Case{1, 6, 0}}) {
        unit->setPolyphony(c.asked);
        EXPECT_EQ(unit->polyphony(), c.voices) << c.asked;
        EXPECT_EQ(parameter(*unit, "polyphony").value(), c.parameter) << c.asked;
        settle(*unit);
        EXPECT_EQ(unit->engine().voiceCount(), c.voices) << c.asked;
    }
}

} // namespace
