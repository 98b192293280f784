/*
 * Defines the text shown for each choice parameter, with the parameter's value as the index. The
 * order of the entries is therefore fixed by the values: moving a name changes what an existing
 * value is called. Including the header also gives these const arrays external linkage, without
 * which other files could not link to them. The views point at string literals, so they stay valid
 * for the whole run.
 */
#include "Labels.h"

namespace matrix::labels {

// An initializer with too few names still compiles and leaves empty views at the end; one with too
// many does not.
const std::array<std::string_view, 21> kSource = {
    "None",     "Env 1",      "Env 2",    "Env 3",         "LFO 1",    "LFO 2",
    "Vibrato",  "Ramp 1",     "Ramp 2",   "Keyboard",      "Portamento", "Tracking",
    "Keyboard Gate", "Velocity", "Release Velocity", "Pressure", "Pedal 1", "Pedal 2",
    "Lever 1",  "Lever 2",    "Lever 3"};

// The envelopes take five entries each, from 13, 18 and 23, in the same order.
const std::array<std::string_view, 34> kDest = {
    "None",          "DCO 1 Freq",    "DCO 1 PW",      "DCO 1 Wave",    "DCO 2 Freq",
    "DCO 2 PW",      "DCO 2 Wave",    "Mix",           "VCF FM",        "VCF Freq",
    "VCF Res",       "VCA 1",         "VCA 2",         "Env 1 Delay",   "Env 1 Attack",
    "Env 1 Decay",   "Env 1 Release", "Env 1 Amp",     "Env 2 Delay",   "Env 2 Attack",
    "Env 2 Decay",   "Env 2 Release", "Env 2 Amp",     "Env 3 Delay",   "Env 3 Attack",
    "Env 3 Decay",   "Env 3 Release", "Env 3 Amp",     "LFO 1 Speed",   "LFO 1 Amp",
    "LFO 2 Speed",   "LFO 2 Amp",     "Porta Time",    "Pan"};

const std::array<std::string_view, 4> kSync = {"Off", "Soft", "Medium", "Hard"};
// Bit 0 is the pulse and bit 1 the wave, so 3 names both.
const std::array<std::string_view, 4> kWaveEnable1 = {"Off", "Pulse", "Wave", "Pulse + Wave"};
const std::array<std::string_view, 4> kFixedMods = {"Off", "Lever 1", "Vibrato",
                                                    "Lever 1 + Vibrato"};
const std::array<std::string_view, 4> kKbdMods = {"Off", "Portamento", "Keyboard",
                                                  "Portamento + Keyboard"};
const std::array<std::string_view, 2> kOnOff = {"Off", "On"};
// Adds noise as bit 2 to the bits of kWaveEnable1: 5 is pulse and noise.
const std::array<std::string_view, 8> kWaveEnable2 = {
    "Off",   "Pulse",         "Wave",         "Pulse + Wave",
    "Noise", "Pulse + Noise", "Wave + Noise", "Pulse + Wave + Noise"};
const std::array<std::string_view, 4> kRampMode = {"Single", "Multi", "External",
                                                   "External Gated"};
// Values 2 and 3 are both exponential on the hardware, so they share a name.
const std::array<std::string_view, 4> kPortaMode = {"Constant Speed", "Constant Time",
                                                    "Exponential", "Exponential"};
const std::array<std::string_view, 4> kKeyboardMode = {"Reassign", "Rotate", "Unison",
                                                       "Reassign w/ Rob"};
// Three flags: bit 0 resets, bit 1 is multi, bit 2 is external, so 6 reads External Multi.
const std::array<std::string_view, 8> kEnvTrigger = {
    "Single",   "Single Reset",   "Multi",          "Multi Reset",
    "External", "External Reset", "External Multi", "External Multi Reset"};
const std::array<std::string_view, 4> kEnvMode = {"Normal", "DADR", "Free Run",
                                                  "DADR + Free Run"};
const std::array<std::string_view, 4> kEnvLfoTrig = {"Normal", "Gated by LFO 1", "LFO 1 Trigger",
                                                     "LFO 1 Trigger, Gated"};
// Same order as Lfo::Wave, whose enumerators are the indices here.
const std::array<std::string_view, 7> kLfoWave = {"Triangle", "Up Saw", "Down Saw", "Square",
                                                  "Random",   "Noise",  "Sampled"};
const std::array<std::string_view, 4> kLfoTrigger = {"Free Run", "Single", "Multi", "External"};

} // namespace matrix::labels
