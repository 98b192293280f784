#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

using Json = nlohmann::json;
// Keeps its members in insertion order, for writers whose key order is fixed.
using OrderedJson = nlohmann::ordered_json;

// Parses a whole UTF-8 JSON document; none when it is not one.
std::optional<Json> parseJson(std::span<const std::uint8_t> bytes);

// The compact form (no white space) as UTF-8 bytes, with every solidus inside a
// string written as \/ (readers take it either way). Text that is not valid
// UTF-8 is written with U+FFFD in place of the broken bytes.
std::vector<std::uint8_t> compactJson(const Json& value);
std::vector<std::uint8_t> compactJson(const OrderedJson& value);

// Standard alphabet, padded, no line breaks.
std::string encodeBase64(std::span<const std::uint8_t> bytes);
// Strict: a multiple of four characters of the standard alphabet, padding
// required and only at the end, no white space. None otherwise.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

} // namespace foundation
