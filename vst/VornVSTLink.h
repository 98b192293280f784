#pragma once

#include "VornEngineLink.h"

class SavedEditsSync;

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

class Processor;

// The editor's way to the engine inside the VST 3 processor. It keeps a plain
// pointer to its processor until the processor's `terminate` detaches it; from
// then on every engine operation answers a fixed default, while the editor's
// own values (state, restore callback, display name) keep working.
//
// UI thread, except `restoreEditorState`, which the host's thread calls.
class VornVSTLink final : public VornEngineLink {
public:
    static std::shared_ptr<VornVSTLink> create(Processor* processor);
    ~VornVSTLink() override;

    // Called once, by the processor's `terminate`.
    void detach() noexcept;
    bool isDetached() const noexcept { return processor_ == nullptr; }

    // ---- VornEngineLink ----
    // Detached: dropped, and reported as taken, since no engine will ever take it.
    bool sendToEngine(const Bytes& message) override;
    std::optional<Bytes> nextEngineReply() override;
    Bytes editBufferPatch() const override;
    void refreshParameterValues() override;
    void setSharedUserCopies(const std::vector<Bytes>& records) override;
    std::int64_t currentProgram() const override;
    std::uint64_t editGeneration() const override;
    std::int64_t pendingCommandCount() const override;
    std::int64_t polyphony() const override;
    void setPolyphony(std::int64_t count) override;
    std::optional<Bytes> editorState() const override;
    void setEditorState(const Bytes& state) override;
    EditorStateRestored editorStateRestored() const override;
    void setEditorStateRestored(EditorStateRestored callback) override;
    std::string displayName() const override;
    void setDisplayName(std::string name) override;

    // Host's thread (setState): stores the state and hands it to the editor's
    // restore callback on the main queue.
    void restoreEditorState(const Bytes& state);

    // The saved-edit sync that `initialize` makes and `terminate` drops; the
    // link keeps it. UI thread.
    std::shared_ptr<SavedEditsSync> savedEditsSync() const { return savedEditsSync_; }
    void setSavedEditsSync(std::shared_ptr<SavedEditsSync> sync);

    // Whether an editor message changes the patch or the program, so that the
    // host's project is marked as changed.
    static bool marksProjectDirty(const Bytes& message);

private:
    explicit VornVSTLink(Processor* processor) : processor_(processor) {}

    Processor* processor_;
    mutable std::mutex mutex_; // the editor state and the callback
    std::optional<Bytes> editorState_;
    EditorStateRestored editorStateRestored_;
    std::string displayName_;
    std::shared_ptr<SavedEditsSync> savedEditsSync_;
};

} // namespace vorn
