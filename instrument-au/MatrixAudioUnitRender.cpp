// Render resources and the render block: the editor's messages first, then the
// host's timed events, each at its sample, with the engine rendering up to it.
#include "MatrixAudioUnit.h"

#include "audiounit/AudioUnitErrors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaximumMidiEventLength = 3; // bytes held in the event itself
constexpr int kAutoPanBit = 0x01;

// The event's offset into this render call, 0..frames.
int eventOffset(AUEventSampleTime time, std::int64_t start, int frames) noexcept {
    // With start 1000 and 512 frames, an event at 990 gives 0, one at 1100 gives 100 and one at
    // 2000 gives 512, which is applied after the whole block has been rendered.
    if (time <= start) return 0;
    if (time - start >= frames) return frames;
    return static_cast<int>(time - start);
}

void writeOutput(AudioBufferList& output, float* left, float* right, int frames) noexcept {
    // A single output buffer gets the average of both channels, mixed in place in left: 0.8 and
    // 0.4 give 0.6.
    if (output.numberBuffers < 2) {
        for (int i = 0; i < frames; ++i)
            left[i] = (left[i] + right[i]) * 0.5f;
    }
    const auto bytes = static_cast<std::uint32_t>(static_cast<std::size_t>(frames) * sizeof(float));
    for (std::uint32_t i = 0; i < output.numberBuffers; ++i) {
        AudioBuffer& buffer = output.buffer(i);
        // Buffer 1 takes the right channel, any other the left.
        float* source = i == 1 ? right : left;
        if (buffer.data != nullptr) {
            std::memcpy(buffer.data, source, std::min(bytes, buffer.dataByteSize));
        } else {
            // A host that passes no memory is handed the unit's own buffer, whose contents last
            // only until the next render call.
            buffer.data = source;
            buffer.dataByteSize = bytes;
        }
    }
}

} // namespace

OSStatus MatrixAudioUnit::allocateRenderResources() {
    // Allocating again while allocated is allowed: keep a running render out.
    const RenderFenceGuard fence(ctx_->fence);
    if (!fence.clear()) return kAudioUnitErr_CannotDoInCurrentContext;
    const OSStatus status = AUAudioUnit::allocateRenderResources();
    if (status != noErr) return status;
    // The base has checked the bus format, rate included; the engine agrees.
    if (!engine_->prepare(outputBus_->format().sampleRate))
        return kAudioUnitErr_FormatNotSupported;
    // The render block checks frameCount against left alone, so right must get the same size.
    const std::size_t frames = maximumFramesToRender();
    ctx_->left.assign(frames, 0.0f);
    ctx_->right.assign(frames, 0.0f);
    ctx_->midiOut = MIDIOutputEventBlock();
    // The engine is given a bare pointer to the context, which deallocateRenderResources takes
    // back.
    engine_->setSysexOutput(&RenderContext::engineOutput, ctx_.get());
    return noErr;
}

void MatrixAudioUnit::deallocateRenderResources() {
    AUAudioUnit::deallocateRenderResources();
    const RenderFenceGuard fence(ctx_->fence);
    if (!fence.clear()) return; // a render call is still inside: leave the engine to it
    engine_->reset();
    engine_->setSysexOutput(nullptr, nullptr);
    ctx_->midiOut = nullptr;
}

void MatrixAudioUnit::reset() {
    const RenderFenceGuard fence(ctx_->fence);
    // If a render call is still inside, the reset is skipped and the caller is not told.
    if (fence.clear()) engine_->reset();
}

