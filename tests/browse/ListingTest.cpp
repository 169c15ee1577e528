// The browse lists: the separator positions the zone split goes by (with the stale and
// overlapping always-hidden boundaries dropped and the overlap warning rate-limited), and the
// lists and zones as the program reads them from the desktop, with helper families and pins.
#include <gtest/gtest.h>

#include <algorithm>

#include "BrowseDesktop.h"
#include "browse/SearchService.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/foundation/LogStore.h"
#include "support/UniqueIds.h"

namespace tovelin::test {
namespace {

bool has(const std::vector<RunningApp>& apps, const std::string& id) {
    auto all = uniqueIds(apps);
    return std::find(all.begin(), all.end(), id) != all.end();
}

// Scripted answers for one call of separatorPositions. The callbacks from make() hold `this`, so
// the object must stay alive and in place until that call returns; they read and count on this
// object, not on a copy of it.
struct Readings {
    std::optional<double> separatorRight = 1000;
    bool hasAlwaysHidden = true;
    bool mustMeasure = false;
    std::optional<double> origin = std::nullopt;
    std::optional<double> boundary = std::nullopt;
    int repairs = 0;

    SearchService::SeparatorReadings make() {
        SearchService::SeparatorReadings r;
        r.separatorRightEdgeX = [this](bool) { return separatorRight; };
        r.separatorOriginX = [](bool) { return std::optional<double>(); };
        r.hasAlwaysHiddenSeparator = [this] { return hasAlwaysHidden; };
        r.boundaryMustBeMeasured = [this] { return mustMeasure; };
        r.alwaysHiddenOriginX = [this] { return origin; };
        r.alwaysHiddenBoundaryX = [this] { return boundary; };
        r.repairOrder = [this] { ++repairs; };
        return r;
    }
};

class SeparatorPositionsTest : public ::testing::Test {
  protected:
    // install() hands back the store it replaces, which the destructor puts back while this one
    // still exists. `logs` is declared ahead of `previous` because members are built in
    // declaration order and the second initializer uses the first.
    SeparatorPositionsTest()
        : logs(std::make_shared<platform::LogStore>()),
          previous(platform::LogStore::install(logs)) {}
    ~SeparatorPositionsTest() override { platform::LogStore::install(previous); }
    std::size_t logged(const std::string& prefix) {
        auto lines = logs->messages("SearchService");
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [&](auto& l) { return l.rfind(prefix, 0) == 0; }));
    }
    TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previous;
    SearchService service;
};

TEST_F(SeparatorPositionsTest, TheAlwaysHiddenBoundaryIsBelievedOnlyLeftOfTheSeparator) {
    using Answer = std::optional<SearchService::SeparatorPositions>;
    struct Row {
        const char* name;
        Readings in;
        Answer answer;
        int repairs;
    };
    auto positions = [](double s, std::optional<double> b) {
        return Answer(SearchService::SeparatorPositions{s, b});
    };
    // The rows show the arithmetic. An origin of 900 yields a boundary of 920; the same 20 added
    // to 990 would pass the separator at 1000, so that row gets no boundary and one repair. A
    // given boundary of 970 is kept, while 995 is too near and yields to the estimate of 920. When
    // the boundary must be measured, the origin alone gives none.
    std::vector<Row> rows{
        {"no separator", {.separatorRight = std::nullopt}, std::nullopt, 0},
        {"no always-hidden separator",
         {.hasAlwaysHidden = false, .boundary = 900},
         positions(1000, std::nullopt),
         0},
        {"hidden: only a measured boundary counts",
         {.mustMeasure = true, .origin = 900},
         positions(1000, std::nullopt),
         0},
        {"hidden with a measured boundary",
         {.mustMeasure = true, .boundary = 970},
         positions(1000, 970),
         0},
        {"a boundary well left", {.origin = 950, .boundary = 970}, positions(1000, 970), 0},
        {"a stale boundary: the origin's estimate",
         {.origin = 900, .boundary = 995},
         positions(1000, 920),
         0},
        {"shown, estimated from the origin", {.origin = 900}, positions(1000, 920), 0},
        {"an estimate on the separator is an overlap",
         {.origin = 990},
         positions(1000, std::nullopt),
         1},
        {"a boundary right of the separator", {.boundary = 1003}, positions(1000, std::nullopt), 1},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one service, so the time of the last warning is cleared to keep an
        // earlier row from silencing a later one.
        service.lastAlwaysHiddenOrderWarningAt.reset();
        EXPECT_EQ(service.separatorPositions(true, row.in.make()), row.answer);
        EXPECT_EQ(row.in.repairs, row.repairs);
    }
    // The counts span the whole table. Only one row offers 995 and only one offers 1003, so each
    // message is due once.
    EXPECT_EQ(logged("Dropping stale always-hidden boundary candidate (995.000000) with "
                     "separator=1000.000000"),
              1u);
    EXPECT_EQ(logged("Dropping stale repaired always-hidden boundary candidate (1003.000000)"), 1u);
}

