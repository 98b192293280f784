/*
 * Builds the hardware's SysEx messages and takes its patch dumps apart again. Short messages go
 * through hardwareMessage, which puts the framing around a few data bytes; whole patches go
 * through buildPatchDump, which fills a fixed 275-byte layout. patchFromDumpMessageNumber reads
 * that layout back with the same offset constants, so a change to them affects both directions.
 * Numbers from callers are masked to their field width, not rejected, which keeps status bytes out
 * of the data. Apart from constants nothing is shared between calls.
 */
#include "MatrixProtocol.h"
#include "SysexNibbles.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

using Bytes = MatrixProtocol::Bytes;

// Every hardware message: F0, manufacturer 0x10, device 0x06, opcode, data..., F7.
constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::uint8_t kManufacturer = 0x10;
constexpr std::uint8_t kDevice = 0x06;
constexpr std::uint8_t kDataMask = 0x7F;
constexpr std::uint8_t kBankMask = 0x0F;

constexpr std::uint8_t kOpSinglePatchDump = 0x01;
constexpr std::uint8_t kOpRequestData = 0x04;
constexpr std::uint8_t kOpParameterEdit = 0x06;
constexpr std::uint8_t kOpSetBank = 0x0A;
constexpr std::uint8_t kOpBusEdit = 0x0B;
constexpr std::uint8_t kOpEditBufferDump = 0x0D;
constexpr std::uint8_t kOpStoreEditBuffer = 0x0E;

// Byte 4 of a request-data message.
constexpr std::uint8_t kRequestOnePatch = 0x01;
constexpr std::uint8_t kRequestEditBuffer = 0x04;

// The fixed last data byte of a store-edit-buffer message.
constexpr std::uint8_t kStoreTrailer = 0x7F;

// Patch dump layout (opcodes 0x01 and 0x0D), 275 bytes:
//   0..2 F0 10 06, 3 opcode, 4 number, 5 + 2i low nibble and 6 + 2i high nibble
//   of patch byte i (i = 0..133), 273 checksum, 274 F7.
constexpr std::size_t kPatchBytes = 134;
constexpr std::size_t kDumpOpcodeAt = 3;
constexpr std::size_t kDumpNumberAt = 4;
constexpr std::size_t kDumpNibblesAt = 5;
constexpr std::size_t kDumpChecksumAt = kDumpNibblesAt + 2 * kPatchBytes; // 273
constexpr std::size_t kDumpEndAt = kDumpChecksumAt + 1;                   // 274
constexpr std::size_t kDumpLength = kDumpEndAt + 1;                       // 275

// Wraps to seven bits instead of clamping: 128 becomes 0. Negative values come out as seven-bit
// two's complement, so -5 becomes 0x7B.
std::uint8_t data7(std::int64_t value) {
    return static_cast<std::uint8_t>(value & kDataMask);
}

// The data bytes are copied unmasked, so callers must pass values below 0x80; a larger one would
// read as a status byte inside the message.
Bytes hardwareMessage(std::uint8_t opcode, std::initializer_list<std::uint8_t> data) {
    Bytes out;
    // Five framing bytes surround the data: F0, manufacturer, device, opcode and F7.
    out.reserve(data.size() + 5);
    for (const std::uint8_t b : {kSysexStart, kManufacturer, kDevice, opcode})
        out.push_back(b);
    for (const std::uint8_t b : data)
        out.push_back(b);
    out.push_back(kSysexEnd);
    return out;
}

} // namespace

// The header is written before the patch is read, so the two buffers must not overlap. The return
// value is the message length, 275 whatever the input.
int buildPatchDump(const std::uint8_t* patch, std::uint8_t* out, int number, int opcode) {
    out[0] = kSysexStart;
    out[1] = kManufacturer;
    out[2] = kDevice;
    out[kDumpOpcodeAt] = static_cast<std::uint8_t>(opcode & kDataMask);
    out[kDumpNumberAt] = static_cast<std::uint8_t>(number & kDataMask);
    matrix::sysex::writeNibbles(patch, kPatchBytes, out + kDumpNibblesAt);
    // The checksum is taken over the 134 patch bytes, not over the 268 nibbles that are sent.
    out[kDumpChecksumAt] = matrix::sysex::dumpChecksum(patch, kPatchBytes);
    out[kDumpEndAt] = kSysexEnd;
    return static_cast<int>(kDumpLength);
}

