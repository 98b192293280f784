// MIDI channel messages: routing to parts, the controller map, NRPN and RPN
// data entry, program change with bank select and bank lock, and the sound-off
// commands. Notes and voice allocation are in MatrixEngineNotes.cpp.
#include "MatrixEngine.h"

#include <algorithm>

namespace matrix {

namespace {

constexpr int kResonanceByte = 27;
constexpr int kCutoffByte = 26;
// This and the next constant are NRPN parameter numbers, compared with the selected number in
// handleDataEntry. The two above are byte indexes into the live patch.
constexpr int kCutoffParameter = 21;
constexpr int kDetuneParameter = 12;

bool isDataByte(std::uint8_t b) {
    return (b & 0x80) == 0;
}

} // namespace

void MatrixEngine::handleMidi(const std::uint8_t* bytes, int length) noexcept {
    // Each call must carry a complete message with its own status byte; running status is not
    // reconstructed, so bytes that start with data are dropped.
    if (bytes == nullptr || length <= 0 || (bytes[0] & 0x80) == 0) return;
    const int status = bytes[0];
    // Of the system messages only 0xFF (reset) has an effect. Returning here also keeps the low
    // nibble of the others from being read as a channel.
    if (status >= 0xF0) {
        if (status == 0xFF) reset();
        return;
    }
    // A data byte with bit 7 set is no data byte: the message is malformed and
    // must not index the note or controller tables.
    if ((length > 1 && !isDataByte(bytes[1])) || (length > 2 && !isDataByte(bytes[2]))) return;
    const int data1 = length > 1 ? bytes[1] : 0;
    const int data2 = length > 2 ? bytes[2] : 0;
    const int channel = status & 0x0F;
    if (multiMode()) {
        // Each part set to this channel gets the message, so parts sharing a channel play layered.
        // The master channel and omni switch count only outside multi mode, where part 0 is the
        // sole receiver.
        for (int p = 0; p < kPartCount; ++p)
            if (parts_[static_cast<std::size_t>(p)].record.channel == channel)
                channelMessage(p, status, data1, data2);
        return;
    }
    if (master_.omni || channel == master_.midiChannel) channelMessage(0, status, data1, data2);
}

void MatrixEngine::channelMessage(int part, int status, int data1, int data2) noexcept {
    Part& p = parts_[static_cast<std::size_t>(part)];
    switch (status & 0xF0) {
    case 0x80:
        noteOff(part, data1, data2);
        break;
    case 0x90:
        if (data2 == 0) {
            // A note-on with velocity 0 is a note-off by MIDI convention. It carries no release
            // velocity, so the middle value 64 stands in.
            noteOff(part, data1, 64);
        } else {
            noteOn(part, data1, data2);
        }
        break;
    case 0xA0:
        // Key pressure never lowers the part's pressure.
        p.pressure = std::max(p.pressure, data2);
        break;
    case 0xB0:
        controlChange(part, data1, data2);
        break;
    case 0xC0:
        programChange(part, data1);
        break;
    case 0xD0:
        p.pressure = data1;
        break;
    case 0xE0:
        // Low seven bits come first: data 0 and 64 give 0 + 128 * 64 = 8192, the centre position.
        p.bend = data1 + 128 * data2;
        break;
    default:
        break;
    }
}

void MatrixEngine::allNotesOff() noexcept {
    for (auto& p : parts_) {
        p.held.fill(0);
        p.heldCount = 0;
    }
    for (auto& v : voices_)
        if (v.keyHeld) v.noteOff(64);
}

// Clears the key tables through allNotesOff before silencing the voices, so no part still counts a
// key as held for a voice that was cut off.
void MatrixEngine::allSoundOff() noexcept {
    allNotesOff();
    for (auto& v : voices_)
        v.allSoundOff();
}

void MatrixEngine::partSoundOff(int part) noexcept {
    if (part < 0 || part >= kPartCount) return;
    Part& p = parts_[static_cast<std::size_t>(part)];
    p.held.fill(0);
    p.heldCount = 0;
    for (int i = 0; i < kVoiceCount; ++i)
        if (voicePart_[static_cast<std::size_t>(i)] == part)
            voices_[static_cast<std::size_t>(i)].allSoundOff();
}

// Call after a MIDI edit of the live patch. The new generation number tells other threads that the
// patch changed; in multi mode the part's record is brought up to date as well, so multi() returns
// the edit.
void MatrixEngine::editedByMidi(int part) noexcept {
    bumpEditGeneration();
    if (multiMode() && part >= 0 && part < kPartCount) {
        copyLivePatchToRecord(part);
    }
}

void MatrixEngine::copyLivePatchToRecord(int part) noexcept {
    const Part& p = parts_[static_cast<std::size_t>(part)];
    // Works on a copy so that channel, send and the other fields survive, then publishes it whole
    // through writeRecordRt.
    MultiPart record = p.record;
    record.patch = p.live.data;
    record.ext = p.live.ext;
    writeRecordRt(part, record);
}

// ---------------------------------------------------------------------------
// Controllers

void MatrixEngine::controlChange(int part, int controller, int value) noexcept {
    // Controllers from 120 up are channel mode messages and still work when controllers are
    // disabled, so notes can be silenced in that state.
    if (controller < 120 && !master_.controllersEnabled) return;
    Part& p = parts_[static_cast<std::size_t>(part)];
    const int v = value;

    // These assignments are tested independently and ahead of the switch: one controller number
    // can drive several of them and still reach its fixed function below.
    if (controller == master_.lever2Controller) p.lever2 = v;
    if (controller == master_.lever3Controller) p.lever3 = v;
    if (controller == master_.pedal1Controller) p.pedal1 = v >= 64 ? 255 : 0;
    if (controller == master_.pedal2Controller) {
        // Pedal 2 is the sustain and trigger pedal.
        p.pedal2 = v >= 64 ? 255 : 0;
        if (v >= 64) {
            p.sustain = true;
            for (int i = 0; i < kVoiceCount; ++i) {
                Voice& voice = voices_[static_cast<std::size_t>(i)];
                if (voicePart_[static_cast<std::size_t>(i)] == part && voice.keyHeld)
                    voice.externalTrigger();
            }
        } else {
            releaseSustained(part);
        }
    }

    const bool multi = multiMode();
    // Without an edit part in multi mode the target is -1, which matches no part, so NRPN edits
    // are then ignored.
    const int editTarget = multi ? editPart() : 0;
    const bool isEditPart = part == editTarget;
    switch (controller) {
    case 0:
        p.bankSelect = (v <= 11 || v == 99) ? v : -1;
        break;
    case 6:
        // RPNs set engine-wide tuning and bend range, so data entry for them is accepted from any
        // part; NRPNs change a patch and need the edit part.
        if (isEditPart || p.rpnSelected) handleDataEntry(part, v);
        break;
    case 7:
        // With pedal 1 assigned to controller 7, the message acts as the pedal only and leaves the
        // volume alone.
        if (master_.pedal1Controller == 7) break;
        p.volumeController = v;
        if (multi) updatePartMix(part);
        break;
    case 10:
        if (!multi) break;
        p.panController = v;
        updatePartMix(part);
        break;
    case 31:
        p.bankByProgramChange = v >= 64;
        break;
    case 71:
        // Halving maps the controller's 0..127 onto 0..63.
        p.live.data[kResonanceByte] = static_cast<std::uint8_t>(v / 2);
        bumpEditGeneration();
        break;
    case 74:
        p.live.data[kCutoffByte] = static_cast<std::uint8_t>(v);
        bumpEditGeneration();
        break;
    case 91:
        p.sendController = v;
        if (!multi) {
            MultiPart record = p.record;
            record.send = static_cast<std::uint8_t>(v);
            writeRecordRt(part, record);
        }
        break;
    case 94:
        p.detuneDepth = v;
        break;
    case 96:
    case 97: {
        if (p.rpnSelected || !isEditPart || p.nrpn < 0 || p.nrpn > 99) break;
        const int byte = kParameterByte[p.nrpn];
        if (byte < 0) break;
        auto& b = p.live.data[static_cast<std::size_t>(byte)];
        b = static_cast<std::uint8_t>(controller == 96 ? b + 1 : b - 1);
        editedByMidi(part);
        break;
    }
    case 98:
        // Replaces the low seven bits and keeps the high ones. The max turns the "none" value -1
        // into 0, whose bits would otherwise all be set. Controller 99 with 0, then 98 with 21,
        // selects parameter 21.
        p.nrpn = (std::max(p.nrpn, 0) & 0x3F80) | v;
        p.rpnSelected = false;
        break;
    case 99:
        p.nrpn = (std::max(p.nrpn, 0) & 0x7F) | (v << 7);
        p.rpnSelected = false;
        break;
    case 100:
        p.rpn = (std::max(p.rpn, 0) & 0x3F80) | v;
        p.rpnSelected = true;
        break;
    case 101:
        p.rpn = (std::max(p.rpn, 0) & 0x7F) | (v << 7);
        p.rpnSelected = true;
        break;
    case 120:
        partSoundOff(part);
        break;
    case 121:
        p.bend = 8192;
        p.lever2 = p.lever3 = 0;
        p.pedal1 = p.pedal2 = 0;
        p.pressure = 0;
        // Sustained notes are released as a pedal-up would, so none is left
        // hanging once sustain is off.
        releaseSustained(part);
        break;
    case 123:
        p.held.fill(0);
        p.heldCount = 0;
        for (int i = 0; i < kVoiceCount; ++i) {
            Voice& voice = voices_[static_cast<std::size_t>(i)];
            if (voicePart_[static_cast<std::size_t>(i)] == part && voice.keyHeld) voice.noteOff(64);
        }
        break;
    case 124:
        if (!multi) master_.omni = false;
        break;
    case 125:
        if (!multi) master_.omni = true;
        break;
    default:
        break;
    }
}

void MatrixEngine::handleDataEntry(int part, int value) noexcept {
    Part& p = parts_[static_cast<std::size_t>(part)];
    if (p.rpnSelected) {
        // Centred on 64: 64 gives 0 and 127 gives 63, while 0 would give -64 and is held at -63.
        const int e = std::clamp(value - 64, -63, 63);
        switch (p.rpn) {
        case 0:
            master_.bendRange = std::clamp(value, 0, 24);
            break;
        case 1:
            fineTune_ = e;
            break;
        case 2:
            master_.coarseTune = e;
            break;
        default:
            break;
        }
        return;
    }
    if (p.nrpn < 0 || p.nrpn > 99) return;
    const int byte = kParameterByte[p.nrpn];
    if (byte < 0) return;
    int stored;
    if (p.nrpn == kCutoffParameter) {
        stored = value;
    } else if (p.nrpn == kDetuneParameter ||
               (byte >= kSignedAmountsFirst && byte <= kSignedAmountsLast)) {
        // Signed amounts are stored as two's complement bytes: 64 becomes 0, and 60 becomes -4,
        // stored as 252.
        stored = value - 64;
    } else {
        // Unsigned parameters use the upper half of the controller range: 100 stores 36, and
        // anything below 64 stores 0.
        stored = value >= 64 ? value - 64 : 0;
    }
    // Not limited to the catalogue range: the hardware stores what it is sent.
    p.live.data[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(stored);
    editedByMidi(part);
}

// ---------------------------------------------------------------------------
// Program change

void MatrixEngine::programChange(int part, int program) noexcept {
    if (!master_.patchChangesEnabled) return;
    Part& p = parts_[static_cast<std::size_t>(part)];
    // Bank 99 makes the part ignore exactly one program change, then clears itself.
    if (p.bankSelect == 99) {
        p.bankSelect = -1;
        return;
    }
    if (multiMode()) {
        // Without a pending bank select the part stays in its current hundred: at program 342,
        // program change 25 loads 325.
        const int bank = p.bankSelect >= 0 ? p.bankSelect : p.program / 100;
        p.bankSelect = -1;
        loadPartProgram(part, bank * 100 + program % 100);
        // The edit overlay is part 0's (the edit buffer): another part's
        // program leaves it alone.
        if (part == 0) clearOverlay();
        return;
    }
    // Here the program number picks a bank instead of a sound. The request by controller 31 is
    // used up by one message, while lever 2 keeps this mode for as long as it is at 64 or above.
    // Numbers above 11 are consumed without effect.
    if (p.bankByProgramChange || p.lever2 >= 64) {
        p.bankByProgramChange = false;
        if (program <= 11) {
            bank_ = program;
            bankLocked_ = true;
        }
        return;
    }
    if (p.bankSelect >= 0) {
        loadProgramIntoEdit(p.bankSelect * 100 + program % 100);
        p.bankSelect = -1;
    } else {
        // With bank 2 locked, program change 105 loads 205; unlocked, the number is used directly
        // and loads 105.
        loadProgramIntoEdit(bankLocked_ ? bank_ * 100 + program % 100 : program);
    }
    // The loaded program replaces the edit buffer, so the host's recorded byte edits no longer
    // apply to it.
    clearOverlay();
}

} // namespace matrix
