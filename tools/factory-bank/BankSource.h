#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace factorybank {

// The C++ source of engine/FactoryPatches.cpp for the 1,010 patches of a bank
// (as buildFactoryBank makes them): hex bytes, 20 to a line, each patch under a
// comment with its program label and name.
std::string bankSource(std::span<const std::uint8_t> bank);

} // namespace factorybank
