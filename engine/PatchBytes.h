#pragma once

#include "Labels.h"
#include "Patch.h"

#include <cstdint>
#include <string>

// The byte rules of the 134-byte hardware patch: which bytes are signed, how a
// byte reads as a value, how a value or a 7-bit wire value is written, and how
// the 8-character name is decoded.
namespace matrix {

constexpr int kNameLength = 8;
constexpr int kKeyboardModeByte = 8;
constexpr int kSignedAmountsFirst = 86; // bytes 86..103 are signed amounts
constexpr int kSignedAmountsLast = 103;
constexpr int kDetuneByte = 19;
constexpr int kBusFirstByte = 104; // bus j: source 104 + 3j, amount +1, destination +2
constexpr int kBusCount = 10;
constexpr int kBusSourceCount = static_cast<int>(labels::kSource.size());
constexpr int kBusDestinationCount = static_cast<int>(labels::kDest.size());
constexpr int kBusAmountLimit = 63; // amounts run -63..+63
constexpr int kProgramCount = 1200;
constexpr int kFactoryCount = 1000;
constexpr int kUserBankCount = 10;
constexpr int kRomProgramCount = kFactoryCount + kUserBankCount;

// True for the two's-complement bytes: 19, 86..103 and the ten bus amounts.
constexpr bool isSignedByte(int index) {
    if (index == kDetuneByte) return true;
    if (index >= kSignedAmountsFirst && index <= kSignedAmountsLast) return true;
    return index >= kBusFirstByte && index < Patch::kSize && (index - kBusFirstByte) % 3 == 1;
}

// Signed bytes sign-extend; others read 0..255; an index outside 0..133 reads 0.
int readPatchByte(const std::uint8_t* data, int index);

// Signed bytes clamp to -127..127, others to 0..255; an index outside 0..133 does nothing.
void writePatchByte(std::uint8_t* data, int index, std::int64_t value);

// A 7-bit value from a parameter-edit message: a signed byte whose wire value has
// bit 6 set gets bit 7 set as well; otherwise the low 7 bits are stored.
void writePatchWireByte(std::uint8_t* data, int index, int wireValue);

// The 8 characters of a name in either stored form (6-bit or character codes).
std::string decodeName(const std::uint8_t* data);

// "000".."999", then "A00".."B99" for 1000..1199.
std::string programLabel(int program);

// The INIT patch, extension bytes zero.
const Patch& initPatch();

// The ROM patch of a program: factory 0..999, user bank 1000..1009, INIT otherwise.
// Extension bytes are zero.
Patch romPatch(int program);

} // namespace matrix
