/*
 * Tests reading and writing property lists. A sample state goes through the binary writer and
 * back, while other input is put together by hand: binary lists object by object, XML lists as
 * text inside a fixed header. Decoding answers with an empty optional when it refuses input, and
 * much of the code builds input that must be refused because it is damaged, refers to itself,
 * nests too deeply or would grow enormously once shared objects are copied.
 */
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using foundation::PropertyList;

namespace {

// Taking ints lets hexadecimal numbers and character literals mix in one list. The cast keeps the
// low eight bits of each.
PropertyList::Data bytes(std::initializer_list<int> values) {
    PropertyList::Data data;
    for (int v : values)
        data.push_back(static_cast<std::uint8_t>(v));
    return data;
}

PropertyList sampleState() {
    // A blob of 3000 bytes does not fit the four-bit count in a marker byte, so its length is
    // written as a separate integer, and the offsets after it need more than one byte.
    PropertyList::Data blob(3000);
    // As 7 is odd, the pattern takes 256 different values before it repeats, so lost or shifted
    // bytes show up in a comparison.
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<std::uint8_t>(i * 7);
    PropertyList inner;
    inner.set("editor", bytes({0, 0xFF, 0x80, 0x7F}));
    // Empty data must come back as an entry with no bytes, not as a missing key.
    inner.set("empty", PropertyList::Data{});
    PropertyList state;
    state.set("OstraState", blob);
    state.set("nested", inner);
    // The two escaped bytes are one accented letter in UTF-8. Being outside ASCII, it makes the
    // binary format store the string as UTF-16.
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
    // Checked first because the next line reads eight bytes.
    ASSERT_GE(encoded.size(), 8u);
    EXPECT_EQ(std::string(encoded.begin(), encoded.begin() + 8), "bplist00");

    const auto decoded = PropertyList::decodeBinary(encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, state);
    // These lookups check a few values directly, so the test does not rest on the list's own
    // comparison alone.
    const PropertyList* nested = decoded->find("nested");
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(nested->findData("editor"), nullptr);
    EXPECT_EQ(*nested->findData("editor"), bytes({0, 0xFF, 0x80, 0x7F}));
    EXPECT_EQ(*decoded->find("negative")->asInteger(), -5);
}

TEST(PropertyList, RejectsBytesThatAreNotABinaryPropertyList) {
    const PropertyList::Data good = sampleState().encodeBinary();
    // The half list has lost its trailer, the block at the end that says where the offset table
    // is. The last case is the start of an XML text, which the binary decoder must turn down.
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
    // The result tells whether the key was there, so a second erase answers false.
    EXPECT_FALSE(state.erase("OstraState"));
    EXPECT_EQ(state.find("OstraState"), nullptr);
    EXPECT_EQ(state.findData("name"), nullptr); // a string, not data

    PropertyList notADictionary(std::int64_t{3});
    // A value that is not a dictionary refuses the entry, and looking in it gives null.
    EXPECT_FALSE(notADictionary.set("key", 1));
    EXPECT_EQ(notADictionary.find("key"), nullptr);
}

namespace {

// A binary property list put together object by object, for input our writer
// never makes. Offsets are one byte wide below 256 bytes, else four.
PropertyList::Data rawPropertyList(const std::vector<PropertyList::Data>& objects,
                                   int referenceSize = 1, std::uint64_t top = 0) {
    // The layout is an eight-byte header, the objects, the offset table and a 32-byte trailer.
    // References inside objects are indices into `objects`, so the order of that vector gives each
    // object its number.
    PropertyList::Data out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::size_t> offsets;
    for (const auto& object : objects) {
        // Taken before the bytes are appended, so that it points at the object's marker byte.
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const std::size_t table = out.size();
    const int offsetSize = table < 256 ? 1 : 4;
    auto putBigEndian = [&out](std::uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    for (const std::size_t offset : offsets)
        putBigEndian(offset, offsetSize);
    // The trailer is six zero bytes, two size bytes and three eight-byte numbers: 6 + 2 + 24 = 32.
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<std::uint8_t>(offsetSize));
    out.push_back(static_cast<std::uint8_t>(referenceSize));
    putBigEndian(objects.size(), 8);
    // Written as given, so a caller can name a top object that does not exist.
    putBigEndian(top, 8);
    putBigEndian(table, 8);
    return out;
}

// Arrays nested `levels` deep around an empty array, references 4 bytes wide.
PropertyList::Data nestedArrays(std::uint32_t levels) {
    std::vector<PropertyList::Data> objects;
    // Object i is an array of one element, marker 0xA1, that refers to object i + 1. Two-byte
    // references would end at 65535, too few for the 300,000 levels used below.
    for (std::uint32_t i = 0; i < levels; ++i) {
        const std::uint32_t next = i + 1;
        objects.push_back(
            bytes({0xA1, static_cast<int>(next >> 24), static_cast<int>(next >> 16) & 0xFF,
                   static_cast<int>(next >> 8) & 0xFF, static_cast<int>(next & 0xFF)}));
    }
    // The empty array ends the chain and is not counted in `levels`: 64 levels make 65 objects.
    objects.push_back(bytes({0xA0}));
    return rawPropertyList(objects, 4);
}

} // namespace

// In these lists 0xD1, 1, 2 is a dictionary with one pair whose key is object 1 and whose value is
// object 2, and 0x10, 5 is the one-byte integer 5.
TEST(PropertyList, WellFormedHandMadeListsAreRead) {
    // {"key": 5}, the key in UTF-16.
    const auto utf16Key = PropertyList::decodeBinary(
        rawPropertyList({bytes({0xD1, 1, 2}), bytes({0x61, 0x00, 0x6B}), bytes({0x10, 5})}));
    ASSERT_TRUE(utf16Key.has_value());
    // Marker 0x61 announces one UTF-16 unit, and the bytes 0x00, 0x6B are the letter k.
    ASSERT_NE(utf16Key->find("k"), nullptr);
    EXPECT_EQ(*utf16Key->find("k")->asInteger(), 5);

    // 64 levels of nesting is the most a state may have.
    EXPECT_TRUE(PropertyList::decodeBinary(nestedArrays(64)).has_value());
}

// Each of these once aborted the process inside the property-list library or
// would let a few bytes cost gigabytes; all must be refused, quietly.
TEST(PropertyList, RefusesWhatTheLibraryCannotReadSafely) {
    struct Case {
        const char* what;
        PropertyList::Data bytes;
    };
    // Each array holds the next one twice: 2^40 arrays once shared ones are copied.
    std::vector<PropertyList::Data> doubling;
    // The 41 objects take little room, yet 2^40 paths lead from object 0 to the last one, so a
    // size check on the input alone would not catch this.
    for (int i = 0; i < 40; ++i)
        doubling.push_back(bytes({0xA2, i + 1, i + 1}));
    doubling.push_back(bytes({0xA0}));
    // The high half of a marker is the type and the low half the count, where F says that an
    // integer with the count follows. So 0x5F, 0x10, 0x7F promises 127 characters with one
    // present. In 0x4F, 0x14 the count takes 2^4 = 16 bytes; its value is 1 and one data byte
    // follows, so the width alone is the reason to refuse it.
    const Case cases[] = {
        {"a UTF-16 key holding U+0000",
         rawPropertyList({bytes({0xD1, 1, 2}), bytes({0x61, 0x00, 0x00}), bytes({0x10, 5})})},
        {"an ASCII key holding NUL",
         rawPropertyList({bytes({0xD1, 1, 2}), bytes({0x52, 'a', 0x00}), bytes({0x10, 5})})},
        {"an ASCII key holding a byte above 0x7F",
         rawPropertyList(
             {bytes({0xD1, 1, 2}), bytes({0x54, 'v', 'o', 0xF5, 'e'}), bytes({0x10, 5})})},
        {"a string value holding U+0000",
         rawPropertyList({bytes({0xD1, 1, 2}), bytes({0x51, 'a'}), bytes({0x62, 0, 'a', 0, 0})})},
        {"65 levels of nesting", nestedArrays(65)},
        {"300,000 levels of nesting", nestedArrays(300000)},
        {"an array that holds itself", rawPropertyList({bytes({0xA1, 0})})},
        {"arrays shared 2^40 times", rawPropertyList(doubling)},
        {"a reference to no object", rawPropertyList({bytes({0xA1, 7})})},
        {"a top object that does not exist", rawPropertyList({bytes({0xA0})}, 1, 3)},
        {"a string running into the offset table",
         rawPropertyList({bytes({0xD1, 1, 2}), bytes({0x5F, 0x10, 0x7F, 'a'}), bytes({0x10, 5})})},
        {"a count whose integer is 16 bytes wide",
         rawPropertyList({bytes({0x4F, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7})})},
        {"an unknown marker", rawPropertyList({bytes({0x70})})},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(PropertyList::decodeBinary(c.bytes).has_value()) << c.what;
}

// Every byte of a real state changed to a few values, and every length it can
// be cut to: decoding answers something and never aborts (the sanitizer runs
// of this test catch reads outside the bytes).
TEST(PropertyList, DamagedStatesNeverAbortDecoding) {
    PropertyList state = sampleState();
    // A short blob keeps the loops affordable, since each position costs seven decodes and one
    // more for the cut.
    state.set("OstraState", PropertyList::Data(40, 0x11));
    const PropertyList::Data good = state.encodeBinary();
    int decoded = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (const int value : {0x00, 0x01, 0x0F, 0x7F, 0x80, 0xD1, 0xFF}) {
            PropertyList::Data damaged = good;
            damaged[at] = static_cast<std::uint8_t>(value);
            // A single change may be harmless, so the result is counted here and not checked case
            // by case.
            decoded += PropertyList::decodeBinary(damaged).has_value() ? 1 : 0;
        }
        // Lengths run from 0 to one less than the full size, so each cut loses at least the last
        // byte of the trailer.
        const PropertyList::Data cut(good.begin(), good.begin() + static_cast<long>(at));
        EXPECT_FALSE(PropertyList::decodeBinary(cut).has_value()) << at;
    }
    EXPECT_GT(decoded, 0); // changes inside data bytes still decode
}

// The body goes in unescaped, so callers write entities themselves and can pass unbalanced tags.
std::string xmlList(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
           "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

// Copying by iterators keeps a NUL inside the text, where a C string would end.
PropertyList::Data textBytes(const std::string& text) {
    return PropertyList::Data(text.begin(), text.end());
}

// Here the innermost empty array counts too: a depth of 2 is an array holding one empty array.
std::string nestedXmlArrays(int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i)
        body += "<array>";
    for (int i = 0; i < depth; ++i)
        body += "</array>";
    return xmlList(body);
}

// Markup the reader skips, each holding a closing tag it never sees, put before
// (or between) deep nesting so that a count fooled by it stays low.
std::string hiddenClosesThenNesting(const std::string& hiding, int depth, bool interleaved) {
    // A count that took the hidden closing tags for real ones would go far below zero when they
    // come first, and back to about zero after each level when interleaved. Either way it would
    // miss 300,000 real levels.
    std::string body;
    for (int i = 0; i < depth; ++i)
        body += interleaved ? "<array>" + hiding : hiding;
    if (!interleaved) {
        for (int i = 0; i < depth; ++i)
            body += "<array>";
    }
    for (int i = 0; i < depth; ++i)
        body += "</array>";
    return xmlList(body);
}

TEST(PropertyList, DecodeReadsBinaryAndXml) {
    const PropertyList state = sampleState();
    EXPECT_EQ(PropertyList::decode(state.encodeBinary()), state);

    // The comment inside this list holds an opening array tag, which must neither open an array
    // nor upset the nesting.
    const auto xml = PropertyList::decode(
        textBytes(xmlList("<dict><key>name</key><string>a &lt; b</string>"
                          "<key>slot</key><integer>-1</integer><!-- <array> -->"
                          "<key>on</key><true/><key>list</key><array><integer>5</integer></array>"
                          "<key>none</key><array/></dict>")));
    ASSERT_TRUE(xml);
    EXPECT_EQ(*xml->find("name")->asString(), "a < b");
    EXPECT_EQ(*xml->find("slot")->asInteger(), -1);
    EXPECT_TRUE(*xml->find("on")->asBoolean());
    EXPECT_EQ(xml->find("list")->asArray()->size(), 1u);
    EXPECT_TRUE(xml->find("none")->asArray()->empty());
    EXPECT_TRUE(PropertyList::decode(textBytes(nestedXmlArrays(64))).has_value());
    // The quoted end mark, the lone quote in the comment and the closing bracket in the attribute
    // must all be stepped over, leaving an outer array with one inner array that holds one value.
    const auto skipped = PropertyList::decode(textBytes(
        xmlList("<array><? a \"?>\" ?><!-- \"--><array a=\">\"><true/></array></array>")));
    ASSERT_TRUE(skipped);
    ASSERT_EQ(skipped->asArray()->size(), 1u);
    EXPECT_EQ(skipped->asArray()->front().asArray()->size(), 1u);
}

TEST(PropertyList, DecodeRefusesXmlItCannotReadSafely) {
    struct Case {
        const char* what;
        PropertyList::Data bytes;
    };
    std::string withNul = xmlList("<dict><key>a</key><string>b</string></dict>");
    // Neither the header nor the tags before the value contain a lower-case b, so the first one
    // found is the string's content.
    withNul[withNul.find('b')] = '\0';
    // The date stands in a well-formed list, which is refused as a whole and not read with that
    // entry left out.
    const Case cases[] = {
        {"65 levels of nesting", textBytes(nestedXmlArrays(65))},
        {"200,000 levels of nesting", textBytes(nestedXmlArrays(200000))},
        {"a NUL byte", textBytes(withNul)},
        {"a key holding U+0000",
         textBytes(xmlList("<dict><key>a&#0;b</key><integer>1</integer></dict>"))},
        {"cut off", textBytes(xmlList("<dict><key>a</key><integer>1</integer>"))},
        {"a date",
         textBytes(xmlList("<dict><key>a</key><date>2020-01-01T00:00:00Z</date></dict>"))},
        {"text", textBytes("hello")},
        {"nothing", {}},
        {"a stray closing tag", textBytes(xmlList("</array><array><true/></array>"))},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(PropertyList::decode(c.bytes).has_value()) << c.what;

    const char* const hidings[] = {
        "<? > </array> ?>",                   // a processing instruction ends at "?>"
        "<? \"?>\" </array> ?>",              // ... and steps over quoted text
        "<!DOCTYPE x [ > </array> ]>",        // an internal subset ends at "]>"
        "<string a=\"></array>\">x</string>", // a quoted attribute holds a '>'
    };
    for (const char* hiding : hidings) {
        for (const bool interleaved : {false, true}) {
            EXPECT_FALSE(PropertyList::decode(
                             textBytes(hiddenClosesThenNesting(hiding, 300000, interleaved)))
                             .has_value())
                << hiding << (interleaved ? " between levels" : " before the levels");
        }
    }
}
