// SysEx as a Matrix-1000 answers it: patch and master dumps in both directions,
// parameter and bus edits, bank set, lock and unlock, store; the universal
// device inquiry and bank message; and the emulation's private extension
// messages, which carry the two extension bytes a hardware dump has no room
// for.
#include "MatrixEngine.h"
#include "MatrixProtocol.h"
#include "SysexNibbles.h"

#include <algorithm>

namespace matrix {

namespace {

// Takes complete SysEx messages, applies them to the engine and answers when sysexOutput_ is set.
// handleSysex checks the frame and sorts by the manufacturer byte: private messages go to
// handlePrivateSysex, universal ones are dealt with in place, and hardware ones branch on the
// opcode. Edits write the live patch of the part that sysexEditPart names and then pass through
// publishEdit. Dumps, the extension message and the inquiry reply are put together in the one
// scratch_ buffer, so an answer overwrites the one before it.
constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
// MIDI data bytes have seven bits; the top bit marks a status byte such as F0 or F7.
constexpr std::uint8_t kDataMask = 0x7F;

// Hardware messages: F0 10 06 opcode data... F7.
constexpr std::uint8_t kManufacturer = 0x10;
constexpr std::uint8_t kDevice = 0x06;
constexpr int kOpcodeAt = 3;
constexpr std::uint8_t kOpSinglePatch = 0x01;
constexpr std::uint8_t kOpMaster = 0x03;
constexpr std::uint8_t kOpRequest = 0x04;
constexpr std::uint8_t kOpParameterEdit = 0x06;
constexpr std::uint8_t kOpSetBank = 0x0A;
constexpr std::uint8_t kOpBusEdit = 0x0B;
constexpr std::uint8_t kOpUnlock = 0x0C;
constexpr std::uint8_t kOpEditBuffer = 0x0D;
constexpr std::uint8_t kOpStore = 0x0E;

// Request types (byte 4 of opcode 0x04).
constexpr int kRequestBank = 0;
constexpr int kRequestPatch = 1;
constexpr int kRequestMaster = 3;
constexpr int kRequestEditBuffer = 4;

// A program number is bank * 100 + number, so bank 11 with patch 99 is program 1199.
constexpr int kPatchesPerBank = 100;
constexpr int kBankCount = 12;

// Patch dump (opcodes 0x01 and 0x0D), 275 bytes: 4 number, 5 + 2i low nibble
// and 6 + 2i high nibble of patch byte i, 273 checksum, 274 F7.
constexpr int kDumpNumberAt = 4;
constexpr int kDumpNibblesAt = 5;
constexpr int kDumpChecksumAt = kDumpNibblesAt + 2 * Patch::kSize; // 273
constexpr int kDumpLength = kDumpChecksumAt + 2;                   // 275

// Master dump, 351 bytes: F0 10 06 03 03, 344 nibbles of 172 bytes, checksum,
// F7.
constexpr int kMasterSize = 172;
constexpr std::uint8_t kMasterType = 0x03;
constexpr int kMasterNibblesAt = 5;
constexpr int kMasterLength = kMasterNibblesAt + 2 * kMasterSize + 2; // 351
// sendMasterDump writes straight into scratch_ with no length check of its own, so the size is
// checked here.
static_assert(kMasterLength <= MatrixEngine::kScratchSize);

// Master bytes the emulation writes and reads.
enum MasterByte : int {
    kVibratoSpeed = 1,
    kVibratoSpeedModSource = 2,
    kVibratoSpeedModAmount = 3,
    kVibratoWaveform = 4,
    kVibratoAmplitude = 5,
    kVibratoAmplitudeModSource = 6,
    kVibratoAmplitudeModAmount = 7,
    kMasterTune = 8,
    kMidiChannel = 11,
    kOmni = 12,
    kControllersEnabled = 13,
    kPatchChangesEnabled = 14,
    kPedal1Controller = 17,
    kPedal2Controller = 18,
    kLever2Controller = 19,
    kLever3Controller = 20,
    // From this byte on a received dump may end early, so these fields are read only if the
    // message reaches them.
    kCoarseTune = 34,
    kBendRange = 164,
    // Written into a master dump but not read back: receiving one leaves the bank and its lock as
    // they are.
    kBankAndLock = 165,
    kUnison = 169,
    kVolumeInvert = 170,
};
// Bank numbers stop at 11, so the top bit of the shared byte is free for the lock.
constexpr std::uint8_t kBankLockedFlag = 0x80;
constexpr int kMaxBendRange = 24; // semitones, as the hardware allows

// Private extension messages: F0 7D 'Q' 'K' command data... F7.
constexpr std::uint8_t kPrivateManufacturer = 0x7D;
constexpr std::uint8_t kPrivateId1 = 'Q';
constexpr std::uint8_t kPrivateId2 = 'K';
constexpr int kPrivateCommandAt = 4;
constexpr std::uint8_t kPrivateExtValues = 0x10;
constexpr std::uint8_t kPrivateExtRequest = 0x11;
// Start, manufacturer, two id bytes, command, two values and F7 make eight.
constexpr int kPrivateExtLength = 8;

// Universal messages.
constexpr std::uint8_t kUniversalNonRealTime = 0x7E;
constexpr std::uint8_t kUniversalRealTime = 0x7F;
// The same value as the real-time id, but found in byte 2, where it addresses every device.
constexpr std::uint8_t kAllDevices = 0x7F;
constexpr int kUniversalBankAt = 10;
// The bank is byte 10, so the closing F7 can stand at byte 11 at the earliest.
constexpr int kUniversalBankMinLength = 12;
// F0 7E device 06 02, manufacturer 10, family 06 00, member 02 00, revision
// "Q100", F7.
constexpr std::uint8_t kInquiryReply[] = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x10, 0x06, 0x00,
                                          0x02, 0x00, 'Q',  '1',  '0',  '0',  0xF7};
constexpr int kInquiryReplyDeviceAt = 2;

// The 134 bytes of a 275-byte patch dump whose checksum matches; false
// otherwise.
bool decodePatchDump(const std::uint8_t* message, int length,
                     std::array<std::uint8_t, Patch::kSize>& out) {
    // The exact length is checked first, as the loop reads up to the checksum without further
    // tests.
    if (length != kDumpLength) return false;
    for (int i = 0; i < Patch::kSize; ++i)
        out[static_cast<std::size_t>(i)] =
            sysex::readNibblePair(message + kDumpNibblesAt, static_cast<std::size_t>(i));
    // The sum is taken over the decoded bytes, not the nibbles. out is already filled when this
    // fails, so callers must drop it on false.
    return sysex::dumpChecksum(out.data(), Patch::kSize) == (message[kDumpChecksumAt] & kDataMask);
}

int signedByte(std::uint8_t b) {
    // A byte above 127 turns negative: 0xF6, which is 246, becomes -10. sendMasterDump does the
    // reverse with its mask.
    return static_cast<std::int8_t>(b);
}

} // namespace

