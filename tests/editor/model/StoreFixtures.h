/*
 * Gives store tests ready patch data and carries text to and from files as bytes, so that a file's
 * content can be compared with a string literal.
 */
#pragma once

#include "MatrixProtocol.h"

#include "foundation/FileAccess.h"
#include "foundation/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorn::testing {

using Bytes = std::vector<std::uint8_t>;

// INIT and its Base64 text, as "Edits.json" and "Library.json" carry it.
inline const char* kInitBase64 =
    "CQ4JFCAgICAAAAAfAwIAAB8DAAA/AAACAABaAAACAD8AAAAeAAAAAAA/HgAAAAAAPwAAAB4AGT8AAAAAAB4/"
    "GT8AAAAAAAAAAAAAAAAADx8v"
    "PwAAAAAAAAAAAAAAPwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
// The same with each solidus escaped, as the writers put it.
inline std::string initBase64Escaped() {
    std::string out;
    for (const char* c = kInitBase64; *c; ++c) {
        // JSON reads an escaped solidus and a plain one as the same character, so AAA/AAAC becomes
        // AAA\/AAAC and still means the same text.
        if (*c == '/') out += '\\';
        out += *c;
    }
    return out;
}

inline Bytes initPatch() {
    return MatrixProtocol::initPatch();
}
inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
inline std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::optional<std::string> fileText(const std::filesystem::path& file) {
    auto read = foundation::readWholeFile(file);
    // A read that gave no bytes becomes nullopt, which equals no string. A caller that
    // dereferences the result needs the file to be there.
    if (!std::holds_alternative<Bytes>(read)) return std::nullopt;
    return textOf(std::get<Bytes>(read));
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    // The result tests true when the write failed. ASSERT_FALSE returns from this helper only, so
    // the calling test runs on.
    ASSERT_FALSE(foundation::writeFileAtomically(file, bytesOf(text)));
}

// Names of the files in a folder, sorted.
inline std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // directory_iterator has no fixed order. It does list names that begin with a dot.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vorn::testing
