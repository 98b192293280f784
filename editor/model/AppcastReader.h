#pragma once

#include "UpdateCheck.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Collects the releases of an appcast from the events of a parse: element
// starts (with their attributes, names as written, prefixes included),
// characters, and element ends.
class AppcastReader {
public:
    using Attributes = std::map<std::string, std::string>;

    void elementStart(const std::string& name, const Attributes& attributes);
    void characters(const std::string& chunk);
    void elementEnd(const std::string& name);

    std::vector<UpdateCheck::Release> releases;
    bool inItem = false;
    std::string text;
    std::optional<std::string> version;
    std::optional<std::int64_t> build;
};

// A whole decimal number: an optional sign and digits only, within the range
// of a signed 64-bit integer; no white space.
std::optional<std::int64_t> wholeDecimalNumber(const std::string& text);
