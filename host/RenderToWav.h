#pragma once

#include "HostOptions.h"
#include "OfflineRenderer.h"
#include "audiounit/AudioUnitTypes.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace host {

// Renders a performance block by block into `sink`, in order from frame 0;
// on failure returns the reason (empty on success).
using BlockProducer = std::function<std::string(const RenderedBlockSink& sink)>;

// Writes what `produce` renders, `frames` frames long, to options.outPath as
// it arrives, in constant memory, then prints the summary line and, when an
// integer format clipped, the warning. A failed render keeps the file that was
// there and removes its own. Returns the exit status: 0, or 1 with the reason
// said on `err`.
int renderToWav(const HostOptions& options, AUEventSampleTime frames, const BlockProducer& produce,
                std::ostream& out, std::ostream& err);

// Says why a command failed, as vorn-host does; returns its exit status, 1.
int reportFailure(std::ostream& err, const std::string& why);

} // namespace host
