/*
 * Turns the bytes of a MIDI file into one time-ordered list of events. The header is checked
 * first, then the chunks are walked and each track is decoded through a bounded cursor, with
 * events and tempo changes from all tracks gathered into two shared vectors. Times in seconds come
 * last, because a tempo change found in a late track also governs the events of earlier ones. The
 * first error ends the read, and whatever was gathered by then is thrown away.
 */
#include "MidiFileReader.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace host {
namespace {

// Standard MIDI file layout.
constexpr std::size_t kChunkHeaderBytes = 8; // four-character id, 32-bit big-endian length
constexpr std::uint32_t kHeaderMinBytes = 6; // format, track count, division
constexpr std::size_t kMaxVlqBytes = 4;      // at most 0x0FFFFFFF
constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEscape = 0xF7; // continuation packet or escaped bytes
constexpr std::uint16_t kDivisionSmpte = 0x8000;
constexpr std::uint32_t kDefaultTempo = 500'000; // microseconds per quarter note (120 bpm)

// Tempo changes from all tracks share one list, so they are not in tick order until TickClock
// sorts them.
struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsecondsPerQuarter;
};

// Makes no bounds check: the caller must know that at + n bytes exist, and n may be at most 4. The
// bytes 07 A1 20 give 0x07A120, which is 500000.
std::uint32_t readBigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t n) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value = (value << 8) | bytes[at + i];
    return value;
}

std::string hexOffset(std::size_t offset) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%zX", offset);
    return text;
}

std::string hexByte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// A bounded reader over one track chunk; `base` is the chunk data's offset in
// the file, for messages.
class TrackCursor {
public:
    // The position never passes the end of the data, since each advance is checked first. The
    // subtraction in readBytes relies on this to stay clear of unsigned wrap-around.
    TrackCursor(std::span<const std::uint8_t> data, std::size_t base) : data_(data), base_(base) {}

    bool atEnd() const noexcept { return pos_ >= data_.size(); }
    std::size_t fileOffset() const noexcept { return base_ + pos_; }

    bool readByte(std::uint8_t& value) noexcept {
        if (pos_ >= data_.size()) return false;
        value = data_[pos_++];
        return true;
    }

    // Leaves the position alone, so that under running status the same byte can be read again as
    // data.
    bool peekByte(std::uint8_t& value) const noexcept {
        if (pos_ >= data_.size()) return false;
        value = data_[pos_];
        return true;
    }

    // False when the quantity runs past the chunk or is longer than 4 bytes;
    // `tooLong` tells the two apart.
    bool readVlq(std::uint32_t& value, bool& tooLong) noexcept {
        // Each byte gives seven bits, high bits first, and a set top bit means that more follow:
        // 81 48 gives (1 << 7) | 0x48 = 200. Bytes read before a failure stay consumed, which does
        // no harm as the caller gives up the track.
        value = 0;
        tooLong = false;
        for (std::size_t i = 0; i < kMaxVlqBytes; ++i) {
            std::uint8_t byte = 0;
            if (!readByte(byte)) return false;
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80u) == 0) return true;
        }
        tooLong = true;
        return false;
    }

    bool readBytes(std::size_t count, std::span<const std::uint8_t>& out) noexcept {
        // Compares with what is left instead of adding count to the position, so a huge count
        // cannot overflow. The span handed out points into the file's buffer and copies nothing.
        if (count > data_.size() - pos_) return false;
        out = data_.subspan(pos_, count);
        pos_ += count;
        return true;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t base_;
    std::size_t pos_ = 0;
};

