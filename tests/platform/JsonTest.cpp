/*
 * Checks the JSON and Base64 helpers by exact text. Compact output is compared character by
 * character and then parsed back, so both the written form and its meaning are fixed. Malformed
 * input must give an empty result and not a partial value.
 */
#include "foundation/Json.h"

#include <gtest/gtest.h>

using foundation::decodeBase64;
using foundation::encodeBase64;
using Bytes = std::vector<std::uint8_t>;

namespace {
std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
} // namespace

TEST(CompactJson, HasNoWhiteSpaceAndEscapesEverySolidus) {
    foundation::OrderedJson value = {{"name", "A/B: C//D"}, {"n", 12}, {"list", {1, 2}}};
    EXPECT_EQ(text(foundation::compactJson(value)),
              R"({"name":"A\/B: C\/\/D","n":12,"list":[1,2]})");
    // The escaped form reads back as the plain text, and so does the unescaped one.
    auto back = foundation::parseJson(foundation::compactJson(value));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["name"], "A/B: C//D");
    EXPECT_EQ((*foundation::parseJson(bytesOf(R"({"name":"A/B"})")))["name"], "A/B");
}

TEST(CompactJson, WritesUtf8AsItIsAndReplacesBrokenBytes) {
    // C3 A9 is valid UTF-8 and passes unchanged. FF can never occur in UTF-8, so it becomes EF BF
    // BD, the replacement character U+FFFD, instead of making the write fail.
    foundation::Json value = "Pad \xC3\xA9 \xFF";
    EXPECT_EQ(text(foundation::compactJson(value)), "\"Pad \xC3\xA9 \xEF\xBF\xBD\"");
}

TEST(ParseJson, RefusesWhatIsNotOneDocument) {
    for (const char* broken : {"", "[", "[1,]", "{\"a\":1}x", "nul"})
        EXPECT_FALSE(foundation::parseJson(bytesOf(broken))) << broken;
}

TEST(Base64, EncodesWithPadding) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"\xFB\xFF", "+/8="}}) {
        EXPECT_EQ(encodeBase64(bytesOf(c.plain)), c.encoded);
        auto decoded = decodeBase64(c.encoded);
        ASSERT_TRUE(decoded) << c.encoded;
        EXPECT_EQ(text(*decoded), c.plain);
    }
    // 134 bytes are 44 groups of three and a rest of two. The rest takes a padded group of its
    // own, so 45 groups of four characters make 180.
    EXPECT_EQ(encodeBase64(Bytes(134, 0)).size(), 180u);
}

TEST(Base64, IsStrict) {
    // Covers missing, excess and misplaced padding, data after padding, white space, and the
    // URL-safe characters "-" and "_".
    for (const char* bad : {"Zg", "Zg=", "Zm8", "Zm9vY", "Zg==Zg==", "Z===", "====", "Zm9v\n",
                            " Zm9v", "Zm-v", "Zm_v", "Zm9v====", "Z=9v"})
        EXPECT_FALSE(decodeBase64(bad)) << bad;
}
