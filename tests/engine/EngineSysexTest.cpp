/*
 * Feeds SysEx messages to an engine and checks the replies and the state they leave behind: edit
 * buffer, stored copies, master settings, bank and multi parts. Messages passed to send() take
 * effect within the call, so most checks follow directly, while program selections and byte writes
 * made through the engine's setters are queued and need a drain first. Replies pile up in one
 * vector, in sending order, and tests clear it between steps. The last group repeats edits,
 * requests and inquiries with a multi loaded, where an edit part takes the place of the single
 * edit buffer.
 */
#include "MatrixEngine.h"
#include "MatrixProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using matrix::MatrixEngine;
using matrix::Patch;
using Bytes = std::vector<std::uint8_t>;

// An engine whose SysEx replies are recorded, one vector per message.
class EngineSysex : public ::testing::Test {
protected:
    EngineSysex() : engine_(std::make_unique<MatrixEngine>()) {
        engine_->prepare(44100.0);
        // The callback is a static function, so the fixture passes itself as the context pointer
        // and record() casts it back.
        engine_->setSysexOutput(&EngineSysex::record, this);
    }

    MatrixEngine& engine() { return *engine_; }
    void send(const Bytes& message) {
        engine_->handleSysex(message.data(), static_cast<int>(message.size()));
    }
    // Commands and a pending multi are taken by a render of no frames.
    void render() { engine_->renderStereo(nullptr, nullptr, 0); }
    // Passing true discards edited bytes, so the edit buffer holds exactly what the program holds
    // once the drain is done.
    void loadProgram(int program) {
        engine_->selectProgram(program, true);
        engine_->drainCommands();
    }

    std::vector<Bytes> replies;

private:
    // The bytes are copied into a vector of their own, so a test can compare them long after the
    // call has returned.
    static void record(void* self, const std::uint8_t* bytes, int length) {
        static_cast<EngineSysex*>(self)->replies.emplace_back(bytes, bytes + length);
    }
    // Declared after replies and therefore destroyed before it, so the vector that record() writes
    // to outlives the engine.
    std::unique_ptr<MatrixEngine> engine_;
};

// The number is the position within a bank, 0 to 99. Just patch.data goes in; extension bytes have
// a message of their own.
Bytes dumpOf(const Patch& patch, int number, bool toEditBuffer) {
    return MatrixProtocol::patchDumpMessageNumberToEditBuffer(patch.data, number, toEditBuffer);
}

// A patch whose bytes all differ from the ROM's, with high nibbles set.
Patch rampPatch(int seed) {
    Patch p;
    // The cast wraps at 256: with seed 3, byte 7 is 7 * 37 + 3 = 262 and is stored as 6. As 37 is
    // odd, no value repeats within a patch of this length.
    for (std::size_t i = 0; i < p.data.size(); ++i)
        p.data[i] = static_cast<std::uint8_t>(i * 37 + static_cast<std::size_t>(seed));
    return p;
}

// Serves both as an edit to send and as the reply to expect, since the engine answers kExtRequest
// in the same form. The first argument ends up in ext[0], the second in ext[1].
Bytes extMessage(int spread, int flags) {
    return {0xF0,
            0x7D,
            'Q',
            'K',
            0x10,
            static_cast<std::uint8_t>(spread),
            static_cast<std::uint8_t>(flags),
            0xF7};
}

const Bytes kExtRequest = {0xF0, 0x7D, 'Q', 'K', 0x11, 0xF7};

// Type 0 asks for a whole bank and type 3 for the master settings. The number is passed as it is,
// so tests can also send values out of range.
Bytes request(int type, int number) {
    return {
        0xF0, 0x10, 0x06, 0x04, static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(number),
        0xF7};
}

// A master dump of the given data bytes: F0 10 06 03 03, nibbles low first,
// checksum over the data bytes, F7.
Bytes masterDump(const std::vector<std::uint8_t>& data) {
    Bytes m = {0xF0, 0x10, 0x06, 0x03, 0x03};
    unsigned sum = 0;
    for (const std::uint8_t b : data) {
        // Each data byte becomes two bytes below 0x80, as SysEx requires: 0xFB is sent as 0x0B,
        // 0x0F. The checksum adds the whole bytes, not these halves.
        m.push_back(b & 0x0F);
        m.push_back(static_cast<std::uint8_t>(b >> 4));
        sum += b;
    }
    m.push_back(static_cast<std::uint8_t>(sum & 0x7F));
    m.push_back(0xF7);
    return m;
}

