/*
 * Sets up one voice with a patch and controls it can be driven by, so a test can write patch
 * bytes, start notes and step ticks without an engine.
 */
#pragma once

#include "GlobalControls.h"
#include "Patch.h"
#include "PatchBytes.h"
#include "Voice.h"

#include <cstdint>

namespace matrix::testing {

// A prepared voice playing a patch the test owns and edits.
struct VoiceRig {
    explicit VoiceRig(const Patch& start = initPatch(), double rate = 44100.0) : patch(start) {
        voice.index = 0;
        voice.prepare(rate);
        // The voice points into this rig, so a rig has to stay at its address while its voice is
        // in use.
        voice.patch = &patch;
    }
    void set(int byte, int value) {
        patch.data[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(value);
    }
    void play(int note, int velocity = 100, bool legato = false) {
        // The last two arguments are the unison index, -1 for none, and the detune.
        voice.noteOn(note, velocity, legato, controls, -1, 0.0f);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            voice.tick(controls);
    }

    Patch patch;
    Voice voice;
    GlobalControls controls;
};

} // namespace matrix::testing
