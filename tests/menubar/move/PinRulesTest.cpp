/*
 * Exercises the static rules behind always-hidden pins with hand-built values, so no manager,
 * desktop or settings store is involved. One group turns text into pins and decides which text may
 * be stored. Another indexes a made-up scan by identity and by owner, then asks which live icon a
 * pin stands for. The rest check positions against a boundary and pins against an allow list. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"

namespace tovelin {
namespace {

using Workflow = MenuBarAlwaysHiddenPinWorkflow;
using Pin = TovelinAlwaysHiddenPin;

// Builds one scanned icon. Position and width are written both to the item and to its app, so code
// reading either sees the same icon.
MenuBarItemPosition item(std::string bundle, double x, std::optional<std::string> extra = {},
                         std::optional<std::int64_t> index = {}, std::optional<double> width = 22) {
    MenuBarItemPosition p;
    p.app.bundleId = std::move(bundle);
    p.app.menuExtraIdentifier = std::move(extra);
    p.app.statusItemIndex = index;
    p.app.width = width;
    p.app.xPosition = x;
    p.x = x;
    // Without a width the app's field stays empty while the item's becomes 0; the boundary test
    // relies on this to reach the 22 point default.
    p.width = width.value_or(0);
    return p;
}

TEST(PinRulesTest, ParsedForms) {
    EXPECT_EQ(Workflow::parsePinID(" com.apple.menuextra.clock "),
              Pin::menuExtra("com.apple.menuextra.clock"));
    // The first marker decides the form: everything after "::axid:" is the identifier, even text
    // that looks like a status item suffix.
    EXPECT_EQ(Workflow::parsePinID("a::axid:b::statusItem:1"), Pin::axId("a", "b::statusItem:1"));
    // The index is signed, so -2 parses instead of making the pin malformed.
    EXPECT_EQ(Workflow::parsePinID("a::statusItem:-2"), Pin::statusItem("a", -2));
    EXPECT_EQ(Workflow::parsePinID("com.vendor"), Pin::bundle("com.vendor"));
    // A bundle identifier that only contains a colon is still a bundle pin.
    EXPECT_EQ(Workflow::parsePinID("a:b"), Pin::bundle("a:b"));
}

TEST(PinRulesTest, StorableIds) {
    // Trimming comes before the check for control characters, so a newline at the end is dropped
    // while one in the middle, as in "a\nb" below, refuses the pin.
    EXPECT_EQ(Workflow::storablePinID("  com.vendor \n"), "com.vendor");
    EXPECT_FALSE(Workflow::storablePinID(" \t"));
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "d" of "dor" would become part of the escape.
    EXPECT_FALSE(
        Workflow::storablePinID("com.ven\x01"
                                "dor"));
    EXPECT_FALSE(
        Workflow::storablePinID("com.ven\x7F"
                                "dor"));
    EXPECT_TRUE(Workflow::isInvalidPinID("a\nb"));
    EXPECT_FALSE(Workflow::isInvalidPinID("a b"));
    EXPECT_TRUE(Workflow::storablePinID(std::string(500, 'a')));
    EXPECT_FALSE(Workflow::storablePinID(std::string(501, 'a')));
    // Characters, not bytes: 500 two-byte letters still fit.
    std::string wide;
    for (int i = 0; i < 500; ++i)
        wide += "\xC3\xA9";
    EXPECT_TRUE(Workflow::storablePinID(wide));
}

TEST(PinRulesTest, PinnedBundleIDs) {
    // A menu extra pin names no owner and adds nothing. The malformed "d::statusItem:x" is
    // skipped, not read as a pin on "d".
    EXPECT_EQ(Workflow::pinnedBundleIDs({"com.apple.menuextra.clock", "a::axid:x",
                                         "b::statusItem:1", "c", "d::statusItem:x", ""}),
              (std::set<std::string>{"a", "b", "c"}));
}

TEST(PinRulesTest, LiveItemResolution) {
    // Every icon has its own x, so the position alone tells which one a lookup chose, even between
    // the two that share an identity.
    std::vector<MenuBarItemPosition> scan = {
        item("com.apple.controlcenter", 10, "com.apple.menuextra.clock"),
        item("solo", 20),
        item("multi", 30, std::nullopt, 0),
        item("multi", 40, std::nullopt, 1),
        item("axowner", 50, "status"),
        item("dup", 60, "same"),
        item("dup", 70, "same"),
    };
    auto byId = Workflow::itemsByIdentity(scan);
    auto byBundle = Workflow::itemsByBundle(scan);
    auto x = [&](const Pin& pin) -> std::optional<double> {
        auto live = Workflow::liveItem(pin, byId, byBundle);
        return live ? std::optional<double>(live->x) : std::nullopt;
    };
    EXPECT_EQ(x(Pin::menuExtra("com.apple.menuextra.clock")), 10);
    EXPECT_EQ(x(Pin::menuExtra("com.apple.menuextra.wifi")), std::nullopt);
    EXPECT_EQ(x(Pin::bundle("solo")), 20);
    // With two live icons, a pin on the owner alone is ambiguous and finds nothing.
    EXPECT_EQ(x(Pin::bundle("multi")), std::nullopt);
    EXPECT_EQ(x(Pin::statusItem("multi", 1)), 40);
    EXPECT_EQ(x(Pin::statusItem("multi", 5)), std::nullopt);  // two live icons: no fallback
    EXPECT_EQ(x(Pin::statusItem("solo", 5)), 20);             // the owner's only icon
    // The identifier is not in the scan, but the owner has a single icon, so that one is taken.
    EXPECT_EQ(x(Pin::axId("axowner", "gone")), 50);
    EXPECT_EQ(x(Pin::axId("dup", "same")), 70);  // the later of two sharing an identity
}

TEST(PinRulesTest, InsideAlwaysHidden) {
    // Width 22: centre x + 11, margin 6.6.
    EXPECT_TRUE(Workflow::isInsideAlwaysHidden(item("a", 82.3, {}, {}, 22), 100));
    // An icon is inside when its centre lies left of the boundary less the margin, here 100 - 6.6
    // = 93.4. From 82.3 the centre is 93.3, inside; from 82.45 it is 93.45, outside.
    EXPECT_FALSE(Workflow::isInsideAlwaysHidden(item("a", 82.45, {}, {}, 22), 100));
    // No width: 22 points. A tiny width: at least 1 point and a margin of 4.
    EXPECT_TRUE(Workflow::isInsideAlwaysHidden(item("a", 82.3, {}, {}, std::nullopt), 100));
    EXPECT_TRUE(Workflow::isInsideAlwaysHidden(item("a", 95.4, {}, {}, 0.2), 100));
    // The width counts as 1, so the centre is 95.5 + 0.5 = 96, exactly the limit of 100 - 4. The
    // limit itself is outside; 95.4 gives 95.9 and passes.
    EXPECT_FALSE(Workflow::isInsideAlwaysHidden(item("a", 95.5, {}, {}, 0.2), 100));
}

TEST(PinRulesTest, NamedByTheHideAllOtherAllowList) {
    // An entry for an owner covers its icons too, but an entry for one icon covers neither its
    // owner nor its siblings.
    const std::set<std::string> allowList = {"com.apple.menuextra.wifi", "com.example.sync",
                                             "com.example.note::axid:note.menu",
                                             "com.example.multi::statusItem:2"};
    struct Row {
        Pin pin;
        bool named;
    };
    const Row rows[] = {
        {Pin::menuExtra("com.apple.menuextra.wifi"), true},
        {Pin::menuExtra("com.apple.menuextra.clock"), false},
        {Pin::bundle("com.example.sync"), true},
        {Pin::bundle("com.example.note"), false},  // only one of its icons is listed
        {Pin::axId("com.example.sync", "other"), true},
        {Pin::axId("com.example.note", "note.menu"), true},
        {Pin::axId("com.example.note", "note.other"), false},
        {Pin::statusItem("com.example.multi", 2), true},
        {Pin::statusItem("com.example.multi", 1), false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Workflow::isNamedByAllowList(r.pin, allowList), r.named) << r.pin.format();
}

// The always-hidden separator's right edge must stand left of the separator; beside or left of the
// camera housing (the laptop's right side is at 850) it stands where the sections meet.
TEST(PinRulesTest, SeparatorOrderTest) {
    struct Row {
        const char* name;
        double separatorX;
        double alwaysHiddenRight;
        bool wrong;
    };
    // Equal edges already count as wrong: 1200 against 1200 fails while 1000 passes. Only the
    // order matters, not the sign, so -530 against -100 is right.
    const Row rows[] = {
        {"well left of the separator", 1200, 1000, false},
        {"at the separator", 1200, 1200, true},
        {"right of the separator", 1200, 1250, true},
        {"beside the housing", 1200, 900, false},
        {"left of the housing", 1200, 600, false},
        {"left of a screen left of the primary", -100, -530, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Workflow::isSeparatorOrderWrong(r.separatorX, r.alwaysHiddenRight), r.wrong)
            << r.name;
}

}  // namespace
}  // namespace tovelin
