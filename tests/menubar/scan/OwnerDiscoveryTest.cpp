// Owner discovery: which processes own menu-bar icons, as whole applications or one entry per
// menu extra, sorted by name and cached for 10 s.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ScanTestSupport.h"
#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/foundation/Text.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;
using test::finish;
using Owners = std::vector<RunningApp>;

/// Every kind of owner, plus a helper process without a bundle identifier inside an application
/// bundle and a second process of our own bundle identifier.
Scenario ownersScenario() {
    // The two extra processes are appended to the shared scenario, so the expected list in the
    // first test is that scenario's owners plus com.vendor.host.
    Scenario s = test::everyKindOfOwner();
    ApplicationSpec agent;
    agent.id = "agent";
    agent.name = "Host Agent";
    agent.pid = 900;
    // With no bundle identifier of its own, the agent can be attributed only through this path. It
    // lies inside Host.app, whose bundle entry below supplies com.vendor.host.
    agent.executablePath = "/Applications/Host.app/Contents/Helpers/agent";
    s.applications.push_back(agent);
    BundleSpec host;
    host.path = "/Applications/Host.app";
    host.bundleIdentifier = "com.vendor.host";
    s.bundles.push_back(host);
    ApplicationSpec twinOfUs;
    twinOfUs.id = "tovelin-copy";
    // Same bundle identifier as ours but another pid. Its item is absent from the expected owners,
    // so comparing pids alone would not be enough to leave our own icons out.
    twinOfUs.bundleIdentifier = "com.tovelin.app";
    twinOfUs.name = "Tovelin Copy";
    twinOfUs.pid = 901;
    s.applications.push_back(twinOfUs);
    // A status item refers to its owner by the application's id, not by bundle identifier, which
    // the agent does not have.
    for (const auto& [owner, identifier] :
         {std::pair{"agent", "host.item"}, std::pair{"tovelin-copy", "copy.item"}}) {
        StatusItemSpec item;
        item.owner = owner;
        item.identifier = identifier;
        item.title = identifier;
        s.menuBar.push_back(item);
    }
    return s;
}

// Runs discovery against a simulated desktop with a service made afresh for each test, so no
// cached owners carry over from one test to the next. Derived fixtures pass another scenario to
// the constructor.
class OwnerDiscoveryTest : public ::testing::Test {
  protected:
    explicit OwnerDiscoveryTest(Scenario scenario = ownersScenario())
        : desktop(std::move(scenario), {.inMemoryPreferences = true}),
          world(AccessibilityWorld::of(desktop.desktopPointer())),
          service(AccessibilityService::make()) {}

    // Spawns the asynchronous listing and hands the task to `finish` together with the desktop, so
    // tests can call discovery like a plain function. The time it takes is measured on the
    // simulated clock.
    Owners discover() {
        auto svc = service;
        return finish(desktop, spawn([svc]() -> Async<Owners> {
                          Owners o = co_await svc->listMenuBarOwners();
                          co_return o;
                      }));
    }
    // The pointer refers into the vector passed in, so that vector must outlive it and stay
    // unchanged. A missing identity gives nullptr. Whole owners match by bare bundle identifier,
    // single extras by their full identity.
    const RunningApp* find(const Owners& owners, const std::string& identity) {
        for (const auto& o : owners)
            if (o.uniqueId() == identity)
                return &o;
        return nullptr;
    }

    // Declared before the desktop, so capture begins before the desktop is built and ends after it
    // is destroyed.
    test::CapturedLogs logs;
    test::TestDesktop desktop;
    std::shared_ptr<AccessibilityWorld> world;
    std::shared_ptr<AccessibilityService> service;
};

TEST_F(OwnerDiscoveryTest, ListsWholeOwnersAndEveryMenuExtraByName) {
    const Owners owners = discover();
    auto got = test::identities(owners);
    // Three forms of identity appear: a whole owner is its bundle identifier, a top-bar extra adds
    // "::axid:" and its own identifier, and a system extra stands alone without its host.
    std::vector<std::string> want = {
        "com.vendor.alpha",
        "com.vendor.twin",
        "com.apple.qqtool",
        "com.vendor.legacy",
        "com.vendor.probe",
        "com.vendor.host",
        "com.vendor.topbar::axid:topbar.cpu",
        "com.vendor.topbar::axid:topbar.net",
        "com.apple.menuextra.clock",
        "com.apple.menuextra.controlcenter",
        "com.apple.menuextra.spotlight",
    };
    // Both lists are sorted only to compare content; the real order is checked on the untouched
    // owners next.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // Compares with the localized order, so a plain byte-wise sort in the service could fail here.
    // Entries with equal names may stand either way round.
    EXPECT_TRUE(std::is_sorted(owners.begin(), owners.end(), [](const auto& a, const auto& b) {
        return localizedCompare(a.name, b.name) < 0;
    }));

    // A whole owner stands at its right-most compact window.
    const RunningApp* alpha = find(owners, "com.vendor.alpha");
    ASSERT_NE(alpha, nullptr);
    // Starts far left of any real frame, so the first item is always taken. The choice goes by
    // centre, while the checks below compare left edge and width.
    double rightmost = -1e9;
    Rect right;
    for (const auto& item : desktop.desktop().statusItems(desktop.pid("com.vendor.alpha")))
        if (item.frame.midX() > rightmost) {
            rightmost = item.frame.midX();
            right = item.frame;
        }
    EXPECT_EQ(alpha->xPosition, right.minX());
    EXPECT_EQ(alpha->width, right.width());
    EXPECT_FALSE(alpha->menuExtraIdentifier);

    // Only windows show the legacy owner's icon.
    EXPECT_TRUE(service->bundlesWithoutExtrasMenuBar.contains("com.vendor.legacy"));
    EXPECT_FALSE(service->bundlesWithoutExtrasMenuBar.contains("com.vendor.alpha"));
    EXPECT_EQ(service->menuBarOwnersCache, owners);
}

