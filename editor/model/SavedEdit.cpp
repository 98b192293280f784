/*
 * Turns saved edits into JSON bytes and back, and brings patch and extension data to fixed
 * lengths. encode writes one object per edit with its binary data in base64; decode passes what it
 * reads through the length helpers, so a decoded edit has 134 patch bytes and either two extension
 * bytes or none. Decoding is all or nothing: one malformed element makes the whole result nullopt.
 * No state is kept between calls.
 */
#include "SavedEdit.h"

#include "foundation/Json.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::size_t kPatchSize = 134;
constexpr std::size_t kExtSize = 2;

// An integer member that fits a signed 64-bit value.
std::optional<std::int64_t> integerOf(const foundation::Json& value) {
    // is_number_integer is true for unsigned values as well, so they are checked first; 2^63 then
    // gives nullopt instead of wrapping to a negative number.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

} // namespace

// Short data is padded with zeros and long data is cut: 130 bytes gain four zeros, 140 lose the
// last six.
SavedEdit::Bytes fixedPatchLength(std::span<const std::uint8_t> data) {
    SavedEdit::Bytes fixed(kPatchSize, 0);
    std::copy_n(data.begin(), std::min(data.size(), kPatchSize), fixed.begin());
    return fixed;
}

// Empty counts as none and stays nullopt; a single byte {5} becomes {5, 0}.
std::optional<SavedEdit::Bytes> fixedExtensionLength(const std::optional<SavedEdit::Bytes>& ext) {
    if (!ext || ext->empty()) return std::nullopt;
    SavedEdit::Bytes fixed(kExtSize, 0);
    std::copy_n(ext->begin(), std::min(ext->size(), kExtSize), fixed.begin());
    return fixed;
}

// An empty extension is absent too, as all_of is true for an empty range.
bool extensionAbsent(const std::optional<SavedEdit::Bytes>& ext) {
    return !ext || std::all_of(ext->begin(), ext->end(), [](std::uint8_t b) { return b == 0; });
}

namespace EditsFile {

std::vector<std::uint8_t> encode(const std::vector<SavedEdit>& edits) {
    foundation::OrderedJson array = foundation::OrderedJson::array();
    for (const SavedEdit& edit : edits) {
        foundation::OrderedJson object;
        object["slot"] = edit.slot;
        object["data"] = foundation::encodeBase64(edit.data);
        // The key is left out when there is no extension; decode reads a missing key and a null
        // alike.
        if (edit.ext) object["ext"] = foundation::encodeBase64(*edit.ext);
        object["active"] = edit.active;
        array.push_back(std::move(object));
    }
    return foundation::compactJson(array);
}

std::optional<std::vector<SavedEdit>> decode(std::span<const std::uint8_t> bytes) {
    auto document = foundation::parseJson(bytes);
    if (!document || !document->is_array()) return std::nullopt;
    std::vector<SavedEdit> edits;
    for (const auto& object : *document) {
        if (!object.is_object()) return std::nullopt;
        const auto slot = object.find("slot");
        const auto data = object.find("data");
        const auto active = object.find("active");
        if (slot == object.end() || data == object.end() || active == object.end())
            return std::nullopt;
        SavedEdit edit;
        const auto slotValue = integerOf(*slot);
        // The types are tested before the values are fetched, because fetching a wrong type
        // throws.
        if (!slotValue || !data->is_string() || !active->is_boolean()) return std::nullopt;
        edit.slot = *slotValue;
        auto patch = foundation::decodeBase64(data->get_ref<const std::string&>());
        if (!patch) return std::nullopt;
        edit.data = fixedPatchLength(*patch);
        if (const auto ext = object.find("ext"); ext != object.end() && !ext->is_null()) {
            if (!ext->is_string()) return std::nullopt;
            auto extBytes = foundation::decodeBase64(ext->get_ref<const std::string&>());
            // An extension that cannot be decoded rejects the document; it is not quietly dropped.
            if (!extBytes) return std::nullopt;
            edit.ext = fixedExtensionLength(*extBytes);
        }
        edit.active = active->get<bool>();
        edits.push_back(std::move(edit));
    }
    return edits;
}

} // namespace EditsFile
