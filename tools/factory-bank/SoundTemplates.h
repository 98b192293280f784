#pragma once

#include "SoundDesign.h"

#include <span>

namespace factorybank {

enum class Category {
    Synths,
    Basses,
    Leads,
    Pads,
    Strings,
    Brass,
    Keys,
    Organs,
    Bells,
    Plucks,
    Sync,
    Winds,
    Voices,
    Effects,
    Percussion,
    Motion
};

// A hand-written sound: its full name, the short words its variations are named
// with ("|" between them, best first), and the changes it makes to SoundDesign::basic().
struct SoundTemplate {
    Category category;
    const char* name;
    const char* nouns;
    void (*shape)(SoundDesign&);
};

std::span<const SoundTemplate> synthTemplates();    // synths, basses, leads, sync
std::span<const SoundTemplate> ensembleTemplates(); // pads, strings, brass, winds, voices
std::span<const SoundTemplate> keyTemplates();      // keys, organs, bells, plucks
std::span<const SoundTemplate> effectTemplates();   // effects, percussion, motion

} // namespace factorybank
