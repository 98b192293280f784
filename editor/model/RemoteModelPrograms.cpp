// Programs and patch transfer: the patch setter, the edit buffer, selecting,
// loading, INIT, restoring to slots, the engine's state, saved-edit swaps and
// the unsaved-changes flag.
#include "PrivateSysex.h"
#include "model/RemoteModel.h"

#include "library/EndTextEditing.h"
#include "model/RemoteModelSupport.h"

#include <algorithm>
#include <set>

namespace {

constexpr std::size_t kOpcodeAt = 3;
constexpr std::uint8_t kOpEditBufferDump = 0x0D;
constexpr std::uint8_t kOpStore = 0x0E;
constexpr std::int64_t kSlotsPerBank = 100;

bool isEditBufferDump(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() > kOpcodeAt && bytes[kOpcodeAt] == kOpEditBufferDump;
}

bool isStoreMessage(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() > kOpcodeAt && bytes[0] == 0xF0 && bytes[1] == 0x10 &&
           bytes[kOpcodeAt] == kOpStore;
}

bool extensionsAgree(const std::optional<std::vector<std::uint8_t>>& a,
                     const std::optional<std::vector<std::uint8_t>>& b) {
    // Two absent extensions agree, and an absent one differs from a present one; only two present
    // ones are compared byte by byte.
    const bool aAbsent = extensionAbsent(a);
    const bool bAbsent = extensionAbsent(b);
    if (aAbsent || bAbsent) return aAbsent && bAbsent;
    return *a == *b;
}

} // namespace

// Replaces the patch and brings the name and each parameter state in line, setting only those that
// differ. It sends nothing and leaves `loaded_` and the extension values alone, so callers reset
// the snapshot before it and apply the extensions and send after it, as needed.
void RemoteModel::setPatch(Bytes bytes) {
    patch_ = std::move(bytes);
    const std::string decoded = MatrixProtocol::nameOfPatch(patch_);
    if (decoded != name.get()) name.set(decoded);
    for (auto& [byte, state] : states_) {
        const std::int64_t v = MatrixProtocol::valueOfByteInPatch(byte, patch_);
        if (v != state->value.get()) state->value.set(v);
    }
    recomputeHasChanges();
}

void RemoteModel::removeWaitingEditBufferDumps() {
    // A dump that a store message is waiting behind stays: it is what the
    // synthesizer is about to store into the user's slot.
    std::deque<OutMessage> kept;
    // Each dump looks ahead as far as the next dump: with A, B, store in the queue, A goes and B
    // stays; with A, store, B, A stays and B goes. Other messages keep their order.
    for (std::size_t i = 0; i < outQueue_.size(); ++i) {
        if (isEditBufferDump(outQueue_[i].bytes)) {
            bool storeFollows = false;
            for (std::size_t j = i + 1; j < outQueue_.size(); ++j) {
                if (isEditBufferDump(outQueue_[j].bytes)) break;
                if (isStoreMessage(outQueue_[j].bytes)) {
                    storeFollows = true;
                    break;
                }
            }
            if (!storeFollows) continue;
        }
        kept.push_back(std::move(outQueue_[i]));
    }
    outQueue_ = std::move(kept);
}

// `patch_` already contains the edits still waiting, so they are dropped rather than sent after
// the dump. Older dumps must be removed before the new one is queued, or it would be removed with
// them.
void RemoteModel::sendPatchToEditBuffer() {
    clearPendingEdits();
    nameUnsent_ = false;
    removeWaitingEditBufferDumps();
    supersedeAwaitedEditBuffer();
    // The message takes the number within a bank: program 257 gives 57. The routes are clamped in
    // a copy, so `patch_` keeps them.
    queueMessage(MatrixProtocol::patchDumpMessageNumberToEditBuffer(
                     clampRoutes(patch_), program.get() % kSlotsPerBank, true),
                 remotemodel::kGapDump);
    if (supportsExtensions()) queueMessage(extensionMessage(), 0);
}

RemoteModel::Bytes RemoteModel::clampRoutes(const Bytes& bytes) const {
    if (embedded_ || mode.get() == SynthMode::quell) return bytes;
    Bytes out = bytes;
    for (std::int64_t bus = 0; bus < 10; ++bus) {
        // A route takes three bytes from 104 on, the destination last: bus 0 has it at 106, bus 9
        // at 133. A patch too short for a route ends the loop.
        const std::int64_t at = 104 + 3 * bus + 2;
        if (at >= static_cast<std::int64_t>(out.size())) break;
        if (out[static_cast<std::size_t>(at)] >= MatrixProtocol::hardwareDestinationCount())
            out = MatrixProtocol::patchWithByteSetTo(out, at, 0);
    }
    return out;
}

std::pair<RemoteModel::Bytes, std::optional<RemoteModel::Bytes>>
RemoteModel::slotPatch(std::int64_t slot) const {
    auto [data, ext] = savedEdits_->patchFor(slot);
    return {std::move(data), std::move(ext)};
}

