/*
 * Carries edits from the control side to the render thread and keeps the user's copies of
 * programs. Public setters check their arguments and queue a command; drainCommands later applies
 * the queue in order, and the methods ending in Now change state directly. Saved copies arrive by
 * a separate pointer exchange, and the numbers of changed programs go back through a second ring.
 * A user copy lives in a pool slot, with programSlot_ and slotProgram_ mapping both ways, and
 * replaces the ROM program while it is active.
 */
#include "MatrixEngine.h"

#include <algorithm>
#include <cstring>

namespace matrix {

namespace {

// A command carries its value in 16 bits; clamped, 40000 becomes 32767, where a plain cast would
// give -25536.
std::int16_t clamp16(int value) {
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

// Reads bytes that the render thread may be writing: each byte is one edit old
// at worst, never torn.
std::uint8_t relaxedByte(const std::uint8_t& b) {
    // atomic_ref needs a non-const object even for a load, hence the cast; nothing is written
    // through it.
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(b))
        .load(std::memory_order_relaxed);
}

// Only single bytes are consistent: a copy taken during an edit can mix old and new ones.
Patch relaxedCopy(const Patch& p) {
    Patch out;
    for (int i = 0; i < Patch::kSize; ++i)
        out.data[i] = relaxedByte(p.data[i]);
    for (int i = 0; i < Patch::kExtSize; ++i)
        out.ext[i] = relaxedByte(p.ext[i]);
    return out;
}

int relaxedSlot(const std::int16_t& s) {
    return std::atomic_ref<std::int16_t>(const_cast<std::int16_t&>(s))
        .load(std::memory_order_relaxed);
}

bool validProgram(int program) {
    return program >= 0 && program < kProgramCount;
}

} // namespace

// The pool has one slot per program from the start, so storing a copy later only hands out an
// index. The voices and editPatch_ point into this object's own first part, so a member-wise copy
// of the engine would still refer to the old one.
MatrixEngine::MatrixEngine() : pool_(kProgramCount), commands_(kCommandSlots) {
    programSlot_.fill(-1);
    slotProgram_.fill(-1);
    parts_[0].live = MatrixEngine::romPatch(0);
    editPatch_ = &parts_[0].live;
    for (int i = 0; i < kVoiceCount; ++i) {
        voices_[static_cast<std::size_t>(i)].index = static_cast<std::uint32_t>(i);
        voices_[static_cast<std::size_t>(i)].patch = &parts_[0].live;
    }
    retainedShared_.reserve(8);
}

MatrixEngine::~MatrixEngine() = default;

void MatrixEngine::setSysexOutput(SysexOutput output, void* context) {
    sysexOutput_ = output;
    sysexContext_ = context;
}

// ---------------------------------------------------------------------------
// Command queue

void MatrixEngine::enqueue(Command command) {
    // The lock is for producers only, so that several threads can queue; drainCommands never takes
    // it.
    std::lock_guard lock(producerMutex_);
    const std::uint32_t write = commandWrite_.load(std::memory_order_relaxed);
    const std::uint32_t read = commandRead_.load(std::memory_order_acquire);
    // The counters run freely and only their unsigned difference matters, so it stays right after
    // a wrap: write 2 and read 0xFFFFFFFE mean 4 waiting. When the ring is full the new command is
    // dropped and counted; those already queued stay.
    if (write - read >= static_cast<std::uint32_t>(kCommandSlots)) {
        droppedCommands_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    commands_[write % kCommandSlots] = command;
    // Published only after the slot is filled: the release pairs with the acquire in
    // drainCommands, which then sees the whole command.
    commandWrite_.store(write + 1, std::memory_order_release);
}

int MatrixEngine::pendingCommandCount() const {
    return static_cast<int>(commandWrite_.load(std::memory_order_acquire) -
                            commandRead_.load(std::memory_order_acquire));
}

void MatrixEngine::selectProgram(int program, bool discardEdits) {
    program = std::clamp(program, 0, kProgramCount - 1);
    // Reported at once, before the render thread has applied the change.
    reportedProgram_.store(program, std::memory_order_release);
    enqueue({kSelectProgram, static_cast<std::uint16_t>(program),
             static_cast<std::int16_t>(discardEdits ? 1 : 0)});
}

void MatrixEngine::setPatchByte(int index, int value) {
    if (index < 0 || index >= Patch::kSize) return;
    enqueue({kSetPatchByte, static_cast<std::uint16_t>(index), clamp16(value)});
}

void MatrixEngine::setPatchExt(int index, int value) {
    if (index != 0 && index != 1) return;
    enqueue({kSetPatchExt, static_cast<std::uint16_t>(index), clamp16(value)});
}

void MatrixEngine::setMidiChannel(int channel) {
    // Any negative channel becomes 0xFFFF, which applyCommand recognizes as omni by its top bit;
    // others wrap to 0..15.
    const auto target =
        channel < 0 ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(channel & 15);
    enqueue({kSetMidiChannel, target, 0});
}

void MatrixEngine::setBankLock(int bank) {
    // A negative bank unlocks: its target has the top bit set and is above 11, so applyCommand
    // clears the lock and leaves bank_ as it was.
    const auto target = bank < 0 ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(bank % 12);
    enqueue({kSetBankLock, target, 0});
}

void MatrixEngine::setPolyphony(int voices) {
    voices = std::clamp(voices, 1, kVoiceCount);
    polyphony_.store(voices, std::memory_order_release);
    enqueue({kSetPolyphony, static_cast<std::uint16_t>(voices), 0});
}

void MatrixEngine::storeEditBuffer(int program) {
    if (!validProgram(program)) return;
    // The buffer is copied when the command is applied, not now, so edits queued before this call
    // are part of what is stored.
    enqueue({kStoreEditBuffer, static_cast<std::uint16_t>(program), 0});
}

void MatrixEngine::dropUserCopy(int program) {
    if (!validProgram(program)) return;
    enqueue({kDropUserCopy, static_cast<std::uint16_t>(program), 0});
}

void MatrixEngine::setUserCopyActive(int program, bool active) {
    if (!validProgram(program)) return;
    enqueue({kSetUserCopyActive, static_cast<std::uint16_t>(program),
             static_cast<std::int16_t>(active ? 1 : 0)});
}

void MatrixEngine::drainCommands() noexcept {
    // The saved list goes first, since it replaces the whole slot table and would otherwise wipe
    // out the copies stored by the commands below.
    applySharedCopies();
    // Read once, so commands queued during the loop wait for the next drain and the loop has a
    // fixed end.
    const std::uint32_t write = commandWrite_.load(std::memory_order_acquire);
    std::uint32_t read = commandRead_.load(std::memory_order_relaxed);
    for (; read != write; ++read)
        applyCommand(commands_[read % kCommandSlots]);
    // Slots are given back to the producers only after every command in them has been applied.
    commandRead_.store(read, std::memory_order_release);
}

void MatrixEngine::applyCommand(const Command& c) noexcept {
    const int target = c.target;
    // Every target is checked for its kind, so that no command can index outside
    // an array, whoever queued it.
    switch (c.kind) {
    case kSelectProgram:
        if (validProgram(target)) selectProgramNow(target, c.value != 0);
        break;
    case kSetPatchByte:
        if (target < Patch::kSize) {
            writePatchByte(editPatchRt().data.data(), target, c.value);
            editedMask_[static_cast<std::size_t>(target)] = 1;
            // Read back from the buffer, so the overlay holds the byte as it stands after
            // writePatchByte and selectProgramNow can copy it without another conversion.
            editedValues_[static_cast<std::size_t>(target)] = editPatchRt().data[target];
            edited_ = true;
        }
        break;
    case kStoreEditBuffer:
        if (validProgram(target)) {
            // Creates the copy if the program has none; with no slot to be had, the store is
            // skipped and no change is reported.
            const int slot = userCopyNow(target, true);
            if (slot >= 0) {
                pool_[static_cast<std::size_t>(slot)] = editPatchRt();
                slotActive_[static_cast<std::size_t>(slot)] = 1;
                notifyChanged(target);
            }
        }
        break;
    case kSetMidiChannel:
        if ((target & 0x8000) != 0) {
            master_.omni = true;
        } else {
            master_.omni = false;
            master_.midiChannel = target & 15;
        }
        break;
    case kDropUserCopy:
        if (validProgram(target) && programSlot_[static_cast<std::size_t>(target)] >= 0) {
            removeUserCopyNow(target);
            notifyChanged(target);
            // Only the current program is also in the edit buffer; dropping another one leaves the
            // sound alone.
            if (target == currentProgram()) {
                allSoundOff();
                editPatchRt() = romPatch(target);
                bumpEditGeneration();
            }
        }
        break;
    case kSetBankLock:
        bankLocked_ = (target & 0x8000) == 0;
        if (target <= 11) bank_ = target;
        break;
    case kSetPolyphony:
        setPolyphonyNow(target);
        break;
    case kSetUserCopyActive: {
        if (!validProgram(target)) break;
        const int slot = programSlot_[static_cast<std::size_t>(target)];
        const std::uint8_t active = c.value != 0 ? 1 : 0;
        // No copy, or one already in the wanted state, ends here, so that nothing is reported and
        // no sound is cut.
        if (slot < 0 || slotActive_[static_cast<std::size_t>(slot)] == active) break;
        slotActive_[static_cast<std::size_t>(slot)] = active;
        notifyChanged(target);
        if (target == currentProgram()) {
            allSoundOff();
            // patchAt reads the flag set above, so this loads the user copy or the ROM program as
            // just chosen.
            editPatchRt() = patchAt(target);
            bumpEditGeneration();
            clearOverlay();
        }
        break;
    }
    case kSetPatchExt:
        if (target <= 1) setPatchExtNow(target, c.value);
        break;
    case kSetPatchMode:
        leaveMultiMode();
        break;
    default:
        // Relies on the part commands being consecutive in the enum: a kind added between these
        // two also goes to applyPartCommand.
        if (c.kind >= kSetPartProgram && c.kind <= kSetPartUnison && target < kPartCount)
            applyPartCommand(c);
        break;
    }
}

// ---------------------------------------------------------------------------
// Saved edits hand-off

void MatrixEngine::setSharedUserCopies(std::vector<SharedCopy> list) {
    sharedCopiesSet_.store(true, std::memory_order_release);
    // Retained before it is published, so that it is owned whatever the render
    // thread does with it.
    retainedShared_.push_back(std::make_unique<SharedList>(std::move(list)));
    SharedList* fresh = retainedShared_.back().get();
    // The exchange settles who has the previous list: either it comes back here untouched, or
    // applySharedCopies has already taken it, never both.
    SharedList* neverTaken = pendingShared_.exchange(fresh, std::memory_order_acq_rel);
    SharedList* doneWith = appliedShared_.exchange(nullptr, std::memory_order_acq_rel);
    // Only these two are known to be out of the render thread's hands; a list it
    // took and has not handed back yet stays retained.
    std::erase_if(retainedShared_, [&](const std::unique_ptr<SharedList>& owned) {
        return owned.get() != fresh && (owned.get() == neverTaken || owned.get() == doneWith);
    });
}

void MatrixEngine::applySharedCopies() noexcept {
    SharedList* list = pendingShared_.exchange(nullptr, std::memory_order_acq_rel);
    if (list == nullptr) return;
    const int current = currentProgram();
    // Must be worked out before the table is cleared: the buffer follows the new list only if it
    // still equals its stored program, that is, if it holds no edits.
    const bool followCurrent = !multiMode() && editPatchRt() == patchAt(current);
    programSlot_.fill(-1);
    slotCount_ = 0;
    for (const SharedCopy& record : *list) {
        if (!validProgram(record.program)) continue;
        // A program listed twice gets the same slot again, so its last record wins.
        const int slot = userCopyNow(record.program, true);
        if (slot < 0) continue;
        pool_[static_cast<std::size_t>(slot)] = record.patch;
        slotActive_[static_cast<std::size_t>(slot)] = record.active ? 1 : 0;
    }
    if (followCurrent) {
        // An edited buffer is never overwritten.
        const Patch now = patchAt(current);
        // An unchanged patch is left alone, so the edit generation does not move without cause.
        if (!(now == editPatchRt())) {
            editPatchRt() = now;
            bumpEditGeneration();
        }
    }
    // Hands the list back instead of freeing it; the next setSharedUserCopies call releases it on
    // its own thread.
    appliedShared_.store(list, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Program store

Patch MatrixEngine::romPatch(int program) {
    // The qualifier is needed: a plain romPatch would name this member and call itself without
    // end.
    return matrix::romPatch(program);
}

Patch MatrixEngine::patchAt(int program) const noexcept {
    if (!validProgram(program)) return initPatch();
    const int slot = programSlot_[static_cast<std::size_t>(program)];
    // An inactive copy keeps its slot and contents, but the ROM program is used in its place.
    if (slot >= 0 && slotActive_[static_cast<std::size_t>(slot)] != 0)
        return pool_[static_cast<std::size_t>(slot)];
    return romPatch(program);
}

Patch MatrixEngine::storedPatch(int program) const {
    if (!validProgram(program)) return initPatch();
    // The same choice as patchAt for callers outside the render thread. The slot is loaded once,
    // so the value that is checked is also the one that indexes.
    const int slot = relaxedSlot(programSlot_[static_cast<std::size_t>(program)]);
    if (slot >= 0 && slot < kProgramCount &&
        relaxedByte(slotActive_[static_cast<std::size_t>(slot)]) != 0)
        return relaxedCopy(pool_[static_cast<std::size_t>(slot)]);
    return romPatch(program);
}

std::string MatrixEngine::programName(int program) const {
    if (!validProgram(program)) return {};
    return decodeName(storedPatch(program).data.data());
}

bool MatrixEngine::hasUserCopy(int program) const {
    // True for an inactive copy too.
    return validProgram(program) &&
           relaxedSlot(programSlot_[static_cast<std::size_t>(program)]) >= 0;
}

Patch MatrixEngine::editPatch() const {
    const int part = editPart();
    // Outside multi mode part 0 holds the edit buffer, whatever part is selected.
    if (multiMode() && part >= 0 && part < kPartCount)
        return relaxedCopy(parts_[static_cast<std::size_t>(part)].live);
    return relaxedCopy(parts_[0].live);
}

// Returns the program's slot, or -1 if it has none and create is false, if the number is invalid
// or if the pool is full. A new slot is marked active but still holds old contents, so the caller
// must write the patch next.
int MatrixEngine::userCopyNow(int program, bool create) noexcept {
    if (!validProgram(program)) return -1;
    const int slot = programSlot_[static_cast<std::size_t>(program)];
    if (slot >= 0 || !create) return slot;
    if (slotCount_ >= kProgramCount) return -1;
    const int fresh = slotCount_++;
    programSlot_[static_cast<std::size_t>(program)] = static_cast<std::int16_t>(fresh);
    slotProgram_[static_cast<std::size_t>(fresh)] = static_cast<std::int16_t>(program);
    slotActive_[static_cast<std::size_t>(fresh)] = 1;
    return fresh;
}

void MatrixEngine::removeUserCopyNow(int program) noexcept {
    if (!validProgram(program)) return;
    const int slot = programSlot_[static_cast<std::size_t>(program)];
    if (slot < 0) return;
    // Used slots stay packed in 0..slotCount_ - 1: the last one moves into the gap. With slots 0,
    // 1 and 2 in use, removing slot 0 moves slot 2 there and leaves a count of 2.
    const int last = slotCount_ - 1;
    if (slot != last) {
        const auto s = static_cast<std::size_t>(slot);
        const auto l = static_cast<std::size_t>(last);
        pool_[s] = pool_[l];
        slotProgram_[s] = slotProgram_[l];
        slotActive_[s] = slotActive_[l];
        // The moved program must be pointed at its new slot, or it would go on reading the one
        // about to be freed.
        programSlot_[static_cast<std::size_t>(slotProgram_[s])] = static_cast<std::int16_t>(slot);
    }
    programSlot_[static_cast<std::size_t>(program)] = -1;
    slotProgram_[static_cast<std::size_t>(last)] = -1;
    slotCount_ = last;
}

// Acts at once, without the queue and without reporting a change. False means an invalid program
// or no free slot.
bool MatrixEngine::setUserCopy(int program, const Patch& patch, bool active) noexcept {
    const int slot = userCopyNow(program, true);
    if (slot < 0) return false;
    pool_[static_cast<std::size_t>(slot)] = patch;
    slotActive_[static_cast<std::size_t>(slot)] = active ? 1 : 0;
    if (active && program == currentProgram()) {
        editPatchRt() = patch;
        bumpEditGeneration();
    }
    return true;
}

// Same ring scheme as enqueue but without a lock, so it allows only one writing thread. When full,
// the newest change is dropped and counted.
void MatrixEngine::notifyChanged(int program) noexcept {
    const std::uint32_t write = changedWrite_.load(std::memory_order_relaxed);
    const std::uint32_t read = changedRead_.load(std::memory_order_acquire);
    if (write - read >= static_cast<std::uint32_t>(kChangedSlots)) {
        droppedChanges_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    changed_[write % kChangedSlots] = static_cast<std::int16_t>(program);
    changedWrite_.store(write + 1, std::memory_order_release);
}

bool MatrixEngine::popChangedSlot(int& program) noexcept {
    const std::uint32_t read = changedRead_.load(std::memory_order_relaxed);
    if (read == changedWrite_.load(std::memory_order_acquire)) return false;
    // Copied out before the read counter moves on, because the writer may reuse the slot from then
    // on.
    program = changed_[read % kChangedSlots];
    changedRead_.store(read + 1, std::memory_order_release);
    return true;
}

// ---------------------------------------------------------------------------
// Edit buffer

void MatrixEngine::loadProgramIntoEdit(int program) noexcept {
    allSoundOff();
    program = std::clamp(program, 0, kProgramCount - 1);
    editPatchRt() = patchAt(program);
    currentProgram_.store(program, std::memory_order_release);
    reportedProgram_.store(program, std::memory_order_release);
    // Programs come in banks of 100: 437 is in bank 4.
    bank_ = program / 100;
    bumpEditGeneration();
}

void MatrixEngine::selectProgramNow(int program, bool discardEdits) noexcept {
    // Loading replaces the whole buffer, so the edited bytes have to be laid over it afterwards,
    // not before.
    loadProgramIntoEdit(program);
    if (!edited_) return;
    if (discardEdits) {
        clearOverlay();
        return;
    }
    // The host's parameter values survive a program change.
    for (int i = 0; i < Patch::kSize; ++i)
        if (editedMask_[static_cast<std::size_t>(i)] != 0)
            editPatchRt().data[static_cast<std::size_t>(i)] =
                editedValues_[static_cast<std::size_t>(i)];
}

void MatrixEngine::setPatchByteNow(unsigned index, int value) noexcept {
    if (index >= static_cast<unsigned>(Patch::kSize)) {
        bumpEditGeneration();
        return;
    }
    const int i = static_cast<int>(index);
    writePatchByte(editPatchRt().data.data(), i, value);
    bumpEditGeneration();
    // The mask and the value let selectProgramNow restore this byte over the next program.
    editedMask_[index] = 1;
    editedValues_[index] = editPatchRt().data[index];
    edited_ = true;
}

// These two bytes are not recorded in the overlay, so a program change replaces them. The first is
// clamped and the second keeps its low 7 bits: 200 becomes 127 in one and 72 in the other.
void MatrixEngine::setPatchExtNow(int index, int value) noexcept {
    if (index == 0) {
        editPatchRt().ext[0] = static_cast<std::uint8_t>(std::clamp(value, 0, 127));
    } else if (index == 1) {
        editPatchRt().ext[1] = static_cast<std::uint8_t>(value & 0x7F);
    } else {
        return;
    }
    bumpEditGeneration();
}

void MatrixEngine::clearOverlay() noexcept {
    // The old values can stay, since they are read only where the mask is set.
    editedMask_.fill(0);
    edited_ = false;
}

void MatrixEngine::bumpEditGeneration() noexcept {
    editGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

// By two: an odd generation means a part record is being written (writeRecordRt).
void MatrixEngine::bumpMultiGeneration() noexcept {
    multiGeneration_.fetch_add(2, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------
// Voices

void MatrixEngine::setPolyphonyNow(int voices) noexcept {
    voices = std::clamp(voices, 1, kVoiceCount);
    // Setting the same count again must not cut the notes that are sounding.
    if (voices == voiceCount_) return;
    allSoundOff();
    // Voices above the new count are silenced at once, so that none is left
    // mid-fade to come back when the count rises again.
    for (auto& v : voices_)
        v.allSoundOff();
    for (int i = voices; i < kVoiceCount; ++i)
        voices_[static_cast<std::size_t>(i)].silenceNow();
    voiceCount_ = voices;
    polyphony_.store(voices, std::memory_order_release);
    rotateCursor_ = 0;
}

bool MatrixEngine::prepare(double sampleRate) {
    // Also false for NaN.
    if (!(sampleRate >= kMinimumSampleRate && sampleRate <= kMaximumSampleRate)) return false;
    sampleRate_ = sampleRate;
    // Control ticks run at 70.5 per second, so a tick is not a whole number of samples: about
    // 625.53 at 44,100 Hz.
    samplesPerTick_ = sampleRate / 70.5;
    tickPosition_ = 0.0;
    for (auto& v : voices_)
        v.prepare(sampleRate);
    voiceBank_.prepare();
    return true;
}

// Ends the notes and forgets held keys and sustain; programs, edits and queued commands remain.
void MatrixEngine::reset() noexcept {
    for (auto& v : voices_)
        v.allSoundOff();
    for (auto& p : parts_) {
        p.sustain = false;
        p.held.fill(0);
        p.heldCount = 0;
    }
}

void MatrixEngine::sendSysex(const std::uint8_t* bytes, int length) noexcept {
    // Without an output set, the message is dropped.
    if (sysexOutput_ != nullptr) sysexOutput_(sysexContext_, bytes, length);
}

} // namespace matrix
