/*
 * Checks where engine output goes and how render calls are kept off the engine. While the context
 * is draining, a reply goes into the ring to the editor; otherwise it goes to the host's output
 * block, if one is set. Draining feeds the queued editor messages to the engine, whose answers
 * return through the same callback. The last test opens and closes a fence by hand and follows its
 * count of refused entries.
 */
#include "RenderContext.h"

#include "MatrixEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

struct Sent {
    std::int64_t sampleTime;
    std::uint8_t cable;
    std::vector<std::uint8_t> bytes;
};

// Joins all waiting messages until a pop returns 0. The ring skips a message longer than the
// buffer, so one of more than 1024 bytes would be missing here.
std::vector<std::uint8_t> popAll(MessageRing& ring) {
    std::vector<std::uint8_t> all;
    std::uint8_t buffer[1024];
    while (const std::size_t length = ring.pop(buffer, sizeof buffer))
        all.insert(all.end(), buffer, buffer + length);
    return all;
}

TEST(RenderContextTest, EngineOutputIsRoutedByWhetherTheEditorIsBeingServed) {
    auto engine = std::make_unique<matrix::MatrixEngine>();
    auto context = std::make_unique<RenderContext>(*engine);
    EXPECT_EQ(context->left.size(), 4096u);
    EXPECT_EQ(context->parser.engine, engine.get());
    EXPECT_EQ(context->editorParser.engine, engine.get());

    const std::uint8_t reply[] = {0xF0, 0x10, 0x06, 0x7F, 0xF7};
    std::vector<Sent> sent;
    // The cases cover each mix of the first two flags. Draining sends the reply to the editor even
    // when an output is set; with neither, it is dropped.
    struct Case {
        bool draining;
        bool withOutput;
        bool toEditor;
        bool toHost;
    };
    for (const Case c : {Case{true, true, true, false}, Case{false, true, false, true},
                         Case{false, false, false, false}, Case{true, false, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.draining << c.withOutput);
        sent.clear();
        context->midiOut = nullptr;
        if (c.withOutput)
            context->midiOut = [&](std::int64_t time, std::uint8_t cable, std::int64_t length,
                                   const std::uint8_t* bytes) {
                sent.push_back({time, cable, {bytes, bytes + length}});
                return 0;
            };
        context->draining = c.draining;
        context->sampleTime = 777;
        RenderContext::engineOutput(context.get(), reply, sizeof reply);
        EXPECT_EQ(popAll(context->toEditor).size(), c.toEditor ? sizeof reply : 0u);
        ASSERT_EQ(sent.size(), c.toHost ? 1u : 0u);
        if (c.toHost) {
            EXPECT_EQ(sent[0].sampleTime, 777);
            EXPECT_EQ(sent[0].cable, 0);
            EXPECT_EQ(sent[0].bytes, std::vector<std::uint8_t>(std::begin(reply), std::end(reply)));
        }
    }
}

TEST(RenderContextTest, DrainingFeedsTheEngineAndCollectsItsAnswers) {
    auto engine = std::make_unique<matrix::MatrixEngine>();
    auto context = std::make_unique<RenderContext>(*engine);
    engine->setSysexOutput(&RenderContext::engineOutput, context.get());
    const std::uint8_t inquiry[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    ASSERT_TRUE(context->toEngine.push(inquiry, sizeof inquiry));
    // A second message shows that draining empties the ring instead of taking one message per
    // call. Each answer must come back as a message of its own, 15 bytes long.
    ASSERT_TRUE(context->toEngine.push(inquiry, sizeof inquiry));
    context->drainEditorMessages();
    EXPECT_FALSE(context->draining);
    std::uint8_t buffer[64];
    EXPECT_EQ(context->toEditor.pop(buffer, sizeof buffer), 15u);
    EXPECT_EQ(context->toEditor.pop(buffer, sizeof buffer), 15u);
    EXPECT_EQ(context->toEditor.pop(buffer, sizeof buffer), 0u);
    EXPECT_EQ(context->toEngine.pop(buffer, sizeof buffer), 0u);
}

// A render call that meets the fence closed leaves the engine alone, and is counted.
TEST(RenderFenceTest, RenderCallsMetByTheClosedFenceAreCounted) {
    RenderFence fence;
    ASSERT_TRUE(fence.enter());
    fence.leave();
    EXPECT_EQ(fence.refusedCount(), 0u);
    ASSERT_TRUE(fence.close());
    EXPECT_FALSE(fence.enter());
    EXPECT_FALSE(fence.enter());
    EXPECT_EQ(fence.refusedCount(), 2u);
    fence.open();
    EXPECT_TRUE(fence.enter());
    fence.leave();
    EXPECT_EQ(fence.refusedCount(), 2u);

    // A close that times out under a render call that does not leave.
    ASSERT_TRUE(fence.enter());
    // The call that entered above is still inside, so closing gives up after 1 ms and returns
    // false.
    EXPECT_FALSE(fence.close(std::chrono::milliseconds(1)));
    fence.leave();
    // The fence stays shut even though closing timed out, so this entry is the third refused, and
    // it takes open() to let render calls in again.
    EXPECT_FALSE(fence.enter());
    fence.open();
    EXPECT_EQ(fence.refusedCount(), 3u);
}

} // namespace
