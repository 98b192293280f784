/*
 * Checks the four-part Multi record first as a serialized byte image and then as the running state
 * of a MatrixEngine. The codec tests start from sampleMulti, change single bytes and read the
 * image back. The engine tests queue work through loadMulti or the setters, let a render of no
 * frames take it, and then read the parts, the voices or the record that multi() returns. MIDI
 * given to handleMidi acts at once, so its effect can be read without a render. The thread test
 * applies its commands with drainCommands while a second thread reads multi().
 */
#include "Multi.h"
#include "MatrixEngine.h"
#include "PatchBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

using matrix::MatrixEngine;
using matrix::Multi;
using matrix::MultiPart;
using matrix::Patch;
using Bytes = std::vector<std::uint8_t>;

// Gives each part different values, so a swapped part or field shows up. The values already lie
// inside the limits applied on reading, so a round trip changes nothing: programs 7, 307, 607,
// 907; channels 0, 2, 4 and -1 (off); volumes 12, -8, -28, -48; pans -63, -23, 17, 57.
Multi sampleMulti() {
    Multi m;
    for (int k = 0; k < 4; ++k) {
        MultiPart& p = m.parts[static_cast<std::size_t>(k)];
        p.program = static_cast<std::uint16_t>(300 * k + 7);
        // The cast keeps the low eight bits: byte 9 of part 0 is 279 - 256 = 23. Adding k makes
        // the four patches differ at every index.
        for (std::size_t i = 0; i < p.patch.size(); ++i)
            p.patch[i] = static_cast<std::uint8_t>(i * 31 + static_cast<std::size_t>(k));
        p.ext = {static_cast<std::uint8_t>(10 + k), static_cast<std::uint8_t>(k & 1)};
        p.channel = static_cast<std::int8_t>(k == 3 ? -1 : 2 * k);
        p.volume = static_cast<std::int8_t>(-20 * k + 12);
        p.pan = static_cast<std::int8_t>(-63 + 40 * k);
        p.send = static_cast<std::uint8_t>(127 - 30 * k);
        p.unison = static_cast<std::uint8_t>(k + 1);
    }
    return m;
}

// serialize writes into the caller's buffer, so the vector must have its full size beforehand: 8
// header bytes and four records of 143 make 580.
Bytes serialized(const Multi& m) {
    Bytes out(Multi::kSerializedSize);
    m.serialize(out.data());
    return out;
}

TEST(Multi, SerializedFormRoundTrips) {
    const Multi m = sampleMulti();
    const Bytes out = serialized(m);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{0x31, 0x4C, 0x55, 0x4D, 1, 0, 0, 0}));
    // Records of 143 bytes at 8, 151, 294 and 437: program low byte first.
    const std::size_t offsets[] = {8, 151, 294, 437};
    for (int k = 0; k < 4; ++k) {
        const std::size_t at = offsets[k];
        const MultiPart& p = m.parts[static_cast<std::size_t>(k)];
        // Part 1's program 307 is 0x0133, stored as 0x33 and then 0x01.
        EXPECT_EQ(out[at] | (out[at + 1] << 8), p.program) << k;
        EXPECT_EQ(out[at + 2], p.patch[0]) << k;
        // Part 3's channel -1 is stored as 0xFF. Without the cast the comparison would set 255
        // against -1 after promotion to int.
        EXPECT_EQ(out[at + 138], static_cast<std::uint8_t>(p.channel)) << k;
        EXPECT_EQ(out[at + 142], p.unison) << k;
    }
    // The comparison of whole records also covers the fields whose offsets are not checked above,
    // such as volume, pan and send.
    Multi back;
    ASSERT_TRUE(back.deserialize(out.data(), out.size()));
    EXPECT_EQ(back, m);
}

