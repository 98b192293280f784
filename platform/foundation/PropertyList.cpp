#include "foundation/PropertyList.h"

#include "foundation/BinaryPropertyListCheck.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

namespace foundation {

namespace {

// Deeper nesting than this is not a state we wrote.
constexpr int kMaxDepth = 64;

struct NodeDeleter {
    void operator()(void* node) const noexcept { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Integers travel through the library's 64-bit unsigned nodes; the binary
// writer stores the two's complement bits, so negative values come back.
Node toNode(const PropertyList& value) {
    switch (value.type()) {
    case PropertyList::Type::data: {
        const auto& data = *value.asData();
        return Node(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    case PropertyList::Type::string:
        return Node(plist_new_string(value.asString()->c_str()));
    case PropertyList::Type::integer:
        return Node(plist_new_uint(static_cast<std::uint64_t>(*value.asInteger())));
    case PropertyList::Type::real:
        return Node(plist_new_real(*value.asReal()));
    case PropertyList::Type::boolean:
        return Node(plist_new_bool(*value.asBoolean() ? 1 : 0));
    case PropertyList::Type::array: {
        Node array(plist_new_array());
        for (const auto& item : *value.asArray()) {
            plist_array_append_item(array.get(), toNode(item).release());
        }
        return array;
    }
    case PropertyList::Type::dictionary: {
        Node dictionary(plist_new_dict());
        for (const auto& [key, item] : *value.asDictionary()) {
            plist_dict_set_item(dictionary.get(), key.c_str(), toNode(item).release());
        }
        return dictionary;
    }
    }
    return Node(plist_new_dict());
}

std::optional<PropertyList> fromNode(plist_t node, int depth) {
    if (node == nullptr || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
        return PropertyList(PropertyList::Data(begin, begin + length));
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* chars = plist_get_string_ptr(node, &length);
        return PropertyList(std::string(chars != nullptr ? chars : "", length));
    }
    case PLIST_UINT: {
        std::uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        return PropertyList(static_cast<std::int64_t>(bits));
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        return PropertyList(real);
    }
    case PLIST_BOOLEAN: {
        std::uint8_t boolean = 0;
        plist_get_bool_val(node, &boolean);
        return PropertyList(boolean != 0);
    }
    case PLIST_ARRAY: {
        PropertyList::Array array;
        const std::uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!item) return std::nullopt;
            array.push_back(std::move(*item));
        }
        return PropertyList(std::move(array));
    }
    case PLIST_DICT: {
        PropertyList::Dictionary dictionary;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        bool ok = true;
        while (ok) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (key == nullptr) break;
            auto value = fromNode(item, depth + 1);
            if (value) {
                dictionary.insert_or_assign(std::string(key), std::move(*value));
            } else {
                ok = false;
            }
            std::free(key);
        }
        std::free(iter);
        if (!ok) return std::nullopt;
        return PropertyList(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

// Where `end` first stands in `text` from `from`, stepping over "quoted" runs
// as the library's reader does inside markup, or none when it is not there.
std::optional<std::size_t> findOutsideQuotes(std::string_view text, std::size_t from,
                                             std::string_view end) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (text.substr(at).starts_with(end)) return at;
        if (text[at] == '"') {
            at = text.find('"', at + 1);
            if (at == std::string_view::npos) return std::nullopt;
        }
    }
    return std::nullopt;
}

// Where the markup starting at `at` (just past its '<') ends, read the way the
// library reads it: a comment ends at "-->", a CDATA section at "]]>", a
// processing instruction at "?>", a DOCTYPE at its first '>' or, with an
// internal subset, at "]>", a tag at its first '>' (quoted text stepped over
// except in comments and CDATA). None when cut off or of a kind the library
// refuses anyway.
std::optional<std::size_t> markupEnd(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    const auto past = [](std::optional<std::size_t> found, std::size_t length) {
        return found ? std::optional<std::size_t>(*found + length) : std::nullopt;
    };
    if (rest.starts_with("!--")) {
        const std::size_t close = text.find("-->", at + 3);
        return close == std::string_view::npos ? std::nullopt : std::optional(close + 3);
    }
    if (rest.starts_with("![CDATA[")) {
        const std::size_t close = text.find("]]>", at + 8);
        return close == std::string_view::npos ? std::nullopt : std::optional(close + 3);
    }
    if (rest.starts_with("?")) return past(findOutsideQuotes(text, at + 1, "?>"), 2);
    if (rest.starts_with("!DOCTYPE")) {
        const auto subset = findOutsideQuotes(text, at + 8, "[");
        const auto close = findOutsideQuotes(text, at + 8, ">");
        if (subset && (!close || *subset < *close))
            return past(findOutsideQuotes(text, *subset + 1, "]>"), 2);
        return past(close, 1);
    }
    if (rest.starts_with("!")) return std::nullopt;
    const std::size_t nameEnd =
        text.find_first_of(" \t\r\n<>/", rest.starts_with("/") ? at + 1 : at);
    if (nameEnd == std::string_view::npos) return std::nullopt;
    return past(findOutsideQuotes(text, nameEnd, ">"), 1);
}

// How deep arrays and dictionaries nest in an XML property list, counted from
// its markup as the library reads it, or none when the markup is cut off or
// closes more than it opened. The library's reader and its tree recurse once
// per level: nesting is refused before the library sees it.
std::optional<int> xmlNesting(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        ++at;
        const auto end = markupEnd(text, at);
        if (!end) return std::nullopt;
        std::string_view tag = text.substr(at, *end - 1 - at);
        at = *end;
        if (tag.empty() || tag.front() == '?' || tag.front() == '!') continue;
        const bool closing = tag.front() == '/';
        if (closing) tag.remove_prefix(1);
        const bool empty = !closing && tag.back() == '/';
        const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
        if (name != "array" && name != "dict") continue;
        if (closing) {
            if (--depth < 0) return std::nullopt;
        } else if (!empty) {
            deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

} // namespace

const PropertyList* PropertyList::find(const std::string& key) const {
    const auto* dictionary = asDictionary();
    if (dictionary == nullptr) return nullptr;
    const auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

const PropertyList::Data* PropertyList::findData(const std::string& key) const {
    const PropertyList* value = find(key);
    return value == nullptr ? nullptr : value->asData();
}

bool PropertyList::set(const std::string& key, PropertyList value) {
    auto* dictionary = asDictionary();
    if (dictionary == nullptr) return false;
    dictionary->insert_or_assign(key, std::move(value));
    return true;
}

bool PropertyList::erase(const std::string& key) {
    auto* dictionary = asDictionary();
    return dictionary != nullptr && dictionary->erase(key) > 0;
}

PropertyList::Data PropertyList::encodeBinary() const {
    const Node node = toNode(*this);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node.get(), &bytes, &length);
    if (bytes == nullptr) return {};
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
    Data encoded(begin, begin + length);
    plist_to_bin_free(bytes);
    return encoded;
}

std::optional<PropertyList> PropertyList::decodeBinary(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kHeaderLength = 8; // "bplist00"
    if (bytes.size() < kHeaderLength || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    if (plist_is_binary(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::uint32_t>(bytes.size())) == 0) {
        return std::nullopt;
    }
    // The library trusts more of its input than it should (a key holding U+0000
    // fails an assertion; deep nesting overflows the stack): what it could not
    // read safely is refused before it sees it.
    if (!binaryPropertyListIsReadable(bytes, kMaxDepth)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::uint32_t>(bytes.size()), &root);
    const Node node(root);
    return fromNode(root, 0);
}

std::optional<PropertyList> PropertyList::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const auto* chars = reinterpret_cast<const char*>(bytes.data());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (length >= 8 && plist_is_binary(chars, length) != 0) return decodeBinary(bytes);
    const std::string_view text(chars, length);
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const auto nesting = xmlNesting(text);
    if (!nesting || *nesting > kMaxDepth) return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(chars, length, &root);
    const Node node(root);
    return fromNode(root, 0);
}

} // namespace foundation