// Program change (Cn) and channel pressure (Dn) carry one data byte, the other channel messages
// two. Meaningful for 0x80 to 0xEF alone; readTrack refuses other status bytes before asking.
int channelDataBytes(std::uint8_t status) noexcept {
    const std::uint8_t kind = status & 0xF0u;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// When error is set, the shared vectors may already hold part of the track, so the caller must
// drop them.
struct TrackResult {
    std::string error;
    std::uint64_t endTick = 0;
};

// Appends the track's events (ticks only) and tempo changes.
TrackResult readTrack(std::span<const std::uint8_t> data, std::size_t base, std::uint16_t track,
                      std::vector<MidiFileEvent>& events, std::vector<TempoChange>& tempos) {
    TrackResult result;
    TrackCursor cursor(data, base);
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
    const std::string where = "track " + std::to_string(track);
    auto fail = [&](std::size_t offset, const std::string& what) {
        result.error = where + " at byte " + hexOffset(offset) + ": " + what;
        return result;
    };

    while (!cursor.atEnd()) {
        const std::size_t eventOffset = cursor.fileOffset();
        std::uint32_t delta = 0;
        bool tooLong = false;
        if (!cursor.readVlq(delta, tooLong)) {
            return fail(eventOffset, tooLong ? "delta time is longer than 4 bytes"
                                             : "delta time runs past the end of the track");
        }
        // The delta counts before the event is looked at, so the silence ahead of an end of track
        // event still lengthens the file. Deltas have at most 28 bits each and the sum has 64.
        tick += delta;
        result.endTick = tick;

        const std::size_t statusOffset = cursor.fileOffset();
        std::uint8_t first = 0;
        if (!cursor.peekByte(first))
            return fail(statusOffset, "event missing after its delta time");

        // The byte has only been peeked at so far, because it may turn out to be a data byte under
        // running status. These three kinds carry an explicit length and are consumed here.
        if (first == kMetaEvent || first == kSysExStart || first == kSysExEscape) {
            cursor.readByte(first);
            runningStatus = 0; // meta and SysEx events cancel running status
            std::uint8_t metaType = 0;
            if (first == kMetaEvent && !cursor.readByte(metaType))
                return fail(statusOffset, "meta event runs past the end of the track");
            std::uint32_t length = 0;
            if (!cursor.readVlq(length, tooLong)) {
                return fail(statusOffset, tooLong ? "event length is longer than 4 bytes"
                                                  : "event length runs past the end of the track");
            }
            std::span<const std::uint8_t> payload;
            if (!cursor.readBytes(length, payload)) {
                return fail(statusOffset, "event of " + std::to_string(length) +
                                              " bytes runs past the end of the track");
            }
            if (first == kMetaEvent) {
                if (metaType == kMetaTempo) {
                    // Extra payload bytes are tolerated; the tempo is taken from the first three.
                    if (length < 3) return fail(statusOffset, "tempo event shorter than 3 bytes");
                    tempos.push_back({tick, readBigEndian(payload, 0, 3)});
                } else if (metaType == kMetaEndOfTrack) {
                    return result; // anything after the end of track is ignored
                }
                // Other meta events need no handling: readBytes has already moved the cursor past
                // their payload.
                continue;
            }
            MidiFileEvent event;
            event.tick = tick;
            event.track = track;
            if (first == kSysExEscape && payload.empty())
                continue; // an empty escape carries nothing
            // The F0 is the event's status and not part of its payload, so it is put back in
            // front: F0 05 7E 7F 09 01 F7 becomes the six bytes F0 7E 7F 09 01 F7. An F7 event
            // passes on its payload alone.
            const std::size_t lead = first == kSysExStart ? 1 : 0;
            event.bytes.resize(lead + payload.size());
            if (lead != 0) event.bytes[0] = kSysExStart;
            std::copy(payload.begin(), payload.end(),
                      event.bytes.begin() + static_cast<std::ptrdiff_t>(lead));
            events.push_back(std::move(event));
            continue;
        }

        std::uint8_t status = first;
        // A set top bit marks a new status byte, which is consumed and remembered. Otherwise the
        // byte stays in the cursor for the data loop below: after 90 3C 40, a delta followed by 3E
        // 40 yields 90 3E 40.
        if (first & 0x80u) {
            cursor.readByte(first);
            // F0, F7 and FF were handled above, so this refuses F1 to F6 and F8 to FE.
            if (first > 0xEF)
                return fail(statusOffset,
                            "status byte " + hexByte(first) + " is not allowed in a MIDI file");
            runningStatus = status;
        } else if (runningStatus == 0) {
            return fail(statusOffset, "data byte " + hexByte(first) + " without a running status");
        } else {
            status = runningStatus;
        }
        MidiFileEvent event;
        event.tick = tick;
        event.track = track;
        event.bytes.push_back(status);
        for (int i = 0; i < channelDataBytes(status); ++i) {
            // Kept for each data byte, so that a stray status byte is reported at its own place
            // and not at the start of the message.
            const std::size_t dataOffset = cursor.fileOffset();
            std::uint8_t value = 0;
            if (!cursor.readByte(value))
                return fail(statusOffset, "channel message runs past the end of the track");
            if (value & 0x80u) {
                return fail(dataOffset,
                            "status byte " + hexByte(value) + " where a data byte was expected");
            }
            event.bytes.push_back(value);
        }
        events.push_back(std::move(event));
    }
    // Reached when the chunk ends without an end of track event, which is accepted; the last delta
    // then sets the end.
    return result;
}

// Converts ticks to seconds through the tempo map (or the SMPTE rate).
class TickClock {
public:
    // `division` is the header's word.
    TickClock(std::uint16_t division, std::vector<TempoChange> tempos) {
        // For SMPTE the high byte is the negated frame rate and the low byte the ticks per frame.
        // 0xE728 has 0xE7 = -25 and 0x28 = 40, so 25 * 40 = 1000 ticks a second and 1 ms a tick.
        // Tempo changes do not apply here and are dropped.
        if (division & kDivisionSmpte) {
            const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
            // 29 is the conventional code for 30 drop-frame, whose true rate is about 29.97 frames
            // a second.
            const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
            smpteSecondsPerTick_ = 1.0 / (rate * (division & 0xFFu));
            return;
        }
        ticksPerQuarter_ = division;
        // Segments are built in tick order, each from the one before. Being stable, the sort
        // leaves changes at the same tick in reading order, and the last of them takes effect.
        std::stable_sort(
            tempos.begin(), tempos.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        // A segment at tick 0 guarantees that secondsAt finds one at or before any tick, and
        // supplies the tempo until the first change.
        segments_.push_back({0, 0.0, kDefaultTempo});
        for (const TempoChange& change : tempos) {
            // Here secondsAt works on the segments pushed so far, so the start time follows the
            // earlier tempos. With 480 ticks a quarter and a change to 250000 at tick 960, the new
            // segment starts at 960 * 500000 / (1e6 * 480) = 1.0 s, and tick 1440 falls at 1.25 s.
            segments_.push_back(
                {change.tick, secondsAt(change.tick), change.microsecondsPerQuarter});
        }
    }

    double secondsAt(std::uint64_t tick) const {
        if (smpteSecondsPerTick_ > 0.0) return static_cast<double>(tick) * smpteSecondsPerTick_;
        // Finds the first segment that starts after the tick; the one before it governs. A change
        // at exactly this tick is therefore already in force.
        const auto after = std::upper_bound(
            segments_.begin(), segments_.end(), tick,
            [](std::uint64_t t, const Segment& segment) { return t < segment.tick; });
        const Segment& segment = *(after - 1);
        return segment.seconds + static_cast<double>(tick - segment.tick) *
                                     segment.microsecondsPerQuarter /
                                     (1e6 * static_cast<double>(ticksPerQuarter_));
    }

private:
    struct Segment {
        std::uint64_t tick;
        double seconds;
        std::uint32_t microsecondsPerQuarter;
    };
    // Ascending by tick, as the binary search needs; left empty for SMPTE files.
    std::vector<Segment> segments_;
    std::uint32_t ticksPerQuarter_ = 0;
    // Above 0 only for an SMPTE division, which makes it the switch between the two ways of
    // counting.
    double smpteSecondsPerTick_ = 0.0;
};

MidiFileReadResult refuse(std::string why) {
    MidiFileReadResult result;
    result.error = std::move(why);
    return result;
}

} // namespace

MidiFileReadResult readMidiFile(std::span<const std::uint8_t> bytes) {
    // Makes no bounds check itself; each call comes after a test that a whole chunk header is
    // there.
    auto idAt = [&](std::size_t at) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data() + at), 4);
    };
    if (bytes.size() < kChunkHeaderBytes || idAt(0) != "MThd")
        return refuse("not a standard MIDI file (no MThd header)");
    const std::uint32_t headerLength = readBigEndian(bytes, 4, 4);
    if (headerLength < kHeaderMinBytes) return refuse("MIDI file header is too short");
    // The subtraction cannot wrap, as the size was checked above. A header longer than six bytes
    // is accepted and its extra bytes are skipped.
    if (headerLength > bytes.size() - kChunkHeaderBytes)
        return refuse("MIDI file header is truncated");

    const auto format = static_cast<int>(readBigEndian(bytes, 8, 2));
    const auto trackCount = static_cast<int>(readBigEndian(bytes, 10, 2));
    const auto division = static_cast<std::uint16_t>(readBigEndian(bytes, 12, 2));
    if (format == 2) return refuse("MIDI file format 2 (independent sequences) is not supported");
    if (format != 0 && format != 1)
        return refuse("unknown MIDI file format " + std::to_string(format));
    if (trackCount == 0) return refuse("MIDI file holds no tracks");
    if (format == 0 && trackCount != 1) {
        return refuse("MIDI file of format 0 declares " + std::to_string(trackCount) +
                      " tracks instead of 1");
    }
    // TickClock divides by this value, so zero must be refused here: the ticks per frame for
    // SMPTE, the whole word otherwise.
    if ((division & kDivisionSmpte) ? (division & 0xFFu) == 0 : division == 0)
        return refuse("MIDI file division is 0");
    if (division & kDivisionSmpte) {
        const int fps = -static_cast<std::int8_t>(division >> 8);
        if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
            return refuse("MIDI file SMPTE rate of " + std::to_string(fps) + " frames is unknown");
    }

    std::vector<MidiFileEvent> events;
    std::vector<TempoChange> tempos;
    std::uint64_t endTick = 0;
    // This position never exceeds the buffer size: the header length was checked, and each chunk
    // length is checked before moving on. Both subtractions in the loop depend on that.
    std::size_t at = kChunkHeaderBytes + headerLength;
    int tracksRead = 0;
    while (tracksRead < trackCount) {
        if (bytes.size() - at < kChunkHeaderBytes) {
            return refuse("MIDI file declares " + std::to_string(trackCount) +
                          " tracks but holds " + std::to_string(tracksRead));
        }
        const std::string_view id = idAt(at);
        const std::uint32_t length = readBigEndian(bytes, at + 4, 4);
        const std::size_t dataAt = at + kChunkHeaderBytes;
        const bool isTrack = id == "MTrk";
        if (length > bytes.size() - dataAt) {
            const std::string name =
                isTrack ? "track " + std::to_string(tracksRead) : "chunk at byte " + hexOffset(at);
            return refuse(name + " is truncated: it declares " + std::to_string(length) +
                          " bytes but " + std::to_string(bytes.size() - dataAt) + " remain");
        }
        if (isTrack) {
            const TrackResult track =
                readTrack(bytes.subspan(dataAt, length), dataAt,
                          static_cast<std::uint16_t>(tracksRead), events, tempos);
            if (!track.error.empty()) return refuse(track.error);
            endTick = std::max(endTick, track.endTick);
            // Only track chunks count, so a foreign chunk between tracks neither uses up a
            // declared track nor shifts the track numbers. Whatever follows the last declared
            // track is not looked at.
            ++tracksRead;
        }
        at = dataAt + length;
    }

    // Tracks were read one after another, so a stable sort by tick keeps
    // track order and then file order for equal ticks.
    std::stable_sort(
        events.begin(), events.end(),
        [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
    // Needs the tempo changes of all tracks, so it cannot be built any earlier.
    const TickClock clock(division, std::move(tempos));
    MidiFileReadResult result;
    for (MidiFileEvent& event : events)
        event.seconds = clock.secondsAt(event.tick);
    result.file.format = format;
    result.file.trackCount = trackCount;
    // Uses the latest end over all tracks, which may lie after the last event kept.
    result.file.lengthSeconds = clock.secondsAt(endTick);
    result.file.events = std::move(events);
    return result;
}

} // namespace host
