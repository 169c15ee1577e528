// The geometry resolver: live, cached and estimated edges of the own separator and main icon,
// their sanitising, the always-hidden separator's boundary and the inbound boundary.
#include <gtest/gtest.h>

#include "ScanTestSupport.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/StatusBarController.h"
#include "menubar/statusitems/StatusItemScreenResolver.h"
#include "platform/appkit/StatusBar.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;
using appkit::StatusItem;

constexpr const char* kResolver = "MenuBarGeometryResolver";

/// The manager's side as the resolver sees it.
struct Items : MenuBarStatusItemSource {
    std::shared_ptr<StatusItem> main;
    std::shared_ptr<StatusItem> separator;
    std::shared_ptr<StatusItem> alwaysHidden;
    mutable StatusItemScreenResolver screens;

    std::shared_ptr<StatusItem> mainStatusItem() const override { return main; }
    std::shared_ptr<StatusItem> separatorItem() const override { return separator; }
    std::shared_ptr<StatusItem> alwaysHiddenSeparatorItem() const override { return alwaysHidden; }
    StatusItemScreenResolver& statusItemScreenResolver() const override { return screens; }
};

/// An own item `length` wide whose right edge stands at global x `rightEdge` on a screen whose
/// right edge is at `screenMaxX`: its stored position says so, and since the bar packs without
/// holes another application's icon fills it between the item and its right-hand neighbour.
/// Returns once the frames have settled.
std::shared_ptr<StatusItem> place(const std::string& name, double length, double rightEdge,
                                  double screenMaxX = 1512) {
    StatusBarController::setPreferredPosition(screenMaxX - rightEdge, name);
    auto item = appkit::StatusBar::system().statusItem(length);
    item->setAutosaveName(name);
    auto desktop = Desktop::current();
    double packedRightEdge = desktop->statusItem(item->desktopItem())->targetFrame.maxX();
    if (packedRightEdge > rightEdge) {
        ApplicationSpec filler;
        filler.id = "filler." + name;
        filler.bundleIdentifier = filler.id;
        StatusItemSpec icon;
        icon.width = packedRightEdge - rightEdge - desktop->statusItemSpacing();
        icon.position = screenMaxX - rightEdge - 0.5;  // just right of the item
        desktop->launch(filler, {icon});
    }
    MainLoop::current()->runFor(desktop->settleTime());
    return item;
}

class GeometryResolverTest : public ::testing::Test {
  protected:
    explicit GeometryResolverTest(
        Scenario scenario =
            test::ScenarioBuilder().screen(Rect{0, 0, 1512, 982}).systemItems().build())
        : desktop(std::move(scenario)),
          cache(std::make_shared<MenuBarGeometryCache>()),
          resolver(items, cache) {}

    /// Main icon at 900 (24 wide), separator at 800 (20 wide), optionally the always-hidden
    /// separator at 700 (14 wide).
    void standardLayout(bool alwaysHidden = false) {
        items.main = place(StatusBarController::mainAutosaveName(), 24, 924);
        items.separator = place(StatusBarController::separatorAutosaveName(), 20, 820);
        if (alwaysHidden)
            items.alwaysHidden =
                place(StatusBarController::alwaysHiddenSeparatorAutosaveName(), 14, 714);
        ASSERT_EQ(frame(items.main).minX(), 900);
        ASSERT_EQ(frame(items.separator).minX(), 800);
    }
    Rect frame(const std::shared_ptr<StatusItem>& item) {
        return item->button()->window()->frame();
    }
    void suppress(const std::shared_ptr<StatusItem>& item, bool suppressed = true) {
        desktop.desktop().setSuppressed(item->desktopItem(), suppressed);
    }

    test::CapturedLogs logs;
    test::TestDesktop desktop;
    Items items;
    std::shared_ptr<MenuBarGeometryCache> cache;
    MenuBarGeometryResolver resolver;
};

