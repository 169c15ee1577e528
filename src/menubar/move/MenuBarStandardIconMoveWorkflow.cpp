#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveShieldGate.h"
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

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarStandardIconMoveWorkflow"};

using Request = MenuBarStandardIconMoveWorkflow::Request;
using Targets = MenuBarMoveTargetResolver::StandardMoveTargets;
using Tap = AccessibilityMenuBarDragService::Tap;

constexpr int kTargetAttempts = 20;
constexpr double kShieldSettle = 0.3;
constexpr double kShownPause = 0.05;
constexpr double kRetryPause = 0.2;
constexpr double kRecreationPause = 0.4;

bool usable(const std::optional<double>& v) {
    return v && std::isfinite(*v);
}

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
    kLog.debug("Standard move step: %{public}s", name);
}

platform::Async<void> wait(double seconds) {
    bool slept = co_await platform::sleep(platform::seconds(seconds));
    (void)slept;  // a cancelled wait ends early and the move goes on
}

platform::Async<void> raiseShield(MenuBarManager& manager, StandardMove& mv) {
    co_await manager.hidingService->showAll();
    mv.shield = true;
    co_await wait(kShieldSettle);
}

/// Undoes this move's shield: shown again from show-all when the icons were shown before (or
/// the external-monitor policy keeps them shown), else hidden again.
platform::Async<void> restoreAfterMove(MenuBarManager& manager, const StandardMove& mv) {
    step("teardown");
    if (!mv.shield)
        co_return;
    if (!mv.wasHidden || manager.shouldSkipHideForExternalMonitor()) {
        kLog.info("Restoring from showAll shield pattern...");
        co_await manager.hidingService->restoreFromShowAll();
        co_return;
    }
    kLog.info("Restoring hidden state after move attempt (shield teardown)");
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
    kLog.info(
        "Move of %{private}s not made: revealing the hidden icons needs authentication and an "
        "automatic move (origin=%{public}s) has nobody to answer; auditing instead",
        mv.request.bundleID, rawValue(mv.request.physicalMoveOrigin));
    const std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    bool inPlace = co_await MenuBarMoveVerifier::isInZoneNow(
        weak, mv.identity,
        mv.request.toHidden ? MenuBarMoveVerifier::Zone::hidden
                            : MenuBarMoveVerifier::Zone::visible);
    kLog.info("Audited move of %{private}s without revealing: %{public}s", mv.request.bundleID,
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
        kLog.error(
            "Move target unresolved while recovery is dormant/in-flight (OS visibility flap) - "
            "aborting cleanly without recreating");
        kLog.error("Cannot get separator position after recovery - ABORTING");
        co_await restoreAfterMove(manager, mv);
        co_return false;
    }
    kLog.error(
        "Move target unresolved (separator window not live) - recreating status items before "
        "aborting");
    workflow.recoverSeparatorForMove();
    co_await wait(kRecreationPause);
    co_await raiseShield(manager, mv);
    co_await manager.geometryResolver().warmSeparatorCache(24);
    Targets recovered = co_await manager.moveTargetResolver().resolveStandardMoveTargets(
        mv.request.toHidden, mv.source, mv.request.separatorOverrideX, kTargetAttempts);
    mv.targets = recovered;
    if (!mv.targets.separatorX) {
        kLog.error("Cannot get separator position after recovery - ABORTING");
        co_await restoreAfterMove(manager, mv);
        co_return false;
    }
    kLog.info("Recovered live separator after status-item recreation; continuing move");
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
            kLog.error(
                "Hidden move blocked for wide icon edge case (iconWidth=%{public}f, "
                "hiddenLaneWidth=%{public}f); keeping current zone",
                frame->width(), laneWidth);
            co_await restoreAfterMove(manager, mv);
            co_return false;
        }
        co_return true;
    }
    if (!usable(b) || !(*b > *s)) {
        kLog.error("Missing visible boundary for move-to-visible - ABORTING");
        co_await restoreAfterMove(manager, mv);
        co_return false;
    }
    co_return true;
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
        kLog.error(
            "Visible move still failed after standard retry while already using showAll shield "
            "- refreshing move targets once more");
    } else {
        kLog.error(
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
        kLog.error("Shield fallback could not resolve separator - keeping failure");
        co_return false;
    }
    if (!toHidden && (!usable(targets.boundaryX) || !(*targets.boundaryX > *targets.separatorX))) {
        kLog.error("Shield fallback could not resolve ordered visible boundary - keeping failure");
        co_return false;
    }
    bool moved = co_await drag(mv, targets, Tap::session);
    kLog.info("Shield fallback returned: %{bool,public}d", moved);
    co_return moved;
}

