// The judgements over a status-item health snapshot: the drift test, the geometry confidence and
// its shielded form, the always-hidden order (on a notched screen left of the primary too), the
// usable anchors, the geometry class, the trustworthy hidden form, the bootstrap phase and the
// flap detector — each a table over small changes of one plausible snapshot.
#include "menubar/statusitems/StatusItemHealth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "HealthSnapshots.h"
#include "platform/foundation/LogStore.h"

namespace tovelin {
namespace {

using Confidence = StatusItemGeometryConfidence;
using Source = MenuBarAnchorSource;
using Edit = std::function<void(StatusItemHealthSnapshot&)>;

StatusItemHealthSnapshot shown() {
    return test::shownHealth();
}

StatusItemHealthSnapshot hidden() {
    return test::hiddenHealth();
}

StatusItemHealthSnapshot edited(StatusItemHealthSnapshot s, const Edit& edit) {
    edit(s);
    return s;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(StatusItemHealthTest, DriftTestWeighsTheRightGapAgainstTheStoredPositionThenTheHousing) {
    struct Row {
        const char* name;
        Edit edit;
        bool passes;
    };
    // The stored position is weighed only for a main icon a person cannot reach: here the housing
    // is said to end right of it (at 1400).
    const auto unreachable = [](auto& s) { s.notchRightEdgeX = 1400; };
    const Row rows[] = {
        {"no stored position, main right of the housing", [](auto&) {}, true},
        {"in sight right of the separator: icons launched right of it moved it 200 points from "
         "its stored position, which is no drift",
         [](auto& s) {
             s.mainRightGap = 250;
             s.persistedMainPosition = 50;
         },
         true},
        {"stored position within 32 points",
         [&](auto& s) {
             unreachable(s);
             s.persistedMainPosition = 230;
         },
         true},
        {"200 points away on a 1512 screen: tolerance 160",
         [&](auto& s) {
             unreachable(s);
             s.mainRightGap = 250;
             s.persistedMainPosition = 50;
         },
         false},
        {"150 points away: within the tolerance",
         [&](auto& s) {
             unreachable(s);
             s.mainRightGap = 250;
             s.persistedMainPosition = 100;
         },
         true},
        {"a right gap beyond the band fails even close to the tolerance",
         [&](auto& s) {
             unreachable(s);
             s.mainRightGap = 301;
             s.persistedMainPosition = 201;
         },
         false},
        {"without a screen width more than 160 points away fails",
         [](auto& s) {
             s.screenWidth.reset();
             s.mainRightGap = 400;
             s.persistedMainPosition = 239;
         },
         false},
        {"without a screen width 160 points away passes",
         [](auto& s) {
             s.screenWidth.reset();
             s.mainRightGap = 400;
             s.persistedMainPosition = 240;
         },
         true},
        {"a stored position of 5000 or more is ignored",
         [](auto& s) { s.persistedMainPosition = 5000; }, true},
        {"housing edge at 830: main at 821 is left of it",
         [](auto& s) {
             s.notchRightEdgeX = 830;
             s.mainLeftEdgeX = 821;
         },
         false},
        {"housing edge at 830: main at 822 passes",
         [](auto& s) {
             s.notchRightEdgeX = 830;
             s.mainLeftEdgeX = 822;
         },
         true},
        {"a notched screen left of the primary: main right of its housing",
         [](auto& s) {
             s.notchRightEdgeX = -662;
             s.separatorOriginX = -400;
             s.mainLeftEdgeX = -212;
         },
         true},
        {"a notched screen left of the primary: main left of its housing",
         [](auto& s) {
             s.notchRightEdgeX = -662;
             s.separatorOriginX = -900;
             s.mainLeftEdgeX = -671;
         },
         false},
        {"no housing: in sight, a right gap beyond the band passes",
         [](auto& s) {
             s.notchRightEdgeX.reset();
             s.mainRightGap = 320;
         },
         true},
        {"no housing and no order: the right gap must lie in the band",
         [](auto& s) {
             s.notchRightEdgeX.reset();
             s.separatorOriginX = 1400;
             s.mainRightGap = 320;
         },
         false},
        {"no housing, no gap: nothing to doubt",
         [](auto& s) {
             s.notchRightEdgeX.reset();
             s.mainRightGap.reset();
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(passesGeometryDriftTest(edited(shown(), row.edit)), row.passes);
    }
}

TEST(StatusItemHealthTest, ConfidenceFollowsStructureEdgesOrderDriftAndSources) {
    // Drifted out of a person's reach: the housing ends right of the main icon.
    auto drifted = [](auto& s) {
        s.mainRightGap = 250;
        s.persistedMainPosition = 50;
        s.notchRightEdgeX = 1400;
    };
    struct Row {
        const char* name;
        StatusItemHealthSnapshot snapshot;
        HidingState state;
        bool misordered;
        Confidence expected;
    };
    const Row rows[] = {
        {"shown, both live", shown(), HidingState::expanded, false, Confidence::live},
        {"no main item, whatever the edges",
         edited(shown(), [](auto& s) { s.structure = StatusItemStructure::missingItems; }),
         HidingState::expanded, false, Confidence::missing},
        {"an invisible item",
         edited(shown(), [](auto& s) { s.structure = StatusItemStructure::invisibleItems; }),
         HidingState::expanded, false, Confidence::missing},
        {"unattached windows",
         edited(shown(), [](auto& s) { s.structure = StatusItemStructure::unattachedWindows; }),
         HidingState::expanded, false, Confidence::stale},
        {"no separator edge", edited(shown(), [](auto& s) { s.separatorOriginX.reset(); }),
         HidingState::expanded, false, Confidence::missing},
        {"the always-hidden separator misordered", shown(), HidingState::expanded, true,
         Confidence::stale},
        {"hidden, cached separator, plausible", hidden(), HidingState::hidden, false,
         Confidence::cached},
        {"hidden with an implausible drift: shielded", edited(hidden(), drifted),
         HidingState::hidden, false, Confidence::shielded},
        {"the same drift while shown", edited(shown(), drifted), HidingState::expanded, false,
         Confidence::stale},
        {"separator right of the main icon, hidden: shielded is not ordered",
         edited(hidden(), [](auto& s) { s.separatorOriginX = 1400; }), HidingState::hidden, false,
         Confidence::stale},
        {"cached separator while shown", edited(hidden(), [](auto&) {}), HidingState::expanded,
         false, Confidence::stale},
        {"main icon cached", edited(shown(), [](auto& s) { s.mainAnchorSource = Source::cached; }),
         HidingState::expanded, false, Confidence::cached},
        {"main icon estimated",
         edited(shown(), [](auto& s) { s.mainAnchorSource = Source::estimated; }),
         HidingState::expanded, false, Confidence::cached},
        {"main icon missing",
         edited(shown(), [](auto& s) { s.mainAnchorSource = Source::missing; }),
         HidingState::expanded, false, Confidence::missing},
        {"an edge that is not finite is not judged",
         edited(shown(), [](auto& s) { s.mainLeftEdgeX = kNaN; }), HidingState::expanded, false,
         Confidence::live},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(geometryConfidence(row.snapshot, row.state, row.misordered), row.expected);
    }
}

TEST(StatusItemHealthTest, ShieldedGeometryNeedsTheHiddenStateAndAKnownSeparator) {
    EXPECT_TRUE(isShieldedGeometry(hidden(), HidingState::hidden, false));
    EXPECT_FALSE(isShieldedGeometry(hidden(), HidingState::expanded, false));
    EXPECT_FALSE(isShieldedGeometry(edited(hidden(), [](auto& s) { s.windowsValid = false; }),
                                    HidingState::hidden, false));
    EXPECT_FALSE(isShieldedGeometry(
        edited(hidden(), [](auto& s) { s.separatorAnchorSource = Source::estimated; }),
        HidingState::hidden, false));
    auto drifted = edited(hidden(), [](auto& s) {
        s.mainRightGap = 250;
        s.persistedMainPosition = 50;
        s.notchRightEdgeX = 1400;
    });
    EXPECT_FALSE(isShieldedGeometry(drifted, HidingState::hidden, false));
    EXPECT_TRUE(isShieldedGeometry(drifted, HidingState::hidden, true));
}

TEST(StatusItemHealthTest, AlwaysHiddenOrderIsJudgedOnLiveFramesInGlobalCoordinates) {
    auto withAlwaysHidden = [](StatusItemHealthSnapshot s) {
        s.hasAlwaysHiddenSeparator = true;
        return s;
    };
    auto onLeftScreen = [&](StatusItemHealthSnapshot s) {
        // A notched laptop at x -1512…0 left of the primary: its housing ends at -662.
        s.notchRightEdgeX = -662;
        s.separatorOriginX = -300;
        s.mainLeftEdgeX = -212;
        return withAlwaysHidden(s);
    };
    struct Row {
        const char* name;
        StatusItemHealthSnapshot snapshot;
        std::optional<double> separatorLeft, alwaysHiddenRight;
        bool misordered;
    };
    const Row rows[] = {
        {"well left of the separator", withAlwaysHidden(shown()), 1160, 1000, false},
        {"right edge on the separator's left edge", withAlwaysHidden(shown()), 1160, 1160, true},
        // Beside or left of the housing it stands where the sections meet.
        {"beside the housing", withAlwaysHidden(shown()), 1160, 850 + 40, false},
        {"left of the housing", withAlwaysHidden(shown()), 1160, 600, false},
        {"left screen: right edge on the separator's", onLeftScreen(shown()), -300, -300, true},
        {"left screen: beside the housing", onLeftScreen(shown()), -300, -662 + 40, false},
        {"no housing",
         withAlwaysHidden(edited(shown(), [](auto& s) { s.notchRightEdgeX.reset(); })), 1160, 900,
         false},
        {"no always-hidden separator", shown(), 1160, 1160, false},
        {"no live always-hidden frame", withAlwaysHidden(shown()), 1160, std::nullopt, false},
        {"no live separator frame", withAlwaysHidden(shown()), std::nullopt, 1160, false},
        {"a separator edge that is not finite", withAlwaysHidden(shown()), kNaN, 1160, false},
        {"while transitioning",
         withAlwaysHidden(edited(
             shown(), [](auto& s) { s.hidingPhase = StatusItemHidingPhase::transitioning; })),
         1160, 1160, false},
        {"separator not live",
         withAlwaysHidden(
             edited(shown(), [](auto& s) { s.separatorAnchorSource = Source::cached; })),
         1160, 1160, false},
        {"main icon missing",
         withAlwaysHidden(edited(shown(), [](auto& s) { s.mainAnchorSource = Source::missing; })),
         1160, 1160, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isAlwaysHiddenSeparatorMisordered(row.snapshot, row.separatorLeft,
                                                    row.alwaysHiddenRight),
                  row.misordered);
    }
}

TEST(StatusItemHealthTest, ClassUsableAnchorsAndTheTrustworthyHiddenForm) {
    struct Row {
        const char* name;
        StatusItemHealthSnapshot snapshot;
        StatusItemGeometryClass geometryClass;
        bool usableAnchors;
        bool hiddenCachedHealthy;
    };
    const Row rows[] = {
        {"shown and healthy", shown(), StatusItemGeometryClass::none, true, false},
        {"hidden with a cached separator", hidden(), StatusItemGeometryClass::missingCoordinates,
         true, true},
        {"hidden, but the confidence is not cached",
         edited(hidden(), [](auto& s) { s.geometryConfidence = Confidence::shielded; }),
         StatusItemGeometryClass::missingCoordinates, false, false},
        {"hidden without the separator's edge",
         edited(hidden(), [](auto& s) { s.separatorOriginX.reset(); }),
         StatusItemGeometryClass::missingCoordinates, false, false},
        {"unattached windows",
         edited(shown(),
                [](auto& s) {
                    s.structure = StatusItemStructure::unattachedWindows;
                    s.windowsValid = false;
                }),
         StatusItemGeometryClass::invalidStatusItems, false, false},
        {"separator right of the main icon",
         edited(shown(), [](auto& s) { s.separatorOriginX = 1300; }),
         StatusItemGeometryClass::invalidGeometry, true, false},
        {"drifted out of reach (the housing ends right of it)",
         edited(shown(),
                [](auto& s) {
                    s.mainRightGap = 250;
                    s.persistedMainPosition = 50;
                    s.notchRightEdgeX = 1400;
                }),
         StatusItemGeometryClass::invalidGeometry, true, false},
        {"moved by icons launched right of it, still in sight",
         edited(shown(),
                [](auto& s) {
                    s.mainRightGap = 250;
                    s.persistedMainPosition = 50;
                }),
         StatusItemGeometryClass::none, true, false},
        {"an edge that is not finite", edited(shown(), [](auto& s) { s.separatorOriginX = kNaN; }),
         StatusItemGeometryClass::none, true, false},
        {"main icon estimated",
         edited(shown(), [](auto& s) { s.mainAnchorSource = Source::estimated; }),
         StatusItemGeometryClass::missingCoordinates, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(classifyStatusItemGeometry(row.snapshot), row.geometryClass);
        EXPECT_EQ(hasUsableAnchors(row.snapshot), row.usableAnchors);
        EXPECT_EQ(isHiddenCachedHealthy(row.snapshot), row.hiddenCachedHealthy);
    }
}

TEST(StatusItemHealthTest, BootstrapEndsOnceOnReadyItemsWithBothAnchorsLive) {
    using Phase = MenuBarBootstrapPhase;
    auto waiting = Phase::awaitingAnchor;
    auto r =
        resolveBootstrapPhase(waiting, StatusItemStructure::ready, Source::cached, Source::live);
    EXPECT_EQ(r.phase, Phase::awaitingAnchor);
    r = resolveBootstrapPhase(waiting, StatusItemStructure::unattachedWindows, Source::live,
                              Source::live);
    EXPECT_EQ(r.phase, Phase::awaitingAnchor);
    r = resolveBootstrapPhase(waiting, StatusItemStructure::ready, Source::live, Source::live);
    EXPECT_EQ(r.phase, Phase::steady);
    EXPECT_TRUE(r.resolvedNow);
    r = resolveBootstrapPhase(r.phase, StatusItemStructure::missingItems, Source::missing,
                              Source::missing);
    EXPECT_EQ(r.phase, Phase::steady);  // only a new mark starts waiting again
    EXPECT_FALSE(r.resolvedNow);
}

TEST(StatusItemHealthTest, FlappingNeedsFourTransitionsWithinTenSeconds) {
    const platform::Date t0 = platform::Date::fromReference(1000);
    auto at = [&](double s) { return t0 + platform::seconds(s); };

    MenuBarVisibilityFlapDetector quick;
    quick.record(true, at(0));  // the first observation is no transition
    EXPECT_TRUE(quick.transitionTimestamps.empty());
    for (int i = 1; i <= 4; ++i)
        quick.record(i % 2 == 0, at(i * 2));
    EXPECT_EQ(quick.transitionTimestamps.size(), 4u);
    EXPECT_TRUE(quick.isFlapping(at(8), 4, 10));

    MenuBarVisibilityFlapDetector spread;
    spread.record(true, at(-1));
    for (int i = 0; i < 4; ++i)
        spread.record(i % 2 == 1, at(i * 11.0 / 3));  // transitions at 0 … 11 s
    EXPECT_EQ(spread.transitionTimestamps.size(), 4u);
    EXPECT_FALSE(spread.isFlapping(at(11), 4, 10));
    spread.record(true, at(11.5));  // no change, no transition
    EXPECT_EQ(spread.transitionTimestamps.size(), 4u);
    spread.reset();
    EXPECT_EQ(spread, MenuBarVisibilityFlapDetector{});
}

TEST(StatusItemHealthTest, LogLinesNameTheContextAndTheMeasuredValues) {
    auto logs = std::make_shared<platform::LogStore>();
    auto previous = platform::LogStore::install(logs);
    logGeometryClass(StatusItemGeometryClass::invalidGeometry,
                     edited(shown(), [](auto& s) { s.mainRightGap.reset(); }),
                     "Status item validation");
    logGeometryClass(StatusItemGeometryClass::none, shown(), "Startup recovery");
    logGeometryClass(StatusItemGeometryClass::missingCoordinates, shown(), "Startup recovery");
    logAlwaysHiddenMisorder(shown(), "Status item validation");
    platform::LogStore::install(previous);
    EXPECT_EQ(logs->messages("MenuBarStatusItemRecoveryWorkflow"),
              (std::vector<std::string>{
                  "Status item validation: geometry drift detected (separator=1160.000000, "
                  "main=1300.000000, rightGap=-1.000000, width=1512.000000)",
                  "Startup recovery: live coordinates are still missing",
                  "Status item validation: always-hidden separator misordered "
                  "(ahRight=-1.000000, sep=1160.000000)",
              }));
}

}  // namespace
}  // namespace tovelin
