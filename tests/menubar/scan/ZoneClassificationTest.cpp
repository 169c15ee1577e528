/*
 * Feeds menu bar items with chosen positions and widths to the zone classifier and checks whether
 * each lands among the visible, hidden or always-hidden ones. Two helpers build the input: one
 * makes an item, the other the context with separators and hiding state. With a separator the
 * centre of an item decides; without one nothing is placed unless estimating is allowed, and pins
 * can then lift items from hidden to always hidden. Results are compared as lists of unique ids in
 * input order. The last test also swaps the process-wide log store and has to put it back.
 */
#include <gtest/gtest.h>

#include "menubar/scan/ZoneClassification.h"
#include "platform/foundation/LogStore.h"
#include "support/UniqueIds.h"

namespace tovelin {
namespace {

using test::uniqueIds;

// Position and width go into both the application and the position record. An unknown width stays
// absent in the application but becomes 0 in the position, so only the former still tells
// "unknown" from "no width".
MenuBarItemPosition item(std::string bundle, double x, std::optional<double> width = 22,
                         std::optional<std::string> extra = std::nullopt,
                         std::optional<std::int64_t> index = std::nullopt, std::string name = "") {
    MenuBarItemPosition p;
    p.app.bundleId = std::move(bundle);
    // Reads the id back from the application because the parameter has just been moved from.
    p.app.name = name.empty() ? p.app.bundleId : name;
    p.app.xPosition = x;
    p.app.width = width;
    p.app.menuExtraIdentifier = std::move(extra);
    p.app.statusItemIndex = index;
    p.x = x;
    p.width = width.value_or(0);
    return p;
}

// The always-hidden boundary takes effect only together with a separator; without one the
// positions stay unset as a whole, which is the "no geometry" case.
SearchMenuBarZoneClassificationContext context(std::optional<double> separator,
                                               std::optional<double> alwaysHidden = std::nullopt,
                                               HidingState state = HidingState::expanded) {
    SearchMenuBarZoneClassificationContext c;
    if (separator)
        c.positions = {*separator, alwaysHidden};
    c.hidingState = state;
    return c;
}

using Names = std::vector<std::string>;

TEST(ZoneClassificationTest, SeparatorBoundaries) {
    struct Case {
        const char* name;
        MenuBarItemPosition item;
        std::optional<double> alwaysHidden;
        HidingState state;
        int zone;  // 0 visible, 1 hidden, 2 always hidden
    };
    // An item is hidden when its centre lies more than 6 points left of the separator, that is
    // below 500 - 6 = 494. 482 + 6 = 488 is hidden, 488 + 6 = 494 is not. Without a width, 482 +
    // 11 = 493 is hidden. Width 0.4 is raised to 1: 493.5 + 0.5 = 494 is visible, whereas 0.2
    // would give 493.7 and hide it. The always-hidden limit is 300 - 6 = 294: 292.9 + 1 falls
    // below it, 293 + 1 does not.
    const Case rows[] = {
        {"centre 488 is hidden", item("a", 482, 12), {}, HidingState::expanded, 1},
        {"centre exactly 6 left is visible", item("a", 488, 12), {}, HidingState::expanded, 0},
        {"no width means half-width 11",
         item("a", 482, std::nullopt),
         {},
         HidingState::expanded,
         1},
        {"width 0.4 counts as 1", item("a", 493.4, 0.4), {}, HidingState::expanded, 1},
        {"width 0.4 counts as 1 (edge)", item("a", 493.5, 0.4), {}, HidingState::expanded, 0},
        {"left of the always-hidden boundary", item("a", 292.9, 2), 300.0, HidingState::expanded,
         2},
        {"on the always-hidden tolerance", item("a", 293, 2), 300.0, HidingState::expanded, 1},
        {"hidden state never places always hidden", item("a", 292.9, 2), 300.0, HidingState::hidden,
         1},
        {"non-finite boundary is absent", item("a", 100, 2),
         std::numeric_limits<double>::infinity(), HidingState::expanded, 1},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = classifyItems({row.item}, context(500, row.alwaysHidden, row.state));
        // The three counts together prove that the item is in the expected zone and in no other.
        EXPECT_EQ(result.visible.size(), row.zone == 0 ? 1u : 0u);
        EXPECT_EQ(result.hidden.size(), row.zone == 1 ? 1u : 0u);
        EXPECT_EQ(result.alwaysHidden.size(), row.zone == 2 ? 1u : 0u);
    }
}

TEST(ZoneClassificationTest, ZonesOnOneScreenAndOnTwo) {
    // One screen: separator at 1200, always-hidden separator at 900.
    std::vector<MenuBarItemPosition> one = {item("ah", 850), item("h1", 1000), item("h2", 1100),
                                            item("v", 1300)};
    auto withAlwaysHidden = classifyItems(one, context(1200, 900.0));
    EXPECT_EQ(uniqueIds(withAlwaysHidden.alwaysHidden), Names{"ah"});
    EXPECT_EQ(uniqueIds(withAlwaysHidden.hidden), (Names{"h1", "h2"}));
    EXPECT_EQ(uniqueIds(withAlwaysHidden.visible), Names{"v"});
    // Without the second boundary the leftmost item is not lost but joins the hidden ones.
    auto withoutAlwaysHidden = classifyItems(one, context(1200));
    EXPECT_EQ(uniqueIds(withoutAlwaysHidden.hidden), (Names{"ah", "h1", "h2"}));
    EXPECT_TRUE(withoutAlwaysHidden.alwaysHidden.empty());

    // Two screens: the status items live on a second screen right of a 1512-point primary, so
    // every x is above 1512; icons pushed off that screen land left of its edge.
    std::vector<MenuBarItemPosition> two = {item("ah", 1700), item("h", 2300), item("v", 3300),
                                            item("pushed", 1400)};
    // The always-hidden limit is 2000 - 6 = 1994. The pushed icon's centre, 1400 + 11 = 1411, lies
    // below it although it stands on the other screen. It follows "ah" in the result because input
    // order is kept, not order by x.
    auto second = classifyItems(two, context(3000, 2000.0));
    EXPECT_EQ(uniqueIds(second.alwaysHidden), (Names{"ah", "pushed"}));
    EXPECT_EQ(uniqueIds(second.hidden), Names{"h"});
    EXPECT_EQ(uniqueIds(second.visible), Names{"v"});
    // In the hidden state the always-hidden boundary is ignored, so everything left of the
    // separator is merely hidden.
    auto secondHidden = classifyItems(two, context(3000, 2000.0, HidingState::hidden));
    EXPECT_EQ(uniqueIds(secondHidden.hidden), (Names{"ah", "h", "pushed"}));
}

TEST(ZoneClassificationTest, PinsArePromotedOnlyFromHidden) {
    // The hidden state keeps geometry from placing anything as always hidden, so whatever ends up
    // there came from a pin.
    auto c = context(500, std::nullopt, HidingState::hidden);
    c.promotePinnedAlwaysHidden = true;
    c.pinnedIds = {"pinned", "com.vendor", "visible.pinned"};
    c.hasAlwaysHiddenSeparator = true;
    std::vector<MenuBarItemPosition> items = {
        item("pinned", 100), item("free", 200), item("visible.pinned", 600),
        // Two precise icons of one pinned bundle: neither is pinned by the bundle id.
        item("com.vendor", 150, 22, std::nullopt, 0), item("com.vendor", 160, 22, std::nullopt, 1)};
    auto result = classifyItems(items, c);
    EXPECT_EQ(uniqueIds(result.alwaysHidden), Names{"pinned"});
    EXPECT_EQ(uniqueIds(result.hidden),
              (Names{"free", "com.vendor::statusItem:0", "com.vendor::statusItem:1"}));
    // A pin does not pull an item out of the visible zone: 600 + 11 is right of the separator, and
    // that decides.
    EXPECT_EQ(uniqueIds(result.visible), Names{"visible.pinned"});

    c.promotePinnedAlwaysHidden = false;
    EXPECT_TRUE(classifyItems(items, c).alwaysHidden.empty());
}

TEST(ZoneClassificationTest, WithoutGeometry) {
    std::vector<MenuBarItemPosition> items = {item("off", -10000), item("on", 0),
                                              item("pin", -10000)};
    // Missing geometry gives three empty zones by default; the items are left out rather than
    // guessed at.
    auto strict = classifyItems(items, context(std::nullopt));
    EXPECT_TRUE(strict.visible.empty() && strict.hidden.empty() && strict.alwaysHidden.empty());

    // The estimate takes far off-screen items for hidden and the rest for visible. The pin is
    // given here as an application instead of an id, and it lifts "pin" out of the hidden zone
    // just the same.
    auto c = context(std::nullopt);
    c.allowEstimatedFallback = true;
    c.promotePinnedAlwaysHidden = true;
    c.pinnedApps = {items[2].app};
    auto guess = classifyItems(items, c);
    EXPECT_EQ(uniqueIds(guess.hidden), Names{"off"});
    EXPECT_EQ(uniqueIds(guess.visible), Names{"on"});
    EXPECT_EQ(uniqueIds(guess.alwaysHidden), Names{"pin"});

    // With a screen frame the left edge is tested against it, 6 points of slack.
    c.screenFrame = platform::Rect{1512, 0, 1920, 1080};
    // Without pins only the two edges decide. The limits are 1512 - 6 = 1506 and 1512 + 1920 + 6 =
    // 3438, tested against x itself: by its centre, "past" at 1505.9 + 11 would count as on the
    // screen.
    c.pinnedApps.clear();
    auto framed =
        classifyItems({item("edge", 1506), item("past", 1505.9), item("right", 3438.1)}, c);
    EXPECT_EQ(uniqueIds(framed.visible), Names{"edge"});
    EXPECT_EQ(uniqueIds(framed.hidden), (Names{"past", "right"}));
}

TEST(ZoneClassificationTest, FilterDropsRedundantEntries) {
    std::vector<MenuBarItemPosition> items = {
        item("TheBoringTeam.BoringNotch", 10),
        item("com.vendor", 20),                           // whole application
        item("com.vendor", 30, 22, "com.vendor.status"),  // an individual icon
        item("com.solo", 40),
        item("at.obdev.littlesnitch.agent", -3000, 22, std::nullopt, std::nullopt, "Little Snitch"),
        item("at.obdev.littlesnitch", 1200, 22, std::nullopt, std::nullopt, "Little Snitch"),
    };
    auto filtered = filterItemsForZoneClassification(items);
    std::vector<std::string> kept;
    for (const auto& p : filtered)
        kept.push_back(p.app.uniqueId());
    // Three of six entries go: the notch application, the coarse com.vendor entry that has a
    // precise sibling, and the off-screen agent that shares its name with an entry on the screen.
    // com.solo stays because no precise entry stands for it.
    EXPECT_EQ(kept,
              (Names{"com.vendor::axid:com.vendor.status", "com.solo", "at.obdev.littlesnitch"}));

    auto store = std::make_shared<platform::LogStore>();
    auto previous = platform::LogStore::install(store);
    // The separator's position does not matter here; the call is made for the log line about the
    // filter.
    classifyItems(items, context(5000));
    auto lines = store->messages("SearchService");
    // The former store goes back before the assertion, since a failing ASSERT leaves the test at
    // once and later tests would keep logging into this one.
    platform::LogStore::install(previous);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "classifyItems: filtered 3 coarse fallback item(s) from zoned views");
}

}  // namespace
}  // namespace tovelin
