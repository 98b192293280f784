// What the engine drops when its queues are full, it counts.
#include "MatrixEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using matrix::MatrixEngine;

TEST(EngineDrops, CommandsMetByTheFullQueueAreCounted) {
    auto engine = std::make_unique<MatrixEngine>();
    // Nothing drains the queue here, so this fills it to the last slot without a loss.
    for (int i = 0; i < MatrixEngine::kCommandSlots; ++i)
        engine->setPatchByte(20, i % 64);
    EXPECT_EQ(engine->droppedCommandCount(), 0u);
    for (int i = 0; i < 5; ++i)
        engine->setPatchByte(21, i);
    // Program selection goes through the same queue, so it is the sixth loss after five patch
    // writes.
    engine->selectProgram(3, false);
    EXPECT_EQ(engine->droppedCommandCount(), 6u);
    EXPECT_EQ(engine->pendingCommandCount(), MatrixEngine::kCommandSlots);

    engine->drainCommands();
    engine->setPatchByte(21, 9);
    // Draining makes room but does not reset the count, which is cumulative.
    EXPECT_EQ(engine->droppedCommandCount(), 6u);
    engine->drainCommands();
    EXPECT_EQ(engine->editPatch().data[21], 9);
}

TEST(EngineDrops, ChangedProgramNoticesMetByTheFullRingAreCounted) {
    auto engine = std::make_unique<MatrixEngine>();
    for (int program = 0; program < MatrixEngine::kChangedSlots + 3; ++program)
        engine->storeEditBuffer(program);
    engine->drainCommands();
    EXPECT_EQ(engine->droppedChangeCount(), 3u);
    int program = -1;
    int popped = 0;
    while (engine->popChangedSlot(program))
        ++popped;
    EXPECT_EQ(popped, MatrixEngine::kChangedSlots);
    // Notices come out in order and the earliest are kept: the three lost are the last three
    // stored. The pop that fails leaves the program as it was.
    EXPECT_EQ(program, MatrixEngine::kChangedSlots - 1);
    engine->storeEditBuffer(500);
    engine->drainCommands();
    EXPECT_EQ(engine->droppedChangeCount(), 3u);
}

} // namespace
