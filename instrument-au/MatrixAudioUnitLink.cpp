// The editor's engine link: MIDI through the rings, counters from the engine's
// atomics, and the editor's own state and display name.
#include "MatrixAudioUnit.h"

#include "SharedCopyRecord.h"

// Puts the message in the ring for the render thread and passes on the ring's answer. Messages
// refused by a full ring are counted and appear in renderDrops.
bool MatrixAudioUnit::sendToEngine(const Bytes& message) {
    return ctx_->toEngine.push(message.data(), message.size());
}

// Takes one reply per call, so a caller drains the ring by calling until it gets nullopt. The
// stack buffer has the scratch size of the render context, and the bytes are copied out at their
// real length.
std::optional<MatrixAudioUnit::Bytes> MatrixAudioUnit::nextEngineReply() {
    std::array<std::uint8_t, RenderContext::kScratchSize> buffer;
    const std::size_t length = ctx_->toEditor.pop(buffer.data(), buffer.size());
    if (length == 0) return std::nullopt;
    return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
}

// Holds the patch bytes alone; stereo spread and auto pan live in the patch's ext bytes and are
// not part of the result.
MatrixAudioUnit::Bytes MatrixAudioUnit::editBufferPatch() const {
    const matrix::Patch patch = engine_->editPatch();
    return Bytes(patch.data.begin(), patch.data.end());
}

// A record that cannot be read is left out and the others still count. The engine gets the list in
// one call, even when nothing is left in it.
void MatrixAudioUnit::setSharedUserCopies(const std::vector<Bytes>& records) {
    std::vector<matrix::MatrixEngine::SharedCopy> copies;
    copies.reserve(records.size());
    for (const Bytes& bytes : records) {
        const auto record = SharedCopyRecord::read(bytes);
        if (record) copies.push_back({record->slot, record->active, record->patch});
    }
    engine_->setSharedUserCopies(std::move(copies));
}

std::int64_t MatrixAudioUnit::currentProgram() const {
    return engine_->currentProgram();
}

std::uint64_t MatrixAudioUnit::editGeneration() const {
    return engine_->editGeneration();
}

std::int64_t MatrixAudioUnit::pendingCommandCount() const {
    return engine_->pendingCommandCount();
}

// The engine's voice count, not the 0 or 1 that the "polyphony" parameter carries.
std::int64_t MatrixAudioUnit::polyphony() const {
    return engine_->polyphony();
}

// Returns a copy made under the lock, so a later setEditorState does not alter what the caller
// holds.
std::optional<MatrixAudioUnit::Bytes> MatrixAudioUnit::editorState() const {
    std::lock_guard lock(namesMutex_);
    return editorState_;
}

void MatrixAudioUnit::setEditorState(const Bytes& state) {
    std::lock_guard lock(namesMutex_);
    editorState_ = state;
}

// The callback is copied out and the lock released before the caller can run it. The mutex is not
// recursive, so a callback run under it would deadlock on calling setEditorState.
MatrixAudioUnit::EditorStateRestored MatrixAudioUnit::editorStateRestored() const {
    std::lock_guard lock(namesMutex_);
    return editorStateRestored_;
}

void MatrixAudioUnit::setEditorStateRestored(EditorStateRestored callback) {
    std::lock_guard lock(namesMutex_);
    editorStateRestored_ = std::move(callback);
}

// The counters are read one after another while rendering may go on, so they need not belong to
// the same instant. Cut SysEx is the sum of two parsers: 2 from the host's and 1 from the editor's
// give 3.
MatrixAudioUnit::RenderDrops MatrixAudioUnit::renderDrops() const {
    RenderDrops drops;
    drops.editorRingOverflows = ctx_->toEditor.overflowCount();
    drops.engineRingOverflows = ctx_->toEngine.overflowCount();
    drops.sysexCut = ctx_->parser.cutSysexCount() + ctx_->editorParser.cutSysexCount();
    drops.fencedRenderCalls = ctx_->fence.refusedCount();
    drops.commandQueueFull = engine_->droppedCommandCount();
    drops.changedRingOverflows = engine_->droppedChangeCount();
    return drops;
}

// The texts follow the field order of RenderDrops; a counter added there needs its own entry here
// to reach the host.
std::vector<AURenderDropCount> MatrixAudioUnit::renderDropCounts() const {
    const RenderDrops drops = renderDrops();
    return {
        {"engine replies refused by the full ring to the editor", drops.editorRingOverflows},
        {"editor messages refused by the full ring to the engine", drops.engineRingOverflows},
        {"SysEx messages cut at 8,192 bytes", drops.sysexCut},
        {"render calls silenced by a state change in progress", drops.fencedRenderCalls},
        {"engine commands refused by the full queue", drops.commandQueueFull},
        {"program changes not announced to the editor", drops.changedRingOverflows},
    };
}
