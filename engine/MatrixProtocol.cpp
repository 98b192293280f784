#include "MatrixProtocol.h"

#include "PatchBytes.h"

#include <algorithm>
#include <cstring>

namespace {

using Bytes = MatrixProtocol::Bytes;

// Exactly 134 bytes: the input's first 134, zeros where it is shorter.
// (Input shorter than a whole patch counts as all zeros.)
Bytes normalised(MatrixProtocol::ByteSpan patch) {
    Bytes out(matrix::Patch::kSize, 0);
    if (patch.size() >= out.size()) std::memcpy(out.data(), patch.data(), out.size());
    return out;
}

Bytes bytesOf(const matrix::Patch& p) { return Bytes(p.data.begin(), p.data.end()); }

// Reads one code point of UTF-8 text at i and advances i; an invalid byte counts
// as one code point of its own that cannot be shown.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return cp;
}

} // namespace

std::string MatrixProtocol::labelForProgram(std::int64_t program) {
    return matrix::programLabel(static_cast<int>(std::clamp<std::int64_t>(program, 0, 1199)));
}

Bytes MatrixProtocol::factoryPatch(std::int64_t n) {
    if (n < 0 || n >= factoryPatchCount()) return initPatch();
    return bytesOf(matrix::romPatch(static_cast<int>(n)));
}

Bytes MatrixProtocol::romPatch(std::int64_t n) {
    if (n < 0 || n >= matrix::kRomProgramCount) return initPatch();
    return bytesOf(matrix::romPatch(static_cast<int>(n)));
}

Bytes MatrixProtocol::initPatch() { return bytesOf(matrix::initPatch()); }

std::string MatrixProtocol::nameOfPatch(ByteSpan patch) {
    return matrix::decodeName(normalised(patch).data());
}

Bytes MatrixProtocol::patchWithName(ByteSpan patch, std::string_view utf8Name) {
    Bytes out = normalised(patch);
    std::size_t pos = 0;
    for (int i = 0; i < matrix::kNameLength; ++i) {
        char32_t cp = pos < utf8Name.size() ? nextCodePoint(utf8Name, pos) : U' ';
        if (cp >= U'a' && cp <= U'z') cp -= U'a' - U'A';
        out[static_cast<std::size_t>(i)] =
            cp >= 32 && cp <= 95 ? static_cast<std::uint8_t>(cp) : std::uint8_t{32};
    }
    return out;
}

std::int64_t MatrixProtocol::valueOfByteInPatch(std::int64_t index, ByteSpan patch) {
    if (index < 0 || index >= patchSize()) return 0;
    return matrix::readPatchByte(normalised(patch).data(), static_cast<int>(index));
}

Bytes MatrixProtocol::patchWithByteSetTo(ByteSpan patch, std::int64_t index, std::int64_t value) {
    Bytes out = normalised(patch);
    if (index < 0 || index >= patchSize()) return out;
    // The value is taken as a 32-bit integer before the clamp.
    matrix::writePatchByte(out.data(), static_cast<int>(index),
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    return out;
}
