// Writes the seed inputs of every harness, made by the code's own builders:
// the protocol's SysEx messages and dumps, the engine's and the unit's saved
// states, event lists from the event-list builder, and small MIDI files.
// Usage: vorn-fuzz-seeds FOLDER; each harness's seeds go to FOLDER/NAME/.
#include "MatrixAudioUnit.h"
#include "MatrixEngine.h"
#include "MatrixProtocol.h"
#include "UmpEventList.h"
#include "foundation/PropertyList.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Makes one harness's folder on construction and then writes each seed there as a file of raw
// bytes. A seed with the same name is replaced, so a second run leaves the same set of names.
class SeedFolder {
public:
    SeedFolder(const fs::path& root, const std::string& harness) : folder_(root / harness) {
        // Makes the missing parents too, so FOLDER itself need not exist. On failure it throws,
        // and since main catches nothing the program ends there.
        fs::create_directories(folder_);
    }
    void write(const std::string& name, const Bytes& bytes) const {
        std::ofstream file(folder_ / name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

private:
    fs::path folder_;
};

// Joins byte strings in the order given; an empty part adds nothing.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// SysEx messages the engine answers or applies.
std::vector<std::pair<std::string, Bytes>> sysexMessages() {
    using P = MatrixProtocol;
    return {
        {"dump_rom_5", P::patchDumpMessageNumberToEditBuffer(P::romPatch(5), 5, false)},
        {"dump_rom_1100_edit", P::patchDumpMessageNumberToEditBuffer(P::romPatch(1100), 0, true)},
        {"dump_init", P::patchDumpMessageNumberToEditBuffer(P::initPatch(), 99, false)},
        {"parameter_edit", P::parameterEditMessageValue(21, 40)},
        {"bus_edit", P::busEditMessageSourceAmountDestination(3, 4, -20, 7)},
        {"request_edit", P::requestEditBufferMessage()},
        {"request_patch", P::requestPatchMessage(17)},
        {"set_bank", P::setBankMessage(1)},
        {"store_edit", P::storeEditBufferMessageBank(12, 1)},
        {"identity_request", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
        {"private_request", {0xF0, 0x7D, 'Q', 'K', 0x11, 0xF7}},
    };
}

// The byte-stream harness reads a length byte before each piece.
Bytes inPieces(const Bytes& stream, std::size_t piece) {
    // Each piece is written as its length less one, because the harness takes 1 + byte % 64 bytes.
    // The piece size must therefore lie in 1 to 64: zero would never advance the loop, and a
    // longer piece would be read back as a shorter one. The last piece may be short: 38 bytes in
    // pieces of 5 give seven prefixes of 4 and a last one of 2.
    Bytes out;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::size_t n = std::min(piece, stream.size() - at);
        out.push_back(static_cast<std::uint8_t>(n - 1));
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                   stream.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return out;
}

void writeMidiBytes(const fs::path& root) {
    const SeedFolder seeds(root, "midi_bytes");
    // A mix of two- and three-byte channel messages with a real-time 0xF8 between them. Cut into
    // fives, the first piece ends after the second note-on's key, so the parser has to keep a
    // half-read message across a render.
    const Bytes playing{0x90, 60,   100,  0x90, 64,   90,   0xB0, 1,   64,   0xE0, 0,   80,   0xD0,
                        50,   0xF8, 0x80, 60,   0,    0xB0, 64,   127, 0x90, 67,   1,   0xB0, 64,
                        0,    0x80, 64,   0,    0xC0, 7,    0x90, 48,  127,  0xB0, 123, 0};
    seeds.write("playing", inPieces(playing, 5));
    // Controllers 99 and 98 select parameter 21, 6 sets it to 40, then 96 and 97 step it up and
    // down. Pieces of three keep each message whole.
    const Bytes nrpn{0xB0, 99, 0, 0xB0, 98, 21, 0xB0, 6, 40, 0xB0, 96, 0, 0xB0, 97, 0};
    seeds.write("nrpn", inPieces(nrpn, 3));
    // The 38 bytes of playing come first, so the SysEx message starts with notes already played.
    // That leaves 25 bytes in the first piece of 63, and a longer message runs on into the next
    // one.
    for (const auto& [name, message] : sysexMessages())
        seeds.write("sysex_" + name, inPieces(concat({playing, message}), 63));
}

void writeEventLists(const fs::path& root) {
    const SeedFolder seeds(root, "event_list");
    // Writes a protocol byte, then for each packet its count of words and the words themselves,
    // and a closing 0xFF. The packets here have one or two words, so no count equals that last
    // byte.
    auto list = [](std::uint8_t protocol, const std::vector<std::vector<std::uint32_t>>& packets) {
        Bytes out{protocol};
        for (const auto& packet : packets) {
            out.push_back(static_cast<std::uint8_t>(packet.size()));
            for (const std::uint32_t word : packet) {
                // Highest byte first, the order FuzzInput::word puts together: 0x20903C64 becomes
                // 20 90 3C 64.
                for (int shift = 24; shift >= 0; shift -= 8)
                    out.push_back(static_cast<std::uint8_t>(word >> shift));
            }
        }
        out.push_back(0xFF);
        return out;
    };
    // The second packet holds two one-word messages, a controller and a pitch bend, while the
    // others hold one each. In the MIDI 2.0 list below a message takes two words, with a 16-bit
    // velocity in the top half of the second.
    seeds.write("midi1_notes", list(1, {{0x20903C64u}, {0x20B00140u, 0x20E00050u}, {0x20803C00u}}));
    seeds.write("midi2_notes", list(2, {{0x40903C00u, 0xC0000000u},
                                        {0x40B00100u, 0x80000000u},
                                        {0x40803C00u, 0x00000000u}}));
    // A patch dump as 7-bit SysEx packets of up to six bytes.
    const Bytes dump =
        MatrixProtocol::patchDumpMessageNumberToEditBuffer(MatrixProtocol::romPatch(3), 3, false);
    // Drops the leading 0xF0 and the final 0xF7: in SysEx packets the status field marks start and
    // end, and the data carries only 7-bit bytes.
    const Bytes body(dump.begin() + 1, dump.end() - 1);
    std::vector<std::vector<std::uint32_t>> packets;
    for (std::size_t at = 0; at < body.size(); at += 6) {
        const std::size_t n = std::min<std::size_t>(6, body.size() - at);
        // Status 0 is a whole message in one packet, 1 the start, 2 a middle part and 3 the end. A
        // body of 14 bytes gives packets of 6, 6 and 2 bytes with statuses 1, 2 and 3.
        const std::uint32_t status =
            at == 0 ? (at + n == body.size() ? 0 : 1) : (at + n == body.size() ? 3 : 2);
        // Zeroed for each packet, so the unused places of a short last packet are 0; the count in
        // the first word says how many are data. A full first packet begins with 0x3016.
        std::uint8_t b[6] = {};
        for (std::size_t i = 0; i < n; ++i)
            b[i] = body[at + i];
        packets.push_back({0x30000000u | (status << 20) | (static_cast<std::uint32_t>(n) << 16) |
                               (static_cast<std::uint32_t>(b[0]) << 8) | b[1],
                           (static_cast<std::uint32_t>(b[2]) << 24) |
                               (static_cast<std::uint32_t>(b[3]) << 16) |
                               (static_cast<std::uint32_t>(b[4]) << 8) | b[5]});
    }
    seeds.write("sysex7_dump", list(1, packets));
}

void writeEngineSysex(const fs::path& root) {
    const SeedFolder seeds(root, "engine_sysex");
    // The same messages as in the byte-stream seeds, but bare, with no length bytes and nothing
    // before them.
    for (const auto& [name, message] : sysexMessages())
        seeds.write(name, message);
}

// An engine with an edited program stored in a user copy, a stereo spread
// and twelve voices.
Bytes editedEngineState() {
    // The dump goes to the edit buffer first, since the store message carries no patch data and
    // keeps what the buffer holds. The state is saved last, after the spread and the voice count
    // are set.
    matrix::MatrixEngine edited;
    edited.prepare(48'000.0);
    const Bytes dump =
        MatrixProtocol::patchDumpMessageNumberToEditBuffer(MatrixProtocol::romPatch(40), 0, true);
    edited.handleSysex(dump.data(), static_cast<int>(dump.size()));
    const Bytes store = MatrixProtocol::storeEditBufferMessageBank(12, 1);
    edited.handleSysex(store.data(), static_cast<int>(store.size()));
    edited.setPatchExtNow(0, 90);
    edited.setPolyphonyNow(12);
    return edited.saveState();
}

void writeStateBlobs(const fs::path& root) {
    const SeedFolder seeds(root, "state_blob");
    matrix::MatrixEngine fresh;
    fresh.prepare(48'000.0);
    seeds.write("fresh", fresh.saveState());
    seeds.write("edited", editedEngineState());
}

void writeFullStates(const fs::path& root) {
    const SeedFolder seeds(root, "full_state");
    MatrixAudioUnit unit;
    // Starting from the unit's own state keeps its other keys in the edited seed; only the three
    // set below differ from the fresh one.
    foundation::PropertyList state = unit.fullState();
    seeds.write("fresh", state.encodeBinary());
    state.set(MatrixAudioUnit::kEngineStateKey, editedEngineState());
    state.set(MatrixAudioUnit::kVolumeKey, 0.5);
    state.set(MatrixAudioUnit::kEditorStateKey, Bytes{'{', '}'});
    seeds.write("edited", state.encodeBinary());
}

// The VST 3 state stream, little-endian: magic, version, blob length, blob,
// editor length, editor state, then (version 2) the master volume.
Bytes vstState(std::uint32_t version, const Bytes& blob, const Bytes& editor, bool volume) {
    // The caller has to pair version and volume: 2 with the volume, 1 without it. Both lengths are
    // written even when their part is empty, so an empty editor state still takes four bytes.
    Bytes out;
    const auto put = [&out](std::uint32_t value) {
        // Lowest byte first, so the magic lands in the stream as 4E 52 4F 56.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(0x564F524E);
    put(version);
    put(static_cast<std::uint32_t>(blob.size()));
    out.insert(out.end(), blob.begin(), blob.end());
    put(static_cast<std::uint32_t>(editor.size()));
    out.insert(out.end(), editor.begin(), editor.end());
    if (volume) put(0x3F000000); // 0.5
    return out;
}

void writeVstStates(const fs::path& root) {
    const SeedFolder seeds(root, "vst_state");
    matrix::MatrixEngine fresh;
    fresh.prepare(48'000.0);
    seeds.write("fresh", vstState(2, fresh.saveState(), {}, true));
    seeds.write("edited", vstState(2, editedEngineState(), Bytes{'{', '}'}, true));
    // Ends right after the editor length of zero, which gives the reader a stream with no volume
    // to find.
    seeds.write("first-version", vstState(1, editedEngineState(), {}, false));
}

void writeDumps(const fs::path& root) {
    const SeedFolder seeds(root, "dump_parser");
    for (const int n : {0, 5, 99, 127})
        seeds.write("program_" + std::to_string(n),
                    MatrixProtocol::patchDumpMessageNumberToEditBuffer(MatrixProtocol::romPatch(n),
                                                                       n, false));
    seeds.write("edit_buffer", MatrixProtocol::patchDumpMessageNumberToEditBuffer(
                                   MatrixProtocol::initPatch(), 0, true));
}

// Gives the lowest `bytes` bytes of the value, highest first: 480 in two bytes is 01 E0. Higher
// bits are dropped.
Bytes bigEndian(std::uint32_t value, int bytes) {
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

// The length counts the events only, not the eight bytes of chunk name and length before them.
Bytes track(const Bytes& events) {
    return concat(
        {{'M', 'T', 'r', 'k'}, bigEndian(static_cast<std::uint32_t>(events.size()), 4), events});
}

// The 6 is the chunk's length: three fields of two bytes each.
Bytes header(int format, int tracks, std::uint16_t division) {
    return concat({{'M', 'T', 'h', 'd', 0, 0, 0, 6},
                   bigEndian(static_cast<std::uint32_t>(format), 2),
                   bigEndian(static_cast<std::uint32_t>(tracks), 2),
                   bigEndian(division, 2)});
}

void writeMidiFiles(const fs::path& root, const fs::path& demo) {
    const SeedFolder seeds(root, "midi_file");
    std::ifstream file(demo, std::ios::binary);
    seeds.write("demo_phrase", Bytes((std::istreambuf_iterator<char>(file)), {}));
    // The delta 83 60 is 3 * 128 + 96 = 480 ticks. The 3C 00 after it has no status byte, so it
    // repeats the note-on with velocity 0, which ends the note. At 480 ticks a quarter and the
    // default tempo that is half a second.
    const Bytes notes{0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    seeds.write("format0_running_status", concat({header(0, 1, 480), track(notes)}));
    // 07 A1 20 is 500000 microseconds a quarter, or 120 beats a minute.
    const Bytes tempo{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    // A SysEx event of five bytes including its 0xF7, then 16 ticks later an escape event carrying
    // two real-time bytes. The notes can follow because they open with their own status byte;
    // running status does not survive a SysEx event.
    const Bytes sysex = concat(
        {{0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0x10, 0xF7, 0x02, 0xF8, 0xFA}, notes});
    seeds.write("format1_tempo_sysex", concat({header(1, 2, 96), track(tempo), track(sysex)}));
    // The high byte 0xE7 is -25, meaning 25 frames a second, and 0x28 is 40 ticks a frame. That
    // makes 1000 ticks a second, so the same notes last 0.48 seconds whatever the tempo.
    seeds.write("smpte_25fps", concat({header(0, 1, 0xE728), track(notes)}));
}

Bytes textBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void writeSharedFiles(const fs::path& root) {
    const SeedFolder seeds(root, "shared_files");
    // The doubled backslash puts \/ in the text, JSON's escaped slash, which has to be undone
    // before the base64 is read.
    const std::string init =
        "CQ4JFCAgICAAAAAfAwIAAB8DAAA\\/AAACAABaAAACAD8AAAAeAAAAAAA\\/HgAAAAAAPwAAAB4AGT8AAAAAAB4\\/"
        "GT8AAAAAAAAAAAAAAAAADx8vPwAAAAAAAAAAAAAAPwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAA=";
    // One edit without ext and one with it, since the harness allows both.
    seeds.write("edits", textBytes(R"([{"slot":7,"data":")" + init +
                                   R"(","active":true},{"slot":300,"data":")" + init +
                                   R"(","ext":"QAE=","active":false}])"));
    // The second entry's data is only three bytes long where the harness expects 134 of every
    // entry the reader returns.
    seeds.write("library",
                textBytes(R"([{"id":"A","name":"Pad\/1","data":")" + init +
                          R"(","slot":7,"ext":"QAE="},{"id":"B","name":"Bass","data":"AQID"}])"));
    // Includes an empty set and 1199, the highest number the harness allows.
    seeds.write("favourites", textBytes(R"({"OG":[1,2],"Matrix 6":[],"Quell":[1199]})"));
    // Mixes line endings, letter case, a sign and a trailing name to reach the text parser's
    // different branches.
    seeds.write("favourites_file", textBytes("007\r\na05\nB99\n+12\n07 BRASS\n"));
    const Bytes patch = MatrixProtocol::initPatch();
    // Two SysEx messages back to back, so the reader has to find where one ends and the next
    // begins.
    seeds.write("single_patch",
                concat({MatrixProtocol::patchDumpMessageNumberToEditBuffer(patch, 0, true),
                        {0xF0, 0x7D, 'Q', 'K', 0x10, 0x40, 0x01, 0xF7}}));
    // The same patch under two numbers, which gives the naming step equal patches to tell apart.
    seeds.write("bank",
                concat({MatrixProtocol::patchDumpMessageNumberToEditBuffer(patch, 0, false),
                        MatrixProtocol::patchDumpMessageNumberToEditBuffer(patch, 1, false)}));
}

} // namespace

int main(int argc, char** argv) {
    // Both the folder and the demo phrase are required. The writers below each fill a folder of
    // their own, so their order does not matter.
    if (argc != 3) {
        std::fprintf(stderr, "usage: vorn-fuzz-seeds FOLDER DEMO_PHRASE.mid\n");
        return 2;
    }
    const fs::path root = argv[1];
    writeMidiBytes(root);
    writeEventLists(root);
    writeEngineSysex(root);
    writeStateBlobs(root);
    writeFullStates(root);
    writeVstStates(root);
    writeDumps(root);
    writeMidiFiles(root, argv[2]);
    writeSharedFiles(root);
    return 0;
}
