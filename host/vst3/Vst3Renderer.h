#pragma once

#include "HostEvent.h"
#include "OfflineRenderer.h"
#include "UnitSetup.h"
#include "Vst3Instance.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace host::vst3 {

struct Vst3RenderSettings {
    double sampleRate = 48'000.0;
    Steinberg::int32 blockSize = 256;
    // As points at frame 0 of the "Patch", "Voices", "Stereo Spread" and
    // "Auto Pan" parameters.
    UnitSetup setup;
};

// Renders an instance offline, as a host bouncing a track does: block by
// block from frame 0, each block's MIDI turned into what a VST 3 host sends:
// notes and key pressure as events, SysEx as data events, and controllers,
// channel pressure, pitch bend and program changes as points of the
// parameters the plug-in maps them to. Each rendered block goes to `sink`
// as it comes, so that a long render takes no more memory than a short one.
// Host's thread; the instance's main queue is pumped through `pump` between
// blocks (may be empty). Returns the reason the render stopped or could not
// start (a setting out of the plug-in's range), or empty.
std::string renderOffline(Vst3Instance& instance, const Vst3RenderSettings& settings,
                          std::span<const HostEvent> events, std::int64_t frames,
                          const RenderedBlockSink& sink, const std::function<void()>& pump = {});

} // namespace host::vst3
