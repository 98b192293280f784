/*
 * Checks the unit as the editor's link sees it: messages pushed towards the engine, replies pulled
 * back, saved edits handed over as records, and the counters, names and dumps read from the unit.
 * The usual path is that a call queues work, settle runs one render in which the engine takes it,
 * and the replies, patches and counters then show the result. Both sides run on the test's own
 * thread, so the order of steps is fixed and a check before settle sees the state from before the
 * command.
 */
#include "InstrumentTestSupport.h"

#include "MatrixProtocol.h"
#include "SharedCopyRecord.h"

#include <gmock/gmock.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using LinkTest = UnitTest;

// The universal MIDI identity request, addressed to any device by 0x7F in the third byte.
const Bytes kInquiry = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// A full record is 139 bytes: two of slot, one for active, 134 of patch and two extension bytes.
// resize cuts it from the end or pads it with zeros, which gives the tests their short and long
// records.
Bytes record(std::uint16_t slot, bool active, std::size_t size, std::uint8_t fill) {
    SharedCopyRecord fields;
    fields.slot = slot;
    fields.active = active;
    fields.patch = matrix::romPatch(slot);
    fields.patch.data[9] = fill; // DCO 1 frequency: differs from the ROM
    fields.patch.ext = {0x55, 0x03};
    Bytes bytes = fields.bytes();
    bytes.resize(size);
    return bytes;
}

TEST_F(LinkTest, TheUnitIsAnEngineLinkHeldWeakly) {
    auto unit = makeUnit(false);
    std::weak_ptr<VornEngineLink> link = unit;
    ASSERT_NE(link.lock(), nullptr);
    EXPECT_EQ(link.lock()->currentProgram(), 0);
    units_.clear();
    unit.reset();
    EXPECT_TRUE(link.expired());
}

TEST_F(LinkTest, AMessageTheFullRingRefusesIsReportedAndTheNextRenderMakesRoom) {
    auto unit = makeUnit();
    const Bytes dump = unit->sysexForEditBufferAsPatch(5);
    // A dump of 275 bytes takes 277 with its prefix, so 59 of them fill 16,343 bytes and the
    // sixtieth is refused.
    int taken = 0;
    while (unit->sendToEngine(dump)) ++taken;
    // 16,384 bytes hold this many length-prefixed dumps, and no more.
    EXPECT_EQ(taken, static_cast<int>(16384 / (dump.size() + 2)));
    settle(*unit);
    EXPECT_TRUE(unit->sendToEngine(dump));
}

TEST_F(LinkTest, MessagesReachTheEngineAtTheNextRenderAndRepliesComeBackInOrder) {
    auto unit = makeUnit();
    unit->sendToEngine(kInquiry);
    unit->sendToEngine(MatrixProtocol::requestEditBufferMessage());
    EXPECT_EQ(unit->nextEngineReply(), std::nullopt);
    settle(*unit);

    const auto inquiry = unit->nextEngineReply();
    ASSERT_TRUE(inquiry.has_value());
    EXPECT_EQ(inquiry->size(), 15u);
    EXPECT_EQ((*inquiry)[4], 0x02); // identity reply
    const auto dump = unit->nextEngineReply();
    ASSERT_TRUE(dump.has_value());
    std::int64_t number = 0;
    EXPECT_EQ(MatrixProtocol::patchFromDumpMessageNumber(*dump, &number), unit->editBufferPatch());
    // The edit buffer's extension values follow its dump.
    const auto extension = unit->nextEngineReply();
    ASSERT_TRUE(extension.has_value());
    EXPECT_EQ((*extension)[1], 0x7D);
    EXPECT_EQ(unit->nextEngineReply(), std::nullopt);
}

TEST_F(LinkTest, SendSysexIsAnEngineMessageToo) {
    auto unit = makeUnit();
    unit->sendSysex(kInquiry);
    settle(*unit);
    EXPECT_NE(unit->nextEngineReply(), std::nullopt);
}

TEST_F(LinkTest, TheEditBufferIsTheEnginesPatch) {
    auto unit = makeUnit();
    EXPECT_EQ(unit->editBufferPatch(), MatrixProtocol::factoryPatch(0));
    unit->selectProgram(321);
    settle(*unit);
    EXPECT_EQ(unit->editBufferPatch().size(), 134u);
    EXPECT_EQ(unit->editBufferPatch(), MatrixProtocol::factoryPatch(321));
}