AUInternalRenderBlock MatrixAudioUnit::internalRenderBlock() {
    // The block captures the bare context and not the unit, so the context must outlive every copy
    // of the block.
    return [ctx = ctx_.get()](AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp,
                              AUAudioFrameCount frameCount, std::int64_t,
                              AudioBufferList* outputData, const AURenderEvent* events,
                              const AURenderPullInputBlock*) noexcept -> AUAudioUnitStatus {
        RenderContext& c = *ctx;
        if (frameCount > c.left.size()) return kAudioUnitErr_TooManyFramesToProcess;
        const int frames = static_cast<int>(frameCount);
        float* left = c.left.data();
        float* right = c.right.data();
        // Silence goes in first, so a call that cannot enter the fence still delivers silence and
        // returns noErr.
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);

        if (c.fence.enter()) {
            matrix::MatrixEngine& engine = *c.engine;
            const std::int64_t start =
                timestamp != nullptr ? static_cast<std::int64_t>(timestamp->sampleTime) : 0;
            c.sampleTime = start;
            c.drainEditorMessages();

            int done = 0;
            // Renders up to each event, then applies it. With 512 frames and events at 0 and 100,
            // the first is applied before any rendering, the second after frames 0 to 99, and
            // frames 100 to 511 follow the loop. Events at the same offset have nothing rendered
            // between them, and one earlier than done is applied without going back.
            for (const AURenderEvent* event = events; event != nullptr; event = event->head.next) {
                const int offset = eventOffset(event->head.eventSampleTime, start, frames);
                if (done < offset) {
                    c.sampleTime = start + done;
                    engine.renderStereo(left + done, right + done, offset - done);
                    done = offset;
                }
                c.sampleTime = start + offset;
                switch (event->head.eventType) {
                case AURenderEventType::parameter:
                case AURenderEventType::parameterRamp:
                    // A ramp jumps to its end value.
                    applyParameterNow(c, event->parameter.parameterAddress, event->parameter.value);
                    break;
                case AURenderEventType::MIDI:
                    c.parser.feed(
                        event->MIDI.bytes(),
                        std::min(static_cast<int>(event->MIDI.length), kMaximumMidiEventLength));
                    break;
                case AURenderEventType::MIDISysEx:
                    // The length is not capped here, because the bytes of a SysEx event run on
                    // past the three that a plain one holds.
                    c.parser.feed(event->MIDI.bytes(), static_cast<int>(event->MIDI.length));
                    break;
                case AURenderEventType::MIDIEventList:
                    c.parser.feedEventList(event->MIDIEventsList.eventList);
                    break;
                }
            }
            if (done < frames) {
                c.sampleTime = start + done;
                engine.renderStereo(left + done, right + done, frames - done);
            }
            // Sits inside the branch because only a successful enter may be matched by a leave.
            c.fence.leave();
        }

        if (outputData != nullptr) writeOutput(*outputData, left, right, frames);
        return noErr;
    };
}

void MatrixAudioUnit::applyParameterNow(RenderContext& context, AUParameterAddress address,
                                        AUValue value) noexcept {
    matrix::MatrixEngine& engine = *context.engine;
    // The whole-number parameters use the rounded v; volume alone uses the raw value.
    const int v = roundedValue(value);
    switch (address) {
    case kPatchAddress: {
        // Automation that holds the current program must not cut notes or drop edits.
        const int program = std::clamp(v, 0, matrix::kProgramCount - 1);
        if (program != engine.reportedProgram()) engine.selectProgramNow(program, false);
        return;
    }
    case kVolumeAddress:
        // std::clamp would let NaN through, since comparisons with NaN are false, so NaN is
        // dropped here.
        if (!std::isnan(value)) engine.setMasterVolume(std::clamp(value, 0.0f, 1.0f));
        return;
    case kPolyphonyAddress:
        // Any nonzero value selects 12, zero selects 6.
        engine.setPolyphonyNow(v != 0 ? 12 : 6);
        return;
    case kStereoWidthAddress:
        engine.setPatchExtNow(0, v);
        return;
    case kAutoPanAddress: {
        // Only bit 0 is replaced: flags of 0x06 become 0x07 when v is nonzero and stay 0x06 when
        // it is 0.
        const int flags = engine.part(0).live.ext[1] & ~kAutoPanBit;
        engine.setPatchExtNow(1, flags | (v != 0 ? kAutoPanBit : 0));
        return;
    }
    default:
        break;
    }
    // The remaining addresses map to patch bytes; a negative result means there is none, and the
    // value is ignored.
    const int byte = byteForAddress(address);
    if (byte >= 0) engine.setPatchByteNow(static_cast<unsigned>(byte), v);
}