// Parameter 21 with value -3 gives F0 10 06 06 15 7D F7.
Bytes MatrixProtocol::parameterEditMessageValue(std::int64_t number, std::int64_t value) {
    return hardwareMessage(kOpParameterEdit, {data7(number), data7(value)});
}

// The message carries all three fields of the bus, so a caller changing just one must also pass
// the current values of the other two.
Bytes MatrixProtocol::busEditMessageSourceAmountDestination(std::int64_t bus, std::int64_t source,
                                                            std::int64_t amount,
                                                            std::int64_t destination) {
    return hardwareMessage(kOpBusEdit,
                           {data7(bus), data7(source), data7(amount), data7(destination)});
}

Bytes MatrixProtocol::patchDumpMessageNumberToEditBuffer(ByteSpan patch, std::int64_t number,
                                                         bool toEditBuffer) {
    // Short input counts as a patch of zeros; only the first 134 bytes are used.
    std::array<std::uint8_t, kPatchBytes> bytes{};
    if (patch.size() >= kPatchBytes) std::copy_n(patch.begin(), kPatchBytes, bytes.begin());
    Bytes out(kDumpLength);
    // Masking before the cast keeps a 64-bit number within int; 300 is sent as 44. An edit-buffer
    // dump carries the number byte too, though the parser reports -1 for it.
    buildPatchDump(bytes.data(), out.data(), static_cast<int>(number & kDataMask),
                   toEditBuffer ? kOpEditBufferDump : kOpSinglePatchDump);
    return out;
}

// The zero fills the place where requestPatchMessage puts its patch number, so both requests are
// seven bytes long.
Bytes MatrixProtocol::requestEditBufferMessage() {
    return hardwareMessage(kOpRequestData, {kRequestEditBuffer, 0x00});
}

Bytes MatrixProtocol::requestPatchMessage(std::int64_t number) {
    return hardwareMessage(kOpRequestData, {kRequestOnePatch, data7(number)});
}

// Banks wrap at 16, so 17 selects bank 1.
Bytes MatrixProtocol::setBankMessage(std::int64_t bank) {
    return hardwareMessage(kOpSetBank, {static_cast<std::uint8_t>(bank & kBankMask)});
}

// Number 5 in bank 2 gives F0 10 06 0E 05 02 7F F7.
Bytes MatrixProtocol::storeEditBufferMessageBank(std::int64_t number, std::int64_t bank) {
    return hardwareMessage(
        kOpStoreEditBuffer,
        {data7(number), static_cast<std::uint8_t>(bank & kBankMask), kStoreTrailer});
}

// Each failed check returns before number is written, so the caller's variable keeps its old value
// when the result is none.
std::optional<Bytes> MatrixProtocol::patchFromDumpMessageNumber(ByteSpan message,
                                                                std::int64_t* number) {
    // This test must come first: it makes the fixed indexes below valid. The match is exact, so a
    // dump with extra bytes after F7 is refused as well.
    if (message.size() != kDumpLength) return std::nullopt;
    const std::uint8_t opcode = message[kDumpOpcodeAt];
    if (message[0] != kSysexStart || message[1] != kManufacturer || message[2] != kDevice ||
        (opcode != kOpSinglePatchDump && opcode != kOpEditBufferDump))
        return std::nullopt;
    if (message[kDumpEndAt] != kSysexEnd) return std::nullopt;
    // Number, nibbles and checksum are data bytes: a status byte among them
    // means the dump was cut by another message.
    if (std::any_of(message.begin() + kDumpNumberAt, message.begin() + kDumpEndAt,
                    [](std::uint8_t b) { return (b & 0x80) != 0; }))
        return std::nullopt;

    Bytes patch(kPatchBytes);
    // Patch byte 0 comes from message bytes 5 and 6, patch byte 133 from 271 and 272.
    for (std::size_t i = 0; i < kPatchBytes; ++i)
        patch[i] = matrix::sysex::readNibblePair(message.data() + kDumpNibblesAt, i);
    // The sum covers the joined patch bytes, so it can be tested only after the loop.
    if (matrix::sysex::dumpChecksum(patch.data(), kPatchBytes) != message[kDumpChecksumAt])
        return std::nullopt;
    // An edit-buffer dump has no program number.
    if (number != nullptr) *number = opcode == kOpSinglePatchDump ? message[kDumpNumberAt] : -1;
    return patch;
}
