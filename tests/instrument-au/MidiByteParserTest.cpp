/*
 * Feeds byte streams and lists of Universal MIDI Packets to a parser and compares what reaches its
 * sink, message by message and in order. A fixture joins a fresh parser to a recording sink; the
 * parameterized tests run tables of named inputs and expected deliveries through it, and the long
 * SysEx cases send the same data through both inputs. The remaining tests cover null and empty
 * input, a missing engine, state kept between calls, and the layout of the packet lists.
 */
#include "MidiByteParser.h"
#include "RecordingSink.h"
#include "UmpEventList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

// A parser with its 8 KiB accumulator, off the test's stack.
struct Fixture {
    // The parser keeps a pointer to this fixture's own sink, so a fixture must stay where it was
    // built. The sink is declared first and therefore outlives the parser.
    Fixture() { parser->engine = &sink; }

    void feed(const Bytes& bytes) { parser->feed(bytes.data(), static_cast<int>(bytes.size())); }

    // Puts all the packets into one list and feeds it once, so a case can show what carries over
    // from packet to packet. A packet the builder refuses fails the test.
    void feedPackets(const std::vector<Words>& packets, int protocol = kMIDIProtocol_2_0) {
        UmpEventListBuilder builder(protocol);
        std::uint64_t time = 1000;
        for (const Words& words : packets)
            EXPECT_TRUE(
                builder.addPacket(time++, words.data(), static_cast<std::uint32_t>(words.size())));
        parser->feedEventList(builder.list());
    }

    RecordingSink sink;
    std::unique_ptr<MidiByteParser> parser = std::make_unique<MidiByteParser>();
};

// ---- Byte stream ----

struct ByteCase {
    std::string name;
    std::vector<Bytes> calls; // one feed per entry
    std::vector<DeliveredMessage> expected;
};

