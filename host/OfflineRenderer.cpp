/*
 * Renders a unit block by block on the calling thread and passes the audio to a sink. The unit is
 * configured first, then given a MIDI output block, then allocated, and RenderSession undoes the
 * last two however the render ends. Events are visited in time order by a single index that moves
 * forward across blocks. The first failure from the unit or the sink stops the loop and is
 * returned as text in the result.
 */
#include "OfflineRenderer.h"

#include "audiounit/AUAudioUnit.h"
#include "audiounit/AURenderEventListBuilder.h"
#include "audiounit/AudioTimeStamp.h"
#include "audiounit/OwnedAudioBufferList.h"
#include "foundation/MainQueue.h"

#include <algorithm>
#include <numeric>

namespace host {
namespace {

constexpr std::uint8_t kCable = 0;

std::string statusText(OSStatus status) {
    return "error " + std::to_string(status);
}

// The time is passed apart from the event because the caller may have moved it to the start of the
// block. The bytes of a message that is not short go out as SysEx.
void addEvent(AURenderEventListBuilder& builder, const HostEvent& event, AUEventSampleTime time) {
    if (event.kind == HostEvent::Kind::parameter) {
        builder.addParameter(time, event.address, event.value);
    } else if (event.isShortMessage()) {
        builder.addMIDI(time, kCable, event.bytes.data(), event.bytes.size());
    } else {
        builder.addSysEx(time, kCable, event.bytes.data(), event.bytes.size());
    }
}

// Releases the unit's render resources and MIDI output block on every way out.
class RenderSession {
public:
    explicit RenderSession(AUAudioUnit& unit) : unit_(unit) {}
    // Resources are released only if allocation succeeded. The output block is cleared in either
    // case, since it is installed before allocation and refers to a local of render().
    ~RenderSession() {
        if (allocated_) unit_.deallocateRenderResources();
        unit_.setMIDIOutputEventBlock({});
    }
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    OSStatus allocate() {
        const OSStatus status = unit_.allocateRenderResources();
        allocated_ = status == 0;
        return status;
    }

private:
    AUAudioUnit& unit_;
    bool allocated_ = false;
};

} // namespace

OfflineRenderer::OfflineRenderer(AUAudioUnit& unit, OfflineRenderSettings settings)
    : unit_(unit), settings_(settings) {}

OfflineRenderResult OfflineRenderer::render(std::span<const HostEvent> events,
                                            AUEventSampleTime frames) {
    // The audio gathers in locals and joins the result after the streaming overload returns. If
    // that fails midway, the blocks rendered before the failure are still handed over beside the
    // error.
    std::vector<float> left;
    std::vector<float> right;
    OfflineRenderResult result = render(
        events, frames, [&](const float* l, const float* r, AUAudioFrameCount count, std::string&) {
            left.insert(left.end(), l, l + count);
            right.insert(right.end(), r, r + count);
            return true;
        });
    result.left = std::move(left);
    result.right = std::move(right);
    return result;
}

OfflineRenderResult OfflineRenderer::render(std::span<const HostEvent> events,
                                            AUEventSampleTime frames,
                                            const RenderedBlockSink& sink) {
    OfflineRenderResult result;
    if (frames < 0) frames = 0;
    // Written as a negated comparison so that a NaN sample rate is refused too.
    if (settings_.blockSize == 0 || !(settings_.sampleRate > 0.0)) {
        result.error = "the block size and sample rate must be positive";
        return result;
    }
    if (unit_.outputBusses().count() == 0) {
        result.error = "the unit has no output bus";
        return result;
    }
    if (unit_.outputBusses()[0].setFormat(AudioFormat::standard(settings_.sampleRate, 2)) != 0) {
        result.error = "the unit does not render stereo at " +
                       std::to_string(static_cast<long>(settings_.sampleRate)) + " Hz";
        return result;
    }

    // Declared after result, so it is destroyed first, and the block that captures result is gone
    // from the unit before result is.
    RenderSession session(unit_);
    const std::size_t capacity = settings_.midiOutputCapacity;
    unit_.setMIDIOutputEventBlock([&result, capacity](AUEventSampleTime time, std::uint8_t cable,
                                                      std::int64_t length,
                                                      const std::uint8_t* bytes) {
        // Empty messages are ignored. A message beyond the capacity is counted, yet the unit is
        // still told 0, so a full list does not look like an error to it. With a capacity of 0,
        // nothing is stored and each message is just counted.
        if (length <= 0 || bytes == nullptr) return AUAudioUnitStatus{0};
        if (result.midiOutput.size() >= capacity)
            ++result.midiOutputDropped;
        else
            result.midiOutput.push_back(
                {time, cable, std::vector<std::uint8_t>(bytes, bytes + length)});
        return AUAudioUnitStatus{0};
    });
    if (const OSStatus status = session.allocate(); status != 0) {
        result.error =
            "the unit could not allocate its render resources (" + statusText(status) + ")";
        return result;
    }
    const AURenderBlock& renderBlock = unit_.renderBlock();

    // The unit's maximum holds from allocation until release.
    const AUAudioFrameCount blockSize =
        std::min(settings_.blockSize, unit_.maximumFramesToRender());
    // Sorts indices because the caller's events are read-only and may hold long SysEx data. The
    // stable sort keeps the given order for equal times.
    std::vector<std::size_t> order(events.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return events[a].sampleTime < events[b].sampleTime;
    });

    // Allocated once at the full block size and reused, as no block is longer.
    OwnedAudioBufferList output(2, blockSize);
    AURenderEventListBuilder eventList;
    std::size_t nextEvent = 0;
    auto& mainQueue = foundation::MainQueue::shared();

    // The last block may be short: 1000 frames in blocks of 256 start at 0, 256, 512 and 768, and
    // the last has 232 frames.
    for (AUEventSampleTime t0 = 0; t0 < frames; t0 += blockSize) {
        const auto count =
            static_cast<AUAudioFrameCount>(std::min<AUEventSampleTime>(blockSize, frames - t0));
        eventList.clear();
        // Takes the events that fall before the end of this block; one at exactly t0 + count waits
        // for the next. Earlier blocks have used up everything before t0, so the clamp below
        // matters only for negative times: -5 becomes 0 in the first block.
        while (nextEvent < order.size() && events[order[nextEvent]].sampleTime < t0 + count) {
            const HostEvent& event = events[order[nextEvent++]];
            addEvent(eventList, event, std::max(event.sampleTime, t0));
        }
        output.prepare(count);
        AudioTimeStamp timeStamp;
        timeStamp.sampleTime = static_cast<double>(t0);
        AudioUnitRenderActionFlags flags = 0;
        const OSStatus status =
            renderBlock(&flags, &timeStamp, count, 0, output.list(), eventList.head(), nullptr);
        if (status != 0) {
            result.error = "the unit failed to render at frame " + std::to_string(t0) + " (" +
                           statusText(status) + ")";
            return result;
        }
        const float* left = output.samples(0);
        const float* right = output.samples(1);
        if (left == nullptr || right == nullptr) {
            result.error = "the unit rendered no audio at frame " + std::to_string(t0);
            return result;
        }
        std::string why;
        if (!sink(left, right, count, why)) {
            result.error = why;
            return result;
        }
        // Comes after the sink has taken the audio, so work run here cannot disturb samples still
        // being read.
        mainQueue.runDue();
    }
    return result;
}

} // namespace host
