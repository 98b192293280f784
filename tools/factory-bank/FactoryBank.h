#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace factorybank {

constexpr int kPatchSize = 134;
constexpr int kFactoryPatchCount = 1000;
constexpr int kUserBankPatchCount = 10;
constexpr int kBankPatchCount = kFactoryPatchCount + kUserBankPatchCount;

// The 1,010 ROM patches, 134 bytes each, in program order: the 1,000 factory
// programs, then the ten user-bank programs. The same bytes on every build.
std::vector<std::uint8_t> buildFactoryBank();

// The category names of the factory banks in program order within each bank.
std::vector<std::string> categoryNames();

// The category name of a ROM program 0..1009.
std::string categoryOfProgram(int program);

} // namespace factorybank
