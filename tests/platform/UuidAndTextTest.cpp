/*
 * Pins down the UUID and text helpers by example: generated UUIDs must have the right form and not
 * repeat, and small tables fix how names are trimmed, ordered and classified.
 */
#include "foundation/UnicodeText.h"
#include "foundation/Uuid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

TEST(Uuid, IsVersionFourInUpperCaseText) {
    // The fixed 4 is the version digit; 8, 9, A or B carries the variant bits.
    const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = foundation::newUuidText();
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(foundation::uuidText({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                    0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}),
              "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(UnicodeText, TrimsHorizontalSpaceOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The escapes are UTF-8 for no-break, em, ideographic and narrow no-break spaces. Line breaks
    // stay, and so does a lone 0xFF, which is not valid UTF-8.
    for (const Case& c :
         {Case{"  Bass ", "Bass"}, Case{"\t\xC2\xA0Pad\xE2\x80\x83", "Pad"}, Case{"   ", ""},
          Case{"", ""}, Case{"\nLead\n", "\nLead\n"}, Case{"a b", "a b"},
          Case{"\xE3\x80\x80X\xE2\x80\xAF", "X"}, Case{"\xFF ", "\xFF"}})
        EXPECT_EQ(foundation::trimHorizontalSpace(c.in), c.out) << c.in;
}

TEST(UnicodeText, OrdersNamesLikeAFileBrowser) {
    std::vector<std::string> names{"Pad 10", "pad 9", "Bass", "bank 100", "bank 20", "Bank 3", "a",
                                   "B",      "x2y10", "x2y9", "10.syx",   "9.syx",   "a.syx"};
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return foundation::localizedStandardCompare(a, b) < 0;
    });
    // Digit runs compare by value, so 9 precedes 10, and case does not count: "B" falls between
    // "a.syx" and "Bank 3".
    EXPECT_EQ(names,
              (std::vector<std::string>{"9.syx", "10.syx", "a", "a.syx", "B", "Bank 3", "bank 20",
                                        "bank 100", "Bass", "pad 9", "Pad 10", "x2y9", "x2y10"}));
    EXPECT_EQ(foundation::localizedStandardCompare("PAD", "pad"), 0);
    EXPECT_EQ(foundation::localizedStandardCompare("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"), 0);
}

TEST(UnicodeText, TellsLettersAndDigitsFromTheRest) {
    // The superscript two (U+00B2) counts as a number; the multiplication sign (U+00D7) below is
    // no letter.
    for (const char32_t c : {U'a', U'Z', U'0', U'\u00E9', U'\u0416', U'\u4E2D', U'\u00B2'})
        EXPECT_TRUE(foundation::isLetterOrNumber(c)) << int(c);
    for (const char32_t c : {U'@', U' ', U'-', U':', U'\u00A0', U'\u2014', U'\u3000', U'\u00D7'})
        EXPECT_FALSE(foundation::isLetterOrNumber(c)) << int(c);
}