TEST_F(EngineSysex, RequestsAreAnsweredWithTheStoredPatches) {
    const Patch copy = rampPatch(3);
    engine().setUserCopy(207, copy, true);
    // Requests carry just a number within the bank, so bank 2 makes 7 mean program 207, which has
    // a copy, and 8 mean 208, which has none.
    send(MatrixProtocol::setBankMessage(2));

    send(MatrixProtocol::requestPatchMessage(7));
    send(MatrixProtocol::requestPatchMessage(8));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], dumpOf(copy, 7, false));
    EXPECT_EQ(replies[1], dumpOf(MatrixEngine::romPatch(208), 8, false));

    // An inactive copy is not what the program holds.
    replies.clear();
    engine().setUserCopy(207, copy, false);
    send(MatrixProtocol::requestPatchMessage(7));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], dumpOf(MatrixEngine::romPatch(207), 7, false));
}

// Bank 11 covers programs 1100 to 1199. The copy at 1142 must turn up as dump 42, with ROM patches
// around it.
TEST_F(EngineSysex, WholeBankRequestSendsOneHundredDumpsInOrder) {
    const Patch copy = rampPatch(9);
    engine().setUserCopy(1142, copy, true);
    send(MatrixProtocol::setBankMessage(11));
    send(request(0, 55)); // the number is ignored
    ASSERT_EQ(replies.size(), 100u);
    for (int nn = 0; nn < 100; ++nn) {
        const Patch expected = nn == 42 ? copy : MatrixEngine::romPatch(1100 + nn);
        EXPECT_EQ(replies[static_cast<std::size_t>(nn)], dumpOf(expected, nn, false)) << nn;
    }
}

TEST_F(EngineSysex, RequestsWithoutAnAnswer) {
    const Bytes silent[] = {
        request(1, 100),
        request(2, 0),
        request(5, 0),
        request(0x7F, 0),
        {0xF0, 0x10, 0x06, 0x04, 0x01, 0xF7}, // too short
    };
    // Checking inside the loop lets a failure name the request type, which is byte 4 of the
    // message.
    for (const Bytes& message : silent) {
        send(message);
        EXPECT_TRUE(replies.empty()) << int{message[4]};
    }
    engine().setSysexOutput(nullptr, nullptr);
    send(request(0, 0)); // nothing to send to: nothing happens
}

TEST_F(EngineSysex, EditBufferRequestSendsTheDumpAndTheExtensionBytes) {
    // Program 123 is number 23 within its bank, and that is the number the edit buffer dump
    // carries below.
    loadProgram(123);
    send(extMessage(100, 1));
    send(MatrixProtocol::parameterEditMessageValue(21, 99)); // cutoff, byte 26
    ASSERT_EQ(engine().editPatch().data[26], 99);

    // One request brings two replies in a fixed order: the dump first, then the extension bytes,
    // which the dump has no room for.
    send(MatrixProtocol::requestEditBufferMessage());
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], dumpOf(engine().editPatch(), 23, true));
    EXPECT_EQ(replies[1], extMessage(100, 1));

    replies.clear();
    send(kExtRequest);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], extMessage(100, 1));
}

