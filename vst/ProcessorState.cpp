// The state stream: the engine's blob, the editor's opaque state and the
// master volume.
#include "Processor.h"

#include "StateStream.h"
#include "VornVSTLink.h"

#include "base/source/fstreamer.h"
#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorn {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Reads `length` bytes, growing the buffer only as bytes arrive, so that a
// hostile length does not allocate what the stream does not hold.
bool readBytes(IBStreamer& in, std::uint32_t length, std::vector<std::uint8_t>& bytes) {
    constexpr std::uint32_t kChunk = 64 * 1024;
    bytes.clear();
    while (bytes.size() < length) {
        const std::uint32_t want =
            std::min<std::uint32_t>(kChunk, length - static_cast<std::uint32_t>(bytes.size()));
        const std::size_t at = bytes.size();
        bytes.resize(at + want);
        const TSize got = in.readRaw(bytes.data() + at, want);
        if (got != static_cast<TSize>(want)) return false;
    }
    return true;
}

bool writeBytes(IBStreamer& out, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return true;
    return out.writeRaw(bytes.data(), static_cast<TSize>(bytes.size())) ==
           static_cast<TSize>(bytes.size());
}

} // namespace

tresult PLUGIN_API Processor::getState(IBStream* stream) {
    pumpFromHostCall();
    if (stream == nullptr) return kInvalidArgument;
    IBStreamer out(stream, kLittleEndian);
    const std::vector<std::uint8_t> blob = engine_->saveState();
    std::vector<std::uint8_t> editor;
    if (link_)
        if (std::optional<std::vector<std::uint8_t>> saved = link_->editorState())
            editor = std::move(*saved);
    if (!out.writeInt32(state::kMagic) || !out.writeInt32(state::kVersion) ||
        !out.writeInt32u(static_cast<uint32>(blob.size())) || !writeBytes(out, blob) ||
        !out.writeInt32u(static_cast<uint32>(editor.size())) || !writeBytes(out, editor) ||
        !out.writeFloat(engine_->masterVolume()))
        return kResultFalse;
    return kResultOk;
}

tresult PLUGIN_API Processor::setState(IBStream* stream) {
    if (stream == nullptr) return kInvalidArgument;
    IBStreamer in(stream, kLittleEndian);
    int32 magic = 0;
    int32 version = 0;
    uint32 length = 0;
    if (!in.readInt32(magic) || magic != state::kMagic) return kResultFalse;
    if (!in.readInt32(version) || (version != state::kFirstVersion && version != state::kVersion))
        return kResultFalse;
    if (!in.readInt32u(length) || length > state::kMaxEngineBytes) return kResultFalse;
    std::vector<std::uint8_t> blob;
    if (!readBytes(in, length, blob)) return kResultFalse;
    {
        // A running `process` leaves first; later ones render silence until
        // the engine stands again.
        const RenderFenceGuard fence(ctx_->fence);
        if (!fence.clear()) return kResultFalse;
        if (!engine_->loadState(blob.data(), blob.size())) return kResultFalse;
    }

    // From here on the call succeeds: a missing or broken tail is ignored.
    bool editorComplete = false;
    uint32 editorLength = 0;
    if (in.readInt32u(editorLength)) {
        if (editorLength == 0) {
            editorComplete = true;
        } else if (editorLength <= state::kMaxEditorBytes) {
            std::vector<std::uint8_t> editor;
            if (readBytes(in, editorLength, editor)) {
                editorComplete = true;
                if (link_) link_->restoreEditorState(editor);
            }
        }
    }
    // A first-version stream keeps the volume the instance has.
    float volume = 0.0f;
    if (version >= state::kVersion && editorComplete && in.readFloat(volume) &&
        std::isfinite(volume))
        engine_->setMasterVolume(std::clamp(volume, 0.0f, 1.0f));

    refreshParameters();
    return kResultOk;
}

std::vector<std::uint8_t> Processor::stateBytes() const {
    IPtr<MemoryStream> stream(new MemoryStream(), false);
    const_cast<Processor*>(this)->getState(stream);
    const auto size = static_cast<std::size_t>(stream->getSize());
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream->getData());
    return std::vector<std::uint8_t>(data, data + size);
}

} // namespace vorn
