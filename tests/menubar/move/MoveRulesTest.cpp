// The move engine's pure rules, as tables: the move gate's precedence, the target resolver's
// acceptance and exhaustion, the hidden target and its always-hidden boundary, the fresh-geometry
// recheck, the wide-icon and drift rules, the drag's steps and verification, the reorder's drop
// point, and the position test of the status items' health at the screen widths that bound it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/move/MenuBarIconReorderWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTargetResolver.h"
#include "menubar/move/MenuBarOperationCoordinator.h"
#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"
#include "menubar/statusitems/HealthSnapshots.h"
#include "menubar/statusitems/StatusItemHealth.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"

namespace tovelin {
namespace {

using platform::Point;
using platform::Rect;
using Verdict = MenuBarOperationCoordinator::MoveGateVerdict;
using Resolver = MenuBarMoveTargetResolver;
using Acceptance = Resolver::Acceptance;
using Drag = AccessibilityMenuBarDragService;
using Lane = Drag::Lane;
// NaN compares false with every number, so a rule written as one plain comparison can let it
// through. The tables below feed it in as a separator edge, a right edge, an icon width and a lane
// width, to hold each rule to a stated answer for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The snapshot is taken by value, so an edit changes a copy. That lets the rows of a table start
// from the same base whatever order they run in.
StatusItemHealthSnapshot edited(StatusItemHealthSnapshot s,
                                const std::function<void(StatusItemHealthSnapshot&)>& edit) {
    edit(s);
    return s;
}

// The rows fix an order among the verdicts by giving one snapshot several faults at once and
// naming the verdict that must win. Screens come first, then the structure, then the bootstrap
// anchor, then the always-hidden separator, then a running move. An animation is weighed after the
// structure; its order against the anchor is not fixed here.
TEST(MoveGateTest, TheFirstRuleThatAppliesDecides) {
    // The base passes the whole gate. Its requestFlag is set to false, not left empty, because the
    // exception for detached windows needs an explicit false: true and empty are both refused
    // further down.
    const StatusItemHealthSnapshot ready =
        edited(test::shownHealth(), [](auto& s) { s.requestFlag = false; });
    // Detached windows while the icons are hidden still carry a precisely named icon.
    auto detachedWhileHidden = [](auto& s) {
        // Both fields are needed for the exception. With the structure alone, the snapshot is the
        // "detached while shown" row and is refused as structureNotReady.
        s.structure = StatusItemStructure::unattachedWindows;
        s.hidingPhase = StatusItemHidingPhase::hidden;
    };
    // The edit is applied to a fresh copy of the ready snapshot, so a row states nothing but its
    // difference from a gate that would answer ok.
    struct Row {
        const char* name;
        std::function<void(StatusItemHealthSnapshot&)> edit;
        bool requiresAlwaysHidden;
        Verdict expected;
    };
    const Row rows[] = {
        {"ready and idle", [](auto&) {}, false, Verdict::ok},
        {"no screens before anything else",
         [](auto& s) {
             // Four rules could refuse here: no screens, missing items, a running move, and an
             // always-hidden separator that is required but absent. The verdict must be the first
             // of them.
             s.hasScreens = false;
             s.structure = StatusItemStructure::missingItems;
             s.moveInProgress = true;
         },
         true, Verdict::noScreens},
        {"missing items", [](auto& s) { s.structure = StatusItemStructure::missingItems; }, false,
         Verdict::structureNotReady},
        {"not ready while an animation runs is not ready, not busy",
         [](auto& s) {
             // An animation ends by itself while a broken structure may not, so the two refusals
             // differ for the caller. With both present the structure is reported, and hidingBusy
             // is left for a bar that is otherwise ready.
             s.structure = StatusItemStructure::invisibleItems;
             s.hidingPhase = StatusItemHidingPhase::transitioning;
         },
         false, Verdict::structureNotReady},
        {"detached while shown",
         [](auto& s) { s.structure = StatusItemStructure::unattachedWindows; }, false,
         Verdict::structureNotReady},
        {"detached while hidden, precise identity, both visible", detachedWhileHidden, false,
         Verdict::ok},
        {"detached while hidden, identity by bundle only",
         [&](auto& s) {
             // The shared edit runs first and the row then spoils one condition of the exception.
             // The rows after it do the same with the flag and the separator's visibility, so each
             // condition is shown to be necessary by itself.
             detachedWhileHidden(s);
             s.requestFlag = true;
         },
         false, Verdict::structureNotReady},
        {"detached while hidden, no identity flag given",
         [&](auto& s) {
             // An empty flag counts as not known to be precise. Reading it as false would let a
             // caller that never filled it in move an icon through detached windows.
             detachedWhileHidden(s);
             s.requestFlag.reset();
         },
         false, Verdict::structureNotReady},
        {"detached while hidden, separator not visible",
         [&](auto& s) {
             detachedWhileHidden(s);
             s.separatorVisible = false;
         },
         false, Verdict::structureNotReady},
        {"detached while hidden still waits for the bootstrap anchor",
         [&](auto& s) {
             // The exception replaces the structure's refusal and nothing more. The later rules
             // still run, so the anchor can stop a move that the exception has let past the
             // structure.
             detachedWhileHidden(s);
             s.bootstrapPhase = MenuBarBootstrapPhase::awaitingAnchor;
         },
         false, Verdict::awaitingAnchor},
        {"ready and animating",
         [](auto& s) { s.hidingPhase = StatusItemHidingPhase::transitioning; }, false,
         Verdict::hidingBusy},
        {"awaiting the anchor before a missing always-hidden separator",
         [](auto& s) { s.bootstrapPhase = MenuBarBootstrapPhase::awaitingAnchor; }, true,
         Verdict::awaitingAnchor},
        {"always-hidden separator needed and missing before a running move",
         [](auto& s) { s.moveInProgress = true; }, true, Verdict::alwaysHiddenSeparatorUnavailable},
        {"always-hidden separator present", [](auto& s) { s.hasAlwaysHiddenSeparator = true; },
         true, Verdict::ok},
        {"another move running", [](auto& s) { s.moveInProgress = true; }, false,
         Verdict::moveInProgress},
    };
    // The trace adds the row's name to a failure, and EXPECT rather than ASSERT lets the remaining
    // rows run, so one changed rule shows its effect on the whole table.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(rawValue(MenuBarOperationCoordinator::moveGateVerdict(edited(ready, row.edit),
                                                                        row.requiresAlwaysHidden)),
                  rawValue(row.expected));
    }
}

