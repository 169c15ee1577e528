// Every way an icon's identity string comes about must give the same text for the same icon:
// scanned items, top-bar hosts, system-wide hits, system menu extras and stored pins.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "menubar/scan/IdentityText.h"
#include "menubar/scan/RunningApp.h"
#include "menubar/scan/TovelinAlwaysHiddenPin.h"
#include "platform/foundation/Text.h"

namespace tovelin {
namespace {

using Scanning = AccessibilityMenuBarScanningService;
using Extras = AccessibilityMenuExtraService;

// Sets just the three fields the model rows vary; everything else in the RunningApp keeps its
// default. An index without an identifier needs an explicit std::nullopt in second place, as in
// app("com.other", std::nullopt, 0).
RunningApp app(std::string bundle, std::optional<std::string> extra = std::nullopt,
               std::optional<std::int64_t> index = std::nullopt) {
    RunningApp a;
    a.bundleId = std::move(bundle);
    a.menuExtraIdentifier = std::move(extra);
    a.statusItemIndex = index;
    return a;
}

/// The identity the per-application scan gives child `child` of an owner whose children carry
/// these raw identifiers.
std::string scannedIdentity(const std::string& owner,
                            const std::vector<std::optional<std::string>>& raw, std::size_t child,
                            std::optional<std::string> title = std::nullopt, double width = 22) {
    // Usability is judged over the whole sibling list, since a duplicate shows only there. With
    // {"same", "same", "other"} even the unique "other" loses its identifier, so one clash
    // switches the whole owner to indices. The result is read at the same position as the input,
    // and child must be below raw.size() because nothing checks it.
    auto usable = Scanning::usableIdentifiers(raw);
    Scanning::ScannedStatusItem item;
    item.axIdentifier = usable[child];
    // The index is the child's place among all children, not among those lacking an identifier. It
    // is set only when no identifier is usable, so the two are not both filled in here.
    if (!usable[child])
        item.itemIndex = static_cast<std::int64_t>(child);
    item.rawTitle = std::move(title);
    item.width = width;
    // The width reaches the rule both in the item and as an argument, and it decides whether an
    // Apple title counts: "Wi-Fi" gives a menu extra at 20 but is ignored at 0. An Apple owner's
    // unrecognised identifier comes back as neither identifier nor index, which leaves the bare
    // bundle.
    auto identity = Scanning::identity(item, owner, width);
    return menuBarItemIdentity(owner, identity.menuExtraIdentifier, identity.statusItemIndex);
}

/// The identity an enumerated or hit-tested element gets (`labelFallback` for top-bar hosts and
/// system-wide hits).
std::string elementIdentity(const std::string& owner, std::optional<std::string> raw,
                            std::optional<std::string> label, bool labelFallback, double width) {
    // No index is passed on below, so an element that yields no identifier here ends as its
    // owner's bare bundle: "com.vendor" with the label "Monitor" and no fallback gives
    // "com.vendor".
    auto extra = Extras::menuExtraIdentifier(owner, raw, label, labelFallback, width);
    return menuBarItemIdentity(owner, extra, std::nullopt);
}

// Parses and formats again, so a stored spelling is brought to its canonical text: "+3" and "03"
// both come out as 3. The placeholder for a failed parse matches no expected identity, so the row
// fails with a readable message instead of dereferencing an empty optional.
std::string pinIdentity(const std::string& id) {
    auto pin = MenuBarAlwaysHiddenPinWorkflow::parsePinID(id);
    return pin ? pin->format() : "<malformed>";
}

struct Row {
    const char* name;
    // Deferred so that the identity is computed inside the loop, under the trace that names its
    // row.
    std::function<std::string()> produce;
    std::string expected;
};

TEST(IdentityTest, EveryFeederFormsTheSameIdentityString) {
    const std::string tool = "com.example.tool";
    // Some rows capture tool by reference, so it has to be declared before the table and outlive
    // it.
    const Row rows[] = {
        // The model's own rule.
        {"menu extra wins whatever the owner",
         [] { return app("com.other", "com.apple.menuextra.battery", 4).uniqueId(); },
         "com.apple.menuextra.battery"},
        {"other identifier takes the axid form",
         [] { return app("com.other", "com.other.status").uniqueId(); },
         "com.other::axid:com.other.status"},
        {"prefix test is case-sensitive",
         [] { return app("com.other", "Com.Apple.MenuExtra.battery").uniqueId(); },
         "com.other::axid:Com.Apple.MenuExtra.battery"},
        {"identifier beats index", [] { return app("com.other", "x", 2).uniqueId(); },
         "com.other::axid:x"},
        {"empty identifier still takes the axid form",
         [] { return app("com.other", "").uniqueId(); }, "com.other::axid:"},
        {"index 0", [] { return app("com.other", std::nullopt, 0).uniqueId(); },
         "com.other::statusItem:0"},
        {"negative index", [] { return app("com.other", std::nullopt, -2).uniqueId(); },
         "com.other::statusItem:-2"},
        {"bare bundle", [] { return app("com.other").uniqueId(); }, "com.other"},
        // Scanned items of another application.
        {"unique identifiers are kept",
         [&] {
             // Asks for the second child, so that an identifier taken from the wrong position
             // would show up as "a".
             return scannedIdentity(tool, {"a", "b"}, 1);
         },
         tool + "::axid:b"},
        {"a single child keeps its identifier", [&] { return scannedIdentity(tool, {"only"}, 0); },
         tool + "::axid:only"},
        {"duplicate identifiers fall back to indices",
         [&] {
             return scannedIdentity(tool, {"same", "same", "other"}, 2);
         },
         tool + "::statusItem:2"},
        {"whitespace-only identifier counts as none",
         [&] {
             // Blank text is trimmed to nothing and then counts as missing, so child 0 takes its
             // index. This differs from the model's own rule above, where an empty identifier that
             // is present still gives "::axid:".
             return scannedIdentity(tool, {" \n", "b"}, 0);
         },
         tool + "::statusItem:0"},
        {"identifier is trimmed", [&] { return scannedIdentity(tool, {"  id \t"}, 0); },
         tool + "::axid:id"},
        {"-Item-N identifier names its owner",
         [] {
             // The owner is what precedes "-Item-", while the axid keeps the full text with its
             // suffix. If no owner could be derived, "?" would appear in the identity and fail the
             // comparison.
             auto owner = Scanning::bundleIdentifier(std::string("com.example.helper-Item-3"));
             return scannedIdentity(owner.value_or("?"), {"com.example.helper-Item-3"}, 0);
         },
         "com.example.helper::axid:com.example.helper-Item-3"},
        // Scanned items of an Apple owner.
        {"apple identifier is lower-cased",
         [] { return scannedIdentity("com.apple.controlcenter", {"com.apple.menuextra.WiFi"}, 0); },
         "com.apple.menuextra.wifi"},
        {"apple title recognised at a positive width",
         [] { return scannedIdentity("com.apple.controlcenter", {std::nullopt}, 0, "Wi-Fi", 20); },
         "com.apple.menuextra.wifi"},
        {"apple title ignored at width 0",
         [] { return scannedIdentity("com.apple.controlcenter", {std::nullopt}, 0, "Wi-Fi", 0); },
         "com.apple.controlcenter::statusItem:0"},
        {"unrecognised apple identifier leaves the bare bundle",
         [] { return scannedIdentity("com.apple.TextInputMenuAgent", {"inputmenu"}, 0); },
         "com.apple.TextInputMenuAgent"},
        // Top-bar hosts and system-wide hits: label fallback allowed.
        {"label slug for an item without identifier",
         [] {
             // The label is trimmed, lower-cased and joined with a hyphen, then put after the
             // owner and ".menuextra.". The result does not begin with "com.apple.menuextra.", so
             // it still takes the axid form with the owner in front.
             return elementIdentity("at.obdev.littlesnitch", std::nullopt, "  Network Monitor ",
                                    true, 24);
         },
         "at.obdev.littlesnitch::axid:at.obdev.littlesnitch.menuextra.network-monitor"},
        {"no label fallback at width 0",
         [] { return elementIdentity("at.obdev.littlesnitch", std::nullopt, "Monitor", true, 0); },
         "at.obdev.littlesnitch"},
        {"no label fallback for the extras lookup",
         [] { return elementIdentity("com.vendor", std::nullopt, "Monitor", false, 24); },
         "com.vendor"},
        {"hit with an identifier keeps it",
         [] { return elementIdentity("com.vendor", " vendor.status ", "Monitor", true, 24); },
         "com.vendor::axid:vendor.status"},
        // System menu extras.
        {"system host identifier",
         [] {
             return elementIdentity("com.apple.controlcenter", "com.apple.menuextra.battery",
                                    std::nullopt, false, 30);
         },
         "com.apple.menuextra.battery"},
        {"system label with a percentage",
         [] {
             // A system label is recognised although the fallback is off: that flag governs slugs
             // made from arbitrary labels. The percentage must not reach the identity, or it would
             // change with the charge.
             return elementIdentity("com.apple.controlcenter", std::nullopt, "Battery 80%", false,
                                    30);
         },
         "com.apple.menuextra.battery"},
        {"system alias through the identifier",
         [] {
             // Width 0 is deliberate here: matching through an identifier does not need a positive
             // width, unlike matching through a title.
             return elementIdentity("com.apple.systemuiserver", "NowPlaying", std::nullopt, false,
                                    0);
         },
         "com.apple.menuextra.now-playing"},
        // Stored pins.
        {"pin with a plus sign", [] { return pinIdentity("com.example.tool::statusItem:+3"); },
         app("com.example.tool", std::nullopt, 3).uniqueId()},
        {"pin with a leading zero",
         [] { return pinIdentity(" com.example.tool::statusItem:03\n"); },
         app("com.example.tool", std::nullopt, 3).uniqueId()},
        {"pin of a menu extra", [] { return pinIdentity("com.apple.menuextra.clock"); },
         "com.apple.menuextra.clock"},
        {"pin with an axid", [] { return pinIdentity("com.vendor::axid:vendor.status"); },
         "com.vendor::axid:vendor.status"},
        {"pin of a bundle", [] { return pinIdentity("com.vendor"); }, "com.vendor"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A non-fatal check, so one failing row does not hide the rows after it.
        EXPECT_EQ(row.produce(), row.expected);
    }
}

// Text with a marker but a bad payload must not fall back to a bundle pin, although plain
// "com.vendor" is a valid one. The twenty-digit index exceeds the 64-bit maximum of
// 9223372036854775807 and is refused rather than wrapped or clamped.
TEST(IdentityTest, MalformedPinsParseToNothing) {
    const char* rows[] = {
        "",
        "  \n",
        "::axid:x",
        "com.vendor::axid:",
        "com.vendor::statusItem:",
        "::statusItem:1",
        "com.vendor::statusItem:3x",
        "com.vendor::statusItem:+",
        "com.vendor::statusItem:1.5",
        "com.vendor::statusItem:99999999999999999999",
        // The axid marker comes first: the index form is not tried after a malformed axid.
        "::axid:::statusItem:1",
    };
    for (const char* id : rows) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(MenuBarAlwaysHiddenPinWorkflow::parsePinID(id).has_value());
    }
    // The lowest 64-bit value has a magnitude one above the highest, so a parser that read the
    // digits as a positive number and then negated it would reject this pin.
    auto extreme = MenuBarAlwaysHiddenPinWorkflow::parsePinID("b::statusItem:-9223372036854775808");
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(extreme.has_value());
    EXPECT_EQ(extreme->index(), std::numeric_limits<std::int64_t>::min());
}

TEST(IdentityTest, BundleIdentifierFromAccessibilityIdentifier) {
    struct Case {
        std::optional<std::string> id;
        std::optional<std::string> expected;
    };
    // The cut is made at the last "-Item-": "a-Item-b.c-Item-1" gives "a-Item-b.c", not "a". A
    // candidate needs a dot and no space; if the prefix fails, the whole trimmed text is tried. A
    // "com.apple.menuextra." identifier has a dot but names an extra rather than an owner, so it
    // gives nothing.
    const Case rows[] = {
        {std::nullopt, std::nullopt},
        {"  ", std::nullopt},
        {"com.apple.menuextra.clock", std::nullopt},
        {"com.example.app-Item-0", "com.example.app"},
        {"a-Item-b.c-Item-1", "a-Item-b.c"},
        {"com.example app-Item-1", std::nullopt},          // a space in either reading
        {"plainword-Item-1", std::nullopt},                // no dot anywhere
        {"x-Item-com.example.y", "x-Item-com.example.y"},  // prefix has no dot: whole one
        {" com.example.app ", "com.example.app"},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.id.value_or("<none>"));
        EXPECT_EQ(Scanning::bundleIdentifier(row.id), row.expected);
    }
}

TEST(IdentityTest, IdentityTextsTrimWhitespaceAndNewlinesOfAnyScript) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Several blanks here take more than one byte in UTF-8, such as the no-break space (C2 A0) and
    // the em space (E2 80 83), so trimming has to work on whole characters. Control characters
    // such as \x1f must survive, which rules out a test for "anything up to a space".
    const Case rows[] = {
        {"empty", "", ""},
        {"only blanks", " \t\r\n\v\f ", ""},
        {"ASCII around", "\t com.example.app-Item-0 \n", "com.example.app-Item-0"},
        {"inner blanks stay", " Wi-Fi  Status ", "Wi-Fi  Status"},
        {"control characters are not blanks", "\x1f\x01Sync\x7f", "\x1f\x01Sync\x7f"},
        {"no-break and em spaces", "\u00a0Caf\u00e9\u2003", "Caf\u00e9"},
        {"line and next-line separators", "\u2028\u0085Note\u2029", "Note"},
        {"ASCII blanks around other scripts", " \u65e5\u672c ", "\u65e5\u672c"},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(trimmedIdentityText(row.text), row.expected);
        // Ties the identity trim to the platform's general one, so that a change to either alone
        // is noticed.
        EXPECT_EQ(trimmedIdentityText(row.text),
                  platform::trimmed(row.text, platform::TrimSet::whitespaceAndNewlines));
    }
}

