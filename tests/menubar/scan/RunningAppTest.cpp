/*
 * Checks the value that describes one menu-bar owner, and the process-wide cache of names and
 * categories behind it. The first tests fill values by hand and look at centre, unmovable items,
 * equality, identity and policy. The cache tests drive cachedMetadata with made-up process facts
 * and tell a hit from a miss by the name that comes back: a hit gives the stored name, a miss the
 * one just passed in. The cache is static state shared between tests, so those that use it reset
 * it before and after. The last test goes through a simulated desktop, from running process and
 * bundle to finished value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "menubar/scan/MenuBarItemPosition.h"
#include "menubar/scan/RunningApp.h"
#include "platform/appkit/RunningApplication.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

// The bundle identifier is fixed, so two results share one uniqueId and can differ only in their
// coordinates.
RunningApp positioned(std::optional<double> x, std::optional<double> width) {
    RunningApp app;
    app.bundleId = "com.vendor";
    app.xPosition = x;
    app.width = width;
    return app;
}

// The centre is x plus half the width, 100 + 20 / 2 = 110. An absent, zero or negative width falls
// back to x itself, and without x there is no centre, even when a width is known.
TEST(RunningAppTest, CenterX) {
    struct Case {
        std::optional<double> x, width, expected;
    };
    const Case rows[] = {
        {std::nullopt, 20.0, std::nullopt},
        {100.0, std::nullopt, 100.0},
        {100.0, 20.0, 110.0},
        {100.0, 0.0, 100.0},
        {100.0, -4.0, 100.0},
    };
    for (const Case& row : rows) {
        EXPECT_EQ(positioned(row.x, row.width).centerX(), row.expected);
    }
}

// Two ways lead to unmovable: Apple's Control Center bundle together with the name "Clock" or
// "Control Center", or the clock's or Control Center's menu-extra identifier, which counts even
// under another bundle. The name alone is not enough, as the vendor's "Clock" shows, nor is the
// bundle alone, as Battery shows.
TEST(RunningAppTest, UnmovableSystemItems) {
    struct Case {
        const char* bundle;
        const char* name;
        std::optional<std::string> extra;
        bool unmovable;
    };
    const Case rows[] = {
        {"com.apple.controlcenter", "Clock", std::nullopt, true},
        {"com.apple.controlcenter", "Control Center", std::nullopt, true},
        {"com.apple.controlcenter", "Battery", std::nullopt, false},
        {"com.vendor.clock", "Clock", std::nullopt, false},
        {"com.vendor", "Anything", "com.apple.menuextra.clock", true},
        {"com.apple.controlcenter", "Control", "com.apple.menuextra.controlcenter", true},
        {"com.apple.controlcenter", "Wi-Fi", "com.apple.menuextra.wifi", false},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        RunningApp app;
        app.bundleId = row.bundle;
        app.name = row.name;
        app.menuExtraIdentifier = row.extra;
        EXPECT_EQ(app.isUnmovableSystemItem(), row.unmovable);
    }
}

// Two values that differ only in x, 100 against 102, are unequal yet name the same item. Code that
// asks whether an item is still the same one must compare uniqueId, not the whole value.
TEST(RunningAppTest, EqualityIsMemberwiseWhileIdentityIsShared) {
    RunningApp a = positioned(100, 22);
    RunningApp b = positioned(102, 22);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.uniqueId(), b.uniqueId());
    b.xPosition = 100;
    EXPECT_EQ(a, b);
    // Equal values must hash alike, or unordered containers would hold the same value twice.
    EXPECT_EQ(std::hash<RunningApp>{}(a), std::hash<RunningApp>{}(b));

    // Negative zero is equal to zero and hashes like it.
    RunningApp zero = positioned(0.0, 22), negativeZero = positioned(-0.0, 22);
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<RunningApp>{}(zero), std::hash<RunningApp>{}(negativeZero));

    // Icons compare as objects, not by content.
    RunningApp withIcon = a, withOtherIcon = a;
    withIcon.icon = std::make_shared<platform::Image>();
    withOtherIcon.icon = std::make_shared<platform::Image>();
    EXPECT_NE(withIcon, withOtherIcon);
    // Sharing the pointer makes the two equal again, so the icon was the one difference.
    withOtherIcon.icon = withIcon.icon;
    EXPECT_EQ(withIcon, withOtherIcon);

    // Both hold the same app and x, so the unequal result rests on the width alone, 22 against 23.
    MenuBarItemPosition p{a, 100, 22}, q{a, 100, 23};
    EXPECT_NE(p, q);
}

// 0, 1 and 2 are AppKit's regular, accessory and prohibited activation policies. A number outside
// them, here 7, becomes unknown rather than failing.
TEST(RunningAppTest, PolicyFromActivationPolicy) {
    EXPECT_EQ(RunningApp::policyFromActivationPolicy(0), RunningApp::Policy::regular);
    EXPECT_EQ(RunningApp::policyFromActivationPolicy(1), RunningApp::Policy::accessory);
    EXPECT_EQ(RunningApp::policyFromActivationPolicy(2), RunningApp::Policy::prohibited);
    EXPECT_EQ(RunningApp::policyFromActivationPolicy(7), RunningApp::Policy::unknown);
    EXPECT_EQ(rawValue(RunningApp::Policy::prohibited), "prohibited");
    EXPECT_EQ(fromRawValue<RunningApp::Policy>("unknown"), RunningApp::Policy::unknown);
}

// Empties the static cache around each test; entries left by another test would turn a first
// lookup into a hit and upset the counts.
class MetadataCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { RunningApp::resetMetadataCache(); }
    void TearDown() override { RunningApp::resetMetadataCache(); }

    // Leaves the bundle location unset; a test that wants one sets it on the result.
    static RunningApp::ApplicationFacts facts(int pid, std::optional<std::string> bundle,
                                              std::optional<std::string> name) {
        RunningApp::ApplicationFacts f;
        f.pid = pid;
        f.bundleIdentifier = std::move(bundle);
        f.localizedName = std::move(name);
        return f;
    }
    // Answers with the same category whatever it is asked and counts the calls, so a test can see
    // whether a lookup went to the bundle at all. The lambda holds a pointer to the fixture and
    // must not outlive it.
    DeclaredCategoryReader countingReader() {
        return [this](const std::string&) {
            ++reads;
            return DeclaredCategory{true, "public.app-category.developer-tools"};
        };
    }
    std::atomic<int> reads{0};
};

TEST_F(MetadataCacheTest, FirstLookupComputesLaterLookupsReuse) {
    auto f = facts(10, "com.unknown.thing", "Thing");
    f.bundleLocation = "/Applications/Thing.app";
    auto first = RunningApp::cachedMetadata(f, std::nullopt, countingReader());
    EXPECT_EQ(first.name, "Thing");
    EXPECT_EQ(first.category, AppCategory::developerTools);
    // The key stays the same while the name changes, so a lookup that computed afresh would show
    // "Renamed".
    f.localizedName = "Renamed";
    auto second = RunningApp::cachedMetadata(f, std::nullopt, countingReader());
    EXPECT_EQ(second.name, "Thing");  // nothing is re-read
    EXPECT_EQ(reads.load(), 1);
}

TEST_F(MetadataCacheTest, KeysAndFallbackNames) {
    auto nameless = RunningApp::cachedMetadata(facts(77, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(nameless.name, "Unknown");
    // The "pid:" key is shared by every lookup of that process without a bundle identifier.
    auto again = RunningApp::cachedMetadata(facts(77, "", "Late name"), "");
    EXPECT_EQ(again.name, "Unknown");
    // A given identifier is the key even when the process has another one.
    auto given = RunningApp::cachedMetadata(facts(78, "com.real", "Real"), "com.scanned");
    auto byGiven = RunningApp::cachedMetadata(facts(79, "com.else", "Else"), "com.scanned");
    EXPECT_EQ(given.name, "Real");
    EXPECT_EQ(byGiven.name, "Real");
    // The two keys are process 77's and "com.scanned". Had the processes' own identifiers been
    // used, "com.real" and "com.else" would have made entries too.
    EXPECT_EQ(RunningApp::metadataCacheCount(), 2u);
}

TEST_F(MetadataCacheTest, EvictsTheLeastRecentlyUsedKeyBeyond128) {
    for (int i = 0; i < 128; ++i)
        RunningApp::cachedMetadata(facts(i, "com.app" + std::to_string(i), "App"), std::nullopt);
    // Touch the oldest key so that the second-oldest goes instead.
    RunningApp::cachedMetadata(facts(0, "com.app0", "App"), std::nullopt);
    // This is the 129th key. After the touch above the order of age starts at app1, so app1 goes
    // and app0 stays.
    RunningApp::cachedMetadata(facts(500, "com.app500", "New"), std::nullopt);
    EXPECT_EQ(RunningApp::metadataCacheCount(), 128u);
    // The new name is bait: "App" proves a hit, and below "Recomputed" proves a miss.
    auto survivor = RunningApp::cachedMetadata(facts(0, "com.app0", "Changed"), std::nullopt);
    EXPECT_EQ(survivor.name, "App");
    auto evicted = RunningApp::cachedMetadata(facts(1, "com.app1", "Recomputed"), std::nullopt);
    EXPECT_EQ(evicted.name, "Recomputed");
}

// A crowd of more owners than the cache holds, looked up in turn scan after scan: every lookup
// evicts, and what stays is always the 128 keys looked up last, each with what was read for it.
TEST_F(MetadataCacheTest, EvictionsInARowKeepTheLast128) {
    // The number fixes both pid and key, while the name marks the moment of the lookup, so the
    // returned name tells when the entry was computed.
    const auto lookUp = [&](int i, const std::string& name) {
        return RunningApp::cachedMetadata(facts(i, "com.crowd.app" + std::to_string(i), name),
                                          std::nullopt)
            .name;
    };
    // Between two lookups of one key come 299 others, more than the 128 places, so each scan
    // misses throughout and gets its own name back. Keys 172 to 299 remain at the end, as 300 -
    // 128 = 172.
    for (int scan = 0; scan < 3; ++scan)
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(lookUp(i, "Scan " + std::to_string(scan)), "Scan " + std::to_string(scan));
    EXPECT_EQ(RunningApp::metadataCacheCount(), 128u);
    // The last scan's 128 are hits, newest last, so that none of them is evicted meanwhile.
    for (int i = 172; i < 300; ++i)
        EXPECT_EQ(lookUp(i, "Later"), "Scan 2") << i;
    // One more key evicts the least recent of them (172), which is read again when looked up.
    EXPECT_EQ(lookUp(171, "Later"), "Later");
    EXPECT_EQ(lookUp(173, "Later"), "Scan 2");
    // A miss as well: it puts 172 back and pushes out 174, the oldest now that 173 has just been
    // used. The count therefore stays at 128.
    EXPECT_EQ(lookUp(172, "Later"), "Later");
    EXPECT_EQ(RunningApp::metadataCacheCount(), 128u);
}

// Four threads make 800 lookups over the same ten keys. Which thread's name is stored depends on
// timing, so the test checks only the number of entries.
TEST_F(MetadataCacheTest, ConcurrentLookupsKeepOneEntry) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                RunningApp::cachedMetadata(facts(i % 10, "com.shared" + std::to_string(i % 10),
                                                 "Name" + std::to_string(t)),
                                           std::nullopt);
        });
    }
    // The count is read after every thread has ended; destroying a thread that was not joined
    // would also terminate the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(RunningApp::metadataCacheCount(), 10u);
}

}  // namespace
}  // namespace tovelin

namespace tovelin {
namespace {

// Runs outside the cache fixture and so resets the cache itself, at the start to compute from this
// desktop's bundles and at the end to leave nothing to later tests.
TEST(RunningAppFromPlatformTest, OwnersAreDescribedFromTheirProcessAndBundle) {
    RunningApp::resetMetadataCache();
    auto scenario = test::ScenarioBuilder()
                        .laptop()
                        .app("com.vendor.puzzler", "Puzzler")
                        .app("com.vendor.broken", "Broken")
                        .build();
    platform::desktop::BundleSpec games;
    games.path = "/Applications/Puzzler.app";
    games.bundleIdentifier = "com.vendor.puzzler";
    games.infoDictionary = {{"LSApplicationCategoryType", "public.app-category.puzzle-games"}};
    // The copy keeps the puzzle-games entry, so the category "other" expected below comes from a
    // bundle that cannot be opened, not from one that declares nothing.
    platform::desktop::BundleSpec broken = games;
    broken.path = "/Applications/Broken.app";
    broken.opens = false;
    scenario.bundles = {games, broken};
    test::TestDesktop desktop(scenario, {.inMemoryPreferences = true});

    auto puzzler = platform::appkit::RunningApplication::runningApplications("com.vendor.puzzler");
    ASSERT_EQ(puzzler.size(), 1u);
    RunningApp app =
        RunningApp::fromApplication(puzzler.front(), "com.vendor.puzzler", 100.0, 24.0);
    EXPECT_EQ(app.name, "Puzzler");
    EXPECT_EQ(app.category, AppCategory::games);
    EXPECT_EQ(app.policy, RunningApp::Policy::accessory);
    EXPECT_EQ(app.icon, puzzler.front().icon());
    EXPECT_EQ(app.uniqueId(), "com.vendor.puzzler");
    // 100 + 24 / 2 = 112: position and width come from the call, not from the process.
    EXPECT_EQ(app.centerX(), 112.0);

    auto other = platform::appkit::RunningApplication::runningApplications("com.vendor.broken");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(RunningApp::fromApplication(other.front(), "com.vendor.broken").category,
              AppCategory::other);
    RunningApp::resetMetadataCache();
}

}  // namespace
}  // namespace tovelin
