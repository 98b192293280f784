/*
 * Checks the conversion between MIDI byte messages and Universal MIDI Packets in both directions,
 * then the display names of ALSA and JACK ports. eventListFromBytes() turns one message into
 * packets of 32-bit words, and a UmpByteReader turns lists of packets back into messages. The
 * reader keeps an unfinished sysex between calls, so a test that spreads one over several lists
 * has to pass the same reader each time.
 */
#include "midi/UmpBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using midi::EventList;

// Copies the bytes out of each span, which is only a view, so the results can be compared after
// the read has returned.
std::vector<Bytes> readAll(midi::UmpByteReader& reader, const EventList& list) {
    std::vector<Bytes> out;
    reader.read(list,
                [&](std::span<const std::uint8_t> m) { out.emplace_back(m.begin(), m.end()); });
    return out;
}

// The outer vector of packets has one entry per packet, the inner one that packet's words.
struct RoundTrip {
    Bytes message;
    std::vector<std::vector<std::uint32_t>> packets;
};

class UmpRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(UmpRoundTrip, BytesBecomeThesePacketsAndComeBack) {
    const RoundTrip& c = GetParam();
    const EventList list = midi::eventListFromBytes(c.message);
    // Stops the test on a wrong count, since the loop below indexes both lists together.
    ASSERT_EQ(list.packets.size(), c.packets.size());
    for (std::size_t i = 0; i < c.packets.size(); ++i)
        EXPECT_EQ(list.packets[i].words, c.packets[i]);
    midi::UmpByteReader reader;
    EXPECT_EQ(readAll(reader, list), std::vector<Bytes>{c.message});
}

// In 0x20903C64 the 2 is the packet type, the 0 the group, and 90 3C 64 are the message bytes.
// Sysex packets have type 3, then a nibble for complete (0), start (1), continue (2) or end (3),
// then the number of data bytes, at most 6. Seven data bytes therefore split into 0x3016 with six
// and 0x3031 with one; F0 and F7 themselves are not stored.
INSTANTIATE_TEST_SUITE_P(
    Messages, UmpRoundTrip,
    testing::Values(RoundTrip{{0x90, 60, 100}, {{0x20903C64}}}, // note on
                    RoundTrip{{0xC5, 7}, {{0x20C50700}}},       // program change: one data byte
                    RoundTrip{{0xB0, 99, 21}, {{0x20B06315}}},  // NRPN select
                    RoundTrip{{0xF8}, {{0x10F80000}}},          // clock
                    RoundTrip{{0xF0, 0x10, 0x06, 0x04, 0x04, 0xF7}, {{0x30041006, 0x04040000}}},
                    RoundTrip{{0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7},
                              {{0x30160102, 0x03040506}, {0x30310700, 0}}},
                    RoundTrip{{0xF0, 0xF7}, {{0x30000000, 0}}}));

TEST(UmpBytes, BrokenMessagesGiveNoPackets) {
    // In order: nothing, a data byte without a status, a note on cut short, a status where a data
    // byte belongs, a sysex without F7, a status inside a sysex, an undefined status, and F7
    // without a start.
    const std::vector<Bytes> broken = {
        {}, {0x40}, {0x90, 60}, {0x90, 60, 0x80}, {0xF0, 1, 2}, {0xF0, 0x80, 0xF7}, {0xF4}, {0xF7}};
    for (const Bytes& b : broken)
        EXPECT_TRUE(midi::eventListFromBytes(b).packets.empty());
}

TEST(UmpBytes, SysexJoinsAcrossListsAndSkipsOtherPacketsOnTheWay) {
    midi::UmpByteReader reader;
    EXPECT_TRUE(readAll(reader, {{{0, {0x30160102, 0x03040506}}}}).empty());
    // A 64-bit MIDI 2.0 packet and a 128-bit packet in between are skipped whole.
    const EventList rest = {{{0, {0x40904000, 0xFFFF0000, 0x50000000, 1, 2, 3}},
                             {0, {0x30260708, 0x090A0B0C}},
                             {0, {0x30320D0E, 0}}}};
    // The start, continue and end packets bring 6 + 6 + 2 = 14 data bytes, and the reader puts F0
    // and F7 back around them.
    const auto out = readAll(reader, rest);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Bytes{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xF7}));
}

TEST(UmpBytes, ContinueWithoutStartAndOverlongSysexAreDropped) {
    midi::UmpByteReader reader(8);
    EXPECT_TRUE(readAll(reader, {{{
                                      0,
                                      {0x30220102, 0},
                                  },
                                  {0, {0x30310300, 0}}}})
                    .empty());
    // 12 data bytes do not fit 8: the whole message goes, and is counted.
    EXPECT_TRUE(
        readAll(reader, {{{0, {0x30160102, 0x03040506}}, {0, {0x30360708, 0x090A0B0C}}}}).empty());
    // A count of 1 also shows that the continue and end packets without a start were dropped
    // uncounted.
    EXPECT_EQ(reader.droppedSysex(), 1u);
    // The next message is whole again.
    EXPECT_EQ(readAll(reader, {{{0, {0x30020102, 0}}}}),
              std::vector<Bytes>{(Bytes{0xF0, 1, 2, 0xF7})});
}

TEST(UmpBytes, TypeTwoPacketsCarryOnlyChannelVoiceStatusesAndACutPacketEndsTheList) {
    midi::UmpByteReader reader;
    // FF and 40 lie outside the channel voice statuses 80 to EF, so those two words give nothing,
    // but the reader steps over them to the note off. The last word opens a two-word sysex packet
    // whose second word is absent.
    const auto out = readAll(reader, {{{0, {0x20FF0000, 0x20403C00, 0x20803C40, 0x30061002}}}});
    EXPECT_EQ(out, std::vector<Bytes>{(Bytes{0x80, 0x3C, 0x40})});
}

} // namespace

#include "midi/MidiBackend.h"

namespace {

TEST(PortNames, BothDirectionsOfADeviceShowOneName) {
    // Only a trailing pair of numbers such as "20:0" is cut. "Synth 2000" has no colon and "1:x"
    // no second number, so both stay whole.
    const std::pair<std::string, std::string> alsa[] = {
        {"USB MIDI:USB MIDI MIDI 1 20:0", "USB MIDI:USB MIDI MIDI 1"},
        {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
        {"Synth 2000", "Synth 2000"},
        {"Odd:name 1:x", "Odd:name 1:x"}};
    for (const auto& [in, out] : alsa)
        EXPECT_EQ(midi::alsaDisplayName(in), out) << in;
    // The part that tells the direction is removed even from the middle of a name, so that both
    // ports of a device end up equal.
    const std::pair<std::string, std::string> jack[] = {
        {"vorn-host:midi_in", "vorn-host:midi"},
        {"vorn-host:midi_out", "vorn-host:midi"},
        {"system:midi_capture_1", "system:midi_1"},
        {"system:midi_playback_1", "system:midi_1"},
        {"a2j:USB MIDI [20] (capture): USB MIDI MIDI 1", "a2j:USB MIDI [20]: USB MIDI MIDI 1"},
        {"a2j:USB MIDI [20] (playback): USB MIDI MIDI 1", "a2j:USB MIDI [20]: USB MIDI MIDI 1"}};
    for (const auto& [in, out] : jack)
        EXPECT_EQ(midi::jackDisplayName(in), out) << in;
}

} // namespace
