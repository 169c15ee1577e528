// The overlay's settings record and its colour texts.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settingsui/MenuBarAppearanceSettings.h"

namespace tovelin {
namespace {

using A = MenuBarAppearanceSettings;
// The encoded record below has thirteen keys and none holds a date, so the date style only fills
// the parameter that reading and writing both take.
constexpr auto kDates = DateStyle::secondsSinceReferenceDate;

// Absent keys are not errors: an empty object decodes to the default record. The expected text
// then pins every key and default, so renaming a key or changing a default has to be done here
// too.
TEST(MenuBarAppearanceSettingsTest, DefaultsAndEncoding) {
    auto decoded = A::fromJson(Json::object(), kDates);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, A{});
    const Json json = A{}.toJson(kDates);
    EXPECT_EQ(json, Json::parse(R"({
        "isEnabled": false, "useLiquidGlass": true, "tintColor": "#000000", "tintOpacity": 0.15,
        "tintColorDark": "#FFFFFF", "tintOpacityDark": 0.15, "hasShadow": false,
        "shadowOpacity": 0.3, "hasBorder": false, "borderColor": "#808080", "borderWidth": 1.0,
        "hasRoundedCorners": false, "cornerRadius": 8.0})"));
}

TEST(MenuBarAppearanceSettingsTest, NormalizedHex) {
    struct Case {
        std::optional<std::string_view> text;
        const char* expected;
    };
    // " #abc " is trimmed, loses one # and has its digits doubled to AABBCC. Five or seven digits
    // fall back, and so does a second #. The last text is six characters but seven bytes in UTF-8,
    // and its first character is no hex digit.
    const std::vector<Case> cases = {
        {" #abc ", "#AABBCC"},     {"ffa0b0c0", "#A0B0C0"},  // alpha first: the first pair goes
        {"#80FF0000", "#FF0000"},  {"#a1b2c", "#000000"},
        {"#GG0000", "#000000"},    {"##a0b0c0", "#000000"},
        {"\n12ab34\t", "#12AB34"}, {"zz123456", "#123456"},  // only the kept six are tested
        {"", "#000000"},           {std::nullopt, "#000000"},
        {"#1234567", "#000000"},   {"é12345", "#000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.value_or("<none>")));
        EXPECT_EQ(A::normalizedHex(c.text, "#000000"), c.expected);
    }
}

TEST(MenuBarAppearanceSettingsTest, DecodingColoursAndTypes) {
    struct Case {
        const char* name;
        const char* json;
        std::optional<A> expected;  // none: fails
    };
    // Applies the edit to a default record, so an expected value differs from the defaults only in
    // the field the row names.
    auto with = [](auto edit) {
        A a;
        edit(a);
        return std::optional<A>(a);
    };
    const std::vector<Case> cases = {
        {"tint normalized", R"({"tintColor": " #abc "})",
         with([](A& a) { a.tintColor = "#AABBCC"; })},
        {"tint bad falls back", R"({"tintColor": "#GG0000"})", A{}},
        {"dark tint null", R"({"tintColorDark": null})", A{}},
        {"dark tint bad falls back to white", R"({"tintColorDark": "nope"})", A{}},
        {"border kept as stored", R"({"borderColor": "red"})",
         with([](A& a) { a.borderColor = "red"; })},
        {"border lower case kept", R"({"borderColor": "#abcdef"})",
         with([](A& a) { a.borderColor = "#abcdef"; })},
        {"enabled as text", R"({"isEnabled": "true"})", std::nullopt},
        {"tint as number", R"({"tintColor": 0})", std::nullopt},
        {"opacity as text", R"({"tintOpacity": "0.5"})", std::nullopt},
        {"not an object", "[]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = A::fromJson(Json::parse(c.json), kDates);
        // An assertion rather than an expectation: past it, a decoded value implies an expected
        // one, so both can be dereferenced.
        ASSERT_EQ(decoded.has_value(), c.expected.has_value());
        if (decoded) {
            EXPECT_EQ(*decoded, *c.expected);
        }
    }
    // Border texts are compared character by character, in line with decoding, which keeps them as
    // stored.
    A lower;
    lower.borderColor = "#aabbcc";
    A upper;
    upper.borderColor = "#AABBCC";
    EXPECT_NE(lower, upper);
    // Assigning a field directly skips the clean-up done in decoding. normalized() makes up for
    // it, and each tint has its own fallback, so "xyz" in the dark tint becomes white rather than
    // black.
    A built;
    built.tintColor = "abc";
    built.tintColorDark = "xyz";
    EXPECT_EQ(built.normalized().tintColor, "#AABBCC");
    EXPECT_EQ(built.normalized().tintColorDark, "#FFFFFF");
}

}  // namespace
}  // namespace tovelin
