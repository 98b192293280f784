#pragma once

#include "VornEngineLink.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace embeddedtest {

// An engine link that answers from its fields and writes every call into a
// log that outlives it ("send" calls carry their bytes). Main thread.
class RecordingLink final : public VornEngineLink {
public:
    struct Log {
        std::vector<std::string> calls;
        // The nth entry belongs to the nth "send" in calls, which is why clear() empties both.
        std::vector<Bytes> sent;
        void clear() {
            calls.clear();
            sent.clear();
        }
        std::size_t count(const std::string& call) const;
    };

    // The default argument is evaluated at each construction, so links share a log only when given
    // the same one.
    explicit RecordingLink(std::shared_ptr<Log> sharedLog = std::make_shared<Log>())
        : log(std::move(sharedLog)) {}

    bool sendToEngine(const Bytes& message) override;
    std::optional<Bytes> nextEngineReply() override;
    Bytes editBufferPatch() const override;
    void refreshParameterValues() override { note("refreshParameterValues"); }
    // Only the call is logged; the copies are dropped.
    void setSharedUserCopies(const std::vector<Bytes>&) override { note("setSharedUserCopies"); }
    std::int64_t currentProgram() const override;
    std::uint64_t editGeneration() const override;
    std::int64_t pendingCommandCount() const override;
    std::int64_t polyphony() const override;
    void setPolyphony(std::int64_t count) override;
    std::optional<Bytes> editorState() const override;
    void setEditorState(const Bytes& state) override;
    // Reading the callback leaves no entry in the log.
    EditorStateRestored editorStateRestored() const override { return restored; }
    void setEditorStateRestored(EditorStateRestored callback) override;
    std::string displayName() const override;
    void setDisplayName(std::string name) override;

    std::shared_ptr<Log> log;
    std::int64_t program = 0;
    std::uint64_t generation = 1;
    std::int64_t pending = 0;
    std::int64_t voices = 6;
    Bytes patch;
    // Handed out from the front, one for each call.
    std::deque<Bytes> replies;
    std::optional<Bytes> state;
    std::string name;
    EditorStateRestored restored;
    bool accepts = true;

private:
    // Can be const because it changes the log pointed to, not the pointer, so const getters are
    // logged as well.
    void note(const std::string& call) const { log->calls.push_back(call); }
};

} // namespace embeddedtest