TEST_F(GeometryResolverTest, LiveFramesAnswerAndFillTheCache) {
    standardLayout();
    EXPECT_EQ(resolver.getSeparatorOriginX(false), 800);
    EXPECT_EQ(resolver.getSeparatorRightEdgeX(false), 820);
    EXPECT_EQ(resolver.getMainStatusItemLeftEdgeX(), 900);
    EXPECT_EQ(resolver.separatorAnchorSource(), MenuBarAnchorSource::live);
    EXPECT_EQ(resolver.mainStatusItemAnchorSource(), MenuBarAnchorSource::live);
    EXPECT_EQ(cache->separatorX(), 800);
    EXPECT_EQ(cache->separatorRightEdgeX(), 820);
    EXPECT_EQ(cache->mainStatusItemX(), 900);
    EXPECT_EQ(resolver.referenceScreenFrames(), (std::vector<Rect>{Rect{0, 0, 1512, 982}}));

    // Hiding: the separator is not read; the cached origin answers.
    items.separator->setLength(10000);
    EXPECT_EQ(resolver.getSeparatorOriginX(true), 800);
    EXPECT_EQ(resolver.getSeparatorRightEdgeX(true), 820);
    EXPECT_EQ(resolver.separatorAnchorSource(), MenuBarAnchorSource::cached);
    EXPECT_EQ(resolver.liveSeparatorFrame(), std::nullopt);

    // A cleared cache is refilled from the hiding separator's right end, which stays where the
    // separator stands (20 points wide unless the cache knew its width): still a cached anchor.
    cache->invalidateAll();
    EXPECT_EQ(resolver.getSeparatorOriginX(false), 800);
    EXPECT_EQ(resolver.getSeparatorRightEdgeX(false), 820);
    EXPECT_EQ(resolver.separatorAnchorSource(), MenuBarAnchorSource::cached);

    // A separator the system parked ends on no menu bar: the estimate from the main icon, or
    // nothing.
    suppress(items.separator);
    cache->invalidateAll();
    EXPECT_EQ(resolver.getSeparatorOriginX(true), 880);
    EXPECT_EQ(resolver.getSeparatorOriginX(false), std::nullopt);
    EXPECT_EQ(resolver.getSeparatorRightEdgeX(true), 898);  // clear of the main icon
    EXPECT_EQ(resolver.getSeparatorRightEdgeX(false), std::nullopt);
    EXPECT_EQ(resolver.separatorAnchorSource(), MenuBarAnchorSource::estimated);
    EXPECT_EQ(logs.count(kResolver,
                         "getSeparatorOriginX: blocking mode with empty cache, using "
                         "estimated 880"),
              1u);
    suppress(items.separator, false);
    desktop.runFor(1);

    // After a display change the cache no longer fits; the hiding separator's end refills it
    // under the new configuration.
    items.separator->setLength(20);
    (void)resolver.getSeparatorOriginX(false);
    items.separator->setLength(10000);
    ScreenSpec wider;
    wider.displayID = 1;
    wider.frame = Rect{0, 0, 1512, 982};
    wider.backingScale = 1;
    desktop.desktop().arrangeScreens({wider});
    EXPECT_EQ(cache->separatorX(), std::nullopt);
    desktop.runFor(1);
    EXPECT_EQ(resolver.getSeparatorOriginX(false), 800);
    EXPECT_EQ(cache->separatorX(), 800);
}

