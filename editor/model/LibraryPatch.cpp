/*
 * Hashes library entries and converts a list of them to and from JSON. Encoding leaves out the
 * optional fields an entry lacks, and decoding reads a missing field and a null one alike.
 * Decoding is all or nothing: one malformed entry refuses the whole list, so a caller never takes
 * over, and later saves, a partly read library.
 */
#include "LibraryPatch.h"

#include "SavedEdit.h"

#include "foundation/Json.h"

#include <functional>
#include <limits>

// Covers the same fields as the defaulted ==, so equal entries hash equally. Each step mixes in
// the hash so far, which makes the order of the bytes count.
std::size_t std::hash<LibraryPatch>::operator()(const LibraryPatch& p) const noexcept {
    std::size_t h = std::hash<std::string>{}(p.id);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(p.name));
    for (const auto b : p.data)
        mix(b);
    // An absent slot mixes in a fixed value, so the step is never skipped. A slot that happens to
    // hash to the same value only causes a collision, which == resolves.
    mix(p.slot ? std::hash<std::int64_t>{}(*p.slot) : 0x51u);
    if (p.ext)
        for (const auto b : *p.ext)
            mix(b + 0x100u);
    else
        mix(0x52u);
    return h;
}

namespace LibraryFile {

std::vector<std::uint8_t> encode(const std::vector<LibraryPatch>& patches) {
    foundation::OrderedJson array = foundation::OrderedJson::array();
    for (const LibraryPatch& p : patches) {
        // The ordered object keeps keys in the order they are set here, so the same entry is
        // written the same way each time.
        foundation::OrderedJson object;
        object["id"] = p.id;
        object["name"] = p.name;
        object["data"] = foundation::encodeBase64(p.data);
        if (p.slot) object["slot"] = *p.slot;
        if (p.ext) object["ext"] = foundation::encodeBase64(*p.ext);
        array.push_back(std::move(object));
    }
    return foundation::compactJson(array);
}

std::optional<std::vector<LibraryPatch>> decode(std::span<const std::uint8_t> bytes) {
    const auto document = foundation::parseJson(bytes);
    if (!document || !document->is_array()) return std::nullopt;
    std::vector<LibraryPatch> patches;
    for (const auto& object : *document) {
        if (!object.is_object()) return std::nullopt;
        const auto id = object.find("id");
        const auto name = object.find("name");
        const auto data = object.find("data");
        if (id == object.end() || name == object.end() || data == object.end()) return std::nullopt;
        if (!id->is_string() || !name->is_string() || !data->is_string()) return std::nullopt;
        LibraryPatch p;
        p.id = id->get<std::string>();
        p.name = name->get<std::string>();
        const auto patch = foundation::decodeBase64(data->get_ref<const std::string&>());
        if (!patch) return std::nullopt;
        // The length is forced here, so code that works on a decoded entry can rely on a full-size
        // patch even when the file held a shorter or longer one.
        p.data = fixedPatchLength(*patch);
        if (const auto slot = object.find("slot"); slot != object.end() && !slot->is_null()) {
            if (!slot->is_number_integer()) return std::nullopt;
            // The parser may hold a large positive integer as unsigned. Above the signed maximum
            // the conversion below would turn it negative, so the file is refused instead.
            if (slot->is_number_unsigned() &&
                slot->get<std::uint64_t>() >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            p.slot = slot->get<std::int64_t>();
        }
        if (const auto ext = object.find("ext"); ext != object.end() && !ext->is_null()) {
            if (!ext->is_string()) return std::nullopt;
            const auto extBytes = foundation::decodeBase64(ext->get_ref<const std::string&>());
            if (!extBytes) return std::nullopt;
            // Bytes of the wrong length are brought to size and do not refuse the file; only text
            // that is not Base64 does.
            p.ext = fixedExtensionLength(*extBytes);
        }
        patches.push_back(std::move(p));
    }
    return patches;
}

} // namespace LibraryFile
