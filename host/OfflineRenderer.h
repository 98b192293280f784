#pragma once

#include "HostEvent.h"
#include "audiounit/AudioUnitTypes.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class AUAudioUnit;

namespace host {

struct OfflineRenderSettings {
    double sampleRate = 48'000.0;      // Hz, set on the unit's output bus
    AUAudioFrameCount blockSize = 256; // frames per render call, capped at the unit's maximum
    // Messages the unit sends are kept in the result, up to this many; the
    // rest are counted in midiOutputDropped.
    std::size_t midiOutputCapacity = 65'536;
};

// Takes each rendered block as it comes: `frames` samples a channel, valid
// only during the call. False, with the reason in `error`, stops the render.
using RenderedBlockSink = std::function<bool(const float* left, const float* right,
                                             AUAudioFrameCount frames, std::string& error)>;

// A message the unit sent through the host's MIDI output block.
struct UnitMidiOutput {
    AUEventSampleTime sampleTime = 0;
    std::uint8_t cable = 0;
    std::vector<std::uint8_t> bytes;
};

struct OfflineRenderResult {
    std::vector<float> left; // one sample per frame, when rendered into the result
    std::vector<float> right;
    std::vector<UnitMidiOutput> midiOutput;
    std::uint64_t midiOutputDropped = 0; // beyond midiOutputCapacity
    std::string error;                   // empty on success
    bool ok() const noexcept { return error.empty(); }
};

// Renders a unit faster than real time, as a host bouncing a track does: it
// sets the output bus to stereo at the sample rate, installs a MIDI output
// block, allocates render resources, asks for the audio block by block from
// sample time 0 with each block's events in a realtime event list at their
// exact sample times, and releases the resources again. Between blocks it
// runs the main queue's due work, as a host's run loop would.
//
// Host's calling thread; the unit renders on it too.
class OfflineRenderer {
public:
    OfflineRenderer(AUAudioUnit& unit, OfflineRenderSettings settings);

    // Renders `frames` frames and hands each block to `sink`, so that a long
    // render takes no more memory than a short one. Events are delivered in
    // order of sample time (equal times keep their order); one before 0 goes
    // at 0, one at or after `frames` is not delivered.
    OfflineRenderResult render(std::span<const HostEvent> events, AUEventSampleTime frames,
                               const RenderedBlockSink& sink);
    // The same, with the audio kept in the result's left and right.
    OfflineRenderResult render(std::span<const HostEvent> events, AUEventSampleTime frames);

private:
    AUAudioUnit& unit_;
    OfflineRenderSettings settings_;
};

} // namespace host
