// The layout snapshot: its derived values as rules, and the command on the program as a script
// reads it — one line of sorted JSON, built again while the geometry is missing, at most 8 s.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/MenuBarLifecycleWorkflow.h"
#include "automation/LayoutSnapshotCommand.h"
#include "automation/ScriptCommandTestSupport.h"
#include "menubar/statusitems/HidingService.h"

namespace tovelin::test {
namespace {

using std::nullopt;
using Opt = std::optional<double>;

// Two rules in order: with a housing edge known, the main icon's position against it decides
// alone; without one, the gap on the right must be above zero and within a band that depends on
// the screen width.
TEST(LayoutSnapshotRulesTest, TheMainIconIsNearControlCenterBesideTheHousingOrWithinTheBand) {
    struct Row {
        const char* name;
        Opt notch, main, gap, width;
        bool near;
    };
    // With the edge at 1000, an icon at 993 is 7 points left of it and still passes, while 991 is
    // 9 points left and fails. Its gap of 10 would fit the band, so that row also shows that the
    // gap does not rescue it. The band includes its limit: 300 passes and 301 fails on a width of
    // 1512, 480 passes and 481 fails on 3008.
    const Row rows[] = {
        {"right of the housing", 1000, 993, 200, 1512, true},
        {"too far left of it", 1000, 991, 10, 1512, false},
        {"housing but no main icon", 1000, nullopt, 10, 1512, false},
        {"narrow screen: the band is 300", nullopt, 1212, 300, 1512, true},
        {"narrow screen: past the band", nullopt, 1211, 301, 1512, false},
        {"wide screen: the band is 480", nullopt, 2528, 480, 3008, true},
        {"wide screen: past the band", nullopt, 2527, 481, 3008, false},
        {"no gap", nullopt, 1212, nullopt, 1512, false},
        {"no width", nullopt, 1212, 200, nullopt, false},
        {"gap of nothing", nullopt, 1512, 0, 1512, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            LayoutSnapshotRules::mainNearControlCenter(row.notch, row.main, row.gap, row.width),
            row.near);
    }
}

// The gap is measured from the left edge of the icon to the right edge of the screen, and a result
// that is negative or 1000 and more counts as unknown.
TEST(LayoutSnapshotRulesTest, TheGapRightOfTheMainIconComesFromItsWindowElseItsEdge) {
    const platform::Rect window{1300, 950, 24, 24};
    const platform::Rect huge{0, 950, 1200, 24};
    // 1512 - 1300 = 212, from the window's origin; the 1400 is not used.
    EXPECT_EQ(LayoutSnapshotRules::mainRightGap(1512, window, 1400), Opt(212));
    // A window 1200 points wide cannot be the icon's, so the edge takes over: 1512 - 1400 = 112.
    EXPECT_EQ(LayoutSnapshotRules::mainRightGap(1512, huge, 1400), Opt(112));
    EXPECT_EQ(LayoutSnapshotRules::mainRightGap(1512, nullopt, 1400), Opt(112));
    // 1512 - 400 = 1112 is over the limit; the next line gives 1512 - 1600 = -88.
    EXPECT_EQ(LayoutSnapshotRules::mainRightGap(1512, nullopt, 400), nullopt) << "1000 or more";
    EXPECT_EQ(LayoutSnapshotRules::mainRightGap(1512, nullopt, 1600), nullopt) << "negative";
    EXPECT_EQ(LayoutSnapshotRules::mainRightGap(nullopt, window, 1400), nullopt);
}

// The raw values count only while the section is shown and a separator is known. Of the two, a
// missing or rejected one is estimated from the other with a distance of 20 points, and one usable
// value is enough for reliable.
TEST(LayoutSnapshotRulesTest, TheAlwaysHiddenGeometryIsTrustedOnlyWhileShownAndLeftOfTheSeparator) {
    struct Row {
        const char* name;
        bool expanded;
        Opt separator, rawOrigin, rawBoundary;
        Opt origin, boundary;
        bool reliable;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An origin of 300 alone gives a boundary of 300 + 20 = 320. From 480 the estimate would be
    // 500, on the separator itself, so the boundary stays unknown while the origin holds. An
    // origin of 520 lies right of the separator at 500 and is replaced by 320 - 20 = 300. A
    // boundary of 495 is only 5 points away from it and is dropped, which leaves nothing to
    // estimate from.
    const Row rows[] = {
        {"hidden", false, 500, 300, 320, nullopt, nullopt, false},
        {"no separator", true, nullopt, 300, 320, nullopt, nullopt, false},
        {"both raw values", true, 500, 300, 320, 300, 320, true},
        {"origin only: boundary estimated", true, 500, 300, nullopt, 300, 320, true},
        {"origin too close for an estimate", true, 500, 480, nullopt, 480, nullopt, true},
        {"origin right of the separator", true, 500, 520, 320, 300, 320, true},
        {"origin at the separator, no boundary", true, 500, 500, nullopt, nullopt, nullopt, false},
        {"boundary within 8 points", true, 500, nullopt, 495, nullopt, nullopt, false},
        {"origin not a number", true, 500, nan, 320, 300, 320, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto geometry = LayoutSnapshotRules::alwaysHiddenGeometry(row.expanded, row.separator,
                                                                  row.rawOrigin, row.rawBoundary);
        // NaN never equals itself, so a NaN that slipped through would fail here; the row with one
        // expects the estimate instead.
        EXPECT_EQ(geometry.originX, row.origin);
        EXPECT_EQ(geometry.boundaryX, row.boundary);
        EXPECT_EQ(geometry.reliable, row.reliable);
    }
}

// Two kinds of absence are kept apart: an unknown value keeps its key with null, while NaN leaves
// the key out. The keys go in out of order, so the expected text also proves the sorting.
TEST(LayoutSnapshotRulesTest, UnknownIsNullNotANumberIsLeftOutAndTheTextIsSortedOnOneLine) {
    nlohmann::json record = nlohmann::json::object();
    record["zeta"] = true;
    LayoutSnapshotRules::setMeasurement(record, "known", 1.5);
    LayoutSnapshotRules::setMeasurement(record, "unknown", nullopt);
    LayoutSnapshotRules::setMeasurement(record, "nan", std::numeric_limits<double>::quiet_NaN());
    record["alpha"] = "text";
    EXPECT_EQ(LayoutSnapshotRules::jsonText(record),
              R"({"alpha":"text","known":1.5,"unknown":null,"zeta":true})");
    // These bytes are not valid UTF-8, which the JSON library refuses to write. jsonText() then
    // answers with a fixed record, so a script still reads valid JSON.
    record["broken"] = std::string("\xff\xfe");
    EXPECT_EQ(LayoutSnapshotRules::jsonText(record), R"({"snapshotTimeout":true})");
}

class LayoutSnapshotCommandTest : public ScriptCommandsTest {
  protected:
    // Runs the command as a script would and checks the form of the answer before its content, so
    // each test using it also covers the format.
    nlohmann::json snapshot() {
        const std::string answer = text(run({"layout snapshot"}));
        EXPECT_EQ(answer.find('\n'), std::string::npos);
        // Parsing without exceptions: a bad answer gives a discarded value, and the expectation
        // below can print the text.
        auto parsed = nlohmann::json::parse(answer, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << answer;
        // The library keeps object keys sorted and writes without spaces by default, so writing
        // the parsed record again gives the same text only if the answer had that form.
        EXPECT_EQ(parsed.dump(), answer) << "sorted keys, compact";
        return parsed;
    }
};

TEST_F(LayoutSnapshotCommandTest, WithTheGeometryKnownOneAttemptTellsWhereEverythingStands) {
    launch();
    // The values below belong to the hidden state, so the test stops here if the launch ends in
    // another.
    ASSERT_EQ(manager().hidingService->state.get(), HidingState::hidden);
    auto s = snapshot();
    // Nothing was missing the first time, so there was no reason to build the record again.
    EXPECT_EQ(s["snapshotAttempts"], 1);
    EXPECT_EQ(s["snapshotTimeout"], false);
    EXPECT_EQ(s["geometryAvailable"], true);
    EXPECT_EQ(s["hidingState"], "hidden");
    EXPECT_EQ(s["separatorBeforeMain"], true);
    EXPECT_EQ(s["mainStatusItemWindowValid"], true);
    EXPECT_EQ(s["startupItemsValid"], true);
    EXPECT_EQ(s["systemMenuBarSuppressionHint"], "none");
    EXPECT_EQ(s["possibleSystemMenuBarSuppression"], false);
    EXPECT_EQ(s["isOnExternalMonitor"], false);
    EXPECT_EQ(s["screenWidth"], 1512.0);
    EXPECT_EQ(s["notchRightSafeMinX"], 850.0);
    EXPECT_EQ(s["autoRehideBlockReason"], "none");
    // With no browse window, mode and frame are the text "nil" and not a JSON null.
    EXPECT_EQ(s["browseWindowMode"], "nil");
    EXPECT_EQ(s["browseWindowFrame"], "nil");
    // Hidden: the always-hidden values are not trusted, whatever was measured.
    EXPECT_TRUE(s["alwaysHiddenSeparatorOriginX"].is_null());
    EXPECT_TRUE(s["alwaysHiddenSeparatorBoundaryX"].is_null());
    EXPECT_EQ(s["alwaysHiddenGeometryReliable"], false);
    EXPECT_TRUE(s["mainIconLeftEdgeX"].is_number());
    EXPECT_TRUE(s["separatorOriginX"].is_number());
    // The separator stands left of the main icon; comparing the two edges avoids fixing their
    // exact places.
    EXPECT_LT(s["separatorOriginX"].get<double>(), s["mainIconLeftEdgeX"].get<double>());
    EXPECT_EQ(s["persistedSeparatorPreferredPosition"].is_number(), true);
    // For these only the presence counts, since a value may be null or depend on the state. A
    // script can rely on finding the key.
    for (const char* key : {"alwaysHiddenSectionEnabledRequested",
                            "alwaysHiddenSectionEnabledEffective",
                            "alwaysHiddenSeparatorPresent",
                            "alwaysHiddenSeparatorLiveFrameReadable",
                            "mainNearControlCenter",
                            "autoRehideEnabled",
                            "rehideOnAppChange",
                            "rehideDelay",
                            "findIconRehideDelay",
                            "isRevealPinned",
                            "isMenuOpen",
                            "isBrowseVisible",
                            "isBrowseSessionActive",
                            "isMoveInProgress",
                            "hoverSuspended",
                            "hoverMouseInMenuBar",
                            "shouldSkipHideForExternalMonitor",
                            "knownOwnerRefreshAttempts",
                            "knownOwnerRefreshAccepted",
                            "knownOwnerRefreshFullFallbacks",
                            "knownOwnerRefreshLastOutcome",
                            "knownOwnerRefreshLastSeededItems",
                            "knownOwnerRefreshLastSeededOwners",
                            "knownOwnerRefreshLastFirstResult",
                            "knownOwnerRefreshLastFirstCoverage",
                            "knownOwnerRefreshLastRetryOwners",
                            "knownOwnerRefreshLastRetryResult",
                            "knownOwnerRefreshLastRetryCoverage",
                            "mainStatusItemVisibleFlag",
                            "separatorStatusItemVisibleFlag",
                            "separatorStatusItemWindowValid",
                            "missionControlDisplaysHaveSeparateSpaces",
                            "missionControlSpansDisplaysRaw",
                            "browseWindowAnchorValid",
                            "browseWindowAnchorDeltaX",
                            "browseWindowAnchorDeltaY",
                            "separatorRightEdgeX",
                            "rawAlwaysHiddenSeparatorOriginX",
                            "rawAlwaysHiddenSeparatorBoundaryX",
                            "mainRightGap",
                            "alwaysHiddenSeparatorLength",
                            "persistedMainPreferredPosition"})
        EXPECT_TRUE(s.contains(key)) << key;
    // Fixes the size of the record, so adding or removing a key has to be followed by a change
    // here.
    EXPECT_EQ(s.size(), 64u);

    // Shown, with the browse window open, the record follows.
    EXPECT_EQ(text(run({"show icon panel"})), "true");
    // Gives the panel two seconds of virtual time to open before the second record is taken.
    desktop.runFor(2);
    s = snapshot();
    EXPECT_EQ(s["hidingState"], "expanded");
    EXPECT_EQ(s["isBrowseVisible"], true);
    EXPECT_EQ(s["browseWindowMode"], "findIcon");
    // Some reason must now hold back the hiding; which one is left open.
    EXPECT_NE(s["autoRehideBlockReason"], "none");
}

TEST_F(LayoutSnapshotCommandTest, GeometryThatStaysUnknownGivesUpAfterEightSeconds) {
    // The own items come long after the launch: until then nothing can be measured.
    desktop.context().environment[MenuBarLifecycleWorkflow::kStatusItemDelayVariable] = "30000";
    // The delay has to be in the environment before the launch. Of its 30 seconds, far more than
    // the 8 of the command are still to come afterwards.
    launch();
    // Taken after the launch, so that only the command's own waiting is measured.
    const auto start = platform::now();
    auto s = snapshot();
    EXPECT_NEAR((platform::now() - start).count(), 8, 0.3);
    EXPECT_EQ(s["geometryAvailable"], false);
    EXPECT_EQ(s["snapshotTimeout"], true);
    // Shows that the record was built again during the wait, without fixing how often.
    EXPECT_GE(s["snapshotAttempts"].get<int>(), 2);
    for (const char* key : {"mainIconLeftEdgeX", "separatorOriginX", "separatorRightEdgeX"}) {
        // The presence is asserted first, because indexing a missing key would add it as null and
        // the next check would then pass.
        ASSERT_TRUE(s.contains(key)) << key;
        EXPECT_TRUE(s[key].is_null()) << key;
    }
    // These two are yes-or-no answers, so missing items make them false and not null.
    EXPECT_EQ(s["mainStatusItemWindowValid"], false);
    EXPECT_EQ(s["startupItemsValid"], false);
}

TEST_F(LayoutSnapshotCommandTest, GeometryThatAppearsWhileWaitingEndsTheWait) {
    desktop.context().environment[MenuBarLifecycleWorkflow::kStatusItemDelayVariable] = "9000";
    // That leaves 9 - 6 = 3 seconds until the items appear, well within the 8 that the command
    // waits.
    launch();  // six seconds of it pass in the launch
    auto s = snapshot();
    EXPECT_EQ(s["geometryAvailable"], true);
    EXPECT_EQ(s["snapshotTimeout"], false);
    // The first attempt came before the items, so at least one more was needed; the wait ended
    // with the attempt that found them.
    EXPECT_GE(s["snapshotAttempts"].get<int>(), 2);
}

}  // namespace
}  // namespace tovelin::test