TEST_F(SeparatorPositionsTest, TheOverlapWarningIsRateLimitedButTheRepairIsNot) {
    Readings overlap{.boundary = 1003};
    const std::string warning = "Always-hidden separator boundary overlaps main separator";
    (void)service.separatorPositions(true, overlap.make());
    // The three calls fall at about 0, 2 and 5 seconds. The second is silent and the third warns
    // again, so the test holds for a limit between two and five seconds.
    desktop.runFor(2);
    (void)service.separatorPositions(true, overlap.make());
    EXPECT_EQ(overlap.repairs, 2);
    EXPECT_EQ(logged(warning), 1u);
    desktop.runFor(3);
    (void)service.separatorPositions(true, overlap.make());
    EXPECT_EQ(logged(warning), 2u);
}

// ---- From the desktop ----------------------------------------------------------------------

ScenarioBuilder withFirewallAndAVisibleIcon() {
    // Five processes share one app name, but each has an item with its own identifier. No two
    // unique ids are equal, so dropping duplicate ids would not merge them, and one bundle id even
    // has a different prefix from the rest.
    ScenarioBuilder b = browseOwners();
    for (const char* bundle :
         {"at.obdev.littlesnitch", "at.obdev.littlesnitch.agent", "at.obdev.littlesnitch.daemon",
          "at.obdev.littlesnitch.networkmonitor", "com.obdev.littlesnitchuiagent"})
        b.app(bundle, "Little Snitch").item(std::string(bundle) + ".status", 24);
    return b;
}

class ListingTest : public BrowseDesktopTest {
  protected:
    // The desktop is fixed here but the app is not started: each test calls launch() itself, after
    // writing the settings it wants.
    ListingTest() : BrowseDesktopTest(withFirewallAndAVisibleIcon().build()) {}

    // Starts the rescan and runs the desktop until it has answered. `result` is filled only after
    // the rescan completes, so has_value() marks the end even when the lists are empty.
    SearchClassifiedApps classified() {
        std::optional<SearchClassifiedApps> result;
        // The lambda captures nothing and takes the pointer as a parameter: parameters are copied
        // into the coroutine's frame, while captures would stay in the lambda object, which may be
        // gone when the coroutine resumes.
        platform::spawn(
            [](std::optional<SearchClassifiedApps>* out) -> platform::Async<void> {
                auto service = SearchService::shared();
                SearchClassifiedApps got = co_await service->refreshClassifiedAppsFromKnownOwners();
                *out = std::move(got);
            },
            &result);
        // EXPECT, since ASSERT needs a function returning void. If no answer comes, the test is
        // marked failed and goes on with empty lists.
        EXPECT_TRUE(desktop.runUntil([&] { return result.has_value(); }));
        return result.value_or(SearchClassifiedApps{});
    }
    std::vector<RunningApp> refreshed() {
        std::optional<std::vector<RunningApp>> result;
        platform::spawn(
            [](std::optional<std::vector<RunningApp>>* out) -> platform::Async<void> {
                std::vector<RunningApp> got =
                    co_await SearchService::shared()->refreshMenuBarApps();
                *out = std::move(got);
            },
            &result);
        EXPECT_TRUE(desktop.runUntil([&] { return result.has_value(); }));
        return result.value_or(std::vector<RunningApp>{});
    }
};

