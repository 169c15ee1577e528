// The window server's evidence (compact status-item windows, top-bar hosts) and the rule by which
// system-wide hits join the positions of a scan.
#include <gtest/gtest.h>

#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using namespace platform;
using Scanning = AccessibilityMenuBarScanningService;
using Item = Scanning::WindowBackedStatusItem;

// The defaults describe a 24 by 24 window in layer 25 that counts as a status item, so a row names
// just the field it varies. An empty optional leaves its key out of the list, which is a different
// case from a key that holds 0 or a value of the wrong type.
struct Window {
    int pid = 1;
    std::optional<PropertyList> layer = PropertyList(25);
    std::optional<PropertyList> alpha = PropertyList(1.0);
    std::optional<PropertyList> x = PropertyList(100.0);
    std::optional<PropertyList> y = PropertyList(0.0);
    std::optional<PropertyList> width = PropertyList(24.0);
    std::optional<PropertyList> height = PropertyList(24.0);
};

// Builds the list in the shape the window server gives: one dictionary per window, with the bounds
// nested in a dictionary of their own. The owner and the bounds are written even when single
// coordinates are left out, so a missing Y is tested as a gap inside the bounds.
PropertyList windowList(const std::vector<Window>& windows) {
    PropertyList::Array list;
    for (const Window& w : windows) {
        PropertyList::Dictionary bounds;
        // Pointers to the optionals keep "absent" apart from "present" in the loop; the double
        // dereference below goes through the pointer first and the optional second.
        const std::pair<const char*, const std::optional<PropertyList>*> keys[] = {
            {"X", &w.x}, {"Y", &w.y}, {"Width", &w.width}, {"Height", &w.height}};
        for (const auto& [key, value] : keys)
            if (*value)
                bounds[key] = **value;
        PropertyList::Dictionary entry{{"kCGWindowOwnerPID", PropertyList(w.pid)},
                                       {"kCGWindowBounds", PropertyList(bounds)}};
        if (w.layer)
            entry["kCGWindowLayer"] = *w.layer;
        if (w.alpha)
            entry["kCGWindowAlpha"] = *w.alpha;
        list.push_back(PropertyList(entry));
    }
    return PropertyList(list);
}

