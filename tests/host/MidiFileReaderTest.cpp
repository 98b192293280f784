/*
 * Feeds hand-built MIDI files to readMidiFile and checks either the events with their times in
 * seconds or the text of the refusal. Two tables drive the parameterized tests, one of valid files
 * and one of malformed ones, so a new case is a new table row. Cases use track() when the track
 * should end properly, and smfTrack() directly when they set the end themselves or leave it out. A
 * last test takes one valid file, cuts it at each length and overwrites each byte in turn.
 */
#include "MidiFileReader.h"
#include "MidiFileBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::MidiFile;
using host::readMidiFile;

// At MIDI's default tempo of 120 bpm a quarter note lasts 0.5 s, so a delta of 480 ticks moves the
// time on by 0.5 s. In the two delta bytes below, the top bit marks that another byte follows, and
// 7 bits of each count: 3 * 128 + 0x60 = 384 + 96 = 480.
constexpr std::uint16_t kTicksPerQuarter = 480;
// Delta time of 480 ticks as a variable-length quantity.
#define D480 0x83, 0x60
// The leading 0x00 is the event's delta time, so the track ends at the tick of its last event.
const Bytes kEndOfTrack{0x00, 0xFF, 0x2F, 0x00};

Bytes track(Bytes events) {
    events.insert(events.end(), kEndOfTrack.begin(), kEndOfTrack.end());
    return smfTrack(events);
}

struct Expected {
    double seconds;
    Bytes bytes;
};

// `name` becomes part of the test's name, so it must be unique in its table and hold just letters,
// digits and underscores. lengthSeconds runs to the end of track, not to the last event: in
// alien_chunk_and_after_end the one event is at 0 s but the length is 0.5 s.
struct ValidCase {
    const char* name;
    Bytes file;
    std::vector<Expected> events;
    double lengthSeconds;
};

// GoogleTest picks this up for its messages and prints the name instead of a dump of the bytes.
void PrintTo(const ValidCase& c, std::ostream* os) {
    *os << c.name;
}

