#pragma once

#include "MatrixParameterInfo.h"
#include "ParameterByte.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The hardware's patch rules, parameter catalogue and SysEx messages, for the
// editor and the plug-ins. Patches go in as byte spans (short input counts as
// zeros, only the first 134 bytes are used) and come out as exactly 134 bytes.
class MatrixProtocol {
public:
    using Bytes = std::vector<std::uint8_t>;
    using ByteSpan = std::span<const std::uint8_t>;

    MatrixProtocol() = delete;

    static constexpr std::int64_t patchSize() { return 134; }
    static constexpr std::int64_t patchCount() { return 1200; }
    static constexpr std::int64_t factoryPatchCount() { return 1000; }
    // Destinations 0..32 exist on the hardware; 33 ("Pan") only in the emulation.
    static constexpr std::int64_t hardwareDestinationCount() { return 33; }

    // Patch rules.
    static std::string labelForProgram(std::int64_t program);
    static Bytes factoryPatch(std::int64_t n);
    static Bytes romPatch(std::int64_t n);
    static Bytes initPatch();
    static std::string nameOfPatch(ByteSpan patch);
    // The name is upper-cased; code points outside 32..95 become spaces.
    static Bytes patchWithName(ByteSpan patch, std::string_view utf8Name);
    static std::int64_t valueOfByteInPatch(std::int64_t index, ByteSpan patch);
    static Bytes patchWithByteSetTo(ByteSpan patch, std::int64_t index, std::int64_t value);

    // The 126 editable values, built once, shared for the life of the process.
    static const std::vector<MatrixParameterInfo>& parameters();

    // SysEx builders and the dump parser.
    static Bytes parameterEditMessageValue(std::int64_t number, std::int64_t value);
    static Bytes busEditMessageSourceAmountDestination(std::int64_t bus, std::int64_t source,
                                                       std::int64_t amount,
                                                       std::int64_t destination);
    static Bytes patchDumpMessageNumberToEditBuffer(ByteSpan patch, std::int64_t number,
                                                    bool toEditBuffer);
    static Bytes requestEditBufferMessage();
    static Bytes requestPatchMessage(std::int64_t number);
    static Bytes setBankMessage(std::int64_t bank);
    static Bytes storeEditBufferMessageBank(std::int64_t number, std::int64_t bank);
    // The 134 patch bytes of a valid single-patch or edit-buffer dump, or none.
    // On success *number (when given) is the patch number, or -1 for an edit-buffer dump.
    static std::optional<Bytes> patchFromDumpMessageNumber(ByteSpan message,
                                                           std::int64_t* number);
};

// Writes a 275-byte patch dump of 134 patch bytes into out (at least 275 bytes):
// F0 10 06, opcode (1 or 13), number & 0x7F, 268 nibbles low first, checksum, F7.
int buildPatchDump(const std::uint8_t* patch, std::uint8_t* out, int number, int opcode);
