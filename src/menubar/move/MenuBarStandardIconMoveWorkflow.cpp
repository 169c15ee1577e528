#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/move/MenuBarHousingRoad.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveShieldGate.h"
#include "menubar/move/MenuBarMoveSteps.h"
#include "menubar/move/MenuBarMoveTargetResolver.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MenuBarMoveVerifier.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryCache.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Threads.h"

namespace tovelin {

using platform::isFinite;

namespace {

const platform::Logger kMenuBarStandardIconMoveWorkflowLog{"com.tovelin.app",
                                                           "MenuBarStandardIconMoveWorkflow"};

using Request = MenuBarStandardIconMoveWorkflow::Request;
using Targets = MenuBarMoveTargetResolver::StandardMoveTargets;
using Tap = AccessibilityMenuBarDragService::Tap;

constexpr int kTargetAttempts = 20;
constexpr double kShieldSettle = 0.3;
constexpr double kShownPause = 0.05;
constexpr double kRetryPause = 0.2;
constexpr double kRecreationPause = 0.4;

const char* zoneName(MenuBarMoveVerifier::Zone zone) {
    switch (zone) {
        case MenuBarMoveVerifier::Zone::visible:
            return "Visible";
        case MenuBarMoveVerifier::Zone::hidden:
            return "Hidden";
        case MenuBarMoveVerifier::Zone::alwaysHidden:
            return "Always Hidden";
    }
    return "Visible";
}

const char* direction(bool toHidden) {
    return toHidden ? "hidden" : "visible";
}

/// One move as the task carries it: what the entry saw, and what the body learns on its way.
struct StandardMove {
    Request request;
    bool wasHidden = false;
    /// Revealing the hidden icons for this move needs the person's authentication first.
    bool needsAuthentication = false;
    std::optional<double> baselineRightEdge;
    platform::Point originalMouseLocation;

    bool shield = false;  // every section shown by this move; the teardown reads it
    bool exact = false;
    Targets targets;
    std::optional<platform::Rect> referenceScreenFrame;

    // Named once, so that they reach the coroutines they are handed to as lvalues.
    MenuBarMoveTargetResolver::SourceIdentity source;
    MenuBarMoveVerifier::Identity identity;