// One Multi takes the three refused inputs in a row and must still equal a default one, so a
// refusal may not leave partly read fields behind.
TEST(Multi, ShortOrForeignInputIsRefused) {
    const Bytes good = serialized(sampleMulti());
    Bytes foreign = good;
    foreign[3] = 0x4E;
    Bytes otherVersion = good;
    otherVersion[4] = 7; // the version is not checked
    const Multi untouched;
    Multi m;
    EXPECT_FALSE(m.deserialize(good.data(), good.size() - 1));
    EXPECT_FALSE(m.deserialize(foreign.data(), foreign.size()));
    // The length 600 is more than the form needs, so it is the null pointer that has to be refused
    // here, not the size.
    EXPECT_FALSE(m.deserialize(nullptr, 600));
    EXPECT_EQ(m, untouched);
    EXPECT_TRUE(m.deserialize(otherVersion.data(), otherVersion.size()));
}

// One stored byte and the value it must read back as. The field is reached through a function
// returning int, so signed, unsigned and 16-bit fields share one table, and a failure prints a
// number instead of a character.
struct ClampCase {
    std::size_t offset; // within a record
    std::uint8_t stored;
    int (*field)(const MultiPart&);
    int expected;
};

int programOf(const MultiPart& p) {
    return p.program;
}
int channelOf(const MultiPart& p) {
    return p.channel;
}
int volumeOf(const MultiPart& p) {
    return p.volume;
}
int panOf(const MultiPart& p) {
    return p.pan;
}
int sendOf(const MultiPart& p) {
    return p.send;
}
int unisonOf(const MultiPart& p) {
    return p.unison;
}

TEST(Multi, FieldsAreLimitedOnReading) {
    // Signed fields take the byte as two's complement: 0x9C is -100, which volume raises to -61
    // and pan to -63, while 0xC4 is -60 and stays. A channel byte with its top bit set gives -1;
    // otherwise the low four bits count, so 0x13 gives 3.
    const ClampCase cases[] = {
        {1, 0x13, programOf, 1199}, // 0x1307
        {138, 0x93, channelOf, -1}, {138, 0x13, channelOf, 3},  {138, 0x0F, channelOf, 15},
        {139, 0x9C, volumeOf, -61}, {139, 0xC4, volumeOf, -60}, {139, 13, volumeOf, 12},
        {140, 0x9C, panOf, -63},    {140, 0xC1, panOf, -63},    {140, 64, panOf, 63},
        {141, 200, sendOf, 127},    {142, 0, unisonOf, 1},      {142, 9, unisonOf, 6},
        {142, 6, unisonOf, 6},
    };
    for (const ClampCase& c : cases) {
        // A fresh image for each case keeps one case's changed byte out of the next.
        Bytes bytes = serialized(sampleMulti());
        bytes[437 + c.offset] = c.stored; // part 3
        Multi m;
        // A value outside its range is limited and does not make the read fail.
        ASSERT_TRUE(m.deserialize(bytes.data(), bytes.size()));
        EXPECT_EQ(c.field(m.parts[3]), c.expected) << c.offset << " " << int{c.stored};
    }
}

// An engine in multi mode with sampleMulti's set-up, parts on channels 0, 2, 4
// and off.
class EngineMulti : public ::testing::Test {
protected:
    EngineMulti() : engine_(std::make_unique<MatrixEngine>()) { engine_->prepare(44100.0); }
    // The load stands in SetUp because ASSERT macros cannot be used in a constructor, and a fatal
    // failure here skips the test body. loadMulti only leaves the set-up pending; the render makes
    // it current, so the tests start with nothing pending.
    void SetUp() override {
        ASSERT_TRUE(engine().loadMulti(sampleMulti(), 12));
        render();
        ASSERT_TRUE(engine().multiMode());
    }

    MatrixEngine& engine() { return *engine_; }
    // Commands and a pending multi are taken by a render of no frames.
    void render() { engine_->renderStereo(nullptr, nullptr, 0); }
    // Always passes three bytes; for a two-byte message such as a program change the callers give
    // 0 as the last one.
    void midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        const std::uint8_t bytes[] = {status, data1, data2};
        engine_->handleMidi(bytes, 3);
    }

private:
    std::unique_ptr<MatrixEngine> engine_;
};