TEST_F(EngineSysex, MasterDumpRoundTripsEverySetting) {
    std::vector<std::uint8_t> data(172, 0);
    // Pairs of index and value; bytes that are not listed stay 0 and must come back as 0. Negative
    // settings are in two's complement: 0xFB at 8 is a tune of -5, and 0xF4 at 34 is a coarse tune
    // of -12.
    const std::pair<int, std::uint8_t> settings[] =
        {
            {1, 17},  {2, 2},    {3, 33},         {4, 5},   {5, 44},    {6, 3},
            {7, 21},  {8, 0xFB}, {11, 9},         {12, 0},  {13, 1},    {14, 0},
            {17, 11}, {18, 66},  {19, 12},        {20, 13}, {34, 0xF4}, {164, 7},
            {169, 1}, {170, 1},  {165, 4 | 0x80}, // bank 4, locked: the engine's state, set below
        };
    for (const auto& [index, value] : settings)
        data[static_cast<std::size_t>(index)] = value;
    // Selecting a bank this way also locks it, which is where bit 7 of byte 165 in the reply comes
    // from.
    send(MatrixProtocol::setBankMessage(4));
    send(masterDump(data));

    const MatrixEngine::MasterSettings& m = engine().master();
    EXPECT_EQ(m.vibratoSpeed, 17);
    EXPECT_EQ(m.vibratoAmplitudeModAmount, 21);
    EXPECT_EQ(m.masterTune, -5);
    EXPECT_EQ(m.midiChannel, 9);
    EXPECT_FALSE(m.omni);
    EXPECT_TRUE(m.controllersEnabled);
    EXPECT_FALSE(m.patchChangesEnabled);
    EXPECT_EQ(m.pedal2Controller, 66);
    EXPECT_EQ(m.coarseTune, -12);
    EXPECT_EQ(m.bendRange, 7);
    EXPECT_TRUE(m.unison);
    EXPECT_TRUE(m.volumeInvert);

    send(request(3, 0));
    ASSERT_EQ(replies.size(), 1u);
    // 172 data bytes make 344 nibbles; with five header bytes, the checksum and the end byte that
    // is 351.
    EXPECT_EQ(replies[0].size(), 351u);
    EXPECT_EQ(replies[0], masterDump(data));

    // Unlocked, byte 165 is the bank alone.
    replies.clear();
    // This message releases the bank lock but keeps bank 4, so just bit 7 of byte 165 goes away.
    send({0xF0, 0x10, 0x06, 0x0C, 0xF7});
    send(request(3, 0));
    ASSERT_EQ(replies.size(), 1u);
    data[165] = 4;
    EXPECT_EQ(replies[0], masterDump(data));
}

TEST_F(EngineSysex, MasterDumpIsReadAsFarAsItGoes) {
    std::vector<std::uint8_t> data(172, 0);
    data[1] = 50; // vibrato speed
    data[11] = 5; // channel
    data[12] = 1; // omni
    data[13] = 1; // controllers
    data[14] = 1; // patch changes
    data[17] = 4; // the default controller numbers
    data[18] = 64;
    data[19] = 1;
    data[20] = 2;
    data[34] = 3;   // coarse tune
    data[164] = 30; // more than the hardware's 24 semitones
    const MatrixEngine::MasterSettings before = engine().master();

    // Twenty bytes end at index 19 and are too few: even the settings that are present are left
    // alone. The checksum is right for the shortened data, so length is the one thing wrong.
    send(masterDump({data.begin(), data.begin() + 20}));
    EXPECT_EQ(engine().master().vibratoSpeed, before.vibratoSpeed);
    EXPECT_EQ(engine().master().midiChannel, before.midiChannel);

    // Thirty bytes are enough to be accepted. Speed and channel are taken over, while coarse tune
    // at 34 and bend range at 164 lie beyond the end and keep their values.
    send(masterDump({data.begin(), data.begin() + 30}));
    EXPECT_EQ(engine().master().vibratoSpeed, 50);
    EXPECT_EQ(engine().master().midiChannel, 5);
    EXPECT_EQ(engine().master().coarseTune, before.coarseTune);
    EXPECT_EQ(engine().master().bendRange, before.bendRange);

    send(masterDump(data));
    EXPECT_EQ(engine().master().coarseTune, 3);
    // 30 is limited to 24 rather than refused.
    EXPECT_EQ(engine().master().bendRange, 24);
    EXPECT_TRUE(replies.empty());
}

// The byte field is an index into the patch data, and stored is the raw byte expected there, so
// negative values appear in two's complement.
struct EditCase {
    const char* what;
    Bytes message;
    int byte;
    int stored;
};

