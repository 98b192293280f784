#pragma once

#include <cstdint>

namespace matrix {

// One DADSR envelope, advanced once per control tick in integer steps. Levels run
// 0..kPeak; rates are 1..255 (larger is faster); the delay is a count of ticks.
class Envelope {
public:
    enum class Stage : std::uint8_t { Idle, Delay, Attack, Decay, Sustain, Release };

    static constexpr std::uint32_t kPeak = 0xFC00;

    // Starts at Delay with the gate on. The level restarts from 0 only when reset is
    // true or the envelope was Idle; otherwise a retrigger attacks from where it is.
    void trigger(bool reset) noexcept;
    // Gate off: the envelope releases at its next tick (in free run, once in Sustain).
    void gateOff() noexcept;
    // Idle at level 0, gate off: a silenced voice.
    void silence() noexcept;
    // One control tick. sustain is a level 0..kPeak; dadr skips the sustain stage;
    // freeRun makes a gate-off wait until Sustain is reached.
    void tick(int delay, int attack, int decay, int release, unsigned short sustain, bool dadr,
              bool freeRun) noexcept;

    Stage stage = Stage::Idle;
    bool falling = false; // Decay or Release at the last tick
    bool rising = false;  // Delay or Attack at the last tick
    std::uint32_t level = 0;
    std::uint32_t delayCount = 0; // ticks spent in Delay
    bool gate = false;
    bool releasePending = false; // gate went off, Release not yet entered
};

} // namespace matrix