void RemoteModel::select(std::int64_t n) {
    const std::int64_t count = programCount();
    // % keeps the sign in C++, so the count is added once: with 200 programs, -1 gives 199 and 200
    // gives 0. `programCount()` must not be 0.
    const std::int64_t wrapped = ((n % count) + count) % count;
    program.set(wrapped);
    newPatchSlot.set(std::nullopt);
    newFromLibrary.set(false);
    loaded_.reset();
    setLibraryItem(std::nullopt);
    // Edits still waiting belong to the patch being left and must not reach the new one.
    clearPendingEdits();
    sendProgramChange(wrapped);

    // The embedded engine shows the slot's patch with its extensions at once, other devices the
    // ROM patch, before the edit buffer is requested. In matrix6 mode no patch is set here.
    if (embedded_) {
        auto [data, ext] = slotPatch(wrapped);
        setPatch(std::move(data));
        applyExtensionBytes(ext);
    } else if (mode.get() != SynthMode::matrix6) {
        setPatch(MatrixProtocol::romPatch(wrapped));
    }

    awaitingEditBuffer_ = true;
    staleEditBuffer_ = false;
    queueMessage(MatrixProtocol::requestEditBufferMessage(), remotemodel::kGapRequest);
    slotDumpDue_ = true;
}

void RemoteModel::load(const LibraryPatch& entry) {
    endTextEditing();
    // Clearing the snapshot makes the next edit take this patch as the one to go back to. Patch
    // and extensions are set before the dump is queued, so that it carries the new patch.
    loaded_.reset();
    setPatch(entry.data);
    applyExtensionBytes(entry.ext);
    sendPatchToEditBuffer();

    std::optional<LibraryPatch> item;
    // An entry that comes from a slot, or whose id the library does not hold, is loaded without
    // becoming the library item.
    if (!entry.slot) {
        const auto& patches = PatchLibrary::shared().patches.get();
        if (std::any_of(patches.begin(), patches.end(),
                        [&](const LibraryPatch& p) { return p.id == entry.id; }))
            item = entry;
    }
    setLibraryItem(std::move(item));
    status.set("Loaded " + entry.name);
}

void RemoteModel::setLibraryItem(std::optional<LibraryPatch> item) {
    const bool isSet = item.has_value();
    std::optional<std::string> id;
    if (item) id = item->id;
    libraryItem.set(std::move(item));
    // Setting an item ends a new patch. Clearing the item leaves the new-patch mark, which callers
    // reset themselves where needed.
    if (isSet) {
        newPatchSlot.set(std::nullopt);
        newFromLibrary.set(false);
    }
    PatchLibrary::shared().activeID.set(id);
    recomputeHasChanges();
}

void RemoteModel::loadInitPatch() {
    // Read before the item is cleared below. On a second INIT the item is gone, so the answer is
    // carried over from `newFromLibrary`.
    bool fromLibrary = false;
    if (libraryItem.get())
        fromLibrary = true;
    else if (newPatchSlot.get())
        fromLibrary = newFromLibrary.get();
    setLibraryItem(std::nullopt);
    if (embedded_) {
        newPatchSlot.set(program.get());
        newFromLibrary.set(fromLibrary);
    }
    loaded_.reset();
    setPatch(MatrixProtocol::initPatch());
    applyExtensionBytes(std::nullopt);
    sendPatchToEditBuffer();
}

// Takes in what the engine reports and sends nothing back. A program outside the range is ignored,
// while the patch is still taken.
void RemoteModel::adoptEngineState(std::optional<std::int64_t> engineProgram,
                                   std::optional<Bytes> enginePatch) {
    if (engineProgram && *engineProgram != program.get() && *engineProgram >= 0 &&
        *engineProgram < programCount()) {
        program.set(*engineProgram);
        loaded_.reset();
        // The mark survives when the engine reports the very slot it was made for; likewise the
        // library item below, if the engine's patch equals its data.
        if (newPatchSlot.get() != engineProgram) {
            newPatchSlot.set(std::nullopt);
            newFromLibrary.set(false);
        }
        const bool keepItem =
            libraryItem.get() && enginePatch && *enginePatch == libraryItem.get()->data;
        if (!keepItem) setLibraryItem(std::nullopt);
    }
    if (!enginePatch) {
        recomputeHasChanges();
        return;
    }
    if (*enginePatch != patch_) setPatch(std::move(*enginePatch));
    recomputeHasChanges();
}