void PrintTo(const ByteCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ByteStream : public testing::TestWithParam<ByteCase> {};

// One parser serves all the calls of a case, so a SysEx left open by one call meets the bytes of
// the next.
TEST_P(ByteStream, DeliversExactlyTheCompleteMessages) {
    Fixture f;
    for (const Bytes& call : GetParam().calls)
        f.feed(call);
    EXPECT_EQ(f.sink.received, GetParam().expected);
}

// F2 comes out without its two data bytes, which are then dropped because no status byte precedes
// them. In StatusByteEndsSysexAcrossCalls the 80 discards the open SysEx, so the later 04 is
// dropped and F7 arrives as a message of one byte. A short message cut at the end of a call is
// lost, while a SysEx goes on in the next call.
const ByteCase kByteCases[] = {
    {"ChannelMessagesOfEachLength",
     {{0x90, 0x3C, 0x40, 0xC5, 0x07, 0xD0, 0x10, 0xE1, 0x00, 0x40, 0xB0, 0x07, 0x64}},
     {midi({0x90, 0x3C, 0x40}), midi({0xC5, 0x07}), midi({0xD0, 0x10}), midi({0xE1, 0x00, 0x40}),
      midi({0xB0, 0x07, 0x64})}},
    {"SystemBytesAreOneByteMessages",
     {{0xF8, 0xFE, 0xF7, 0xF2, 0x10, 0x20}},
     {midi({0xF8}), midi({0xFE}), midi({0xF7}), midi({0xF2})}},
    {"ClockInsideSysexIsIgnored",
     {{0xF0, 0x10, 0x06, 0xF8, 0x04, 0x04, 0x00, 0xF7}},
     {sysex({0xF0, 0x10, 0x06, 0x04, 0x04, 0x00, 0xF7})}},
    {"StatusByteEndsSysexWithoutDeliveringIt",
     {{0xF0, 0x10, 0x90, 0x3C, 0x40}},
     {midi({0x90, 0x3C, 0x40})}},
    {"StatusByteEndsSysexAcrossCalls",
     {{0xF0, 0x10, 0x06}, {0x80, 0x3C, 0x00}, {0x04, 0xF7}},
     {midi({0x80, 0x3C, 0x00}), midi({0xF7})}},
    {"SecondStartRestartsSysex",
     {{0xF0, 0x10, 0x06, 0xF0, 0x20, 0xF7}},
     {sysex({0xF0, 0x20, 0xF7})}},
    {"NoRunningStatus", {{0x3C, 0x40}, {0x90, 0x3C, 0x40, 0x3E, 0x40}}, {midi({0x90, 0x3C, 0x40})}},
    {"MessageCutAtEndOfBufferIsDropped", {{0x90, 0x3C}, {0x40}, {0xB0}, {0x07, 0x64}, {0xC0}}, {}},
    {"SysexSpansSeveralCalls",
     {{0xF0}, {0x10, 0x06}, {}, {0x04, 0x04}, {0x00, 0xF7}},
     {sysex({0xF0, 0x10, 0x06, 0x04, 0x04, 0x00, 0xF7})}},
    {"SysexThenNoteInOneBuffer",
     {{0xF0, 0x7D, 0xF7, 0x90, 0x3C, 0x40}},
     {sysex({0xF0, 0x7D, 0xF7}), midi({0x90, 0x3C, 0x40})}},
    // A status byte where a data byte belongs drops the message and starts the next.
    {"StatusInDataPositionStartsTheNextMessage",
     {{0x90, 0x3C, 0x80, 0x3C, 0x00}},
     {midi({0x80, 0x3C, 0x00})}},
    // Real-time bytes may come anywhere: delivered on their own, the message
    // around them goes on.
    {"RealTimeInsideANoteIsDeliveredAloneAndTheNoteGoesOn",
     {{0x90, 0xF8, 0x3C, 0xFE, 0x40}},
     {midi({0xF8}), midi({0xFE}), midi({0x90, 0x3C, 0x40})}},
    {"RealTimeInsideAProgramChangeAndAController",
     {{0xC3, 0xFA, 0x05, 0xB0, 0x07, 0xF8, 0xF8, 0x64}},
     {midi({0xFA}), midi({0xC3, 0x05}), midi({0xF8}), midi({0xF8}), midi({0xB0, 0x07, 0x64})}},
    {"RealTimeInsideAMessageCutAtTheEndOfTheBuffer", {{0x90, 0x3C, 0xF8}, {0x40}}, {midi({0xF8})}},
    {"ResetInsideANoteIsDeliveredAndTheNoteGoesOn",
     {{0x80, 0x3C, 0xFF, 0x00}},
     {midi({0xFF}), midi({0x80, 0x3C, 0x00})}},
    {"SysexStartInDataPosition", {{0x90, 0x3C, 0xF0, 0x01, 0xF7}}, {sysex({0xF0, 0x01, 0xF7})}},
};

// GoogleTest builds the test names from these strings, so each must be unique within its table and
// hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ByteStream, testing::ValuesIn(kByteCases),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(ByteStreamInput, NothingForEmptyOrNegativeLengthOrNoBuffer) {
    Fixture f;
    // A complete note, so that a delivery would show if the parser read past the length it was
    // given.
    const Bytes note = {0x90, 0x3C, 0x40};
    f.parser->feed(note.data(), 0);
    f.parser->feed(note.data(), -3);
    f.parser->feed(nullptr, 3);
    EXPECT_TRUE(f.sink.received.empty());
}

TEST(ByteStreamInput, WithoutEngineNothingIsDeliveredAndParsingGoesOn) {
    Fixture f;
    f.parser->engine = nullptr;
    // These bytes are collected although there is no engine to take them. When F7 comes after the
    // engine is back, the whole SysEx is delivered, so collecting must not depend on the engine.
    f.feed({0xF0, 0x10, 0x06});
    f.parser->engine = &f.sink;
    f.feed({0xF7, 0x90, 0x3C, 0x40});
    EXPECT_EQ(f.sink.received, (std::vector<DeliveredMessage>{sysex({0xF0, 0x10, 0x06, 0xF7}),
                                                              midi({0x90, 0x3C, 0x40})}));
}

// ---- Long SysEx, through both inputs ----

struct LongSysexCase {
    int dataBytes; // between F0 and F7
    // Whether F0, the data and F7 fit in 8,192 bytes together: 8190 + 2 just fits, while 8191 + 2
    // = 8193 loses its F7.
    bool endsWithF7;
};

void PrintTo(const LongSysexCase& testCase, std::ostream* out) {
    *out << testCase.dataBytes << " data bytes";
}

class LongSysex : public testing::TestWithParam<LongSysexCase> {};

// The mask keeps each value below 0x80, as SysEx data must be. The term i / 128 shifts the pattern
// by one in each block of 128, so a lost or repeated block shows: index 0 gives 0, index 128 gives
// (640 + 1) & 0x7F = 1.
Bytes sysexData(int count) {
    Bytes data(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 5 + i / 128) & 0x7F);
    return data;
}