TEST_F(EngineMulti, LoadingSetsUpEveryPart) {
    const Multi m = sampleMulti();
    EXPECT_EQ(engine().multi(), m);
    for (int k = 0; k < 4; ++k) {
        const MatrixEngine::Part& p = engine().part(k);
        const MultiPart& r = m.parts[static_cast<std::size_t>(k)];
        EXPECT_EQ(p.live.data, r.patch) << k;
        EXPECT_EQ(p.live.ext, r.ext) << k;
        EXPECT_EQ(p.program, r.program) << k;
        EXPECT_EQ(p.sendController, r.send) << k;
        // The record holds no volume controller. Loading leaves it at 127, where the gain is that
        // of the part volume alone.
        EXPECT_EQ(p.volumeController, 127) << k;
    }
    // Gain is 10^(dB/20): part 0's 12 gives 3.981 and part 2's -28 gives 0.0398. Pan is the
    // record's value over 63, so -63 becomes -1.
    EXPECT_FLOAT_EQ(engine().part(0).gain, 3.9810717f); // +12 dB
    EXPECT_FLOAT_EQ(engine().part(0).pan, -1.0f);
    EXPECT_FLOAT_EQ(engine().part(2).gain, 0.039810717f); // -28 dB
    EXPECT_FLOAT_EQ(engine().part(1).pan, -23.0f / 63.0f);
}

TEST_F(EngineMulti, PartVolumeSetsTheGain) {
    // From -61 downwards the part is silent, with a gain of exactly 0 and not a very small one.
    // Above that the decibel formula holds: -20 gives 0.1.
    const std::pair<int, float> cases[] = {{-61, 0.0f}, {-100, 0.0f}, {0, 1.0f}, {-20, 0.1f}};
    for (const auto& [decibels, gain] : cases) {
        engine().setPartVolume(1, decibels);
        render();
        EXPECT_FLOAT_EQ(engine().part(1).gain, gain) << decibels;
    }
    // The record keeps the limited value: 40 becomes 12.
    engine().setPartVolume(1, 40);
    render();
    EXPECT_EQ(engine().multi().parts[1].volume, 12);
    // The volume controller scales the part.
    engine().setPartVolume(1, 0);
    midi(0xB2, 7, 127); // part 1 listens on channel 2
    render();
    EXPECT_EQ(engine().part(1).gain, 1.0f);
    // No render follows, since the controller changes the gain within handleMidi.
    midi(0xB2, 7, 0);
    EXPECT_EQ(engine().part(1).gain, 0.0f);
}

TEST_F(EngineMulti, PartCommandsUpdateTheRecords) {
    // Program 505 needs its own copy before part 2 selects it. Its extension bytes 90 and 1 differ
    // from the sample's 12 and 0 for that part, so the checks below can tell that the copy was
    // loaded.
    engine().setUserCopy(
        505,
        [] {
            Patch p = MatrixEngine::romPatch(1);
            p.ext = {90, 1};
            return p;
        }(),
        true);
    // Read before the commands, so that the later comparison sees the change they cause.
    const std::uint32_t generation = engine().multiGeneration();
    engine().setPartProgram(2, 505);
    engine().setPartPan(2, -100);
    engine().setPartSend(2, 300);
    engine().setPartUnison(2, 0);
    engine().setPartChannel(2, 0x1B);
    engine().setPartProgram(9, 3); // no such part
    render();
    // Each setter limits its value: pan -100 becomes -63, send 300 becomes 127 and unison 0
    // becomes 1. Channel 0x1B keeps its low four bits, which is 11.
    const MultiPart r = engine().multi().parts[2];
    EXPECT_EQ(r.program, 505);
    EXPECT_EQ(r.patch, MatrixEngine::romPatch(1).data);
    EXPECT_EQ(r.ext, (std::array<std::uint8_t, 2>{90, 1}));
    EXPECT_EQ(r.pan, -63);
    EXPECT_EQ(r.send, 127);
    EXPECT_EQ(r.unison, 1);
    EXPECT_EQ(r.channel, 11);
    // The live part must follow the record, since each command has to change both.
    EXPECT_EQ(engine().part(2).program, 505);
    EXPECT_EQ(engine().part(2).live.ext[0], 90);
    EXPECT_EQ(engine().part(2).sendController, 127);
    EXPECT_FLOAT_EQ(engine().part(2).pan, -1.0f);
    EXPECT_GT(engine().multiGeneration(), generation);
    EXPECT_EQ(engine().multi().parts[3], sampleMulti().parts[3]);
}

