// Multi mode: four parts, each with its own program, channel, volume, pan, send
// and unison count, sharing the twelve voices. A set-up is handed to the render
// thread whole; single fields change through queued part commands; the part
// records are published to other threads under a sequence lock (the multi
// generation).
#include "MatrixEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace matrix {

namespace {

constexpr int kSilentVolume = -61; // dB; anything below -60 is silent
constexpr int kMaxVolume = 12;     // dB
constexpr int kMaxPan = 63;
constexpr int kMaxUnison = 6;
constexpr int kLastMulti = 99;

// How long loadMulti waits for the render thread to take the previous set-up.
constexpr auto kPendingWait = std::chrono::milliseconds(100);

int limitedProgram(int program) {
    return std::clamp(program, 0, kProgramCount - 1);
}
int limitedChannel(int channel) {
    return channel < 0 ? -1 : channel & 0x0F;
}
int limitedVolume(int decibels) {
    return decibels < kSilentVolume + 1 ? kSilentVolume : std::min(decibels, kMaxVolume);
}
int limitedPan(int pan) {
    return std::clamp(pan, -kMaxPan, kMaxPan);
}
int limitedSend(int send) {
    return std::clamp(send, 0, 127);
}
int limitedUnison(int voices) {
    return std::clamp(voices, 1, kMaxUnison);
}

// Gain of a part volume in dB; 0 for the silent setting.
float volumeGain(int decibels) {
    return decibels < kSilentVolume + 1 ? 0.0f
                                        : std::pow(10.0f, static_cast<float>(decibels) / 20.0f);
}

// Field by field, so that every access is a whole atomic one. Stores release
// and loads acquire: a reader that sees any field of a newer write also sees
// the odd generation that began it, without a separate fence.
template <typename T>
void storeField(T& to, T value) {
    std::atomic_ref<T>(to).store(value, std::memory_order_release);
}

template <typename T>
T loadField(const T& from) {
    return std::atomic_ref<T>(const_cast<T&>(from)).load(std::memory_order_acquire);
}

void storeRecord(MultiPart& to, const MultiPart& from) {
    storeField(to.program, from.program);
    for (std::size_t i = 0; i < to.patch.size(); ++i)
        storeField(to.patch[i], from.patch[i]);
    for (std::size_t i = 0; i < to.ext.size(); ++i)
        storeField(to.ext[i], from.ext[i]);
    storeField(to.channel, from.channel);
    storeField(to.volume, from.volume);
    storeField(to.pan, from.pan);
    storeField(to.send, from.send);
    storeField(to.unison, from.unison);
}

MultiPart loadRecord(const MultiPart& from) {
    MultiPart to;
    to.program = loadField(from.program);
    for (std::size_t i = 0; i < to.patch.size(); ++i)
        to.patch[i] = loadField(from.patch[i]);
    for (std::size_t i = 0; i < to.ext.size(); ++i)
        to.ext[i] = loadField(from.ext[i]);
    to.channel = loadField(from.channel);
    to.volume = loadField(from.volume);
    to.pan = loadField(from.pan);
    to.send = loadField(from.send);
    to.unison = loadField(from.unison);
    return to;
}

} // namespace

// ---------------------------------------------------------------------------
// Any thread