// In running_status the bytes 0x40, 0x50 come without a status and take over the 0x90 before them.
// In the tempo case the three tempo bytes are microseconds per quarter note: 0x07A120 is 500,000
// and 0x0F4240 is 1,000,000. Ticks 0, 480, 960 and 1440 thus fall at 0, 0.5, 1.5 and 2.5 s. In the
// SMPTE case 0xE7 is -25 as a signed byte and 0x28 is 40, and the delta 0x87, 0x68 is 7 * 128 +
// 104 = 1,000 ticks, or 1 s.
std::vector<ValidCase> validCases() {
    return {
        {"format0_note",
         concat({smfHeader(0, 1, kTicksPerQuarter),
                 track({0x00, 0x90, 0x3C, 0x64, D480, 0x80, 0x3C, 0x00})}),
         {{0.0, {0x90, 0x3C, 0x64}}, {0.5, {0x80, 0x3C, 0x00}}},
         0.5},
        {"running_status",
         concat({smfHeader(0, 1, kTicksPerQuarter),
                 track({0x00, 0x90, 0x3C, 0x64, 0x00, 0x40, 0x50, D480, 0x3C, 0x00, 0x00, 0xC1,
                        0x05, 0x00, 0x07})}),
         {{0.0, {0x90, 0x3C, 0x64}},
          {0.0, {0x90, 0x40, 0x50}},
          {0.5, {0x90, 0x3C, 0x00}},
          {0.5, {0xC1, 0x05}},
          {0.5, {0xC1, 0x07}}},
         0.5},
        // Track 0 holds the tempo map: 120 bpm, then 60 bpm from tick 480.
        {"format1_tempo_change_in_track0",
         concat({smfHeader(1, 2, kTicksPerQuarter),
                 track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, D480, 0xFF, 0x51, 0x03, 0x0F,
                        0x42, 0x40}),
                 track({0x00, 0x90, 0x3C, 0x64, D480, 0xB0, 0x07, 0x64, D480, 0x80, 0x3C, 0x00,
                        D480, 0xB0, 0x07, 0x00})}),
         {{0.0, {0x90, 0x3C, 0x64}},
          {0.5, {0xB0, 0x07, 0x64}},
          {1.5, {0x80, 0x3C, 0x00}},
          {2.5, {0xB0, 0x07, 0x00}}},
         2.5},
        // Equal times keep track order; later tracks interleave by time.
        {"format1_merge_order",
         concat({smfHeader(1, 2, kTicksPerQuarter), track({D480, 0x90, 0x01, 0x01}),
                 track({0x00, 0x90, 0x02, 0x02, D480, 0x90, 0x03, 0x03})}),
         {{0.0, {0x90, 0x02, 0x02}}, {0.5, {0x90, 0x01, 0x01}}, {0.5, {0x90, 0x03, 0x03}}},
         0.5},
        // A whole SysEx, one split in two packets, and an escaped clock byte.
        // SysEx cancels running status, so the last note-on states it again.
        {"sysex_packets_and_escape",
         concat({smfHeader(0, 1, kTicksPerQuarter),
                 track({0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x06, 0x01, 0xF7, // whole
                        0x00, 0xF0, 0x03, 0x10, 0x06, 0x04,             // first packet
                        D480, 0xF7, 0x02, 0x2A, 0xF7,                   // continuation
                        0x00, 0xF7, 0x01, 0xF8,                         // escape
                        0x00, 0x90, 0x3C, 0x64})}),
         {{0.0, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
          {0.0, {0xF0, 0x10, 0x06, 0x04}},
          {0.5, {0x2A, 0xF7}},
          {0.5, {0xF8}},
          {0.5, {0x90, 0x3C, 0x64}}},
         0.5},
        // 25 frames a second, 40 ticks a frame: 1,000 ticks a second.
        {"smpte_division",
         concat({smfHeader(0, 1, 0xE728), track({0x87, 0x68, 0x90, 0x3C, 0x64})}),
         {{1.0, {0x90, 0x3C, 0x64}}},
         1.0},
        // Chunks of unknown type are skipped; events after the end of track are not read.
        {"alien_chunk_and_after_end",
         concat(
             {smfHeader(0, 1, kTicksPerQuarter), Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2},
              smfTrack({0x00, 0x90, 0x3C, 0x64, D480, 0xFF, 0x2F, 0x00, 0x00, 0x90, 0x3D, 0x64})}),
         {{0.0, {0x90, 0x3C, 0x64}}},
         0.5},
    };
}

class MidiFileReaderValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(MidiFileReaderValid, PlacesEventsOnTheTimeline) {
    const ValidCase& c = GetParam();
    const auto result = readMidiFile(c.file);
    ASSERT_TRUE(result.ok()) << result.error;
    // The counts must agree before the loop indexes both lists.
    ASSERT_EQ(result.file.events.size(), c.events.size());
    for (std::size_t i = 0; i < c.events.size(); ++i) {
        EXPECT_NEAR(result.file.events[i].seconds, c.events[i].seconds, 1e-9) << "event " << i;
        EXPECT_EQ(result.file.events[i].bytes, c.events[i].bytes) << "event " << i;
    }
    EXPECT_NEAR(result.file.lengthSeconds, c.lengthSeconds, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Files, MidiFileReaderValid, ::testing::ValuesIn(validCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// `message` is searched for inside the error text, so the wording around it may change without
// breaking the case.
struct MalformedCase {
    const char* name;
    Bytes file;
    const char* message; // a part of the refusal
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

// Where the fault lies inside a track, the valid `header` comes first, so the reader gets as far
// as the track. The offset 0x17 in note_cut_at_track_end counts from the start of the file: 14
// header bytes and 8 bytes of chunk type and length put the delta time at 22 (0x16) and the status
// byte at 23 (0x17). In bad_smpte_rate 0xEC is -20 as a signed byte, hence the rate of 20.
std::vector<MalformedCase> malformedCases() {
    const Bytes header = smfHeader(0, 1, kTicksPerQuarter);
    return {
        {"empty", {}, "no MThd header"},
        {"not_midi", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "no MThd header"},
        {"header_cut", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "header is truncated"},
        {"header_short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1}, "header is too short"},
        {"format2", concat({smfHeader(2, 1, 96), track({})}), "format 2"},
        {"format0_two_tracks", concat({smfHeader(0, 2, 96), track({}), track({})}),
         "format 0 declares 2 tracks"},
        {"division_zero", concat({smfHeader(0, 1, 0), track({})}), "division is 0"},
        {"missing_track", concat({smfHeader(1, 2, 96), track({})}),
         "declares 2 tracks but holds 1"},
        {"track_length_past_end",
         concat({header, Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00, 0x90, 0x3C}}),
         "track 0 is truncated"},
        {"note_cut_at_track_end", concat({header, smfTrack({0x00, 0x90, 0x3C})}),
         "track 0 at byte 0x17: channel message runs past the end of the track"},
        {"data_without_running_status", concat({header, smfTrack({0x00, 0x3C, 0x64})}),
         "without a running status"},
        {"meta_cancels_running_status",
         concat({header,
                 smfTrack({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x00})}),
         "without a running status"},
        {"status_where_data_expected", concat({header, smfTrack({0x00, 0x90, 0x3C, 0x80})}),
         "where a data byte was expected"},
        {"delta_five_bytes", concat({header, smfTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0xF8})}),
         "delta time is longer than 4 bytes"},
        {"delta_cut", concat({header, smfTrack({0x81})}), "delta time runs past"},
        {"sysex_length_past_end", concat({header, smfTrack({0x00, 0xF0, 0x10, 0x01, 0xF7})}),
         "event of 16 bytes runs past"},
        {"system_common_status", concat({header, smfTrack({0x00, 0xF4})}), "0xF4 is not allowed"},
        {"tempo_too_short", concat({header, smfTrack({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})}),
         "tempo event shorter"},
        {"bad_smpte_rate", concat({smfHeader(0, 1, 0xEC28), track({})}), "SMPTE rate of 20"},
    };
}

class MidiFileReaderMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MidiFileReaderMalformed, RefusesWithAClearMessage) {
    const MalformedCase& c = GetParam();
    const auto result = readMidiFile(c.file);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
}

INSTANTIATE_TEST_SUITE_P(Files, MidiFileReaderMalformed, ::testing::ValuesIn(malformedCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Every cut of a valid file is refused, and no damaged copy makes the reader
// read outside the bytes it was given (each copy is allocated at its exact
// size, so a sanitizer build sees any overrun).
TEST(MidiFileReader, CutsAreRefusedAndDamageStaysInBounds) {
    // Index 4 is sysex_packets_and_escape, which mixes several event kinds and length fields. A
    // case inserted before it in validCases() changes which file is used here.
    const Bytes whole = validCases()[4].file;
    ASSERT_TRUE(readMidiFile(whole).ok());
    // Even the longest cut, one byte short, must fail: the track's stated length then reaches past
    // the end of the data.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(readMidiFile(cut).ok()) << "cut at " << size;
    }
    for (std::size_t at = 0; at < whole.size(); ++at) {
        // These values sit at the borders of the format: the lowest and highest data byte, the
        // first byte with the top bit set, both SysEx statuses and the meta event status.
        for (const std::uint8_t value : {0x00, 0x7F, 0x80, 0xF0, 0xF7, 0xFF}) {
            Bytes damaged = whole;
            damaged[at] = value;
            const auto result = readMidiFile(damaged);
            // Damage may still leave a valid file, for instance when it just changes a note
            // number, so success is allowed. An accepted file must then hold no event without
            // bytes.
            if (result.ok()) {
                for (const auto& event : result.file.events)
                    EXPECT_FALSE(event.bytes.empty());
            }
        }
    }
}

} // namespace
