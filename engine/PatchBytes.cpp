/*
 * Turns raw patch bytes into values, names and labels, writes values back, and supplies the INIT
 * and ROM patches. Reading and both ways of writing ask isSignedByte which form a byte has, so
 * they agree on it. No function here changes shared state; the ones that take a raw pointer rely
 * on the caller for a buffer of Patch::kSize bytes, or of kNameLength for a name.
 */
#include "PatchBytes.h"

#include "FactoryPatches.h"

#include <algorithm>
#include <cstring>

namespace matrix {

int readPatchByte(const std::uint8_t* data, int index) {
    if (index < 0 || index >= Patch::kSize) return 0;
    const std::uint8_t b = data[index];
    return isSignedByte(index) ? static_cast<int>(static_cast<std::int8_t>(b)) : b;
}

void writePatchByte(std::uint8_t* data, int index, std::int64_t value) {
    if (index < 0 || index >= Patch::kSize) return;
    if (isSignedByte(index)) {
        // Leaving out -128 keeps the range symmetrical; -5 is stored as 0xFB and reads back as -5.
        const auto v = std::clamp<std::int64_t>(value, -127, 127);
        data[index] = static_cast<std::uint8_t>(static_cast<std::int8_t>(v));
    } else {
        data[index] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
    }
}

void writePatchWireByte(std::uint8_t* data, int index, int wireValue) {
    if (index < 0 || index >= Patch::kSize) return;
    if (isSignedByte(index) && (wireValue & 0x40) != 0) {
        // Extends bit 6 into the sign bit: wire value 0x7B becomes 0xFB, which reads as -5.
        data[index] = static_cast<std::uint8_t>((wireValue & 0x7F) | 0x80);
    } else {
        data[index] = static_cast<std::uint8_t>(wireValue & 0x7F);
    }
}

std::string decodeName(const std::uint8_t* data) {
    std::string name(kNameLength, ' ');
    for (int i = 0; i < kNameLength; ++i) {
        // Bit 7 is dropped first; code 9 then becomes 'I', while codes from 32 up stay as they
        // are.
        int c = data[i] & 0x7F;
        if (c < 32) c += 0x40; // 6-bit letters: 1 reads as 'A'
        name[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return name;
}

std::string programLabel(int program) {
    char text[8];
    if (program >= kFactoryCount) {
        const int rest = program - kFactoryCount;
        // Program 1123 leaves a rest of 123, so the letter is B and the label B23.
        text[0] = static_cast<char>('A' + rest / 100);
        text[1] = static_cast<char>('0' + (program / 10) % 10);
        text[2] = static_cast<char>('0' + program % 10);
    } else {
        // A negative program reads as 000.
        const int p = std::max(program, 0);
        text[0] = static_cast<char>('0' + (p / 100) % 10);
        text[1] = static_cast<char>('0' + (p / 10) % 10);
        text[2] = static_cast<char>('0' + p % 10);
    }
    return std::string(text, 3);
}

namespace {

// Patch zeroes its arrays, so bytes not set here stay 0.
constexpr Patch makeInitPatch() {
    Patch p;
    // "INIT" in the hardware's 6-bit letters, then four spaces.
    const std::uint8_t name[kNameLength] = {0x09, 0x0E, 0x09, 0x14, 0x20, 0x20, 0x20, 0x20};
    for (int i = 0; i < kNameLength; ++i) p.data[static_cast<std::size_t>(i)] = name[i];
    // byte, value: the INIT sound's non-zero parameters.
    constexpr std::uint8_t kInitBytes[][2] = {
        {11, 31}, {12, 3},  {13, 2},  {16, 31}, {17, 3},  {20, 63}, {23, 2},
        {26, 90}, {29, 2},  {31, 63}, {35, 30}, {41, 63}, {42, 30}, {48, 63},
        {52, 30}, {54, 25}, {55, 63}, {61, 30}, {62, 63}, {63, 25}, {64, 63},
        {78, 15}, {79, 31}, {80, 47}, {81, 63}, {93, 63}};
    for (const auto& [index, value] : kInitBytes) p.data[index] = value;
    return p;
}

// Built at compile time, so that the render thread never meets a guarded static.
constinit const Patch kInit = makeInitPatch();

} // namespace

const Patch& initPatch() { return kInit; }

Patch romPatch(int program) {
    // Programs 1010..1199 have labels but no ROM data, so they get INIT too.
    if (program < 0 || program >= kRomProgramCount) return initPatch();
    Patch p;
    // Both banks are packed without gaps: program 1003 starts at byte 402 of the user bank.
    const std::uint8_t* src = program < kFactoryCount
                                  ? kFactoryPatches + Patch::kSize * program
                                  : kUserBankPatches + Patch::kSize * (program - kFactoryCount);
    std::memcpy(p.data.data(), src, Patch::kSize);
    return p;
}

} // namespace matrix