// ---------------------------------------------------------------------------
// Receiving

void MatrixEngine::handleSysex(const std::uint8_t* bytes, int length) noexcept {
    // Five bytes are the least that let the code below read the opcode in byte 3 without meeting
    // F7 there.
    if (bytes == nullptr || length < 5 || bytes[0] != kSysexStart || bytes[length - 1] != kSysexEnd)
        return;
    const std::uint8_t manufacturer = bytes[1];

    if (manufacturer == kPrivateManufacturer) {
        handlePrivateSysex(bytes, length);
        return;
    }

    if (manufacturer == kUniversalNonRealTime) {
        if (length < 6 || bytes[3] != 0x06 || bytes[4] != 0x01) return;
        const int device = bytes[2];
        const int channel = master_.midiChannel;
        // The reply carries the engine's own channel, except in multi mode when a part's channel
        // was asked for; then it repeats that one.
        int replyDevice = channel;
        bool answer = false;
        if (multiMode()) {
            // partsOnChannel gives a bit mask of parts, so anything but zero means that at least
            // one part listens there.
            answer = device == kAllDevices || partsOnChannel(device & 0x0F) != 0;
            if (device != kAllDevices) replyDevice = device & 0x0F;
        } else {
            answer = device == kAllDevices || master_.omni || device == channel;
        }
        if (!answer || sysexOutput_ == nullptr) return;
        // The reply is a constant, so the device byte is set in a copy.
        std::copy(std::begin(kInquiryReply), std::end(kInquiryReply), scratch_.begin());
        scratch_[kInquiryReplyDeviceAt] = static_cast<std::uint8_t>(replyDevice & 0x0F);
        sendSysex(scratch_.data(), static_cast<int>(std::size(kInquiryReply)));
        return;
    }

    if (manufacturer == kUniversalRealTime) {
        if (length < kUniversalBankMinLength || bytes[3] != 0x02 || bytes[4] != 0x01) return;
        // The lock is left as it is.
        if (bytes[kUniversalBankAt] < kBankCount) bank_ = bytes[kUniversalBankAt];
        return;
    }

    if (manufacturer != kManufacturer || bytes[2] != kDevice) return;

    // Read once for the whole message, because another thread may change the edit part at any
    // time. It is -1 when multi mode has none, and the edit opcodes then do nothing.
    const int editPart = sysexEditPart();
    switch (bytes[kOpcodeAt]) {
    case kOpSinglePatch: {
        std::array<std::uint8_t, Patch::kSize> data{};
        const int number = bytes[kDumpNumberAt];
        if (number >= kPatchesPerBank || !decodePatchDump(bytes, length, data)) return;
        // The dump carries only a number within the bank; the current bank supplies the rest, so
        // number 42 in bank 3 is program 342.
        const int program = bank_ * kPatchesPerBank + number;
        Patch patch;
        patch.data = data;
        // A full pool only loses the store; the edit buffer still follows.
        const int slot = userCopyNow(program, true);
        if (slot >= 0) {
            pool_[static_cast<std::size_t>(slot)] = patch;
            slotActive_[static_cast<std::size_t>(slot)] = 1;
            notifyChanged(program);
        }
        // Only patch mode follows the store. In multi mode the parts keep their live patches, even
        // one that was loaded from this program.
        if (!multiMode() && program == currentProgram()) {
            editPatchRt() = patch;
            bumpEditGeneration();
            clearOverlay();
        }
        return;
    }
    case kOpMaster: {
        if (length < 7) return;
        // The seven bytes are the five before the nibbles, the checksum and F7; a full dump gives
        // (351 - 7) / 2 = 172.
        const int count = std::min((length - 7) / 2, kMasterSize);
        // The bytes up to lever 3 are set without a test below, so at least 21 are needed, which
        // means a message of 49 bytes.
        if (count <= kLever3Controller) return;
        std::array<std::uint8_t, kMasterSize> m{};
        for (int k = 0; k < count; ++k)
            m[static_cast<std::size_t>(k)] =
                sysex::readNibblePair(bytes + kMasterNibblesAt, static_cast<std::size_t>(k));
        master_.vibratoSpeed = m[kVibratoSpeed] & 0x3F;
        master_.vibratoSpeedModSource = m[kVibratoSpeedModSource] & 0x03;
        master_.vibratoSpeedModAmount = m[kVibratoSpeedModAmount] & 0x3F;
        master_.vibratoWaveform = m[kVibratoWaveform] & 0x07;
        master_.vibratoAmplitude = m[kVibratoAmplitude] & 0x3F;
        master_.vibratoAmplitudeModSource = m[kVibratoAmplitudeModSource] & 0x03;
        master_.vibratoAmplitudeModAmount = m[kVibratoAmplitudeModAmount] & 0x3F;
        master_.masterTune = signedByte(m[kMasterTune]);
        master_.midiChannel = m[kMidiChannel] & 0x0F;
        master_.omni = (m[kOmni] & 1) != 0;
        master_.controllersEnabled = (m[kControllersEnabled] & 1) != 0;
        master_.patchChangesEnabled = (m[kPatchChangesEnabled] & 1) != 0;
        master_.pedal1Controller = m[kPedal1Controller] & kDataMask;
        master_.pedal2Controller = m[kPedal2Controller] & kDataMask;
        master_.lever2Controller = m[kLever2Controller] & kDataMask;
        master_.lever3Controller = m[kLever3Controller] & kDataMask;
        // Fields past the end of a short dump keep their present values instead of becoming zero.
        if (count > kCoarseTune) master_.coarseTune = signedByte(m[kCoarseTune]);
        if (count > kBendRange) master_.bendRange = std::min<int>(m[kBendRange], kMaxBendRange);
        if (count > kUnison) master_.unison = (m[kUnison] & 1) != 0;
        if (count > kVolumeInvert) master_.volumeInvert = (m[kVolumeInvert] & 1) != 0;
        return;
    }
    case kOpRequest:
        if (length >= 7) requestDump(bytes[4], bytes[5]);
        return;
    case kOpParameterEdit: {
        // The limit of 100 keeps the parameter number within the table lookup that follows.
        if (length < 7 || editPart < 0 || bytes[4] >= 100) return;
        const int byte = kParameterByte[bytes[4]];
        // A negative entry marks a parameter number with no patch byte behind it.
        if (byte < 0) return;
        writePatchWireByte(parts_[static_cast<std::size_t>(editPart)].live.data.data(), byte,
                           bytes[5]);
        publishEdit(editPart);
        return;
    }
    case kOpSetBank:
        if (length < 6 || bytes[4] >= kBankCount) return;
        bank_ = bytes[4];
        // Unlike the universal bank message, this one also sets the lock; only the unlock opcode
        // clears it here.
        bankLocked_ = true;
        return;
    case kOpBusEdit: {
        // Bus, source, amount and destination fill bytes 4 to 7, and F7 is byte 8, hence nine.
        if (length < 9 || editPart < 0 || bytes[4] >= kBusCount) return;
        std::uint8_t* data = parts_[static_cast<std::size_t>(editPart)].live.data.data();
        // A bus takes three bytes in a row, so bus 2 starts six bytes after the first.
        const int source = kBusFirstByte + 3 * bytes[4];
        // Masked, not limited: the hardware keeps what it is sent.
        data[source] = bytes[5] & 0x1F;
        writePatchWireByte(data, source + 1, bytes[6]);
        data[source + 2] = bytes[7] & 0x3F;
        publishEdit(editPart);
        return;
    }
    case kOpUnlock:
        bankLocked_ = false;
        return;
    case kOpEditBuffer: {
        std::array<std::uint8_t, Patch::kSize> data{};
        if (editPart < 0 || !decodePatchDump(bytes, length, data)) return;
        Patch& live = parts_[static_cast<std::size_t>(editPart)].live;
        live.data = data;
        // The dump has no room for the extension bytes, so old ones must not stay on a new patch.
        // A sender that wants them has to send the private message after the dump, which is the
        // order requestDump uses.
        live.ext = {};
        if (!multiMode()) clearOverlay();
        publishEdit(editPart);
        return;
    }
    case kOpStore: {
        if (length < 7 || bytes[4] >= kPatchesPerBank || bytes[5] >= kBankCount) return;
        // The patch number comes before the bank in this message: bytes 7 and 2 mean program 207.
        const int program = bytes[5] * kPatchesPerBank + bytes[4];
        // Without an edit part in multi mode the store takes part 0, as a request
        // of the edit buffer does.
        const Patch& live = parts_[static_cast<std::size_t>(std::max(editPart, 0))].live;
        const int slot = userCopyNow(program, true);
        // With no slot there is nothing to store, and the edit buffer is the source here, so it
        // needs no change.
        if (slot < 0) return;
        // Copies the whole patch, so the extension bytes are stored with it, unlike a patch that
        // arrives as a dump.
        pool_[static_cast<std::size_t>(slot)] = live;
        slotActive_[static_cast<std::size_t>(slot)] = 1;
        notifyChanged(program);
        return;
    }
    default:
        return;
    }
}