/// The fresh classification of the owner's icons: whether the icon stands in its target zone.
platform::Async<bool> verifyClassifiedZone(MenuBarManager& manager, const StandardMove& mv) {
    step("classification-fallback");
    if (!mv.exact) {
        kLog.info("Skipping classified-zone move fallback for ambiguous multi-item identity");
        co_return false;
    }
    const bool toHidden = mv.request.toHidden;
    const std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    bool found = co_await MenuBarMoveVerifier::confirmZone(
        weak, mv.identity,
        toHidden ? MenuBarMoveVerifier::Zone::hidden : MenuBarMoveVerifier::Zone::visible);
    if (found)
        kLog.info("Move accepted after classification verification (%s)", direction(toHidden));
    co_return found;
}

void postVisibleLaneCrowding(const Request& request, const Targets& targets) {
    platform::UserInfo info = {{"bundleID", request.bundleID},
                               {"separatorRightEdgeX", targets.separatorX.value_or(0)}};
    if (request.menuExtraId)
        info["menuExtraID"] = *request.menuExtraId;
    if (request.statusItemIndex)
        info["statusItemIndex"] = *request.statusItemIndex;
    if (usable(targets.boundaryX))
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
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    co_await geometry.warmSeparatorCache(16);
    co_await geometry.warmAlwaysHiddenSeparatorCache(16);
    // Read once so the cache holds the positions measured while everything is shown.
    (void)geometry.getSeparatorOriginX(true);
    (void)geometry.getSeparatorRightEdgeX(true);
    (void)geometry.getAlwaysHiddenSeparatorOriginX();
    (void)geometry.getAlwaysHiddenSeparatorBoundaryX();
    MenuBarMoveTaskCoordinator& coordinator = manager.moveTaskCoordinator();
    if (moved && toHidden && mv.shield) {
        kLog.info("Capturing regular Hidden move snapshot before re-hide");
        co_await coordinator.refreshMenuBarCachesAfterMove();
        co_await restoreAfterMove(manager, mv);
        AccessibilityService::shared()->preserveFreshPositionCacheAfterManualMove();
        co_return;
    }
    co_await restoreAfterMove(manager, mv);
    co_await wait(kShieldSettle);
    co_await coordinator.refreshMenuBarCachesAfterMove();
}