// What the engine must get: F0, the data, F7, cut to 8,192 bytes.
Bytes expectedSysex(const Bytes& data) {
    Bytes whole = {0xF0};
    whole.insert(whole.end(), data.begin(), data.end());
    whole.push_back(0xF7);
    if (whole.size() > MidiByteParser::kSysexCapacity) whole.resize(MidiByteParser::kSysexCapacity);
    return whole;
}

TEST_P(LongSysex, ByteStreamDeliversAtMost8192BytesAtF7) {
    Fixture f;
    const Bytes data = sysexData(GetParam().dataBytes);
    f.feed({0xF0});
    for (std::size_t at = 0; at < data.size(); at += 1000)
        f.feed(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1000, data.size()))));
    // F7 and a note share one call, so the parser must go back to ordinary messages right after a
    // SysEx that was cut.
    f.feed({0xF7, 0x90, 0x3C, 0x40});

    ASSERT_EQ(f.sink.received.size(), 2u);
    EXPECT_EQ(f.sink.received[0], sysex(expectedSysex(data)));
    // A cut message ends in a data byte, which is below 0x80 and cannot be mistaken for F7.
    EXPECT_EQ(f.sink.received[0].bytes.back() == 0xF7, GetParam().endsWithF7);
    EXPECT_EQ(f.sink.received[1], midi({0x90, 0x3C, 0x40}));
    EXPECT_EQ(f.parser->cutSysexCount(), GetParam().endsWithF7 ? 0u : 1u);
    // Counted once per message, however much of it is lost.
    f.feed({0xF0});
    // Sent twice, the data is at least 16,380 bytes, too long in every case. The count must rise
    // by exactly one, from 0 to 1 or from 1 to 2.
    f.feed(data);
    f.feed(data);
    f.feed({0xF7});
    EXPECT_EQ(f.parser->cutSysexCount(), GetParam().endsWithF7 ? 1u : 2u);
}

TEST_P(LongSysex, EventListDeliversAtMost8192BytesAtEnd) {
    Fixture f;
    const Bytes data = sysexData(GetParam().dataBytes);
    std::vector<Words> packets;
    // Six data bytes go in each packet: 8190 bytes make 1365 full packets, and 8191 make one more
    // that holds a single byte. The test for at == 0 gives one packet even for empty data.
    for (std::size_t at = 0; at == 0 || at < data.size(); at += 6) {
        const std::size_t count = std::min<std::size_t>(6, data.size() - at);
        const bool first = at == 0;
        const bool last = at + count >= data.size();
        // 0 is a complete message, 1 a start, 2 a continuation and 3 an end.
        const std::uint32_t status = first && last ? 0 : first ? 1 : last ? 3 : 2;
        std::uint8_t six[6] = {};
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), count, six);
        // From the top: message type 3, group 0, the status, the byte count, then two data bytes
        // in the first word and four in the second. A full start packet thus begins with 0x3016.
        packets.push_back({(0x3u << 28) | (status << 20) |
                               (static_cast<std::uint32_t>(count) << 16) |
                               (std::uint32_t{six[0]} << 8) | six[1],
                           (std::uint32_t{six[2]} << 24) | (std::uint32_t{six[3]} << 16) |
                               (std::uint32_t{six[4]} << 8) | six[5]});
    }
    packets.push_back({0x20903C40});
    f.feedPackets(packets);

    ASSERT_EQ(f.sink.received.size(), 2u);
    EXPECT_EQ(f.sink.received[0], sysex(expectedSysex(data)));
    EXPECT_EQ(f.sink.received[0].bytes.back() == 0xF7, GetParam().endsWithF7);
    EXPECT_EQ(f.sink.received[1], midi({0x90, 0x3C, 0x40}));
    EXPECT_EQ(f.parser->cutSysexCount(), GetParam().endsWithF7 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongSysex,
                         testing::Values(LongSysexCase{8190, true}, LongSysexCase{8191, false},
                                         LongSysexCase{9000, false}));

// ---- Event lists of Universal MIDI Packets ----

struct UmpCase {
    std::string name;
    std::vector<Words> packets;
    std::vector<DeliveredMessage> expected;
};

