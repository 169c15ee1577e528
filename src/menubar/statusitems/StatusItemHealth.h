#pragma once
// The judgements over a status-item health snapshot: whether the main icon's distance from the
// right end of its screen is plausible (the drift test), how far the positions can be trusted,
// whether the hidden-state geometry is "shielded", whether the always-hidden separator stands
// where it must, whether the anchors are usable for a backup, the geometry class that validation
// and start-up act on, and the status-item bootstrap and flap rules. All pure: they read only
// what they are given, so the recovery workflow, the visibility replay, the move gate and the
// Health tab judge one snapshot alike.
//
// Coordinates are global AppKit x values, the camera housing's edge included (see the snapshot):
// the housing rules hold on a screen left of the primary as on the primary itself.
#include <optional>
#include <string>
#include <vector>

#include "menubar/move/MenuBarOperationCoordinator.h"
#include "menubar/statusitems/HidingState.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/runtime/Time.h"

namespace tovelin {

/// The drift test: the main icon's right gap against its stored position (within 32 points, or
/// within a tolerance of 10 % of the screen width kept within 160 to 320 while the gap lies in the
/// right band), else its left edge against the camera housing, else the gap against the band
/// (18 % of the width kept within 300 to 480). Assumes both edges finite and the separator left
/// of the main icon.
bool passesGeometryDriftTest(const StatusItemHealthSnapshot& snapshot);

/// Hidden, a separator measured live (or cached while the items are ready and attached), a main
/// icon not missing, both edges finite in order, and the drift test passing or `geometryFailed`.
bool isShieldedGeometry(const StatusItemHealthSnapshot& snapshot, HidingState hidingState,
                        bool geometryFailed);

/// How far the separator and main-icon positions can be trusted (first rule that applies: the
/// structure, missing edges, a misordered always-hidden separator, failed geometry, a separator
/// not measured live, then the main icon's source).
StatusItemGeometryConfidence geometryConfidence(const StatusItemHealthSnapshot& snapshot,
                                                HidingState hidingState,
                                                bool alwaysHiddenMisordered);

/// The always-hidden separator stands at or right of the separator's left edge (beside or left
/// of the camera housing is where the sections meet, no wrong order). Only judged with live frames
/// (`separatorLeftEdge` of the live separator frame, `alwaysHiddenRightEdge` of the live
/// always-hidden frame; none when not live) on ready, attached items with an always-hidden
/// separator, not while transitioning.
bool isAlwaysHiddenSeparatorMisordered(const StatusItemHealthSnapshot& snapshot,
                                       std::optional<double> separatorLeftEdge,
                                       std::optional<double> alwaysHiddenRightEdge);

/// Ready and attached with a live main icon, and a live separator or, while hidden, a cached one
/// of cached confidence with both edges known: the precondition of the current-width backup.
bool hasUsableAnchors(const StatusItemHealthSnapshot& snapshot);

/// Ready and attached, hidden, main icon live and separator cached at cached confidence, both
/// edges finite in order and the drift test passing: the trustworthy hidden form, which
/// validation treats as healthy.
bool isHiddenCachedHealthy(const StatusItemHealthSnapshot& snapshot);

/// The bootstrap phase after a snapshot: once steady it stays steady; while awaiting its anchor
/// it ends only on ready items with both anchors live.
struct BootstrapResolution {
    MenuBarBootstrapPhase phase = MenuBarBootstrapPhase::steady;
    /// The phase ended with this snapshot (the caller logs it).
    bool resolvedNow = false;
};
BootstrapResolution resolveBootstrapPhase(MenuBarBootstrapPhase current,
                                          StatusItemStructure structure,
                                          MenuBarAnchorSource separatorSource,
                                          MenuBarAnchorSource mainSource);

/// The health transitions validation saw; the system flaps the items' visibility when enough of
/// them fall within a window. Nothing prunes the list: validation empties it when it leaves its
/// dormancy.
struct MenuBarVisibilityFlapDetector {
    std::vector<platform::Date> transitionTimestamps;
    std::optional<bool> lastObservedHealthy;

    /// A change from the last observation is a transition; the first observation is none.
    void record(bool healthy, platform::Date at);
    /// At least `minTransitions` transitions no more than `window` seconds before `now`.
    bool isFlapping(platform::Date now, int minTransitions, double window) const;
    void reset() { *this = {}; }
    bool operator==(const MenuBarVisibilityFlapDetector&) const = default;
};

/// The error line of a geometry class in the recovery workflow's log, with the context first;
/// nothing for `none`.
void logGeometryClass(StatusItemGeometryClass geometryClass,
                      const StatusItemHealthSnapshot& snapshot, const std::string& context);
/// The misordered always-hidden separator's error line.
void logAlwaysHiddenMisorder(const StatusItemHealthSnapshot& snapshot, const std::string& context);

}  // namespace tovelin
