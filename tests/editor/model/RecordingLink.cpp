/*
 * Implements the calls of the test link. Each one first notes its name in the shared log and then
 * answers from, or stores into, a public field, so a test sets the fields beforehand and reads the
 * log afterwards. No call changes a field belonging to another.
 */
#include "RecordingLink.h"

#include "MatrixProtocol.h"

#include <algorithm>

namespace embeddedtest {

// Compares whole names, so "polyphony" does not count "setPolyphony".
std::size_t RecordingLink::Log::count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

bool RecordingLink::sendToEngine(const Bytes& message) {
    note("send");
    // Kept even when accepts is false, so a test can see what was offered and refused.
    log->sent.push_back(message);
    return accepts;
}

std::optional<VornEngineLink::Bytes> RecordingLink::nextEngineReply() {
    note("nextEngineReply");
    // The call is already noted, so polls that find nothing are counted too.
    if (replies.empty()) return std::nullopt;
    Bytes reply = std::move(replies.front());
    replies.pop_front();
    return reply;
}

VornEngineLink::Bytes RecordingLink::editBufferPatch() const {
    note("editBufferPatch");
    return patch;
}

std::int64_t RecordingLink::currentProgram() const {
    note("currentProgram");
    return program;
}

std::uint64_t RecordingLink::editGeneration() const {
    note("editGeneration");
    return generation;
}

std::int64_t RecordingLink::pendingCommandCount() const {
    note("pendingCommandCount");
    return pending;
}

std::int64_t RecordingLink::polyphony() const {
    note("polyphony");
    return voices;
}

void RecordingLink::setPolyphony(std::int64_t count) {
    note("setPolyphony");
    voices = count;
}

std::optional<VornEngineLink::Bytes> RecordingLink::editorState() const {
    note("editorState");
    return state;
}

void RecordingLink::setEditorState(const Bytes& newState) {
    note("setEditorState");
    // Does not call the restored callback; a test that wants it has to call it itself.
    state = newState;
}

void RecordingLink::setEditorStateRestored(EditorStateRestored callback) {
    note("setEditorStateRestored");
    restored = std::move(callback);
}

std::string RecordingLink::displayName() const {
    note("displayName");
    return name;
}

void RecordingLink::setDisplayName(std::string newName) {
    note("setDisplayName");
    name = std::move(newName);
}

} // namespace embeddedtest
