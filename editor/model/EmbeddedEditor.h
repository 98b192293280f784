#pragma once

#include "EmbeddedEditorState.h"

#include "VornEngineLink.h"

#include "foundation/MonotonicTime.h"
#include "foundation/Timer.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RemoteModel;
namespace ui {
class HostingController;
}

// The editor inside an instrument: an embedded model with its editor view,
// bound to the engine through an engine link. Every edit reaches the engine as
// the MIDI message a hardware unit would get; a 20 ms poll on the main queue
// feeds the engine's replies to the model, reloads the edit patch when the
// engine changed it while the editor was quiet, and pushes the patch name and
// the editor's state to the link for the host to save.
//
// A main-thread object, made with `make`: the poll and the model's send
// function hold it weakly. A last release on another thread hands the
// destruction to the main queue.
class EmbeddedEditor : public std::enable_shared_from_this<EmbeddedEditor> {
public:
    using Bytes = VornEngineLink::Bytes;

    // How long after the model's last message the editor counts as quiet.
    static constexpr foundation::Nanoseconds kQuietSpan = 500'000'000;
    static constexpr double kPollInterval = 0.02; // seconds
    // When the model has sent nothing yet.
    static constexpr foundation::Nanoseconds kDistantPast =
        std::numeric_limits<foundation::Nanoseconds>::min();

    // Builds the embedded model on the editor's defaults and its hosting
    // controller; unattached.
    static std::shared_ptr<EmbeddedEditor> make();
    ~EmbeddedEditor();
    EmbeddedEditor(const EmbeddedEditor&) = delete;
    EmbeddedEditor& operator=(const EmbeddedEditor&) = delete;

    // A new hosting controller holding the editor view over `model`.
    static std::shared_ptr<ui::HostingController>
    makeHostingController(const std::shared_ptr<RemoteModel>& model);

    // Binds the model to `link` and starts the poll. Detach before attaching
    // again.
    void attach(const std::shared_ptr<VornEngineLink>& link);
    // Stops the poll and forgets the link; from then on the model's messages
    // are dropped.
    void detach();
    // One poll step.
    void tick();

    // The current state, encoded (empty when it cannot be encoded).
    Bytes editorStateData() const;
    // Applies a stored state; bytes that are no such state change nothing.
    void restoreEditorState(const Bytes& data);
    // Asks `link` for the extension values, past the model's queue.
    static void requestExtensionValues(VornEngineLink& link);

    // Test seam: the update feed that attaching checks from now on (none:
    // the one this build was made with).
    static void setUpdateFeedForTesting(std::optional<std::string> location);

    // ---- Fields ----
    const std::shared_ptr<RemoteModel>& model() const noexcept { return model_; }
    const std::shared_ptr<ui::HostingController>& hosting() const noexcept { return hosting_; }
    void setHosting(std::shared_ptr<ui::HostingController> hosting);
    std::shared_ptr<VornEngineLink> link() const { return link_.lock(); }
    bool polling() const noexcept { return poll_.isActive(); }
    std::int64_t lastProgram() const noexcept { return lastProgram_; }
    std::uint64_t lastGeneration() const noexcept { return lastGeneration_; }
    foundation::Nanoseconds lastLocalMessage() const noexcept { return lastLocalMessage_; }
    const std::optional<Bytes>& lastEditorState() const noexcept { return lastEditorState_; }

private:
    struct Deleter;
    EmbeddedEditor();
    bool quiet(VornEngineLink& link) const;

    std::shared_ptr<RemoteModel> model_;
    std::shared_ptr<ui::HostingController> hosting_;
    std::weak_ptr<VornEngineLink> link_;
    foundation::Timer poll_;
    std::int64_t lastProgram_ = -1;
    std::uint64_t lastGeneration_ = 0;
    foundation::Nanoseconds lastLocalMessage_ = kDistantPast;
    std::optional<Bytes> lastEditorState_;
};