void MatrixEngine::handlePrivateSysex(const std::uint8_t* bytes, int length) noexcept {
    // Six bytes leave room for the command and F7; the values message checks its own greater
    // length.
    if (bytes == nullptr || length < 6 || bytes[1] != kPrivateManufacturer ||
        bytes[2] != kPrivateId1 || bytes[3] != kPrivateId2)
        return;
    switch (bytes[kPrivateCommandAt]) {
    case kPrivateExtRequest:
        sendPatchExt();
        return;
    case kPrivateExtValues: {
        const int part = sysexEditPart();
        // Setting the values needs a real edit part, while a request for them falls back to part
        // 0.
        if (length < kPrivateExtLength || part < 0) return;
        Patch& live = parts_[static_cast<std::size_t>(part)].live;
        live.ext[0] = bytes[5] & kDataMask;
        live.ext[1] = bytes[6] & kDataMask;
        publishEdit(part);
        return;
    }
    default:
        return;
    }
}

// Gives part 0 in patch mode whatever the editor has chosen. In multi mode -1 means no edit part:
// code that writes must stop there, and code that answers uses part 0.
int MatrixEngine::sysexEditPart() const noexcept {
    if (!multiMode()) return 0;
    const int part = editPart();
    return part >= 0 && part < kPartCount ? part : -1;
}

