#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <string>

using foundation::PropertyList;

namespace {

PropertyList::Data bytes(std::initializer_list<int> values) {
    PropertyList::Data data;
    for (int v : values)
        data.push_back(static_cast<std::uint8_t>(v));
    return data;
}

PropertyList sampleState() {
    PropertyList::Data blob(3000);
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<std::uint8_t>(i * 7);
    PropertyList inner;
    inner.set("editor", bytes({0, 0xFF, 0x80, 0x7F}));
    inner.set("empty", PropertyList::Data{});
    PropertyList state;
    state.set("OstraState", blob);
    state.set("nested", inner);
    state.set("name", "Vorn \xC3\xA9");
    state.set("type", std::int64_t{0x61756D75});
    state.set("negative", std::int64_t{-5});
    state.set("large", std::int64_t{INT64_MAX});
    state.set("real", 0.015);
    state.set("on", true);
    state.set("list",
              PropertyList::Array{PropertyList(1), PropertyList("two"), PropertyList(false)});
    return state;
}

} // namespace

TEST(PropertyList, BinaryRoundTripKeepsEveryValue) {
    const PropertyList state = sampleState();
    const PropertyList::Data encoded = state.encodeBinary();
    ASSERT_GE(encoded.size(), 8u);
    EXPECT_EQ(std::string(encoded.begin(), encoded.begin() + 8), "bplist00");

    const auto decoded = PropertyList::decodeBinary(encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, state);
    const PropertyList* nested = decoded->find("nested");
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(nested->findData("editor"), nullptr);
    EXPECT_EQ(*nested->findData("editor"), bytes({0, 0xFF, 0x80, 0x7F}));
    EXPECT_EQ(*decoded->find("negative")->asInteger(), -5);
}

TEST(PropertyList, RejectsBytesThatAreNotABinaryPropertyList) {
    const PropertyList::Data good = sampleState().encodeBinary();
    const PropertyList::Data cases[] = {
        {},
        bytes({'b', 'p', 'l', 'i', 's', 't'}),
        PropertyList::Data(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
        bytes({'<', '?', 'x', 'm', 'l', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n'}),
    };
    for (const auto& data : cases) {
        EXPECT_FALSE(PropertyList::decodeBinary(data).has_value()) << data.size();
    }
}

TEST(PropertyList, DictionaryHelpers) {
    PropertyList state = sampleState();
    EXPECT_TRUE(state.erase("OstraState"));
    EXPECT_FALSE(state.erase("OstraState"));
    EXPECT_EQ(state.find("OstraState"), nullptr);
    EXPECT_EQ(state.findData("name"), nullptr); // a string, not data

    PropertyList notADictionary(std::int64_t{3});
    EXPECT_FALSE(notADictionary.set("key", 1));
    EXPECT_EQ(notADictionary.find("key"), nullptr);
}
