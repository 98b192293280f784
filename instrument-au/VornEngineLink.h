#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The editor's only way to an engine: MIDI bytes in and out, a few counters, the
// editor's opaque state and display name, and the saved edits as byte records
// (SharedCopyRecord). Implemented by each instrument that hosts an engine.
//
// The editor keeps a link as a std::weak_ptr, so implementations live in a
// std::shared_ptr. Every operation is called on the main thread and returns
// without waiting for the engine.
class VornEngineLink {
public:
    using Bytes = std::vector<std::uint8_t>;
    using EditorStateRestored = std::function<void(const Bytes& state)>;

    virtual ~VornEngineLink() = default;

    // One complete MIDI message (a channel message, or a whole SysEx from F0 to
    // F7); the engine gets it as from its MIDI input, in the order sent.
    // False when the engine cannot take it now (its ring is full): nothing was
    // queued, and the caller keeps the message to send again later.
    virtual bool sendToEngine(const Bytes& message) = 0;
    // The oldest message the engine addressed to the editor and not yet taken.
    virtual std::optional<Bytes> nextEngineReply() = 0;
    // The engine's edit patch: 134 bytes in the hardware layout.
    virtual Bytes editBufferPatch() const = 0;
    // The host-visible parameters take the engine's current values.
    virtual void refreshParameterValues() = 0;
    // The engine's user copies become these saved edits, one SharedCopyRecord each.
    virtual void setSharedUserCopies(const std::vector<Bytes>& records) = 0;

    virtual std::int64_t currentProgram() const = 0;
    // Changes whenever the edit patch changes; compare for inequality only.
    virtual std::uint64_t editGeneration() const = 0;
    // Engine commands queued and not yet applied.
    virtual std::int64_t pendingCommandCount() const = 0;
    // The engine's voice count (6 or 12).
    virtual std::int64_t polyphony() const = 0;
    virtual void setPolyphony(std::int64_t count) = 0;

    // What the host saves with the plug-in's state for the editor; none until
    // stored by the editor or by a host restore.
    virtual std::optional<Bytes> editorState() const = 0;
    virtual void setEditorState(const Bytes& state) = 0;
    // Called on the main thread with the editor state of every restored host
    // state that holds one. Empty: none.
    virtual EditorStateRestored editorStateRestored() const = 0;
    virtual void setEditorStateRestored(EditorStateRestored callback) = 0;

    // The name of the current patch towards the host; empty before the first.
    virtual std::string displayName() const = 0;
    virtual void setDisplayName(std::string name) = 0;

protected:
    VornEngineLink() = default;
    VornEngineLink(const VornEngineLink&) = default;
    VornEngineLink& operator=(const VornEngineLink&) = default;
};
