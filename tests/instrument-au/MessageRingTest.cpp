#include "MessageRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace {

// Bytes that differ from message to message and from position to position.
std::vector<std::uint8_t> pattern(std::size_t length, unsigned seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed * 131 + i * 7 + (i >> 8));
    return bytes;
}

bool push(MessageRing& ring, const std::vector<std::uint8_t>& bytes) {
    return ring.push(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> pop(MessageRing& ring, std::size_t capacity = MessageRing::kCapacity) {
    std::vector<std::uint8_t> buffer(capacity);
    buffer.resize(ring.pop(buffer.data(), capacity));
    return buffer;
}

// The ring is 16 KiB; keep it off the test's stack.
std::unique_ptr<MessageRing> makeRing() {
    return std::make_unique<MessageRing>();
}

// Moves both indexes on by `amount` bytes (at least 3) through whole messages.
void advanceBy(MessageRing& ring, std::size_t amount) {
    while (amount > MessageRing::kCapacity) {
        ASSERT_TRUE(push(ring, pattern(8192 - MessageRing::kLengthBytes, 98)));
        ASSERT_EQ(pop(ring).size(), 8192 - MessageRing::kLengthBytes);
        amount -= 8192;
    }
    ASSERT_TRUE(push(ring, pattern(amount - MessageRing::kLengthBytes, 99)));
    ASSERT_EQ(pop(ring).size(), amount - MessageRing::kLengthBytes);
}

TEST(MessageRing, FullAfter16382BytesUntilAPop) {
    auto ring = makeRing();
    const auto big = pattern(16382, 1);
    const std::uint8_t one = 0x42;
    ASSERT_TRUE(push(*ring, big));
    EXPECT_EQ(ring->overflowCount(), 0u);
    EXPECT_FALSE(ring->push(&one, 1));
    EXPECT_FALSE(ring->push(&one, 1));
    EXPECT_EQ(ring->overflowCount(), 2u) << "every message refused for want of room counts";
    EXPECT_FALSE(ring->push(nullptr, 1));
    EXPECT_EQ(ring->overflowCount(), 2u) << "a malformed push is no overflow";
    EXPECT_EQ(pop(*ring), big);
    EXPECT_TRUE(ring->push(&one, 1));
    EXPECT_EQ(ring->overflowCount(), 2u);
    EXPECT_EQ(pop(*ring), std::vector<std::uint8_t>{0x42});
    EXPECT_TRUE(pop(*ring).empty());
}

struct LengthCase {
    std::size_t length;
    bool accepted;
};

void PrintTo(const LengthCase& testCase, std::ostream* out) {
    *out << testCase.length << (testCase.accepted ? " accepted" : " refused");
}

class MessageRingLength : public testing::TestWithParam<LengthCase> {};

TEST_P(MessageRingLength, EmptyRingAcceptsOnlyWhatFits) {
    auto ring = makeRing();
    const auto bytes = pattern(GetParam().length, 2);
    EXPECT_EQ(ring->push(bytes.data(), GetParam().length), GetParam().accepted);
    const auto popped = pop(*ring);
    if (GetParam().accepted) {
        EXPECT_EQ(popped, bytes);
    } else {
        // Nothing was written: the whole ring is still free.
        EXPECT_TRUE(popped.empty());
        EXPECT_TRUE(push(*ring, pattern(16382, 3)));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, MessageRingLength,
                         testing::Values(LengthCase{0, false}, LengthCase{1, true},
                                         LengthCase{16382, true}, LengthCase{16383, false},
                                         LengthCase{65535, false}, LengthCase{65536, false},
                                         LengthCase{70000, false}));

TEST(MessageRing, RefusesNullBytes) {
    auto ring = makeRing();
    EXPECT_FALSE(ring->push(nullptr, 4));
    EXPECT_TRUE(pop(*ring).empty());
}

// Messages that start at or just before the end of the data block: the length
// bytes straddle the end, or sit at its last two bytes, or the bytes wrap.
class MessageRingWrap : public testing::TestWithParam<std::size_t> {};

TEST_P(MessageRingWrap, MessageAcrossTheEndArrivesWhole) {
    constexpr std::size_t kCapacity = MessageRing::kCapacity;
    const std::size_t start = GetParam();
    auto ring = makeRing();
    for (unsigned lap = 0; lap < 3; ++lap) {
        advanceBy(*ring, start);
        const auto small = pattern(100, lap);
        const auto whole = pattern(16382, lap + 10);
        ASSERT_TRUE(push(*ring, small));
        ASSERT_EQ(pop(*ring), small);
        // Lap after lap the free space must still be the whole ring.
        ASSERT_TRUE(push(*ring, whole));
        const std::uint8_t one = 1;
        ASSERT_FALSE(ring->push(&one, 1));
        ASSERT_EQ(pop(*ring), whole);
        // On to the start of the data block, so that the next lap starts at the
        // same place with indexes one lap larger.
        std::size_t rest = (kCapacity - (start + 102) % kCapacity) % kCapacity;
        if (rest < 3) rest += kCapacity;
        advanceBy(*ring, rest);
    }
}

INSTANTIATE_TEST_SUITE_P(StartPositions, MessageRingWrap,
                         testing::Values(16382, 16383, 16300, 3, 8192));

TEST(MessageRing, PopSkipsMessagesLongerThanTheBuffer) {
    auto ring = makeRing();
    const auto next = pattern(10, 4);
    ASSERT_TRUE(push(*ring, pattern(2000, 5)));
    ASSERT_TRUE(push(*ring, next));
    EXPECT_EQ(pop(*ring, 1024), next);
    EXPECT_TRUE(pop(*ring).empty());
}

TEST(MessageRing, SkippingFreesTheSpace) {
    auto ring = makeRing();
    ASSERT_TRUE(push(*ring, pattern(16382, 6)));
    EXPECT_TRUE(pop(*ring, 1024).empty());
    EXPECT_TRUE(push(*ring, pattern(16382, 7)));
}

// Length of message n: mostly short, sometimes long, now and then nearly a whole ring.
std::size_t threadedLength(unsigned n) {
    if (n % 997 == 0) return 16000;
    if (n % 13 == 0) return 1 + (n * 7919) % 3000;
    return 1 + (n * 31) % 200;
}

TEST(MessageRing, ProducerAndConsumerThreadsPassEveryMessageInOrder) {
    constexpr unsigned kMessages = 60000;
    auto ring = makeRing();

    std::thread producer([&ring] {
        for (unsigned n = 0; n < kMessages; ++n) {
            const auto bytes = pattern(threadedLength(n), n);
            while (!ring->push(bytes.data(), bytes.size()))
                std::this_thread::yield();
        }
    });

    std::vector<std::uint8_t> buffer(MessageRing::kCapacity);
    unsigned mismatches = 0;
    unsigned n = 0;
    while (n < kMessages) {
        const std::size_t length = ring->pop(buffer.data(), buffer.size());
        if (length == 0) {
            std::this_thread::yield();
            continue;
        }
        const auto expected = pattern(threadedLength(n), n);
        if (length != expected.size() ||
            !std::equal(expected.begin(), expected.end(), buffer.begin()))
            ++mismatches;
        ++n;
    }
    producer.join();

    EXPECT_EQ(mismatches, 0u);
    EXPECT_TRUE(pop(*ring).empty());
}

} // namespace
