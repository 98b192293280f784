/*
 * Connects an editor to the processor through an object that can outlive it. Messages go to the
 * engine through `sendToEngine` and replies are polled with `nextEngineReply`; other calls read or
 * set engine values directly. After `detach`, those calls do nothing or return a neutral value.
 * The editor state, its restore callback and the display name live in the link itself, guarded by
 * the mutex, and stay usable without a processor.
 */
#include "VornVSTLink.h"

#include "Processor.h"
#include "RenderContext.h"
#include "SavedEditsSync.h"
#include "SharedCopyRecord.h"

#include "MatrixEngine.h"
#include "PatchBytes.h"

#include "foundation/MainQueue.h"

#include <array>

namespace vorn {

namespace {

// The answer of `polyphony` when no processor is attached.
constexpr int kDetachedVoices = 6;

// Opcodes of the synth's SysEx that change the patch or the program: patch
// dump, parameter edit, bus edit, edit-buffer dump, store.
constexpr bool editingOpcode(std::uint8_t opcode) {
    return opcode == 1 || opcode == 6 || opcode == 11 || opcode == 13 || opcode == 14;
}

} // namespace

std::shared_ptr<VornVSTLink> VornVSTLink::create(Processor* processor) {
    return std::shared_ptr<VornVSTLink>(new VornVSTLink(processor));
}

VornVSTLink::~VornVSTLink() = default;

void VornVSTLink::setSavedEditsSync(std::shared_ptr<SavedEditsSync> sync) {
    savedEditsSync_ = std::move(sync);
}

void VornVSTLink::detach() noexcept {
    processor_ = nullptr;
}

// Decides by the leading bytes, testing the length before each read. F0 10 06 06 counts as an
// edit; so does B0 07 64, whose high nibble is 0xB, a control change. The note 90 3C 64 does not.
bool VornVSTLink::marksProjectDirty(const Bytes& m) {
    if (m.size() >= 4 && m[0] == 0xF0 && m[1] == 0x10 && m[2] == 0x06) return editingOpcode(m[3]);
    // The extension values (stereo spread, auto pan).
    if (m.size() >= 5 && m[0] == 0xF0 && m[1] == 0x7D && m[2] == 'Q' && m[3] == 'K' && m[4] == 0x10)
        return true;
    if (m.size() >= 2 && m[0] != 0xF0) {
        const int kind = m[0] >> 4;
        return kind == 0xB || kind == 0xC;
    }
    return false;
}

bool VornVSTLink::sendToEngine(const Bytes& message) {
    // Reports success when detached: false would make the editor keep the message and retry with
    // nobody to take it.
    if (processor_ == nullptr) return true;
    // A full ring refuses the message: the editor keeps it and sends it again.
    if (!processor_->sendEditorMessage(message.data(), message.size())) return false;
    // Marked only once the ring has accepted the message, so a refused one doesn't dirty the
    // project.
    if (marksProjectDirty(message)) processor_->markProjectDirty();
    return true;
}

std::optional<VornVSTLink::Bytes> VornVSTLink::nextEngineReply() {
    if (processor_ == nullptr) return std::nullopt;
    std::array<std::uint8_t, RenderContext::kScratchSize> buffer;
    const std::size_t length = processor_->nextReply(buffer.data(), buffer.size());
    // Zero length means no reply is waiting; otherwise only the filled part of the buffer is
    // copied out.
    if (length == 0) return std::nullopt;
    return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
}

VornVSTLink::Bytes VornVSTLink::editBufferPatch() const {
    // Without a processor the editor still gets a complete patch, the initial one.
    const matrix::Patch patch =
        processor_ != nullptr ? processor_->engine().editPatch() : matrix::initPatch();
    return Bytes(patch.data.begin(), patch.data.end());
}

void VornVSTLink::refreshParameterValues() {
    if (processor_ != nullptr) processor_->refreshParameters();
}

void VornVSTLink::setSharedUserCopies(const std::vector<Bytes>& records) {
    if (processor_ == nullptr) return;
    std::vector<matrix::MatrixEngine::SharedCopy> copies;
    copies.reserve(records.size());
    // Records that can't be read are skipped, so the engine may get fewer copies than were passed
    // in. An empty list is still handed over.
    for (const Bytes& bytes : records)
        if (const auto record = SharedCopyRecord::read(bytes))
            copies.push_back({record->slot, record->active, record->patch});
    processor_->engine().setSharedUserCopies(std::move(copies));
    if (!processor_->isActive()) processor_->serviceWhileInactiveMain();
}

std::int64_t VornVSTLink::currentProgram() const {
    return processor_ != nullptr ? processor_->engine().currentProgram() : 0;
}

std::uint64_t VornVSTLink::editGeneration() const {
    return processor_ != nullptr ? processor_->engine().editGeneration() : 0;
}

std::int64_t VornVSTLink::pendingCommandCount() const {
    return processor_ != nullptr ? processor_->engine().pendingCommandCount() : 0;
}

std::int64_t VornVSTLink::polyphony() const {
    return processor_ != nullptr ? processor_->engine().polyphony() : kDetachedVoices;
}

void VornVSTLink::setPolyphony(std::int64_t count) {
    if (processor_ != nullptr) processor_->setVoiceCountFromEditor(count);
}

std::optional<VornVSTLink::Bytes> VornVSTLink::editorState() const {
    std::lock_guard lock(mutex_);
    return editorState_;
}

void VornVSTLink::setEditorState(const Bytes& state) {
    std::lock_guard lock(mutex_);
    editorState_ = state;
}

// Returns a copy, so the caller can invoke the callback after the mutex is released.
VornVSTLink::EditorStateRestored VornVSTLink::editorStateRestored() const {
    std::lock_guard lock(mutex_);
    return editorStateRestored_;
}

void VornVSTLink::setEditorStateRestored(EditorStateRestored callback) {
    std::lock_guard lock(mutex_);
    editorStateRestored_ = std::move(callback);
}

std::string VornVSTLink::displayName() const {
    std::lock_guard lock(mutex_);
    return displayName_;
}

void VornVSTLink::setDisplayName(std::string name) {
    std::lock_guard lock(mutex_);
    displayName_ = std::move(name);
}

void VornVSTLink::restoreEditorState(const Bytes& state) {
    // Stored before the callback is looked up, so an editor that reads `editorState` when called
    // finds this state or a newer one. With no callback set, the state simply waits here.
    setEditorState(state);
    if (EditorStateRestored restored = editorStateRestored())
        foundation::MainQueue::shared().async(
            [restored = std::move(restored), state] { restored(state); });
}

} // namespace vorn
