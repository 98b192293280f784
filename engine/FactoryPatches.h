#pragma once

#include <cstdint>

namespace matrix {

// Program n (0..999) at offset 134 n. Made by tools/factory-bank; do not edit by hand.
extern const std::uint8_t kFactoryPatches[134000];
// Programs 1000..1009 at offset 134 (n - 1000).
extern const std::uint8_t kUserBankPatches[1340];

} // namespace matrix