TEST_F(OwnerDiscoveryTest, AnswersFromTheCacheForTenSeconds) {
    const Owners first = discover();
    // Just short of the ten seconds, so the cache must still answer.
    desktop.runFor(9.9);
    // Reset after the wait, so the zero below covers the second discovery alone: a cached answer
    // sends no accessibility message.
    world->resetMessageCounts();
    EXPECT_EQ(discover(), first);
    EXPECT_EQ(world->totalMessageCount(), 0u);
    EXPECT_EQ(logs.count("AccessibilityMenuBarScanningService", "Returning cached menu bar owners"),
              1u);

    // A young but empty cache does not answer.
    service->menuBarOwnersCache.clear();
    EXPECT_EQ(discover().size(), first.size());
    // Messages were sent, so the equal size comes from a new discovery and not from the cache.
    EXPECT_GT(world->totalMessageCount(), 0u);
}

TEST_F(OwnerDiscoveryTest, UntrustedOrCancelledDiscoveryStoresNothing) {
    world->setTrusted(false);
    EXPECT_TRUE(discover().empty());
    // An unchanged time stamp means the empty answer was not cached, so a grant can take effect at
    // the next call.
    EXPECT_EQ(service->menuBarOwnersCacheTime, AccessibilityService::kDistantPast);

    world->setTrusted(true);
    // Ten milliseconds per message keep the discovery waiting when it is cancelled after five.
    // Without latency it could finish before the cancel.
    for (const auto& p : desktop.desktop().runningApplications())
        world->setLatency(p.pid, seconds(0.01));
    auto svc = service;
    auto task = spawn([svc]() -> Async<Owners> {
        Owners o = co_await svc->listMenuBarOwners();
        co_return o;
    });
    desktop.runFor(0.005);
    task.cancel();
    // Cancellation gives an empty list rather than the owners found so far, and neither list nor
    // time stamp is stored.
    EXPECT_TRUE(finish(desktop, task).empty());
    EXPECT_TRUE(service->menuBarOwnersCache.empty());
    EXPECT_EQ(service->menuBarOwnersCacheTime, AccessibilityService::kDistantPast);
}

