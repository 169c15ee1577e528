// The item scan on a desktop where each kind of evidence is needed: Accessibility children merged
// by identity, a top-bar host's own bar, icons that exist only as windows, icons only a hit test
// finds, and the two system hosts expanded in every scan.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ScanTestSupport.h"
#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Registry.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;
using test::finish;
using test::Seen;
using Positions = std::vector<MenuBarItemPosition>;

class ItemScanTest : public ::testing::Test {
  protected:
    explicit ItemScanTest(Scenario scenario = test::everyKindOfOwner())
        : desktop(std::move(scenario), {.inMemoryPreferences = true}),
          world(AccessibilityWorld::of(desktop.desktopPointer())),
          service(AccessibilityService::make()) {}

    Positions full() {
        auto svc = service;
        return finish(desktop, spawn([svc]() -> Async<Positions> {
                          Positions p = co_await svc->listMenuBarItemsWithPositions();
                          co_return p;
                      }));
    }
    Positions known(std::vector<RunningApp> owners) {
        auto svc = service;
        return finish(desktop, spawn([svc, owners]() -> Async<Positions> {
                          Positions p = co_await svc->listKnownMenuBarItemsWithPositions(owners);
                          co_return p;
                      }));
    }
    Positions scoped(std::vector<RunningApp> owners) {
        auto svc = service;
        return finish(desktop, spawn([svc, owners]() -> Async<Positions> {
                          Positions p = co_await svc->scopedMenuBarItemsWithPositions(owners);
                          co_return p;
                      }));
    }
    /// An owner entry as the caches keep one.
    RunningApp owner(const std::string& bundle) {
        RunningApp app;
        app.bundleId = bundle;
        app.name = bundle;
        return app;
    }
    /// The desktop's frame of an item (AppKit x equals event x).
    Seen frameOf(const std::string& identity, ItemId id) {
        Rect f = desktop.info(id).frame;
        return {identity, f.minX(), f.width()};
    }
    /// The owner's items in creation order (the order of its Accessibility children).
    std::vector<ItemId> itemsOf(const std::string& bundle) {
        auto items = desktop.desktop().statusItems(desktop.pid(bundle));
        std::sort(items.begin(), items.end(),
                  [](const auto& a, const auto& b) { return a.creationOrder < b.creationOrder; });
        std::vector<ItemId> ids;
        for (const auto& i : items)
            ids.push_back(i.id);
        return ids;
    }

    test::CapturedLogs logs;
    test::TestDesktop desktop;
    std::shared_ptr<AccessibilityWorld> world;
    std::shared_ptr<AccessibilityService> service;
};

