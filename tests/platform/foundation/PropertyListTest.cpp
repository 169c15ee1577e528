/*
 * Tests the value type for property lists and its ways in and out: typed reading, XML and binary
 * files, JSON and printed text. The reading tests fix which conversions are exact and which give
 * no value. One sample holding many kinds of value is written and read back in both formats, and
 * its bytes are then damaged to check that parsing answers with an error. Values that a format
 * can't represent have to be refused when written, not changed silently.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace tovelin::platform {
namespace {

using Dictionary = PropertyList::Dictionary;
using Array = PropertyList::Array;
using Data = PropertyList::Data;

constexpr std::int64_t kMinInt64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
// One more than the largest signed value, so it is the smallest number that has to be stored as
// unsigned.
constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;
constexpr std::uint64_t kMaxUInt64 = std::numeric_limits<std::uint64_t>::max();

TEST(PropertyListBridging, EachKindReadsOnlyAsWhatItExactlyIs) {
    struct Row {
        const char* name;
        PropertyList value;
        // In these columns an empty optional means that the reading gives no value, which is
        // different from false or 0.
        std::optional<bool> asBool;
        std::optional<double> asDouble;
        std::optional<std::int64_t> asInt;
        // Unlike asDouble, this reading may round: 2^53 + 1 comes back as 2^53 here, while
        // asDouble gives nothing.
        std::optional<double> numberValue;
        // Also accepts flag texts such as YES and No, ignoring blanks around them, and takes any
        // number other than 0 as true.
        std::optional<bool> allowingText;
    };
    // A number reads as a Boolean only if it is 0 or 1, so 2 gives nothing. A real reads as an
    // integer only if it is whole and fits: 1.0 gives 1, while 812.5 and 1e19 give nothing. A true
    // Boolean gives no number at all, although the integer 1 reads as true. Text never becomes a
    // number, and only the last column reads it as a flag.
    const Row rows[] = {
        {"true", PropertyList(true), true, {}, {}, {}, true},
        {"false", PropertyList(false), false, {}, {}, {}, false},
        {"int 0", PropertyList(0), false, 0.0, 0, 0.0, false},
        {"int 1", PropertyList(1), true, 1.0, 1, 1.0, true},
        {"int 2 is no Boolean", PropertyList(2), {}, 2.0, 2, 2.0, true},
        {"negative int", PropertyList(-5), {}, -5.0, -5, -5.0, true},
        {"2^53 + 1 is not exact as a double",
         PropertyList(std::int64_t{9007199254740993}),
         {},
         {},
         9007199254740993,
         9007199254740992.0,
         true},
        {"2^63 is exact as a double but no Int",
         PropertyList(kTwoTo63),
         {},
         9223372036854775808.0,
         {},
         9223372036854775808.0,
         true},
        {"2^64 - 1 is neither", PropertyList(kMaxUInt64), {}, {}, {}, 18446744073709551616.0, true},
        {"real 1.0", PropertyList(1.0), true, 1.0, 1, 1.0, true},
        {"real 812.5", PropertyList(812.5), {}, 812.5, {}, 812.5, true},
        {"real 1e19 does not fit an Int", PropertyList(1e19), {}, 1e19, {}, 1e19, true},
        {"text 1 never converts", PropertyList("1"), {}, {}, {}, {}, true},
        {"text YES with blanks", PropertyList(" YES\n"), {}, {}, {}, {}, true},
        {"text No", PropertyList("No"), {}, {}, {}, {}, false},
        {"text 812.5", PropertyList("812.5"), {}, {}, {}, {}, {}},
        {"date", PropertyList(Date{5}), {}, {}, {}, {}, {}},
        {"data", PropertyList(Data{1}), {}, {}, {}, {}, {}},
        {"array", PropertyList(Array{PropertyList(1)}), {}, {}, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.asBool(), row.asBool);
        EXPECT_EQ(row.value.asDouble(), row.asDouble);
        EXPECT_EQ(row.value.asInt(), row.asInt);
        EXPECT_EQ(row.value.numberValue(), row.numberValue);
        EXPECT_EQ(row.value.asBoolAllowingText(), row.allowingText);
        // No other kind is turned into text, so the text reading has a value exactly when the kind
        // is string.
        EXPECT_EQ(row.value.asString().has_value(), row.value.kind() == PropertyList::Kind::string);
    }
}

TEST(PropertyListBridging, UnsignedValuesThatFitHaveTheSignedForm) {
    // There is one form for each whole number: the unsigned kind is used only above the signed
    // range. Without that rule, 5u and 5 would be different values and comparisons would depend on
    // how a number was made.
    EXPECT_EQ(PropertyList(5u).kind(), PropertyList::Kind::int64);
    EXPECT_EQ(PropertyList(5u), PropertyList(5));
    EXPECT_EQ(PropertyList(kTwoTo63).kind(), PropertyList::Kind::uint64);
    EXPECT_EQ(PropertyList(kTwoTo63).asUInt64(), kTwoTo63);
    // A negative number has no unsigned reading and must not wrap around to a huge one.
    EXPECT_EQ(PropertyList(-1).asUInt64(), std::nullopt);
}

TEST(PropertyListBridging, StringArraysAreAllStringsOrNothing) {
    EXPECT_EQ(PropertyList(Array{"a", "b"}).asStringArray(), (std::vector<std::string>{"a", "b"}));
    // An empty array is a valid list of no strings, so the result is an empty vector and not a
    // missing one.
    EXPECT_EQ(PropertyList(Array{}).asStringArray(), std::vector<std::string>{});
    // One element of another kind spoils the whole result. Skipping it would shorten the list
    // without the caller noticing.
    EXPECT_EQ(PropertyList(Array{"a", 1}).asStringArray(), std::nullopt);
    EXPECT_EQ(PropertyList("a").asStringArray(), std::nullopt);
}

TEST(PropertyListBridging, FlagTextsAreMatchedWithoutTrimming) {
    EXPECT_EQ(PropertyList::boolFromText("YES"), true);
    EXPECT_EQ(PropertyList::boolFromText("No"), false);
    EXPECT_EQ(PropertyList::boolFromText("0"), false);
    // Blanks around the text are left to the caller: asBoolAllowingText accepts YES with blanks,
    // but this function does not.
    EXPECT_EQ(PropertyList::boolFromText(" yes"), std::nullopt);
    EXPECT_EQ(PropertyList::boolFromText("on"), std::nullopt);
}

// Builds an equal value on every call, so tests can compare against a fresh one. The date is a
// whole number of seconds because XML keeps no fraction, and 0.1 has no exact binary form, so it
// shows whether enough digits are written. The data holds zero bytes, at which text handling would
// stop early.
PropertyList everyKind() {
    return PropertyList(Dictionary{
        {"negative", PropertyList(-42)},
        {"min", PropertyList(kMinInt64)},
        {"max", PropertyList(kMaxInt64)},
        {"twoTo63", PropertyList(kTwoTo63)},
        {"maxUnsigned", PropertyList(kMaxUInt64)},
        {"real", PropertyList(0.1)},
        {"flag", PropertyList(true)},
        {"text", PropertyList("Größe ✓")},
        {"empty text", PropertyList("")},
        {"date", PropertyList(Date::fromReference(-86400 * 365.0))},
        {"data", PropertyList(Data{0, 1, 2, 255, 0})},
        {"list", PropertyList(Array{PropertyList(1), PropertyList("two"), PropertyList(Array{}),
                                    PropertyList(Dictionary{})})},
        {"nested", PropertyList(Dictionary{
                       {"NSStatusItem Preferred Position Tovelin_Main_v8", PropertyList(812.5)}})},
    });
}

TEST(PropertyListFiles, EveryKindRoundTripsInBothFormats) {
    for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        SCOPED_TRACE(format == PropertyListFormat::xml ? "xml" : "binary");
        auto bytes = serialize(everyKind(), format);
        ASSERT_TRUE(bytes) << bytes.error().message;
        // A search from the back that may start only at position 0 finds the prefix there or not
        // at all, so 0 means that the bytes begin with it.
        EXPECT_EQ(bytes->rfind(format == PropertyListFormat::xml ? "<?xml" : "bplist00", 0), 0u);
        auto read = parsePropertyList(*bytes);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(*read, everyKind());
        // The kinds are checked as well as the values, since a number must come back in its signed
        // or unsigned form at both ends of the range.
        EXPECT_EQ(read->find("negative")->kind(), PropertyList::Kind::int64);
        EXPECT_EQ(read->find("min")->asInt(), kMinInt64);
        EXPECT_EQ(read->find("twoTo63")->kind(), PropertyList::Kind::uint64);
        EXPECT_EQ(read->find("maxUnsigned")->asUInt64(), kMaxUInt64);
    }
}

TEST(PropertyListFiles, BinaryDatesKeepTheirFractionXmlDatesWholeSeconds) {
    // Finer than a microsecond, the platform's distant past and future, even an infinite one: a
    // domain file written by another program may hold any, and a rewrite keeps each exactly.
    PropertyList value(Array{
        PropertyList(Date::fromReference(12.25)), PropertyList(Date::fromReference(-3.5)),
        PropertyList(Date::fromReference(-0.5)), PropertyList(Date::fromReference(12.3456789123)),
        PropertyList(Date::fromReference(-63114076800.0)),
        PropertyList(Date::fromReference(63113904000.0)), PropertyList(Date{-INFINITY})});
    // The comparison is exact, so any rounding of the dates while writing or reading would fail
    // it, including that of the infinite one.
    auto binary = parsePropertyList(*serialize(value, PropertyListFormat::binary));
    ASSERT_TRUE(binary);
    EXPECT_EQ(*binary, value);
    // 12.25 seconds after the reference date is written as second 12: the quarter is dropped in
    // XML.
    auto xml = serialize(PropertyList(Date::fromReference(12.25)), PropertyListFormat::xml);
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->find("<date>2001-01-01T00:00:12Z</date>"), std::string::npos) << *xml;
}

TEST(PropertyListFiles, DamagedInputIsAnErrorNeverACrash) {
    std::string binary = *serialize(everyKind(), PropertyListFormat::binary);
    std::string xml = *serialize(everyKind(), PropertyListFormat::xml);
    // Texts holding NUL, as a damaged binary file can carry them in ASCII or UTF-16.
    auto withNul = [](const char* key, std::string_view marker) {
        // Serializes a valid dictionary and then overwrites the last byte of the marker. The
        // length stays the same, so the offsets inside the file remain right and the NUL is the
        // only damage. With key aXb and marker aX the key becomes a, NUL, b. The accented key is
        // stored as UTF-16, where the marker matches both bytes of the X and clearing the second
        // gives U+0000.
        std::string bytes = *serialize(PropertyList(Dictionary{{key, PropertyList(1)}}),
                                       PropertyListFormat::binary);
        bytes[bytes.find(marker) + marker.size() - 1] = '\0';
        return bytes;
    };
    // A binary ASCII text carrying a byte above 0x7F, which no encoding reads.
    std::string highByte = *serialize(PropertyList(Dictionary{{"k", PropertyList("aXb")}}),
                                      PropertyListFormat::binary);
    // Replaces the X in place, so the text is still marked as ASCII and keeps its length of three.
    highByte[highByte.find("aXb") + 1] = '\xe9';
    // A correct opening, so that the rows using it fail for the bytes in their text or key and not
    // for the wrapping.
    const std::string xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    // The bytes \x95 and \xaf can only continue a UTF-8 sequence, and here nothing starts one. The
    // three bytes \xed\xa0\x80 would encode U+D800, a surrogate, which UTF-8 forbids. A binary
    // file ends with a trailer whose last eight bytes say where the offset table starts, so
    // filling them with \xff points far outside the file.
    const std::pair<const char*, std::string> rows[] = {
        {"ASCII key with NUL", withNul("aXb", "aX")},
        {"ASCII text with a byte above 0x7F", highByte},
        {"xml text not UTF-8",
         xmlHead + "<dict><key>k</key><string>a\x95z</string></dict></plist>"},
        {"xml key not UTF-8", xmlHead + "<dict><key>w\xafz</key><real>1</real></dict></plist>"},
        {"xml text with an encoded surrogate", xmlHead + "<string>\xed\xa0\x80x</string></plist>"},
        {"UTF-16 key with U+0000", withNul("\u00E9Xb", std::string("\0X", 2))},
        {"empty", ""},
        {"text", "not a property list"},
        {"binary magic only", "bplist00"},
        {"binary cut short", binary.substr(0, binary.size() / 2)},
        {"binary trailer damaged", binary.substr(0, binary.size() - 8) + std::string(8, '\xff')},
        {"xml cut short", xml.substr(0, xml.size() / 2)},
        {"json", "{\"a\": 1}"},
    };
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        auto read = parsePropertyList(bytes);
        ASSERT_FALSE(read);
        // Every kind of damage is reported under one domain and with a message, so callers need
        // not know which format was tried.
        EXPECT_EQ(read.error().domain, "PropertyList");
        EXPECT_FALSE(read.error().message.empty());
    }
}

TEST(PropertyListFiles, ValuesTheFormatsCannotCarryAreRefused) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of three characters. A plain literal would be measured up
    // to its NUL and arrive as just a.
    EXPECT_FALSE(serialize(PropertyList("a\0b"s), PropertyListFormat::binary));
    EXPECT_FALSE(
        serialize(PropertyList(Dictionary{{"k\0"s, PropertyList(1)}}), PropertyListFormat::xml));
    // XML refuses NaN, while the binary format further down accepts an infinite real.
    EXPECT_FALSE(serialize(PropertyList(std::nan("")), PropertyListFormat::xml));
    // The binary writer would cut these texts short at the ill-formed byte.
    for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        EXPECT_FALSE(serialize(PropertyList("a\x95z"), format));
        EXPECT_FALSE(serialize(PropertyList(Dictionary{{"k\xafz", PropertyList(1)}}), format));
        // Well-formed text beyond ASCII still passes, so the refusals above are about broken
        // encoding and not about unusual characters.
        EXPECT_TRUE(serialize(PropertyList("Größe ✓"), format));
    }
    EXPECT_TRUE(serialize(PropertyList(INFINITY), PropertyListFormat::binary));
    // 1e12 seconds is over 31,000 years, so the year would need five digits, more than the date
    // form in XML holds. An infinite date has no calendar form at all.
    EXPECT_FALSE(serialize(PropertyList(Date{1e12}), PropertyListFormat::xml));
    EXPECT_FALSE(serialize(PropertyList(Date{INFINITY}), PropertyListFormat::xml));
}

TEST(PropertyListJson, UnambiguousValuesConvertBothWays) {
    auto json = nlohmann::json::parse(
        R"({"n": -3, "u": 18446744073709551615, "r": 2.5, "b": false, "s": "x",
            "a": [1, "two"], "o": {"k": 5}})");
    auto value = propertyListFromJson(json);
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(value->find("n")->asInt(), -3);
    // This is the largest unsigned 64-bit number. Reading it as a double would round it, and the
    // comparison with the original JSON below would no longer hold.
    EXPECT_EQ(value->find("u")->asUInt64(), kMaxUInt64);
    EXPECT_EQ(value->find("o")->find("k")->kind(), PropertyList::Kind::int64);
    auto back = toJson(*value);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, json);
}

TEST(PropertyListJson, AmbiguousValuesAreErrorsNamingTheirPath) {
    auto withDate = toJson(PropertyList(Dictionary{{"a", PropertyList(Array{Date{1}})}}));
    ASSERT_FALSE(withDate);
    // The path gives the key and then the position in the array, so /a/0 is the first element
    // under a.
    EXPECT_NE(withDate.error().message.find("/a/0"), std::string::npos);
    // JSON has no form for raw data or for infinite numbers, and property lists have none for
    // null, so each of these is an error and not a replacement value.
    EXPECT_FALSE(toJson(PropertyList(Data{1})));
    EXPECT_FALSE(toJson(PropertyList(INFINITY)));
    EXPECT_FALSE(propertyListFromJson(nlohmann::json::parse(R"({"a": null})")));
}

TEST(PropertyListDescription, ReadsAsThePlatformPrintsObjects) {
    // Text on its own prints without quotes, but inside an array a text with a blank is quoted,
    // while the plain k and v are not. Whole reals lose their fraction and true prints as 1, so
    // 1.0 and true look the same. Array elements are separated by commas, and dictionary entries
    // each end with a semicolon.
    const std::pair<PropertyList, const char*> rows[] = {
        {PropertyList("812px"), "812px"},
        {PropertyList(640), "640"},
        {PropertyList(812.5), "812.5"},
        {PropertyList(1.0), "1"},
        {PropertyList(true), "1"},
        {PropertyList(Date{0}), "2001-01-01 00:00:00 +0000"},
        {PropertyList(Data{0x0a, 0x0b}), "{length = 2, bytes = 0x0a0b}"},
        {PropertyList(Array{PropertyList("a b"), PropertyList(1)}), "(\n    \"a b\",\n    1\n)"},
        {PropertyList(Dictionary{{"k", PropertyList("v")}}), "{\n    k = v;\n}"},
    };
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(value.description(), expected);
    }
}

}  // namespace
}  // namespace tovelin::platform
