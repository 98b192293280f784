// Saving, storing and renaming: library entries, saved edits, stores into the
// synthesizer's slots, the patch name, the discard dialog and favourites.
#include "PrivateSysex.h"
#include "model/RemoteModel.h"

#include "foundation/UserDefaults.h"
#include "model/EditorDefaults.h"
#include "model/RemoteModelSupport.h"

#include <algorithm>

namespace {

constexpr std::int64_t kSlotsPerBank = 100;

// An extension that is empty or all zeros is kept as no extension: {0, 0} becomes nullopt, while
// {5, 0} stays as it is.
std::optional<std::vector<std::uint8_t>> keptExtension(const std::vector<std::uint8_t>& ext) {
    if (extensionAbsent(ext)) return std::nullopt;
    return ext;
}

} // namespace

// A failure takes over the status line whatever text was passed. An empty successText leaves the
// status alone on success, so a caller whose status is already set, or who has nothing to say,
// passes {}.
void RemoteModel::reportWrite(const SaveResult& result, std::string successText) {
    if (result.failed()) {
        status.set("Could not save: " + result.error);
        return;
    }
    if (!successText.empty()) status.set(std::move(successText));
}

// The rename comes first so that, outside og mode, the patch handed to the library already carries
// the entry's name. The report comes last so that its text replaces the "Renamed to" status
// commitName may have set.
LibraryPatch RemoteModel::saveToLibrary(const std::string& entryName) {
    renameForLibrary(entryName);
    auto& library = PatchLibrary::shared();
    LibraryPatch entry = library.add(entryName, patch_, extensionBytes());
    loaded_.reset();
    setLibraryItem(entry);
    reportWrite(library.lastSave(), "Saved " + entry.name + " to the library");
    return entry;
}

void RemoteModel::overwriteLibraryPatch(const LibraryPatch& entry) {
    renameForLibrary(entry.name);
    const SaveResult written = PatchLibrary::shared().update(entry.id, patch_, extensionBytes());
    // The current item is built from the caller's entry plus the data just written, with the
    // extension reduced by keptExtension. It becomes current even when the write failed; the
    // failure then shows only in the status.
    LibraryPatch copy = entry;
    copy.data = patch_;
    copy.ext = keptExtension(extensionBytes());
    loaded_.reset();
    setLibraryItem(std::move(copy));
    reportWrite(written, "Saved " + entry.name);
}

// Saving needs both a change and somewhere to put it: a library item, or the saved edits that
// exist when embedded_ is set.
bool RemoteModel::canSave() const {
    return hasChanges.get() && (libraryItem.get().has_value() || embedded_);
}

// save() refuses a patch in this state even when canSave() is true.
bool RemoteModel::isNewFromLibrary() const {
    return embedded_ && newPatchSlot.get().has_value() && newFromLibrary.get();
}

// A library item takes precedence over a slot: with one loaded, the edit goes to the library and
// the saved edits are not touched.
void RemoteModel::save() {
    if (!canSave() || isNewFromLibrary()) return;
    if (libraryItem.get()) {
        LibraryPatch item = *libraryItem.get();
        const SaveResult written = PatchLibrary::shared().update(item.id, patch_, extensionBytes());
        item.data = patch_;
        item.ext = keptExtension(extensionBytes());
        // Built here because the next statement moves item away, and its name with it.
        const std::string text = "Saved " + item.name;
        libraryItem.set(std::move(item));
        reportWrite(written, text);
    } else {
        // The slot chosen for a new patch wins over the current program. With newPatchSlot 150 and
        // program 12, the edit is saved under 150 and the program becomes 150. It is read now
        // because newPatchSlot is cleared below.
        const std::int64_t slot = newPatchSlot.get().value_or(program.get());
        const SaveResult written = savedEdits_->save(slot, patch_, extensionBytes());
        newPatchSlot.set(std::nullopt);
        newFromLibrary.set(false);
        program.set(slot);
        reportWrite(written, {});
    }
    loaded_.reset();
    recomputeHasChanges();
}

// Called for slots storeToSlot has turned down. The two original synthesizers have fixed ranges in
// their texts; otherwise the range is worked out from storableCount().
std::string RemoteModel::refusedSlotText(std::int64_t slot) const {
    // Only slots of the program range have labels.
    const std::string label = slot >= 0 && slot < MatrixProtocol::patchCount()
                                  ? programLabel(slot)
                                  : std::to_string(slot);
    if (!embedded_ && mode.get() == SynthMode::og) {
        // A refused slot below the factory count does exist but is read-only; a negative or larger
        // one does not exist on the unit.
        if (slot >= 0 && slot < MatrixProtocol::factoryPatchCount())
            return label + " is ROM on an original Matrix-1000; store to 000-199";
        return label + " is not a slot of a Matrix-1000; store to 000-199";
    }
    if (!embedded_ && mode.get() == SynthMode::matrix6)
        return label + " is not a slot of a Matrix-6; store to 00-99";
    return label + " cannot be stored; store to " + programLabel(0) + "-" +
           programLabel(storableCount() - 1);
}

