// Notes: note on and off with sustain, unison stacks, auto pan and the choice
// of a voice for a new note.
#include "MatrixEngine.h"

#include <algorithm>

namespace matrix {

namespace {

// Turns a key press into one sounding voice or a stack of them, and a release into voice note-offs
// or a sustained key. noteOn picks the voices, through allocateVoice for a single note or itself
// for a stack, and hands them to startNoteOnVoice, which ties a voice to the part before it
// starts. noteOff and releaseSustained find those voices again through voicePart_ and the note
// number. A part keeps a state per note in held: 0 up, 1 down, 2 let go under the pedal. Voices
// are shared, so a note may take one from another part.
enum KeyboardMode { kReassign = 0, kRotate = 1, kUnison = 2, kReassignRob = 3 };

// Pan and detune factors of the six voices of a unison stack.
constexpr float kUnisonFactor[6] = {-1.0f, 0.6f, -0.2f, 0.2f, -0.6f, 1.0f};

} // namespace

// ---------------------------------------------------------------------------
// Notes

void MatrixEngine::noteOff(int part, int note, int velocity) noexcept {
    Part& p = parts_[static_cast<std::size_t>(part)];
    auto& state = p.held[static_cast<std::size_t>(note)];
    // Only a key that is down is counted, so the count never goes negative.
    if (state == 1) p.heldCount = std::max(0, p.heldCount - 1);
    state = 0;
    // The voices get no note-off while the pedal is down, so their keyHeld stays set;
    // releaseSustained later looks for state 2 and lets them go.
    if (p.sustain) {
        state = 2;
        return;
    }
    // A note can sit on several voices after a unison stack, so the search does not stop at the
    // first match.
    for (int i = 0; i < voiceCount_; ++i) {
        Voice& v = voices_[static_cast<std::size_t>(i)];
        if (voicePart_[static_cast<std::size_t>(i)] == part && v.keyHeld && v.note == note)
            v.noteOff(velocity);
    }
}

float MatrixEngine::autoPanSide(Part& part) noexcept {
    const float side = part.autoPanRight ? 1.0f : -1.0f;
    // Flipped on every call, so noteOn asks once per note; a second call would put the next note
    // on the same side again.
    part.autoPanRight = !part.autoPanRight;
    return side;
}

void MatrixEngine::startNoteOnVoice(int part, int voiceIndex, int note, int velocity, bool legato,
                                    int unisonIndex, float detune, float pan) noexcept {
    Part& p = parts_[static_cast<std::size_t>(part)];
    Voice& v = voices_[static_cast<std::size_t>(voiceIndex)];
    voicePart_[static_cast<std::size_t>(voiceIndex)] = static_cast<std::uint8_t>(part);
    // A pointer to the part's live patch, not a copy. voicePart_ has to name the same part,
    // because the control tick and the bus choice in the renderer look it up there.
    v.patch = &p.live;
    v.panBase = pan;
    v.noteOn(note, velocity, legato, p.controls, unisonIndex, detune);
}

void MatrixEngine::noteOn(int part, int note, int velocity) noexcept {
    Part& p = parts_[static_cast<std::size_t>(part)];
    // Refreshes the controls now instead of at the next tick. heldCount does not include this note
    // yet, so keysHeld tells whether a key was down before it.
    updateGlobals(p);
    p.controls.tickPhase = static_cast<float>(tickPosition_ / samplesPerTick_);
    // Ages grow by note, not by time, and across parts; the searches for a voice take the highest
    // as the oldest.
    for (auto& v : voices_)
        ++v.age;

    const float spread = static_cast<float>(p.live.ext[0] & 0x7F) / 127.0f;
    const bool autoPan = (p.live.ext[1] & 1) != 0;
    const bool unison =
        master_.unison || (p.live.data[kKeyboardModeByte] & 3) == KeyboardMode::kUnison;

    if (!unison) {
        bool legato = false;
        const int index = allocateVoice(part, note, legato);
        if (index >= 0) {
            // Without auto pan the key sets the side: note 60 is the centre, 84 gives 0.5, 108 and
            // above give 1. The side is asked for only once a voice is found, so a dropped note
            // does not flip it.
            const float side =
                autoPan ? autoPanSide(p)
                        : std::clamp((static_cast<float>(note) - 60.0f) / 48.0f, -1.0f, 1.0f);
            startNoteOnVoice(part, index, note, velocity, legato, -1, 0.0f, spread * side);
            voices_[static_cast<std::size_t>(index)].age = 0;
        }
    } else if (!multiMode()) {
        // Six is the length of kUnisonFactor. The stack takes voices 0 to n - 1 without a search,
        // so a new note replaces the previous one.
        const int n = std::min(voiceCount_, 6);
        const bool legato =
            std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; });
        const float side = autoPan ? autoPanSide(p) : 1.0f;
        for (int i = 0; i < n; ++i) {
            const float f = kUnisonFactor[i];
            // With detuneDepth 127 the second voice, factor 0.6, gets a detune of 24.
            const float detune = f * static_cast<float>(p.detuneDepth) / 127.0f * 40.0f;
            // With auto pan the factors -1 to 1 become 0 to 1, so the stack spreads from the
            // centre towards one side; otherwise it spreads over both.
            const float pan = autoPan ? spread * (f + 1.0f) * 0.5f * side : spread * f;
            startNoteOnVoice(part, i, note, velocity, legato, i, detune, pan);
            ++voices_[static_cast<std::size_t>(i)].age;
        }
    } else {
        const int n = std::min(voiceCount_,
                               static_cast<int>(std::clamp<std::uint8_t>(p.record.unison, 1, 6)));
        int taken[kVoiceCount];
        bool isTaken[kVoiceCount] = {};
        int count = 0;
        bool partWasActive = false;
        // The part's own sounding voices are taken first, so a new note takes over the former
        // stack before it touches other parts.
        for (int i = 0; i < voiceCount_; ++i) {
            if (voicePart_[static_cast<std::size_t>(i)] == part &&
                voices_[static_cast<std::size_t>(i)].active) {
                partWasActive = true;
                if (count < n) {
                    taken[count++] = i;
                    isTaken[i] = true;
                }
            }
        }
        bool wasActive[kVoiceCount];
        for (int i = 0; i < kVoiceCount; ++i)
            wasActive[i] = voices_[static_cast<std::size_t>(i)].active;
        while (count < n) {
            int best = -1;
            // Inactive voice with the greatest age, else a released voice with the
            // greatest release time, else the voice with the greatest age.
            for (int pass = 0; pass < 3 && best < 0; ++pass) {
                for (int i = 0; i < voiceCount_; ++i) {
                    if (isTaken[i]) continue;
                    const Voice& v = voices_[static_cast<std::size_t>(i)];
                    if (pass == 0 && v.active) continue;
                    if (pass == 1 && v.keyHeld) continue;
                    if (best < 0) {
                        best = i;
                        continue;
                    }
                    const Voice& b = voices_[static_cast<std::size_t>(best)];
                    if (pass == 1 ? v.releaseTicks > b.releaseTicks : v.age > b.age) best = i;
                }
            }
            if (best < 0) break;
            taken[count++] = best;
            isTaken[best] = true;
        }
        const float side =
            n == 1 ? (autoPan ? autoPanSide(p)
                              : std::clamp((static_cast<float>(note) - 60.0f) / 48.0f, -1.0f, 1.0f))
                   : (autoPan ? autoPanSide(p) : 1.0f);
        for (int k = 0; k < count; ++k) {
            const int i = taken[k];
            float detune = 0.0f;
            float pan = spread * side;
            if (n > 1) {
                // Spreads k evenly over -1 to 1: a stack of three gets -1, 0 and 1. A stack of one
                // is kept out, since n - 1 would divide by zero.
                const float v = 2.0f * static_cast<float>(k) / static_cast<float>(n - 1) - 1.0f;
                detune = v * static_cast<float>(p.detuneDepth) / 127.0f * 40.0f;
                pan = autoPan ? spread * (v + 1.0f) * 0.5f * side : spread * v;
            }
            startNoteOnVoice(part, i, note, velocity, wasActive[i] || partWasActive,
                             n == 1 ? -1 : k, detune, pan);
            ++voices_[static_cast<std::size_t>(i)].age;
        }
    }

    auto& state = p.held[static_cast<std::size_t>(note)];
    // A sustained note struck again is held again, so that lifting the pedal
    // does not release a key that is down.
    if (state != 1) {
        state = 1;
        ++p.heldCount;
    }
}

