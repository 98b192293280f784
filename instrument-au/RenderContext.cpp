#include "RenderContext.h"

#include "MatrixEngine.h"

RenderContext::RenderContext(matrix::MatrixEngine& owner)
    : engine(&owner), left(kInitialFrames, 0.0f), right(kInitialFrames, 0.0f) {
    parser.engine = engine;
    editorParser.engine = engine;
}

void RenderContext::routeEngineOutput(const std::uint8_t* bytes, int length) noexcept {
    if (bytes == nullptr || length <= 0) return;
    if (draining) {
        toEditor.push(bytes, static_cast<std::size_t>(length));
        return;
    }
    if (midiOut) midiOut(sampleTime, 0, length, bytes);
}

void RenderContext::engineOutput(void* context, const std::uint8_t* bytes, int length) noexcept {
    static_cast<RenderContext*>(context)->routeEngineOutput(bytes, length);
}

void RenderContext::drainEditorMessages() noexcept {
    draining = true;
    for (;;) {
        const std::size_t length = toEngine.pop(scratch.data(), scratch.size());
        if (length == 0) break;
        editorParser.feed(scratch.data(), static_cast<int>(length));
    }
    draining = false;
}