    void name() {
        source = {request.bundleID, request.menuExtraId, request.statusItemIndex,
                  request.preferredCenterX};
        identity = {request.bundleID, request.menuExtraId, request.statusItemIndex};
    }
};

void step(const char* name) {
    kMenuBarStandardIconMoveWorkflowLog.debug("Standard move step: %{public}s", name);
}

platform::Async<void> raiseShield(MenuBarManager& manager, StandardMove& mv) {
    co_await manager.hidingService->showAll();
    mv.shield = true;
    co_await MenuBarMoveSteps::pause(kShieldSettle);
}

/// Undoes this move's shield: shown again from show-all when the icons were shown before (or
/// the external-monitor policy keeps them shown), else hidden again.
platform::Async<void> restoreAfterMove(MenuBarManager& manager, const StandardMove& mv) {
    step("teardown");
    if (!mv.shield)
        co_return;
    if (!mv.wasHidden || manager.shouldSkipHideForExternalMonitor()) {
        kMenuBarStandardIconMoveWorkflowLog.info("Restoring from showAll shield pattern...");
        co_await manager.hidingService->restoreFromShowAll();
        co_return;
    }
    kMenuBarStandardIconMoveWorkflowLog.info(
        "Restoring hidden state after move attempt (shield teardown)");
    co_await manager.hidingService->hide();
}

/// The authentication the shield needs: a move to Visible reveals the Hidden section through the
/// visibility policy, which asks; a move to Hidden asks through the same gate before its shield.
platform::Async<bool> authenticateForShield(MenuBarManager& manager, bool toHidden) {
    if (toHidden) {
        bool granted = co_await MenuBarMoveShieldGate::authenticate(manager);
        co_return granted;
    }
    bool shown =
        co_await manager.visibilityWorkflow().showHiddenItemsNow(MenuBarRevealTrigger::findIcon);
    co_return shown;
}

/// An automatic move that would have to reveal what authentication guards: nobody is there to
/// answer, so nothing is revealed; one look at the menu bar says whether the icon already stands
/// where it was asked to go.
platform::Async<bool> auditWithoutReveal(MenuBarManager& manager, const StandardMove& mv) {
    step("audit-without-reveal");
    kMenuBarStandardIconMoveWorkflowLog.info(
        "Move of %{private}s not made: revealing the hidden icons needs authentication and an "
        "automatic move (origin=%{public}s) has nobody to answer; auditing instead",
        mv.request.bundleID, rawValue(mv.request.physicalMoveOrigin));
    const std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    bool inPlace = co_await MenuBarMoveVerifier::isInZoneNow(
        weak, mv.identity,
        mv.request.toHidden ? MenuBarMoveVerifier::Zone::hidden
                            : MenuBarMoveVerifier::Zone::visible);
    kMenuBarStandardIconMoveWorkflowLog.info(
        "Audited move of %{private}s without revealing: %{public}s", mv.request.bundleID,
        inPlace ? "already in the target zone" : "not in the target zone");
    co_return inPlace;
}

/// One drag with these targets at this tap; the task awaits it, so the main loop goes on
/// meanwhile.
platform::Async<bool> drag(const StandardMove& mv, const Targets& targets, Tap tap) {
    AccessibilityMenuBarDragService::IconMove move;
    move.bundleID = mv.request.bundleID;
    move.menuExtraId = mv.request.menuExtraId;
    move.statusItemIndex = mv.request.statusItemIndex;
    move.preferredCenterX = mv.request.preferredCenterX;
    move.separatorX = targets.separatorX.value_or(0);
    move.pointerPosition = mv.originalMouseLocation;
    move.toHidden = mv.request.toHidden;
    move.visibleBoundaryX = targets.boundaryX;
    move.tap = tap;
    move.physicalMoveOrigin = mv.request.physicalMoveOrigin;
    move.screenFrame = mv.referenceScreenFrame;
    platform::Task<bool> dragging = AccessibilityMenuBarDragService::moveInBackground(move);
    bool moved = co_await dragging;
    co_return moved;
}

/// Recreates the status items when the separator could not be resolved; true with new targets.
platform::Async<bool> recoverMissingSeparator(MenuBarManager& manager, StandardMove& mv) {
    step("separator-recovery");
    MenuBarStandardIconMoveWorkflow& workflow = manager.standardIconMoveWorkflow();
    if (!workflow.canAttemptSeparatorRecovery()) {
        kMenuBarStandardIconMoveWorkflowLog.error(
            "Move target unresolved while recovery is dormant/in-flight (OS visibility flap) - "
            "aborting cleanly without recreating");
        kMenuBarStandardIconMoveWorkflowLog.error(
            "Cannot get separator position after recovery - ABORTING");
        co_await restoreAfterMove(manager, mv);
        co_return false;
    }
    kMenuBarStandardIconMoveWorkflowLog.error(
        "Move target unresolved (separator window not live) - recreating status items before "
        "aborting");
    workflow.recoverSeparatorForMove();
    co_await MenuBarMoveSteps::pause(kRecreationPause);
    co_await raiseShield(manager, mv);
    co_await manager.geometryResolver().warmSeparatorCache(24);
    Targets recovered = co_await manager.moveTargetResolver().resolveStandardMoveTargets(
        mv.request.toHidden, mv.source, mv.request.separatorOverrideX, kTargetAttempts);
    mv.targets = recovered;
    if (!mv.targets.separatorX) {
        kMenuBarStandardIconMoveWorkflowLog.error(
            "Cannot get separator position after recovery - ABORTING");
        co_await restoreAfterMove(manager, mv);
        co_return false;
    }
    kMenuBarStandardIconMoveWorkflowLog.info(
        "Recovered live separator after status-item recreation; continuing move");
    co_return true;
}

/// The checks before the first drag; false (after the teardown) ends the move.
platform::Async<bool> passLaneChecks(MenuBarManager& manager, const StandardMove& mv) {
    step("lane-checks");
    const auto& s = mv.targets.separatorX;
    const auto& b = mv.targets.boundaryX;
    if (mv.request.toHidden) {
        if (!b)
            co_return true;
        auto frame = AccessibilityService::shared()->getMenuBarIconFrame(
            mv.request.bundleID, mv.request.menuExtraId, mv.request.statusItemIndex, std::nullopt);
        const double laneWidth = *s - *b;
        if (frame && MenuBarManager::shouldBlockHiddenMoveForWideIcon(frame->width(), laneWidth)) {
            kMenuBarStandardIconMoveWorkflowLog.error(
                "Hidden move blocked for wide icon edge case (iconWidth=%{public}f, "
                "hiddenLaneWidth=%{public}f); keeping current zone",
                frame->width(), laneWidth);
            co_await restoreAfterMove(manager, mv);
            co_return false;
        }
        co_return true;
    }
    if (!isFinite(b) || !(*b > *s)) {
        kMenuBarStandardIconMoveWorkflowLog.error(
            "Missing visible boundary for move-to-visible - ABORTING");
        co_await restoreAfterMove(manager, mv);
        co_return false;
    }
    co_return true;
}

/// The drag into the Hidden lane that takes an icon past the camera housing: from where it stands
/// to the lane's right end, next to the separator.
AccessibilityMenuBarDragService::IconMove hiddenLaneHop(MenuBarManager& manager,
                                                        const StandardMove& mv) {
    AccessibilityMenuBarDragService::IconMove hop;
    hop.bundleID = mv.request.bundleID;
    hop.menuExtraId = mv.request.menuExtraId;
    hop.statusItemIndex = mv.request.statusItemIndex;
    hop.preferredCenterX = mv.request.preferredCenterX;
    hop.pointerPosition = mv.originalMouseLocation;
    hop.physicalMoveOrigin = mv.request.physicalMoveOrigin;
    hop.screenFrame = mv.referenceScreenFrame;
    hop.targetLane = AccessibilityMenuBarDragService::Lane::hidden;
    MenuBarMoveTargetResolver& resolver = manager.moveTargetResolver();
    hop.separatorX = resolver.hiddenTargetFromRightEdge(std::nullopt).value_or(0);
    hop.visibleBoundaryX =
        resolver.alwaysHiddenBoundaryForHiddenTarget(hop.separatorX, std::nullopt);
    return hop;
}

/// No drag picks up an icon under the camera housing, and a drag to Visible starts right of it:
/// an icon left of it first goes through the Hidden lane, and the drags after pick it where it
/// landed.
platform::Async<MenuBarHousingRoad::Road> crossTheHousing(MenuBarManager& manager, StandardMove& mv,
                                                          bool unrecorded) {
    MenuBarHousingRoad::Road road = co_await MenuBarHousingRoad::clear(
        manager, hiddenLaneHop(manager, mv), !mv.request.toHidden, 0, unrecorded);
    if (road.outcome != MenuBarHousingRoad::Outcome::clear)
        step("housing-road");
    if (road.crossedCenterX) {
        mv.request.preferredCenterX = road.crossedCenterX;
        mv.name();
    }
    co_return road;
}

/// The last drag, with every section shown and the targets resolved again.
platform::Async<bool> retryWithShieldFallback(MenuBarManager& manager, StandardMove& mv,
                                              bool lastAttempt) {
    if (lastAttempt)
        co_return true;
    const bool toHidden = mv.request.toHidden;
    if (toHidden && mv.shield)
        co_return false;
    if (mv.shield) {
        kMenuBarStandardIconMoveWorkflowLog.error(
            "Visible move still failed after standard retry while already using showAll shield "
            "- refreshing move targets once more");
    } else {
        kMenuBarStandardIconMoveWorkflowLog.error(
            "%{public}s move still failed after standard retry - forcing showAll shield "
            "fallback",
            toHidden ? "Hidden" : "Visible");
        co_await raiseShield(manager, mv);
    }
    step("shield-fallback(session)");
    AccessibilityService::shared()->invalidateMenuBarItemPositionCache();
    Targets targets = co_await manager.moveTargetResolver().resolveStandardMoveTargets(
        toHidden, mv.source, mv.request.separatorOverrideX, kTargetAttempts);
    if (!targets.separatorX) {
        kMenuBarStandardIconMoveWorkflowLog.error(
            "Shield fallback could not resolve separator - keeping failure");
        co_return false;
    }
    if (!toHidden &&
        (!isFinite(targets.boundaryX) || !(*targets.boundaryX > *targets.separatorX))) {
        kMenuBarStandardIconMoveWorkflowLog.error(
            "Shield fallback could not resolve ordered visible boundary - keeping failure");
        co_return false;
    }
    bool moved = co_await drag(mv, targets, Tap::session);
    kMenuBarStandardIconMoveWorkflowLog.info("Shield fallback returned: %{bool,public}d", moved);
    co_return moved;
}

/// The fresh classification of the owner's icons: whether the icon stands in its target zone.
platform::Async<bool> verifyClassifiedZone(MenuBarManager& manager, const StandardMove& mv) {
    step("classification-fallback");
    if (!mv.exact) {
        kMenuBarStandardIconMoveWorkflowLog.info(
            "Skipping classified-zone move fallback for ambiguous multi-item identity");
        co_return false;
    }
    const bool toHidden = mv.request.toHidden;
    const std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    bool found = co_await MenuBarMoveVerifier::confirmZone(
        weak, mv.identity,
        toHidden ? MenuBarMoveVerifier::Zone::hidden : MenuBarMoveVerifier::Zone::visible);
    if (found)
        kMenuBarStandardIconMoveWorkflowLog.info(
            "Move accepted after classification verification (%s)", direction(toHidden));
    co_return found;
}

void postVisibleLaneCrowding(const Request& request, const Targets& targets) {
    platform::UserInfo info = {{"bundleID", request.bundleID},
                               {"separatorRightEdgeX", targets.separatorX.value_or(0)}};
    if (request.menuExtraId)
        info["menuExtraID"] = *request.menuExtraId;
    if (request.statusItemIndex)
        info["statusItemIndex"] = *request.statusItemIndex;
    if (isFinite(targets.boundaryX))
        info["visibleBoundaryX"] = *targets.boundaryX;
    platform::NotificationCenter::defaultCenter().post(
        MenuBarStandardIconMoveWorkflow::kVisibleLaneCrowdingNotification, nullptr, info);
}

/// What every move that reached a drag ends with: the notification or the pin clean-up, the
/// separator geometry measured while everything is shown, the teardown and the cache refresh.
platform::Async<void> completeMove(MenuBarManager& manager, StandardMove& mv, bool moved,
                                   const Targets& outcome) {
    step("completion");
    const bool toHidden = mv.request.toHidden;
    if (moved && !toHidden) {
        postVisibleLaneCrowding(mv.request, outcome);
        // Only once the icon has left: cleared before the drags, a move that then failed (or a
        // process ended on the way) would leave the icon in Always Hidden without its pin.
        manager.standardIconMoveWorkflow().clearStaleAlwaysHiddenPin(
            mv.request, "Cleared stale always-hidden pin after successful move-to-visible");
    }
    if (moved && toHidden && mv.request.clearAlwaysHiddenPinAfterMove)
        manager.standardIconMoveWorkflow().clearStaleAlwaysHiddenPin(
            mv.request, "Cleared stale always-hidden pin after successful move-to-hidden");
    co_await MenuBarMoveSteps::snapshotGeometry(manager);
    MenuBarMoveTaskCoordinator& coordinator = manager.moveTaskCoordinator();
    if (moved && toHidden && mv.shield) {
        kMenuBarStandardIconMoveWorkflowLog.info(
            "Capturing regular Hidden move snapshot before re-hide");
        co_await coordinator.refreshMenuBarCachesAfterMove();
        co_await restoreAfterMove(manager, mv);
        AccessibilityService::shared()->preserveFreshPositionCacheAfterManualMove();
        co_return;
    }
    co_await restoreAfterMove(manager, mv);
    co_await MenuBarMoveSteps::pause(kShieldSettle);
    co_await coordinator.refreshMenuBarCachesAfterMove();
}

/// The shield: every section shown when the icons are hidden (after the authentication the
/// settings ask for), else a short pause; a move to Hidden shows every section too while the
/// always-hidden section bounds its lane. A move that ends here answers at once.
platform::Async<std::optional<bool>> raiseShieldForMove(MenuBarManager& manager, StandardMove& mv) {
    step("shield");
    const bool toHidden = mv.request.toHidden;
    if (mv.wasHidden) {
        kMenuBarStandardIconMoveWorkflowLog.info(
            "Expanding ALL icons via shield pattern for move...");
        if (mv.needsAuthentication) {
            if (MenuBarMoveShieldGate::nobodyToAnswer(mv.request.physicalMoveOrigin)) {
                bool inPlace = co_await auditWithoutReveal(manager, mv);
                co_return inPlace;
            }
            bool granted = co_await authenticateForShield(manager, toHidden);
            if (!granted) {
                kMenuBarStandardIconMoveWorkflowLog.info(
                    "Auth failed or cancelled - aborting icon move");
                co_return false;
            }
        }
        co_await raiseShield(manager, mv);
    } else {
        co_await MenuBarMoveSteps::pause(kShownPause);
    }
    if (toHidden && !mv.wasHidden && manager.moveTargetResolver().isAlwaysHiddenSeparatorActive()) {
        step("hidden-lane-boundary");
        kMenuBarStandardIconMoveWorkflowLog.info(
            "Expanding ALL icons to resolve regular Hidden lane boundary...");
        co_await raiseShield(manager, mv);
    }
    if (auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                       manager.separatorItem()))
        mv.referenceScreenFrame = screen->frame();
    co_return std::nullopt;
}

/// The drop targets, re-resolved under the shield when a hidden target drifted and recovered
/// with the status items when the separator could not be found, and the lane checks; false (after
/// the teardown) ends the move.
platform::Async<bool> resolveTargets(MenuBarManager& manager, StandardMove& mv) {
    step("targets");
    const Request& request = mv.request;
    const bool toHidden = request.toHidden;
    MenuBarMoveTargetResolver& resolver = manager.moveTargetResolver();
    Targets resolved = co_await resolver.resolveStandardMoveTargets(
        toHidden, mv.source, request.separatorOverrideX, kTargetAttempts);
    mv.targets = resolved;
    if (toHidden && !request.separatorOverrideX && !mv.shield && mv.targets.separatorX &&
        MenuBarStandardIconMoveWorkflow::hiddenTargetDrifted(mv.baselineRightEdge,
                                                             *mv.targets.separatorX)) {
        step("drift-re-resolution");
        kMenuBarStandardIconMoveWorkflowLog.error(
            "Hidden move target drifted too far left (baselineRight=%f, resolvedRight=%f) - "
            "forcing shield re-resolve",
            *mv.baselineRightEdge, *mv.targets.separatorX + 20);
        co_await raiseShield(manager, mv);
        Targets reResolved = co_await resolver.resolveStandardMoveTargets(
            toHidden, mv.source, std::nullopt, kTargetAttempts);
        mv.targets = reResolved;
    }
    if (!mv.targets.separatorX) {
        bool recovered = co_await recoverMissingSeparator(manager, mv);
        if (!recovered)
            co_return false;
    }
    bool checked = co_await passLaneChecks(manager, mv);
    co_return checked;
}

/// The drags: at the HID tap (for Visible, a recheck against fresh geometry after it), a retry
/// at the session tap after 0.2 s, a last drag with every section shown, and the fresh zone
/// classification. Each rung checks the task first: a cancelled move drags no more.
platform::Async<bool> climbLadder(MenuBarManager& manager, StandardMove& mv,
                                  const MenuBarMoveSteps::Before& before) {
    const bool toHidden = mv.request.toHidden;
    MenuBarMoveTargetResolver& resolver = manager.moveTargetResolver();
    const MenuBarMoveVerifier::Zone targetZone =
        toHidden ? MenuBarMoveVerifier::Zone::hidden : MenuBarMoveVerifier::Zone::visible;
    // The drag's verification measures the drop against the separators as they stood before it;
    // an icon that crosses one of our separators moves it by its own width, so a drop let go a
    // slot off next to a section that held no icon passes that check from the section beyond.
    // What counts is the section the icon stands in now, read from our separators' live frames.
    // The same holds the other way for a move to Hidden (one to Visible has its own fresh
    // recheck): a drop into a Hidden section that held no icon takes the separator's place and
    // fails that check, though the separator moved aside and the icon stands where it was asked
    // to go. Dragged again, it could be let go past the separator and carried back out.
    auto landed = [&](bool dragged) {
        const std::optional<MenuBarMoveVerifier::Zone> now =
            MenuBarFailedMoveRestore::zoneNow(manager, before.icon);
        if (!dragged) {
            const bool arrived = toHidden && mv.exact && before.zone &&
                                 *before.zone != targetZone && now == targetZone;
            if (arrived)
                kMenuBarStandardIconMoveWorkflowLog.info(
                    "Move of %{private}s stands in the %{public}s section though its drag's check "
                    "failed; accepted",
                    mv.request.bundleID, zoneName(targetZone));
            return arrived;
        }
        if (!now || *now == targetZone)
            return true;
        kMenuBarStandardIconMoveWorkflowLog.error(
            "Move of %{private}s let go in the %{public}s section, not the %{public}s section; "
            "counted as failed",
            mv.request.bundleID, zoneName(*now), zoneName(targetZone));
        return false;
    };

    bool moved = false;
    if (!platform::isCancelled()) {
        step("first-attempt(hid)");
        bool first = co_await drag(mv, mv.targets, Tap::hid);
        moved = landed(first);
        if (!moved && !toHidden && !platform::isCancelled()) {
            step("fresh-geometry-recheck");
            bool accepted = co_await resolver.acceptVisibleMoveAfterFreshGeometryRecheck(
                mv.source, mv.exact, *mv.targets.separatorX);
            moved = accepted;
        }
    }
    if (!moved && !platform::isCancelled()) {
        step("standard-retry(session)");
        kMenuBarStandardIconMoveWorkflowLog.info("Retrying move once with session tap...");
        co_await MenuBarMoveSteps::pause(kRetryPause);
        Targets retry = co_await resolver.resolveStandardMoveTargets(
            toHidden, mv.source, mv.request.separatorOverrideX, kTargetAttempts);
        if (retry.separatorX) {
            mv.targets = retry;
            kMenuBarStandardIconMoveWorkflowLog.debug(
                "Re-resolved %s move targets for retry: separator=%f, visibleBoundary=%f",
                direction(toHidden), *retry.separatorX, retry.boundaryX.value_or(-1));
        }
        if (!platform::isCancelled()) {
            bool retried = co_await drag(mv, mv.targets, Tap::session);
            moved = landed(retried);
        }
    }
    if (platform::isCancelled())
        co_return moved;
    bool fallback = co_await retryWithShieldFallback(manager, mv, moved);
    moved = moved || landed(fallback);
    if (!moved && !platform::isCancelled()) {
        bool classified = co_await verifyClassifiedZone(manager, mv);
        moved = classified;
    }
    co_return moved;
}

platform::Async<bool> moveThroughTheSteps(MenuBarManager& manager, StandardMove& mv) {
    const Request& request = mv.request;
    std::optional<bool> early = co_await raiseShieldForMove(manager, mv);
    if (early)
        co_return *early;

    step("identity");
    const MenuBarMoveSteps::Icon icon{request.bundleID,         request.menuExtraId,
                                      request.statusItemIndex,  request.physicalMoveOrigin,
                                      mv.originalMouseLocation, mv.referenceScreenFrame};
    const AccessibilityService::MoveResolutionSafety safety = MenuBarMoveSteps::proveIdentity(
        icon, request.preferredCenterX, kMenuBarStandardIconMoveWorkflowLog,
        "Refusing ambiguous move target for %{private}s; exact identity could not be proven");
    mv.exact = safety.exact;
    if (!safety.safe) {
        co_await restoreAfterMove(manager, mv);
        co_return false;
    }
    bool resolved = co_await resolveTargets(manager, mv);
    if (!resolved)
        co_return false;

    // Where the icon and every other icon stand before the first drag: a move that fails must
    // leave them there.
    const MenuBarMoveVerifier::Zone targetZone =
        request.toHidden ? MenuBarMoveVerifier::Zone::hidden : MenuBarMoveVerifier::Zone::visible;
    MenuBarMoveSteps::Before before =
        co_await MenuBarMoveSteps::readBefore(manager, icon, targetZone);
    // An icon that already stands in the section asked (a request made from an older look at
    // the bar: the hide-all-other rule's second pass asks its first pass's moves again) is not
    // dragged: a drop aimed at the lane's edge from inside the lane can let go past the separator
    // and carry the icon into the section it was asked to leave.
    if (mv.exact && before.zone == targetZone && !platform::isCancelled()) {
        step("already-in-place");
        kMenuBarStandardIconMoveWorkflowLog.info(
            "Move of %{private}s needs no drag: the icon already stands in the %{public}s "
            "section",
            request.bundleID, request.toHidden ? "Hidden" : "Visible");
        co_await completeMove(manager, mv, true, mv.targets);
        kMenuBarStandardIconMoveWorkflowLog.debug("========== MOVE ICON END ==========");
        co_return true;
    }

    bool dragged = false;
    if (!platform::isCancelled()) {
        MenuBarHousingRoad::Road road = co_await crossTheHousing(manager, mv, before.recordRefused);
        before.road = road;
        before.hop = hiddenLaneHop(manager, mv);
    }
    if (before.road.outcome != MenuBarHousingRoad::Outcome::closed) {
        bool climbed = co_await climbLadder(manager, mv, before);
        dragged = climbed;
    }
    // The targets of the last standard drag: the crowding notification reports them.
    const Targets outcome = mv.targets;
    step("verdict");
    bool moved = co_await MenuBarMoveSteps::settle(manager, before, targetZone, mv.exact, dragged);
    co_await completeMove(manager, mv, moved, outcome);
    kMenuBarStandardIconMoveWorkflowLog.debug("========== MOVE ICON END ==========");
    co_return moved;
}

/// The move, and a reason for a failure none of its steps gave.
platform::Async<bool> performStandardMove(MenuBarManager& manager, StandardMove mv) {
    bool moved = co_await moveThroughTheSteps(manager, mv);
    if (!moved)
        MenuBarMoveSteps::explainFailure(
            {mv.request.bundleID, mv.request.menuExtraId, mv.request.statusItemIndex,
             mv.request.physicalMoveOrigin, mv.originalMouseLocation, mv.referenceScreenFrame},
            mv.request.toHidden ? MenuBarMoveVerifier::Zone::hidden
                                : MenuBarMoveVerifier::Zone::visible);
    co_return moved;
}

}  // namespace

