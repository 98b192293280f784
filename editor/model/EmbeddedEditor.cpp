/*
 * Ties an editor model to an engine link in both directions. Edits leave through the send function
 * that attaching installs in the model, while a repeating tick brings back replies, program and
 * patch changes. The last program and generation seen tell the tick whether the engine moved on,
 * and the time of the last local message holds back a reload while the user is editing. Callbacks
 * hold the editor weakly and look up its link when they run, so they do nothing useful once either
 * is gone.
 */
#include "EmbeddedEditor.h"
#include "PrivateSysex.h"

#include "EditorDefaults.h"
#include "PatchLibrary.h"
#include "RemoteModel.h"
#include "UpdateCheck.h"

#include "RemoteEditorView.h"

#include "foundation/MainQueue.h"
#include "ui/HostingController.h"

#include <thread>

namespace {

std::optional<std::string>& updateFeedOverride() {
    static std::optional<std::string> location;
    return location;
}

} // namespace

void EmbeddedEditor::setUpdateFeedForTesting(std::optional<std::string> location) {
    updateFeedOverride() = std::move(location);
}

// Remembers the thread that called `make` and treats it as the main thread, so `make` has to run
// there.
struct EmbeddedEditor::Deleter {
    std::thread::id mainThread;
    void operator()(EmbeddedEditor* editor) const {
        if (std::this_thread::get_id() == mainThread) {
            delete editor;
            return;
        }
        // The queued block owns the bare pointer: the shared count is already zero, so weak
        // pointers no longer lock while it waits.
        foundation::MainQueue::shared().async([editor] { delete editor; });
    }
};

std::shared_ptr<EmbeddedEditor> EmbeddedEditor::make() {
    std::shared_ptr<EmbeddedEditor> editor(new EmbeddedEditor, Deleter{std::this_thread::get_id()});
    // The view is built over a finished model, after the editor already has its shared owner.
    editor->hosting_ = makeHostingController(editor->model_);
    return editor;
}

EmbeddedEditor::EmbeddedEditor() : model_(RemoteModel::make(false, true, sharedEditorDefaults())) {}

EmbeddedEditor::~EmbeddedEditor() = default;

std::shared_ptr<ui::HostingController>
EmbeddedEditor::makeHostingController(const std::shared_ptr<RemoteModel>& model) {
    // The callback owns the view, so the view lives as long as its hosting controller.
    auto view = std::make_shared<RemoteEditorView>(model, PatchLibrary::shared());
    return std::make_shared<ui::HostingController>([view] { view->draw(); });
}

void EmbeddedEditor::setHosting(std::shared_ptr<ui::HostingController> hosting) {
    hosting_ = std::move(hosting);
}

void EmbeddedEditor::attach(const std::shared_ptr<VornEngineLink>& link) {
    if (!link) return;
    // The model stores these callbacks and the editor owns the model, so a strong pointer here
    // would form a cycle and keep both alive.
    const std::weak_ptr<EmbeddedEditor> weakEditor = weak_from_this();
    // 1. The link, weakly.
    link_ = link;
    // 2. Every message goes to the link the editor holds at the time, so that
    // a detached editor sends nothing.
    model_->hostSend = [weakEditor](const Bytes& message) {
        const auto editor = weakEditor.lock();
        if (!editor) return true; // dropped
        // Stamped before the link is looked up, so a message dropped for want of a link also
        // restarts the quiet span.
        editor->lastLocalMessage_ = foundation::MainQueue::shared().now();
        const auto current = editor->link_.lock();
        if (!current) return true; // dropped
        return current->sendToEngine(message);
    };
    // 3. Voices.
    model_->voices.set(link->polyphony());
    model_->setVoices = [weakEditor](std::int64_t count) {
        const auto editor = weakEditor.lock();
        if (!editor) return;
        if (const auto current = editor->link_.lock()) current->setPolyphony(count);
    };
    // 4, 5. The engine's program and patch.
    lastProgram_ = link->currentProgram();
    // Recording both values along with the adoption keeps the first tick from taking the same
    // state for a change.
    lastGeneration_ = link->editGeneration();
    model_->adoptEngineState(link->currentProgram(), link->editBufferPatch());
    // 6.
    requestExtensionValues(*link);
    // 7, 8. The editor state: restored by the host later, or held now.
    link->setEditorStateRestored([weakEditor](const Bytes& data) {
        if (const auto editor = weakEditor.lock()) editor->restoreEditorState(data);
    });
    // State the link already holds is applied at once; the callback above serves state that
    // arrives later.
    if (const auto held = link->editorState()) restoreEditorState(*held);
    // 9. The engine answers as the emulated device.
    model_->startDetect();
    // 10, 11. The update check.
    model_->updateAppScheme = "vorn";
    UpdateCheck::check(
        updateFeedOverride().value_or(UpdateCheck::feedLocation()), UpdateCheck::currentBuild(),
        [weakEditor](const std::string& version, std::int64_t build) {
            if (const auto editor = weakEditor.lock())
                editor->model_->updateNotice.set(UpdateCheck::noticeText(version, build));
        });
    // 12. The poll.
    poll_ = foundation::Timer(foundation::MainQueue::shared(), kPollInterval, kPollInterval, 0,
                              [weakEditor] {
                                  if (const auto editor = weakEditor.lock()) editor->tick();
                              });
}

