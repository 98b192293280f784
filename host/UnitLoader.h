#pragma once

#include "audiounit/AUAudioUnit.h"
#include "audiounit/AudioUnitRegistry.h"

#include <memory>
#include <optional>
#include <string>

namespace host {

// The unit library to load when none is named: $VORN_AU_PATH, then VornAU
// beside this program, then the one of the build tree this program was built
// in. Empty when none of them exists.
std::string defaultUnitLibrary();

struct LoadedUnit {
    std::unique_ptr<AUAudioUnit> unit;
    AudioUnitRegistry::Component component; // the component it was made from
    std::string libraryPath;
};

// Loads `libraryPath` (empty: the default library) into `registry` and
// creates a unit from it: the one `component` matches when given, else the
// Vorn instrument when the library has it, else the library's first
// instrument. False, with the reason in `error`, when nothing fits.
bool loadUnit(AudioUnitRegistry& registry, const std::string& libraryPath,
              const std::optional<AudioComponentDescription>& component, LoadedUnit& loaded,
              std::string& error);

// Loads `libraryPath` (empty: the default library) into `registry` so that
// its units can be listed. False, with the reason in `error`, when there is no
// library or it does not load.
bool loadUnitLibrary(AudioUnitRegistry& registry, const std::string& libraryPath,
                     std::string& loadedPath, std::string& error);

} // namespace host
