#include "MidiOutBacklog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A MIDI out buffer of a cycle that takes `room` bytes.
struct Cycle {
    std::size_t room;
    std::vector<Bytes> written;
    bool write(const std::uint8_t* bytes, std::size_t length) {
        // A refusal takes no room and writes no part of the message.
        if (length > room) return false;
        room -= length;
        written.emplace_back(bytes, bytes + length);
        return true;
    }
};

TEST(MidiOutBacklog, WhatACycleCannotTakeLeavesInOrderInTheNextCycles) {
    host::MidiOutBacklog backlog;
    const Bytes master(351, 0x11), dump(275, 0x22), ext(8, 0x33);
    for (const Bytes* m : {&master, &dump, &ext})
        ASSERT_TRUE(backlog.push(m->data(), m->size()));

    // After the 351 bytes of master, 49 are left. ext, with 8 bytes, would fit but must not
    // overtake dump; both go in the next cycle, 275 + 8 = 283 bytes.
    Cycle first{400, {}};
    backlog.drain(400, [&](const std::uint8_t* b, std::size_t n) { return first.write(b, n); });
    EXPECT_EQ(first.written, std::vector<Bytes>{master}); // the dump does not fit behind it
    Cycle second{400, {}};
    backlog.drain(400, [&](const std::uint8_t* b, std::size_t n) { return second.write(b, n); });
    EXPECT_EQ(second.written, (std::vector<Bytes>{dump, ext}));
    EXPECT_TRUE(backlog.empty());
}

TEST(MidiOutBacklog, AMessageThatDoesNotFitTheBacklogIsRefused) {
    host::MidiOutBacklog backlog;
    const Bytes big(40000, 0x44);
    EXPECT_TRUE(backlog.push(big.data(), big.size()));
    // One message of 40,000 bytes fits but a second does not; the refusal must leave the first
    // intact, as the drain below shows. An empty message is refused too.
    EXPECT_FALSE(backlog.push(big.data(), big.size()));
    EXPECT_FALSE(backlog.push(big.data(), 0));
    Cycle cycle{100000, {}};
    backlog.drain(100000, [&](const std::uint8_t* b, std::size_t n) { return cycle.write(b, n); });
    EXPECT_EQ(cycle.written, std::vector<Bytes>{big});
}

TEST(MidiOutBacklog, AMessageNoEmptyBufferCanHoldIsDroppedAndCountedNotWaitedFor) {
    host::MidiOutBacklog backlog;
    const Bytes huge(500, 0x55), note{0x90, 60, 100}, off{0x80, 60, 0}, dump(300, 0x66);
    for (const Bytes* m : {&huge, &note, &huge, &off, &dump})
        ASSERT_TRUE(backlog.push(m->data(), m->size()));

    // An empty buffer takes 400 bytes; this one has room for 310 of them left.
    Cycle first{310, {}};
    // Both 500-byte messages exceed 400 and are dropped; the others need 3 + 3 + 300 = 306 of the
    // 310 bytes.
    const std::size_t dropped =
        backlog.drain(400, [&](const std::uint8_t* b, std::size_t n) { return first.write(b, n); });
    EXPECT_EQ(dropped, 2u);
    EXPECT_EQ(first.written, (std::vector<Bytes>{note, off, dump}));
    EXPECT_TRUE(backlog.empty());

    // One that fits an empty buffer but not this cycle's rest waits, and so does what follows.
    ASSERT_TRUE(backlog.push(dump.data(), dump.size()));
    ASSERT_TRUE(backlog.push(note.data(), note.size()));
    // dump needs 300 bytes: too many for this cycle's 100, but not for an empty buffer's 400, so
    // it is not counted as dropped.
    Cycle full{100, {}};
    EXPECT_EQ(
        backlog.drain(400, [&](const std::uint8_t* b, std::size_t n) { return full.write(b, n); }),
        0u);
    EXPECT_TRUE(full.written.empty());
    Cycle next{400, {}};
    backlog.drain(400, [&](const std::uint8_t* b, std::size_t n) { return next.write(b, n); });
    EXPECT_EQ(next.written, (std::vector<Bytes>{dump, note}));
    EXPECT_TRUE(backlog.empty());
}

} // namespace