TEST_F(OwnerDiscoveryTest, SlowAndHungOwnersAreProbedSideBySide) {
    // The baseline is taken before any delay is arranged; both rows must find the same identities.
    const Owners healthy = discover();
    const Pid alpha = desktop.pid("com.vendor.alpha"), twin = desktop.pid("com.vendor.twin");
    struct Row {
        const char* name;
        std::function<void()> arrange;
        double atLeast, below;  // seconds of the whole discovery
    };
    const Row rows[] = {
        // One message's latency for the probes in all, not one per candidate.
        {"every owner answers after 50 ms",
         [&] {
             // The hosts whose items are read one by one later answer at once.
             const std::set<Pid> hosts = {desktop.pid("com.apple.controlcenter"),
                                          desktop.pid("com.apple.systemuiserver"),
                                          desktop.pid("com.vendor.topbar")};
             for (const auto& p : desktop.desktop().runningApplications())
                 if (!hosts.contains(p.pid))
                     world->setLatency(p.pid, seconds(0.05));
         },
         0.05, 0.1},
        // One messaging time-out, however many owners hang.
        {"two owners hang",
         [&] {
             // Both hang at once: side by side they cost one time-out of about 6 s, in sequence
             // about 12 s, far beyond the 6.5 allowed.
             world->setResponding(alpha, false);
             world->setResponding(twin, false);
         },
         6.0, 6.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        // Expires the list left by the previous discovery. Otherwise the cache would answer at
        // once and the lower bound would fail.
        service->menuBarOwnersCacheTime = AccessibilityService::kDistantPast;
        const Instant start = now();
        const Owners owners = discover();
        const double took = (now() - start).count();
        EXPECT_GE(took, row.atLeast);
        EXPECT_LT(took, row.below);
        // A hung owner is still listed by its windows; every other owner as before.
        EXPECT_EQ(test::identities(owners), test::identities(healthy));
        // Undoes the row's arrangement for every process, so delays do not add up across rows.
        for (const auto& p : desktop.desktop().runningApplications()) {
            world->setLatency(p.pid, seconds(0));
            world->setResponding(p.pid, true);
        }
    }
}

// A known agent of the outside top-bar application whose bar cannot be read completely.
class UnreadableTopBarTest : public OwnerDiscoveryTest {
  protected:
    // Static because it runs to produce the base class's argument, before any part of this object
    // exists.
    static Scenario scenario() {
        Scenario s = test::ScenarioBuilder()
                         .screen(Rect{0, 0, 1512, 982})
                         .systemItems()
                         .app("at.obdev.littlesnitch.agent", "Little Snitch Agent")
                         .app("com.vendor.otherbar", "Other Bar")
                         .build();
        // Both hosts get the same kind of bar with one item each, so the different outcomes in the
        // test come down to which bundle is known.
        test::makeTopBarHost(s, "at.obdev.littlesnitch.agent", {{"snitch.rules", 30}});
        test::makeTopBarHost(s, "com.vendor.otherbar", {{"other.cpu", 30}});
        return s;
    }
    UnreadableTopBarTest() : OwnerDiscoveryTest(scenario()) {}
};

TEST_F(UnreadableTopBarTest, KnownAgentIsListedWholeWithoutPosition) {
    // Faults go in before the first discovery, since a good result would be cached. The bar itself
    // can still be fetched; only counting its children fails.
    for (const char* bundle : {"at.obdev.littlesnitch.agent", "com.vendor.otherbar"}) {
        auto bar = ax::Element::application(desktop.pid(bundle)).copyAttributeValue("AXMenuBar");
        ASSERT_TRUE(bar);
        ChildrenFault fault;
        fault.countError = ax::AXError::cannotComplete;
        world->setChildrenFault(*bar->asElement(), fault);
    }
    const Owners owners = discover();
    const RunningApp* agent = find(owners, "at.obdev.littlesnitch.agent");
    ASSERT_NE(agent, nullptr);
    // The item's place could not be read, so the entry carries no position instead of a made-up
    // one.
    EXPECT_FALSE(agent->xPosition);
    // An unknown host whose bar cannot be read is not listed at all.
    EXPECT_EQ(find(owners, "com.vendor.otherbar"), nullptr);
    EXPECT_EQ(
        logs.count("AccessibilityMenuBarScanningService",
                   "Top-bar host owner fallback candidate bundle=at.obdev.littlesnitch.agent"),
        1u);
}

TEST(OwnerBundleIdentifierTest, ComesFromTheProcessItsBundleOrAnEnclosingApplication) {
    Scenario s = test::ScenarioBuilder().screen(Rect{0, 0, 1512, 982}).build();
    struct Row {
        const char* name;
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> bundlePath;
        std::optional<std::string> executablePath;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"own identifier", "com.vendor.own", std::nullopt, std::nullopt, "com.vendor.own"},
        {"bundle at its location", std::nullopt, "/Applications/Host.app", std::nullopt,
         "com.vendor.host"},
        {"nested helper", std::nullopt, std::nullopt,
         "/Applications/Host.app/Contents/Library/Helper.app/Contents/MacOS/helper",
         "com.vendor.helper"},
        {"helper in an unknown bundle", std::nullopt, std::nullopt,
         "/Applications/Host.app/Contents/Library/Ghost.app/Contents/MacOS/ghost",
         "com.vendor.host"},
        {"no application bundle", std::nullopt, std::nullopt, "/usr/libexec/daemon", std::nullopt},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    int pid = 700;
    for (const Row& row : rows) {
        ApplicationSpec app;
        // The row's name doubles as the id by which its pid is looked up later, as most rows have
        // no bundle identifier. Names must stay unique.
        app.id = row.name;
        app.pid = pid++;
        app.bundleIdentifier = row.bundleIdentifier;
        app.bundlePath = row.bundlePath;
        app.executablePath = row.executablePath;
        s.applications.push_back(app);
    }
    // The bundles must be in the scenario before the desktop is built from it.
    s.bundles.push_back(
        {"/Applications/Host.app", "com.vendor.host", nlohmann::json::object(), true});
    s.bundles.push_back({"/Applications/Host.app/Contents/Library/Helper.app", "com.vendor.helper",
                         nlohmann::json::object(), true});
    test::TestDesktop desktop(s, {.inMemoryPreferences = true});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto app = appkit::RunningApplication::withProcessIdentifier(desktop.pid(row.name));
        ASSERT_TRUE(app);
        EXPECT_EQ(AccessibilityMenuBarScanningService::ownerBundleIdentifier(*app), row.expected);
    }
}

}  // namespace
}  // namespace tovelin