// Values travel in seven bits. For a signed parameter bit 6 is the sign, so 0x41 means 65 - 128 =
// -63 and is stored as 0xC1; an unsigned parameter keeps 0x41. Each bus has three bytes from 104 +
// 3 * bus on: source, amount, destination. Bus 3 thus starts at 113 and bus 9 at 131. Sources are
// cut to five bits and destinations to six, so 0x7F becomes 0x1F and 0x3F.
TEST_F(EngineSysex, ParameterAndBusEditsFollowTheSevenBitRule) {
    const EditCase cases[] = {
        {"detune -1", MatrixProtocol::parameterEditMessageValue(12, -1), 19, 0xFF},
        {"detune 63", MatrixProtocol::parameterEditMessageValue(12, 63), 19, 63},
        {"signed amount -63", MatrixProtocol::parameterEditMessageValue(22, 0x41), 90, 0xC1},
        {"unsigned 0x41", MatrixProtocol::parameterEditMessageValue(80, 0x41), 35, 0x41},
        {"bus 3 amount -63", MatrixProtocol::busEditMessageSourceAmountDestination(3, 4, -63, 33),
         114, 0xC1},
        {"bus 3 source", MatrixProtocol::busEditMessageSourceAmountDestination(3, 25, 1, 33), 113,
         25},
        {"bus 9 destination masked",
         MatrixProtocol::busEditMessageSourceAmountDestination(9, 0x7F, 0, 0x7F), 133, 0x3F},
        {"bus 9 source masked",
         MatrixProtocol::busEditMessageSourceAmountDestination(9, 0x7F, 0, 0x7F), 131, 0x1F},
    };
    for (const EditCase& c : cases) {
        const std::uint32_t generation = engine().editGeneration();
        send(c.message);
        EXPECT_EQ(engine().editPatch().data[static_cast<std::size_t>(c.byte)], c.stored) << c.what;
        // A SysEx edit raises the generation, in contrast to setPatchByte, which leaves it
        // unchanged.
        EXPECT_GT(engine().editGeneration(), generation) << c.what;
    }
}

TEST_F(EngineSysex, EditsThatChangeNothing) {
    // The last three entries are variants of a valid edit, value 0x10 for parameter 12, with one
    // byte wrong in each. Accepting any of them would show up in the patch or in the generation.
    const Bytes ignored[] = {
        MatrixProtocol::parameterEditMessageValue(39, 5), // no such parameter
        MatrixProtocol::parameterEditMessageValue(100, 5),
        MatrixProtocol::busEditMessageSourceAmountDestination(10, 1, 1, 1),
        {0xF0, 0x10, 0x06, 0x06, 0x0C, 0xF7},             // too short
        {0xF0, 0x10, 0x06, 0x0B, 0x01, 0x02, 0x03, 0xF7}, // too short
        {0xF0, 0x10, 0x07, 0x06, 0x0C, 0x10, 0xF7},       // another device
        {0xF0, 0x10, 0x06, 0x06, 0x0C, 0x10, 0xF0},       // no end
        {0x90, 0x10, 0x06, 0x06, 0x0C, 0x10, 0xF7},       // no start
    };
    const Patch before = engine().editPatch();
    const std::uint32_t generation = engine().editGeneration();
    for (const Bytes& message : ignored) {
        send(message);
        EXPECT_EQ(engine().editPatch(), before);
        EXPECT_EQ(engine().editGeneration(), generation);
    }
    EXPECT_TRUE(replies.empty());
}

TEST_F(EngineSysex, SinglePatchDumpStoresAndFollowsTheCurrentProgram) {
    loadProgram(205);
    engine().setPatchByte(26, 3); // an overlay byte that the dump must clear
    // The drain turns the queued byte into an edit that would survive later program changes, which
    // the end of the test depends on.
    engine().drainCommands();
    const Patch other = rampPatch(5);
    const Patch current = rampPatch(7);

    // Number 6 in bank 2 is program 206, not the current 205, so the dump is stored without
    // touching the edit buffer.
    send(dumpOf(other, 6, false));
    EXPECT_TRUE(engine().hasUserCopy(206));
    EXPECT_EQ(engine().storedPatch(206), other);
    EXPECT_NE(engine().editPatch(), other);

    const std::uint32_t generation = engine().editGeneration();
    // Number 5 is the current program: the same kind of dump now also replaces the edit buffer and
    // raises the generation.
    send(dumpOf(current, 5, false));
    EXPECT_EQ(engine().storedPatch(205), current);
    EXPECT_EQ(engine().editPatch(), current);
    EXPECT_GT(engine().editGeneration(), generation);
    int changed = -1;
    // Changed programs are reported in the order they were stored, one for each call.
    ASSERT_TRUE(engine().popChangedSlot(changed));
    EXPECT_EQ(changed, 206);
    ASSERT_TRUE(engine().popChangedSlot(changed));
    EXPECT_EQ(changed, 205);

    // The overlay is gone: selecting another program keeps no edited byte.
    engine().selectProgram(300, false);
    engine().drainCommands();
    EXPECT_EQ(engine().editPatch(), MatrixEngine::romPatch(300));
}