// An identifier counts when it is present and not empty, an index when it is present and not
// negative; one of the two is enough. Index 0 is a real position, so a test for a non-zero index
// would wrongly call the first icon imprecise.
TEST(MoveGateTest, IdentityPrecision) {
    EXPECT_TRUE(MenuBarMoveQueueWorkflow::isImpreciseIdentity(std::nullopt, std::nullopt));
    EXPECT_TRUE(MenuBarMoveQueueWorkflow::isImpreciseIdentity(std::string(), -1));
    EXPECT_FALSE(MenuBarMoveQueueWorkflow::isImpreciseIdentity(std::string(), 0));
    EXPECT_FALSE(MenuBarMoveQueueWorkflow::isImpreciseIdentity(std::string("a"), std::nullopt));
    // The empty identifier is no better than a missing one, and the value in the last field does
    // not make up for it.
    EXPECT_FALSE((Resolver::SourceIdentity{"b", std::string(), std::nullopt, 1}.isPrecise()));
    // The 0 in the third field is enough by itself, in line with index 0 above.
    EXPECT_TRUE((Resolver::SourceIdentity{"b", std::nullopt, 0, std::nullopt}.isPrecise()));
}

// The targets are judged before their freshness. A missing, non-finite or misordered edge gives
// wait, even when the reading is live and the source precise; with usable edges a live reading
// gives accept, and a stale one must find another ground or be called stale.
TEST(MoveTargetResolverTest, StandardAcceptance) {
    struct Row {
        const char* name;
        Resolver::StandardEvaluation e;
        Acceptance expected;
    };
    auto visible = [](std::optional<double> s, std::optional<double> b, bool live, bool precise,
                      bool onScreen) {
        // toHidden is not set here, so these rows rest on the struct's default standing for a move
        // to Visible.
        Resolver::StandardEvaluation e;
        e.targets = {s, b};
        e.live = live;
        e.sourcePrecise = precise;
        e.sourceOnScreen = onScreen;
        return e;
    };
    auto hidden = [](std::optional<double> s, std::optional<double> b, bool live, bool override,
                     bool alwaysHidden) {
        // The source's precision and its place on screen are left at their defaults, since a stale
        // reading for a hidden move is expected to end as stale.
        Resolver::StandardEvaluation e;
        e.toHidden = true;
        e.targets = {s, b};
        e.live = live;
        e.hasOverride = override;
        e.alwaysHiddenSeparatorActive = alwaysHidden;
        return e;
    };
    // For Visible the boundary must lie right of the separator, and equal edges (1300 and 1300)
    // already count as misordered. For Hidden with an active always-hidden section it must lie
    // left: 900 against 1200 is accepted, 1250 gives wait. A stale visible pair passes when the
    // source is both precise and on screen; the two rows before that one each lack one half.
    const Row rows[] = {
        {"visible, no separator", visible(std::nullopt, 1300, true, true, true), Acceptance::wait},
        {"visible, separator not finite", visible(kNaN, 1300, true, true, true), Acceptance::wait},
        {"visible, no boundary", visible(1200, std::nullopt, true, false, false), Acceptance::wait},
        {"visible, misordered edges", visible(1300, 1300, true, false, false), Acceptance::wait},
        {"visible, live", visible(1200, 1300, true, false, false), Acceptance::accept},
        {"visible, stale and imprecise", visible(1200, 1300, false, false, true),
         Acceptance::stale},
        {"visible, stale, precise but off screen", visible(1200, 1300, false, true, false),
         Acceptance::stale},
        {"visible, stale, precise and on screen", visible(1200, 1300, false, true, true),
         Acceptance::acceptPreciseOnScreen},
        {"hidden, live, no always-hidden section", hidden(1200, std::nullopt, true, false, false),
         Acceptance::accept},
        {"hidden, stale", hidden(1200, std::nullopt, false, false, false), Acceptance::stale},
        {"hidden, always-hidden section needs its boundary",
         hidden(1200, std::nullopt, true, false, true), Acceptance::wait},
        {"hidden, boundary right of the separator", hidden(1200, 1250, true, false, true),
         Acceptance::wait},
        {"hidden, boundary in order", hidden(1200, 900, true, false, true), Acceptance::accept},
        {"hidden, an override needs no boundary", hidden(1200, std::nullopt, true, true, true),
         Acceptance::accept},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<int>(Resolver::standardAcceptance(row.e)),
                  static_cast<int>(row.expected));
    }
}