TEST_F(ItemScanTest, FullScanTakesEveryStageInItsPlace) {
    const Positions result = full();
    ASSERT_FALSE(result.empty());
    EXPECT_TRUE(std::is_sorted(result.begin(), result.end(),
                               [](const auto& a, const auto& b) { return a.x < b.x; }));

    // Accessibility children: identifiers where they are unique, child positions where not.
    const auto alpha = itemsOf("com.vendor.alpha");
    const auto twin = itemsOf("com.vendor.twin");
    const auto legacy = itemsOf("com.vendor.legacy");
    const auto qq = itemsOf("com.apple.qqtool");
    const std::vector<Seen> exact = {
        frameOf("com.vendor.alpha::axid:alpha.left", alpha[0]),
        frameOf("com.vendor.alpha::axid:alpha.right", alpha[1]),
        frameOf("com.vendor.twin::statusItem:0", twin[0]),
        frameOf("com.vendor.twin::statusItem:1", twin[1]),
        // The window list stands in for an icon without an element.
        frameOf("com.vendor.legacy", legacy[0]),
        // The system hosts' extras come from their expansion, never as whole applications.
        frameOf("com.apple.menuextra.clock", desktop.item("com.apple.menuextra.clock")),
        frameOf("com.apple.menuextra.controlcenter",
                desktop.item("com.apple.menuextra.controlcenter")),
        frameOf("com.apple.menuextra.spotlight", desktop.item("com.apple.menuextra.spotlight")),
    };
    for (const Seen& want : exact) {
        SCOPED_TRACE(want.identity);
        const MenuBarItemPosition* got = test::find(result, want.identity);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ((Seen{got->app.uniqueId(), got->x, got->width}), want);
        EXPECT_EQ(got->app.xPosition, got->x);
        EXPECT_EQ(got->app.width, got->width);
    }

    // An Apple application's unrecognised identifiers share its bare identity: one position from
    // the left-most edge, as wide as the widest item.
    const MenuBarItemPosition* merged = test::find(result, "com.apple.qqtool");
    ASSERT_NE(merged, nullptr);
    const Rect one = desktop.info(qq[0]).frame, two = desktop.info(qq[1]).frame;
    EXPECT_EQ(merged->x, std::min(one.minX(), two.minX()));
    EXPECT_EQ(merged->width, 26);

    // The top-bar host's items come from its own "AXMenuBar".
    for (const char* id :
         {"com.vendor.topbar::axid:topbar.cpu", "com.vendor.topbar::axid:topbar.net"})
        EXPECT_NE(test::find(result, id), nullptr) << id;

    // Only a hit test finds the probe's icon: it displaces the window's coarse entry.
    const MenuBarItemPosition* probe = test::find(result, "com.vendor.probe::axid:probe.main");
    ASSERT_NE(probe, nullptr);
    const Rect probeFrame = desktop.info(desktop.item("probe.main")).frame;
    EXPECT_GE(probe->x, probeFrame.minX());
    EXPECT_LT(probe->x, probeFrame.minX() + 6);
    EXPECT_EQ(test::find(result, "com.vendor.probe"), nullptr);

    for (const char* whole :
         {"com.apple.controlcenter", "com.apple.systemuiserver", "com.vendor.alpha"})
        EXPECT_EQ(test::find(result, whole), nullptr) << whole;
    EXPECT_EQ(result.size(), exact.size() + 4);

    EXPECT_TRUE(service->bundlesWithoutExtrasMenuBar.contains("com.vendor.legacy"));
    EXPECT_TRUE(service->bundlesWithoutExtrasMenuBar.contains("com.vendor.probe"));
    EXPECT_EQ(service->menuBarItemCache, result);
}

// An icon off the bar (its application hid it, or the system holds it off a full bar) has its
// window parked at the origin: it stands in no section, so no scan gives it, and the icons beside
// it keep their identities.
TEST_F(ItemScanTest, AnIconOffTheBarIsInNoScan) {
    const auto alpha = itemsOf("com.vendor.alpha");
    const auto legacy = itemsOf("com.vendor.legacy");
    desktop.desktop().setSuppressed(alpha[0], true);
    desktop.desktop().setVisible(legacy[0], false);
    desktop.runFor(0.5);
    const Positions result = full();
    EXPECT_EQ(test::find(result, "com.vendor.alpha::axid:alpha.left"), nullptr);
    EXPECT_EQ(test::find(result, "com.vendor.legacy"), nullptr);
    const MenuBarItemPosition* kept = test::find(result, "com.vendor.alpha::axid:alpha.right");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ((Seen{kept->app.uniqueId(), kept->x, kept->width}),
              frameOf("com.vendor.alpha::axid:alpha.right", alpha[1]));
    for (const MenuBarItemPosition& item : result)
        EXPECT_GT(std::abs(item.x), 1) << item.app.uniqueId();
}

