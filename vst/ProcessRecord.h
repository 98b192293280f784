#pragma once

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <cstdint>

namespace vorn {

// One parameter point or event of a process block, in the order the block
// applies them: by sample offset, then by order key.
struct ProcessRecord {
    std::int32_t sampleOffset = 0;
    std::int32_t order = 0;
    Steinberg::Vst::ParamID id = 0; // 0 for events
    double value = 0.0;             // the normalised value of a point
    Steinberg::Vst::Event event{};  // a copy of the host's event; zero for points
    bool isEvent = false;

    // Order keys: at one offset, bank select first, then program changes, then
    // every other parameter point, then the events, each group in the order
    // the host gave it.
    static constexpr std::int32_t kBankSelectOrder = 0;
    static constexpr std::int32_t kProgramChangeOrder = 100'000;
    static constexpr std::int32_t kParameterOrder = 150'000;
    static constexpr std::int32_t kEventOrder = 200'000;

    bool operator<(const ProcessRecord& other) const noexcept {
        if (sampleOffset != other.sampleOffset) return sampleOffset < other.sampleOffset;
        return order < other.order;
    }
};

} // namespace vorn