void RemoteModel::restoreToSlots(const std::vector<LibraryPatch>& entries) {
    if (!embedded_ && mode.get() == SynthMode::matrix6) return;
    const std::int64_t limit = storableCount();
    std::vector<const LibraryPatch*> kept;
    for (const auto& entry : entries)
        if (entry.slot && *entry.slot >= 0 && *entry.slot < limit) kept.push_back(&entry);
    if (kept.empty()) return;

    clearPendingEdits();
    // The set sorts the banks and drops duplicates, so each bank is selected once before its
    // dumps: slots 257 and 203 give one bank message for 2, then numbers 57 and 3.
    std::set<std::int64_t> banks;
    for (const auto* entry : kept)
        banks.insert(*entry->slot / kSlotsPerBank);

    std::string text = kept.size() == 1 ? "Restored " + programLabel(*kept.front()->slot)
                                        : "Restored " + std::to_string(kept.size()) + " patches";
    // Changed in a copy and published once at the end. The names change when the messages are
    // queued, not when they have gone.
    auto names = patchNames.get();
    std::size_t bankIndex = 0;
    for (const std::int64_t bank : banks) {
        queueMessage(MatrixProtocol::setBankMessage(bank), remotemodel::kGapRequest);
        for (const auto* entry : kept) {
            const std::int64_t slot = *entry->slot;
            if (slot / kSlotsPerBank != bank) continue;
            // Like every patch sent to a hardware unit, without the routes
            // to the emulation's Pan destination.
            queueMessage(MatrixProtocol::patchDumpMessageNumberToEditBuffer(
                             clampRoutes(entry->data), slot % kSlotsPerBank, false),
                         remotemodel::kGapDump);
            if (slot < static_cast<std::int64_t>(names.size()))
                names[static_cast<std::size_t>(slot)] = MatrixProtocol::nameOfPatch(entry->data);
        }
        // The status tells of the restore once its last message has gone.
        Action done;
        // With banks 0 and 2 only the second closing message carries the action.
        if (++bankIndex == banks.size()) {
            std::weak_ptr<RemoteModel> weak = weak_from_this();
            done = [weak, text] {
                if (auto model = weak.lock()) model->status.set(text);
            };
        }
        queueMessage({0xF0, 0x10, 0x06, 0x0C, 0xF7}, remotemodel::kGapStore, std::move(done));
    }
    patchNames.set(std::move(names));
    syncWithSynth();
}

// Asks the synthesizer again for its bank, its edit buffer and (the emulated
// device) its favourites; the answers are taken in as they come.
void RemoteModel::syncWithSynth() {
    setLibraryItem(std::nullopt);
    unitBank_.reset();
    syncDue_ = true;
    masterDue_ = true;
    queueMessage({0xF0, 0x10, 0x06, 0x04, 0x03, 0x00, 0xF7}, remotemodel::kGapMasterRequest);
    awaitingEditBuffer_ = true;
    staleEditBuffer_ = false;
    queueMessage(MatrixProtocol::requestEditBufferMessage(), remotemodel::kGapRequest);
    if (mode.get() == SynthMode::quell)
        queueMessage(PrivateSysex::message(PrivateSysex::kFavouritesRequest), 0);
}

void RemoteModel::swapSavedEdit() {
    if (!hasSavedEdit()) return;
    const auto& edits = savedEdits_->edits.get();
    const auto it = edits.find(program.get());
    if (it == edits.end()) return;
    // The flag is flipped before `slotPatch` reads the slot; the other order would load the
    // version already in use.
    reportWrite(savedEdits_->setActive(program.get(), !it->second.active), {});
    auto [data, ext] = slotPatch(program.get());
    loaded_.reset();
    setPatch(std::move(data));
    applyExtensionBytes(ext);
    sendPatchToEditBuffer();
    recomputeHasChanges();
}

void RemoteModel::refreshNames() {
    if (!embedded_) return;
    std::vector<std::string> copy = patchNames.get();
    // Only factory slots are renamed, and `romNames_` must hold at least `limit` names.
    const std::size_t limit =
        std::min(copy.size(), static_cast<std::size_t>(MatrixProtocol::factoryPatchCount()));
    const auto& edits = savedEdits_->edits.get();
    for (std::size_t i = 0; i < limit; ++i) {
        const auto it = edits.find(static_cast<std::int64_t>(i));
        const std::string slotName = it != edits.end() && it->second.active
                                         ? MatrixProtocol::nameOfPatch(it->second.data)
                                         : romNames_[i];
        if (copy[i] != slotName) copy[i] = slotName;
    }
    if (copy != patchNames.get()) patchNames.set(std::move(copy));
    recomputeHasChanges();
    // Goes up on each embedded call, even when no name changed.
    changed.set(changed.get() + 1);
}

// The baseline is chosen in order: a new patch has none and counts as changed in the embedded
// engine, then comes the library item, then the slot's patch. Without any of these the answer is
// false, so a hardware unit with no item shows no changes.
void RemoteModel::recomputeHasChanges() {
    bool value = false;
    if (newPatchSlot.get()) {
        value = embedded_;
    } else if (libraryItem.get()) {
        const auto& item = *libraryItem.get();
        value = !(patch_ == item.data && extensionsAgree(extensionBytes(), item.ext));
    } else if (embedded_ && program.get() >= 0 &&
               program.get() < MatrixProtocol::factoryPatchCount()) {
        auto [data, ext] = slotPatch(program.get());
        value = !(patch_ == data && extensionsAgree(extensionBytes(), ext));
    }
    if (value != hasChanges.get()) hasChanges.set(value);
}
