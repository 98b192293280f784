#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace foundation {

// A property-list value: data, string, integer, real, boolean, array or
// dictionary (string keys, kept sorted). Encodes to and decodes from the
// binary property-list format. A plain value type; copies are deep.
class PropertyList {
public:
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList>;

    enum class Type { data, string, integer, real, boolean, array, dictionary };

    // An empty dictionary.
    PropertyList() : value_(Dictionary{}) {}
    PropertyList(Data data) : value_(std::move(data)) {}
    PropertyList(std::string string) : value_(std::move(string)) {}
    PropertyList(const char* string) : value_(std::string(string)) {}
    PropertyList(std::int64_t integer) : value_(integer) {}
    PropertyList(int integer) : value_(std::int64_t{integer}) {}
    PropertyList(double real) : value_(real) {}
    PropertyList(bool boolean) : value_(boolean) {}
    PropertyList(Array array) : value_(std::move(array)) {}
    PropertyList(Dictionary dictionary) : value_(std::move(dictionary)) {}

    Type type() const noexcept { return static_cast<Type>(value_.index()); }

    // The value when it has that type, else nullptr.
    const Data* asData() const noexcept { return std::get_if<Data>(&value_); }
    const std::string* asString() const noexcept { return std::get_if<std::string>(&value_); }
    const std::int64_t* asInteger() const noexcept { return std::get_if<std::int64_t>(&value_); }
    const double* asReal() const noexcept { return std::get_if<double>(&value_); }
    const bool* asBoolean() const noexcept { return std::get_if<bool>(&value_); }
    const Array* asArray() const noexcept { return std::get_if<Array>(&value_); }
    const Dictionary* asDictionary() const noexcept { return std::get_if<Dictionary>(&value_); }
    Array* asArray() noexcept { return std::get_if<Array>(&value_); }
    Dictionary* asDictionary() noexcept { return std::get_if<Dictionary>(&value_); }

    // Dictionary helpers; on a value of another type they find nothing and
    // change nothing.
    const PropertyList* find(const std::string& key) const;
    // The data stored under `key`, or nullptr when there is none or it is not data.
    const Data* findData(const std::string& key) const;
    // Stores `value` under `key`; returns false when this is not a dictionary.
    bool set(const std::string& key, PropertyList value);
    // Removes `key`; returns whether it was there.
    bool erase(const std::string& key);

    // The binary property-list encoding (format "bplist00").
    Data encodeBinary() const;
    // Decodes a binary property list. Nothing for bytes that are not one, that
    // hold types this value cannot carry (dates, UIDs), or that could not be read
    // safely: objects outside the bytes, a string holding U+0000, a container
    // holding itself, nesting deeper than 64, shared containers.
    static std::optional<PropertyList> decodeBinary(std::span<const std::uint8_t> bytes);
    // Decodes a binary or an XML property list, refusing what `decodeBinary`
    // refuses; XML that is not well formed, holds U+0000 or nests deeper
    // than 64 gives nothing as well.
    static std::optional<PropertyList> decode(std::span<const std::uint8_t> bytes);

    friend bool operator==(const PropertyList&, const PropertyList&) = default;

private:
    // The order matches `Type`.
    std::variant<Data, std::string, std::int64_t, double, bool, Array, Dictionary> value_;
};

} // namespace foundation
