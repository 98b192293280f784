// The editor's and the plug-ins' parser of patch dumps from a synthesizer or
// a file. A dump it takes must build again into a dump that parses to the
// same patch and number. Input: the message.
#include "FuzzInput.h"
#include "MatrixProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int64_t number = -2;
    const auto patch = MatrixProtocol::patchFromDumpMessageNumber({data, size}, &number);
    if (!patch) return 0;
    FUZZ_CHECK(static_cast<std::int64_t>(patch->size()) == MatrixProtocol::patchSize());
    FUZZ_CHECK(number >= -1 && number < 128);
    const auto rebuilt = MatrixProtocol::patchDumpMessageNumberToEditBuffer(
        *patch, number < 0 ? 0 : number, number < 0);
    std::int64_t again = -2;
    const auto reparsed = MatrixProtocol::patchFromDumpMessageNumber(rebuilt, &again);
    FUZZ_CHECK(reparsed.has_value());
    FUZZ_CHECK(again == number);
    // Patch bytes are stored as the dump carries them; the rebuilt dump
    // carries the same bytes.
    FUZZ_CHECK(*reparsed == *patch);
    return 0;
}
