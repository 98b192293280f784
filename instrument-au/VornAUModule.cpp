// The entry point through which a host's registry finds the instrument in this
// library.
#include "MatrixAudioUnit.h"
#include "VornAUComponent.h"

#include "audiounit/AudioUnitRegistry.h"

#include <memory>

extern "C" void VornRegisterAudioUnits(AudioUnitRegistry& registry) {
    registry.registerComponent(
        kVornAUComponent, kVornAUComponentName, kVornAUComponentVersion,
        [](const AudioComponentDescription& description) -> std::unique_ptr<AUAudioUnit> {
            return std::make_unique<MatrixAudioUnit>(description);
        });
}
