#pragma once

#include <cstdint>
#include <string>

// Entry keys of typed numbers: "p" followed by the decimal patch byte number
// of a parameter, and "spread" for the stereo spread. A parameter's number on
// a panel and its performance knob carry the same key.
inline std::string entryKeyForByte(std::int64_t byte) {
    std::string key(1, 'p');
    key += std::to_string(byte);
    return key;
}
inline constexpr const char* kStereoSpreadEntryKey = "spread";