// Each row moves one property to a limit or past it. Layers 24 and 25 pass and their neighbours 23
// and 26 fail; 500 by 60 is still compact, while 501 or 61 alone is too much. A missing alpha is
// forgiven, a missing layer is not. Bounds may be integers or reals, but a number given as text is
// refused.
TEST(WindowEvidenceTest, CompactWindowsByLayerAlphaAndSize) {
    struct Row {
        const char* name;
        Window window;
        bool taken;
    };
    const Row rows[] = {
        {"ordinary status item", {}, true},
        {"layer 24", {.layer = PropertyList(24)}, true},
        {"layer 23", {.layer = PropertyList(23)}, false},
        {"layer 26", {.layer = PropertyList(26)}, false},
        {"no layer", {.layer = std::nullopt}, false},
        {"alpha 0", {.alpha = PropertyList(0.0)}, false},
        {"no alpha", {.alpha = std::nullopt}, true},
        {"500 by 60", {.width = PropertyList(500.0), .height = PropertyList(60.0)}, true},
        {"501 wide", {.width = PropertyList(501.0)}, false},
        {"61 high", {.height = PropertyList(61.0)}, false},
        {"zero wide", {.width = PropertyList(0.0)}, false},
        {"integer bounds", {.x = PropertyList(100), .width = PropertyList(24)}, true},
        {"text width", {.width = PropertyList("24")}, false},
        {"missing Y", {.y = std::nullopt}, false},
        {"other owner", {.pid = 2}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The second argument names the owners that are looked for, here pid 1; the "other owner"
        // row is an otherwise acceptable window that fails on this filter alone.
        auto items = Scanning::windowBackedStatusItems(windowList({row.window}), {1});
        EXPECT_EQ(items.size(), row.taken ? 1u : 0u);
    }
    // With no owners to look for, even an acceptable window yields nothing.
    EXPECT_TRUE(Scanning::windowBackedStatusItems(windowList({Window{}}), {}).empty());
    // An empty window list and an absent one are separate inputs, and both must end in an empty
    // result.
    EXPECT_TRUE(Scanning::windowBackedStatusItems(Scanning::WindowList{}, {1}).empty());
    EXPECT_TRUE(
        Scanning::windowBackedStatusItems(std::optional<Scanning::WindowList>{}, {1}).empty());
}

TEST(WindowEvidenceTest, SeveralWindowsAreNumberedFromTheLeft) {
    // Varies only owner, left edge and width; y 0 and height 24 come from the defaults and
    // reappear in the expected frames.
    const auto w = [](int pid, double x, double width) {
        Window window;
        window.pid = pid;
        window.x = PropertyList(x);
        window.width = PropertyList(width);
        return window;
    };
    // Owner 3's windows 0..2 by midpoint; the two at midpoint 312 narrower first.
    auto items = Scanning::windowBackedStatusItems(
        windowList({w(3, 300, 24), w(2, 50, 20), w(3, 100, 30), w(3, 290, 44)}), {2, 3});
    // Owner 3's midpoints are 100 + 15 = 115, 300 + 12 = 312 and 290 + 22 = 312, so the left edge
    // alone would put 290 before 300. Owner 2 has a single window and therefore gets no number.
    // The result runs by ascending pid although owner 3 comes first in the input.
    const std::vector<Item> want = {
        {2, Rect{50, 0, 20, 24}, std::nullopt},
        {3, Rect{100, 0, 30, 24}, 0},
        {3, Rect{300, 0, 24, 24}, 1},
        {3, Rect{290, 0, 44, 24}, 2},
    };
    EXPECT_EQ(items, want);
    // By ascending pid; owner 3's is the first of two equal midpoints.
    const std::vector<Scanning::OwnerFrame> rightmost = {{2, Rect{50, 0, 20, 24}},
                                                         {3, Rect{300, 0, 24, 24}}};
    // The choice goes by midpoint, not by left or right edge: the 44-point window reaches 334 and
    // the 24-point one just 324, yet the latter wins because the equal midpoint of the later item
    // does not replace it.
    EXPECT_EQ(Scanning::rightmostWindowFrames(items), rightmost);
    // Items that do not come by owner still give one frame per owner, by ascending pid.
    const std::vector<Item> unordered = {{3, Rect{100, 0, 30, 24}, 0},
                                         {2, Rect{50, 0, 20, 24}, std::nullopt},
                                         {3, Rect{300, 0, 24, 24}, 1},
                                         {1, Rect{10, 0, 20, 24}, std::nullopt},
                                         {3, Rect{290, 0, 44, 24}, 2}};
    const std::vector<Scanning::OwnerFrame> byPid = {
        {1, Rect{10, 0, 20, 24}}, {2, Rect{50, 0, 20, 24}}, {3, Rect{300, 0, 24, 24}}};
    // Owner 3's items are separated by those of owners 2 and 1, so merging only neighbouring items
    // of the same owner would return owner 3 three times.
    EXPECT_EQ(Scanning::rightmostWindowFrames(unordered), byPid);
}

// A host's bar has to start at y 1 or above, be of a plausible bar height and reach the minimum
// width passed by the caller. Heights 24 and 30 pass, 19 and 41 do not. One window that meets all
// of this is enough to report its owner.
TEST(WindowEvidenceTest, TopBarHostsOwnAFullWidthBarAtTheTop) {
    struct Row {
        const char* name;
        double y;
        double width;
        double height;
        bool host;
    };
    const Row rows[] = {
        {"full width, 24 high, at 0", 0, 1512, 24, true},
        {"at y 1", 1, 1512, 24, true},
        {"at y 2", 2, 1512, 24, false},
        {"41 high", 0, 1512, 41, false},
        {"19 high", 0, 1512, 19, false},
        {"70 % wide", 0, 1512 * 0.7, 30, true},
        {"narrower", 0, 1000, 30, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window window;
        // Layer 0 is the layer of ordinary windows and replaces the default 25, with which the
        // window would pass the layer rule for status items.
        window.layer = PropertyList(0);
        window.y = PropertyList(row.y);
        window.width = PropertyList(row.width);
        window.height = PropertyList(row.height);
        // The limit is 0.7 * 1512 = 1058.4 points. The "70 % wide" row has exactly this width and
        // passes, so the limit is inclusive; 1000 points fall short of it.
        EXPECT_EQ(Scanning::topBarHostPIDs(windowList({window}), {1}, 0.7 * 1512).contains(1),
                  row.host);
    }
}

TEST(WindowEvidenceTest, KnownTopBarHostBundles) {
    struct Row {
        const char* bundle;
        bool known;
    };
    // An identifier matches as a whole or as a parent followed by a dot, so "agent.helper" passes
    // while "littlesnitchy", which merely shares the letters, does not. Case counts, as the
    // lower-case spelling of the UI agent shows, and the vendor prefix alone is not enough.
    const Row rows[] = {
        {"at.obdev.littlesnitch", true},
        {"at.obdev.littlesnitch.agent", true},
        {"at.obdev.littlesnitch.agent.helper", true},
        {"com.obdev.LittleSnitchUIAgent", true},
        {"com.obdev.littlesnitchuiagent", false},
        {"at.obdev.littlesnitchy", false},
        {"at.obdev", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Scanning::isKnownTopBarHostBundle(row.bundle), row.known) << row.bundle;
}

// An identity with an "::axid:" part names one icon, a bare bundle id stands for a whole
// application. A hit may add what is not yet known or refine a coarse entry, but it never moves an
// entry that is already stored.
TEST(WindowEvidenceTest, SystemWideHitsOnlyFillGaps) {
    const auto position = [](std::string bundle, std::optional<std::string> extra, double x) {
        RunningApp app;
        app.bundleId = std::move(bundle);
        app.menuExtraIdentifier = std::move(extra);
        app.xPosition = x;
        return MenuBarItemPosition{app, x, 20};
    };
    // The map is keyed by identity and hence sorted by it, which lets the rows compare plain
    // lists. com.b is stored precisely, com.a and com.c coarsely, so that hits can meet both
    // kinds.
    std::map<std::string, MenuBarItemPosition> positions;
    for (auto p : {position("com.a", std::nullopt, 10), position("com.b", "b.one", 50),
                   position("com.c", std::nullopt, 90)})
        positions.emplace(p.app.uniqueId(), p);

    struct Row {
        const char* name;
        MenuBarItemPosition hit;
        std::vector<std::string> identities;
    };
    // The hits stand at x 999, a position no stored entry has, so an entry overwritten by mistake
    // would show in its x even where the list of identities stays the same.
    const Row rows[] = {
        {"a stored identity is kept",
         position("com.b", "b.one", 999),
         {"com.a", "com.b::axid:b.one", "com.c"}},
        {"a coarse hit of a present bundle is dropped",
         position("com.b", std::nullopt, 999),
         {"com.a", "com.b::axid:b.one", "com.c"}},
        {"a coarse hit of a new bundle is added",
         position("com.d", std::nullopt, 999),
         {"com.a", "com.b::axid:b.one", "com.c", "com.d"}},
        {"a precise hit displaces the coarse entry",
         position("com.c", "c.one", 999),
         {"com.a", "com.b::axid:b.one", "com.c::axid:c.one"}},
        {"a precise hit joins precise ones",
         position("com.b", "b.two", 999),
         {"com.a", "com.b::axid:b.one", "com.b::axid:b.two", "com.c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The merge changes the map it is given, so each row starts from a fresh copy.
        auto merged = positions;
        Scanning::mergeSystemWideItem(row.hit, merged);
        std::vector<std::string> got;
        for (const auto& [identity, p] : merged)
            got.push_back(identity);
        EXPECT_EQ(got, row.identities);
        EXPECT_EQ(merged.at("com.a").x, 10);
        // In the first row the hit carries this very identity with x 999; a value of 50 shows that
        // the stored position won.
        EXPECT_EQ(merged.at("com.b::axid:b.one").x, 50);
    }
}

TEST(WindowEvidenceTest, SystemWideStepFollowsTheScreensWidth) {
    struct Row {
        std::vector<Rect> screens;
        double step;
    };
    // The widths count together: 1512 + 1688 = 3200 reaches the wider step of 8, 1512 + 1687 =
    // 3199 stays at 6. Without any screen the step is 6 as well, not 0.
    const Row rows[] = {
        {{}, 6},
        {{Rect{0, 0, 1512, 982}}, 6},
        {{Rect{0, 0, 1512, 982}, Rect{1512, 0, 1688, 1050}}, 8},  // 3200 exactly
        {{Rect{0, 0, 1512, 982}, Rect{1512, 0, 1687, 1050}}, 6},
    };
    // The parameters are asked for without arguments and depend on the screens of the desktop that
    // exists at that moment, so each row builds its own desktop and keeps it alive through the
    // checks.
    for (const Row& row : rows) {
        test::ScenarioBuilder builder;
        for (const Rect& frame : row.screens)
            builder.screen(frame);
        test::TestDesktop desktop(builder, {.inMemoryPreferences = true});
        const auto parameters = Scanning::systemWideParameters();
        EXPECT_EQ(parameters.step, row.step) << row.screens.size();
        EXPECT_EQ(parameters.lineYOffset, 15);
    }
}

}  // namespace
}  // namespace tovelin