void EmbeddedEditor::detach() {
    // The model's callbacks stay installed, but they find `link_` empty and drop what they are
    // given.
    poll_.cancel();
    poll_ = foundation::Timer();
    link_.reset();
}

bool EmbeddedEditor::quiet(VornEngineLink& link) const {
    const foundation::Nanoseconds now = foundation::MainQueue::shared().now();
    // The sentinel is tested first because subtracting the smallest 64-bit value from the current
    // time would overflow. With a message at 1.0 s, the editor is silent only after 1.5 s.
    const bool silent = lastLocalMessage_ == kDistantPast || now - lastLocalMessage_ > kQuietSpan;
    return silent && link.pendingCommandCount() == 0;
}

void EmbeddedEditor::tick() {
    // 1.
    const auto link = link_.lock();
    if (!link) return;
    // 2. Replies, as from hardware.
    while (auto reply = link->nextEngineReply())
        (void)model_->receiveSysex(*reply);
    // 3, 4.
    const bool isQuiet = quiet(*link);
    // While the editor is not quiet the last values stay untouched, so a change seen now is still
    // a difference at a later tick and is adopted then.
    const std::int64_t program = link->currentProgram();
    const std::uint64_t generation = link->editGeneration();
    // 5. What the host changed behind the editor's back.
    if (isQuiet && (program != lastProgram_ || generation != lastGeneration_)) {
        // Has to be worked out before `lastProgram_` is overwritten.
        const bool programChanged = program != lastProgram_;
        lastProgram_ = program;
        lastGeneration_ = generation;
        const Bytes patch = link->editBufferPatch();
        // The program is passed only when it changed: going from generation 8 to 9 within program
        // 5 passes none along with the patch.
        model_->adoptEngineState(
            programChanged ? std::optional<std::int64_t>(program) : std::nullopt, patch);
        requestExtensionValues(*link);
        link->refreshParameterValues();
    }
    // 6. The name towards the host.
    if (const std::string name = model_->displayName(); name != link->displayName())
        link->setDisplayName(name);
    // 7. The state the host saves.
    const Bytes state = editorStateData();
    // Comparing bytes is enough, since equal states encode equally. With no state recorded yet,
    // the first tick pushes one.
    if (!lastEditorState_ || *lastEditorState_ != state) {
        lastEditorState_ = state;
        link->setEditorState(state);
    }
}

EmbeddedEditor::Bytes EmbeddedEditor::editorStateData() const {
    EmbeddedEditorState state;
    if (const auto& item = model_->libraryItem.get()) state.libraryID = item->id;
    // No slot is written as -1, which decoding reads back as absent.
    state.newSlot = model_->newPatchSlot.get().value_or(-1);
    state.newFromLibrary = model_->newFromLibrary.get();
    return state.encode();
}

void EmbeddedEditor::restoreEditorState(const Bytes& data) {
    // 1.
    const auto stored = EmbeddedEditorState::decode(data);
    if (!stored) return;
    // 2. The engine's program and patch first.
    if (const auto link = link_.lock()) {
        // Updated here too, so that the next tick does not adopt the same state again and disturb
        // what is restored below.
        lastProgram_ = link->currentProgram();
        lastGeneration_ = link->editGeneration();
        model_->adoptEngineState(lastProgram_, link->editBufferPatch());
        requestExtensionValues(*link);
    }
    // 3. A new patch for a slot.
    if (stored->newSlot) {
        // A stored slot takes precedence: the library entry is cleared and any stored ID is
        // ignored.
        model_->setLibraryItem(std::nullopt);
        model_->newPatchSlot.set(*stored->newSlot);
        model_->recomputeHasChanges();
        model_->newFromLibrary.set(stored->newFromLibrary.value_or(false));
        // Counts the restored state as already pushed, so the next tick does not send it back
        // unless it changes.
        lastEditorState_ = editorStateData();
        return;
    }
    // 4. A library entry.
    if (stored->libraryID && !stored->libraryID->empty()) {
        // An ID no longer in the library matches nothing, and the model keeps the engine's patch
        // adopted above.
        for (const LibraryPatch& entry : PatchLibrary::shared().patches.get()) {
            if (entry.id == *stored->libraryID) {
                model_->setLibraryItem(entry);
                lastEditorState_ = editorStateData();
                return;
            }
        }
    }
}

void EmbeddedEditor::requestExtensionValues(VornEngineLink& link) {
    (void)link.sendToEngine(PrivateSysex::message(PrivateSysex::kExtensionRequest));
}
