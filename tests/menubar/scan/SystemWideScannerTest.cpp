// The system-wide hit-test scan: sampling, runs of hits, and the positions made from them.
#include <gtest/gtest.h>

#include "ScanTestSupport.h"
#include "menubar/scan/AccessibilitySystemWideMenuBarScanner.h"
#include "platform/ax/Attributes.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/runtime/Clock.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;
using Scanner = AccessibilitySystemWideMenuBarScanner;
using Hit = Scanner::SystemWideHitSample;
using Segment = Scanner::SystemWideMenuBarSegment;

Hit hit(double x, std::string bundle = "com.vendor.a", std::optional<std::string> title = "A",
        double lineY = 15) {
    Hit h;
    h.pid = bundle == "com.vendor.a" ? 10 : 11;
    h.bundleID = bundle;
    h.appName = "App";
    h.lineY = lineY;
    h.x = x;
    h.role = "AXMenuBarItem";
    h.subrole = "AXMenuExtra";
    h.rawTitle = std::move(title);
    return h;
}

// Each expected pair holds the x of the first and last hit of a run, without any width. Hits may
// arrive unsorted: 112, 100, 106 still give one run from 100 to 112. At step 6 a distance of 6
// joins and one of 12 splits. A step of 0.5 is treated as 1, so 100 and 101 join while 103, two
// away, starts a new run.
TEST(SystemWideMergeTest, AdjoiningHitsOfOneItemFormRuns) {
    struct Row {
        const char* name;
        std::vector<Hit> hits;
        double step;
        std::vector<std::pair<double, double>> runs;
    };
    // These two hits lie one step apart and share owner and line, so only their titles can keep
    // them from joining.
    Hit absentTitle = hit(106, "com.vendor.a", std::nullopt);
    Hit emptyTitle = hit(112, "com.vendor.a", "");
    const Row rows[] = {
        {"three hits one step apart", {hit(112), hit(100), hit(106)}, 6, {{100, 112}}},
        {"a miss between", {hit(100), hit(112)}, 6, {{100, 100}, {112, 112}}},
        {"another title", {hit(100), hit(106, "com.vendor.a", "B")}, 6, {{100, 100}, {106, 106}}},
        {"absent and empty titles differ", {absentTitle, emptyTitle}, 6, {{106, 106}, {112, 112}}},
        {"another line",
         {hit(100), hit(106, "com.vendor.a", "A", 40)},
         6,
         {{100, 100}, {106, 106}}},
        {"a step below 1 tolerates 1",
         {hit(100), hit(101), hit(103)},
         0.5,
         {{100, 101}, {103, 103}}},
        {"no hits", {}, 6, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<double, double>> got;
        for (const Segment& s : Scanner::mergeSegments(row.hits, row.step))
            got.emplace_back(s.startX, s.endX);
        EXPECT_EQ(got, row.runs);
    }
}

// A segment's width is the distance between its first and last hit plus one step, with the step
// taken as at least 1: 112 - 100 + 6 = 18 for three hits, 0 + 8 = 8 for one hit. The added step
// stands for the column that the last hit covers.
TEST(SystemWideMergeTest, SegmentsBecomePositions) {
    test::TestDesktop desktop(test::ScenarioBuilder().screen(Rect{0, 0, 1512, 982}),
                              {.inMemoryPreferences = true});
    // Takes the fields the rows vary and fixes the rest, so differing results come from
    // identifier, title, line, owner or extent.
    const auto segment = [](std::string bundle, double start, double end,
                            std::optional<std::string> identifier, std::optional<std::string> title,
                            double lineY = 15) {
        Segment s;
        s.pid = 99999;  // no running process: the value is built from the segment alone
        s.bundleID = std::move(bundle);
        s.appName = "Owner";
        s.lineY = lineY;
        s.startX = start;
        s.endX = end;
        s.rawIdentifier = std::move(identifier);
        s.rawTitle = std::move(title);
        return s;
    };
    struct Row {
        const char* name;
        std::vector<Segment> segments;
        double step;
        std::vector<test::Seen> positions;
    };
    // Identity is taken from the identifier first, then from the label, where "Sync Now" turns
    // into "sync-now" behind the owner's bundle identifier. With neither, a lone segment can still
    // stand for its owner, but two would share the bare identity and both are dropped. Lines are
    // in AppKit terms, where y grows upwards, so -200 is lower than 15 and the segment at x 100
    // wins over the one at 40.
    const Row rows[] = {
        {"a run of three hits",
         {segment("com.vendor.a", 100, 112, "a.item", "A")},
         6,
         {{"com.vendor.a::axid:a.item", 100, 18}}},
        {"one hit is one step wide",
         {segment("com.vendor.a", 100, 100, "a.item", "A")},
         8,
         {{"com.vendor.a::axid:a.item", 100, 8}}},
        {"a step below 1 gives width 1",
         {segment("com.vendor.a", 100, 100, "a.item", "A")},
         0.5,
         {{"com.vendor.a::axid:a.item", 100, 1}}},
        {"a label names an item without identifier",
         {segment("com.vendor.a", 100, 106, std::nullopt, "Sync Now")},
         6,
         {{"com.vendor.a::axid:com.vendor.a.menuextra.sync-now", 100, 12}}},
        {"a lone nameless segment keeps the bare identity",
         {segment("com.vendor.a", 100, 106, std::nullopt, std::nullopt)},
         6,
         {{"com.vendor.a", 100, 12}}},
        {"two nameless segments give nothing",
         {segment("com.vendor.a", 100, 106, std::nullopt, std::nullopt),
          segment("com.vendor.a", 200, 206, std::nullopt, std::nullopt)},
         6,
         {}},
        {"one identity on two lines: the lower one wins",
         {segment("com.vendor.a", 100, 106, "a.item", "A", -200),
          segment("com.vendor.a", 40, 46, "a.item", "A", 15)},
         6,
         {{"com.vendor.a::axid:a.item", 100, 12}}},
        {"ordered by x",
         {segment("com.vendor.a", 300, 306, "a.item", "A"),
          segment("com.vendor.b", 100, 106, "b.item", "B")},
         6,
         {{"com.vendor.b::axid:b.item", 100, 12}, {"com.vendor.a::axid:a.item", 300, 12}}},
        {"an Apple extra recognised by its identifier",
         {segment("com.apple.controlcenter", 500, 530, "com.apple.menuextra.battery", "")},
         6,
         {{"com.apple.menuextra.battery", 500, 36}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Vectors are compared element by element, so the order by x is checked along with the
        // contents.
        EXPECT_EQ(test::seen(Scanner::makeItemPositions(row.segments, row.step)), row.positions);
    }

    // Naming without a process: an Apple extra after its display name, another owner's item
    // after its label; the category follows the owner.
    auto apple = Scanner::makeItemPositions(
        {segment("com.apple.controlcenter", 500, 530, "com.apple.menuextra.zzunknown", "")}, 6);
    // Stops the test before the indexing below if no position was made.
    ASSERT_EQ(apple.size(), 1u);
    EXPECT_EQ(apple[0].app.name, "Owner");
    // The owner decides the category: the same path gives system for Apple's Control Center and
    // other for the vendor below.
    EXPECT_EQ(apple[0].app.category, AppCategory::system);
    EXPECT_TRUE(apple[0].app.icon);
    auto other = Scanner::makeItemPositions({segment("com.vendor.a", 10, 16, "a.item", "Sync")}, 6);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].app.name, "Sync");
    EXPECT_EQ(other[0].app.category, AppCategory::other);
    // No process can be asked for its policy here, so accessory is what a position built from the
    // segment alone receives.
    EXPECT_EQ(other[0].app.policy, RunningApp::Policy::accessory);
    EXPECT_FALSE(other[0].app.statusItemIndex);
}

// One plain screen with two vendor items, 26 and 30 points wide. A test asks for the probe's item
// and uses the other as a neighbour that must not appear in the result; the world counts the
// messages a scan sends.
class SystemWideScanTest : public ::testing::Test {
  protected:
    SystemWideScanTest()
        : desktop(test::ScenarioBuilder()
                      .screen(Rect{0, 0, 1512, 982})
                      .systemItems()
                      .app("com.vendor.probe", "Probe")
                      .item("probe.main", 26)
                      .app("com.vendor.other", "Other")
                      .item("other.main", 30),
                  {.inMemoryPreferences = true}),
          world(AccessibilityWorld::of(desktop.desktopPointer())) {}

    // Must be declared before the world, since members are initialised in this order and the world
    // is obtained from the desktop.
    test::TestDesktop desktop;
    std::shared_ptr<AccessibilityWorld> world;
};

TEST_F(SystemWideScanTest, SamplesOnlyWhenOwnersAreWantedAndKeepsTheirItems) {
    // With no owners wanted the scan returns before its first hit test, which the zero count
    // confirms.
    EXPECT_TRUE(Scanner::scanMenuBarItems({}, 6, 15).empty());
    EXPECT_EQ(world->messageCount(AxMessage::hitTest), 0u);

    const Pid probe = desktop.pid("com.vendor.probe");
    // At one column every 6 points, 1512 / 6 = 252 hit tests cross the screen. The neighbour's
    // item is hit on the way too, but it is left out because its process was not asked for.
    const auto result = Scanner::scanMenuBarItems({probe}, 6, 15);
    // One hit test per column of the 1512-point screen.
    EXPECT_EQ(world->messageCount(AxMessage::hitTest), 252u);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].app.uniqueId(), "com.vendor.probe::axid:probe.main");
    EXPECT_EQ(result[0].app.name, "Probe");
    const Rect frame = desktop.info(desktop.item("probe.main")).frame;
    EXPECT_GE(result[0].x, frame.minX());
    // The last hit lies inside the frame and the width adds one step to it, so the right edge can
    // pass the frame by up to 6 points.
    EXPECT_LE(result[0].x + result[0].width, frame.maxX() + 6);
}

