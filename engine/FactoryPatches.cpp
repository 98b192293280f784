// Placeholder until the generated bank lands.
#include "FactoryPatches.h"

namespace matrix {
const std::uint8_t kFactoryPatches[134000] = {};
const std::uint8_t kUserBankPatches[1340] = {};
} // namespace matrix
