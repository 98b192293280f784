#pragma once

#include "audiounit/AUAudioUnitBus.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

enum class AUAudioUnitBusType { input = 1, output = 2 };

// The input or the output buses of a unit, in bus-number order. The buses are
// shared with whoever created them (a unit usually keeps its output bus too).
class AUAudioUnitBusArray {
public:
    explicit AUAudioUnitBusArray(AUAudioUnitBusType type,
                                 std::vector<std::shared_ptr<AUAudioUnitBus>> buses = {})
        : type_(type), buses_(std::move(buses)) {}

    AUAudioUnitBusType busType() const noexcept { return type_; }
    std::size_t count() const noexcept { return buses_.size(); }
    // `index` must be below count().
    AUAudioUnitBus& operator[](std::size_t index) const noexcept { return *buses_[index]; }

private:
    AUAudioUnitBusType type_;
    std::vector<std::shared_ptr<AUAudioUnitBus>> buses_;
};
