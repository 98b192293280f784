#pragma once

#include "HostEvent.h"

#include <optional>
#include <string>
#include <vector>

class AUAudioUnit;

namespace host {

// What the host sets on a unit before the first note.
struct UnitSetup {
    std::optional<int> program; // the unit's "patch" parameter, else a MIDI program change
    std::optional<int> voices;  // 6 or 12: the unit's "polyphony" parameter
};

// The set-up as events at sample time 0. False, with the reason in `error`,
// when the unit offers no way to make a requested setting.
bool buildSetupEvents(AUAudioUnit& unit, const UnitSetup& setup, std::vector<HostEvent>& events,
                      std::string& error);

} // namespace host
