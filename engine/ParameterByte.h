#pragma once

#include <cstdint>

namespace matrix {

// Parameter number (0..99) to patch byte; -1 for the numbers 39, 49, 89 and 99,
// which do not exist. A bijection between the 96 numbers and bytes 8..103.
extern const std::int8_t kParameterByte[100];

} // namespace matrix
