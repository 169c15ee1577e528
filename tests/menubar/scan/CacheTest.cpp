// The item caches: freshness, refreshes shared by callers arriving together, invalidation while
// they run, the known-owner refresh and its coverage rule, warm-up and its suppression.
#include <gtest/gtest.h>

#include "ScanTestSupport.h"
#include "menubar/scan/AccessibilityMenuBarCacheStore.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/runtime/Clock.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;
using test::finish;
using Positions = std::vector<MenuBarItemPosition>;
using Owners = std::vector<RunningApp>;
using Reason = AccessibilityService::CacheWarmupReason;

// Log categories whose lines the tests count. They must match what the service logs under: a wrong
// name would count zero and let the checks that expect no scan pass unnoticed.
constexpr const char* kStore = "AccessibilityMenuBarCacheStore";
constexpr const char* kScanning = "AccessibilityMenuBarScanningService";

/// Eight applications with one icon each, next to Control Center's two.
Scenario eightApps() {
    // Eight icons and Control Center's two make the 10 positions that a full scan is expected to
    // return throughout.
    test::ScenarioBuilder builder;
    builder.screen(Rect{0, 0, 1512, 982}).systemItems();
    for (int i = 1; i <= 8; ++i)
        builder.app("com.vendor.app" + std::to_string(i)).item("item" + std::to_string(i), 24);
    return builder.build();
}

// Gives each test its own simulated desktop, service and log capture. The tests read and set the
// service's cache lists, dates and task handles directly, and time moves on as they run the
// desktop.
class CacheTest : public ::testing::Test {
  protected:
    // The scenario is a parameter so that a derived fixture can run the same helpers on a
    // different desktop.
    explicit CacheTest(Scenario scenario = eightApps())
        : desktop(std::move(scenario), {.inMemoryPreferences = true}),
          world(AccessibilityWorld::of(desktop.desktopPointer())),
          service(AccessibilityService::make()) {
        // Every message takes 10 ms, so a scan is in flight long enough to be joined.
        for (const auto& p : desktop.desktop().runningApplications())
            world->setLatency(p.pid, seconds(0.01));
    }

    // Starts a refresh without waiting for it, so that several callers can be under way at once.
    // Tests advance the desktop before they look at the refresh task, since the body need not have
    // run when this returns. The lambda keeps its own shared_ptr, so a suspended refresh still has
    // a service.
    Task<Positions> items() {
        auto svc = service;
        return spawn([svc]() -> Async<Positions> {
            Positions p = co_await svc->refreshMenuBarItems();
            co_return p;
        });
    }
    // Same pattern for the refresh that asks the already known owners first; this is the path that
    // fills knownOwnerRefreshDiagnostics.
    Task<Positions> known() {
        auto svc = service;
        return spawn([svc]() -> Async<Positions> {
            Positions p = co_await svc->refreshKnownOwnerPositions();
            co_return p;
        });
    }
    Task<Owners> owners() {
        auto svc = service;
        return spawn([svc]() -> Async<Owners> {
            Owners o = co_await svc->refreshMenuBarOwners();
            co_return o;
        });
    }
    // Counts scans by their log line, so a refresh answered from the cache or by joining another
    // adds nothing. Clearing the log store restarts the count.
    std::size_t itemScans() const {
        std::size_t n = 0;
        for (const auto& line : logs.store->messages(kScanning))
            if (line.find("candidate apps for menu bar positions") != std::string::npos)
                ++n;
        return n;
    }
    // Item scans log a line with "Scanning " too, so they are subtracted. This holds while each
    // item-scan line contains that word; otherwise the unsigned difference would wrap.
    std::size_t ownerScans() const { return logs.count(kScanning, "Scanning ") - itemScans(); }
    // Sets just the bundle id and the name; the other fields keep their defaults.
    RunningApp owner(const std::string& bundle) {
        RunningApp app;
        app.bundleId = bundle;
        app.name = bundle;
        return app;
    }
    /// `count` cached positions, of as many owners.
    void seedItems(std::size_t count) {
        // Replaces the list but leaves its date alone, so a test must set menuBarItemCacheTime
        // itself. The seed ids belong to no app on the desktop: coverage is a matter of how many
        // items come back, not which.
        service->menuBarItemCache.clear();
        for (std::size_t i = 0; i < count; ++i)
            service->menuBarItemCache.push_back(
                {owner("com.vendor.seed" + std::to_string(i)), double(i), 20});
    }
    void seedOwners(int firstApps) {
        // The ids are those of the apps in eightApps, so these owners can really be scanned for up
        // to eight. As with the items, the date is left to the caller.
        service->menuBarOwnersCache.clear();
        for (int i = 1; i <= firstApps; ++i)
            service->menuBarOwnersCache.push_back(owner("com.vendor.app" + std::to_string(i)));
    }