void PrintTo(const UmpCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class EventList : public testing::TestWithParam<UmpCase> {};

TEST_P(EventList, DeliversExactlyTheConvertedMessages) {
    Fixture f;
    f.feedPackets(GetParam().packets);
    EXPECT_EQ(f.sink.received, GetParam().expected);
}

const UmpCase kUmpCases[] = {
    {"Midi1ChannelVoice",
     {{0x20903C40, 0x21C50700}, {0x20D05000, 0x20E00040}},
     {midi({0x90, 0x3C, 0x40}), midi({0xC5, 0x07}), midi({0xD0, 0x50}), midi({0xE0, 0x00, 0x40})}},
    {"Midi1DataWithBit7IsDropped",
     {{0x20903CC0, 0x20C58000, 0x20803C00}},
     {midi({0x80, 0x3C, 0x00})}},
    // A MIDI 1.0 packet carries channel voice messages only: a data byte as
    // status, or a system status, is dropped (FF would reset the engine).
    {"Midi1SystemOrDataStatusIsDropped",
     {{0x20FF0000, 0x20F80000, 0x20F23C00, 0x20F00000, 0x203C4000, 0x207F7F7F, 0x20803C00}},
     {midi({0x80, 0x3C, 0x00})}},
    {"Sysex7Complete", {{0x30031006, 0x0A000000}}, {sysex({0xF0, 0x10, 0x06, 0x0A, 0xF7})}},
    {"Sysex7StartContinueEndAcrossPackets",
     {{0x30161006, 0x04040001}, {0x30260203, 0x04050607}, {0x30320809, 0x00000000}},
     {sysex({0xF0, 0x10, 0x06, 0x04, 0x04, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
             0x09, 0xF7})}},
    {"Sysex7CountAboveSixAndHighBits",
     {{0x300F9086, 0x81828384}},
     {sysex({0xF0, 0x10, 0x06, 0x01, 0x02, 0x03, 0x04, 0xF7})}},
    {"Sysex7EmptyComplete", {{0x30000000, 0x00000000}}, {sysex({0xF0, 0xF7})}},
    {"Sysex7ContinueOrEndWithoutStartIsIgnored",
     {{0x30220102, 0x00000000, 0x30310300, 0x00000000}},
     {}},
    {"Sysex7UnknownStatusIsIgnored",
     {{0x30110100, 0x00000000, 0x30510200, 0x00000000, 0x30310300, 0x00000000}},
     {sysex({0xF0, 0x01, 0x03, 0xF7})}},
    {"Midi2NoteOnVelocityNeverZero",
     {{0x40903C00, 0x01FF0000, 0x40913C00, 0x00000000, 0x40923C00, 0xFFFF0000}},
     {midi({0x90, 0x3C, 0x01}), midi({0x91, 0x3C, 0x01}), midi({0x92, 0x3C, 0x7F})}},
    {"Midi2NoteOffAndControllers",
     {{0x40803CFF, 0x00000000, 0x40A03C00, 0x80000000, 0x40B00700, 0xFE000000}},
     {midi({0x80, 0x3C, 0x00}), midi({0xA0, 0x3C, 0x40}), midi({0xB0, 0x07, 0x7F})}},
    {"Midi2ProgramChangeAndPressure",
     {{0x40C50000, 0x07000000, 0x40C50000, 0x88000000, 0x40D30000, 0xC0000000}},
     {midi({0xC5, 0x07}), midi({0xD3, 0x60})}},
    {"Midi2PitchBend",
     {{0x40E00000, 0x80000000, 0x40E00000, 0xFFFFFFFF, 0x40E00000, 0x12345678}},
     {midi({0xE0, 0x00, 0x40}), midi({0xE0, 0x7F, 0x7F}), midi({0xE0, 0x0D, 0x09})}},
    // Per-note controllers, registered and assignable controllers, relative ones
    // and per-note management: their second words look like notes but are not.
    {"Midi2OtherOpcodesIgnoredWhole",
     {{0x40003C00, 0x20903C40, 0x40203C00, 0x20903C40, 0x40603C00, 0x20903C40, 0x40F03C00,
       0x20903C40, 0x20803C00}},
     {midi({0x80, 0x3C, 0x00})}},
    {"MessageRunningPastWordCountEndsPacket",
     {{0x20903C40, 0x40903C00}, {0x20803C00}},
     {midi({0x90, 0x3C, 0x40}), midi({0x80, 0x3C, 0x00})}},
    {"CutSysex7EndsPacket", {{0x30031006}, {0x20803C00}}, {midi({0x80, 0x3C, 0x00})}},
    {"Cut128BitMessageEndsPacket",
     {{0xD0000000, 0x20903C40, 0x20903C40}, {0x20803C00}},
     {midi({0x80, 0x3C, 0x00})}},
    {"EmptyPacketsBetween",
     {{}, {0x20903C40}, {}, {0x20803C00}},
     {midi({0x90, 0x3C, 0x40}), midi({0x80, 0x3C, 0x00})}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EventList, testing::ValuesIn(kUmpCases),
                         [](const auto& testCase) { return testCase.param.name; });

// Every other message type is skipped as a whole: a type of n words, followed
// by n - 1 words that would read as note-ons, and then a note-off, must give
// the note-off alone.
TEST(EventListSkipping, OtherMessageTypesAreSkippedByTheirSize) {
    // Each pair is a message type and its size in words. Types 2, 3 and 4 are left out because the
    // parser converts them.
    const std::pair<std::uint32_t, std::uint32_t> kTypeWords[] = {
        {0x0, 1}, {0x1, 1}, {0x5, 4}, {0x6, 1}, {0x7, 1}, {0x8, 2}, {0x9, 2},
        {0xA, 2}, {0xB, 3}, {0xC, 3}, {0xD, 4}, {0xE, 4}, {0xF, 4}};
    for (const auto& [type, words] : kTypeWords) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        Fixture f;
        // Type 5 gives 0x50000000, three note-on words and the note-off. A size taken too small
        // would deliver a note-on, and one taken too large would swallow the note-off.
        Words packet = {type << 28};
        packet.insert(packet.end(), words - 1, 0x20903C40);
        packet.push_back(0x20803C00);
        f.feedPackets({packet});
        EXPECT_EQ(f.sink.received, std::vector<DeliveredMessage>{midi({0x80, 0x3C, 0x00})});
    }
}

TEST(EventListSysex, ContinuesAcrossCalls) {
    Fixture f;
    f.feedPackets({{0x30121006, 0x00000000}});
    f.feedPackets({{0x30210400, 0x00000000}});
    EXPECT_TRUE(f.sink.received.empty());
    // An end packet with a count of 1: its 00 is a data byte and must be kept before the F7.
    f.feedPackets({{0x30310000, 0x00000000}});
    EXPECT_EQ(f.sink.received,
              std::vector<DeliveredMessage>{sysex({0xF0, 0x10, 0x06, 0x04, 0x00, 0xF7})});
}

TEST(EventListInput, NullListDoesNothing) {
    Fixture f;
    f.parser->feedEventList(nullptr);
    EXPECT_TRUE(f.sink.received.empty());
}

// A packet claiming more than the 64 words a packet can hold: the list's layout
// can no longer be trusted, so nothing of it is read.
TEST(EventListInput, PacketOfMoreThan64WordsEndsTheList) {
    // The list is laid out by hand because the builder refuses packets of more than 64 words.
    Fixture f;
    // protocol, packet count, time stamp (2 words), word count, words.
    Words raw = {kMIDIProtocol_2_0, 2, 0, 0, 65};
    raw.insert(raw.end(), 65, 0x20903C40);
    // A well-formed second packet with a note-off, which would show up in the sink if the parser
    // stepped over the bad packet and read on.
    raw.insert(raw.end(), {0, 0, 1, 0x20803C00});
    f.parser->feedEventList(reinterpret_cast<const MIDIEventList*>(raw.data()));
    EXPECT_TRUE(f.sink.received.empty());
}

TEST(EventListBuilder, PacketsFollowOneAnother) {
    UmpEventListBuilder builder(kMIDIProtocol_1_0);
    EXPECT_TRUE(builder.addPacket(7, {0x20903C40, 0x20803C00}));
    EXPECT_TRUE(builder.addPacket(8, {0x30000000, 0x00000000, 0x20B00700}));
    // The refused packet must leave the list as it was, with the two packets counted below.
    EXPECT_FALSE(builder.addPacket(9, Words(65, 0).data(), 65));

    const MIDIEventList* list = builder.list();
    EXPECT_EQ(list->protocol, kMIDIProtocol_1_0);
    ASSERT_EQ(list->numPackets, 2u);
    const MIDIEventPacket* first = &list->packet[0];
    const MIDIEventPacket* second = nextPacket(first);
    // Time stamps by value: they may sit on a 4-byte boundary.
    const std::uint64_t firstTime = first->timeStamp;
    const std::uint64_t secondTime = second->timeStamp;
    EXPECT_EQ(firstTime, 7u);
    EXPECT_EQ(first->wordCount, 2u);
    EXPECT_EQ(secondTime, 8u);
    EXPECT_EQ(second->words[2], 0x20B00700u);
    // 8 bytes of list header, then 12 bytes of header and the words of each packet.
    EXPECT_EQ(builder.byteSize(), 8u + 12u + 8u + 12u + 12u);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(second) -
                  reinterpret_cast<const std::uint8_t*>(list),
              8 + 12 + 8);
}

} // namespace
