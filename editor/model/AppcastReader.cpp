/*
 * Turns the parse events of an appcast into a list of releases. Character chunks pile up in one
 * text buffer, and the end of a version element stores the trimmed buffer as the pending build or
 * version. An enclosure's attributes can fill the same two values, the later source winning. The
 * end of an item turns the pending values into a release, and the start of the next one clears
 * them.
 */
#include "AppcastReader.h"

#include <charconv>

namespace {

bool isSpaceOrLineBreak(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && isSpaceOrLineBreak(s[begin]))
        ++begin;
    while (end > begin && isSpaceOrLineBreak(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

} // namespace

std::optional<std::int64_t> wholeDecimalNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t at = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        at = 1;
    }
    if (at == text.size()) return std::nullopt;
    for (std::size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Parse with the sign so that the most negative number fits.
    std::string digits;
    // `from_chars` takes a leading minus but no plus, so "+12" is parsed as "12" and "-12" as it
    // stands.
    if (negative) digits.push_back('-');
    digits.append(text, at, std::string::npos);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits alone can still overflow: 9223372036854775808 is one too large and gives none.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

void AppcastReader::elementStart(const std::string& name, const Attributes& attributes) {
    if (name == "item") {
        inItem = true;
        version.reset();
        build.reset();
    }
    if (inItem && name == "enclosure" && !attributes.empty()) {
        if (auto found = attributes.find("sparkle:version"); found != attributes.end()) {
            if (auto number = wholeDecimalNumber(found->second)) build = number;
        }
        if (auto found = attributes.find("sparkle:shortVersionString"); found != attributes.end())
            version = found->second;
    }
    text.clear();
}

void AppcastReader::characters(const std::string& chunk) {
    text += chunk;
}

void AppcastReader::elementEnd(const std::string& name) {
    const std::string t = trimmed(text);
    if (name == "sparkle:version") {
        // Text that is no whole number leaves an earlier build in place.
        if (auto number = wholeDecimalNumber(t)) build = number;
    } else if (name == "sparkle:shortVersionString") {
        version = t;
    } else if (name == "item") {
        // An item without a build is dropped; one with build 42 and no version is listed as "42".
        if (inItem && build)
            releases.push_back({version ? *version : std::to_string(*build), *build});
        inItem = false;
    }
    text.clear();
}
