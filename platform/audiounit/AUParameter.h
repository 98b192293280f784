#pragma once

#include "audiounit/AUParameterNode.h"
#include "audiounit/AudioUnitTypes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The unit a parameter's value is measured in (the platform's numbering).
enum class AudioUnitParameterUnit : std::uint32_t {
    generic = 0,
    indexed = 1,
    boolean = 2,
    percent = 3,
    seconds = 4,
    hertz = 8,
    decibels = 13,
    linearGain = 14,
    milliseconds = 24,
};

// Parameter flags (the platform's bits).
using AudioUnitParameterOptions = std::uint32_t;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_CanRamp = 1u << 6;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsReadable = 1u << 30;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsWritable = 1u << 31;

// Identifies a host observer of a tree; 0 is no observer.
using AUParameterObserverToken = std::uint64_t;

// One parameter of a tree. Its description is fixed at creation; its value
// may be read and set from any thread.
class AUParameter final : public AUParameterNode {
public:
    AUParameter(std::string identifier, std::string displayName, AUParameterAddress address,
                AUValue minValue, AUValue maxValue, AudioUnitParameterUnit unit,
                AudioUnitParameterOptions flags, std::vector<std::string> valueStrings = {});

    AUParameter* asParameter() noexcept override { return this; }

    AUParameterAddress address() const noexcept { return address_; }
    AUValue minValue() const noexcept { return minValue_; }
    AUValue maxValue() const noexcept { return maxValue_; }
    AudioUnitParameterUnit unit() const noexcept { return unit_; }
    AudioUnitParameterOptions flags() const noexcept { return flags_; }
    // For indexed parameters: the text of value minValue() + i at i. Often empty.
    const std::vector<std::string>& valueStrings() const noexcept { return valueStrings_; }

    // Any thread. The implementor's value provider's answer when one is
    // installed, else the value last set.
    AUValue value() const;
    // Any thread. Stores `value` as given (no clamping), calls the
    // implementor's value observer on this thread, then the tree's host
    // observers except the one whose token is `originator`; all before returning.
    void setValue(AUValue value, AUParameterObserverToken originator = 0);
    // Any thread. The value last set, without asking the provider.
    AUValue storedValue() const noexcept { return value_.load(std::memory_order_acquire); }

    // Any thread. Text for `valueOrNull` (null: the current value): the
    // implementor's string callback when installed; else the value string of
    // the nearest whole value when there is one; else the value as "%g".
    std::string stringFromValue(const AUValue* valueOrNull) const;

    // The tree this parameter belongs to, or null before it is in one.
    AUParameterTree* tree() const noexcept;

private:
    AUParameterAddress address_;
    AUValue minValue_;
    AUValue maxValue_;
    AudioUnitParameterUnit unit_;
    AudioUnitParameterOptions flags_;
    std::vector<std::string> valueStrings_;
    std::atomic<AUValue> value_;

    static_assert(std::atomic<AUValue>::is_always_lock_free);
};