TEST_F(SystemWideScanTest, CancellationBetweenHitTestsGivesNothing) {
    // Each message now costs 1 ms of virtual time. A full pass of 252 hit tests needs at least
    // 0.252 s, so cancelling after 0.1 s falls in the middle of the sampling.
    world->setLatency(0, seconds(0.001));
    for (const auto& p : desktop.desktop().runningApplications())
        world->setLatency(p.pid, seconds(0.001));
    const Pid probe = desktop.pid("com.vendor.probe");
    auto task = background([probe] { return Scanner::scanMenuBarItems({probe}, 6, 15); });
    desktop.runFor(0.1);
    task.cancel();
    // Hits gathered before the cancellation are not returned as a partial result. The helper also
    // gives an empty list for a task that ended without a value, so the count below is what shows
    // that sampling stopped early.
    EXPECT_TRUE(test::finish(desktop, task).empty());
    EXPECT_LT(world->messageCount(AxMessage::hitTest), 252u);
}

TEST_F(SystemWideScanTest, SkipsColumnsOverWindowsOfAnUnansweringProcess) {
    const Pid probe = desktop.pid("com.vendor.probe");
    // Item frames are in AppKit coordinates, while the scan takes the rectangles to skip in event
    // coordinates, so the frame is converted first.
    const Rect other =
        desktop.desktop().toEventRect(desktop.info(desktop.item("other.main")).frame);
    // Every process still answers in this test; the rectangle alone makes the scan pass over those
    // columns, and the wanted item outside it is found as before.
    const auto result = Scanner::scanMenuBarItems({probe}, 6, 15, {other});
    EXPECT_EQ(result.size(), 1u);
    EXPECT_EQ(world->messageCount(AxMessage::hitTest), 252u - 5u);  // 30 points: 5 columns
}

