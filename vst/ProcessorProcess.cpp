// The render thread: the editor's messages first, then the block's parameter
// points and events in sample order, with the engine rendering up to each.
#include "Processor.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Only the high half of the status byte; status() adds the channel in the low half.
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kPolyPressure = 0xA0;

// A 0..1 value as a 7-bit MIDI value: nearest, halves away from zero, clamped.
std::uint8_t midiValue(double x, int lowest) noexcept {
    // NaN counts as 0. The first clamp keeps huge inputs within what lround and int can hold, and
    // the second sets the real limits: 0.5 gives 63.5 and so 64, while 0.0 with a lowest of 1
    // gives 1.
    const double scaled = std::isnan(x) ? 0.0 : std::clamp(x, -2.0, 2.0) * 127.0;
    return static_cast<std::uint8_t>(
        std::clamp(static_cast<int>(std::lround(scaled)), lowest, 127));
}

std::uint8_t status(std::uint8_t kind, int channel) noexcept {
    return static_cast<std::uint8_t>(kind | (channel & 0x0F));
}

} // namespace

// The fence is held while the engine is in use, so setState cannot replace its state in the middle
// of a block. Each return after a successful enter has to leave it again, or a restore would find
// a render still inside.
tresult PLUGIN_API Processor::process(ProcessData& data) {
    // A host that ignores canProcessSampleSize must not get half-written buffers.
    if (data.symbolicSampleSize != kSample32) return kResultFalse;
    // A block of no samples is still worth running: hosts send one to deliver parameter changes
    // without audio, and its records are applied with nothing rendered.
    const int frames = std::max(0, data.numSamples);

    if (!ctx_->fence.enter()) {
        // A state is being restored: silence until it stands.
        if (frames <= static_cast<int>(ctx_->left.size())) {
            std::fill_n(ctx_->left.data(), frames, 0.0f);
            std::fill_n(ctx_->right.data(), frames, 0.0f);
            writeOutputRt(data, ctx_->left.data(), ctx_->right.data(), frames);
        }
        return kResultOk;
    }

    // The UI thread drains while inactive; its messages then wait for the next block.
    int expected = kNoDrainer;
    // One thread at a time may drain. If the other side holds the role the block goes on without
    // waiting, and the messages are left to it.
    if (drainOwner_.compare_exchange_strong(expected, kRenderDrainer, std::memory_order_seq_cst)) {
        ctx_->drainEditorMessages();
        drainOwner_.store(kNoDrainer, std::memory_order_seq_cst);
    }

    collectRecordsRt(data);
    if (data.numSamples > static_cast<int32>(ctx_->left.size())) {
        ctx_->fence.leave();
        return kResultFalse;
    }
    renderBlockRt(frames);
    // Copying to the host touches only the scratch buffers and not the engine, so the fence can be
    // given up before it.
    ctx_->fence.leave();
    writeOutputRt(data, ctx_->left.data(), ctx_->right.data(), frames);
    return kResultOk;
}

