// MIDI channel messages: routing to parts, notes with sustain, the controller
// map, NRPN and RPN data entry, program change with bank select and bank lock,
// and the choice of voices for a new note.
#include "MatrixEngine.h"

#include <algorithm>

namespace matrix {

namespace {

constexpr int kResonanceByte = 27;
constexpr int kCutoffByte = 26;
constexpr int kCutoffParameter = 21;
constexpr int kDetuneParameter = 12;

enum KeyboardMode { kReassign = 0, kRotate = 1, kUnison = 2, kReassignRob = 3 };

// Pan and detune factors of the six voices of a unison stack.
constexpr float kUnisonFactor[6] = {-1.0f, 0.6f, -0.2f, 0.2f, -0.6f, 1.0f};

bool isDataByte(std::uint8_t b) {
    return (b & 0x80) == 0;
}

} // namespace

void MatrixEngine::handleMidi(const std::uint8_t* bytes, int length) noexcept {
    if (bytes == nullptr || length <= 0 || (bytes[0] & 0x80) == 0) return;
    const int status = bytes[0];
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
        p.bend = data1 + 128 * data2;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Notes

void MatrixEngine::noteOff(int part, int note, int velocity) noexcept {
    Part& p = parts_[static_cast<std::size_t>(part)];
    auto& state = p.held[static_cast<std::size_t>(note)];
    // Only a key that is down is counted, so the count never goes negative.
    if (state == 1) p.heldCount = std::max(0, p.heldCount - 1);
    state = 0;
    if (p.sustain) {
        state = 2;
        return;
    }
    for (int i = 0; i < voiceCount_; ++i) {
        Voice& v = voices_[static_cast<std::size_t>(i)];
        if (voicePart_[static_cast<std::size_t>(i)] == part && v.keyHeld && v.note == note)
            v.noteOff(velocity);
    }
}

float MatrixEngine::autoPanSide(Part& part) noexcept {
    const float side = part.autoPanRight ? 1.0f : -1.0f;
    part.autoPanRight = !part.autoPanRight;
    return side;
}

void MatrixEngine::startNoteOnVoice(int part, int voiceIndex, int note, int velocity, bool legato,
                                    int unisonIndex, float detune, float pan) noexcept {
    Part& p = parts_[static_cast<std::size_t>(part)];
    Voice& v = voices_[static_cast<std::size_t>(voiceIndex)];
    voicePart_[static_cast<std::size_t>(voiceIndex)] = static_cast<std::uint8_t>(part);
    v.patch = &p.live;
    v.panBase = pan;
    v.noteOn(note, velocity, legato, p.controls, unisonIndex, detune);
}

void MatrixEngine::noteOn(int part, int note, int velocity) noexcept {
    Part& p = parts_[static_cast<std::size_t>(part)];
    updateGlobals(p);
    p.controls.tickPhase = static_cast<float>(tickPosition_ / samplesPerTick_);
    for (auto& v : voices_)
        ++v.age;

    const float spread = static_cast<float>(p.live.ext[0] & 0x7F) / 127.0f;
    const bool autoPan = (p.live.ext[1] & 1) != 0;
    const bool unison =
        master_.unison || (p.live.data[kKeyboardModeByte] & 3) == KeyboardMode::kUnison;

    if (!unison) {
        bool legato = false;
        const int index = allocateVoice(part, note, legato);
        if (index >= 0) {
            const float side =
                autoPan ? autoPanSide(p)
                        : std::clamp((static_cast<float>(note) - 60.0f) / 48.0f, -1.0f, 1.0f);
            startNoteOnVoice(part, index, note, velocity, legato, -1, 0.0f, spread * side);
            voices_[static_cast<std::size_t>(index)].age = 0;
        }
    } else if (!multiMode()) {
        const int n = std::min(voiceCount_, 6);
        const bool legato =
            std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; });
        const float side = autoPan ? autoPanSide(p) : 1.0f;
        for (int i = 0; i < n; ++i) {
            const float f = kUnisonFactor[i];
            const float detune = f * static_cast<float>(p.detuneDepth) / 127.0f * 40.0f;
            const float pan = autoPan ? spread * (f + 1.0f) * 0.5f * side : spread * f;
            startNoteOnVoice(part, i, note, velocity, legato, i, detune, pan);
            ++voices_[static_cast<std::size_t>(i)].age;
        }
    } else {
        const int n = std::min(voiceCount_,
                               static_cast<int>(std::clamp<std::uint8_t>(p.record.unison, 1, 6)));
        int taken[kVoiceCount];
        bool isTaken[kVoiceCount] = {};
        int count = 0;
        bool partWasActive = false;
        for (int i = 0; i < voiceCount_; ++i) {
            if (voicePart_[static_cast<std::size_t>(i)] == part &&
                voices_[static_cast<std::size_t>(i)].active) {
                partWasActive = true;
                if (count < n) {
                    taken[count++] = i;
                    isTaken[i] = true;
                }
            }
        }
        bool wasActive[kVoiceCount];
        for (int i = 0; i < kVoiceCount; ++i)
            wasActive[i] = voices_[static_cast<std::size_t>(i)].active;
        while (count < n) {
            int best = -1;
            // Inactive voice with the greatest age, else a released voice with the
            // greatest release time, else the voice with the greatest age.
            for (int pass = 0; pass < 3 && best < 0; ++pass) {
                for (int i = 0; i < voiceCount_; ++i) {
                    if (isTaken[i]) continue;
                    const Voice& v = voices_[static_cast<std::size_t>(i)];
                    if (pass == 0 && v.active) continue;
                    if (pass == 1 && v.keyHeld) continue;
                    if (best < 0) {
                        best = i;
                        continue;
                    }
                    const Voice& b = voices_[static_cast<std::size_t>(best)];
                    if (pass == 1 ? v.releaseTicks > b.releaseTicks : v.age > b.age) best = i;
                }
            }
            if (best < 0) break;
            taken[count++] = best;
            isTaken[best] = true;
        }
        const float side =
            n == 1 ? (autoPan ? autoPanSide(p)
                              : std::clamp((static_cast<float>(note) - 60.0f) / 48.0f, -1.0f, 1.0f))
                   : (autoPan ? autoPanSide(p) : 1.0f);
        for (int k = 0; k < count; ++k) {
            const int i = taken[k];
            float detune = 0.0f;
            float pan = spread * side;
            if (n > 1) {
                const float v = 2.0f * static_cast<float>(k) / static_cast<float>(n - 1) - 1.0f;
                detune = v * static_cast<float>(p.detuneDepth) / 127.0f * 40.0f;
                pan = autoPan ? spread * (v + 1.0f) * 0.5f * side : spread * v;
            }
            startNoteOnVoice(part, i, note, velocity, wasActive[i] || partWasActive,
                             n == 1 ? -1 : k, detune, pan);
            ++voices_[static_cast<std::size_t>(i)].age;
        }
    }