// Returns a voice index, or -1 when the note is to be dropped. legato comes back true when the
// voice still sounds: the same note held, a released voice or a stolen one. The steps go from the
// least to the greatest loss, so their order matters.
int MatrixEngine::allocateVoice(int part, int note, bool& legato) noexcept {
    legato = false;
    const int n = voiceCount_;
    if (n <= 0) return -1;
    auto playsFor = [&](int i) { return voicePart_[static_cast<std::size_t>(i)] == part; };
    auto at = [&](int i) -> const Voice& { return voices_[static_cast<std::size_t>(i)]; };

    for (int i = 0; i < n; ++i) {
        if (playsFor(i) && at(i).keyHeld && at(i).note == note) {
            legato = true;
            return i;
        }
    }
    const int mode = parts_[static_cast<std::size_t>(part)].live.data[kKeyboardModeByte] & 3;
    // The cursor stands after the voice handed out last: with twelve voices, cursor 10 and voices
    // 10 and 11 busy, voice 0 is taken and the cursor moves to 1.
    if (mode == KeyboardMode::kRotate) {
        for (int k = 0; k < n; ++k) {
            const int i = (rotateCursor_ + k) % n;
            if (!at(i).active) {
                rotateCursor_ = (i + 1) % n;
                return i;
            }
        }
    } else {
        int oldest = -1;
        for (int i = 0; i < n; ++i) {
            if (at(i).active) continue;
            // An idle voice that last played this note for the part wins at once, even over an
            // older one.
            if (playsFor(i) && at(i).note == note) return i;
            if (oldest < 0 || at(i).age > at(oldest).age) oldest = i;
        }
        if (oldest >= 0) return oldest;
    }
    int released = -1;
    // An idle voice would have been returned above, so a voice without keyHeld is fading out here.
    // The one released longest ago goes first, whichever part it plays for.
    for (int i = 0; i < n; ++i) {
        if (at(i).keyHeld) continue;
        if (released < 0 || at(i).releaseTicks > at(released).releaseTicks) released = i;
    }
    if (released >= 0) {
        legato = true;
        return released;
    }
    // kReassign drops the note when all voices are held; the other modes steal the oldest. The
    // mode is that of the new note's part, not of the part that loses the voice.
    if (mode == KeyboardMode::kReassign) return -1;
    int oldest = 0;
    for (int i = 1; i < n; ++i)
        if (at(i).age > at(oldest).age) oldest = i;
    legato = true;
    return oldest;
}

// The sustain flag must still be set on entry, or notes in state 2 are not released; this call
// clears it at the end.
void MatrixEngine::releaseSustained(int part) noexcept {
    Part& p = parts_[static_cast<std::size_t>(part)];
    if (p.sustain) {
        for (int note = 0; note < 128; ++note) {
            if (p.held[static_cast<std::size_t>(note)] != 2) continue;
            p.held[static_cast<std::size_t>(note)] = 0;
            for (int i = 0; i < kVoiceCount; ++i) {
                Voice& v = voices_[static_cast<std::size_t>(i)];
                if (voicePart_[static_cast<std::size_t>(i)] == part && v.keyHeld && v.note == note)
                    v.noteOff(64);
            }
        }
    }
    p.sustain = false;
}

} // namespace matrix