TEST_F(EngineSysex, CorruptedOrMisnumberedDumpsChangeNothing) {
    Bytes badSum = dumpOf(rampPatch(1), 4, false);
    // Flips one bit in the first nibble after the five header bytes, so the data no longer fits
    // the checksum.
    badSum[5] ^= 0x01;
    Bytes badNumber = dumpOf(rampPatch(1), 4, false);
    badNumber[4] = 100;
    Bytes longer = dumpOf(rampPatch(1), 4, false);
    longer.insert(longer.end() - 1, 0x00);
    Bytes badEdit = dumpOf(rampPatch(1), 0, true);
    // A patch has 134 bytes, or 268 nibbles, so index 5 + 268 = 273 is the checksum itself.
    badEdit[273] ^= 0x01;
    const Patch before = engine().editPatch();
    for (const Bytes& message : {badSum, badNumber, longer, badEdit}) {
        send(message);
        EXPECT_EQ(engine().slotCount(), 0);
        EXPECT_EQ(engine().editPatch(), before);
    }
}

TEST_F(EngineSysex, EditBufferDumpReplacesTheEditBufferOnly) {
    // Sets both extension bytes to nonzero values first, so that the comparison below can show the
    // dump resetting them.
    send(extMessage(90, 1));
    const Patch patch = rampPatch(11);
    send(dumpOf(patch, 0, true));
    EXPECT_EQ(engine().editPatch(), patch); // extension bytes 0
    EXPECT_EQ(engine().slotCount(), 0);
}

TEST_F(EngineSysex, StoreCopiesTheEditBufferWithItsExtensionBytes) {
    send(extMessage(64, 1));
    send(MatrixProtocol::parameterEditMessageValue(21, 77));
    const Patch edit = engine().editPatch();
    // The message names its own bank, so number 42 in bank 11 is stored as 1142 whatever bank is
    // selected.
    send(MatrixProtocol::storeEditBufferMessageBank(42, 11));
    EXPECT_EQ(engine().storedPatch(1142), edit);
    int changed = -1;
    ASSERT_TRUE(engine().popChangedSlot(changed));
    EXPECT_EQ(changed, 1142);

    // Number 100 and, in the next message, bank 12 are each one past the end. Neither may add a
    // slot to the one already in use.
    send({0xF0, 0x10, 0x06, 0x0E, 100, 1, 0x7F, 0xF7});
    send({0xF0, 0x10, 0x06, 0x0E, 1, 12, 0x7F, 0xF7});
    EXPECT_EQ(engine().slotCount(), 1);
}

struct BankCase {
    const char* what;
    Bytes message;
    int bank;
    bool locked;
};