// A part that moves to another channel no longer hears note-offs on the old one, so its held notes
// have to go. Setting the channel it already has must leave them sounding.
TEST_F(EngineMulti, ChannelChangeSilencesThePartOnlyWhenItDiffers) {
    midi(0x92, 60, 100); // part 1, channel 2
    ASSERT_EQ(engine().part(1).heldCount, 1);
    engine().setPartChannel(1, 2);
    render();
    EXPECT_EQ(engine().part(1).heldCount, 1);
    engine().setPartChannel(1, 5);
    render();
    EXPECT_EQ(engine().part(1).heldCount, 0);
    EXPECT_EQ(engine().multi().parts[1].channel, 5);
}

TEST_F(EngineMulti, PartsOnChannel) {
    engine().setPartChannel(3, 4); // with part 2
    render();
    // Bit k stands for part k. Channel 4 carries parts 2 and 3, hence 0b1100, and part 3 was off
    // before the command.
    const int expected[16] = {0b0001, 0, 0b0010, 0, 0b1100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(engine().partsOnChannel(channel), expected[channel]) << channel;
}

TEST_F(EngineMulti, LeavingMultiModeReloadsTheProgram) {
    engine().setPatchMode();
    render();
    EXPECT_FALSE(engine().multiMode());
    // Part 0 held program 7 in the multi, yet program 0 comes back: patch mode reloads its own
    // program and not the one from the record.
    EXPECT_EQ(engine().editPatch(), MatrixEngine::romPatch(0));
    EXPECT_EQ(engine().part(0).gain, 1.0f);
    EXPECT_EQ(engine().part(0).volumeController, 127);
    // Outside multi mode only the MIDI channel (or omni) reaches part 0.
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(engine().partsOnChannel(channel), 1) << channel;
    engine().setMidiChannel(4);
    render();
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(engine().partsOnChannel(channel), channel == 4 ? 1 : 0) << channel;
}

// A MIDI program change clears the edit overlay after the load, in multi mode
// too: host edits made before it must not come back on the next program select.
TEST_F(EngineMulti, ProgramChangeOnPartZeroClearsTheEditOverlay) {
    constexpr int kCutoff = 26;
    const int rom = MatrixEngine::romPatch(5).data[kCutoff];
    // Adding 17 modulo 128 gives a value that differs from the ROM byte and still fits seven bits:
    // 120 would become 9.
    const int edited = (rom + 17) % 128;
    engine().setPatchByte(kCutoff, edited);
    // The edit has to be applied before the program change arrives, or there would be no overlay
    // to clear.
    render();
    midi(0xC0, 5, 0); // part 0 listens on channel 0; bank 0 from its program 7
    EXPECT_EQ(engine().part(0).program, 5);
    EXPECT_EQ(engine().part(0).live.data[kCutoff], rom);

    engine().selectProgram(5, false); // keeps whatever overlay is left
    render();
    EXPECT_EQ(engine().part(0).live.data[kCutoff], rom);
}

// The overlay is part 0's: a program change on another part's channel keeps
// the host's edit of part 0, which the next program select brings back.
TEST_F(EngineMulti, ProgramChangeOnAnotherPartKeepsPartZerosEdits) {
    constexpr int kCutoff = 26;
    const int rom = MatrixEngine::romPatch(5).data[kCutoff];
    // Derived from program 5, which is selected below, so a plain load of that program cannot
    // yield the same value by chance.
    const int edited = (rom + 17) % 128;
    engine().setPatchByte(kCutoff, edited);
    render();
    midi(0xC2, 3, 0); // part 1 listens on channel 2
    EXPECT_EQ(engine().part(0).live.data[kCutoff], edited);

    engine().selectProgram(5, false);
    render();
    EXPECT_EQ(engine().part(0).live.data[kCutoff], edited);
}

// Three voices must start for one note on part 0, spread evenly in detune. Both sounding parts get
// a ROM patch in place of the sample's byte pattern.
TEST_F(EngineMulti, UnisonStacksThePartsCountOfVoices) {
    Multi m = sampleMulti();
    m.parts[0].unison = 3;
    m.parts[0].patch = MatrixEngine::romPatch(0).data;
    m.parts[0].patch[matrix::kKeyboardModeByte] = 2; // unison
    m.parts[0].ext = {0, 0};                         // no spread
    m.parts[1].unison = 1;
    m.parts[1].patch = MatrixEngine::romPatch(0).data;
    ASSERT_TRUE(engine().loadMulti(m, 3));
    render();
    // The polyphony is queued like the other settings, so it needs the render before the notes are
    // played.
    engine().setPolyphony(12);
    render();
    midi(0xB0, 94, 127); // full detune depth on part 0
    midi(0x90, 60, 100);

    std::vector<int> part0;
    for (int i = 0; i < MatrixEngine::kVoiceCount; ++i)
        if (engine().voice(i).active) part0.push_back(i);
    ASSERT_EQ(part0.size(), 3u);
    // Three voices sit at -1, 0 and +1 times 40, so the middle one stays in tune.
    const float detunes[] = {-40.0f, 0.0f, 40.0f};
    for (int k = 0; k < 3; ++k) {
        const auto& v = engine().voice(part0[static_cast<std::size_t>(k)]);
        EXPECT_EQ(v.note, 60) << k;
        EXPECT_EQ(v.unisonIndex, k) << k;
        EXPECT_FLOAT_EQ(v.detune, detunes[k]) << k;
        // Compares addresses: a voice refers to its part's live patch and holds no copy.
        EXPECT_EQ(v.patch, &engine().part(0).live) << k;
    }

    // Part 1 (channel 2, unison 1) takes one more voice, away from the stack.
    midi(0x92, 64, 100);
    int active = 0;
    for (int i = 0; i < MatrixEngine::kVoiceCount; ++i) {
        const auto& v = engine().voice(i);
        if (!v.active) continue;
        ++active;
        if (v.note == 64) {
            // An index of -1 marks a voice that belongs to no stack.
            EXPECT_EQ(v.unisonIndex, -1);
            EXPECT_EQ(v.patch, &engine().part(1).live);
        }
    }
    // Three stacked voices and one single voice: the second part's note took none from the stack.
    EXPECT_EQ(active, 4);
}

// A render of no frames still applies a pending set-up: a host that asks for
// nothing between two loads must not lose the first.
TEST(EngineMultiPending, ARenderOfNoFramesAppliesThePendingSetUp) {
    // Built without the fixture, because the test needs an engine still in patch mode with a note
    // held.
    auto engine = std::make_unique<MatrixEngine>();
    engine->prepare(44100.0);
    const std::uint8_t note[] = {0x90, 60, 100};
    engine->handleMidi(note, 3);
    ASSERT_TRUE(engine->voice(0).keyHeld);
    const std::uint32_t generation = engine->editGeneration();

    ASSERT_TRUE(engine->loadMulti(sampleMulti(), 42));
    // Accepting the set-up does not yet switch the mode; the render does.
    EXPECT_FALSE(engine->multiMode());
    engine->renderStereo(nullptr, nullptr, 0);
    EXPECT_TRUE(engine->multiMode());
    EXPECT_EQ(engine->multi(), sampleMulti());
    EXPECT_EQ(engine->part(2).live.data, sampleMulti().parts[2].patch);
    EXPECT_NE(engine->editGeneration(), generation);
    EXPECT_FALSE(engine->voice(0).keyHeld); // the set-up cut the note
    // Taken: the next set-up is accepted at once.
    Multi next = sampleMulti();
    next.parts[1].volume = -6;
    EXPECT_TRUE(engine->loadMulti(next, 43));
    engine->renderStereo(nullptr, nullptr, 0);
    EXPECT_EQ(engine->multi().parts[1].volume, -6);
}

// One set-up can wait at a time. SetUp's own load was already taken by a render, so the first load
// here is accepted and the second finds the place occupied.
TEST_F(EngineMulti, LoadingWaitsForThePreviousSetUpAndThenGivesUp) {
    Multi second = sampleMulti();
    second.parts[0].volume = 100; // limited on loading
    ASSERT_TRUE(engine().loadMulti(second, 500));
    // No render takes the pending set-up: the next load gives up.
    EXPECT_FALSE(engine().loadMulti(sampleMulti(), 1));
    // Taking the pending set-up frees the place, which lets the last load succeed.
    render();
    EXPECT_EQ(engine().multi().parts[0].volume, 12);
    EXPECT_TRUE(engine().loadMulti(sampleMulti(), 1));
}

TEST(EngineEditPart, OnlyPartsZeroToThree) {
    MatrixEngine engine;
    // Valid and invalid parts alternate, which shows that an invalid one stores -1 and does not
    // keep the part before it: 7 after 2 gives -1, not 2.
    const std::pair<int, int> cases[] = {{2, 2}, {7, -1}, {0, 0}, {-3, -1}, {3, 3}, {4, -1}};
    for (const auto& [part, stored] : cases) {
        engine.setEditPart(part);
        EXPECT_EQ(engine.editPart(), stored) << part;
    }
}

// Program p's user copy has every patch and extension byte equal to p, so that a
// record mixing two writes shows.
bool consistent(const MultiPart& r) {
    const auto mark = static_cast<std::uint8_t>(r.program);
    for (const std::uint8_t b : r.patch)
        if (b != mark) return false;
    return r.ext[0] == mark && r.ext[1] == mark;
}

// The writer loads programs whose bytes all carry the program number, while the reader takes
// copies and looks for a record with bytes from two programs.
TEST(EngineMultiThreads, SnapshotsAreNeverTorn) {
    auto engine = std::make_unique<MatrixEngine>();
    engine->prepare(44100.0);
    Multi start;
    // The starting records must pass the check themselves, as the reader may copy them before the
    // first write.
    for (MultiPart& p : start.parts) {
        p.program = 1;
        p.patch.fill(1);
        p.ext = {1, 1};
    }
    // Programs 1 to 127 fit one byte, so each has a mark of its own.
    for (int program = 1; program < 128; ++program) {
        Patch p;
        p.data.fill(static_cast<std::uint8_t>(program));
        p.ext = {static_cast<std::uint8_t>(program), static_cast<std::uint8_t>(program)};
        engine->setUserCopy(program, p, true);
    }
    ASSERT_TRUE(engine->loadMulti(start, 0));
    engine->renderStereo(nullptr, nullptr, 0);

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> snapshots{0};
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            const Multi m = engine->multi();
            for (const MultiPart& r : m.parts)
                if (!consistent(r)) torn.fetch_add(1, std::memory_order_relaxed);
            snapshots.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // On a loaded machine the reader may start late: keep writing until it has read a
    // good number of snapshots during the writes (bounded).
    for (int i = 0; i < 20000 || (snapshots.load(std::memory_order_relaxed) < 100 && i < 5000000);
         ++i) {
        const int part = i % 4;
        // Steps of 7 modulo 127 pass through every program from 1 to 127: i = 0, 1, 2 give 1, 8,
        // 15. Four steps later the same part gets a different program, so each write really
        // changes its bytes.
        const int program = 1 + (i * 7) % 127;
        engine->setPartProgram(part, program);
        engine->setPartPan(part, program - 64);
        // Applies the queued commands on this thread, without rendering audio.
        engine->drainCommands();
    }
    done.store(true, std::memory_order_release);
    reader.join();
    // Without a single snapshot the count of torn records would be 0 and prove nothing.
    EXPECT_GT(snapshots.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
