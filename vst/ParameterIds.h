#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace vorn {

// The host-visible parameters of the plug-in, by id.
namespace parameter {
using Steinberg::Vst::ParamID;

constexpr ParamID kPatch = 0;
constexpr ParamID kVolume = 1;
constexpr ParamID kVoices = 2;
constexpr ParamID kStereoSpread = 3;
constexpr ParamID kAutoPan = 4;
constexpr ParamID kFirstRow = 1000; // + catalogue parameter number
constexpr ParamID kRowIds = 100;
constexpr ParamID kFirstBus = 2000; // + 3 × bus + field (source, amount, destination)
constexpr ParamID kBusIds = 30;
// Targets of the host's MIDI-controller mapping: 10000 + controller 0..127,
// then aftertouch, pitch bend and program change.
constexpr ParamID kFirstMidi = 10000;
constexpr ParamID kBankSelect = kFirstMidi;
constexpr ParamID kAftertouch = kFirstMidi + 128;
constexpr ParamID kPitchBend = kFirstMidi + 129;
constexpr ParamID kProgramChange = kFirstMidi + 130;
constexpr ParamID kMidiIds = 131;
// Ids up to this one show engine values and are refreshed from the engine.
constexpr ParamID kLastRefreshed = 9999;
// Only the last point of a block counts for ids below this; every point of the
// controller parameters is applied.
constexpr ParamID kFirstEveryPoint = kFirstMidi;

constexpr bool isMidiMapping(ParamID id) {
    return id >= kFirstMidi && id < kFirstMidi + kMidiIds;
}
} // namespace parameter

// The SDK's rule from a normalised value to one of `steps` + 1 steps, which
// hosts use to show the value: min(steps, int(x × (steps + 1))). Values
// outside 0..1 (and NaN) are taken to the nearest end.
int stepOf(double normalised, int steps) noexcept;

} // namespace vorn