TEST_F(ItemScanTest, KnownAndScopedScansSkipHitTestsButExpandTheSystemHosts) {
    world->resetMessageCounts();
    const Positions result =
        known({owner("com.vendor.probe"), owner("com.vendor.alpha"), owner("com.vendor.alpha")});
    EXPECT_EQ(world->messageCount(AxMessage::hitTest), 0u);
    const std::vector<std::string> want = {
        "com.vendor.probe",  // its window only: no hit test outside a full scan
        "com.vendor.alpha::axid:alpha.left",
        "com.vendor.alpha::axid:alpha.right",
        "com.apple.menuextra.spotlight",
        "com.apple.menuextra.clock",
        "com.apple.menuextra.controlcenter",
    };
    auto got = test::identities(result);
    std::sort(got.begin(), got.end());
    auto sortedWant = want;
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(got, sortedWant);
    EXPECT_EQ(service->menuBarItemCache, result);
    const Date stamped = service->menuBarItemCacheTime;

    // The scoped scan gives the same answer and stores nothing.
    desktop.runFor(1);
    service->menuBarItemCache.clear();
    EXPECT_EQ(test::identities(scoped({owner("com.vendor.alpha")})).size(), 5u);
    EXPECT_TRUE(service->menuBarItemCache.empty());
    EXPECT_EQ(service->menuBarItemCacheTime, stamped);
}

TEST_F(ItemScanTest, OverlongChildListGivesNoAccessibilityItems) {
    const Pid alpha = desktop.pid("com.vendor.alpha");
    auto extras = ax::Element::application(alpha).copyAttributeValue("AXExtrasMenuBar");
    ASSERT_TRUE(extras);
    ChildrenFault fault;
    fault.announcedCount = 129;
    world->setChildrenFault(*extras->asElement(), fault);
    // A full scan's hit tests find the precise items, which displace the coarse ones.
    const Positions result = full();
    EXPECT_NE(test::find(result, "com.vendor.alpha::axid:alpha.left"), nullptr);
    EXPECT_NE(test::find(result, "com.vendor.alpha::axid:alpha.right"), nullptr);
    EXPECT_EQ(test::find(result, "com.vendor.alpha::statusItem:0"), nullptr);
    // Without hit tests its windows stand in, numbered from the left.
    const Positions windows = known({owner("com.vendor.alpha")});
    EXPECT_EQ(test::find(windows, "com.vendor.alpha::axid:alpha.left"), nullptr);
    EXPECT_NE(test::find(windows, "com.vendor.alpha::statusItem:0"), nullptr);
    EXPECT_NE(test::find(windows, "com.vendor.alpha::statusItem:1"), nullptr);
    EXPECT_EQ(logs.count("AccessibilityMenuBarScanningService",
                         "Skipping PID " + std::to_string(alpha) + " AXExtrasMenuBar scan"),
              2u);
}