TEST_F(GeometryResolverTest, RightEdgesAreSanitised) {
    // A 300-point separator is taken as 20 wide.
    items.main = place(StatusBarController::mainAutosaveName(), 24, 1324);
    items.separator = place(StatusBarController::separatorAutosaveName(), 300, 1100);
    ASSERT_EQ(frame(items.separator).minX(), 800);
    EXPECT_EQ(resolver.getSeparatorRightEdgeX(false), 820);

    // Cached edges under the same rules, with the main icon's edge from the cache.
    items.main.reset();
    items.separator.reset();
    struct Row {
        const char* name;
        std::optional<double> origin;
        std::optional<double> right;
        std::optional<double> mainLeft;
        bool estimates;
        std::optional<double> expected;
    };
    const Row rows[] = {
        {"an edge at the origin", 800, 800, std::nullopt, true, 820},
        {"then clear of the main icon", 800, 800, 805, true, 803},
        {"but never left of the origin", 800, 800, 801, true, 801},
        {"a main icon at 815", 800, 820, 815, true, 813},
        {"too wide", 800, 1100, std::nullopt, true, 820},
        {"no origin: as cached", std::nullopt, 850, std::nullopt, true, 850},
        {"nothing cached: the main icon's edge - 2", std::nullopt, std::nullopt, 900, true, 898},
        {"nothing cached, no estimates", std::nullopt, std::nullopt, 900, false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cache->setSeparatorX(row.origin);
        cache->setSeparatorRightEdgeX(row.right);
        cache->setMainStatusItemX(row.mainLeft);
        EXPECT_EQ(resolver.getSeparatorRightEdgeX(row.estimates), row.expected);
    }
}

TEST_F(GeometryResolverTest, StaleReadingsLogOnceUntilALiveOne) {
    standardLayout();
    (void)resolver.getSeparatorRightEdgeX(true);
    suppress(items.separator);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(resolver.getSeparatorRightEdgeX(true), 820);
    EXPECT_EQ(logs.count(kResolver, "getSeparatorRightEdgeX: stale frame"), 1u);
    EXPECT_EQ(resolver.getSeparatorOriginX(false), 800);  // the cache stands in
    suppress(items.separator, false);
    EXPECT_EQ(resolver.getSeparatorRightEdgeX(true), 820);
    suppress(items.separator);
    (void)resolver.getSeparatorRightEdgeX(true);
    EXPECT_EQ(logs.count(kResolver, "getSeparatorRightEdgeX: stale frame"), 2u);

    // The main icon's stale frame falls back on its cache, then on the separator.
    suppress(items.separator, false);
    suppress(items.main);
    EXPECT_EQ(resolver.getMainStatusItemLeftEdgeX(), 900);
    cache->setMainStatusItemX(std::nullopt);
    EXPECT_EQ(resolver.getMainStatusItemLeftEdgeX(), 820);
    EXPECT_EQ(resolver.mainStatusItemAnchorSource(), MenuBarAnchorSource::estimated);
    EXPECT_EQ(logs.count(kResolver, "getMainStatusItemLeftEdgeX: stale frame"), 1u);
    items.separator.reset();
    cache->invalidateAll();
    EXPECT_EQ(resolver.getMainStatusItemLeftEdgeX(), std::nullopt);
    EXPECT_EQ(resolver.mainStatusItemAnchorSource(), MenuBarAnchorSource::missing);
    EXPECT_EQ(resolver.separatorAnchorSource(), MenuBarAnchorSource::missing);
}

TEST_F(GeometryResolverTest, WarmUpWaitsAtMostItsAttempts) {
    standardLayout();
    suppress(items.separator);
    auto warm = spawn([this]() -> Async<void> { co_await resolver.warmSeparatorCache(16); });
    const Instant start = now();
    desktop.runUntil([&] { return warm.isDone(); }, 5);
    EXPECT_NEAR((now() - start).count(), 0.8, 1e-6);
    EXPECT_EQ(logs.count(kResolver, "Unable to warm separator cache before hide"), 1u);

    // A cache that already holds both edges succeeds at once, silently.
    cache->setSeparatorX(800);
    cache->setSeparatorRightEdgeX(820);
    auto quick = spawn([this]() -> Async<void> { co_await resolver.warmSeparatorCache(16); });
    const Instant again = now();
    desktop.runUntil([&] { return quick.isDone(); }, 5);
    EXPECT_EQ((now() - again).count(), 0);
    EXPECT_EQ(logs.count(kResolver, "Warmed separator cache"), 0u);

    // A separator that comes back during the warm-up.
    cache->invalidateAll();
    auto late = spawn([this]() -> Async<void> { co_await resolver.warmSeparatorCache(16); });
    desktop.runFor(0.12);
    suppress(items.separator, false);
    desktop.runUntil([&] { return late.isDone(); }, 5);
    EXPECT_EQ(logs.count(kResolver, "Warmed separator cache after 4 attempts"), 1u);
    EXPECT_EQ(cache->separatorX(), 800);
}

TEST_F(GeometryResolverTest, AlwaysHiddenBoundaryLiesClearlyLeftOfTheSeparator) {
    standardLayout(true);
    EXPECT_EQ(resolver.getAlwaysHiddenSeparatorBoundaryX(), 714);
    EXPECT_EQ(resolver.getAlwaysHiddenSeparatorOriginX(), 700);
    EXPECT_EQ(resolver.liveAlwaysHiddenSeparatorBoundaryX(false), 714);
    EXPECT_EQ(resolver.inboundAlwaysHiddenBoundaryX(true), 714);

    // Against a separator whose edge is at 720, 714 is too close (not below 712). The separator's
    // window is parked by the system, so nothing refills the cache from its right end.
    items.alwaysHidden->setLength(10000);
    suppress(items.separator);
    cache->setSeparatorX(700);
    cache->setSeparatorRightEdgeX(720);
    items.separator->setLength(10000);
    EXPECT_EQ(resolver.getAlwaysHiddenSeparatorBoundaryX(), std::nullopt);
    cache->setSeparatorRightEdgeX(820);
    cache->setSeparatorX(800);
    EXPECT_EQ(resolver.getAlwaysHiddenSeparatorBoundaryX(), 714);
    // While it hides icons its origin comes from the cache (refilled from its window's right end,
    // below).
    EXPECT_EQ(resolver.getAlwaysHiddenSeparatorOriginX(), 700);

    // Without a live separator frame and no fallback, no live boundary at all.
    items.alwaysHidden->setLength(14);
    suppress(items.separator);
    EXPECT_EQ(resolver.liveAlwaysHiddenSeparatorBoundaryX(false), std::nullopt);
    EXPECT_EQ(resolver.liveAlwaysHiddenSeparatorBoundaryX(true), 714);
}

// While the other icons are shown the always-hidden separator hides its own at the blocking
// length, its window's right end on the menu bar left of the Hidden icons: a cleared cache is
// refilled from there, as the separator's is, not read as a boundary lost.
TEST_F(GeometryResolverTest, AHidingAlwaysHiddenSeparatorRefillsItsEntriesFromItsRightEnd) {
    standardLayout(true);
    ASSERT_EQ(resolver.getAlwaysHiddenSeparatorBoundaryX(), 714);
    items.alwaysHidden->setLength(10000);
    desktop.runFor(1);
    const double end = frame(items.alwaysHidden).maxX();
    ASSERT_LT(end, 820 - 8);
    cache->setAlwaysHiddenSeparatorX(std::nullopt);
    cache->setAlwaysHiddenSeparatorRightEdgeX(std::nullopt);
    EXPECT_EQ(resolver.getAlwaysHiddenSeparatorBoundaryX(), end);
    EXPECT_EQ(resolver.getAlwaysHiddenSeparatorOriginX(), end - 20);
}

TEST_F(GeometryResolverTest, AWideAlwaysHiddenSeparatorCountsAsTwentyPoints) {
    items.main = place(StatusBarController::mainAutosaveName(), 24, 1312);
    items.separator = place(StatusBarController::separatorAutosaveName(), 20, 1212);
    items.alwaysHidden = place(StatusBarController::alwaysHiddenSeparatorAutosaveName(), 300, 1000);
    ASSERT_EQ(frame(items.alwaysHidden).minX(), 700);
    EXPECT_EQ(resolver.getAlwaysHiddenSeparatorBoundaryX(), 720);
    EXPECT_EQ(resolver.liveAlwaysHiddenSeparatorBoundaryX(false), 720);
}

TEST_F(GeometryResolverTest, InboundBoundaryIsSeededFromTheStoredPosition) {
    standardLayout(true);
    const std::string name = StatusBarController::alwaysHiddenSeparatorAutosaveName();
    suppress(items.alwaysHidden);
    struct Row {
        const char* name;
        std::optional<double> stored;
        bool allowFallback;
        std::optional<double> expected;
        const char* message;
    };
    const Row rows[] = {
        {"a stored position of 800", 800, false, 712, "Using seeded AH separator boundary 712"},
        {"none stored on a screen without a housing", std::nullopt, true, std::nullopt,
         "Cannot seed inbound AH separator boundary: preferred position 1000000"},
        {"a stored position of 600: right of the separator", 600, true, 912,
         "Using seeded AH separator boundary after rejecting stale main separator boundary 820"},
        {"right of the separator without fallback", 600, false, std::nullopt, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logs.store->clear();
        cache->invalidateAll();
        if (row.stored)
            StatusBarController::setPreferredPosition(*row.stored, name);
        else
            StatusBarController::removePreferredPosition(name);
        EXPECT_EQ(resolver.inboundAlwaysHiddenBoundaryX(row.allowFallback), row.expected);
        if (row.message) {
            EXPECT_EQ(logs.count(kResolver, row.message), 1u);
        }
        if (row.expected) {
            EXPECT_EQ(cache->alwaysHiddenSeparatorRightEdgeX(), row.expected);
            EXPECT_EQ(cache->alwaysHiddenSeparatorX(), *row.expected - 20);
        }
    }
    items.alwaysHidden.reset();
    EXPECT_EQ(resolver.inboundAlwaysHiddenBoundaryX(true), std::nullopt);
    EXPECT_EQ(logs.count(kResolver,
                         "Cannot seed inbound AH separator boundary: AH separator item "
                         "is missing"),
              1u);
}

// A screen whose area right of the camera housing starts at x = 900.
class NotchedResolverTest : public GeometryResolverTest {
  protected:
    NotchedResolverTest()
        : GeometryResolverTest(test::ScenarioBuilder()
                                   .screen(Rect{0, 0, 1512, 982})
                                   .notch(712, 188)
                                   .systemItems()
                                   .build()) {}
};

// Beside the camera housing the live boundary is still where the sections meet: it is the inbound
// boundary, not the stored position (which aims elsewhere).
TEST_F(NotchedResolverTest, TheLiveBoundaryBesideTheHousingIsTheInboundBoundary) {
    items.main = place(StatusBarController::mainAutosaveName(), 24, 1200);
    items.separator = place(StatusBarController::separatorAutosaveName(), 20, 1100);
    items.alwaysHidden = place(StatusBarController::alwaysHiddenSeparatorAutosaveName(), 20, 1000);
    ASSERT_EQ(
        items.screens.resolveScreen(items.main, items.separator)->auxiliaryTopRightArea()->minX(),
        900);
    StatusBarController::setPreferredPosition(
        472, StatusBarController::alwaysHiddenSeparatorAutosaveName());
    EXPECT_EQ(resolver.liveAlwaysHiddenSeparatorBoundaryX(false), 1000);
    EXPECT_EQ(resolver.inboundAlwaysHiddenBoundaryX(true), 1000);
}

// The status items on a notched built-in screen left of a plain primary: the area right of its
// housing starts at global x -612, 900 points from the screen's own left edge.
class NotchedLeftOfPrimaryResolverTest : public GeometryResolverTest {
  protected:
    static Scenario leftOfPrimary() {
        Scenario s = test::ScenarioBuilder()
                         .screen(Rect{0, 0, 1440, 900})
                         .screen(Rect{-1512, 0, 1512, 982})
                         .builtIn()
                         .notch(712, 188)
                         .systemItems()
                         .build();
        s.menuBarScreen = 2;
        return s;
    }
    NotchedLeftOfPrimaryResolverTest() : GeometryResolverTest(leftOfPrimary()) {}
};

TEST_F(NotchedLeftOfPrimaryResolverTest, TheLiveBoundaryBesideTheHousingIsTheInboundOneThereToo) {
    items.main = place(StatusBarController::mainAutosaveName(), 24, -312, 0);
    items.separator = place(StatusBarController::separatorAutosaveName(), 20, -412, 0);
    items.alwaysHidden =
        place(StatusBarController::alwaysHiddenSeparatorAutosaveName(), 20, -512, 0);
    auto screen = items.screens.resolveScreen(items.main, items.separator);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->auxiliaryTopRightArea()->minX(), -612);
    StatusBarController::setPreferredPosition(
        472, StatusBarController::alwaysHiddenSeparatorAutosaveName());
    EXPECT_EQ(resolver.liveAlwaysHiddenSeparatorBoundaryX(false), -512);
    EXPECT_EQ(resolver.inboundAlwaysHiddenBoundaryX(true), -512);
}

}  // namespace
}  // namespace tovelin