bool MenuBarStandardIconMoveWorkflow::hiddenTargetDrifted(std::optional<double> baselineRightEdge,
                                                          double separatorX) {
    return baselineRightEdge && (separatorX + 20) + 140 < *baselineRightEdge;
}

bool MenuBarStandardIconMoveWorkflow::moveIcon(Request request) {
    const bool imprecise =
        MenuBarMoveQueueWorkflow::isImpreciseIdentity(request.menuExtraId, request.statusItemIndex);
    if (!manager.moveQueueWorkflow().canStartMove("moveIcon", false, imprecise))
        return false;
    kMenuBarStandardIconMoveWorkflowLog.debug("========== MOVE ICON START ==========");
    kMenuBarStandardIconMoveWorkflowLog.debug(
        "moveIcon: bundleID=%{private}s, menuExtraId=%{private}s, toHidden=%{bool,public}d",
        request.bundleID, request.menuExtraId.value_or("nil"), request.toHidden);
    kMenuBarStandardIconMoveWorkflowLog.debug("Current hidingState: %s",
                                              rawValue(manager.hidingState.get()));

    StandardMove mv;
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    mv.baselineRightEdge = geometry.getSeparatorRightEdgeX(true);
    if (mv.baselineRightEdge)
        kMenuBarStandardIconMoveWorkflowLog.debug("Separator right edge BEFORE: %f",
                                                  *mv.baselineRightEdge);
    if (auto main = geometry.getMainStatusItemLeftEdgeX())
        kMenuBarStandardIconMoveWorkflowLog.debug("Main icon left edge BEFORE: %f", *main);
    mv.wasHidden = manager.hidingService->state.get() == HidingState::hidden;
    kMenuBarStandardIconMoveWorkflowLog.debug("wasHidden: %{bool}d", mv.wasHidden);
    manager.alwaysHiddenPinEnforcementTask.cancel();
    manager.alwaysHiddenPinEnforcementTask = {};
    // Every direction's shield reveals hidden icons, so every direction asks first when the
    // settings guard them.
    mv.needsAuthentication = mv.wasHidden && manager.settings.peek().requireAuthToShowHiddenIcons;
    mv.originalMouseLocation = AccessibilityMenuBarDragService::currentPointerEventLocation();
    mv.request = std::move(request);
    mv.name();
    return manager.moveTaskCoordinator().startMoveTask(
        "moveIcon", std::nullopt,
        [mv](MenuBarManager& owner) { return performStandardMove(owner, mv); },
        mv.request.bundleID);
}