TEST_F(EngineSysex, BankMessages) {
    // Each case starts from bank 1, locked.
    const BankCase cases[] = {
        {"set bank", MatrixProtocol::setBankMessage(11), 11, true},
        {"set bank 12 ignored", {0xF0, 0x10, 0x06, 0x0A, 12, 0xF7}, 1, true},
        {"five-byte set bank", {0xF0, 0x10, 0x06, 0x0A, 0xF7}, 1, true},
        {"unlock", {0xF0, 0x10, 0x06, 0x0C, 0xF7}, 1, false},
        {"universal real-time", {0xF0, 0x7F, 0x00, 0x02, 0x01, 0, 0, 0, 0, 0, 7, 0xF7}, 7, true},
        {"universal real-time, bank 12",
         {0xF0, 0x7F, 0x00, 0x02, 0x01, 0, 0, 0, 0, 0, 12, 0xF7},
         1,
         true},
        {"universal real-time, 11 bytes",
         {0xF0, 0x7F, 0x00, 0x02, 0x01, 0, 0, 0, 0, 7, 0xF7},
         1,
         true},
        {"universal real-time, other sub-id",
         {0xF0, 0x7F, 0x00, 0x02, 0x02, 0, 0, 0, 0, 0, 7, 0xF7},
         1,
         true},
    };
    for (const BankCase& c : cases) {
        // Restores bank 1 and the lock before each case, so a message that is ignored must leave
        // exactly these two values.
        send(MatrixProtocol::setBankMessage(1));
        send(c.message);
        EXPECT_EQ(engine().bank(), c.bank) << c.what;
        EXPECT_EQ(engine().bankLocked(), c.locked) << c.what;
    }
    EXPECT_TRUE(replies.empty());
}

struct InquiryCase {
    const char* what;
    int channel; // negative: omni on, channel 3
    int device;
    int replyDevice; // -1: no reply
};

// With omni off the engine answers for its own channel and for 0x7F; with omni on it also answers
// for other channels. The reply names the engine's channel, not the device that was asked for.
TEST_F(EngineSysex, DeviceInquiryIsAnsweredForItsChannel) {
    const InquiryCase cases[] = {
        {"omni off, other channel", 0, 5, -1}, {"omni off, own channel", 3, 3, 3},
        {"omni off, all devices", 3, 0x7F, 3}, {"omni on, other channel", -1, 5, 3},
        {"omni on, all devices", -1, 0x7F, 3},
    };
    for (const InquiryCase& c : cases) {
        engine().setMidiChannel(c.channel < 0 ? 3 : c.channel);
        // Turning omni on with -1 keeps the channel set just before, which is why 3 is expected in
        // the omni replies.
        if (c.channel < 0) engine().setMidiChannel(-1);
        engine().drainCommands();
        replies.clear();
        send({0xF0, 0x7E, static_cast<std::uint8_t>(c.device), 0x06, 0x01, 0xF7});
        if (c.replyDevice < 0) {
            EXPECT_TRUE(replies.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(replies.size(), 1u) << c.what;
        // Just the third byte varies between the cases; the rest of the reply is fixed.
        const Bytes expected = {0xF0, 0x7E, static_cast<std::uint8_t>(c.replyDevice),
                                0x06, 0x02, 0x10,
                                0x06, 0x00, 0x02,
                                0x00, 'Q',  '1',
                                '0',  '0',  0xF7};
        EXPECT_EQ(replies[0], expected) << c.what;
    }
    // Not an inquiry: no answer.
    replies.clear();
    send({0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7});
    send({0xF0, 0x7E, 0x7F, 0x06, 0xF7});
    EXPECT_TRUE(replies.empty());
}

TEST_F(EngineSysex, PrivateMessages) {
    send(extMessage(0x7F, 0x7F));
    EXPECT_EQ(engine().editPatch().ext[0], 0x7F);
    EXPECT_EQ(engine().editPatch().ext[1], 0x7F);
    // One byte short: taking the 5 as the first extension byte would overwrite the 0x7F checked
    // next.
    send({0xF0, 0x7D, 'Q', 'K', 0x10, 5, 0xF7}); // too short
    EXPECT_EQ(engine().editPatch().ext[0], 0x7F);

    const Bytes silent[] = {
        {0xF0, 0x7D, 'Q', 'K', 0x01, 0x00, 0x05, 0x01, 0xF7},
        {0xF0, 0x7D, 'Q', 'K', 0x02, 0xF7},
        {0xF0, 0x7D, 'Q', 'L', 0x11, 0xF7},
        {0xF0, 0x7D, 'Q', 'K', 0xF7},
    };
    for (const Bytes& message : silent)
        send(message);
    EXPECT_TRUE(replies.empty());
}

// Multi mode: SysEx edits address the edit part and update its record.
class EngineSysexMulti : public EngineSysex {
protected:
    // Gives the four parts programs 10 to 13 and channels 4 to 7, so a test can tell the parts
    // apart. The multi is pending after loadMulti, and render() has to run before multi mode is
    // on.
    void SetUp() override {
        matrix::Multi multi;
        for (int k = 0; k < 4; ++k) {
            auto& part = multi.parts[static_cast<std::size_t>(k)];
            part.program = static_cast<std::uint16_t>(10 + k);
            part.patch = MatrixEngine::romPatch(10 + k).data;
            part.channel = static_cast<std::int8_t>(k + 4);
        }
        ASSERT_TRUE(engine().loadMulti(multi, 3));
        render();
        ASSERT_TRUE(engine().multiMode());
    }
};

// Sends one of each kind of edit while no edit part is chosen. Both the multi's record and the
// parts' live patches are compared, because an edit could reach one without the other.
TEST_F(EngineSysexMulti, WithoutAnEditPartEditsDoNothing) {
    const matrix::Multi before = engine().multi();
    send(MatrixProtocol::parameterEditMessageValue(21, 5));
    send(MatrixProtocol::busEditMessageSourceAmountDestination(0, 1, 1, 1));
    send(dumpOf(rampPatch(2), 0, true));
    send(extMessage(9, 1));
    EXPECT_EQ(engine().multi(), before);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(engine().part(k).live.data, before.parts[static_cast<std::size_t>(k)].patch);

    // A request still answers, with part 0.
    send(kExtRequest);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], extMessage(0, 0));
}