    auto& state = p.held[static_cast<std::size_t>(note)];
    // A sustained note struck again is held again, so that lifting the pedal
    // does not release a key that is down.
    if (state != 1) {
        state = 1;
        ++p.heldCount;
    }
}

int MatrixEngine::allocateVoice(int part, int note, bool& legato) noexcept {
    legato = false;
    const int n = voiceCount_;
    if (n <= 0) return -1;
    auto playsFor = [&](int i) { return voicePart_[static_cast<std::size_t>(i)] == part; };
    auto at = [&](int i) -> const Voice& { return voices_[static_cast<std::size_t>(i)]; };

    for (int i = 0; i < n; ++i) {
        if (playsFor(i) && at(i).keyHeld && at(i).note == note) {
            legato = true;
            return i;
        }
    }
    const int mode = parts_[static_cast<std::size_t>(part)].live.data[kKeyboardModeByte] & 3;
    if (mode == KeyboardMode::kRotate) {
        for (int k = 0; k < n; ++k) {
            const int i = (rotateCursor_ + k) % n;
            if (!at(i).active) {
                rotateCursor_ = (i + 1) % n;
                return i;
            }
        }
    } else {
        int oldest = -1;
        for (int i = 0; i < n; ++i) {
            if (at(i).active) continue;
            if (playsFor(i) && at(i).note == note) return i;
            if (oldest < 0 || at(i).age > at(oldest).age) oldest = i;
        }
        if (oldest >= 0) return oldest;
    }
    int released = -1;
    for (int i = 0; i < n; ++i) {
        if (at(i).keyHeld) continue;
        if (released < 0 || at(i).releaseTicks > at(released).releaseTicks) released = i;
    }
    if (released >= 0) {
        legato = true;
        return released;
    }
    if (mode == KeyboardMode::kReassign) return -1;
    int oldest = 0;
    for (int i = 1; i < n; ++i)
        if (at(i).age > at(oldest).age) oldest = i;
    legato = true;
    return oldest;
}

void MatrixEngine::releaseSustained(int part) noexcept {
    Part& p = parts_[static_cast<std::size_t>(part)];
    if (p.sustain) {
        for (int note = 0; note < 128; ++note) {
            if (p.held[static_cast<std::size_t>(note)] != 2) continue;
            p.held[static_cast<std::size_t>(note)] = 0;
            for (int i = 0; i < kVoiceCount; ++i) {
                Voice& v = voices_[static_cast<std::size_t>(i)];
                if (voicePart_[static_cast<std::size_t>(i)] == part && v.keyHeld && v.note == note)
                    v.noteOff(64);
            }
        }
    }
    p.sustain = false;
}

void MatrixEngine::allNotesOff() noexcept {
    for (auto& p : parts_) {
        p.held.fill(0);
        p.heldCount = 0;
    }
    for (auto& v : voices_)
        if (v.keyHeld) v.noteOff(64);
}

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

void MatrixEngine::editedByMidi(int part) noexcept {
    bumpEditGeneration();
    if (multiMode() && part >= 0 && part < kPartCount) {
        copyLivePatchToRecord(part);
    }
}

void MatrixEngine::copyLivePatchToRecord(int part) noexcept {
    const Part& p = parts_[static_cast<std::size_t>(part)];
    MultiPart record = p.record;
    record.patch = p.live.data;
    record.ext = p.live.ext;
    writeRecordRt(part, record);
}

// ---------------------------------------------------------------------------
// Controllers

void MatrixEngine::controlChange(int part, int controller, int value) noexcept {
    if (controller < 120 && !master_.controllersEnabled) return;
    Part& p = parts_[static_cast<std::size_t>(part)];
    const int v = value;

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
    const int editTarget = multi ? editPart() : 0;
    const bool isEditPart = part == editTarget;
    switch (controller) {
    case 0:
        p.bankSelect = (v <= 11 || v == 99) ? v : -1;
        break;
    case 6:
        if (isEditPart || p.rpnSelected) handleDataEntry(part, v);
        break;
    case 7:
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
        stored = value - 64;
    } else {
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
    if (p.bankSelect == 99) {
        p.bankSelect = -1;
        return;
    }
    if (multiMode()) {
        const int bank = p.bankSelect >= 0 ? p.bankSelect : p.program / 100;
        p.bankSelect = -1;
        loadPartProgram(part, bank * 100 + program % 100);
        return;
    }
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
        loadProgramIntoEdit(bankLocked_ ? bank_ * 100 + program % 100 : program);
    }
    clearOverlay();
}

} // namespace matrix