bool MenuBarStandardIconMoveWorkflow::canAttemptSeparatorRecovery() {
    const auto& dormantUntil = manager.statusItemRecoveryWorkflow().recoveryDormantUntil;
    if (dormantUntil && *dormantUntil > platform::wallNow())
        return false;
    return !manager.isExecutingStatusItemRecovery;
}

void MenuBarStandardIconMoveWorkflow::recoverSeparatorForMove() {
    manager.statusItemRecoveryWorkflow().performStatusItemRecovery(
        StatusItemRecoveryAction::make(StatusItemRecoveryAction::Kind::recreateFromPersistedLayout,
                                       StatusItemGeometryClass::missingCoordinates),
        "standard-move-separator-recovery", std::nullopt, 0, manager.positionValidationGeneration,
        true);
    manager.geometryCache->invalidateAll();
    AccessibilityService::shared()->invalidateMenuBarItemCaches(std::nullopt);
}

void MenuBarStandardIconMoveWorkflow::clearStaleAlwaysHiddenPin(const Request& request,
                                                                std::string_view logText) {
    if (manager.moveTaskCoordinator().unpinAfterMove(request.bundleID, request.menuExtraId,
                                                     request.statusItemIndex))
        kMenuBarStandardIconMoveWorkflowLog.info(logText);
}

}  // namespace tovelin