// Merges parameter points and events into one list sorted by position. The running number n goes
// on from the first loop into the second and is added to each record's rank, so records of one
// rank keep their order of arrival. The ranks must lie further apart than kRecordCapacity, or n
// would carry one into the next.
void Processor::collectRecordsRt(ProcessData& data) noexcept {
    records_.clear();
    std::int32_t n = 0;
    if (IParameterChanges* changes = data.inputParameterChanges) {
        const int32 queues = changes->getParameterCount();
        for (int32 q = 0; q < queues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (queue == nullptr) continue;
            const ParamID id = queue->getParameterId();
            const int32 points = queue->getPointCount();
            // Only the latest value of an ordinary parameter counts; every value
            // of a controller is applied.
            const int32 first = id < parameter::kFirstEveryPoint ? std::max(points - 1, 0) : 0;
            // Of five points, an ordinary parameter starts at index 4 and a controller at 0. With
            // no points the loop does not run.
            for (int32 p = first; p < points; ++p) {
                int32 offset = 0;
                ParamValue value = 0.0;
                if (queue->getPoint(p, offset, value) != kResultOk) continue;
                // The list stops at a fixed size on the render thread; what does not fit is
                // counted and skipped.
                if (records_.size() >= kRecordCapacity) {
                    droppedRecords_.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                std::int32_t order = ProcessRecord::kParameterOrder;
                // Bank select and program change have ranks of their own, so at the same sample
                // their order does not depend on how the host arranged its queues.
                if (id == parameter::kBankSelect) order = ProcessRecord::kBankSelectOrder;
                if (id == parameter::kProgramChange) order = ProcessRecord::kProgramChangeOrder;
                ProcessRecord record;
                record.sampleOffset = offset;
                record.order = order + n;
                record.id = id;
                record.value = value;
                records_.push_back(record);
                ++n;
            }
        }
    }
    if (IEventList* events = data.inputEvents) {
        const int32 count = events->getEventCount();
        for (int32 i = 0; i < count; ++i) {
            Event event{};
            if (events->getEvent(i, event) != kResultOk) continue;
            if (records_.size() >= kRecordCapacity) {
                droppedRecords_.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            ProcessRecord record;
            record.sampleOffset = event.sampleOffset;
            record.order = ProcessRecord::kEventOrder + n;
            record.event = event;
            record.isEvent = true;
            records_.push_back(record);
            ++n;
        }
    }
    std::sort(records_.begin(), records_.end()); // order keys are unique: no ties
}

// Renders up to each record, then applies it. With 64 frames and records at 16, 16 and 40, it
// renders 16 frames, applies two records, renders 24, applies the third and renders the last 24.
// The sorted order is what keeps the position from running backwards.
void Processor::renderBlockRt(int frames) noexcept {
    float* left = ctx_->left.data();
    float* right = ctx_->right.data();
    std::fill_n(left, frames, 0.0f);
    std::fill_n(right, frames, 0.0f);
    int done = 0;
    for (const ProcessRecord& record : records_) {
        // An offset past the block is pulled to its end, so the record is still applied but is
        // heard from the next block on.
        const int at = std::clamp(record.sampleOffset, 0, frames);
        if (done < at) {
            engine_->renderStereo(left + done, right + done, at - done);
            done = at;
        }
        dispatchRt(record);
    }
    if (done < frames) engine_->renderStereo(left + done, right + done, frames - done);
}

void Processor::dispatchRt(const ProcessRecord& record) noexcept {
    if (!record.isEvent) {
        applyParameterRt(record.id, record.value);
        return;
    }
    const Event& e = record.event;
    std::uint8_t message[3];
    switch (e.type) {
    case Event::kNoteOnEvent:
        // A velocity of 0 still sounds a note.
        message[0] = status(kNoteOn, e.noteOn.channel);
        message[1] = static_cast<std::uint8_t>(e.noteOn.pitch & 0x7F);
        // MIDI reads a note-on with velocity 0 as a note-off, hence the lowest value of 1.
        message[2] = midiValue(e.noteOn.velocity, 1);
        break;
    case Event::kNoteOffEvent:
        message[0] = status(kNoteOff, e.noteOff.channel);
        message[1] = static_cast<std::uint8_t>(e.noteOff.pitch & 0x7F);
        message[2] = midiValue(e.noteOff.velocity, 0);
        break;
    case Event::kPolyPressureEvent:
        message[0] = status(kPolyPressure, e.polyPressure.channel);
        message[1] = static_cast<std::uint8_t>(e.polyPressure.pitch & 0x7F);
        message[2] = midiValue(e.polyPressure.pressure, 0);
        break;
    case Event::kDataEvent:
        // System exclusive data varies in length, so it goes to the parser instead of the
        // three-byte message, which is still unset when this case returns.
        if (e.data.type == DataEvent::kMidiSysEx && e.data.bytes != nullptr && e.data.size > 0)
            ctx_->parser.feed(e.data.bytes,
                              static_cast<int>(std::min<uint32>(e.data.size, 0x7FFFFFFF)));
        return;
    default:
        return;
    }
    engine_->handleMidi(message, 3);
}

void Processor::writeOutputRt(ProcessData& data, float* left, float* right, int frames) noexcept {
    if (frames <= 0 || data.numOutputs <= 0 || data.outputs == nullptr) return;
    AudioBusBuffers& bus = data.outputs[0];
    const int channels = bus.numChannels;
    // For a mono bus the average of both sides is written over the left scratch buffer, which must
    // therefore hold a finished block. Equal sides keep their level: 0.5 and 0.5 give 0.5.
    if (channels <= 1)
        for (int i = 0; i < frames; ++i)
            left[i] = (left[i] + right[i]) * 0.5f;
    if (channels > 0 && bus.channelBuffers32 != nullptr) {
        for (int c = 0; c < channels; ++c) {
            float* out = bus.channelBuffers32[c];
            if (out == nullptr) continue;
            // Channel 1 gets the right side and every other channel the left, so a bus wider than
            // stereo repeats the left.
            std::memcpy(out, c == 1 ? right : left,
                        static_cast<std::size_t>(frames) * sizeof(float));
        }
    }
    // No channel is reported as silent, even when the samples are zeros, so the host reads the
    // buffers as they are.
    bus.silenceFlags = 0;
}

} // namespace vorn