TEST_F(ItemScanTest, OnlyARealTimeOutKeepsAnOwnerFromTheHitTests) {
    // An owner whose own extras menu bar fails: only when that read waited out the messaging
    // time-out is the owner left out of the hit tests (its windows then stand in); an error that
    // comes back before it is an ordinary failure, and the hit tests still find the precise items.
    const Pid alpha = desktop.pid("com.vendor.alpha");
    struct Row {
        const char* name;
        std::optional<double> latency;  // seconds per message
        bool hung;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<std::string> precise = {"com.vendor.alpha::axid:alpha.left",
                                              "com.vendor.alpha::axid:alpha.right"};
    const std::vector<std::string> windows = {"com.vendor.alpha::statusItem:0",
                                              "com.vendor.alpha::statusItem:1"};
    const Row rows[] = {
        {"cannot complete at once", std::nullopt, false, precise, windows},
        {"cannot complete after a second", 1.0, false, precise, windows},
        {"no answer within the time-out", std::nullopt, true, windows, precise},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        world->clearFaults();
        world->setLatency(alpha, seconds(row.latency.value_or(0)));
        world->setResponding(alpha, !row.hung);
        if (!row.hung)
            world->setAttribute(ax::Element::application(alpha), "AXExtrasMenuBar",
                                ax::AXError::cannotComplete);
        service->menuBarItemCacheTime = AccessibilityService::kDistantPast;
        world->resetMessageCounts();
        const Positions result = full();
        for (const auto& identity : row.present)
            EXPECT_NE(test::find(result, identity), nullptr) << identity;
        for (const auto& identity : row.absent)
            EXPECT_EQ(test::find(result, identity), nullptr) << identity;
        EXPECT_EQ(test::find(result, "com.vendor.alpha"), nullptr);
        if (row.hung)
            EXPECT_EQ(world->messageCount(alpha), 1u);
        else
            EXPECT_GT(world->messageCount(alpha, AxMessage::hitTest), 0u);
    }
}

TEST_F(ItemScanTest, UntrustedScansAnswerNothing) {
    world->setTrusted(false);
    EXPECT_TRUE(full().empty());
    EXPECT_TRUE(known({owner("com.vendor.alpha")}).empty());
    EXPECT_TRUE(scoped({owner("com.vendor.alpha")}).empty());
    for (const char* line : {"listMenuBarItemsWithPositions: Not trusted for Accessibility",
                             "listKnownMenuBarItemsWithPositions: Not trusted for Accessibility",
                             "scopedMenuBarItemsWithPositions: Not trusted for Accessibility"})
        EXPECT_EQ(logs.count("AccessibilityMenuBarScanningService", line), 1u) << line;
    EXPECT_EQ(service->menuBarItemCacheTime, AccessibilityService::kDistantPast);
}

TEST_F(ItemScanTest, FullScanAnswersFromItsCacheForFiveSeconds) {
    const Positions first = full();
    const Date stamped = service->menuBarItemCacheTime;
    world->resetMessageCounts();
    desktop.runFor(4.9);
    EXPECT_EQ(full(), first);
    EXPECT_EQ(world->totalMessageCount(), 0u);
    desktop.runFor(0.2);
    (void)full();
    EXPECT_GT(world->totalMessageCount(), 0u);
    EXPECT_GT(service->menuBarItemCacheTime.timeIntervalSince(stamped), 5);
}

TEST_F(ItemScanTest, CancelledScanStoresNothing) {
    const Positions first = full();
    service->menuBarItemCacheTime = AccessibilityService::kDistantPast;
    // Slow applications keep the scan in flight long enough to cancel it.
    for (const auto& p : desktop.desktop().runningApplications())
        world->setLatency(p.pid, seconds(0.01));
    auto svc = service;
    auto task = spawn([svc]() -> Async<Positions> {
        Positions p = co_await svc->listMenuBarItemsWithPositions();
        co_return p;
    });
    desktop.runFor(0.015);
    ASSERT_FALSE(task.isDone());
    task.cancel();
    EXPECT_TRUE(finish(desktop, task).empty());
    EXPECT_EQ(service->menuBarItemCache, first);
    EXPECT_EQ(service->menuBarItemCacheTime, AccessibilityService::kDistantPast);
}

// Every stage meeting an identity an earlier stage stored: the later stage's position replaces
// it, except a system-wide hit, which keeps what is stored. Identities that begin with
// "com.apple.menuextra." are the same whichever owner shows them, and a second process of one
// bundle numbers its windows as the first numbers its children.
class StagePrecedenceTest : public ItemScanTest {
  protected:
    static Scenario collisions() {
        Scenario s = test::ScenarioBuilder()
                         .screen(Rect{0, 0, 1512, 982})
                         .systemItems()
                         .app("com.apple.systemuiserver", "SystemUIServer")
                         .item("com.apple.menuextra.clock", 40)
                         .app("com.vendor.mimic", "Mimic")
                         .item("com.apple.menuextra.controlcenter", 22)
                         .item("com.apple.menuextra.bar", 24)
                         .item("com.apple.menuextra.keep", 26)
                         .app("com.vendor.topbar", "TopBar")
                         .app("com.vendor.twin", "Twin")
                         .item(std::nullopt, 20)
                         .app("com.vendor.twin.second", "Twin Two")
                         .item(std::nullopt, 28)
                         .windowOnly()
                         .item(std::nullopt, 30)
                         .windowOnly()
                         .app("com.vendor.probe", "Probe")
                         .item("com.apple.menuextra.keep", 32)
                         .build();
        test::makeTopBarHost(s, "com.vendor.topbar", {{"com.apple.menuextra.bar", 44}});
        auto& second = test::application(s, "com.vendor.twin.second");
        second.bundleIdentifier = "com.vendor.twin";
        second.hasExtrasMenuBar = false;
        for (auto& item : s.menuBar)
            if (item.owner == "com.vendor.probe")
                item.accessibility = {{"hitTestOnly", true}};
        return s;
    }
    StagePrecedenceTest() : ItemScanTest(collisions()) {}

    /// The item of this application (scenario id) in its creation order.
    ItemId itemOf(const std::string& application, std::size_t index = 0) {
        auto items = desktop.desktop().statusItems(desktop.pid(application));
        std::sort(items.begin(), items.end(),
                  [](const auto& a, const auto& b) { return a.creationOrder < b.creationOrder; });
        EXPECT_LT(index, items.size()) << application;
        return index < items.size() ? items[index].id : 0;
    }
};

TEST_F(StagePrecedenceTest, ALaterStageReplacesAnEarlierPositionButAHitKeepsIt) {
    struct Row {
        const char* name;
        std::string identity;
        std::string owner;  // whose item's frame the position must be
        std::size_t index;
    };
    const Row rows[] = {
        {"top-bar host over Accessibility", "com.apple.menuextra.bar", "com.vendor.topbar", 0},
        // Windows are numbered from the left: the one listed second.
        {"window over Accessibility", "com.vendor.twin::statusItem:0", "com.vendor.twin.second", 1},
        {"Control Center over Accessibility", "com.apple.menuextra.controlcenter",
         "com.apple.controlcenter", 1},
        {"SystemUIServer over Control Center", "com.apple.menuextra.clock",
         "com.apple.systemuiserver", 0},
        {"a hit keeps the Accessibility position", "com.apple.menuextra.keep", "com.vendor.mimic",
         2},
    };
    const Positions result = full();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MenuBarItemPosition* got = test::find(result, row.identity);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ((Seen{got->app.uniqueId(), got->x, got->width}),
                  frameOf(row.identity, itemOf(row.owner, row.index)));
    }
    // The second twin's other window has no rival; the hit's owner keeps its coarse entry.
    EXPECT_NE(test::find(result, "com.vendor.twin::statusItem:1"), nullptr);
    EXPECT_NE(test::find(result, "com.vendor.probe"), nullptr);
    EXPECT_GT(world->messageCount(desktop.pid("com.vendor.probe"), AxMessage::hitTest), 0u);
}