// To be called after each change to a live patch. multi() reads the part records and not the live
// patches, so in multi mode the edit has to be carried over to the record as well.
void MatrixEngine::publishEdit(int part) noexcept {
    bumpEditGeneration();
    if (multiMode()) copyLivePatchToRecord(part);
}

// ---------------------------------------------------------------------------
// Answering

void MatrixEngine::requestDump(int type, int number) noexcept {
    if (sysexOutput_ == nullptr) return;
    switch (type) {
    case kRequestBank:
        // Sends one hundred separate dumps, numbered 0 to 99 within the current bank, and reuses
        // scratch_ for each.
        for (int nn = 0; nn < kPatchesPerBank; ++nn)
            sendPatchDump(patchAt(bank_ * kPatchesPerBank + nn), nn, kOpSinglePatch);
        return;
    case kRequestPatch:
        if (number < 0 || number >= kPatchesPerBank) return;
        sendPatchDump(patchAt(bank_ * kPatchesPerBank + number), number, kOpSinglePatch);
        return;
    case kRequestMaster:
        sendMasterDump();
        return;
    case kRequestEditBuffer: {
        // Turns the -1 of a missing edit part into part 0.
        const int part = std::max(sysexEditPart(), 0);
        const int program =
            multiMode() ? parts_[static_cast<std::size_t>(part)].program : currentProgram();
        // The dump has one byte for the number, so only the place within the bank is sent: program
        // 342 goes out as 42.
        sendPatchDump(parts_[static_cast<std::size_t>(part)].live, program % kPatchesPerBank,
                      kOpEditBuffer);
        // Follows the dump, because receiving an edit buffer clears the extension bytes; in the
        // other order they would be lost.
        sendPatchExt();
        return;
    }
    default:
        return; // type 2 has no answer; 5 and above do not exist
    }
}