TEST_F(ListingTest, TheListShowsEachIconOnceFromLeftToRight) {
    launch();
    const std::vector<RunningApp> apps = refreshed();
    // The firewall's five processes are one icon: its preferred process.
    std::size_t family = 0;
    // Counts the entries that belong to a helper family: five would mean no merging, none that the
    // icon was lost.
    for (const auto& app : apps)
        if (SearchServiceSupport::helperFamilyToken(app))
            ++family;
    EXPECT_EQ(family, 1u);
    EXPECT_TRUE(has(apps, "at.obdev.littlesnitch.agent::axid:at.obdev.littlesnitch.agent.status"));
    // One app with two items keeps both, so merging must not go by bundle id alone.
    EXPECT_TRUE(has(apps, "com.example.twin::axid:twin.a"));
    EXPECT_TRUE(has(apps, "com.example.twin::axid:twin.b"));
    EXPECT_TRUE(
        std::is_sorted(apps.begin(), apps.end(), SearchServiceSupport::isOrderedBeforeByPosition));
    // The caches hold the same list, without a scan.
    EXPECT_EQ(uniqueIds(SearchService::shared()->cachedMenuBarApps()), uniqueIds(apps));
}

TEST_F(ListingTest, TheZonesFollowTheSeparatorsAndThePins) {
    stored.alwaysHiddenSectionEnabled = true;
    // A pin is written in the same form as uniqueId(): bundle id, "::axid:", item identifier.
    stored.alwaysHiddenPinnedItemIds = {"com.example.menu::axid:menu.status"};
    launch();
    // Hidden: the always-hidden boundary is not measured, so only the pins make Always Hidden.
    SearchClassifiedApps hidden = classified();
    // Compares the whole list, so any unpinned icon in it fails the test. The unpinned "deep" icon
    // counts as Hidden for now and as Always Hidden further down, once the boundary is measured.
    EXPECT_EQ(uniqueIds(hidden.alwaysHidden),
              std::vector<std::string>{"com.example.menu::axid:menu.status"});
    EXPECT_TRUE(has(hidden.hidden, "com.example.deep::axid:deep.status"));
    // Right of the separator stand only the system's clock and Control Center.
    for (const auto& app : hidden.visible)
        EXPECT_TRUE(app.isUnmovableSystemItem()) << app.uniqueId();

    // All sections shown (once the start-up replay of the pins has ended and stopped hiding the
    // icons again): the always-hidden separator stands where it can be measured.
    desktop.runFor(4);
    showAllIcons();
    SearchClassifiedApps shown = classified();
    EXPECT_TRUE(has(shown.alwaysHidden, "com.example.deep::axid:deep.status"));
    EXPECT_TRUE(has(shown.alwaysHidden, "com.example.menu::axid:menu.status"));
    EXPECT_TRUE(has(shown.hidden, "com.example.window::axid:window.status"));
    EXPECT_FALSE(has(shown.hidden, "com.example.menu::axid:menu.status"));
}

// The icons are read in the instant the hidden ones are shown, before the bar has slid them into
// sight: read then, every hidden icon stands far left, where the shown bar keeps only Always
// Hidden. They are read again once the bar stands still.
TEST_F(ListingTest, IconsReadAsTheBarIsShownAreClassifiedWhereTheyComeToStand) {
    stored.alwaysHiddenSectionEnabled = true;
    launch();
    desktop.runFor(4);
    // If the bar were already shown, the test could pass with no slide to wait for.
    ASSERT_EQ(state(), HidingState::hidden);
    std::optional<SearchClassifiedApps> result;
    platform::spawn(
        [](std::shared_ptr<MenuBarManager> manager,
           std::optional<SearchClassifiedApps>* out) -> platform::Async<void> {
            // Both steps stand in one coroutine so that the read follows show() directly, with no
            // desktop time run by the test in between.
            co_await manager->hidingService->show();
            *out = co_await SearchService::shared()->refreshClassifiedAppsFromKnownOwners();
        },
        manager, &result);
    ASSERT_TRUE(desktop.runUntil([&] { return result.has_value(); }));
    ASSERT_EQ(state(), HidingState::expanded);
    EXPECT_TRUE(has(result->hidden, "com.example.window::axid:window.status"));
    EXPECT_FALSE(has(result->alwaysHidden, "com.example.window::axid:window.status"));
}

}  // namespace
}  // namespace tovelin::test