// Status items on a taller second screen: its menu bar lies above the primary's top in event
// coordinates, where a line 15 points below y = 0 would miss it.
class SecondScreenScanTest : public ItemScanTest {
  protected:
    static Scenario secondScreen() {
        Scenario s = test::ScenarioBuilder()
                         .screen(Rect{0, 0, 1512, 982})
                         .screen(Rect{1512, 0, 1920, 1200})
                         .systemItems()
                         .app("com.vendor.probe", "Probe")
                         .item("probe.main", 26)
                         .build();
        s.menuBarScreen = 2;
        test::barItem(s, "probe.main").accessibility = {{"hitTestOnly", true}};
        return s;
    }
    SecondScreenScanTest() : ItemScanTest(secondScreen()) {}
};

TEST_F(SecondScreenScanTest, HitTestsSampleEveryScreensMenuBar) {
    const Rect frame = desktop.info(desktop.item("probe.main")).frame;
    ASSERT_GE(frame.minX(), 1512);
    const Positions result = full();
    const MenuBarItemPosition* probe = test::find(result, "com.vendor.probe::axid:probe.main");
    ASSERT_NE(probe, nullptr);
    // 1512 + 1920 points of screens: a step of 8.
    EXPECT_GE(probe->x, frame.minX());
    EXPECT_LT(probe->x, frame.minX() + 8);
    EXPECT_EQ(test::find(result, "com.vendor.probe"), nullptr);
}

}  // namespace
}  // namespace tovelin
