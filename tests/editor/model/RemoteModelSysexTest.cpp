// What the model makes of each SysEx message a synthesizer sends back, and
// which ones answer its own requests.
#include "RemoteModelFixture.h"
#include "SimulatedMatrix.h"

#include "model/PatchLibrary.h"

namespace remotemodeltest {
namespace {

using SysexTest = RemoteModelTest;

Bytes masterDump(std::uint8_t bankByte) {
    Bytes dump(351, 0);
    dump[0] = 0xF0;
    dump[1] = 0x10;
    dump[2] = 0x06;
    dump[3] = 0x03;
    dump[335] = bankByte;
    dump[350] = 0xF7;
    return dump;
}

Bytes singleDump(std::int64_t romProgram, std::int64_t number) {
    return MatrixProtocol::patchDumpMessageNumberToEditBuffer(MatrixProtocol::romPatch(romProgram),
                                                              number, false);
}

std::string romName(std::int64_t n) {
    std::string s = MatrixProtocol::nameOfPatch(MatrixProtocol::romPatch(n));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

TEST_F(SysexTest, WhatCountsAsAnAnswer) {
    auto model = makeRemote("Quell");
    const Bytes identity = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7};
    const Bytes favourites = {0xF0, 0x7D, 'Q', 'K', 0x03, 0xF7};
    const Bytes extension = {0xF0, 0x7D, 'Q', 'K', 0x10, 0x00, 0x00, 0xF7};
    EXPECT_TRUE(model->receiveSysex(identity));
    EXPECT_TRUE(model->receiveSysex(favourites));
    EXPECT_TRUE(model->receiveSysex(extension));
    EXPECT_FALSE(model->receiveSysex({0xF0, 0x7D, 'Q', 'K', 0x01, 0x00, 0xF7}));
    EXPECT_FALSE(model->receiveSysex({}));
    EXPECT_FALSE(model->receiveSysex({0xF0, 0x10, 0x06}));       // no end
    EXPECT_FALSE(model->receiveSysex({0x10, 0x06, 0x01, 0xF7})); // no start
    // A dump nobody asked for is no answer, but it is taken in.
    EXPECT_FALSE(model->receiveSysex(singleDump(200, 5)));
    EXPECT_EQ(model->patch(), MatrixProtocol::romPatch(200));
    // After a select the next dump is the answer.
    model->select(3);
    EXPECT_TRUE(model->receiveSysex(singleDump(201, 3)));
    EXPECT_FALSE(model->receiveSysex(singleDump(202, 3)));
    // A master dump answers once after a synchronisation.
    EXPECT_FALSE(model->receiveSysex(masterDump(0)));
    model->syncWithSynth();
    EXPECT_TRUE(model->receiveSysex(masterDump(0)));
    EXPECT_FALSE(model->receiveSysex(masterDump(0)));
}

TEST_F(SysexTest, FavouritesRepliesCountOnlyInTheEmulatedMode) {
    auto model = makeRemote("Quell");
    model->receiveSysex({0xF0, 0x7D, 'Q', 'K', 0x03, 0x05, 0x00, 0x40, 0xF7});
    EXPECT_EQ(model->favourites().sets.get().at(SynthMode::quell),
              (std::set<std::int64_t>{0, 2, 20}));
    // Flags past slot 1,199 are dropped: byte k names slots 7k..7k+6.
    Bytes wide = {0xF0, 0x7D, 'Q', 'K', 0x03};
    wide.resize(5 + 172, 0);
    wide[5 + 171] = 0x7F; // slots 1197..1203
    wide.push_back(0xF7);
    model->receiveSysex(wide);
    EXPECT_EQ(model->favourites().sets.get().at(SynthMode::quell),
              (std::set<std::int64_t>{1197, 1198, 1199}));
    model->receiveSysex({0xF0, 0x7D, 'Q', 'K', 0x03, 0xF7});
    EXPECT_TRUE(model->favourites().sets.get().at(SynthMode::quell).empty());

    auto og = makeRemote("OG");
    const auto before = og->favourites().sets.get();
    EXPECT_TRUE(og->receiveSysex({0xF0, 0x7D, 'Q', 'K', 0x03, 0x05, 0xF7}));
    EXPECT_EQ(og->favourites().sets.get(), before);
}

TEST_F(SysexTest, ExtensionValuesApplyWhereTheSynthHasThem) {
    auto embedded = makeEmbedded();
    embedded->receiveSysex({0xF0, 0x7D, 'Q', 'K', 0x10, 0x45, 0x01, 0xF7});
    EXPECT_EQ(embedded->stereoWidth.get(), 69);
    EXPECT_TRUE(embedded->autoPan.get());
    auto og = makeRemote("OG");
    og->receiveSysex({0xF0, 0x7D, 'Q', 'K', 0x10, 0x45, 0x01, 0xF7});
    EXPECT_EQ(og->stereoWidth.get(), 0);
    EXPECT_FALSE(og->autoPan.get());
}

TEST_F(SysexTest, SynchronisingTakesTheUnitsProgramWhereTheModeHasIt) {
    struct Case {
        const char* mode;
        std::int64_t program;
    };
    for (const Case c : {Case{"Quell", 317}, Case{"Matrix 6", 0}, Case{"OG", 317}}) {
        defaults = foundation::UserDefaults::inMemory();
        auto model = makeRemote(c.mode);
        model->syncWithSynth();
        model->receiveSysex(masterDump(0x03));
        model->receiveSysex(singleDump(317, 17));
        EXPECT_EQ(model->program.get(), c.program) << c.mode;
        if (std::string(c.mode) == "Quell") {
            EXPECT_EQ(model->patchNames.get()[317],
                      MatrixProtocol::nameOfPatch(MatrixProtocol::romPatch(317)));
        }
        settle();
    }
}

TEST_F(SysexTest, AnUnsolicitedDumpReplacesThePatchAndNamesItsSlot) {
    auto model = makeRemote("Quell");
    model->program = 517;
    model->receiveSysex(singleDump(700, 42));
    EXPECT_EQ(model->patch(), MatrixProtocol::romPatch(700));
    EXPECT_EQ(model->patchNames.get()[542],
              MatrixProtocol::nameOfPatch(MatrixProtocol::romPatch(700)));
    EXPECT_EQ(model->status.get(), "Received " + romName(700) + " (517)");

    auto og = makeRemote("OG");
    og->program = 517;
    og->receiveSysex(singleDump(700, 42));
    EXPECT_EQ(og->status.get(), "Received " + romName(517) + " (517)");
}

TEST_F(SysexTest, BrokenAndOutOfRangeDumpsNameNothing) {
    auto model = makeRemote("Quell");
    model->program = 1150;
    const auto names = model->patchNames.get();
    // A corrupted checksum changes nothing and says nothing.
    Bytes corrupted = singleDump(700, 5);
    corrupted[corrupted.size() - 2] ^= 0x01;
    model->status = "";
    model->receiveSysex(corrupted);
    EXPECT_EQ(model->status.get(), "");
    EXPECT_NE(model->patch(), MatrixProtocol::romPatch(700));
    // A dump numbered 120: taken in, but no slot gets its name (slot 620
    // would, were the number taken).
    model->program = 517;
    Bytes checked = MatrixProtocol::patchDumpMessageNumberToEditBuffer(
        MatrixProtocol::romPatch(701), 120, false);
    model->receiveSysex(checked);
    EXPECT_EQ(model->patch(), MatrixProtocol::romPatch(701));
    EXPECT_EQ(model->patchNames.get(), names);
}

// Once the model sends its own patch, an edit-buffer answer still to come is stale.
TEST_F(SysexTest, ASupersededAnswerNeverReplacesTheModelsPatch) {
    auto model = makeRemote("Quell");
    record(*model);
    model->select(10);
    // The request has left; then the user loads a library patch.
    settle();
    LibraryPatch entry;
    entry.id = "lib";
    entry.data = MatrixProtocol::romPatch(333);
    model->load(entry);
    EXPECT_TRUE(model->receiveSysex(singleDump(10, 10)));     // the old answer: awaited...
    EXPECT_EQ(model->patch(), MatrixProtocol::romPatch(333)); // ...but it replaces nothing
    EXPECT_FALSE(model->receiveSysex(singleDump(11, 11)));

    // When the request has not left yet, it is withdrawn.
    auto slow = makeRemote("OG");
    sent.clear();
    record(*slow);
    slow->queueMessage(MatrixProtocol::setBankMessage(0), 1.0); // a long gap ahead
    slow->select(5);
    slow->load(entry);
    settle();
    for (const auto& s : sent)
        EXPECT_NE(s.bytes, MatrixProtocol::requestEditBufferMessage());
    EXPECT_FALSE(slow->receiveSysex(singleDump(5, 5)));
}

// Against the simulated unit: a select and then a library load keep the
// library patch, in the model and in the unit.
TEST_F(SysexTest, ASelectThenALibraryLoadKeepsTheLibraryPatch) {
    SimulatedMatrix device(SimulatedMatrix::Identity::matrix1000, "0120");
    auto model = makeRemote("OG");
    model->hostSend = device.sendFunction();
    device.onReply = [&](const Bytes& reply) { model->receiveSysex(reply); };
    model->select(5);
    LibraryPatch entry;
    entry.id = "lib";
    entry.data = MatrixProtocol::romPatch(444);
    model->load(entry);
    settle();
    EXPECT_EQ(model->patch(), MatrixProtocol::romPatch(444));
    EXPECT_EQ(device.editBuffer(), model->clampRoutes(MatrixProtocol::romPatch(444)));
}

} // namespace
} // namespace remotemodeltest