// Nothing is sent or changed for a slot outside 0..storableCount() - 1. Otherwise the patch goes
// out first, then a program change to the slot, and the name lists are updated at once without
// waiting for the queue.
void RemoteModel::storeToSlot(std::int64_t slot) {
    if (slot < 0 || slot >= storableCount()) {
        status.set(refusedSlotText(slot));
        return;
    }
    // If this changes the program, its observer also clears nameUnsent_.
    program.set(slot);
    if (!embedded_ && mode.get() == SynthMode::matrix6) {
        // Plain messages leave before pending edits, so edits left waiting here would reach the
        // synthesizer after the dump and the program change.
        clearPendingEdits();
        nameUnsent_ = false;
        // In this mode the dump itself carries the slot; the other branch fills the edit buffer
        // and then sends a separate store command.
        queueMessage(
            MatrixProtocol::patchDumpMessageNumberToEditBuffer(clampRoutes(patch_), slot, false),
            remotemodel::kGapStore);
        auto names = matrix6Names.get();
        if (slot < static_cast<std::int64_t>(names.size()))
            names[static_cast<std::size_t>(slot)] = MatrixProtocol::nameOfPatch(patch_);
        matrix6Names.set(std::move(names));
    } else {
        sendPatchToEditBuffer();
        // Slot 237 is sent as slot 37 of bank 2.
        queueMessage(
            MatrixProtocol::storeEditBufferMessageBank(slot % kSlotsPerBank, slot / kSlotsPerBank),
            remotemodel::kGapStore);
    }
    const std::string slotName = MatrixProtocol::nameOfPatch(patch_);
    const std::string text =
        "Stored " + remotemodel::trimmed(slotName) + " to " + programLabel(slot);
    std::weak_ptr<RemoteModel> weak = weak_from_this();
    // The text appears once the last message of the program change has left the queue, which may
    // be after this method returns. The weak pointer keeps a waiting callback from holding the
    // model alive.
    sendProgramChange(slot, [weak, text] {
        if (auto model = weak.lock()) model->status.set(text);
    });
    auto names = patchNames.get();
    if (slot < static_cast<std::int64_t>(names.size()))
        names[static_cast<std::size_t>(slot)] = slotName;
    patchNames.set(std::move(names));
}

// Changes the model's patch only; commitName does the sending. The name is compared after the
// patch is rebuilt, so a new text that ends up as the same name marks nothing as unsent.
void RemoteModel::setName(const std::string& newName) {
    if (mode.get() == SynthMode::og) return;
    const std::string before = name.get();
    setPatch(MatrixProtocol::patchWithName(patch_, newName));
    if (name.get() != before) {
        nameUnsent_ = true;
        recomputeHasChanges();
    }
}

// The name is part of the patch data, so the whole patch is sent. Without an unsent name this does
// nothing and leaves the status as it was.
void RemoteModel::commitName() {
    if (!nameUnsent_) return;
    sendPatchToEditBuffer();
    status.set("Renamed to " + remotemodel::trimmed(name.get()) + " (Store to keep it)");
}

void RemoteModel::renameForLibrary(const std::string& newName) {
    if (mode.get() == SynthMode::og) return;
    setName(newName);
    commitName();
}

// The name is trimmed before it is compared, so " Bass " counts as "Bass"; an empty or unchanged
// name is ignored.
void RemoteModel::renameLibraryItem(const std::string& newName) {
    if (!libraryItem.get()) return;
    LibraryPatch item = *libraryItem.get();
    const std::string trimmedName = remotemodel::trimmed(newName);
    if (trimmedName.empty() || trimmedName == item.name) return;

    auto& library = PatchLibrary::shared();
    SaveResult result = library.rename(item.id, trimmedName);
    item.name = trimmedName;
    const bool namesInPatch = mode.get() != SynthMode::og;
    if (namesInPatch) item.data = MatrixProtocol::patchWithName(item.data, trimmedName);
    libraryItem.set(item);
    if (namesInPatch) {
        // The second write is made even if the first failed, but its result counts only when the
        // first succeeded, so the earliest error is the one reported.
        if (SaveResult update = library.update(item.id, item.data, item.ext); !result.failed())
            result = std::move(update);
        setName(trimmedName);
        commitName();
    }
    // Success is not reported here, which leaves any "Renamed to" text from commitName in place.
    if (result.failed()) reportWrite(result, {});
}

// Both actions are taken out and the prompt is closed before either one runs, so an action that
// raises a new prompt does not have its own settings wiped afterwards. dontWarnAgain counts only
// together with discard.
void RemoteModel::resolveDiscard(bool discard, bool dontWarnAgain) {
    Action pending = std::exchange(pendingDiscard, {});
    Action cancelled = std::exchange(discardCancelled, {});
    discardPrompt.set(false);
    if (discard) {
        if (dontWarnAgain) remotemodel::writeBool(editorDefaults(), "noDiscardWarning", true);
        if (pending) pending();
    } else if (cancelled) {
        cancelled();
    }
}

void RemoteModel::toggleFavourite() {
    if (!isNumbered()) return;
    const std::int64_t slot = program.get();
    const bool on = !favourites_->currentSet().contains(slot);
    reportWrite(favourites_->setFavourite(slot, on), {});
    // The slot is split into two 7-bit values because SysEx data bytes stay below 0x80: slot 300
    // goes out as 2 and 44.
    if (mode.get() == SynthMode::quell)
        queueMessage(PrivateSysex::message(PrivateSysex::kFavouriteSet,
                                           {static_cast<std::uint8_t>((slot >> 7) & 0x7F),
                                            static_cast<std::uint8_t>(slot & 0x7F),
                                            static_cast<std::uint8_t>(on ? 1 : 0)}),
                     0);
}
