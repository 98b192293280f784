/*
 * Translates the settings asked for on the command line into events that a unit receives at sample
 * time 0. Parameters are looked up by identifier in the unit's own tree, and the program falls
 * back to a MIDI message when the unit has no parameter for it. The first setting that cannot be
 * made stops the build with a reason.
 */
#include "UnitSetup.h"

#include "audiounit/AUAudioUnit.h"

namespace host {
namespace {

constexpr const char* kProgramParameter = "patch";
constexpr const char* kPolyphonyParameter = "polyphony";
constexpr const char* kStereoWidthParameter = "stereoWidth";
constexpr const char* kAutoPanParameter = "autoPan";
constexpr std::uint8_t kProgramChange = 0xC0; // channel 1
constexpr int kSingleUnitVoices = 6;

// Null stands both for a unit without a parameter tree and for an identifier the tree does not
// have, so callers need a single test.
AUParameter* findParameter(AUAudioUnit& unit, const char* identifier) {
    AUParameterTree* tree = unit.parameterTree();
    return tree != nullptr ? tree->parameterWithIdentifier(identifier) : nullptr;
}

} // namespace

// Both bounds are allowed values. A program of 130 against 0 and 127 gives "program 130 is outside
// 0..127".
bool checkSetupRange(const char* what, int value, int minimum, int maximum, std::string& error) {
    if (value >= minimum && value <= maximum) return true;
    error = std::string(what) + " " + std::to_string(value) + " is outside " +
            std::to_string(minimum) + ".." + std::to_string(maximum);
    return false;
}

UnitSetup unitSetupFor(const HostOptions& options) {
    return {options.program, options.voices, options.stereoWidth, options.autoPan};
}

// Events are appended to whatever `events` holds. On failure those already added stay there, so
// the list is only meaningful after a true return.
bool buildSetupEvents(AUAudioUnit& unit, const UnitSetup& setup, std::vector<HostEvent>& events,
                      std::string& error) {
    // This tests whether a program was given, not its value, so program 0 is a real request.
    if (setup.program) {
        if (AUParameter* patch = findParameter(unit, kProgramParameter)) {
            // The unit's own limits decide here, so a "patch" parameter may accept programs above
            // the MIDI limit of 127.
            if (!checkSetupRange("program", *setup.program, static_cast<int>(patch->minValue()),
                                 static_cast<int>(patch->maxValue()), error))
                return false;
            events.push_back(
                HostEvent::parameter(0, patch->address(), static_cast<AUValue>(*setup.program)));
        } else if (*setup.program >= 0 && *setup.program <= 127) {
            // The range test above keeps the data byte within MIDI's seven bits: program 5 is sent
            // as the bytes C0 05.
            events.push_back(
                HostEvent::midi(0, {kProgramChange, static_cast<std::uint8_t>(*setup.program)}));
        } else {
            error = "the unit has no \"patch\" parameter and a MIDI program change reaches 0..127";
            return false;
        }
    }
    if (setup.voices) {
        AUParameter* polyphony = findParameter(unit, kPolyphonyParameter);
        if (polyphony == nullptr) {
            error = "the unit has no \"polyphony\" parameter to set the voice count";
            return false;
        }
        // The parameter is an index: 0 for one synthesizer's voices, 1 for two.
        const AUValue index = *setup.voices > kSingleUnitVoices ? 1.0f : 0.0f;
        // With the threshold at 6, a request for 6 voices sends index 0 and one for 12 sends index
        // 1.
        events.push_back(HostEvent::parameter(0, polyphony->address(), index));
    }
    if (setup.stereoWidth) {
        AUParameter* width = findParameter(unit, kStereoWidthParameter);
        if (width == nullptr) {
            error = "the unit has no \"stereoWidth\" parameter for --stereo-width";
            return false;
        }
        if (!checkSetupRange("stereo width", *setup.stereoWidth,
                             static_cast<int>(width->minValue()),
                             static_cast<int>(width->maxValue()), error))
            return false;
        events.push_back(
            HostEvent::parameter(0, width->address(), static_cast<AUValue>(*setup.stereoWidth)));
    }
    // A plain flag, unlike the optionals above: false sends nothing and leaves the unit's own
    // setting as it is, rather than switching it off.
    if (setup.autoPan) {
        AUParameter* autoPan = findParameter(unit, kAutoPanParameter);
        if (autoPan == nullptr) {
            error = "the unit has no \"autoPan\" parameter for --auto-pan";
            return false;
        }
        events.push_back(HostEvent::parameter(0, autoPan->address(), 1.0f));
    }
    return true;
}

} // namespace host