platform::Async<bool> performStandardMove(MenuBarManager& manager, StandardMove mv) {
    const Request& request = mv.request;
    const bool toHidden = request.toHidden;
    MenuBarMoveTargetResolver& resolver = manager.moveTargetResolver();

    step("shield");
    if (mv.wasHidden) {
        kLog.info("Expanding ALL icons via shield pattern for move...");
        if (mv.needsAuthentication) {
            if (MenuBarMoveShieldGate::nobodyToAnswer(request.physicalMoveOrigin)) {
                bool inPlace = co_await auditWithoutReveal(manager, mv);
                co_return inPlace;
            }
            bool granted = co_await authenticateForShield(manager, toHidden);
            if (!granted) {
                kLog.info("Auth failed or cancelled - aborting icon move");
                co_return false;
            }
        }
        co_await raiseShield(manager, mv);
    } else {
        co_await wait(kShownPause);
    }
    if (toHidden && !mv.wasHidden && resolver.isAlwaysHiddenSeparatorActive()) {
        step("hidden-lane-boundary");
        kLog.info("Expanding ALL icons to resolve regular Hidden lane boundary...");
        co_await raiseShield(manager, mv);
    }
    if (auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                       manager.separatorItem()))
        mv.referenceScreenFrame = screen->frame();

    step("identity");
    const AccessibilityService::MoveResolutionSafety safety =
        AccessibilityService::shared()->actionableMoveResolutionSafety(
            request.bundleID, request.menuExtraId, request.statusItemIndex,
            request.preferredCenterX);
    mv.exact = safety.exact;
    if (!safety.safe) {
        kLog.error(
            "Refusing ambiguous move target for %{private}s; exact identity could not be proven",
            request.bundleID);
        co_await restoreAfterMove(manager, mv);
        co_return false;
    }

    step("targets");
    Targets resolved = co_await resolver.resolveStandardMoveTargets(
        toHidden, mv.source, request.separatorOverrideX, kTargetAttempts);
    mv.targets = resolved;
    if (toHidden && !request.separatorOverrideX && !mv.shield && mv.targets.separatorX &&
        MenuBarStandardIconMoveWorkflow::hiddenTargetDrifted(mv.baselineRightEdge,
                                                             *mv.targets.separatorX)) {
        step("drift-re-resolution");
        kLog.error(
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
    if (!checked)
        co_return false;

    // Where the icon stands before the first drag: a move that fails must leave it there.
    const MenuBarFailedMoveRestore::Icon restored{
        request.bundleID,           request.menuExtraId,      request.statusItemIndex,
        request.physicalMoveOrigin, mv.originalMouseLocation, mv.referenceScreenFrame};
    const std::optional<MenuBarMoveVerifier::Zone> startZone =
        MenuBarFailedMoveRestore::zoneNow(manager, restored);

    // An icon that already stands in the section asked (a request made from an older look at
    // the bar: the hide-all-other rule's second pass asks its first pass's moves again) is not
    // dragged: a drop aimed at the lane's edge from inside the lane can let go past the separator
    // and carry the icon into the section it was asked to leave.
    const MenuBarMoveVerifier::Zone targetZone =
        toHidden ? MenuBarMoveVerifier::Zone::hidden : MenuBarMoveVerifier::Zone::visible;
    if (mv.exact && startZone == targetZone && !platform::isCancelled()) {
        step("already-in-place");
        kLog.info(
            "Move of %{private}s needs no drag: the icon already stands in the %{public}s "
            "section",
            request.bundleID, toHidden ? "Hidden" : "Visible");
        co_await completeMove(manager, mv, true, mv.targets);
        kLog.debug("========== MOVE ICON END ==========");
        co_return true;
    }

    // Every other icon's section too: a drag that carries a neighbour must not leave it moved.
    const MenuBarFailedMoveRestore::Sections othersBefore =
        co_await MenuBarFailedMoveRestore::sectionsNow(manager);

    // The drag's verification measures the drop against the separators as they stood before it;
    // an icon that crosses one of our separators moves it by its own width, so a drop let go a
    // slot off next to a section that held no icon passes that check from the section beyond.
    // What counts is the section the icon stands in now, read from our separators' live frames.
    auto landed = [&](bool dragged) {
        if (!dragged)
            return false;
        const std::optional<MenuBarMoveVerifier::Zone> now =
            MenuBarFailedMoveRestore::zoneNow(manager, restored);
        if (!now || *now == targetZone)
            return true;
        kLog.error(
            "Move of %{private}s let go in the %{public}s section, not the %{public}s section; "
            "counted as failed",
            request.bundleID, zoneName(*now), zoneName(targetZone));
        return false;
    };

    // Each rung checks the task first: a cancelled move drags no more.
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
        kLog.info("Retrying move once with session tap...");
        co_await wait(kRetryPause);
        Targets retry = co_await resolver.resolveStandardMoveTargets(
            toHidden, mv.source, request.separatorOverrideX, kTargetAttempts);
        if (retry.separatorX) {
            mv.targets = retry;
            kLog.debug("Re-resolved %s move targets for retry: separator=%f, visibleBoundary=%f",
                       direction(toHidden), *retry.separatorX, retry.boundaryX.value_or(-1));
        }
        if (!platform::isCancelled()) {
            bool retried = co_await drag(mv, mv.targets, Tap::session);
            moved = landed(retried);
        }
    }
    const Targets outcome = mv.targets;
    if (!platform::isCancelled()) {
        bool fallback = co_await retryWithShieldFallback(manager, mv, moved);
        moved = moved || landed(fallback);
        if (!moved && !platform::isCancelled()) {
            bool classified = co_await verifyClassifiedZone(manager, mv);
            moved = classified;
        }
        if (!moved && startZone && !platform::isCancelled()) {
            step("put-back");
            (void)co_await MenuBarFailedMoveRestore::putBack(manager, restored, *startZone,
                                                             mv.exact);
        }
        if (!moved && !platform::isCancelled())
            co_await MenuBarFailedMoveRestore::putBackCarried(manager, restored, othersBefore);
    }
    co_await completeMove(manager, mv, moved, outcome);
    kLog.debug("========== MOVE ICON END ==========");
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
    kLog.debug("========== MOVE ICON START ==========");
    kLog.debug("moveIcon: bundleID=%{private}s, menuExtraId=%{private}s, toHidden=%{bool,public}d",
               request.bundleID, request.menuExtraId.value_or("nil"), request.toHidden);
    kLog.debug("Current hidingState: %s", rawValue(manager.hidingState.get()));

    StandardMove mv;
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    mv.baselineRightEdge = geometry.getSeparatorRightEdgeX(true);
    if (mv.baselineRightEdge)
        kLog.debug("Separator right edge BEFORE: %f", *mv.baselineRightEdge);
    if (auto main = geometry.getMainStatusItemLeftEdgeX())
        kLog.debug("Main icon left edge BEFORE: %f", *main);
    mv.wasHidden = manager.hidingService->state.get() == HidingState::hidden;
    kLog.debug("wasHidden: %{bool}d", mv.wasHidden);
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
        [mv](MenuBarManager& owner) { return performStandardMove(owner, mv); });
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
        kLog.info(logText);
}

}  // namespace tovelin
