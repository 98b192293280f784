#pragma once

#include "HostEvent.h"
#include "HostOptions.h"

#include <optional>
#include <string>
#include <vector>

class AUAudioUnit;

namespace host {

// What the host sets on a unit before the first note.
struct UnitSetup {
    std::optional<int> program;     // the unit's "patch" parameter, else a MIDI program change
    std::optional<int> voices;      // 6 or 12: the unit's "polyphony" parameter
    std::optional<int> stereoWidth; // the unit's "stereoWidth" parameter
    bool autoPan = false;           // sets the unit's "autoPan" parameter
};

// False, with "WHAT VALUE is outside MIN..MAX" in `error`, when `value` is
// not in minimum..maximum.
bool checkSetupRange(const char* what, int value, int minimum, int maximum, std::string& error);

// What the command line asks to set.
UnitSetup unitSetupFor(const HostOptions& options);

// The set-up as events at sample time 0, the program first so that the
// settings after it apply to the program loaded. False, with the reason in `error`,
// when the unit offers no way to make a requested setting.
bool buildSetupEvents(AUAudioUnit& unit, const UnitSetup& setup, std::vector<HostEvent>& events,
                      std::string& error);

} // namespace host