TEST_F(EngineSysexMulti, EditsReachTheEditPartAndItsRecord) {
    // Takes effect without a render, so the edits that follow already go to part 2.
    engine().setEditPart(2);
    const std::uint32_t generation = engine().multiGeneration();
    send(MatrixProtocol::parameterEditMessageValue(21, 55));
    send(extMessage(70, 1));
    EXPECT_EQ(engine().part(2).live.data[26], 55);
    EXPECT_EQ(engine().part(0).live.data[26], MatrixEngine::romPatch(10).data[26]);
    // The record is read separately from the live patch: an edit has to arrive in both, or saving
    // the multi would lose what is heard.
    const matrix::Multi now = engine().multi();
    EXPECT_EQ(now.parts[2].patch[26], 55);
    EXPECT_EQ(now.parts[2].ext[0], 70);
    EXPECT_GT(engine().multiGeneration(), generation);

    send(MatrixProtocol::requestEditBufferMessage());
    ASSERT_EQ(replies.size(), 2u);
    // Part 2 plays program 12, so the dump is numbered 12 and holds that part's live bytes.
    EXPECT_EQ(replies[0], dumpOf(engine().part(2).live, 12, true));
    EXPECT_EQ(replies[1], extMessage(70, 1));
}

// In single mode a dump for the current program also replaces the edit buffer. With a multi loaded
// it goes to the store alone, and part 0 keeps its live patch.
TEST_F(EngineSysexMulti, SinglePatchDumpOnlyStores) {
    const Patch patch = rampPatch(4);
    const Patch before = engine().part(0).live;
    send(dumpOf(patch, 0, false)); // program 0 is the current program
    EXPECT_EQ(engine().storedPatch(0), patch);
    EXPECT_EQ(engine().part(0).live, before);
}

TEST_F(EngineSysexMulti, DeviceInquiryAnswersForThePartsChannels) {
    // The parts listen on channels 4 to 7. Device 5 matches one of them, 0x15 is answered as 5,
    // its low four bits, 0x7F is answered as 0, and 2 belongs to no part and gets no reply.
    const std::pair<int, int> cases[] = {{5, 5}, {0x15, 5}, {0x7F, 0}, {2, -1}};
    for (const auto& [device, replyDevice] : cases) {
        replies.clear();
        send({0xF0, 0x7E, static_cast<std::uint8_t>(device), 0x06, 0x01, 0xF7});
        if (replyDevice < 0) {
            EXPECT_TRUE(replies.empty()) << device;
            continue;
        }
        ASSERT_EQ(replies.size(), 1u) << device;
        EXPECT_EQ(replies[0][2], replyDevice) << device;
    }
}

} // namespace