TEST(IdentityTest, PinsCompareByCaseAndPayload) {
    using Pin = TovelinAlwaysHiddenPin;
    std::hash<Pin> hash;
    EXPECT_EQ(Pin::menuExtra("com.apple.menuextra.clock").format(), "com.apple.menuextra.clock");
    EXPECT_NE(Pin::menuExtra("com.apple.menuextra.clock"), Pin::bundle("com.apple.controlcenter"));
    // The same two strings in swapped roles must differ, so owner and identifier are compared each
    // in its own place.
    EXPECT_NE(Pin::axId("A", "B"), Pin::axId("B", "A"));
    EXPECT_EQ(Pin::statusItem("A", 2), Pin::statusItem("A", 2));
    EXPECT_NE(Pin::statusItem("A", 2), Pin::statusItem("A", 3));
    // The payload is identical and only the case differs. Both cases are written as bare text
    // without a marker, so comparing formatted strings could not tell them apart.
    EXPECT_NE(Pin::bundle("same"), Pin::menuExtra("same"));
    // Unequal values may share a hash in general; this expects the case to be mixed in, so that
    // these two do not collide.
    EXPECT_NE(hash(Pin::bundle("same")), hash(Pin::menuExtra("same")));
    // Two separately built pins: equal values must hash alike, or lookups in unordered containers
    // would miss stored pins.
    EXPECT_EQ(hash(Pin::axId("A", "B")), hash(Pin::axId("A", "B")));
}

}  // namespace
}  // namespace tovelin
