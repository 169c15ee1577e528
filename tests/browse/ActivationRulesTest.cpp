// The rules of an activation as tables: which live item stands for the requested icon, where to
// click without the Accessibility path, which clicks come first, which successes count, when a
// failed attempt is retried, the gate, and how a reaction check concludes; then the on-screen
// wait and the timed attempt against the desktop's owners.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>

#include "BrowseDesktop.h"
#include "browse/AccessibilityClickService.h"
#include "browse/SearchActivationGate.h"
#include "browse/SearchService.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/desktop/Desktop.h"

namespace tovelin::test {
namespace {

using Origin = SearchServiceSupport::ActivationOrigin;

RunningApp icon(std::string bundle, std::optional<double> x = std::nullopt,
                std::optional<std::string> extra = std::nullopt,
                std::optional<std::int64_t> index = std::nullopt, std::string name = "") {
    RunningApp a;
    a.bundleId = std::move(bundle);
    a.name = name.empty() ? a.bundleId : std::move(name);
    a.xPosition = x;
    a.width = x ? std::optional<double>(22) : std::nullopt;
    a.menuExtraIdentifier = std::move(extra);
    a.statusItemIndex = index;
    return a;
}

std::vector<MenuBarItemPosition> measured(std::vector<RunningApp> apps) {
    std::vector<MenuBarItemPosition> items;
    for (auto& app : apps)
        items.push_back({app, app.xPosition.value_or(0), app.width.value_or(0)});
    return items;
}

TEST(ActivationRules, TheLiveItemThatStandsForTheRequest) {
    const RunningApp a0 = icon("com.a", 530, std::nullopt, 0);
    const RunningApp a1 = icon("com.a", 480, std::nullopt, 1);
    struct Row {
        const char* name;
        RunningApp requested;
        std::vector<RunningApp> live;
        const char* method;
        std::string chosen;  // the chosen identity
    };
    const Row rows[] = {
        {"identity",
         icon("com.a", 100, std::nullopt, 1),
         {a0, a1},
         " method=uniqueId",
         "com.a::statusItem:1"},
        {"status-item index",
         icon("com.c", 100, "old", 2),
         {icon("com.c", 200, "new", 2)},
         " method=bundle+statusItemIndex",
         "com.c::axid:new"},
        // A precise request whose owner now shows two items never guesses between them.
        {"precise identity lost",
         icon("com.a", 500, std::nullopt, 5),
         {a0, a1},
         " method=preciseIdentityLost",
         "com.a::statusItem:5"},
        {"whole app, no position",
         icon("com.a"),
         {a0, a1},
         " method=firstSameBundle",
         "com.a::statusItem:0"},
        {"whole app, nearest",
         icon("com.a", 500),
         {a0, a1},
         " method=closestSameBundleX",
         "com.a::statusItem:1"},
        {"whole app, an item without x is nearest",
         icon("com.a", 500),
         {a0, icon("com.a", std::nullopt, std::nullopt, 1)},
         " method=closestSameBundleX",
         "com.a::statusItem:1"},
        {"a precise request with one item left",
         icon("com.a", 500, "gone"),
         {a0},
         " method=closestSameBundleX",
         "com.a::statusItem:0"},
        {"helper family",
         icon("at.obdev.littlesnitch", 400, std::nullopt, std::nullopt, "Little Snitch"),
         {icon("at.obdev.littlesnitch.agent", 420, std::nullopt, std::nullopt, "Little Snitch")},
         " method=helperFamily",
         "at.obdev.littlesnitch.agent"},
        {"nothing of it", icon("com.gone", 10), {a0}, " method=originalFallback", "com.gone"},
        {"an empty list", icon("com.gone", 10), {}, " method=originalFallback", "com.gone"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto choice = SearchService::chooseClickTarget(row.requested, measured(row.live));
        EXPECT_EQ(choice.method, row.method);
        EXPECT_EQ(choice.app.uniqueId(), row.chosen);
    }
}

TEST(ActivationRules, TheFallbackCentre) {
    const platform::Rect screen{0, 0, 1440, 900};
    struct Row {
        const char* name;
        RunningApp target;
        std::optional<RunningApp> requested;
        std::optional<platform::Rect> screen;
        std::optional<platform::Point> centre;
        std::optional<double> primaryTop = 900;  // the primary screen's top edge (AppKit)
    };
    RunningApp noWidth = icon("com.r", 700);
    noWidth.width.reset();
    const Row rows[] = {
        {"the target's place", icon("com.t", 100), std::nullopt, screen, platform::Point{111, 15}},
        {"off this screen: the request's place", icon("com.t", 2000), noWidth, screen,
         platform::Point{711, 15}},
        {"6 points of slack", icon("com.t", -6), std::nullopt, screen, platform::Point{5, 15}},
        {"no screen to judge by", icon("com.t", -9000), std::nullopt, std::nullopt,
         platform::Point{-8989, 15}},
        {"nowhere", icon("com.t", -9000), icon("com.r", 5000), screen, std::nullopt},
        {"no position at all", icon("com.t"), std::nullopt, screen, std::nullopt},
        // The menu bar of the screen the icons stand on, not the primary's.
        {"a display above the primary", icon("com.t", 100), std::nullopt,
         platform::Rect{0, 900, 1920, 1080}, platform::Point{111, -1065}},
        {"a taller display left of it", icon("com.t", -1000), std::nullopt,
         platform::Rect{-1920, 0, 1920, 1080}, platform::Point{-989, -165}},
        {"the primary's top unknown", icon("com.t", 100), std::nullopt,
         platform::Rect{0, 900, 1920, 1080}, platform::Point{111, 15}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SearchService::spatialFallbackCenter(row.target, row.requested, row.screen,
                                                       row.primaryTop),
                  row.centre);
    }
}

TEST(ActivationRules, WhichClickComesFirstWhichCountsAndWhichIsRetried) {
    struct Hardware {
        RunningApp app;
        bool right;
        Origin origin;
        bool first;
    };
    const Hardware hardware[] = {
        {icon("com.v", 1, "v.item"), false, Origin::direct, false},
        {icon("com.v", 1, "v.item"), true, Origin::direct, true},
        {icon("com.v", 1, "v.item"), false, Origin::browsePanel, true},
        {icon("com.v", 1), false, Origin::automation, true},
        {icon("com.v", 1, "com.apple.menuextra.battery"), false, Origin::direct, true},
        {icon("com.apple.x", 1, "x.item"), false, Origin::direct, true},
    };
    for (const auto& row : hardware)
        EXPECT_EQ(SearchService::preferHardwareFirst(row.app, row.right, row.origin), row.first)
            << row.app.uniqueId();

    struct Acceptance {
        SearchClickAttemptResult attempt;
        bool flow;
        bool accepted;
    };
    const Acceptance acceptance[] = {
        {{true, false, "verified (shownMenu)"}, true, true},
        {{true, false, "unavailable (no comparable AX reaction signals)"}, true, false},
        {{true, false, "unavailable (no comparable AX reaction signals)"}, false, true},
        {{false, false, "failed (no observable menu/panel reaction)"}, false, false},
        {{false, true, "failed (timed out)"}, false, false},
    };
    for (const auto& row : acceptance)
        EXPECT_EQ(SearchService::acceptsAttempt(row.attempt, row.flow), row.accepted)
            << row.attempt.verification;

    struct Retry {
        bool withoutExtras;
        bool timedOut;
        double seconds;
        std::optional<std::string> skip;
    };
    const Retry retries[] = {
        {false, false, 0.4, std::nullopt},
        {false, false, 1.5, std::nullopt},
        {false, false, 1.6, "first attempt already slow"},
        {false, true, 0.9, "first attempt timed out"},
        {true, true, 0.9, "AXExtrasMenuBar unavailable"},
    };
    for (const auto& row : retries)
        EXPECT_EQ(SearchService::retrySkipReason(row.withoutExtras, row.timedOut, row.seconds),
                  row.skip)
            << row.seconds;
}

TEST(ActivationRules, TheGateHoldsOneAndDebouncesTheSameIcon) {
    SearchActivationGate gate(0.45);
    const platform::Date t0{1000};
    EXPECT_TRUE(gate.begin("a", std::string("A"), t0));
    EXPECT_FALSE(gate.begin("b", std::string("B"), t0));  // held, whatever it names
    gate.finish("a", t0 + platform::seconds(1));
    struct Row {
        const char* id;
        double afterRelease;
        bool taken;
    };
    const Row rows[] = {{"a", 0.3, false}, {"b", 0.0, true}, {"a", 0.5, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const platform::Date at = t0 + platform::seconds(1 + row.afterRelease);
        EXPECT_EQ(gate.begin(row.id, std::nullopt, at), row.taken);
        if (row.taken)
            gate.finish(row.id, t0 + platform::seconds(1));  // released at the same moment
    }
}

TEST(ActivationRules, AReactionCheckWithoutAReactionConcludes) {
    using Kind = AccessibilityClickService::VerificationKind;
    const MenuExtraReactionSignals unknown;
    MenuExtraReactionSignals closed;
    closed.shownMenu = false;
    closed.expanded = false;
    MenuExtraReactionSignals withWindows = unknown;
    withWindows.windowServerWindowCount = 1;
    MenuExtraReactionSignals moreWindows = unknown;
    moreWindows.windowServerWindowCount = 2;
    struct Row {
        const char* name;
        MenuExtraReactionSignals baseline;
        MenuExtraReactionSignals last;
        MenuExtraReactionSignals full;  // taken only when asked for
        std::string label;
        Kind kind;
    };
    const Row rows[] = {
        {"comparable and unchanged", closed, closed, unknown, "no observable menu/panel reaction",
         Kind::failed},
        {"nothing known, no window count", unknown, unknown, unknown,
         "no comparable AX reaction signals", Kind::unavailable},
        {"only the window count: the full snapshot shows a window", withWindows, unknown,
         moreWindows, "windowServerWindowCount 1->2", Kind::verified},
        {"only the window count, unchanged", withWindows, unknown, withWindows,
         "no observable menu/panel reaction", Kind::failed},
        {"only the window count, unreadable later", withWindows, unknown, unknown,
         "no comparable AX reaction signals", Kind::unavailable},
        {"known before, unknown after", closed, unknown, unknown,
         "no comparable AX reaction signals", Kind::unavailable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto v = AccessibilityClickService::concludeWithoutReaction(row.baseline, row.last,
                                                                    [&] { return row.full; });
        EXPECT_EQ(v.label, row.label);
        EXPECT_EQ(v.kind, row.kind);
    }
    EXPECT_EQ(AccessibilityClickService::formatVerification({"shownMenu", Kind::verified}),
              "verified (shownMenu)");
}

// ---- Against the desktop ----------------------------------------------------------------------

class WaitAndAttemptTest : public BrowseDesktopTest {
  protected:
    std::string wait(const RunningApp& app, int timeoutMs, double* took = nullptr) {
        std::optional<std::string> outcome;
        const auto start = desktop.loop().now();
        platform::spawn(
            [](RunningApp app, int timeout,
               std::optional<std::string>* out) -> platform::Async<void> {
                std::string text =
                    co_await SearchService::shared()->waitForIconOnScreen(app, timeout);
                *out = std::move(text);
            },
            app, timeoutMs, &outcome);
        EXPECT_TRUE(desktop.runUntil([&] { return outcome.has_value(); }));
        if (took)
            *took = std::chrono::duration<double>(desktop.loop().now() - start).count();
        return outcome.value_or("");
    }
    SearchClickAttemptResult attempt(SearchClickAttemptRequest request, int timeoutMs,
                                     double* took) {
        std::optional<SearchClickAttemptResult> result;
        const auto start = desktop.loop().now();
        platform::spawn(
            [](SearchClickAttemptRequest r, int t,
               std::optional<SearchClickAttemptResult>* out) -> platform::Async<void> {
                SearchClickAttemptResult got =
                    co_await SearchService::shared()->performTimedClickAttempt(r, t);
                *out = got;
            },
            request, timeoutMs, &result);
        EXPECT_TRUE(desktop.runUntil([&] { return result.has_value(); }));
        *took = std::chrono::duration<double>(desktop.loop().now() - start).count();
        return result.value_or(SearchClickAttemptResult{});
    }
};

TEST_F(WaitAndAttemptTest, TheOnScreenWaitEndsAsItsOwnerAllows) {
    launch();
    double took = 0;
    // A hidden icon never reaches the screen: 36 polls, then the time-out.
    EXPECT_EQ(wait(listed("menu.status"), 1800, &took), "timed out after 1800ms");
    EXPECT_NEAR(took, 1.8, 0.06);
    // An owner that has quit gives no position: the fourth poll in a row ends the wait.
    const RunningApp gone = listed("window.status");
    desktop.desktop().quit(item("window.status").owner);
    EXPECT_EQ(wait(gone, 1800, &took), "skipped (icon position unavailable)");
    EXPECT_NEAR(took, 0.15, 0.03);
    // An owner known to have no extras menu bar ends it at the first poll.
    AccessibilityService::shared()->bundlesWithoutExtrasMenuBar.insert(gone.bundleId);
    EXPECT_EQ(wait(gone, 1800, &took), "skipped (AXExtrasMenuBar unavailable)");
    EXPECT_LT(took, 0.01);
    // A shown icon is stable on the second poll.
    showIcons();
    const RunningApp shown = listed("menu.status");
    EXPECT_EQ(wait(shown, 1800),
              "stable after 100ms at x=" + fmt::format("{:.1f}", eventFrame("menu.status").midX()));
}

// The attempt waits for its click even after the time-out won; a required reaction raises the
// time-out to 1800 ms, a longer one stays.
TEST_F(WaitAndAttemptTest, TheTimedAttemptRacesTheClickAndAwaitsBoth) {
    launch();
    showIcons();
    SearchClickAttemptRequest request;
    request.target = listed("slow.status");
    struct Row {
        bool requireReaction;
        int timeoutMs;
        bool timedOut;
    };
    const Row rows[] = {{false, 900, true}, {true, 900, true}, {false, 30000, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.timeoutMs);
        desktop.desktop().closeMenus();
        request.requireObservableReaction = row.requireReaction;
        double took = 0;
        auto result = attempt(request, row.timeoutMs, &took);
        EXPECT_EQ(result.timedOut, row.timedOut);
        if (row.timedOut) {
            EXPECT_EQ(result.verification, "failed (timed out)");
            EXPECT_GT(took, row.requireReaction ? 1.8 : 0.9);
        } else {
            EXPECT_TRUE(result.success) << result.verification;
        }
        // However the race went, the click was made before the attempt returned.
        EXPECT_TRUE(item("slow.status").menuOpen);
    }
}

}  // namespace
}  // namespace tovelin::test
