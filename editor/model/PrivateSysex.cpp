/*
 * Builds and recognises the private SysEx messages, both around the same header: F0 7D 'Q' 'K' and
 * a command byte at index 4. Building adds six bytes to the data, so two data bytes give eight.
 * Recognition compares only bytes 1 to 4 and the length, so callers pass a message already cut at
 * its F0 and F7.
 */
#include "PrivateSysex.h"

namespace PrivateSysex {
namespace {

constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::uint8_t kManufacturer = 0x7D;
constexpr std::size_t kCommandAt = 4;

} // namespace

std::vector<std::uint8_t> message(std::uint8_t command, std::initializer_list<std::uint8_t> data) {
    std::vector<std::uint8_t> m;
    m.reserve(data.size() + 6);
    for (const std::uint8_t b :
         {kSysexStart, kManufacturer, std::uint8_t{'Q'}, std::uint8_t{'K'}, command})
        m.push_back(b);
    for (const std::uint8_t b : data)
        m.push_back(b);
    m.push_back(kSysexEnd);
    return m;
}

bool isMessage(std::span<const std::uint8_t> m, std::uint8_t command, std::size_t minimumSize) {
    return m.size() >= minimumSize && m.size() > kCommandAt && m[1] == kManufacturer &&
           m[2] == 'Q' && m[3] == 'K' && m[kCommandAt] == command;
}

} // namespace PrivateSysex
