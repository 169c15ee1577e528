/*
 * Checks how a bundle id, a name and a declared category become an AppCategory, and how system
 * menu extras get their name and symbol. Inference is tried first on the id and name with no
 * location, then with a location and a stubbed reader for an app that no word rule matches. The
 * mapping of declared types and the enum's raw strings are checked apart from inference. The icon
 * case swaps the process-wide symbol registry and puts the earlier one back at its end.
 */
#include <gtest/gtest.h>

#include "menubar/scan/AppCategory.h"
#include "platform/foundation/Symbol.h"

namespace tovelin {
namespace {

// The reader ignores the path it is asked about and holds copies of both arguments, so it stays
// valid after this function returns. With opens false the value is still handed over, which lets a
// case pair an unopened bundle with a category.
DeclaredCategoryReader declaring(std::optional<std::string> value, bool opens = true) {
    return [=](const std::string&) { return DeclaredCategory{opens, value}; };
}

// No location is passed, so each answer has to come from the id and the name alone.
TEST(AppCategoryTest, InferenceTable) {
    struct Case {
        const char* id;
        const char* name;
        AppCategory expected;
    };
    // Rule order matters as much as the words. The id com.spotify.client gives creativity with an
    // empty name but developerTools with the name "terminal", because the developer rule is tried
    // first and a name can satisfy it.
    const Case rows[] = {
        {"com.apple.Safari", "safari", AppCategory::productivity},
        {"com.apple.mail.helper", "mail", AppCategory::system},  // "Mail" is case-sensitive
        {"com.apple.controlcenter", "", AppCategory::system},
        {"com.apple.Music", "", AppCategory::creativity},
        {"com.apple.FaceTime", "", AppCategory::social},
        {"com.apple.Stocks", "", AppCategory::infoAndReading},
        {"com.apple.dt.Xcode", "", AppCategory::developerTools},
        {"com.apple.unknown", "music player", AppCategory::system},  // names never count here
        {"com.figma.Desktop", "", AppCategory::creativity},
        {"com.configurator.app", "", AppCategory::developerTools},  // "fig" inside a word
        {"com.vendor.thing", "my terminal", AppCategory::developerTools},
        {"com.agilebits.1password", "", AppCategory::utilities},
        {"com.vendor.x", "corp vpn", AppCategory::utilities},
        {"md.obsidian", "", AppCategory::productivity},
        {"com.tinyspeck.slackmacgap", "", AppCategory::social},
        {"com.vendor.x", "group chat", AppCategory::social},
        {"com.spotify.client", "", AppCategory::creativity},
        {"com.vendor.x", "audio switcher", AppCategory::creativity},
        {"com.coinbase.app", "", AppCategory::finance},
        {"com.vendor.x", "stock ticker", AppCategory::finance},
        {"com.strava.app", "", AppCategory::healthAndFitness},
        {"com.vendor.x", "health log", AppCategory::healthAndFitness},
        {"", "xcode helper", AppCategory::developerTools},  // empty id: only name tests can hit
        // The earlier rule wins, wherever in the texts each one's word stands.
        {"com.slack.github", "", AppCategory::developerTools},
        {"com.spotify.client", "terminal", AppCategory::developerTools},
        {"com.vendor.chat", "music chat", AppCategory::social},
    };
    for (const Case& row : rows) {
        // Five rows share the id com.vendor.x, so on a failure the expected category tells them
        // apart.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(inferCategory(row.id, row.name, std::nullopt), row.expected);
    }
}

// The id com.vendor.x with the name "x" matches no word rule: with nothing declared it ends as
// other. The two positive results below can therefore come only from the reader.
TEST(AppCategoryTest, DeclaredCategoryDecidesWhenNothingElseDoes) {
    const std::optional<std::string> location = "/Applications/X.app";
    EXPECT_EQ(inferCategory("com.vendor.x", "x", location,
                            declaring("public.app-category.developer-tools")),
              AppCategory::developerTools);
    EXPECT_EQ(inferCategory("com.vendor.x", "x", location, declaring("public.app-category.games")),
              AppCategory::games);
    EXPECT_EQ(inferCategory("com.vendor.x", "x", location, declaring(std::nullopt)),
              AppCategory::other);
    // A reader that reports the bundle as not opened leads to other, even though it also returns a
    // value.
    EXPECT_EQ(inferCategory("com.vendor.x", "x", location, declaring("games", false)),
              AppCategory::other);
    // Without a location the result is other, although the reader would report an opened bundle.
    EXPECT_EQ(inferCategory("com.vendor.x", "x", std::nullopt, declaring("games")),
              AppCategory::other);
}

// Matching ignores case, as the upper-case row shows. A type with no category of its own either
// joins a broader one, as puzzle-games joins games, or ends as other, as medical does.
TEST(AppCategoryTest, DeclaredTypeMapping) {
    struct Case {
        std::optional<std::string> declared;
        AppCategory expected;
    };
    const Case rows[] = {
        {std::nullopt, AppCategory::other},
        {"public.app-category.business", AppCategory::productivity},
        {"public.app-category.social-networking", AppCategory::social},
        {"public.app-category.utilities", AppCategory::utilities},
        {"public.app-category.photography", AppCategory::creativity},
        {"public.app-category.lifestyle", AppCategory::entertainment},
        {"public.app-category.education", AppCategory::infoAndReading},
        {"public.app-category.finance", AppCategory::finance},
        {"public.app-category.shopping", AppCategory::shopping},
        {"public.app-category.healthcare-fitness", AppCategory::healthAndFitness},
        {"public.app-category.navigation", AppCategory::travel},
        {"public.app-category.puzzle-games", AppCategory::games},
        {"public.app-category.food-and-drink", AppCategory::foodAndDrinks},
        {"PUBLIC.APP-CATEGORY.DEVELOPER-TOOLS", AppCategory::developerTools},
        {"public.app-category.medical", AppCategory::other},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.declared.value_or("<none>"));
        EXPECT_EQ(categoryForDeclaredType(row.declared), row.expected);
    }
}

TEST(AppCategoryTest, RawValues) {
    // Raw values are the display strings and must match exactly: the same words in lower case give
    // no category.
    EXPECT_EQ(fromRawValue<AppCategory>("Information & Reading"), AppCategory::infoAndReading);
    EXPECT_EQ(fromRawValue<AppCategory>("information & reading"), std::nullopt);
    // Adding or removing a category changes this count, a reminder to extend the tables above as
    // well.
    EXPECT_EQ(allCases<AppCategory>().size(), 15u);
    EXPECT_EQ(rawValue(AppCategory::foodAndDrinks), "Food & Drinks");
}

TEST(AppCategoryTest, SystemMenuExtraNaming) {
    // With no label, the id's last part supplies the name here: "now-playing" loses its hyphen and
    // gains capitals.
    EXPECT_EQ(systemMenuExtraName("com.apple.menuextra.now-playing", std::nullopt), "Now Playing");
    EXPECT_EQ(systemMenuExtraSymbolName("com.apple.menuextra.now-playing"), "music.note");
    EXPECT_EQ(systemMenuExtraSymbolName("com.apple.menuextra.textinput"), "circle.grid.2x2");
    EXPECT_EQ(systemMenuExtraName("com.apple.menuextra.textinput", " ABC \n"), "ABC");
    // A label of only a private-use glyph and spaces cleans to nothing.
    EXPECT_EQ(sanitizedMenuExtraLabel(" \xEF\x80\x81  "), std::nullopt);
    // A label that was given but cleans to nothing falls back to the id's last part. That differs
    // from no label at all, which yields "Unknown" for the same id below.
    EXPECT_EQ(systemMenuExtraName("com.apple.menuextra.textinput", " \xEF\x80\x81 "), "textinput");
    // The literal is split because a hex escape takes as many hex digits as follow it: written in
    // one piece, the B would be read as part of the escape. The control character and the bytes
    // after B are both dropped.
    EXPECT_EQ(sanitizedMenuExtraLabel("A\x01"
                                      "B\xF3\xB0\x80\x80"),
              "AB");
    // Without a label the name comes from "Unknown".
    EXPECT_EQ(systemMenuExtraName("com.apple.menuextra.textinput", std::nullopt), "Unknown");
    // An id made of dots has no usable last part and the label cleans to nothing, so a fixed name
    // is the last resort.
    EXPECT_EQ(systemMenuExtraName("...", "\x02"), "Menu Extra");
}

TEST(AppCategoryTest, SystemMenuExtraIconFallsBackToGearshape) {
    auto registry = std::make_shared<platform::SymbolRegistry>();
    // install returns the registry it replaces. It has to be put back at the end, or later tests
    // in this process would look symbols up in one where "wifi" has been disabled.
    auto previous = platform::SymbolRegistry::install(registry);
    auto icon = systemMenuExtraIcon("com.apple.menuextra.wifi", "Wi-Fi");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->symbolName(), "wifi");
    EXPECT_EQ(icon->accessibilityDescription(), "Wi-Fi");
    ASSERT_TRUE(icon->symbolConfiguration());
    EXPECT_EQ(icon->symbolConfiguration()->pointSize, 16);
    EXPECT_EQ(icon->symbolConfiguration()->weight, platform::SymbolWeight::medium);

    // From here the same call has to settle for the gear, while the accessibility description
    // still comes from the caller's label.
    registry->makeConfigurationMissing("wifi");
    auto fallback = systemMenuExtraIcon("com.apple.menuextra.wifi", "Wi-Fi");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->symbolName(), "gearshape");
    EXPECT_EQ(fallback->accessibilityDescription(), "Wi-Fi");
    platform::SymbolRegistry::install(previous);
}

}  // namespace
}  // namespace tovelin
