#pragma once

#include <cstdint>
#include <span>

namespace factorybank {

// How loud a patch plays a chord: six notes (C3 E3 G3 C4 E4 G4) at velocity 100,
// struck together on a fresh engine (every oscillator starting in phase, the
// first chord after a program loads) and held until the amplifier envelopes
// have risen, plus 0.3 s, at most 3 s.
struct ChordLevel {
    double peakDb = -200.0; // of either channel, in dB of full scale
    double rmsDb = -200.0;  // the loudest 100 ms, both channels
};

ChordLevel playChord(std::span<const std::uint8_t> patch, double sampleRate);

// The same for one note, held the same way.
ChordLevel playNote(std::span<const std::uint8_t> patch, double sampleRate, int note);

} // namespace factorybank
