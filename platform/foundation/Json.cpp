/*
 * Converts between raw bytes and JSON values or Base64 text. Both compactJson overloads dump the
 * value through the library and send the text through one escaping step, while the Base64 pair
 * shares one alphabet, from which the decoding table is built at compile time. Nothing is kept
 * between calls, and input that is refused comes back as an empty optional, not as an exception.
 */
#include "foundation/Json.h"

#include <array>

namespace foundation {

std::optional<Json> parseJson(std::span<const std::uint8_t> bytes) {
    // With exceptions off, a syntax error yields a discarded value, which the next line turns into
    // none.
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

namespace {

std::vector<std::uint8_t> escapingSolidus(const std::string& text) {
    // Outside strings the compact form holds no solidus, so every one is inside a string.
    std::vector<std::uint8_t> out;
    // Room for one solidus in sixteen characters; text with more of them only costs a
    // reallocation.
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '/') out.push_back('\\');
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> compactJson(const Json& value) {
    return escapingSolidus(
        value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace));
}

std::vector<std::uint8_t> compactJson(const OrderedJson& value) {
    return escapingSolidus(
        value.dump(-1, ' ', /*ensure_ascii=*/false, OrderedJson::error_handler_t::replace));
}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> decodingTable() {
    std::array<std::int8_t, 256> table{};
    // -1 marks each byte outside the alphabet, '=' included, so misplaced padding fails the same
    // test as a stray character.
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kDecoding = decodingTable();

} // namespace

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, cut into four digits from the top: "Man" is 0x4D616E, digits
        // 19, 22, 5, 46, so "TWFu".
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: a lone "M" gives 0x4D0000, digits 19 and 16, so
        // "TQ==".
        const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding shortens only the last group. "TQ==" has two digits here and yields one byte; an
        // '=' in an earlier group is looked up as a digit and refused.
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::int8_t d = 0;
            if (k < digits) {
                d = kDecoding[static_cast<std::uint8_t>(text[i + k])];
                if (d < 0) return std::nullopt;
            }
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (digits > 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (digits > 3) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

} // namespace foundation
