// The Icon Panel's pure rules, as tables: the All tab's zone of an icon, the zone-move requests,
// the reorder request, the grid sizing, the crowded-lane test and its once-per-version key, the
// duplicate markers, the two key tables, the group members and the second menu bar's search.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "browse/BrowseCrowdedHint.h"
#include "browse/BrowseDuplicates.h"
#include "browse/BrowsePanelGroupEditor.h"
#include "browse/BrowsePanelKeyboardNavigation.h"
#include "browse/BrowsePanelModeStripDragMonitor.h"
#include "browse/BrowsePanelModel.h"
#include "browse/SearchGridSizing.h"
#include "browse/views/BrowseSecondMenuBarPanelView.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using platform::ui::KeyEquivalent;
using platform::ui::KeyPress;
using platform::ui::KeyPressResult;

// Builds an icon with just the fields these rules read. Without an x the width is dropped as well,
// whatever was passed, so an unplaced icon is also a widthless one; the crowded-lane table depends
// on that for its "com.x" icon. The optional arguments stay absent unless given, which decides the
// icon's identity in the duplicate and group tests.
RunningApp icon(std::string bundle, std::string name, std::optional<double> x = std::nullopt,
                std::optional<double> width = 22, std::optional<std::string> extra = std::nullopt,
                std::optional<std::int64_t> index = std::nullopt) {
    RunningApp a;
    a.bundleId = std::move(bundle);
    a.name = std::move(name);
    a.xPosition = x;
    a.width = x ? width : std::nullopt;
    a.menuExtraIdentifier = std::move(extra);
    a.statusItemIndex = index;
    return a;
}

// ---- The All tab's zones ------------------------------------------------------------------------

TEST(PanelRulesTest, AllTabZoneFollowsTheListsThenThePinsThenThePosition) {
    // The separator's right edge S = 1000; the icons are 22 wide, so the centre is x + 11.
    const RunningApp listedHidden = icon("com.a", "A", 1200);
    // By position this icon would be hidden: its centre is 100 + 11 = 111, far left of 1000. Its
    // row therefore passes only if the classified lists are consulted before any measurement.
    const RunningApp listedVisible = icon("com.b", "B", 100);
    // In neither list, and with its centre at 1211, right of the separator. Only the pin on
    // "com.c" can make it always hidden, so the row separates the pin rule from the position rule.
    const RunningApp pinned = icon("com.c", "C", 1200);
    // Empty braces in a row mean a measurement that could not be taken, which is different from a
    // measurement of zero.
    struct Row {
        const char* name;
        RunningApp app;
        std::optional<double> separatorRightEdge, separatorOrigin, alwaysHiddenEdge,
            alwaysHiddenOrigin;
        BrowseAppZone expected;
    };
    // The rows run in order of precedence: lists, pins, then geometry. The centre decides, with
    // some slack at the separator: x = 984 gives centre 995 and stays visible, x = 982 gives 993
    // and is hidden, so the switch lies between 5 and 7 left of S. The icon at x = 300 has its
    // centre at 311: left of an edge at 400 it is always hidden, and left of 400 + 20 = 420 when
    // only the origin can be believed.
    const std::vector<Row> rows = {
        {"a listed zone wins over the position",
         listedHidden,
         1000,
         {},
         {},
         {},
         BrowseAppZone::hidden},
        {"listed visible though far left", listedVisible, 1000, {}, {}, {}, BrowseAppZone::visible},
        {"pinned and unlisted", pinned, 1000, {}, {}, {}, BrowseAppZone::alwaysHidden},
        {"no position", icon("com.d", "D"), 1000, {}, {}, {}, BrowseAppZone::visible},
        {"centre S - 5",
         icon("com.d", "D", 1000 - 5 - 11),
         1000,
         {},
         {},
         {},
         BrowseAppZone::visible},
        {"centre S - 7",
         icon("com.d", "D", 1000 - 7 - 11),
         1000,
         {},
         {},
         {},
         BrowseAppZone::hidden},
        {"no separator at all", icon("com.d", "D", 10), {}, {}, {}, {}, BrowseAppZone::visible},
        {"the separator's origin when no right edge",
         icon("com.d", "D", 10),
         {},
         500,
         {},
         {},
         BrowseAppZone::hidden},
        {"left of a believed always-hidden edge",
         icon("com.d", "D", 300),
         1000,
         {},
         400,
         {},
         BrowseAppZone::alwaysHidden},
        {"right of it", icon("com.d", "D", 600), 1000, {}, 400, {}, BrowseAppZone::hidden},
        {"an edge 7 left of S is not believed, nor an origin",
         icon("com.d", "D", 300),
         1000,
         {},
         993,
         {},
         BrowseAppZone::hidden},
        {"an unbelieved edge falls back to origin + 20",
         icon("com.d", "D", 300),
         1000,
         {},
         1200,
         400,
         BrowseAppZone::alwaysHidden},
    };
    // Each row gets a fresh context holding the same lists and pin, so rows differ only in the
    // icon asked about and the four measurements.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        BrowsePanelZoneClassifier::AllTabContext context;
        context.classified.hidden = {listedHidden};
        context.classified.visible = {listedVisible};
        context.pinnedIds = {"com.c"};
        // The row's own icon joins the known icons but not the lists or the pins. For "com.d" that
        // leaves nothing except the geometry to decide the zone.
        context.allApps = {listedHidden, listedVisible, pinned, r.app};
        context.separatorRightEdgeX = r.separatorRightEdge;
        context.separatorOriginX = r.separatorOrigin;
        context.alwaysHiddenBoundaryX = r.alwaysHiddenEdge;
        context.alwaysHiddenOriginX = r.alwaysHiddenOrigin;
        EXPECT_EQ(BrowsePanelZoneClassifier::allTabZone(r.app, context), r.expected);
    }
}