void MatrixEngine::sendPatchDump(const Patch& patch, int number, int opcode) noexcept {
    if (sysexOutput_ == nullptr) return;
    const int length = buildPatchDump(patch.data.data(), scratch_.data(), number, opcode);
    sendSysex(scratch_.data(), length);
}

void MatrixEngine::sendPatchExt() noexcept {
    if (sysexOutput_ == nullptr) return;
    // The same choice of part as for the edit buffer dump, so the two messages describe one patch.
    const Patch& live = parts_[static_cast<std::size_t>(std::max(sysexEditPart(), 0))].live;
    const std::uint8_t message[kPrivateExtLength] = {
        kSysexStart,
        kPrivateManufacturer,
        kPrivateId1,
        kPrivateId2,
        kPrivateExtValues,
        static_cast<std::uint8_t>(live.ext[0] & kDataMask),
        static_cast<std::uint8_t>(live.ext[1] & kDataMask),
        kSysexEnd};
    std::copy(std::begin(message), std::end(message), scratch_.begin());
    sendSysex(scratch_.data(), kPrivateExtLength);
}

void MatrixEngine::sendMasterDump() noexcept {
    if (sysexOutput_ == nullptr) return;
    // Starts at zero, so bytes that the engine has no setting for go out as 0.
    std::array<std::uint8_t, kMasterSize> m{};
    auto put = [&m](int index, int value) {
        // The mask keeps the low eight bits of a negative setting: a tune of -10 becomes 0xF6,
        // which signedByte reads back as -10.
        m[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value & 0xFF);
    };
    put(kVibratoSpeed, master_.vibratoSpeed);
    put(kVibratoSpeedModSource, master_.vibratoSpeedModSource);
    put(kVibratoSpeedModAmount, master_.vibratoSpeedModAmount);
    put(kVibratoWaveform, master_.vibratoWaveform);
    put(kVibratoAmplitude, master_.vibratoAmplitude);
    put(kVibratoAmplitudeModSource, master_.vibratoAmplitudeModSource);
    put(kVibratoAmplitudeModAmount, master_.vibratoAmplitudeModAmount);
    put(kMasterTune, master_.masterTune);
    put(kMidiChannel, master_.midiChannel);
    put(kOmni, master_.omni ? 1 : 0);
    put(kControllersEnabled, master_.controllersEnabled ? 1 : 0);
    put(kPatchChangesEnabled, master_.patchChangesEnabled ? 1 : 0);
    put(kPedal1Controller, master_.pedal1Controller);
    put(kPedal2Controller, master_.pedal2Controller);
    put(kLever2Controller, master_.lever2Controller);
    put(kLever3Controller, master_.lever3Controller);
    put(kCoarseTune, master_.coarseTune);
    put(kBendRange, master_.bendRange);
    // Bank 5 with the lock on gives 0x85.
    put(kBankAndLock, bank_ | (bankLocked_ ? kBankLockedFlag : 0));
    put(kUnison, master_.unison ? 1 : 0);
    put(kVolumeInvert, master_.volumeInvert ? 1 : 0);

    std::uint8_t* out = scratch_.data();
    out[0] = kSysexStart;
    out[1] = kManufacturer;
    out[2] = kDevice;
    out[kOpcodeAt] = kOpMaster;
    out[4] = kMasterType;
    sysex::writeNibbles(m.data(), kMasterSize, out + kMasterNibblesAt);
    // Summed over the 172 bytes before they are split into nibbles, as in the check of a patch
    // dump.
    out[kMasterLength - 2] = sysex::dumpChecksum(m.data(), kMasterSize);
    out[kMasterLength - 1] = kSysexEnd;
    sendSysex(out, kMasterLength);
}

} // namespace matrix