// A process that stops answering answers for all of the line it covers: the frontmost
// application's menu bar fills every gap between the status items, an owner's item its own
// columns. The first hit test that waits out the time-out ends the sampling and what was found
// left of it stands; each further column would cost the scan's caller another time-out (a hung
// frontmost application once held the main thread for half an hour).
TEST(SystemWideHungProcessTest, OneTimeOutEndsTheSamplingAndKeepsWhatWasFound) {
    // The second string is the bundle identifier of the process that is silenced; the list holds
    // the identities still expected from the scan.
    struct Row {
        const char* name;
        const char* hung;
        std::vector<std::string> found;
    };
    // Columns are sampled from left to right. In the first row the time-out comes at the first
    // column, before anything can be found; in the second the probe's item has already been passed
    // when the other owner's is reached.
    const std::vector<Row> rows = {
        {"the frontmost application, whose Apple menu is the first column", "com.vendor.menus", {}},
        {"the owner of an item right of the wanted one",
         "com.vendor.other",
         {"com.vendor.probe::axid:probe.main"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Other is declared before Probe so that its item stands further right. The second row
        // depends on this order, which the assertion below checks.
        test::TestDesktop desktop(test::ScenarioBuilder()
                                      .screen(Rect{0, 0, 1512, 982})
                                      .systemItems()
                                      .app("com.vendor.other", "Other")
                                      .item("other.main", 30)
                                      .app("com.vendor.probe", "Probe")
                                      .item("probe.main", 26)
                                      .app("com.vendor.menus", "Menus")
                                      .menus({"File", "Edit"})
                                      .front(),
                                  {.inMemoryPreferences = true});
        auto world = AccessibilityWorld::of(desktop.desktopPointer());
        const Pid probe = desktop.pid("com.vendor.probe");
        ASSERT_LT(desktop.info(desktop.item("probe.main")).frame.maxX(),
                  desktop.info(desktop.item("other.main")).frame.minX());
        world->setResponding(desktop.pid(row.hung), false);

        const Instant start = now();
        const auto result = Scanner::scanMenuBarItems({probe}, 6, 15);
        const double took = std::chrono::duration<double>(now() - start).count();

        std::vector<std::string> found;
        for (const auto& position : result)
            found.push_back(position.app.uniqueId());
        EXPECT_EQ(found, row.found);
        // The lower bound shows that a time-out was really waited for, with 1 ms allowed for
        // rounding. The upper bound shows that there was no second one.
        EXPECT_GE(took, ax::kDefaultMessagingTimeout - 0.001);
        EXPECT_LT(took, 2 * ax::kDefaultMessagingTimeout);
        // A full pass would be 252 columns, so fewer means the sampling ended at the time-out
        // instead of going on to the right edge.
        EXPECT_LT(world->messageCount(AxMessage::hitTest), 252u);
    }
}

// One item seen on two screens stacked one above the other: the status items stand on a screen
// below the primary, and a window of their owner on the primary's menu-bar line answers as the
// same item. Of the two samples the one on the lower screen is kept, as the lines compare in the
// screens' own (AppKit) terms.
TEST(SystemWideStackedScreensTest, TheLowerScreensSampleOfOneItemIsKept) {
    // The second screen reaches from y -1080 up to 0, directly under the primary. The window's top
    // edge is at 958 + 24 = 982, the top of the primary, which places it on that screen's menu-bar
    // line.
    Scenario s = test::ScenarioBuilder()
                     .screen(Rect{0, 0, 1512, 982})
                     .screen(Rect{0, -1080, 1920, 1080})
                     .systemItems()
                     .app("com.vendor.probe", "Probe")
                     .item("probe.main", 26)
                     .window(Rect{300, 958, 26, 24}, 30, "Echo")
                     .build();
    // Moves the status items to the second screen, so the real item and the window are met on
    // different lines.
    s.menuBarScreen = 2;
    test::TestDesktop desktop(std::move(s), {.inMemoryPreferences = true});
    auto world = AccessibilityWorld::of(desktop.desktopPointer());
    const Pid probe = desktop.pid("com.vendor.probe");
    // The owner's menu-bar element is given the role, subrole and identifier of the real status
    // item. A hit that resolves to it then yields the same identity, which is what makes the two
    // samples compete.
    const ax::Element echo(ax::Element::Kind::menuBar, probe);
    world->setAttribute(echo, "AXRole", ax::Value(std::string("AXMenuBarItem")));
    world->setAttribute(echo, "AXSubrole", ax::Value(std::string("AXMenuExtra")));
    world->setAttribute(echo, "AXIdentifier", ax::Value(std::string("probe.main")));

    const Rect item = desktop.info(desktop.item("probe.main")).frame;
    // Guards the layout the test relies on: were the item on the primary, the two samples would
    // not lie on different screens.
    ASSERT_LE(item.maxY(), 0);  // on the lower screen's bar
    const auto result = Scanner::scanMenuBarItems({probe}, 6, 15);
    // One position for two samples: the same identity must not be listed twice.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].app.uniqueId(), "com.vendor.probe::axid:probe.main");
    EXPECT_GE(result[0].x, item.minX());
    // The first column inside the item is less than one step from its left edge. As both samples
    // carry the same identity, x is what tells that the lower screen's was kept.
    EXPECT_LT(result[0].x, item.minX() + 6);
}

}  // namespace
}  // namespace tovelin
