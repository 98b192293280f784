/*
 * Checks how one queued message is cut up for sending, on two paths: into lists of 32-bit MIDI
 * packet words, or into separate byte messages. Both functions are called with plain bytes and
 * keep no state between the tests. Two helpers serve the SysEx tests, one building a message of a
 * given length and the other reading status and count back out of the packets.
 */
#include "model/RemoteModelEventList.h"
#include "MatrixProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The mask keeps the data seven bits wide, so the values start again at 0 after 127. The message
// is count + 2 bytes long.
Bytes sysexWithData(std::size_t count) {
    Bytes message{0xF0};
    for (std::size_t i = 0; i < count; ++i)
        message.push_back(static_cast<std::uint8_t>(i & 0x7F));
    message.push_back(0xF7);
    return message;
}

// Status and byte count of each 7-bit SysEx packet of a list.
std::vector<std::pair<int, int>> packetHeads(const EventListWords& words) {
    std::vector<std::pair<int, int>> heads;
    // A SysEx packet is two words, and only the first holds the head: type 3 in the top four bits,
    // then group, status and byte count. 0x30051006 reads as status 0, count 5.
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        EXPECT_EQ(words[i] >> 28, 0x3u);
        heads.emplace_back((words[i] >> 20) & 0x0F, (words[i] >> 16) & 0x0F);
    }
    return heads;
}

TEST(RemoteModelEventList, SysexPacketsCarryStatusAndCount) {
    struct Case {
        std::size_t dataBytes;
        std::vector<std::pair<int, int>> heads;
    };
    // Status 0 is a whole message in one packet; longer ones go as start (1), continue (2) and end
    // (3). 14 bytes split into 6 + 6 + 2, while 12 end on a full packet with no empty one after
    // it.
    const Case cases[] = {
        {6, {{0, 6}}},
        {1, {{0, 1}}},
        {14, {{1, 6}, {2, 6}, {3, 2}}},
        {12, {{1, 6}, {3, 6}}},
    };
    for (const auto& c : cases) {
        const auto lists = eventListsForMessage(sysexWithData(c.dataBytes));
        ASSERT_EQ(lists.size(), 1u) << c.dataBytes;
        EXPECT_EQ(packetHeads(lists[0]), c.heads) << c.dataBytes;
    }
}

TEST(RemoteModelEventList, SysexDataBytesArePackedMostSignificantFirst) {
    const auto lists = eventListsForMessage(Bytes{0xF0, 0x10, 0x06, 0x04, 0x04, 0x00, 0xF7});
    ASSERT_EQ(lists.size(), 1u);
    // Five data bytes: two fit in the first word and three in the second, whose last byte is
    // padding. The count of 5 is what tells padding from data.
    EXPECT_EQ(lists[0], (EventListWords{0x30051006, 0x04040000}));
    // Bytes with the top bit set inside the message are left out.
    EXPECT_EQ(eventListsForMessage(Bytes{0xF0, 0x01, 0x80, 0x02, 0xF7}),
              (std::vector<EventListWords>{{0x30020102, 0x00000000}}));
    // Without data bytes there is no packet, and so no list at all.
    EXPECT_TRUE(eventListsForMessage(Bytes{0xF0, 0xF7}).empty());
}

TEST(RemoteModelEventList, PatchDumpLeavesAsThirtyTwoPacketsThenFourteen) {
    const Bytes dump =
        MatrixProtocol::patchDumpMessageNumberToEditBuffer(MatrixProtocol::initPatch(), 0, true);
    ASSERT_EQ(dump.size(), 275u);
    const auto lists = eventListsForMessage(dump);
    // 273 data bytes need 46 packets: 45 full ones and one of 3 bytes. A list takes at most 32
    // packets here, hence 64 words and then 28.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].size(), 64u);
    EXPECT_EQ(lists[1].size(), 28u);
    const auto first = packetHeads(lists[0]);
    const auto second = packetHeads(lists[1]);
    EXPECT_EQ(first.front(), std::make_pair(1, 6));
    EXPECT_EQ(second.back(), std::make_pair(3, 273 - 45 * 6));

    // The data come back whole, in order.
    Bytes data;
    for (const auto& list : lists)
        for (std::size_t i = 0; i < list.size(); i += 2) {
            const std::uint32_t w0 = list[i], w1 = list[i + 1];
            const std::uint8_t d[6] = {
                static_cast<std::uint8_t>(w0 >> 8),  static_cast<std::uint8_t>(w0),
                static_cast<std::uint8_t>(w1 >> 24), static_cast<std::uint8_t>(w1 >> 16),
                static_cast<std::uint8_t>(w1 >> 8),  static_cast<std::uint8_t>(w1)};
            // Copies only as many bytes as the head counts, which leaves the padding of the last
            // packet out of the comparison.
            data.insert(data.end(), d, d + ((w0 >> 16) & 0x0F));
        }
    EXPECT_EQ(data, Bytes(dump.begin() + 1, dump.end() - 1));
}

TEST(RemoteModelEventList, ChannelMessagesBecomeOneWordEach) {
    struct Case {
        Bytes message;
        EventListWords words;
    };
    // A missing data byte is filled with zero, as for 0xD3. Program changes take one data byte and
    // controllers two, which is how a joined list is cut.
    const Case cases[] = {
        {{0xC0, 0x05}, {0x20C00500}},
        {{0xB0, 0x00, 0x02}, {0x20B00002}},
        {{0xD3}, {0x20D30000}},
        // An NRPN queued as one byte list leaves whole, cut as the owner's path cuts it.
        {{0xB2, 0x63, 0x00, 0xB2, 0x62, 0x15, 0xB2, 0x06, 0x64},
         {0x20B26300, 0x20B26215, 0x20B20664}},
        {{0xC1, 0x10, 0xB1, 0x07, 0x64}, {0x20C11000, 0x20B10764}},
    };
    for (const auto& c : cases) {
        const auto lists = eventListsForMessage(c.message);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0], c.words);
    }
    // Data without a status byte, a lone real-time byte and an empty message all give no list.
    EXPECT_TRUE(eventListsForMessage(Bytes{0x40, 0x01}).empty());
    EXPECT_TRUE(eventListsForMessage(Bytes{0xF8}).empty());
    EXPECT_TRUE(eventListsForMessage(Bytes{}).empty());
}

TEST(RemoteModelEventList, OwnerPathCutsChannelMessagesAndKeepsSysexWhole) {
    using Chunks = std::vector<Bytes>;
    EXPECT_EQ(sendFunctionMessages(Bytes{0xC1, 0x10, 0xB1, 0x07, 0x64}),
              (Chunks{{0xC1, 0x10}, {0xB1, 0x07, 0x64}}));
    EXPECT_EQ(sendFunctionMessages(Bytes{0xB2, 0x63, 0x00, 0xB2, 0x62, 0x15, 0xB2, 0x06, 0x64}),
              (Chunks{{0xB2, 0x63, 0x00}, {0xB2, 0x62, 0x15}, {0xB2, 0x06, 0x64}}));
    // A cut-off last message is passed on as it stands, without the zero that the packet words
    // would need.
    EXPECT_EQ(sendFunctionMessages(Bytes{0xB0, 0x00, 0x01, 0xC0}),
              (Chunks{{0xB0, 0x00, 0x01}, {0xC0}}));
    const Bytes sysex{0xF0, 0x7D, 'Q', 'K', 0x02, 0xF7};
    EXPECT_EQ(sendFunctionMessages(sysex), Chunks{sysex});
    EXPECT_TRUE(sendFunctionMessages(Bytes{}).empty());
}

} // namespace
