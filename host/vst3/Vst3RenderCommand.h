#pragma once

#include "HostEvent.h"
#include "HostOptions.h"
#include "audiounit/AudioUnitTypes.h"

#include <iosfwd>
#include <span>

namespace host {

// Renders `performance` (`frames` long) through the VST 3 bundle of
// `options.vst3Path` and writes the WAV file as the unit render does.
int runVst3Render(const HostOptions& options, std::span<const HostEvent> performance,
                  AUEventSampleTime frames, std::ostream& out, std::ostream& err);

} // namespace host
