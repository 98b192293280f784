/*
 * Loads a unit library into the shared registry and prints one line for each component it holds.
 * Failures go to err and give 1, so out carries nothing but the listing.
 */
#include "Commands.h"

#include "UnitLoader.h"

#include <ostream>

namespace host {

int runList(const HostOptions& options, std::ostream& out, std::ostream& err) {
    AudioUnitRegistry& registry = AudioUnitRegistry::shared();
    std::string loadedPath;
    std::string error;
    if (!loadUnitLibrary(registry, options.unitPath, loadedPath, error)) {
        err << "vorn-host: " << error << '\n';
        return 1;
    }
    const auto components = registry.components();
    // A library that loads but leaves the registry empty counts as a failure, so a script does not
    // mistake silence for success.
    if (components.empty()) {
        err << "vorn-host: " << loadedPath << " registers no units\n";
        return 1;
    }
    for (const auto& component : components) {
        const AudioComponentDescription& d = component.description;
        out << fourCharString(d.componentType) << ' ' << fourCharString(d.componentSubType) << ' '
            << fourCharString(d.componentManufacturer) << "  " << component.name << " (version "
            << component.version << ")\n";
    }
    return 0;
}

} // namespace host
