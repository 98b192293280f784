// The entry point through which a host's registry finds the instrument in this
// library: the unit, and the extension's principal class that makes it and
// shows its editor.
#include "AudioUnitViewController.h"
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
    registry.registerPrincipalClass(kVornAUComponent,
                                    [] { return AudioUnitViewController::make(); });
}
