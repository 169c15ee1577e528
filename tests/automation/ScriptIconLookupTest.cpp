// How the icon commands read identifiers and arguments, match them against lists of icons, and
// print the listing lines.
#include <gtest/gtest.h>

#include "automation/IconListingScriptCommands.h"
#include "automation/ScriptIconLookup.h"
#include "automation/TovelinScriptDefinition.h"

namespace tovelin {
namespace {

using platform::appkit::ScriptCommand;
using platform::appkit::ScriptCommandDescription;

// Builds an icon from just the fields these tests compare. The name comes last, so a test that
// sets it must pass nullopt for the index and position it skips. Width is not set here; the
// geometry rows assign it themselves.
RunningApp icon(std::string bundle, std::optional<std::string> axid = std::nullopt,
                std::optional<std::int64_t> index = std::nullopt,
                std::optional<double> x = std::nullopt, std::string name = "Icon") {
    RunningApp app;
    app.bundleId = std::move(bundle);
    app.name = std::move(name);
    app.menuExtraIdentifier = std::move(axid);
    app.statusItemIndex = index;
    app.xPosition = x;
    return app;
}

TEST(ScriptIconLookupTest, ParsesIdentifiers) {
    struct Case {
        const char* text;
        std::string bundle;
        std::optional<std::string> axid;
        std::optional<std::int64_t> index;
    };
    // A suffix that cannot be used is dropped, while the bundle is kept. "x1" is not a number and
    // the twenty-digit value does not fit in 64 bits, so both leave the index empty instead of
    // failing the parse or being clamped.
    const Case cases[] = {
        {"  com.a::axid:status\n", "com.a", "status", std::nullopt},
        {"com.a::axid:", "com.a", std::nullopt, std::nullopt},
        {"com.a::statusItem:+3", "com.a", std::nullopt, 3},
        {"com.a::statusItem:-2", "com.a", std::nullopt, -2},
        {"com.a::statusItem:x1", "com.a", std::nullopt, std::nullopt},
        {"com.a::statusItem:99999999999999999999", "com.a", std::nullopt, std::nullopt},
        // Split at the Accessibility marker only.
        {"com.a::axid:b::statusItem:1", "com.a", "b::statusItem:1", std::nullopt},
        {"com.apple.menuextra.wifi", "com.apple.menuextra.wifi", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = ScriptIconIdentity::parse(c.text);
        // Stops the test here, because the lines below dereference the result.
        ASSERT_TRUE(parsed);
        // The unique identifier keeps the whole trimmed text, even a suffix that yielded no field:
        // "com.a::axid:" stays as written.
        EXPECT_EQ(parsed->uniqueId, trimScriptText(c.text));
        EXPECT_EQ(parsed->bundleId, c.bundle);
        EXPECT_EQ(parsed->menuExtraIdentifier, c.axid);
        EXPECT_EQ(parsed->statusItemIndex, c.index);
    }
    EXPECT_FALSE(ScriptIconIdentity::parse(" \n\t"));
}

TEST(ScriptIconLookupTest, FindsIconsAsTheListingsNameThem) {
    // Icons that share a bundle sit in different zones, so the zone alone tells which entry a
    // lookup returned. Keep that when adding entries.
    const std::vector<ScriptIconEntry> entries{
        {icon("com.three", "first"), ScriptIconZone::visible},
        {icon("com.three", "second"), ScriptIconZone::hidden},
        {icon("com.three", std::nullopt, 2), ScriptIconZone::alwaysHidden},
        {icon("com.one", "only"), ScriptIconZone::hidden},
        {icon("com.twin"), ScriptIconZone::visible},
        {icon("com.twin"), ScriptIconZone::hidden},
    };
    auto zoneOf = [&](std::string_view id) -> std::optional<ScriptIconZone> {
        auto found = findScriptIcon(id, entries);
        return found ? std::optional(found->zone) : std::nullopt;
    };
    // A bare bundle identifier picks the application's first icon in list order.
    EXPECT_EQ(zoneOf("com.three"), ScriptIconZone::visible);
    EXPECT_EQ(zoneOf("com.three::axid:second"), ScriptIconZone::hidden);
    // The accessibility identifier is enough on its own, without a bundle in front.
    EXPECT_EQ(zoneOf("second"), ScriptIconZone::hidden);
    EXPECT_EQ(zoneOf("com.three::statusItem:2"), ScriptIconZone::alwaysHidden);
    // An identifier that no longer exists falls back to the application's only icon, or its only
    // unidentified one.
    EXPECT_EQ(zoneOf("com.one::axid:gone"), ScriptIconZone::hidden);
    // The third com.three icon has no accessibility identifier but does have index 2, so it does
    // not count as unidentified and the fallback finds nothing.
    EXPECT_EQ(zoneOf("com.three::axid:gone"), std::nullopt);
    // Both com.twin icons are unidentified, so neither can be chosen over the other.
    EXPECT_EQ(zoneOf("com.twin::axid:gone"), std::nullopt);
    EXPECT_EQ(zoneOf("com.none"), std::nullopt);

    // Position plays no part in identity: one icon has none and the other is at 10, yet they are
    // the same icon.
    EXPECT_TRUE(sameScriptIcon(icon("com.a", "x"), icon("com.a", "x", std::nullopt, 10)));
    EXPECT_FALSE(sameScriptIcon(icon("com.a", "x"), icon("com.a", "y")));
}

TEST(ScriptIconLookupTest, SortsAlwaysHiddenFirstThenLeftToRight) {
    // The digit in each name is the expected rank within its zone. The negative position -5 sorts
    // before 100, and a0 needs no position because its zone already puts it first.
    auto sorted = sortedScriptIconEntries({
        {icon("v2", std::nullopt, std::nullopt, 300), ScriptIconZone::visible},
        {icon("h1", std::nullopt, std::nullopt, 100), ScriptIconZone::hidden},
        {icon("v1", std::nullopt, std::nullopt, 200), ScriptIconZone::visible},
        {icon("a0"), ScriptIconZone::alwaysHidden},
        {icon("h0", std::nullopt, std::nullopt, -5), ScriptIconZone::hidden},
    });
    std::vector<std::string> order;
    for (const auto& e : sorted)
        order.push_back(e.app.bundleId);
    EXPECT_EQ(order, (std::vector<std::string>{"a0", "h0", "h1", "v1", "v2"}));
}

TEST(ScriptIconLookupTest, ReadsTheTargetIconWhereverTheScriptPutIt) {
    // Fills the three places a target can come from: evaluated arguments, raw arguments and event
    // parameters.
    auto target = [](platform::appkit::ScriptArguments evaluated,
                     platform::appkit::ScriptArguments raw,
                     std::vector<std::pair<std::string, std::string>> event = {}) {
        ScriptCommandDescription d;
        d.evaluatedArguments = std::move(evaluated);
        d.arguments = std::move(raw);
        d.appleEventParameters = std::move(event);
        return targetIconArgument(ScriptCommand(std::move(d)));
    };
    EXPECT_EQ(target({{"target icon", std::string(" com.a ")}}, {}), "com.a");
    // Keys match regardless of case, outer spaces, or whether an underscore, hyphen or space joins
    // the words.
    EXPECT_EQ(target({{"  Target_Icon ", std::string("com.b")}}, {}), "com.b");
    // A matching key with an unusable value does not end the search. The number 3.0 is passed over
    // for the raw argument, and the blank text in the next check for the event parameter.
    EXPECT_EQ(target({{"target-ICON", 3.0}}, {{"trgt", std::string("com.c")}}), "com.c");
    EXPECT_EQ(target({{"target", std::string("  ")}}, {}, {{"trgt", "com.d"}}), "com.d");
    EXPECT_EQ(target({{"other", std::string("com.e")}}, {}), std::nullopt);

    EXPECT_EQ(scriptIconIdentifier(std::string("\n com.a \t")), "com.a");
    EXPECT_EQ(scriptIconIdentifier(std::string("   ")), std::nullopt);
    // Numbers are not turned into text, so 42.0 gives no identifier.
    EXPECT_EQ(scriptIconIdentifier(42.0), std::nullopt);
}

TEST(ScriptIconLookupTest, PrintsZoneAndGeometryLines) {
    auto clock = icon("com.apple.controlcenter", "com.apple.menuextra.clock");
    // Shares its bundle with the battery icon below, which shows that the bundle alone does not
    // decide whether an icon can be moved.
    auto controlCenter =
        icon("com.apple.controlcenter", std::nullopt, std::nullopt, std::nullopt, "Control Center");
    auto battery = icon("com.apple.controlcenter", "com.apple.menuextra.battery", std::nullopt,
                        std::nullopt, "Battery");
    EXPECT_FALSE(scriptIconIsMovable(clock));
    EXPECT_FALSE(scriptIconIsMovable(controlCenter));
    EXPECT_TRUE(scriptIconIsMovable(battery));
    EXPECT_EQ(zoneListingLine({battery, ScriptIconZone::hidden}),
              "hidden\ttrue\tcom.apple.controlcenter\tcom.apple.menuextra.battery\tBattery");

    ScreenGeometry screen;
    screen.frame = platform::Rect{0, 0, 1000, 800};
    const std::vector<ScreenGeometry> screens{screen};
    struct Case {
        std::optional<double> x, width;
        const char* expected;  // x, width, centre, safety
    };
    // The centre is x plus half the width. A missing width counts as 22, giving 100 + 11 = 111,
    // and 0.5 is raised to 1, giving 100.5. Without x all four fields are unknown, even when the
    // width is known.
    const Case cases[] = {
        {std::nullopt, 20, "unknown unknown unknown unknown"},
        {100, std::nullopt, "100.00 22.00 111.00 safe"},
        {100, 0.5, "100.00 1.00 100.50 safe"},
        // A centre 2 points beyond the edge still belongs to the screen.
        {990, 24, "990.00 24.00 1002.00 on screen"},
        {1500, 24, "1500.00 24.00 1512.00 offscreen"},
    };
    for (const auto& c : cases) {
        auto app = icon("com.a", "a", std::nullopt, c.x);
        app.width = c.width;
        auto f = scriptIconGeometryFields(app, screens);
        std::string safety = f.dragSourceSafety;
        // Near the edge only "not offscreen" is required, so any other answer is folded into "on
        // screen" before comparing. The remaining rows compare the exact word.
        if (std::string_view(c.expected).ends_with("on screen") && safety != "offscreen")
            safety = "on screen";
        EXPECT_EQ(f.x + " " + f.width + " " + f.centerX + " " + safety, c.expected);
    }
    // With no screens, even a known position is offscreen.
    EXPECT_EQ(scriptIconGeometryFields(icon("com.a", "a", std::nullopt, 5), {}).dragSourceSafety,
              "offscreen");
}

TEST(ScriptIconLookupTest, ReadsCommandLineOperandsAgainstTheDefinition) {
    auto read = [](std::vector<std::string> operands) {
        return scriptCommandFromOperands(operands);
    };
    // Names of several words may arrive as separate operands. Here the first three form the
    // command, "com.a" is the direct parameter, "target icon" names a parameter and "com.b" is its
    // value.
    auto split = read({"move", "icon", "before", "com.a", "target", "icon", "com.b"});
    ASSERT_TRUE(split) << split.error();
    EXPECT_EQ(split->className, "MoveIconBeforeCommand");
    EXPECT_EQ(platform::appkit::scriptText(split->directParameter), "com.a");
    ScriptCommand command(*split);
    EXPECT_EQ(targetIconArgument(command), "com.b");

    // The class name and the short parameter code work in place of the spoken names.
    auto quoted = read({"MoveIconAfterCommand", "com.a", "trgt", "com.b"});
    ASSERT_TRUE(quoted);
    EXPECT_EQ(targetIconArgument(ScriptCommand(*quoted)), "com.b");
    auto search = read({"quick search"});
    ASSERT_TRUE(search);
    // A command given without a direct parameter holds monostate, not an empty string.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(search->directParameter));

    // Refused in turn: an unknown command, an operand the command does not take, a parameter
    // without its value, an unknown parameter, and no operands at all.
    EXPECT_FALSE(read({"frobnicate"}));
    EXPECT_FALSE(read({"toggle", "now"}));
    EXPECT_FALSE(read({"move icon before", "com.a", "target icon"}));
    EXPECT_FALSE(read({"move icon before", "com.a", "colour", "red"}));
    EXPECT_FALSE(read({}));
}

}  // namespace
}  // namespace tovelin
