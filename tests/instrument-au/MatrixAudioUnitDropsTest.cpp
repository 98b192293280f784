// What the unit's render thread and its queues drop, the unit counts, and a
// host can read the counts by name.
#include "InstrumentTestSupport.h"

#include "MatrixProtocol.h"

#include <string>

namespace {

using DropsTest = UnitTest;

std::uint64_t countOf(const MatrixAudioUnit& unit, const std::string& what) {
    for (const AURenderDropCount& drop : unit.renderDropCounts())
        if (drop.what == what) return drop.count;
    ADD_FAILURE() << "no count named " << what;
    return 0;
}

TEST_F(DropsTest, AFreshUnitHasDroppedNothing) {
    auto unit = makeUnit();
    const auto counts = unit->renderDropCounts();
    EXPECT_EQ(counts.size(), 6u);
    for (const AURenderDropCount& drop : counts)
        EXPECT_EQ(drop.count, 0u) << drop.what;
}

TEST_F(DropsTest, FullRingsInBothDirectionsAreCounted) {
    auto unit = makeUnit();
    const std::vector<std::uint8_t> request = MatrixProtocol::requestEditBufferMessage();
    // 100 requests fit the ring to the engine; their 100 answers of 275 bytes
    // do not all fit the ring to the editor, which nobody reads here.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(unit->sendToEngine(request));
    const std::vector<std::uint8_t> large(16000, 0x10);
    EXPECT_FALSE(unit->sendToEngine(large));
    EXPECT_EQ(unit->renderDrops().engineRingOverflows, 1u);

    // How many messages one request is answered with.
    auto single = makeUnit();
    ASSERT_TRUE(single->sendToEngine(request));
    settle(*single);
    std::uint64_t perRequest = 0;
    while (single->nextEngineReply())
        ++perRequest;
    ASSERT_GT(perRequest, 0u);

    settle(*unit);
    std::uint64_t delivered = 0;
    while (unit->nextEngineReply())
        ++delivered;
    const std::uint64_t refused = unit->renderDrops().editorRingOverflows;
    EXPECT_GT(refused, 0u);
    EXPECT_EQ(delivered + refused, 100 * perRequest);
    EXPECT_EQ(countOf(*unit, "engine replies refused by the full ring to the editor"), refused);
    EXPECT_EQ(countOf(*unit, "editor messages refused by the full ring to the engine"), 1u);
}

TEST_F(DropsTest, SysexCutAtTheLimitAndAFullCommandQueueAreCounted) {
    auto unit = makeUnit();
    std::vector<std::uint8_t> longSysex(9000, 0x01);
    longSysex.front() = 0xF0;
    longSysex.back() = 0xF7;
    AURenderEventListBuilder events;
    events.addSysEx(0, 0, longSysex.data(), longSysex.size());
    ASSERT_EQ(renderUnit(*unit, 64, 0, events.head()).status, noErr);
    EXPECT_EQ(unit->renderDrops().sysexCut, 1u);
    EXPECT_EQ(countOf(*unit, "SysEx messages cut at 8,192 bytes"), 1u);

    // Parameter changes queue commands; without a render nobody takes them.
    AUParameter* amount = unit->parameterTree()->parameterWithIdentifier("m2_amount");
    for (int i = 0; i < matrix::MatrixEngine::kCommandSlots + 10; ++i)
        amount->setValue(static_cast<AUValue>(i % 2 == 0 ? 10 : -10));
    EXPECT_EQ(unit->renderDrops().commandQueueFull, 10u);
    EXPECT_EQ(countOf(*unit, "engine commands refused by the full queue"), 10u);
    settle(*unit);
    EXPECT_EQ(unit->renderDrops().commandQueueFull, 10u);
}

} // namespace