// Tests the always-hidden edge on its own, apart from any icon. The measured edge comes first,
// origin + 20 stands in when the edge is missing or refused, and both have to pass the same
// distance check against the separator.
TEST(PanelRulesTest, AlwaysHiddenBoundaryBelievesOnlyAnEdgeWellLeftOfTheSeparator) {
    struct Row {
        const char* name;
        std::optional<double> separator, edge, origin, expected;
    };
    // The limit is strict: 992 is exactly 8 left of 1000 and is refused, 991 is 9 left and is
    // accepted. The fallback meets the same limit: 975 + 20 = 995 is only 5 left of S, so there is
    // no boundary, while 500 + 20 = 520 passes. Without a separator there is nothing to compare
    // with, and even a plausible edge of 400 yields none.
    const std::vector<Row> rows = {
        {"no separator", {}, 400, 300, {}},
        {"an edge 8 or more left of S", 1000, 992, {}, {}},
        {"an edge 9 left of S", 1000, 991, {}, 991},
        {"an edge right of S, origin + 20 instead", 1000, 1100, 500, 520},
        {"origin + 20 must be well left of S too", 1000, {}, 975, {}},
        {"a zero origin is no origin", 1000, {}, 0, {}},
        {"neither", 1000, {}, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both sides are optionals, so a row expecting no boundary fails if some number is
        // returned, zero included.
        EXPECT_EQ(BrowsePanelZoneClassifier::alwaysHiddenBoundary(r.separator, r.edge, r.origin),
                  r.expected);
    }
}

// The result is an optional pair whose second half is the zone the drag starts from. That zone
// feeds a move request, so a wrong guess here would ask for the wrong move.
TEST(PanelRulesTest, DraggedAppIsFoundInTheListsElseByTheModesZone) {
    SearchClassifiedApps classified;
    classified.hidden = {icon("com.a", "A", 10)};
    const std::vector<RunningApp> all = {icon("com.a", "A", 10), icon("com.b", "B", 20)};
    // "com.a" is in the hidden list while the panel shows the visible tab. The list wins over the
    // tab, so the zone is hidden.
    auto inList = BrowsePanelZoneClassifier::locateDraggedApp("com.a", classified, all,
                                                              BrowsePanelMode::visible);
    ASSERT_TRUE(inList);
    EXPECT_EQ(inList->second, BrowseAppZone::hidden);
    // "com.b" is in the full list but not in a classified one, so the tab it was dragged from
    // supplies the zone.
    auto byMode = BrowsePanelZoneClassifier::locateDraggedApp("com.b", classified, all,
                                                              BrowsePanelMode::alwaysHidden);
    ASSERT_TRUE(byMode);
    EXPECT_EQ(byMode->second, BrowseAppZone::alwaysHidden);
    // The All tab stands for no single zone, so the caller passes a function that works one out
    // for the icon. The lambda answers hidden, which the tab alone could not have supplied.
    auto onAll = BrowsePanelZoneClassifier::locateDraggedApp(
        "com.b", classified, all, BrowsePanelMode::all,
        [](const RunningApp&) { return BrowseAppZone::hidden; });
    ASSERT_TRUE(onAll);
    EXPECT_EQ(onAll->second, BrowseAppZone::hidden);
    // An identity that no list holds gives an empty result, not a default zone; callers have to
    // check before reading the pair.
    EXPECT_FALSE(BrowsePanelZoneClassifier::locateDraggedApp("com.gone", classified, all,
                                                             BrowsePanelMode::all));
}

// ---- Moves -------------------------------------------------------------------------------------

TEST(PanelRulesTest, ZoneMoveRequestTable) {
    using Z = BrowseAppZone;
    using R = MenuBarZoneMoveRequest;
    // The two expectations are the answers for the same pair of zones with the last argument true
    // and then false.
    struct Row {
        Z from, to;
        std::optional<R> withSeparator, withoutSeparator;
    };
    // All nine pairs of the three zones appear. Staying in a zone yields no request. When the flag
    // is false, the two moves into always hidden yield none either, while the two moves out of it
    // keep their requests, so an icon can still be brought back.
    const std::vector<Row> rows = {
        {Z::visible, Z::visible, {}, {}},
        {Z::visible, Z::hidden, R::visibleToHidden, R::visibleToHidden},
        {Z::visible, Z::alwaysHidden, R::visibleToAlwaysHidden, {}},
        {Z::hidden, Z::visible, R::hiddenToVisible, R::hiddenToVisible},
        {Z::hidden, Z::hidden, {}, {}},
        {Z::hidden, Z::alwaysHidden, R::hiddenToAlwaysHidden, {}},
        {Z::alwaysHidden, Z::visible, R::alwaysHiddenToVisible, R::alwaysHiddenToVisible},
        {Z::alwaysHidden, Z::hidden, R::alwaysHiddenToHidden, R::alwaysHiddenToHidden},
        {Z::alwaysHidden, Z::alwaysHidden, {}, {}},
    };
    for (const Row& r : rows) {
        // These rows have no name of their own, so the trace is put together from the two zones'
        // raw values.
        SCOPED_TRACE(std::string(rawValue(modeOf(r.from))) + " to " +
                     std::string(rawValue(modeOf(r.to))));
        EXPECT_EQ(BrowsePanelMoveContext::zoneMoveRequest(r.from, r.to, true), r.withSeparator);
        EXPECT_EQ(BrowsePanelMoveContext::zoneMoveRequest(r.from, r.to, false), r.withoutSeparator);
    }
}

// The side follows from comparing the two x positions: an icon coming from the left lands after
// its target, one coming from the right lands before it.
TEST(PanelRulesTest, ReorderRequestPlacesAfterATargetToTheRight) {
    struct Row {
        const char* name;
        std::optional<double> sourceX, targetX;
        bool after;
    };
    // The comparison is strict, so equal positions place before the target. A missing source x is
    // read as 0, and 0 < 200 gives "after".
    const std::vector<Row> rows = {
        {"source left of target", 100, 200, true},
        {"source right of target", 300, 200, false},
        {"same place", 200, 200, false},
        {"an unplaced source counts as 0", {}, 200, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Source and target are identified by different fields, an identifier for one and an index
        // for the other, so a request that mixed up the two sides would fail the checks below.
        RunningApp source = icon("com.s", "S", r.sourceX, 22, "S-extra");
        RunningApp target = icon("com.t", "T", r.targetX, 22, {}, 2);
        auto request = BrowsePanelMoveContext::reorderRequest(source, target);
        EXPECT_EQ(request.placeAfterTarget, r.after);
        EXPECT_EQ(request.sourceBundleID, "com.s");
        EXPECT_EQ(request.sourceMenuExtraID, "S-extra");
        EXPECT_EQ(request.targetStatusItemIndex, 2);
        EXPECT_EQ(request.physicalMoveOrigin, MenuBarPhysicalMoveOrigin::explicitUserAction);
    }
}

// Raw values are matched exactly when read back: a different capital, an empty string or a
// trailing space gives no mode instead of a near match.
TEST(PanelRulesTest, ModeRawValuesAreExact) {
    for (BrowsePanelMode mode : kBrowsePanelModes)
        EXPECT_EQ(browsePanelMode(rawValue(mode)), mode);
    EXPECT_EQ(browsePanelMode("alwaysHidden"), BrowsePanelMode::alwaysHidden);
    EXPECT_FALSE(browsePanelMode("AlwaysHidden"));
    EXPECT_FALSE(browsePanelMode(""));
    EXPECT_FALSE(browsePanelMode("hidden "));
    // The title shown on the tab is separate text with a space in it, so it cannot be used as a
    // raw value.
    EXPECT_EQ(tabTitle(BrowsePanelMode::alwaysHidden), "Always Hidden");
}

// ---- Grid sizing --------------------------------------------------------------------------------

TEST(PanelRulesTest, GridLayoutTable) {
    // The expected braces start with the column count and the tile's side; the last number is the
    // gap between tiles.
    struct Row {
        const char* name;
        int count;
        double width, height;
        SearchGridSizing expected;
    };
    // A tile's side is the width less the gaps, divided by the columns and rounded down: (400 - 3
    // * 8) / 4 = 94, and three rows need 3 * 94 + 2 * 8 = 298 of the 300 available. With a height
    // of 120, six columns of 60 would need 128, so seven of 50 are chosen, needing 108. A lone
    // icon stops at 112 instead of filling 400, and a tile does not shrink below 44 even when the
    // width is 30 or 0.
    const std::vector<Row> rows = {
        {"12 in 400 x 300", 12, 400, 300, {4, 94, 67, 8}},
        {"12 in 400 x 120", 12, 400, 120, {7, 50, 36, 8}},
        {"30 in 600 x 400", 30, 600, 400, {8, 68, 48, 8}},
        {"one in 400 x 300", 1, 400, 300, {1, 112, 72, 8}},
        {"no icons", 0, 400, 300, {1, 84, 52, 8}},
        {"a width below 44", 5, 30, 300, {1, 44, 31, 8}},
        {"no width", 5, 0, 300, {1, 44, 31, 8}},
        {"every candidate beyond saving", 100000, 100, 1, {1, 44, 26, 8}},
        // Two icons in 96 x 44: one column scrolls, two columns of 44 fit in one row.
        {"fitting beats scrolling", 2, 96, 44, {2, 44, 31, 8}},
        // Four icons in 200 x 200: 2 columns of 96 fit, as do 3 and 4 of smaller tiles.
        {"larger tiles win among fitting layouts", 4, 200, 200, {2, 96, 69, 8}},
        // Five icons in 190 x 120: two columns of 91 and three of 58 both score 57.2.
        {"a tie keeps the smaller count", 5, 190, 120, {2, 91, 65, 8}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(gridLayout(r.count, r.width, r.height), r.expected);
    }
}

// ---- The crowded lane
// -----------------------------------------------------------------------------

TEST(PanelRulesTest, CrowdedLaneTable) {
    // Makes n icons with distinct identities, "com.v0" upwards, so that none of them is merged
    // with another when the lane is counted.
    auto many = [](int n, std::optional<double> width) {
        std::vector<RunningApp> out;
        for (int i = 0; i < n; ++i)
            out.push_back(icon("com.v" + std::to_string(i), "V", 100.0 + 30 * i, width));
        return out;
    };
    // Shares its identity with the first icon of many(), so in the rows that use it the moved icon
    // adds nothing to the sum.
    const RunningApp moved = icon("com.v0", "V", 100, 22);
    // The lane runs from the separator to the boundary: 100 to 500 gives the 400 that the sums
    // below are measured against.
    struct Row {
        const char* name;
        std::vector<RunningApp> visible;
        RunningApp moved;
        double separator, boundary;
        bool crowded;
    };
    const RunningApp clock =
        icon("com.apple.controlcenter", "Clock", 1400, 60, "com.apple.menuextra.clock");
    // An icon takes its width, at least 18, plus 4. The lane is crowded when the sum reaches the
    // lane's width less 18, here 382, or 0.88 of that width, here 352. The clock shows both sides
    // of its rule: among the visible it is skipped and the sum stays 338, but as the moved icon it
    // adds 60 + 4, and 402 is crowded. A separator of 0 counts as none, and a lane with no width
    // is not crowded.
    const std::vector<Row> rows = {
        // 15 icons of 22 count 26 each: 390 >= 400 - 18.
        {"15 of width 22 in 400", many(15, 22), moved, 100, 500, true},
        // 13 of 22 + 1 of 25 = 13 * 26 + 29 = 367: below 382 and 0.9175 >= 0.88.
        {"by the ratio",
         [&] {
             auto v = many(13, 22);
             v.push_back(icon("com.w", "W", 900, 25));
             return v;
         }(),
         moved, 100, 500, true},
        // 13 of 22 + 1 of 5 (counted 18) = 338 + 22 = 360, 0.9 >= 0.88.
        {"a narrow icon counts 18",
         [&] {
             // The position plays no part in the sum: this icon sits at 900, beyond the boundary
             // at 500, and its 22 is still what lifts 338 over the limit.
             auto v = many(13, 22);
             v.push_back(icon("com.w", "W", 900, 5));
             return v;
         }(),
         moved, 100, 500, true},
        // 11 of 22 + one of 34 + one widthless: 286 + 38 + (26 + 4) = 354, 0.885: crowded. Had
        // the widthless icon counted 26 in all, 350 would be 0.875: not crowded.
        {"a widthless icon counts 26 + 4",
         [&] {
             auto v = many(11, 22);
             v.push_back(icon("com.w", "W", 900, 34));
             v.push_back(icon("com.x", "X"));
             return v;
         }(),
         moved, 100, 500, true},
        // 13 of 22 = 338, 0.845; one more would be 364, 0.91.
        {"the same identity counts once",
         [&] {
             auto v = many(13, 22);
             v.push_back(many(1, 22).front());
             return v;
         }(),
         moved, 100, 500, false},
        {"the clock is not counted among the visible",
         [&] {
             auto v = many(13, 22);
             v.push_back(clock);
             return v;
         }(),
         moved, 100, 500, false},
        {"but counts as the moved icon", many(13, 22), clock, 100, 500, true},
        {"a lane without width", many(15, 22), moved, 500, 500, false},
        {"no separator", many(15, 22), moved, 0, 500, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(visibleLaneCrowdingCount(r.visible, r.moved, r.separator, r.boundary), r.crowded);
    }
}

// An announcement arrives as loosely typed JSON. The bundle and both lane edges appear in the rows
// that are read; the identifier and the index may be absent and then stay empty.
TEST(PanelRulesTest, CrowdingAnnouncementsAreReadOnlyWithTheirKeys) {
    using Json = nlohmann::json;
    struct Row {
        const char* name;
        Json info;
        bool read;
        std::optional<std::string> extra;
        std::optional<std::int64_t> index;
    };
    // Whole and fractional numbers are both taken as edges, but the string "500" is not converted.
    // A missing or mistyped edge drops the whole event, so no lane is measured from half of its
    // ends.
    const std::vector<Row> rows = {
        {"all keys",
         {{"bundleID", "com.a"},
          {"menuExtraID", "x"},
          {"statusItemIndex", 2},
          {"separatorRightEdgeX", 100.5},
          {"visibleBoundaryX", 500}},
         true,
         "x",
         2},
        {"only the required ones",
         {{"bundleID", "com.a"}, {"separatorRightEdgeX", 100}, {"visibleBoundaryX", 500}},
         true,
         {},
         {}},
        {"no visible boundary",
         {{"bundleID", "com.a"}, {"separatorRightEdgeX", 100}},
         false,
         {},
         {}},
        {"a boundary of the wrong type",
         {{"bundleID", "com.a"}, {"separatorRightEdgeX", 100}, {"visibleBoundaryX", "500"}},
         false,
         {},
         {}},
        {"no user info", Json(), false, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        platform::Notification n;
        n.userInfo = r.info;
        auto event = BrowseVisibleLaneCrowdingEvent::fromNotification(n);
        // ASSERT leaves the test function at once, which keeps the reads below from touching an
        // empty optional if the two disagree.
        ASSERT_EQ(event.has_value(), r.read);
        if (!event)
            continue;
        EXPECT_EQ(event->bundleID, "com.a");
        EXPECT_EQ(event->menuExtraID, r.extra);
        EXPECT_EQ(event->statusItemIndex, r.index);
    }
}

TEST(PanelRulesTest, CrowdedHintIsOfferedOncePerVersionAndBuild) {
    test::TestDesktop desktop;
    using platform::appkit::Bundle;
    // The three bundles share identifier and path and differ only in their version entries, so
    // nothing else can explain a different key.
    const Bundle released("com.tovelin.app", "/Applications/Tovelin.app",
                          {{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "300"}});
    const Bundle rebuilt("com.tovelin.app", "/Applications/Tovelin.app",
                         {{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "301"}});
    const Bundle bare("com.tovelin.app", "/Applications/Tovelin.app", nlohmann::json::object());
    EXPECT_EQ(crowdedHintVersionKey(released), "2.1-300");
    EXPECT_EQ(crowdedHintVersionKey(bare), "unknown-0");

    auto defaults = platform::UserDefaults::standard();
    // Asking comes before storing: nothing has been recorded under the key yet, so the hint is
    // offered. The test then writes the key itself, and the same bundle is refused from there on.
    EXPECT_TRUE(shouldOfferCrowdedHint(defaults, released));
    ASSERT_TRUE(defaults.set(kCrowdedVisibleHintVersionKey, std::string("2.1-300")));
    EXPECT_FALSE(shouldOfferCrowdedHint(defaults, released));
    EXPECT_TRUE(shouldOfferCrowdedHint(defaults, rebuilt));  // an update changed the build
}

// ---- Duplicates
// ------------------------------------------------------------------------------------

TEST(PanelRulesTest, DuplicateMarkersTable) {
    // The expected map goes from an icon's identity to its number and the size of its group, so
    // {1, 2} reads "1 of 2".
    struct Row {
        const char* name;
        std::vector<RunningApp> apps;
        BrowseDuplicateMarkers expected;
    };
    // Icons are grouped by application and normalised name together: two called "Sync" from
    // different bundles get no marker. Numbers follow the position and not the index: the icon at
    // 400 has index 1 and becomes 1 of 2, the one at 900 has index 0 and becomes 2 of 2. Only the
    // icons passed in are counted, so a group that a filter has cut down to one loses its markers.
    const std::vector<Row> rows = {
        {"one icon per application",
         {icon("com.a", "Sync", 10, 22, {}, 0), icon("com.b", "Sync", 40, 22, {}, 0)},
         {}},
        {"trimmed and lower-cased names, numbered left to right",
         {icon("com.a", "Sync", 900, 22, {}, 0), icon("com.a", " sync ", 400, 22, {}, 1)},
         {{"com.a::statusItem:1", {1, 2}}, {"com.a::statusItem:0", {2, 2}}}},
        {"unplaced icons last, by identity",
         {icon("com.a", "S", {}, 22, {}, 9), icon("com.a", "S", {}, 22, {}, 3),
          icon("com.a", "S", 50, 22, {}, 5)},
         {{"com.a::statusItem:5", {1, 3}},
          {"com.a::statusItem:3", {2, 3}},
          {"com.a::statusItem:9", {3, 3}}}},
        {"empty names are alike",
         {icon("com.a", "", 10, 22, {}, 0), icon("com.a", "  ", 20, 22, {}, 1)},
         {{"com.a::statusItem:0", {1, 2}}, {"com.a::statusItem:1", {2, 2}}}},
        {"a filter left one of two", {icon("com.a", "Sync", 10, 22, {}, 0)}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(groupDuplicateIdentities(r.apps), r.expected);
    }
    // The suffix is added only when there is a marker; without one the name comes back unchanged.
    EXPECT_EQ(duplicateDisplayName("Sync", BrowseDuplicateMarker{1, 2}), "Sync 1 of 2");
    EXPECT_EQ(duplicateDisplayName("Sync", std::nullopt), "Sync");
}

// ---- Keys ---------------------------------------------------------------------------------------

TEST(PanelRulesTest, KeyTables) {
    // What a key press did, recorded through the context's callbacks. An empty activated or focus
    // means that callback was not called. An empty selection is ambiguous, since it may also have
    // been set to none, which is why the loop keeps a separate flag.
    struct Outcome {
        KeyPressResult result;
        std::optional<int> selection;
        std::optional<std::string> activated;
        std::optional<bool> focus;  // what the search field's focus was set to
        bool searchShown = false;
    };
    struct Row {
        const char* name;
        bool fieldFocused;
        int count;
        std::optional<int> selected;
        KeyPress press;
        Outcome expected;
    };
    // The key and the characters are set separately because they can differ: the accented press
    // below has the key "e" but types two UTF-8 bytes.
    auto press = [](KeyEquivalent key, std::string characters = {}) {
        KeyPress p;
        p.key = std::move(key);
        p.characters = std::move(characters);
        return p;
    };
    const KeyPress down = press(KeyEquivalent::downArrow()), up = press(KeyEquivalent::upArrow()),
                   left = press(KeyEquivalent::leftArrow()),
                   right = press(KeyEquivalent::rightArrow()),
                   enter = press(KeyEquivalent::returnKey(), "\r"),
                   letter = press(KeyEquivalent::character("w"), "w"),
                   digit = press(KeyEquivalent::character("7"), "7"),
                   dash = press(KeyEquivalent::character("-"), "-"),
                   accented = press(KeyEquivalent::character("e"), "\xc3\xa9");
    using R = KeyPressResult;
    // Shortens the rows that change one or two things; whatever is left out is expected not to
    // happen.
    auto out = [](R result, std::optional<int> selection = {},
                  std::optional<std::string> activated = {}, std::optional<bool> focus = {},
                  bool searchShown = false) {
        return Outcome{result, selection, std::move(activated), focus, searchShown};
    };
    const std::optional<int> none;
    // From the field, down enters the grid at the first icon and up at the last, and both give up
    // the field's focus; Return opens the first icon. In the grid each arrow moves by one in list
    // order and stops at the ends: from index 2 of five, down gives 3, and from 4 it stays at 4. A
    // letter or digit shows the search yet is still reported as ignored.
    const std::vector<Row> rows = {
        // The search field has the focus.
        {"field: down", true, 3, none, down, {R::handled, 0, {}, false}},
        {"field: up", true, 3, none, up, {R::handled, 2, {}, false}},
        {"field: down, no icons", true, 0, 1, down, {R::handled, none, {}, false}},
        {"field: Return", true, 3, none, enter, out(R::handled, {}, "i0")},
        {"field: Return, no icons", true, 0, none, enter, out(R::ignored)},
        {"field: left goes to the field", true, 3, 1, left, out(R::ignored)},
        {"field: a letter goes to the field", true, 3, none, letter, out(R::ignored)},
        // The grid has the focus.
        {"grid: every arrow clears an empty list", false, 0, 2, left, out(R::handled, none)},
        {"grid: Return on an empty list", false, 0, none, enter, out(R::ignored)},
        {"grid: down from the third of five", false, 5, 2, down, out(R::handled, 3)},
        {"grid: down from the fifth stays", false, 5, 4, down, out(R::handled, 4)},
        {"grid: up from the first stays", false, 5, 0, up, out(R::handled, 0)},
        {"grid: left with nothing selected", false, 5, none, left, out(R::handled, 4)},
        {"grid: right with nothing selected", false, 5, none, right, out(R::handled, 0)},
        {"grid: Return on the selection", false, 5, 3, enter, out(R::handled, none, "i3")},
        {"grid: Return, selection past the end", false, 2, 4, enter, out(R::handled, {}, "i0")},
        {"grid: Return, nothing selected", false, 2, none, enter, out(R::handled, {}, "i0")},
        {"grid: a letter opens the search", false, 2, none, letter,
         out(R::ignored, {}, {}, {}, true)},
        {"grid: a digit opens the search", false, 2, none, digit,
         out(R::ignored, {}, {}, {}, true)},
        {"grid: an accented letter too", false, 2, none, accented,
         out(R::ignored, {}, {}, {}, true)},
        {"grid: punctuation does nothing", false, 2, none, dash, out(R::ignored)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<RunningApp> apps;
        // The bundle names "i0", "i1" and so on carry the index, so an activated name tells which
        // position was opened.
        for (int i = 0; i < r.count; ++i)
            apps.push_back(icon("i" + std::to_string(i), "I", 10.0 * i));
        Outcome got = out(R::ignored);
        bool selectionSet = false;
        BrowsePanelKeyboardNavigationContext context;
        context.isSearchFieldFocused = r.fieldFocused;
        context.setSearchFieldFocused = [&](bool f) { got.focus = f; };
        context.selectedAppIndex = r.selected;
        // The setter writes to the record only. The context keeps the selection it was given, so
        // handle() works from the row's starting state throughout.
        context.setSelectedAppIndex = [&](std::optional<int> i) {
            got.selection = i;
            selectionSet = true;
        };
        context.filteredApps = apps;
        context.activate = [&](const RunningApp& a) { got.activated = a.bundleId; };
        context.showSearchAndFocus = [&] { got.searchShown = true; };
        got.result = context.handle(r.press);
        EXPECT_EQ(got.result, r.expected.result);
        // Comparing selections cannot tell "set to none" from "not set". For a handled key that
        // opens nothing, the flag proves that the setter ran, for example when an arrow clears the
        // selection of an empty list.
        if (r.expected.result == R::handled && !r.expected.activated) {
            EXPECT_TRUE(selectionSet);
        }
        EXPECT_EQ(got.selection, r.expected.selection);
        EXPECT_EQ(got.activated, r.expected.activated);
        EXPECT_EQ(got.focus, r.expected.focus);
        EXPECT_EQ(got.searchShown, r.expected.searchShown);
    }
}

// ---- Drag-end monitors --------------------------------------------------------------------------

TEST(PanelRulesTest, DragEndsOnMouseUpOrEscapeAndTheEventGoesOn) {
    test::TestDesktop desktop;
    using platform::appkit::Event;
    using platform::appkit::EventType;
    struct Row {
        const char* name;
        Event event;
        bool ends;
    };
    const std::vector<Row> rows = {
        {"mouse-up", Event::mouse(EventType::leftMouseUp, {5, 5}), true},
        {"right mouse-up", Event::mouse(EventType::rightMouseUp, {5, 5}), true},
        {"Escape", Event::key(EventType::keyDown, 53, "\x1b"), true},
        {"another key", Event::key(EventType::keyDown, 12, "q"), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int ended = 0;
        Event out = BrowsePanelModeStripDragMonitor::handleLocalEvent(r.event, [&] { ++ended; });
        EXPECT_EQ(out.type, r.event.type);
        EXPECT_EQ(out.keyCode, r.event.keyCode);
        EXPECT_EQ(ended, 0);  // on the next turn of the loop, not inside the monitor
        // Runs the queued work. Then an ending event has called back exactly once, and the
        // ordinary key not at all.
        desktop.runUntilIdle();
        EXPECT_EQ(ended, r.ends ? 1 : 0);
    }
}

// ---- Group members
// --------------------------------------------------------------------------------

TEST(PanelRulesTest, GroupMembersAreTheSameKeyADropAddsAndTheFilterMatches) {
    struct Row {
        const char* name;
        RunningApp app;
        std::string member;
    };
    // Three differently identified icons of "com.a" share one key, the bundle, so one drop takes
    // in all the icons of that application. The clock and the battery come from one bundle but are
    // told apart by their identifiers.
    const std::vector<Row> rows = {
        {"an owner's status item", icon("com.a", "A", 10, 22, {}, 2), "com.a"},
        {"an owner's item with an identifier", icon("com.a", "A", 10, 22, "A-item"), "com.a"},
        {"a plain owner", icon("com.a", "A", 10), "com.a"},
        {"the clock", icon("com.apple.controlcenter", "Clock", 10, 22, "com.apple.menuextra.clock"),
         "com.apple.menuextra.clock"},
        {"the battery",
         icon("com.apple.controlcenter", "Battery", 10, 22, "com.apple.menuextra.battery"),
         "com.apple.menuextra.battery"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The key has to come out the same from the identity string and from the icon itself;
        // otherwise a member stored through one form would not be found through the other.
        EXPECT_EQ(BrowsePanelGroupEditor::memberOf(r.app.uniqueId()), r.member);
        EXPECT_EQ(BrowsePanelGroupEditor::memberOf(r.app), r.member);
        EXPECT_TRUE(BrowsePanelGroupEditor::isMember(r.app, {"other", r.member}));
        EXPECT_FALSE(BrowsePanelGroupEditor::isMember(r.app, {"other"}));
    }
    // A member names the owner of every item it has, but the battery's key is not the clock's.
    const RunningApp battery =
        icon("com.apple.controlcenter", "Battery", 10, 22, "com.apple.menuextra.battery");
    EXPECT_FALSE(BrowsePanelGroupEditor::isMember(battery, {"com.apple.menuextra.clock"}));
    // The bundle is accepted as a member too, although memberOf gives the battery a narrower key.
    // isMember therefore tests more than equality with memberOf.
    EXPECT_TRUE(BrowsePanelGroupEditor::isMember(battery, {"com.apple.controlcenter"}));
}

// ---- The second menu bar's search -----------------------------------------------------------

TEST(PanelRulesTest, TheSecondMenuBarsRowsKeepTheIconsWhoseNameHoldsTheText) {
    // The bundle of the third icon also contains "wi", and two bundles contain "com.example", so
    // the rows can show which field the search reads.
    const std::vector<RunningApp> row = {icon("com.apple.controlcenter", "Wi-Fi"),
                                         icon("com.example.battery", "Battery"),
                                         icon("com.example.wiki", "wiki notes")};
    struct Row {
        std::string text;
        std::vector<std::string> names;
    };
    const std::vector<Row> rows = {
        {"", {"Wi-Fi", "Battery", "wiki notes"}},  // the whole list
        {"wi", {"Wi-Fi", "wiki notes"}},           // in their order
        {"WI", {"Wi-Fi", "wiki notes"}},           // whatever the case
        {"com.example", {}},                       // the name only, never the bundle
        {"zz", {}},                                // a row left empty is handed on empty
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        std::vector<std::string> names;
        // The names are collected in the order returned, so the comparison checks the order of the
        // icons as well as the choice.
        for (const RunningApp& app : BrowseSecondMenuBarPanelView::filtered(row, r.text))
            names.push_back(app.name);
        EXPECT_EQ(names, r.names);
    }
}

}  // namespace
}  // namespace tovelin
