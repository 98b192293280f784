// The probe unit as a loadable library, for running vorn-host on it.
#include "ProbeUnit.h"

extern "C" __attribute__((visibility("default"))) void
VornRegisterAudioUnits(AudioUnitRegistry& registry) {
    registerProbeUnit(registry);
}