bool MatrixEngine::loadMulti(const Multi& multi, int number) {
    const auto deadline = std::chrono::steady_clock::now() + kPendingWait;
    for (;;) {
        if (!multiPending_.load(std::memory_order_acquire)) {
            // Two loading threads must not both fill the pending slot.
            std::lock_guard lock(producerMutex_);
            if (!multiPending_.load(std::memory_order_acquire)) {
                pendingMulti_ = multi;
                // A set-up built in memory may hold anything; a volume far above
                // 12 dB would be deafening.
                pendingMulti_.limit();
                pendingMultiNumber_ = std::clamp(number, 0, kLastMulti);
                multiPending_.store(true, std::memory_order_release);
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
}

Multi MatrixEngine::multi() const {
    Multi copy;
    for (;;) {
        const std::uint32_t before = multiGeneration_.load(std::memory_order_acquire);
        if ((before & 1) != 0) {
            // The render thread is storing a record; it never blocks, so this is
            // short.
            std::this_thread::yield();
            continue;
        }
        for (std::size_t k = 0; k < copy.parts.size(); ++k)
            copy.parts[k] = loadRecord(parts_[k].record);
        if (multiGeneration_.load(std::memory_order_relaxed) == before) return copy;
    }
}

void MatrixEngine::setPatchMode() {
    enqueue({kSetPatchMode, 0, 0});
}

namespace {

MatrixEngine::Command partCommand(MatrixEngine::CommandKind kind, int part, int value) {
    return {kind, static_cast<std::uint16_t>(part), static_cast<std::int16_t>(value)};
}

bool validPart(int part) {
    return part >= 0 && part < MatrixEngine::kPartCount;
}

} // namespace

void MatrixEngine::setPartProgram(int part, int program) {
    if (validPart(part)) enqueue(partCommand(kSetPartProgram, part, limitedProgram(program)));
}

void MatrixEngine::setPartChannel(int part, int channel) {
    if (validPart(part)) enqueue(partCommand(kSetPartChannel, part, limitedChannel(channel)));
}

void MatrixEngine::setPartVolume(int part, int decibels) {
    if (validPart(part)) enqueue(partCommand(kSetPartVolume, part, limitedVolume(decibels)));
}

void MatrixEngine::setPartPan(int part, int pan) {
    if (validPart(part)) enqueue(partCommand(kSetPartPan, part, limitedPan(pan)));
}

void MatrixEngine::setPartSend(int part, int send) {
    if (validPart(part)) enqueue(partCommand(kSetPartSend, part, limitedSend(send)));
}

void MatrixEngine::setPartUnison(int part, int voices) {
    if (validPart(part)) enqueue(partCommand(kSetPartUnison, part, limitedUnison(voices)));
}

void MatrixEngine::setEditPart(int part) {
    editPart_.store(validPart(part) ? part : -1, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Render thread

void MatrixEngine::writeRecordRt(int part, const MultiPart& record) noexcept {
    multiGeneration_.fetch_add(1, std::memory_order_relaxed); // odd: writing
    storeRecord(parts_[static_cast<std::size_t>(part)].record, record);
    multiGeneration_.fetch_add(1, std::memory_order_release); // even: done
}

void MatrixEngine::applyMulti() noexcept {
    allSoundOff();
    for (int k = 0; k < kPartCount; ++k) {
        Part& p = parts_[static_cast<std::size_t>(k)];
        const MultiPart& record = pendingMulti_.parts[static_cast<std::size_t>(k)];
        writeRecordRt(k, record);
        p.live.data = record.patch;
        p.live.ext = record.ext;
        p.program = record.program;
        p.volumeController = 127;
        p.bend = 8192;
        p.panController = 64;
        p.sendController = record.send;
        p.lever2 = p.lever3 = 0;
        p.pedal1 = p.pedal2 = 0;
        p.pressure = 0;
        p.sustain = false;
        p.bankSelect = -1;
        p.bankByProgramChange = false;
        // With the controllers at their defaults this is the record's own mix.
        updatePartMix(k);
    }
    multiNumber_ = pendingMultiNumber_;
    multiMode_.store(true, std::memory_order_release);
    bumpEditGeneration();
}

void MatrixEngine::leaveMultiMode() noexcept {
    if (!multiMode()) return;
    allSoundOff();
    multiMode_.store(false, std::memory_order_release);
    parts_[0].volumeController = 127;
    parts_[0].gain = 1.0f;
    voicePart_.fill(0);
    for (auto& v : voices_)
        v.patch = &parts_[0].live;
    loadProgramIntoEdit(currentProgram());
}

void MatrixEngine::applyPartCommand(const Command& command) noexcept {
    const int part = command.target;
    if (!validPart(part)) return;
    Part& p = parts_[static_cast<std::size_t>(part)];
    MultiPart record = p.record;
    // Limited again: enqueue is public, so a command may come from anywhere.
    const int value = command.value;
    switch (command.kind) {
    case kSetPartProgram:
        loadPartProgram(part, value);
        record.program = static_cast<std::uint16_t>(p.program);
        record.patch = p.live.data;
        record.ext = p.live.ext;
        break;
    case kSetPartChannel: {
        const int channel = limitedChannel(value);
        if (channel != record.channel) partSoundOff(part);
        record.channel = static_cast<std::int8_t>(channel);
        break;
    }
    case kSetPartVolume:
        record.volume = static_cast<std::int8_t>(limitedVolume(value));
        break;
    case kSetPartPan:
        record.pan = static_cast<std::int8_t>(limitedPan(value));
        break;
    case kSetPartSend:
        record.send = static_cast<std::uint8_t>(limitedSend(value));
        p.sendController = record.send;
        break;
    case kSetPartUnison:
        record.unison = static_cast<std::uint8_t>(limitedUnison(value));
        break;
    default:
        return;
    }
    writeRecordRt(part, record);
    if (command.kind == kSetPartVolume || command.kind == kSetPartPan) updatePartMix(part);
}

int MatrixEngine::partsOnChannel(int channel) const noexcept {
    if (!multiMode()) return master_.omni || channel == master_.midiChannel ? 1 : 0;
    int mask = 0;
    for (int k = 0; k < kPartCount; ++k)
        if (parts_[static_cast<std::size_t>(k)].record.channel == channel) mask |= 1 << k;
    return mask;
}

void MatrixEngine::loadPartProgram(int part, int program) noexcept {
    if (!validPart(part)) return;
    partSoundOff(part);
    program = limitedProgram(program);
    Part& p = parts_[static_cast<std::size_t>(part)];
    p.live = patchAt(program);
    p.program = program;
    bumpEditGeneration();
}

void MatrixEngine::updatePartMix(int part) noexcept {
    if (!validPart(part)) return;
    Part& p = parts_[static_cast<std::size_t>(part)];
    p.gain = volumeGain(p.record.volume) * static_cast<float>(p.volumeController) / 127.0f;
    p.pan =
        std::clamp(static_cast<float>(p.record.pan + p.panController - 64) / 63.0f, -1.0f, 1.0f);
}

} // namespace matrix