// Exhaustion decides what remains once the waiting is over: the last targets or none at all. An
// empty pair is the refusal, so a caller must not read it as a position.
TEST(MoveTargetResolverTest, StandardExhaustion) {
    using Targets = Resolver::StandardMoveTargets;
    // liveFrameNow is separate from the evaluation because it is a new look taken at the end,
    // while the targets in `last` come from an earlier reading.
    struct Row {
        const char* name;
        bool toHidden;
        bool hasOverride;
        bool alwaysHidden;
        Targets last;
        bool liveFrameNow;
        Targets expected;
    };
    const Targets pair{1200, 1300};
    // The override is the strongest ground: its row keeps 1200 with no live frame and no boundary,
    // though the always-hidden section is active. Without an override a live frame is needed, and
    // it does not make up for a missing boundary when that section is active.
    const Row rows[] = {
        {"visible with a live frame now keeps the last pair", false, false, false, pair, true,
         pair},
        {"visible without a live frame gives nothing", false, false, false, pair, false, {}},
        {"hidden with an override keeps the last pair",
         true,
         true,
         true,
         {1200, std::nullopt},
         false,
         {1200, std::nullopt}},
        {"hidden, always-hidden section without a boundary",
         true,
         false,
         true,
         {1200, std::nullopt},
         true,
         {}},
        {"hidden, always-hidden boundary in order",
         true,
         false,
         true,
         {1200, 900},
         true,
         {1200, 900}},
        {"hidden without a live frame", true, false, false, {1200, std::nullopt}, false, {}},
        {"hidden with a live frame",
         true,
         false,
         false,
         {1200, std::nullopt},
         true,
         {1200, std::nullopt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The evaluation's own `live` is not set: the fresh answer is passed as the second
        // argument.
        Resolver::StandardEvaluation e;
        e.toHidden = row.toHidden;
        e.hasOverride = row.hasOverride;
        e.alwaysHiddenSeparatorActive = row.alwaysHidden;
        e.targets = row.last;
        EXPECT_EQ(Resolver::standardExhaustion(e, row.liveFrameNow), row.expected);
    }
}

// An override is returned as it is. Otherwise the right edge minus 20 is a candidate that replaces
// the origin when it lies more than 40 to its right.
TEST(MoveTargetResolverTest, HiddenTargetAndItsAlwaysHiddenBoundary) {
    struct Row {
        const char* name;
        std::optional<double> override, origin, rightEdge, expected;
    };
    // Worked at the limit: a right edge of 1060 gives the candidate 1040, exactly 40 past the
    // origin 1000, so the origin stays. With 1060.5 the candidate is 1040.5, 40.5 past it, and
    // wins. A right edge that is NaN is treated as missing, so it cannot spoil a good origin.
    const Row rows[] = {
        {"an override wins", 500.0, 1000.0, 1100.0, 500.0},
        {"no right edge: the origin", std::nullopt, 1000.0, std::nullopt, 1000.0},
        {"no right edge, no origin", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a right edge that is not finite: the origin", std::nullopt, 1000.0, kNaN, 1000.0},
        {"no origin: the right edge minus 20", std::nullopt, std::nullopt, 1100.0, 1080.0},
        {"candidate exactly 40 right of the origin keeps it", std::nullopt, 1000.0, 1060.0, 1000.0},
        {"candidate 40.5 right of the origin replaces it", std::nullopt, 1000.0, 1060.5, 1040.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Resolver::hiddenTarget(row.override, row.origin, row.rightEdge), row.expected);
    }
    // The boundary has to lie more than 4 points left of the separator. Here 1000 - 996 is exactly
    // 4 and is refused; the next line, at 4.5, passes and returns the boundary unchanged.
    EXPECT_EQ(Resolver::alwaysHiddenBoundaryFor(1000, 996), std::nullopt);  // exactly 4 left
    EXPECT_EQ(Resolver::alwaysHiddenBoundaryFor(1000, 995.5), 995.5);
    EXPECT_EQ(Resolver::alwaysHiddenBoundaryFor(1000, 1200), std::nullopt);
    EXPECT_EQ(Resolver::alwaysHiddenBoundaryFor(1000, std::nullopt), std::nullopt);
    // Without a separator there is nothing to measure the boundary against, so a boundary alone
    // gives nothing.
    EXPECT_EQ(Resolver::alwaysHiddenBoundaryFor(std::nullopt, 900), std::nullopt);
}

// A drop aimed with an old separator position may still be good by the fresh edges. Three things
// must hold: the stale separator lay far enough right of the fresh one, the icon began left of the
// stale one within reach, and it ended inside the fresh lane.
TEST(MoveTargetResolverTest, FreshGeometryRecheck) {
    struct Row {
        const char* name;
        double stale, beforeMid, s, b, afterMid;
        bool accepts;
    };
    // With the stale separator at 1319 and the fresh one at 1285 the shift is 34; a shift of 12
    // (1297) is refused. The icon's start is measured as stale minus beforeMid: 0 is refused, 160
    // accepted, 161 refused. In the lane from 1300 to 1306 the inset is 1.5, so 1301.5 passes and
    // 1301.4 does not. A 3-point lane has an inset of 1, and a 2-point lane needs a centre
    // strictly between its edges.
    const Row rows[] = {
        {"landed inside the fresh lane", 1319, 1306, 1285, 1327, 1306, true},
        {"the icon sat on the stale separator (d = 0)", 1319, 1319, 1285, 1327, 1306, false},
        {"160 points left of the stale separator", 1319, 1159, 1285, 1327, 1306, true},
        {"more than 160 points left", 1319, 1158, 1285, 1327, 1306, false},
        {"the stale separator only 12 points right of the fresh one", 1297, 1200, 1285, 1327, 1306,
         false},
        {"outside the inset lane", 1319, 1306, 1285, 1327, 1323, false},
        {"a 6-point lane insets 1.5", 1319, 1200, 1300, 1306, 1301.5, true},
        {"a 6-point lane insets 1.5, just outside", 1319, 1200, 1300, 1306, 1301.4, false},
        {"a 3-point lane insets 1", 1319, 1200, 1300, 1303, 1301, true},
        {"a 2-point lane is narrow: strictly inside", 1319, 1200, 1300, 1302, 1300.1, true},
        {"a 2-point lane is narrow: not on its edge", 1319, 1200, 1300, 1302, 1300, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            Resolver::freshGeometryAccepts(row.stale, row.beforeMid, row.s, row.b, row.afterMid),
            row.accepts);
    }
}

// Both rules stop a move to Hidden on bad measurements, so their limits are checked from either
// side, along with the inputs for which they must not act.
TEST(StandardMoveRulesTest, WideIconsAndDrift) {
    struct Wide {
        double icon, lane;
        bool blocked;
    };
    // An icon 119 wide is not blocked even in a lane of 100; from 120 on the lane counts, and for
    // that width 138 is enough while 137.9 is not. A lane of 0 or a width that is NaN does not
    // block, so a measurement that failed cannot forbid a move by itself.
    for (const Wide& row : std::initializer_list<Wide>{{119, 100, false},
                                                       {120, 100, true},
                                                       {120, 137.9, true},
                                                       {120, 138, false},
                                                       {120, 0, false},
                                                       {kNaN, 100, false},
                                                       {200, kNaN, false}}) {
        SCOPED_TRACE(testing::Message() << row.icon << " in " << row.lane);
        EXPECT_EQ(MenuBarManager::shouldBlockHiddenMoveForWideIcon(row.icon, row.lane),
                  row.blocked);
    }
    // The resolved left edge + 20 stands for the right edge; more than 140 left of it drifted.
    EXPECT_FALSE(MenuBarStandardIconMoveWorkflow::hiddenTargetDrifted(1300, 1140));
    // 1139.5 + 20 is 1159.5, which is 140.5 left of 1300 and so has drifted. The line above gives
    // 1160, exactly 140 left, which is still accepted.
    EXPECT_TRUE(MenuBarStandardIconMoveWorkflow::hiddenTargetDrifted(1300, 1139.5));
    // With no right edge to compare against, no drift is reported, however far off the left edge
    // is.
    EXPECT_FALSE(MenuBarStandardIconMoveWorkflow::hiddenTargetDrifted(std::nullopt, 0));
}

// The number of steps grows with the distance but does not fall under 10: a drag of no length and
// one of 100 points both take 10, 250 points take 12 and 400 take 14.
TEST(DragServiceRulesTest, StepsAndTaps) {
    EXPECT_EQ(Drag::dragStepCount({0, 10}, {100, 10}), 10);
    EXPECT_EQ(Drag::dragStepCount({0, 10}, {250, 10}), 12);
    EXPECT_EQ(Drag::dragStepCount({0, 10}, {400, 10}), 14);
    EXPECT_EQ(Drag::dragStepCount({0, 10}, {0, 10}), 10);
    EXPECT_EQ(Drag::tapName(Drag::Tap::session), "session");
    EXPECT_EQ(Drag::tapName(Drag::Tap::hid), "hid");
    // The annotated session tap shares the name of the hid tap, so a log line that says "hid" does
    // not tell the two apart.
    EXPECT_EQ(Drag::tapName(Drag::Tap::annotatedSession), "hid");
}

// A drag is verified when the icon went the right way and its centre ended in the lane. Neither is
// enough alone: an icon may go the right way and overshoot, or stand in the lane after moving
// against the direction asked for.
TEST(DragServiceRulesTest, VerificationOfDirectionAndLane) {
    // The frame is built around its centre: 1050 gives a frame from 1039 to 1061. The tables can
    // then name centres while verify receives whole frames, as it would for a real icon.
    auto frameAt = [](double midX) { return Rect{midX - 11, 0, 22, 24}; };
    struct Row {
        const char* name;
        Lane lane;
        bool toHidden;
        double s;
        std::optional<double> b;
        double beforeMid, afterMid;
        bool verified;
    };
    // In the visible lane from 1000 to 1100, going from 1300 to 1050 fails for its direction, but
    // 1051 to 1049 passes because the icon was already inside. A plain hidden move without a
    // boundary is judged by the separator alone, so 1200 to 800 passes. Coming from always hidden
    // the boundary is required: 950 lies left of the separator at 1000, yet without the boundary
    // nothing shows that the icon has left the always-hidden section.
    const Row rows[] = {
        {"into the visible lane", Lane::visible, false, 1000, 1100, 800, 1050, true},
        {"rightward but beyond the lane", Lane::visible, false, 1000, 1100, 800, 1200, false},
        {"leftward to visible is the wrong way", Lane::visible, false, 1000, 1100, 1300, 1050,
         false},
        {"already in the lane: a small leftward drift still counts", Lane::visible, false, 1000,
         1100, 1051, 1049, true},
        {"into the hidden lane", Lane::hidden, true, 1000, 900, 1200, 950, true},
        {"hidden from the right moving further right", Lane::hidden, true, 1000, 900, 1200, 1250,
         false},
        {"hidden without a boundary, leftward", Lane::hidden, true, 1000, std::nullopt, 1200, 800,
         true},
        {"hidden without a boundary, rightward", Lane::hidden, true, 1000, std::nullopt, 1200, 1250,
         false},
        {"into always hidden", Lane::alwaysHidden, true, 600, std::nullopt, 800, 500, true},
        {"always hidden moving right", Lane::alwaysHidden, true, 600, std::nullopt, 700, 750,
         false},
        {"from always hidden without a usable boundary never verifies",
         Lane::hiddenFromAlwaysHidden, false, 1000, std::nullopt, 500, 950, false},
        {"from always hidden, still left of the boundary: pending", Lane::hiddenFromAlwaysHidden,
         false, 1000, 900, 500, 850, false},
        {"from always hidden into the lane", Lane::hiddenFromAlwaysHidden, false, 1000, 900, 500,
         950, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new Verification for each row keeps a boundary from one row out of the next, where its
        // absence may be the very thing tested.
        Drag::Verification v;
        v.lane = row.lane;
        v.toHidden = row.toHidden;
        v.separatorX = row.s;
        v.boundaryX = row.b;
        v.before = frameAt(row.beforeMid);
        v.after = frameAt(row.afterMid);
        EXPECT_EQ(Drag::verify(v), row.verified);
    }
}

// The point lies outside the target's frame, past the right edge for true and before the left edge
// for false: 900 + 22 + 8 is 930, and 900 - 8 is 892.
TEST(ReorderRulesTest, DropPointJustOutsideTheTarget) {
    EXPECT_DOUBLE_EQ(MenuBarIconReorderWorkflow::dropX(Rect{900, 0, 22, 24}, true), 930);
    EXPECT_DOUBLE_EQ(MenuBarIconReorderWorkflow::dropX(Rect{900, 0, 22, 24}, false), 892);
    // The distance depends on the target's width: 40 points wide gives 10 instead of 8, so the
    // point is 900 + 40 + 10.
    EXPECT_DOUBLE_EQ(MenuBarIconReorderWorkflow::dropX(Rect{900, 0, 40, 24}, true), 950);
}

// The position test the geometry classification and the recovery decisions share, at the screen
// widths that bound its limit (18 % kept within 300 to 480) and tolerance (10 % within 160 to 320).
TEST(StatusItemGeometryRulesTest, PositionTestAtTheBoundsOfTheScreenWidth) {
    // The drift is the distance between rightGap and persisted. Within the limit it may reach the
    // tolerance; beyond the limit it must stay under 32.
    struct Row {
        const char* name;
        double screenWidth, rightGap, persisted;
        bool passes;
    };
    // At 1440 the shares are 259.2 and 144, raised to 300 and 160. At 3008 they are 541.44, cut to
    // 480, and 300.8, kept as it is. So a gap of 480 passes with a drift of 180, while 481 lies
    // beyond the limit and fails with 181. An infinite width gets the tolerance 160: merely
    // clamping it would give 320, and the drift of 161 would pass.
    const Row rows[] = {
        {"1440 wide: limit 300, tolerance 160, drift 160", 1440, 250, 90, true},
        {"1440 wide: drift 161", 1440, 250, 89, false},
        {"3008 wide: tolerance 300.8", 3008, 450, 149.2, true},
        {"3008 wide: drift 301", 3008, 450, 149, false},
        {"3008 wide: a gap of 480 is inside the limit", 3008, 480, 300, true},
        {"3008 wide: a gap of 481 is beyond it", 3008, 481, 300, false},
        {"a drift of 31 passes beyond the band", 1440, 350, 319, true},
        {"a drift of exactly 32 then fails there", 1440, 350, 318, false},
        {"a screen width that is not finite tolerates 160", std::numeric_limits<double>::infinity(),
         250, 89, false},
        {"a screen width that is not finite, drift 160", std::numeric_limits<double>::infinity(),
         250, 90, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The snapshot starts out healthy in everything else, so the position is what decides the
        // classification compared below.
        StatusItemHealthSnapshot s = test::shownHealth();
        // The stored position is weighed only for a main icon a person cannot reach: here the
        // housing is said to end right of it.
        s.notchRightEdgeX = 1400;
        s.screenWidth = row.screenWidth;
        s.mainRightGap = row.rightGap;
        s.persistedMainPosition = row.persisted;
        // Both functions are asked about the same snapshot: were one limit changed in just one of
        // them, the classification and the recovery decisions would disagree about the same bar.
        EXPECT_EQ(passesGeometryDriftTest(s), row.passes);
        EXPECT_EQ(classifyStatusItemGeometry(s) == StatusItemGeometryClass::none, row.passes);
    }
}

using Restore = MenuBarFailedMoveRestore;
using Zone = Restore::Zone;

// A hand-made reading of the bar that stands in for a scan. Tests change its plain fields and then
// turn it into Sections, so the counts and keys there are derived from the icons and cannot fall
// out of step with them.
struct Reading {
    struct Icon {
        std::string bundle;
        std::optional<std::string> identifier;
        std::optional<std::int64_t> index;
        Zone zone;
    };
    std::vector<Icon> icons;
    // Empty means that nobody watched the presses, which is not the same as having seen none. The
    // start value is not 0, because what matters between two readings is the difference, not the
    // total.
    std::optional<std::uint64_t> othersPressesSeen = 1;
    // Counted from 4 for the same reason: a rule that asked whether this total is above 0 would
    // take old presses for the move's own.
    std::uint64_t pressesPosted = 4;

    Restore::Sections sections() const {
        Restore::Sections s;
        // A default Sections stands for a failed reading, so a reading that succeeded has to say
        // so, even if it found no icons.
        s.read = true;
        s.othersPressesSeen = othersPressesSeen;
        s.pressesPosted = pressesPosted;
        for (const Icon& icon : icons) {
            MenuBarItemPosition item;
            item.app.bundleId = icon.bundle;
            item.app.menuExtraIdentifier = icon.identifier;
            item.app.statusItemIndex = icon.index;
            // The count tells whether an index identifies an icon. With one icon, as for b, index
            // 0 is that icon; with two, as for c, the indexes may have changed places between the
            // readings and prove nothing.
            ++s.iconsOfOwner[icon.bundle];
            // The key is the icon's unique id, so two icons with the same id would leave one entry
            // while the owner's count still rose to 2. The icons used in the test have distinct
            // ids.
            s.icons[item.app.uniqueId()] = {item, icon.zone};
        }
        return s;
    }
};

// Only an icon the move's own drags carried into another section is taken back: known by an
// exact identity in both readings, not of the moved icon's owner, and with a press of the move's
// own and no Command press in between that was not.
TEST(FailedMoveRestoreRulesTest, WhichOtherIconsAreTakenBack) {
    // The icons cover the ways of being known: a and d by an identifier, b by the index of its
    // owner's one icon, c by position among two. The owner "moved" has one icon of each kind, so
    // that the exclusion is seen to go by owner and not by icon.
    const Reading before{{{"a", "a.one", std::nullopt, Zone::hidden},
                          {"b", std::nullopt, 0, Zone::hidden},
                          {"c", std::nullopt, 0, Zone::hidden},
                          {"c", std::nullopt, 1, Zone::visible},
                          {"moved", std::nullopt, 0, Zone::hidden},
                          {"moved", "moved.two", std::nullopt, Zone::hidden},
                          {"d", "d.one", std::nullopt, Zone::visible}}};
    // The result is flattened to "id@zone", where the zone is the one to return to, taken from the
    // earlier reading. The expected strings for a and b therefore name Hidden although both now
    // stand in Visible.
    auto carried = [&](const Reading& after, const Reading& was) {
        std::vector<std::string> ids;
        for (const auto& entry : Restore::carriedIcons(was.sections(), after.sections(), "moved"))
            ids.push_back(entry.item.app.uniqueId() + "@" + std::to_string(int(entry.zone)));
        return ids;
    };
    // `othersSeen`: the presses of another hand than the move's since `before`.
    auto everyIconIn = [&](Zone zone, std::uint64_t othersSeen, std::uint64_t posted) {
        // The copy keeps the identities and their order, so the two readings differ in the zones
        // and the press counts alone.
        Reading after = before;
        for (auto& icon : after.icons)
            icon.zone = zone;
        // Both arguments are added to the earlier totals: with 1 and 4 before, (0, 2) gives 1 and
        // 6, that is two presses of the move's own and none by another hand.
        after.othersPressesSeen = before.othersPressesSeen.value() + othersSeen;
        after.pressesPosted = before.pressesPosted + posted;
        return after;
    };
    const std::string aBack = "a::axid:a.one@" + std::to_string(int(Zone::hidden));
    const std::string bBack = "b::statusItem:0@" + std::to_string(int(Zone::hidden));
    // a, b carried to Visible; c's two icons (matched by position) and the moved owner's stay.
    EXPECT_EQ(carried(everyIconIn(Zone::visible, 0, 2), before),
              (std::vector<std::string>{aBack, bBack}));
    // A press that was not the move's (the person's drag) leaves every icon where it stands, also
    // when one of the move's own presses landed off every menu bar and went unseen.
    EXPECT_TRUE(carried(everyIconIn(Zone::visible, 1, 2), before).empty());
    EXPECT_TRUE(carried(everyIconIn(Zone::visible, 1, 3), before).empty());
    // The move's drags pressed nothing (no on-screen frame to press): it carried nothing.
    EXPECT_TRUE(carried(everyIconIn(Zone::visible, 0, 0), before).empty());
    // Nobody watched the presses: nothing is taken back.
    Reading unwatched = everyIconIn(Zone::visible, 0, 2);
    // The zones and the two posted presses are those of the first case, which did take a and b
    // back, so the missing count is what changes the answer.
    unwatched.othersPressesSeen.reset();
    EXPECT_TRUE(carried(unwatched, before).empty());
    // An icon gone from the bar meanwhile, or unchanged, is not dragged.
    Reading gone = everyIconIn(Zone::hidden, 0, 2);
    // The first icon is a. Of the rest, b is in Hidden as before, and c's second icon did change
    // section but is known by position only.
    gone.icons.erase(gone.icons.begin());
    // The last icon is d, which stood in Visible before. It is the one exactly known icon that
    // changed, so it alone is listed, with Visible as the zone to go back to.
    gone.icons.back().zone = Zone::alwaysHidden;
    EXPECT_EQ(carried(gone, before),
              (std::vector<std::string>{"d::axid:d.one@" + std::to_string(int(Zone::visible))}));
    // A separator of ours made or taken away between the readings (the Always Hidden section
    // switched on or off): the icons were judged against another edge, and nothing is taken back.
    for (const auto& windows : {std::pair<std::int64_t, std::int64_t>{7, -1}, {7, 9}, {8, 9}}) {
        Reading made = everyIconIn(Zone::visible, 2, 2);
        Restore::Sections was = before.sections(), now = made.sections();
        // Reading has no field for the separator windows, so the pairs are set on the finished
        // Sections, after the icons have been converted.
        was.separatorWindows = {7, 8};
        now.separatorWindows = windows;
        EXPECT_TRUE(Restore::carriedIcons(was, now, "moved").empty());
    }
    // A reading that failed (no icons read) compares nothing.
    EXPECT_TRUE(Restore::carriedIcons(before.sections(), Restore::Sections{}, "moved").empty());
}

}  // namespace
}  // namespace tovelin