TEST_F(LinkTest, SavedEditsBecomeUserCopies) {
    auto unit = makeUnit();
    // The lengths lie around the limits: 136 bytes lack the end of the patch and are ignored, 137
    // and 138 hold the patch but not both extension bytes, which then read as zero, 139 is
    // complete, and the surplus of 300 is ignored.
    unit->setSharedUserCopies({record(10, true, 136, 1), record(11, true, 137, 2),
                               record(12, true, 138, 3), record(13, true, 139, 4),
                               record(14, false, 139, 5), record(15, true, 300, 6)});
    settle(*unit);
    struct Case {
        int program;
        bool copy;
        std::uint8_t frequency;
        std::array<std::uint8_t, 2> ext;
    };
    const Case cases[] = {
        {10, false, 0, {0, 0}},   {11, true, 2, {0, 0}},    {12, true, 3, {0, 0}},
        {13, true, 4, {0x55, 3}}, {15, true, 6, {0x55, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(unit->programHasUserCopy(c.program), c.copy);
        if (!c.copy) continue;
        const matrix::Patch stored = unit->engine().storedPatch(c.program);
        EXPECT_EQ(stored.data[9], c.frequency);
        EXPECT_EQ(stored.ext, c.ext);
    }
    // An inactive copy is kept but the program still plays its ROM patch.
    EXPECT_TRUE(unit->programHasUserCopy(14));
    EXPECT_EQ(unit->engine().storedPatch(14), matrix::romPatch(14));

    // The list replaces the earlier one as a whole, so an empty one takes the copies away.
    unit->setSharedUserCopies({});
    settle(*unit);
    EXPECT_FALSE(unit->programHasUserCopy(13));
}

TEST_F(LinkTest, RecordsReadTheirFields) {
    // A slot with two different bytes shows their order: the low byte 0x03 comes first.
    const Bytes full = record(0x0203, true, 139, 9);
    const auto fields = SharedCopyRecord::read(full);
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->slot, 0x0203);
    EXPECT_TRUE(fields->active);
    EXPECT_EQ(fields->patch.data[9], 9);
    EXPECT_EQ(fields->bytes(), full);
    EXPECT_EQ(full[0], 0x03);
    EXPECT_EQ(full[1], 0x02);
    EXPECT_EQ(SharedCopyRecord::read(Bytes(136, 1)), std::nullopt);
    EXPECT_EQ(SharedCopyRecord::read(Bytes{}), std::nullopt);
}

TEST_F(LinkTest, CountersComeFromTheEngine) {
    auto unit = makeUnit();
    const std::uint64_t generation = unit->editGeneration();
    unit->selectProgram(42);
    // The count moves as soon as the command is queued, the program only when a render has taken
    // it.
    EXPECT_EQ(unit->pendingCommandCount(), 1);
    EXPECT_EQ(unit->currentProgram(), 0);
    settle(*unit);
    EXPECT_EQ(unit->pendingCommandCount(), 0);
    EXPECT_EQ(unit->currentProgram(), 42);
    EXPECT_NE(unit->editGeneration(), generation);

    const std::uint64_t loaded = unit->editGeneration();
    // Value 9 travels as 73. A single edit must move the generation just as a program load does.
    unit->sendToEngine(nrpnEdit(0, 64 + 9));
    settle(*unit);
    EXPECT_NE(unit->editGeneration(), loaded);

    // Both commands wait for one render and are taken in order: storing makes a copy, dropping
    // removes it. In the reverse order a copy would be left.
    unit->storeEditBufferToProgram(42);
    unit->dropUserCopyOfProgram(42);
    EXPECT_EQ(unit->pendingCommandCount(), 2);
    settle(*unit);
    EXPECT_FALSE(unit->programHasUserCopy(42));
}

TEST_F(LinkTest, EditorStateAndDisplayNameAreKept) {
    auto unit = makeUnit(false);
    EXPECT_EQ(unit->editorState(), std::nullopt);
    EXPECT_EQ(unit->displayName(), "");
    EXPECT_FALSE(unit->editorStateRestored());
    unit->setEditorState({1, 2, 3});
    EXPECT_EQ(unit->editorState(), (Bytes{1, 2, 3}));
    unit->setDisplayName("Bright Brass");
    EXPECT_EQ(unit->displayName(), "Bright Brass");
    unit->setEditorStateRestored([](const Bytes&) {});
    EXPECT_TRUE(unit->editorStateRestored());
}

TEST_F(LinkTest, BankDumpsHoldTheStoredPatches) {
    auto unit = makeUnit();
    // Twelve banks of 100 cover programs 0 to 1199, so 12 and -1 lie just outside and give
    // nothing.
    EXPECT_TRUE(unit->sysexForBank(12).empty());
    EXPECT_TRUE(unit->sysexForBank(-1).empty());

    unit->selectProgram(3);
    settle(*unit);
    unit->parameterTree()->parameterWithIdentifier("p00")->setValue(1);
    settle(*unit);
    unit->storeEditBufferToProgram(3);
    settle(*unit);

    const Bytes bank = unit->sysexForBank(0);
    ASSERT_EQ(bank.size(), 6u + 100u * 275u);
    EXPECT_EQ((Bytes(bank.begin(), bank.begin() + 6)), (Bytes{0xF0, 0x10, 0x06, 0x0A, 0x00, 0xF7}));
    for (const int i : {0, 3, 99}) {
        SCOPED_TRACE(i);
        const auto first = bank.begin() + 6 + i * 275;
        // A number no dump carries, so the check below fails if the call leaves it untouched.
        std::int64_t number = -5;
        const auto patch =
            MatrixProtocol::patchFromDumpMessageNumber(Bytes(first, first + 275), &number);
        ASSERT_TRUE(patch.has_value());
        EXPECT_EQ(number, i);
        const matrix::Patch stored = unit->engine().storedPatch(i);
        EXPECT_EQ(*patch, Bytes(stored.data.begin(), stored.data.end()));
    }
    EXPECT_EQ(
        unit->engine().storedPatch(3).data[static_cast<std::size_t>(matrix::kParameterByte[0])], 1);

    const Bytes single = unit->sysexForEditBufferAsPatch(130);
    ASSERT_EQ(single.size(), 275u);
    std::int64_t number = -5;
    EXPECT_EQ(MatrixProtocol::patchFromDumpMessageNumber(single, &number), unit->editBufferPatch());
    // The number travels in a seven-bit MIDI data byte, so 130 comes back as 130 - 128 = 2.
    EXPECT_EQ(number, 2);
    // Hundreds above nine become letters: 1005 is ten hundreds and 5, hence A05.
    EXPECT_EQ(unit->labelForProgram(1005), "A05");
    EXPECT_EQ(unit->nameOfPatch(5000), "");
}

} // namespace
