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

    Cycle first{400, {}};
    backlog.drain([&](const std::uint8_t* b, std::size_t n) { return first.write(b, n); });
    EXPECT_EQ(first.written, std::vector<Bytes>{master}); // the dump does not fit behind it
    Cycle second{400, {}};
    backlog.drain([&](const std::uint8_t* b, std::size_t n) { return second.write(b, n); });
    EXPECT_EQ(second.written, (std::vector<Bytes>{dump, ext}));
    EXPECT_TRUE(backlog.empty());
}

TEST(MidiOutBacklog, AMessageThatDoesNotFitTheBacklogIsRefused) {
    host::MidiOutBacklog backlog;
    const Bytes big(40000, 0x44);
    EXPECT_TRUE(backlog.push(big.data(), big.size()));
    EXPECT_FALSE(backlog.push(big.data(), big.size()));
    EXPECT_FALSE(backlog.push(big.data(), 0));
    Cycle cycle{100000, {}};
    backlog.drain([&](const std::uint8_t* b, std::size_t n) { return cycle.write(b, n); });
    EXPECT_EQ(cycle.written, std::vector<Bytes>{big});
}

} // namespace
