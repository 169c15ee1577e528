/*
 * Checks the helpers behind the icon search: recognising one application's several helper
 * processes as a family, choosing and merging icons, printing diagnostics and testing points
 * against screens. Tokens, keys and ranks come first, because matching, choosing a representative
 * and merging build on them. A lower rank is preferred, and the position decides only between
 * equals. The functions are static and keep nothing between calls.
 */
#include <gtest/gtest.h>

#include "browse/SearchServiceSupport.h"
#include "support/UniqueIds.h"

namespace tovelin {
namespace {

using test::uniqueIds;

using Support = SearchServiceSupport;

// A placed icon gets a width of 22 and an unplaced one none, which is where "width=22.0" and
// "width=nil" in the text forms come from.
RunningApp app(std::string bundle, std::string name, std::optional<double> x = std::nullopt,
               std::optional<std::string> extra = std::nullopt,
               std::optional<std::int64_t> index = std::nullopt) {
    RunningApp a;
    a.bundleId = std::move(bundle);
    a.name = std::move(name);
    a.xPosition = x;
    a.width = x ? std::optional<double>(22) : std::nullopt;
    a.menuExtraIdentifier = std::move(extra);
    a.statusItemIndex = index;
    return a;
}

// Bundles are compared without regard to case and against known names, not by prefix: the
// ".helper" bundle begins like the others yet has no token and gets the last rank, 10. The key
// joins the token with the name reduced to lower-case words and hyphens. A name of punctuation
// alone leaves nothing to join, so there is no key.
TEST(SearchServiceSupportTest, HelperFamilyTokensKeysAndRanks) {
    EXPECT_EQ(Support::helperFamilyToken(app("COM.OBDEV.LITTLESNITCHUIAGENT", "x")),
              "little-snitch");
    EXPECT_EQ(Support::helperFamilyRank("COM.OBDEV.LITTLESNITCHUIAGENT"), 4);
    EXPECT_EQ(Support::helperFamilyRank("at.obdev.littlesnitch.agent"), 0);
    EXPECT_FALSE(Support::helperFamilyToken(app("at.obdev.littlesnitch.helper", "x")));
    EXPECT_EQ(Support::helperFamilyRank("at.obdev.littlesnitch.helper"), 10);
    EXPECT_FALSE(Support::helperFamilyKey(app("at.obdev.littlesnitch.helper", "Little Snitch")));
    EXPECT_FALSE(Support::helperFamilyKey(app("at.obdev.littlesnitch", "()")));
    EXPECT_EQ(Support::helperFamilyKey(app("at.obdev.littlesnitch", "Little Snitch (Agent)")),
              "little-snitch::little-snitch-agent");
    EXPECT_EQ(Support::helperFamilyKey(app("at.obdev.littlesnitch.daemon", "Little Snitch Agent")),
              "little-snitch::little-snitch-agent");
}

TEST(SearchServiceSupportTest, FamilyMatchPrefersRankThenDistance) {
    RunningApp requested = app("at.obdev.littlesnitch", "Little Snitch", 500);
    std::vector<RunningApp> candidates = {
        app("at.obdev.littlesnitch.daemon", "Little Snitch", 500),  // rank 2, on the spot
        app("at.obdev.littlesnitch.agent", "Little Snitch", 900),   // rank 0, far
        app("com.other", "Little Snitch", 500),                     // not of the family
    };
    EXPECT_EQ(Support::helperFamilyMatch(requested, candidates)->bundleId,
              "at.obdev.littlesnitch.agent");
    std::vector<RunningApp> sameRank = {app("at.obdev.littlesnitch", "Little Snitch", 900),
                                        app("at.obdev.littlesnitch", "Little Snitch", 520, "x")};
    // With equal ranks the nearer icon wins: 520 is 20 away from the requested 500, while 900 is
    // 400 away.
    EXPECT_EQ(Support::helperFamilyMatch(requested, sameRank)->xPosition, 520);
    // A label-derived identifier loses against one without.
    std::vector<RunningApp> derived = {
        app("at.obdev.littlesnitch", "Little Snitch", 500, "at.obdev.littlesnitch.menuextra.x"),
        app("at.obdev.littlesnitch", "Little Snitch", 900)};
    EXPECT_EQ(Support::helperFamilyMatch(requested, derived)->xPosition, 900);
    // The requested icon must belong to the family itself; sharing the name with the candidates is
    // not enough.
    EXPECT_FALSE(Support::helperFamilyMatch(app("com.other", "Little Snitch"), candidates));
}

TEST(SearchServiceSupportTest, RepresentativePrefersOnScreenIcons) {
    std::vector<RunningApp> group = {app("at.obdev.littlesnitch.agent", "Little Snitch", -3000),
                                     app("com.obdev.littlesnitchuiagent", "Little Snitch", 1200)};
    // Being on screen outranks the family rank: the agent has rank 0 but sits at -3000, so the
    // icon of rank 4 at 1200 is chosen.
    EXPECT_EQ(Support::preferredRepresentative(group)->xPosition, 1200);
    std::vector<RunningApp> ranked = {app("at.obdev.littlesnitch", "Little Snitch", 100),
                                      app("at.obdev.littlesnitch.agent", "Little Snitch", 50)};
    EXPECT_EQ(Support::preferredRepresentative(ranked)->bundleId, "at.obdev.littlesnitch.agent");
    std::vector<RunningApp> byX = {app("at.obdev.littlesnitch", "Little Snitch"),
                                   app("at.obdev.littlesnitch", "Little Snitch", 50, "a"),
                                   app("at.obdev.littlesnitch", "Little Snitch", 80, "b")};
    // With equal ranks the larger x wins, and an icon without a position loses to both.
    EXPECT_EQ(Support::preferredRepresentative(byX)->xPosition, 80);
    EXPECT_FALSE(Support::preferredRepresentative({}));
}

TEST(SearchServiceSupportTest, MergingOwnersCollapsingAndOrder) {
    std::vector<RunningApp> positioned = {app("com.b", "Beta", 300, std::nullopt, 0),
                                          app("com.a", "Alpha", 300, std::nullopt, 0),
                                          app("at.obdev.littlesnitch.agent", "Little Snitch", 100),
                                          app("at.obdev.littlesnitch", "Little Snitch", 200)};
    std::vector<RunningApp> owners = {app("com.b", "Beta"),     // has a positioned icon
                                      app("com.zeta", "zeta"),  // no icon measured
                                      app("com.eta", "Eta"), app("com.eta", "Eta"),  // listed twice
                                      app("com.a", "Alpha", std::nullopt, std::nullopt, 0)};
    // Owners only fill gaps, so those whose bundle already has a placed icon are dropped and the
    // repeated one is kept once. The two family icons share a key and collapse into the agent,
    // which has the better rank. The order is by x, with the tie at 300 putting "Alpha" before
    // "Beta", and unplaced icons come last.
    auto merged = Support::mergingOwnerApps(positioned, owners);
    EXPECT_EQ(uniqueIds(merged),
              (std::vector<std::string>{"at.obdev.littlesnitch.agent", "com.a::statusItem:0",
                                        "com.b::statusItem:0", "com.eta", "com.zeta"}));
}

TEST(SearchServiceSupportTest, TextForms) {
    EXPECT_EQ(Support::ActivationDiagnostics{}.reportText(),
              "lastActivation:\n  startedAt: never\n  requestedApp: none\n  origin: direct\n"
              "  didReveal: false\n  preferHardwareFirst: false\n  initialResolution: not-run\n"
              "  initialTarget: none\n  waitOutcome: not-run\n  firstAttempt: not-run\n"
              "  retryAttempt: not-run\n  finalOutcome: not-run");
    EXPECT_EQ(Support::appDescription(app("com.only", "Only")),
              "id=com.only bundle=com.only menuExtra=nil statusItemIndex=nil x=nil width=nil");
    // Given both an identifier and an index, the identity is built from the identifier. Numbers
    // are rounded to one decimal, so 12.34 prints as 12.3.
    EXPECT_EQ(Support::appDescription(app("com.x", "X", 12.34, "e", 2)),
              "id=com.x::axid:e bundle=com.x menuExtra=e statusItemIndex=2 x=12.3 width=22.0");
    EXPECT_EQ(Support::pointText(platform::Point{0.04, 23.96}), "x=0.0 y=24.0");
    EXPECT_EQ(Support::pointText(std::nullopt), "nil");
    // 2001-01-01 plus 1.5 s.
    EXPECT_EQ(Support::isoTimestamp(platform::Date{1.5}), "2001-01-01T00:00:01.500");
    // The input counts from 1970 and Date{1.5} above from 2001, so fromUnix has to shift the
    // epoch. The milliseconds must survive that.
    EXPECT_EQ(Support::isoTimestamp(platform::Date::fromUnix(1767323045.678)),
              "2026-01-02T03:04:05.678");
}

TEST(SearchServiceSupportTest, OnAnyScreenInAccessibilityTerms) {
    // Screens are given with y growing upwards, so the second lies above the first. Accessibility
    // points grow downwards from the main screen's top and are flipped with its height: y = -888
    // becomes 900 + 888 = 1788, inside 900 to 1800.
    const std::vector<platform::Rect> screens = {{0, 0, 1440, 900}, {0, 900, 1440, 900}};
    EXPECT_TRUE(Support::isOnAnyScreen(platform::Point{-1.5, 12}, screens, 900));
    // A point may lie slightly outside a screen: 1.5 beyond the left edge still counts, 2.5 does
    // not.
    EXPECT_FALSE(Support::isOnAnyScreen(platform::Point{-2.5, 12}, screens, 900));
    EXPECT_TRUE(Support::isOnAnyScreen(platform::Point{100, -888}, screens, 900));
    EXPECT_FALSE(Support::isOnAnyScreen(std::nullopt, screens, 900));
}

}  // namespace
}  // namespace tovelin
