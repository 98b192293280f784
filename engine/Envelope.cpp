/*
 * Runs an envelope in integer arithmetic, one stage per call of tick. trigger and gateOff only set
 * state; tick acts on it, first turning a waiting gate-off into Release and then running the
 * current stage. The attack climbs in equal steps, while decay and release take steps that shrink
 * as the level nears its target. Release ends in Idle at level 0.
 */
#include "Envelope.h"

namespace matrix {

namespace {

// Exponential step toward a floor: proportional to the distance (in units of 256 levels),
// at least rate / 4 + 1 so that the stage always ends.
std::uint32_t exponentialStep(std::uint32_t coarseDistance, std::uint32_t rate) noexcept {
    // From the peak, 64512, the release distance is 252; at rate 16 that gives (4032 >> 8) * 16 =
    // 240. Below distance 16 the shift yields 0 and the minimum step of 5 applies.
    const std::uint32_t step = ((coarseDistance * rate) >> 8) * rate;
    return step == 0 ? rate / 4 + 1 : step;
}

} // namespace

void Envelope::trigger(bool reset) noexcept {
    if (reset || stage == Stage::Idle) level = 0;
    stage = Stage::Delay;
    delayCount = 0;
    gate = true;
    // A gate-off still waiting from the previous note must not release this one.
    releasePending = false;
}

void Envelope::gateOff() noexcept {
    gate = false;
    if (stage != Stage::Idle) releasePending = true;
}

void Envelope::silence() noexcept {
    stage = Stage::Idle;
    level = 0;
    delayCount = 0;
    gate = false;
    releasePending = false;
}

void Envelope::tick(int delay, int attack, int decay, int release, unsigned short sustain,
                    bool dadr, bool freeRun) noexcept {
    if (releasePending && stage != Stage::Release && (stage == Stage::Sustain || !freeRun)) {
        stage = Stage::Release;
        releasePending = false;
    }
    // Set before the switch, so the tick that reaches the peak still counts as rising although it
    // ends in Decay.
    falling = stage == Stage::Decay || stage == Stage::Release;
    rising = stage == Stage::Delay || stage == Stage::Attack;

    const auto attackRate = static_cast<std::uint32_t>(attack);
    const auto decayRate = static_cast<std::uint32_t>(decay);
    const auto releaseRate = static_cast<std::uint32_t>(release);
    const std::uint32_t sustainLevel = sustain;

    switch (stage) {
    case Stage::Idle:
        level = 0;
        break;
    case Stage::Delay:
        if (static_cast<std::int64_t>(delayCount) < delay) {
            ++delayCount;
            break;
        }
        stage = Stage::Attack;
        delayCount = 0;
        [[fallthrough]];
    case Stage::Attack:
        // Rate 16 adds 256 per tick and needs 252 ticks from 0 to the peak; rate 255 needs one.
        level += attackRate * attackRate;
        if (level >= kPeak) {
            level = kPeak;
            stage = Stage::Decay;
        }
        break;
    case Stage::Decay: {
        const std::uint32_t above =
            level >> 8 > sustainLevel >> 8 ? (level >> 8) - (sustainLevel >> 8) : 0;
        const std::uint32_t step = exponentialStep(above, decayRate);
        // Comparing against the sum keeps the unsigned subtraction from wrapping below 0, and a
        // level already under the sustain level jumps to it.
        if (level > sustainLevel + step) {
            level -= step;
        } else {
            level = sustainLevel;
            if (dadr) {
                stage = Stage::Release;
                releasePending = false;
            } else {
                stage = Stage::Sustain;
            }
        }
        break;
    }
    case Stage::Sustain:
        level = sustainLevel;
        if (dadr) {
            stage = Stage::Release;
            releasePending = false;
        }
        break;
    case Stage::Release: {
        const std::uint32_t step = exponentialStep(level >> 8, releaseRate);
        if (step >= level) {
            level = 0;
            stage = Stage::Idle;
        } else {
            level -= step;
        }
        break;
    }
    }
}

} // namespace matrix
