#pragma once

#include "audiounit/AUAudioUnit.h"
#include "audiounit/AudioComponentDescription.h"
#include "audiounit/AudioUnitTypes.h"

#include <memory>

// What an extension's principal class offers a host: it makes the
// extension's unit.
class AUAudioUnitFactory {
public:
    virtual ~AUAudioUnitFactory() = default;

    // The host's calling thread. The new unit, or null with the platform's
    // error in `error` (when given) when the unit cannot be made.
    virtual std::shared_ptr<AUAudioUnit>
    createAudioUnitWithComponentDescription(const AudioComponentDescription& description,
                                            OSStatus* error) = 0;

protected:
    AUAudioUnitFactory() = default;
    AUAudioUnitFactory(const AUAudioUnitFactory&) = default;
    AUAudioUnitFactory& operator=(const AUAudioUnitFactory&) = default;
};
