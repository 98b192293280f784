/*
 * Checks that a bounded message queue hands messages back whole and in order, first on one thread
 * and then between a sender and a receiver. message() builds bytes that can be recomputed from a
 * length and a seed, so a damaged or swapped message shows without keeping copies. take() asks for
 * the front length first, because the buffer has to be sized before the pop fills it.
 */
#include "midi/MessageQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i is seed + 7i modulo 256, so seed 250 gives 250, 1, 8.
Bytes message(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// An empty queue reports length 0, so this returns an empty vector and does not pop.
Bytes take(midi::MessageQueue& queue) {
    Bytes bytes(queue.frontLength());
    if (!bytes.empty()) queue.popInto(bytes.data());
    return bytes;
}

TEST(MessageQueue, KeepsTheOldestMessageUntilItIsTakenAndRefusesWhatDoesNotFit) {
    auto queue = std::make_unique<midi::MessageQueue>();
    EXPECT_FALSE(queue->push({}));
    EXPECT_FALSE(queue->push(message(midi::MessageQueue::kMaxMessageLength + 1, 1)));
    // Fill it with dumps; the one that does not fit is refused whole.
    const std::size_t slot = midi::MessageQueue::kLengthBytes + 275;
    // Rounded down: after this many pushes less than one slot is left, so the next dump must be
    // refused.
    const std::size_t fits = midi::MessageQueue::kCapacity / slot;
    for (std::size_t i = 0; i < fits; ++i)
        ASSERT_TRUE(queue->push(message(275, static_cast<std::uint8_t>(i))));
    EXPECT_FALSE(queue->push(message(275, 0xEE)));
    // Looking does not take; dropping and taking free room in order.
    EXPECT_EQ(queue->frontLength(), 275u);
    EXPECT_EQ(queue->frontLength(), 275u);
    queue->drop();
    EXPECT_EQ(take(*queue), message(275, 1));
    EXPECT_TRUE(queue->push(message(275, 0xEE)));
    EXPECT_TRUE(queue->push(message(3, 0x90)));
    for (std::size_t i = 2; i < fits; ++i)
        ASSERT_EQ(take(*queue), message(275, static_cast<std::uint8_t>(i)));
    EXPECT_EQ(take(*queue), message(275, 0xEE)); // across the end of the block
    EXPECT_EQ(take(*queue), message(3, 0x90));
    EXPECT_TRUE(queue->empty());
    EXPECT_EQ(queue->frontLength(), 0u);
}

TEST(MessageQueue, CarriesEveryMessageWholeAndInOrderBetweenTwoThreads) {
    auto queue = std::make_unique<midi::MessageQueue>();
    constexpr std::size_t kCount = 20000;
    // Lengths run from 1 to 3000 (i = 0 gives 1, i = 23 gives 14), so a front length of 0 can only
    // mean an empty queue.
    auto lengthOf = [](std::size_t i) { return 1 + (i * 131) % 3000; };
    std::thread sender([&] {
        for (std::size_t i = 0; i < kCount; ++i) {
            const Bytes m = message(lengthOf(i), static_cast<std::uint8_t>(i));
            while (!queue->push(m))
                std::this_thread::yield();
        }
    });
    std::size_t received = 0;
    bool whole = true;
    std::size_t firstBad = 0;
    while (received < kCount) {
        if (queue->frontLength() == 0) {
            std::this_thread::yield();
            continue;
        }
        // take() stands left of the && so that messages are still popped after a bad one;
        // otherwise the sender could wait for room without end.
        if (take(*queue) != message(lengthOf(received), static_cast<std::uint8_t>(received)) &&
            whole) {
            whole = false;
            firstBad = received;
        }
        ++received;
    }
    sender.join();
    EXPECT_TRUE(whole) << "message " << firstBad << " arrived damaged or out of order";
    EXPECT_TRUE(queue->empty());
}

} // namespace