    // Declared before the desktop and the service, so it is built first and destroyed last, and
    // catches what they log while starting and stopping.
    test::CapturedLogs logs;
    test::TestDesktop desktop;
    std::shared_ptr<AccessibilityWorld> world;
    std::shared_ptr<AccessibilityService> service;
};

// Both refreshes are spawned before the desktop runs, so the second finds the first one's scan in
// flight. Two equal answers and one logged scan show that it joined.
TEST_F(CacheTest, CallersArrivingTogetherShareOneScan) {
    auto first = items();
    auto second = items();
    const Positions a = finish(desktop, first);
    const Positions b = finish(desktop, second);
    EXPECT_EQ(a.size(), 10u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(itemScans(), 1u);
    // The handle must be cleared once the scan ends, or later callers would join a finished task.
    EXPECT_FALSE(service->menuBarItemsRefreshTask);

    // Fresh for 5 s from the scan's start, then scanned again.
    EXPECT_EQ(finish(desktop, items()), a);
    EXPECT_EQ(itemScans(), 1u);
    // Age counts from the scan's start, so five more seconds put the list past its limit.
    desktop.runFor(5);
    (void)finish(desktop, items());
    EXPECT_EQ(itemScans(), 2u);

    // A valid but empty owner cache does not answer.
    service->menuBarOwnersCache.clear();
    // The date alone would make the owner cache valid; being empty, it still has to lead to a
    // scan.
    service->menuBarOwnersCacheTime = wallNow();
    EXPECT_EQ(finish(desktop, owners()).size(), 10u);
    EXPECT_EQ(ownerScans(), 1u);
}

// Two callers wait on one scan when it is cancelled, and a third starts the replacement. The old
// scan's cleanup must not touch the new scan's handle.
TEST_F(CacheTest, InvalidationWhileCallersWaitCancelsTheScanAndStoresNothing) {
    const Positions before = finish(desktop, items());
    // Expiring the date by hand forces the next refresh to scan, while the old list stays in
    // place.
    service->menuBarItemCacheTime = AccessibilityService::kDistantPast;
    const Date dated = service->menuBarItemCacheTime;

    auto creator = items();
    auto joiner = items();
    // Long enough for the scan to start, but with 10 ms per message not long enough to finish.
    desktop.runFor(0.02);
    ASSERT_TRUE(service->menuBarItemsRefreshTask);
    service->invalidateMenuBarItemCaches();
    EXPECT_FALSE(service->menuBarItemsRefreshTask);
    // A caller after the invalidation starts a new scan beside the cancelled one.
    auto later = items();
    desktop.runUntilIdle();
    ASSERT_TRUE(service->menuBarItemsRefreshTask);
    // A copy of the handle, kept to compare identity after the cancelled callers have returned.
    const Task<Positions> replacement = *service->menuBarItemsRefreshTask;

    // Both waiting callers get an empty list, not the 10 older positions that are still cached.
    EXPECT_TRUE(finish(desktop, creator).empty());
    EXPECT_TRUE(finish(desktop, joiner).empty());
    // The cancelled scan's creator does not forget the new scan: the next caller joins it.
    ASSERT_TRUE(service->menuBarItemsRefreshTask);
    EXPECT_TRUE(*service->menuBarItemsRefreshTask == replacement);
    // Must be spawned before the replacement is driven to its end; afterwards it would be answered
    // from the cache and prove nothing about joining.
    auto joinsNew = items();
    const Positions fresh = finish(desktop, later);
    EXPECT_EQ(finish(desktop, joinsNew), fresh);
    EXPECT_EQ(fresh.size(), before.size());
    // Three scans: the first fill, the cancelled one and its replacement. Neither joiner adds one.
    EXPECT_EQ(itemScans(), 3u);
    EXPECT_FALSE(service->menuBarItemsRefreshTask);
    // The date was the distant past, so a later one shows that the replacement stored its result.
    EXPECT_GT(service->menuBarItemCacheTime.timeIntervalSince(dated), 0);
}

TEST_F(CacheTest, InvalidationKeepsTheListsAndOnlyDatesThem) {
    (void)finish(desktop, owners());
    const Positions list = finish(desktop, items());
    // This call expires the positions alone; the wider invalidation below also expires the owners.
    // Neither empties a list.
    service->invalidateMenuBarItemPositionCache();
    EXPECT_EQ(service->menuBarItemCache, list);
    EXPECT_EQ(service->menuBarItemCacheTime, AccessibilityService::kDistantPast);
    EXPECT_NE(service->menuBarOwnersCacheTime, AccessibilityService::kDistantPast);
    service->invalidateMenuBarItemCaches();
    EXPECT_EQ(service->menuBarOwnersCacheTime, AccessibilityService::kDistantPast);
    EXPECT_FALSE(service->menuBarOwnersCache.empty());

    // After a manual move the list is fresh again and answers the next refresh.
    logs.store->clear();
    // Dates the kept list as fresh, so the next refresh returns it with no scan although it had
    // just been invalidated.
    service->preserveFreshPositionCacheAfterManualMove();
    EXPECT_EQ(logs.count(kStore, "Preserved fresh menu bar item position cache"), 1u);
    EXPECT_EQ(finish(desktop, items()), list);
    EXPECT_EQ(itemScans(), 0u);
    service->menuBarItemCache.clear();
    service->menuBarItemCacheTime = AccessibilityService::kDistantPast;
    // With an empty list there is nothing to preserve: the date stays in the distant past and no
    // second line is logged.
    service->preserveFreshPositionCacheAfterManualMove();
    EXPECT_EQ(service->menuBarItemCacheTime, AccessibilityService::kDistantPast);
    EXPECT_EQ(logs.count(kStore, "Preserved fresh"), 1u);
}

// Coverage is the number of positions found divided by the number cached before. Five known apps
// and Control Center's two icons give 7 of 10, exactly the limit, and are accepted. Four apps give
// 6 of 10, which leads to an owner refresh and a second try.
TEST_F(CacheTest, KnownOwnerRefreshKeepsWhatCoversSeventyPercent) {
    struct Row {
        const char* name;
        std::size_t seeded;
        int knownApps;  // owners in the owner cache (each shows one icon; Control Center adds 2)
        bool ownersFresh;
        std::string outcome;
        int firstCount;
        double firstCoverage;
        int retryOwners;
        int retryCount;
        // What the caller receives. It differs from firstCount when the retry supplied the answer.
        std::size_t answered;
    };
    // Whether the owner cache is valid decides the retry. If expired, rediscovery finds 10 owners
    // and all 10 items. If valid, the same 4 owners return, the count stays at 6 and the full
    // refresh takes over. With nothing seeded coverage is set to 1.0, so there is no division by
    // zero.
    const Row rows[] = {
        {"7 of 10", 10, 5, true, "accepted.initial", 7, 0.7, 0, 0, 7},
        {"6 of 10, owners rediscovered", 10, 4, false, "accepted.afterOwnerRefresh", 6, 0.6, 10, 10,
         10},
        // The retry's list is younger than 5 s: the full refresh answers with it.
        {"6 of 10, owner cache still valid", 10, 4, true, "fallback.lowCoverageAfterOwnerRefresh",
         6, 0.6, 4, 6, 6},
        {"nothing seeded: any result", 0, 0, false, "accepted.initial", 10, 1.0, 0, 0, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for each row, because the attempt and outcome counters otherwise add up.
        service->knownOwnerRefreshDiagnostics = {};
        seedItems(row.seeded);
        seedOwners(row.knownApps);
        service->menuBarOwnersCacheTime =
            row.ownersFresh ? wallNow() : AccessibilityService::kDistantPast;
        // Expired in each row, so in the third one the freshness that lets the full refresh answer
        // must come from the scans just made.
        service->menuBarItemCacheTime = AccessibilityService::kDistantPast;
        const Positions answer = finish(desktop, known());
        const auto& d = service->knownOwnerRefreshDiagnostics;
        EXPECT_EQ(answer.size(), row.answered);
        EXPECT_EQ(d.lastOutcome, row.outcome);
        EXPECT_EQ(d.attemptCount, 1);
        EXPECT_EQ(d.lastSeededItemCount, static_cast<int>(row.seeded));
        EXPECT_EQ(d.lastFirstResultCount, row.firstCount);
        EXPECT_DOUBLE_EQ(d.lastFirstCoverage, row.firstCoverage);
        EXPECT_EQ(d.lastRetryOwnerCount, row.retryOwners);
        EXPECT_EQ(d.lastRetryResultCount, row.retryCount);
        // The outcome's prefix says which of the two counters must have moved; a finished refresh
        // raises exactly one.
        const bool fellBack = row.outcome.starts_with("fallback");
        EXPECT_EQ(d.acceptedCount, fellBack ? 0 : 1);
        EXPECT_EQ(d.fullFallbackCount, fellBack ? 1 : 0);
        desktop.runFor(6);  // past every cache's lifetime
    }
}

// Each caller counts as an attempt, but the outcome is recorded once, by the caller that started
// the scan.
TEST_F(CacheTest, SecondKnownOwnerRefreshJoinsAndLeavesTheOutcomeToTheFirst) {
    seedItems(10);
    seedOwners(5);
    service->menuBarOwnersCacheTime = wallNow();
    auto first = known();
    // Lets the first refresh start its scan, so that the second has something to join.
    desktop.runFor(0.02);
    auto second = known();
    desktop.runUntilIdle();
    // A reference, so the checks after the two refreshes finish read the updated values.
    const auto& d = service->knownOwnerRefreshDiagnostics;
    EXPECT_EQ(d.attemptCount, 2);
    // Both callers have begun and the scan is still running, so no result has been recorded yet.
    EXPECT_EQ(d.lastOutcome, "started");
    const Positions a = finish(desktop, first);
    EXPECT_EQ(finish(desktop, second), a);
    EXPECT_EQ(d.lastOutcome, "accepted.initial");
    EXPECT_EQ(d.acceptedCount, 1);
    EXPECT_EQ(itemScans(), 1u);
}

TEST_F(CacheTest, LaunchWarmUpRefreshesOwnersThenItems) {
    service->warmUpMenuBarCache(Reason::launch);
    ASSERT_TRUE(service->menuBarCacheWarmupTask);
    // The warm-up clears its handle when it ends, which makes the handle the signal to wait for.
    desktop.runUntil([&] { return !service->menuBarCacheWarmupTask; }, 60);
    EXPECT_FALSE(service->menuBarOwnersCache.empty());
    EXPECT_EQ(service->menuBarItemCache.size(), 10u);
    // One scan of each kind: the item step uses the owners just found and does not look for them
    // again.
    EXPECT_EQ(ownerScans(), 1u);
    EXPECT_EQ(itemScans(), 1u);
    EXPECT_EQ(logs.count(kStore, "Pre-warming menu bar cache (launch)..."), 1u);
    EXPECT_EQ(logs.count(kStore, "Menu bar cache pre-warmed (launch) in "), 1u);
}

// The first warm-up is due at 0.2 s. It is replaced at 0.05 s by one due at 0.15 s, and
// suppression begins at 0.06 s, before either could run.
TEST_F(CacheTest, NewerWarmUpReplacesAPendingOneAndStaysCancellable) {
    service->warmUpMenuBarCache(Reason::reveal);  // would run after 0.2 s
    desktop.runFor(0.05);
    service->warmUpMenuBarCache(Reason::conceal);  // runs after 0.1 s
    // A copy of the handle, so the task can still be examined after the service has let go of it.
    const Task<void> newer = *service->menuBarCacheWarmupTask;
    // The replaced warm-up wakes cancelled and ends without taking the newer one's handle.
    desktop.runFor(0.01);
    ASSERT_TRUE(service->menuBarCacheWarmupTask);
    EXPECT_TRUE(*service->menuBarCacheWarmupTask == newer);
    // So a move that begins now still stops it.
    service->beginCacheWarmupSuppression();
    // Well past both due times, so a warm-up that had survived would have logged and scanned by
    // now.
    desktop.runFor(1);
    EXPECT_TRUE(newer.isDone());
    EXPECT_EQ(logs.count(kStore, "Pre-warming"), 0u);
    EXPECT_EQ(itemScans() + ownerScans(), 0u);
    // Balances the begin above; with the depth left at one, the warm-ups requested below would be
    // held back too.
    service->endCacheWarmupSuppression(false);

    // Uninterrupted, the newer of two requests is the only one that refreshes.
    seedOwners(8);
    // With a valid owner list the warm-up needs just an item scan. The second request comes at 0.1
    // s and starts its own 0.2 s delay, so the refresh runs near 0.3 s and the one due at 0.2 s
    // never does.
    service->menuBarOwnersCacheTime = wallNow();
    service->warmUpMenuBarCache(Reason::reveal);
    desktop.runFor(0.1);
    service->warmUpMenuBarCache(Reason::reveal);
    desktop.runUntil([&] { return !service->menuBarCacheWarmupTask; }, 60);
    EXPECT_EQ(logs.count(kStore, "Pre-warming menu bar cache (reveal)..."), 1u);
    EXPECT_EQ(itemScans(), 1u);
}

// While suppression is on, an invalidation starts no warm-up but leaves its reason behind, and the
// reason of higher priority is kept whatever the order of arrival.
TEST_F(CacheTest, SuppressionDefersTheStrongestReason) {
    struct Row {
        const char* name;
        std::vector<Reason> invalidations;
        Reason deferred;
    };
    const Row rows[] = {
        {"structural change outranks reveal",
         {Reason::structuralChange, Reason::reveal},
         Reason::structuralChange},
        {"reveal outranks conceal", {Reason::conceal, Reason::reveal}, Reason::reveal},
        {"conceal does not replace reveal", {Reason::reveal, Reason::conceal}, Reason::reveal},
        {"a tie takes the newer", {Reason::launch, Reason::launch}, Reason::launch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        service->beginCacheWarmupSuppression();
        for (Reason reason : row.invalidations)
            service->invalidateMenuBarItemCaches(reason);
        EXPECT_EQ(service->deferredMenuBarCacheWarmupReason, row.deferred);
        EXPECT_FALSE(service->menuBarCacheWarmupTask);
        // Passing false ends the suppression and forgets the reason without running it, which also
        // leaves the next row a clean start.
        service->endCacheWarmupSuppression(false);
        EXPECT_FALSE(service->deferredMenuBarCacheWarmupReason);
        EXPECT_FALSE(service->menuBarCacheWarmupTask);
    }

    // Nested suppression runs the deferred warm-up only at the outermost end.
    service->endCacheWarmupSuppression(true);  // without a begin: nothing
    // The depth must not fall below zero, or the next begin would merely bring it back to zero and
    // suppress nothing.
    EXPECT_EQ(service->menuBarCacheWarmupSuppressionDepth, 0);
    // The depth goes to 2, then 1 after the first end, which keeps the reason waiting, then 0
    // after the second, which starts the warm-up.
    service->beginCacheWarmupSuppression();
    service->beginCacheWarmupSuppression();
    service->invalidateMenuBarItemCaches(Reason::conceal);
    service->endCacheWarmupSuppression(true);
    EXPECT_FALSE(service->menuBarCacheWarmupTask);
    EXPECT_EQ(service->deferredMenuBarCacheWarmupReason, Reason::conceal);
    service->endCacheWarmupSuppression(true);
    EXPECT_TRUE(service->menuBarCacheWarmupTask);
    desktop.runUntil([&] { return !service->menuBarCacheWarmupTask; }, 60);
    EXPECT_EQ(logs.count(kStore, "Pre-warming menu bar cache (conceal)..."), 1u);

    // Without suppression an invalidation's reason warms up at once.
    service->invalidateMenuBarItemCaches(Reason::structuralChange);
    EXPECT_TRUE(service->menuBarCacheWarmupTask);
}

// The trust check comes before everything else: even the attempt counter stays at zero, and a
// warm-up request logs that it was skipped and creates no task.
TEST_F(CacheTest, UntrustedRefreshesAnswerNothingAndWarmUpsSkip) {
    world->setTrusted(false);
    EXPECT_TRUE(finish(desktop, items()).empty());
    EXPECT_TRUE(finish(desktop, owners()).empty());
    EXPECT_TRUE(finish(desktop, known()).empty());
    EXPECT_EQ(service->knownOwnerRefreshDiagnostics.attemptCount, 0);
    service->warmUpMenuBarCache(Reason::reveal);
    EXPECT_FALSE(service->menuBarCacheWarmupTask);
    EXPECT_EQ(logs.count(kStore, "Skipping cache warmup (reveal) - accessibility not granted"), 1u);
}

// No status items at all: nobody to scan.
class EmptyMenuBarCacheTest : public CacheTest {
  protected:
    // A screen with neither system items nor apps. The base constructor's latency loop simply
    // covers whatever is running.
    EmptyMenuBarCacheTest()
        : CacheTest(test::ScenarioBuilder().screen(Rect{0, 0, 1512, 982}).build()) {}
};

TEST_F(EmptyMenuBarCacheTest, KnownOwnerRefreshFallsBackWhenNoOwnerIsFound) {
    const Positions none = finish(desktop, known());
    EXPECT_TRUE(none.empty());
    // A copy, unlike the references used in other tests, so it has to be taken again after the
    // second refresh.
    auto d = service->knownOwnerRefreshDiagnostics;
    EXPECT_EQ(d.lastOutcome, "fallback.noOwners");
    EXPECT_EQ(d.fullFallbackCount, 1);

    // Owners that are gone give nothing, and a rediscovery finds nobody either.
    seedItems(10);
    service->menuBarItemCacheTime = AccessibilityService::kDistantPast;
    // An owner that is not on this desktop: the first try finds 0 of 10, and the expired date
    // makes the service look for owners again.
    service->menuBarOwnersCache = {owner("com.vendor.gone")};
    service->menuBarOwnersCacheTime = AccessibilityService::kDistantPast;
    EXPECT_TRUE(finish(desktop, known()).empty());
    d = service->knownOwnerRefreshDiagnostics;
    EXPECT_EQ(d.lastOutcome, "fallback.ownerRefreshEmpty");
    // The diagnostics were not reset between the two refreshes, so both totals include the first
    // one.
    EXPECT_EQ(d.fullFallbackCount, 2);
    EXPECT_EQ(d.attemptCount, 2);
    EXPECT_EQ(logs.count(kStore,
                         "Known-owner position refresh coverage too low and owner refresh "
                         "returned no owners (seeded=10 refreshed=0)"),
              1u);
}

}  // namespace
}  // namespace tovelin
