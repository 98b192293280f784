#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace foundation {

// A new random (version 4) UUID in its 36-character text form, upper-case
// hexadecimal with four hyphens, from the kernel's random source (getrandom).
std::string newUuidText();

// The text form of sixteen bytes (no version or variant bits are set here).
std::string uuidText(const std::array<std::uint8_t, 16>& bytes);

} // namespace foundation
