/*
 * Moves one icon into Always Hidden, or out of it to Visible or Hidden, as a task of the move
 * coordinator. The entry points record the hidden state and the pointer. The task then passes the
 * authentication gate, shows all sections, reads the live geometry, proves the icon's identity,
 * clears the camera housing, drags with one retry, settles the result and restores the bar. One
 * AlwaysHiddenMove is handed down by reference, so a centre updated on the way reaches the later
 * drags. Once a direction has called showAll, each of its returns comes after restoreAfterMove.
 */
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"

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
#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarAlwaysHiddenIconMoveWorkflowLog{
    "com.tovelin.app", "MenuBarAlwaysHiddenIconMoveWorkflow"};

using MoveWorkflow = MenuBarAlwaysHiddenIconMoveWorkflow;
using Request = MoveWorkflow::Request;
using Lane = AccessibilityMenuBarDragService::Lane;
using Tap = AccessibilityMenuBarDragService::Tap;
using Targets = MenuBarMoveTargetResolver::AlwaysHiddenMoveTargets;
using Zone = MenuBarMoveVerifier::Zone;

constexpr const char* kOperation = "moveIconAlwaysHidden";
constexpr const char* kToHiddenOperation = "moveIconFromAlwaysHiddenToHidden";

/// One move as the task carries it.
struct AlwaysHiddenMove {
    // Only preferredCenterX changes while the move runs, when the icon has been taken past the
    // camera housing; the other fields stay as asked.
    Request request;
    bool toAlwaysHidden = false;
    // Whether the bar was hidden when the move was asked for. It has to be remembered for
    // restoreAfterMove, because the move itself shows every section.
    bool wasHidden = false;
    /// The shield would reveal what the settings guard: the person is asked first.
    bool needsAuthentication = false;
    // Read when the move is asked for. The drag context is made from this early reading, not from
    // where the pointer stands after the waits of the shield.
    platform::Point pointer;

    // Named once, so that they reach the coroutines they are handed to as lvalues.
    MenuBarMoveTargetResolver::SourceIdentity source;
    MenuBarMoveVerifier::Identity identity;

    // Copies fields out of the request, so it must run once the request is filled and again after
    // a change to it; otherwise the recheck in dragAcross would be given the old centre. The
    // verifier's identity carries no centre and is unaffected by one.
    void name() {
        source = {request.bundleID, request.menuExtraId, request.statusItemIndex,
                  request.preferredCenterX};
        identity = {request.bundleID, request.menuExtraId, request.statusItemIndex};
    }
};

/// Settles what the shield needs before it shows anything: true to go on. A move nobody can
/// authorize looks instead and ends with what it saw (`looked`).
platform::Async<bool> passShieldGate(MenuBarManager& manager, const AlwaysHiddenMove& mv,
                                     Zone target, std::optional<bool>& looked) {
    // A false answer comes in two forms. With `looked` set, the audit has already decided the
    // result of the move; with `looked` empty, the person did not let the reveal happen, and the
    // callers turn that into a failed move.
    if (!mv.needsAuthentication)
        co_return true;
    if (MenuBarMoveShieldGate::nobodyToAnswer(mv.request.physicalMoveOrigin)) {
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
            "Always-hidden move of %{private}s not made: revealing the hidden icons needs "
            "authentication and an automatic move (origin=%{public}s) has nobody to answer; "
            "auditing instead",
            mv.request.bundleID, rawValue(mv.request.physicalMoveOrigin));
        // With every section hidden a scan tells Visible from the rest, but not Always Hidden
        // from Hidden: only a move out to Visible can be judged without a reveal.
        if (target != Zone::visible) {
            kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
                "Always-hidden move of %{private}s left unjudged: Always Hidden and Hidden "
                "cannot be told apart without revealing",
                mv.request.bundleID);
            looked = false;
            co_return false;
        }
        const std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
        bool inPlace = co_await MenuBarMoveVerifier::isInZoneNow(weak, mv.identity, target);
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
            "Audited always-hidden move of %{private}s without revealing: %{public}s",
            mv.request.bundleID, inPlace ? "already in the target zone" : "not in the target zone");
        looked = inPlace;
        co_return false;
    }
    // A move out to Visible reveals the Hidden section through the visibility policy, which asks;
    // the other directions ask through the same gate before their shield.
    if (!mv.toAlwaysHidden && target == Zone::visible) {
        bool shown = co_await manager.visibilityWorkflow().showHiddenItemsNow(
            MenuBarRevealTrigger::findIcon);
        co_return shown;
    }
    bool granted = co_await MenuBarMoveShieldGate::authenticate(manager);
    if (!granted)
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
            "Auth failed or cancelled - aborting always-hidden move");
    co_return granted;
}

// Fills one drag from the request and the drag context. The lane is given explicitly, so toHidden
// does not choose it. dropX stays empty, which leaves the lane's own drop point in force, and
// takesBack stays false, so the budget of automatic moves applies to these drags.
AccessibilityMenuBarDragService::IconMove iconMove(const AlwaysHiddenMove& mv,
                                                   const MoveWorkflow::DragContext& context,
                                                   bool toHidden, Lane lane, double separatorX,
                                                   std::optional<double> boundaryX, Tap tap) {
    AccessibilityMenuBarDragService::IconMove move;
    move.bundleID = mv.request.bundleID;
    move.menuExtraId = mv.request.menuExtraId;
    move.statusItemIndex = mv.request.statusItemIndex;
    move.preferredCenterX = mv.request.preferredCenterX;
    move.separatorX = separatorX;
    move.pointerPosition = context.originalMouseLocation;
    move.toHidden = toHidden;
    move.targetLane = lane;
    move.visibleBoundaryX = boundaryX;
    move.tap = tap;
    move.physicalMoveOrigin = mv.request.physicalMoveOrigin;
    move.screenFrame = context.referenceScreenFrame;
    return move;
}

/// The icon, and how the move drags it.
MenuBarMoveSteps::Icon movedIcon(const AlwaysHiddenMove& mv,
                                 const MoveWorkflow::DragContext& context) {
    return {mv.request.bundleID,           mv.request.menuExtraId,
            mv.request.statusItemIndex,    mv.request.physicalMoveOrigin,
            context.originalMouseLocation, context.referenceScreenFrame};
}

/// The drag into the Hidden lane that takes an icon of Always Hidden past the camera housing on
/// its way to Visible: across the always-hidden separator, to the lane's right end.
AccessibilityMenuBarDragService::IconMove hiddenLaneHop(MoveWorkflow& workflow,
                                                        const AlwaysHiddenMove& mv,
                                                        const MoveWorkflow::DragContext& context) {
    AccessibilityMenuBarDragService::IconMove hop =
        iconMove(mv, context, true, Lane::hiddenFromAlwaysHidden, 0, std::nullopt, Tap::hid);
    // The lane lies between the two separators: with ahRight at 900 and mainSepOrigin at 1100, the
    // hop aims between 900 and 1100. The hop is only described here; MenuBarHousingRoad::clear
    // receives it.
    if (auto lane = workflow.liveAlwaysHiddenToHiddenTargets()) {
        hop.separatorX = lane->mainSepOrigin;
        hop.visibleBoundaryX = lane->ahRight;
    }
    return hop;
}

// Suspends the calling coroutine while the drag blocks a background thread. Cancellation is not
// checked here, so each caller checks it right before the call.
platform::Async<bool> drag(AccessibilityMenuBarDragService::IconMove move) {
    platform::Task<bool> dragging = AccessibilityMenuBarDragService::moveInBackground(move);
    bool moved = co_await dragging;
    co_return moved;
}

// Tells observers that an icon has come out to Visible, under the notification that the standard
// move workflow defines. The menu extra, the index and the boundary are left out when unknown, so
// an observer must test for those keys before reading them.
void postVisibleLaneCrowding(const Request& request, const Targets& targets) {
    platform::UserInfo info = {{"bundleID", request.bundleID},
                               {"separatorRightEdgeX", targets.targetX.value_or(0)}};
    if (request.menuExtraId)
        info["menuExtraID"] = *request.menuExtraId;
    if (request.statusItemIndex)
        info["statusItemIndex"] = *request.statusItemIndex;
    // An infinite or NaN boundary is left out like a missing one, so an observer that finds the
    // key has a finite number.
    if (targets.visibleBoundaryX && std::isfinite(*targets.visibleBoundaryX))
        info["visibleBoundaryX"] = *targets.visibleBoundaryX;
    platform::NotificationCenter::defaultCenter().post(
        MenuBarStandardIconMoveWorkflow::kVisibleLaneCrowdingNotification, nullptr, info);
}

/// The shield for a move into Always Hidden or out of it to Visible, the live geometry and the
/// targets; none (after the restore) ends the move.
platform::Async<std::optional<Targets>> prepareAcross(MenuBarManager& manager,
                                                      const AlwaysHiddenMove& mv) {
    MoveWorkflow& workflow = manager.alwaysHiddenIconMoveWorkflow();
    MenuBarMoveTargetResolver& resolver = manager.moveTargetResolver();
    const bool into = mv.toAlwaysHidden;
    // Both branches call showAll before any geometry is read, because the targets are computed
    // from the live positions of the separators. A move out is prepared first and then waits
    // longer, 1.5 s against 0.3 s.
    if (into) {
        co_await manager.hidingService->showAll();
        co_await MenuBarMoveSteps::pause(0.3);
    } else {
        co_await workflow.prepareOutboundMove(mv.request, mv.wasHidden);
        co_await manager.hidingService->showAll();
        co_await MenuBarMoveSteps::pause(1.5);
    }
    bool ready = co_await workflow.ensureLiveMoveGeometry(mv.request, false, into);
    // The sections are already shown at this point, so giving up has to restore the bar before
    // returning.
    if (!ready) {
        co_await workflow.restoreAfterMove(mv.wasHidden);
        co_return std::nullopt;
    }
    Targets targets = co_await resolver.resolveAlwaysHiddenMoveTargets(into, 20);
    // One repair and one more resolution are tried, then the move is given up. A failed repair
    // leaves `targets` as empty as before. Past this block targetX holds a value, which dragAcross
    // relies on when it dereferences it without a test.
    if (!targets.targetX) {
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.error(
            "Initial always-hidden move target resolution was empty; running one bounded "
            "repair+retarget pass before aborting");
        bool repaired = co_await workflow.ensureLiveMoveGeometry(mv.request, false, into);
        if (repaired) {
            Targets again = co_await resolver.resolveAlwaysHiddenMoveTargets(into, 10);
            targets = again;
        }
        if (!repaired || !targets.targetX) {
            kMenuBarAlwaysHiddenIconMoveWorkflowLog.error(
                "Cannot resolve separator position for always-hidden move");
            co_await workflow.restoreAfterMove(mv.wasHidden);
            co_return std::nullopt;
        }
    }
    co_return targets;
}

/// The drags across the always-hidden separator: at the HID tap (out to Visible, a recheck
/// against fresh geometry after it), a retry at the session tap after 0.2 s, and the fresh zone
/// classification. Each drag checks the task first: a cancelled move drags no more.
platform::Async<bool> dragAcross(MenuBarManager& manager, const AlwaysHiddenMove& mv,
                                 const MoveWorkflow::DragContext& context, Targets& targets,
                                 bool exact) {
    MoveWorkflow& workflow = manager.alwaysHiddenIconMoveWorkflow();
    MenuBarMoveTargetResolver& resolver = manager.moveTargetResolver();
    const bool into = mv.toAlwaysHidden;
    const Lane lane = into ? Lane::alwaysHidden : Lane::visibleFromAlwaysHidden;
    // Each step runs only while this is still false, so the first success ends the chain. Out to
    // Visible the chain is drag, recheck, session drag, classification; into Always Hidden the
    // recheck is left out.
    bool moved = false;
    if (!platform::isCancelled()) {
        bool first = co_await drag(iconMove(mv, context, into, lane, *targets.targetX,
                                            targets.visibleBoundaryX, Tap::hid));
        moved = first;
    }
    if (!moved && !into && !platform::isCancelled()) {
        bool accepted = co_await resolver.acceptVisibleMoveAfterFreshGeometryRecheck(
            mv.source, exact, *targets.targetX);
        moved = accepted;
    }
    if (!moved && !platform::isCancelled()) {
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
            "Always-hidden move retry with session tap...");
        co_await MenuBarMoveSteps::pause(0.2);
        // The first drag may have shifted items, so the positions are read again. An empty answer
        // keeps the earlier targets, so that targetX still holds a value. `targets` belongs to
        // moveAcross, which therefore reports the positions of the last drag in its crowding
        // notification.
        Targets retry = co_await resolver.resolveAlwaysHiddenMoveTargets(into, 10);
        if (retry.targetX) {
            targets = retry;
            kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
                "Re-resolved always-hidden move targets for retry: separator=%f, "
                "visibleBoundary=%f",
                *targets.targetX, targets.visibleBoundaryX.value_or(-1));
        }
        // Asked again because the pause and the resolution above both suspend, and the task can be
        // cancelled in the meantime.
        if (!platform::isCancelled()) {
            bool retried = co_await drag(iconMove(mv, context, into, lane, *targets.targetX,
                                                  targets.visibleBoundaryX, Tap::session));
            moved = retried;
            kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
                "Always-hidden retry returned: %{bool,public}d", moved);
        }
    }
    // This looks and does not drag: an icon may stand in its zone although the check of the drag
    // itself said no. Without an exact identity the answer is false.
    if (!moved && !platform::isCancelled()) {
        bool confirmed = co_await workflow.verifyClassifiedZone(mv.request, into, exact);
        moved = confirmed;
    }
    co_return moved;
}

/// The road past the camera housing, then `drags` unless the road is closed, and the desktop's
/// word on the move to `target`.
template <class Drags>
platform::Async<bool> dragAndSettle(MenuBarManager& manager, AlwaysHiddenMove& mv,
                                    const MoveWorkflow::DragContext& context, Zone target,
                                    bool exact, Drags drags) {
    MoveWorkflow& workflow = manager.alwaysHiddenIconMoveWorkflow();
    // Must come before the road past the housing, since the hop made there can move the icon and
    // the earlier state could not be read afterwards.
    MenuBarMoveSteps::Before before =
        co_await MenuBarMoveSteps::readBefore(manager, movedIcon(mv, context), target);
    before.hop = hiddenLaneHop(workflow, mv, context);
    if (!platform::isCancelled()) {
        MenuBarHousingRoad::Road road = co_await MenuBarHousingRoad::clear(
            manager, before.hop, target == Zone::visible, 0, before.recordRefused);
        before.road = road;
        // After the crossing the icon stands elsewhere, and the preferred centre is what picks it
        // among several items of its owner. If it was asked for at 700 and crossed to 1040, the
        // following drags look for it at 1040. name() carries the new centre into `source`.
        if (road.crossedCenterX) {
            mv.request.preferredCenterX = road.crossedCenterX;
            mv.name();
        }
    }
    bool dragged = false;
    // A closed road skips the drags altogether. settle still runs, with `dragged` false, so its
    // answer is the result whichever way the steps above went. On a cancelled task the drags are
    // still called, but they check for cancellation themselves and post nothing.
    if (before.road.outcome != MenuBarHousingRoad::Outcome::closed) {
        bool done = co_await drags();
        dragged = done;
    }
    bool moved = co_await MenuBarMoveSteps::settle(manager, before, target, exact, dragged);
    co_return moved;
}

/// Into Always Hidden, or out of it to Visible.
platform::Async<bool> moveAcross(MenuBarManager& manager, AlwaysHiddenMove& mv) {
    MoveWorkflow& workflow = manager.alwaysHiddenIconMoveWorkflow();
    const bool into = mv.toAlwaysHidden;
    const Zone target = into ? Zone::alwaysHidden : Zone::visible;
    std::optional<bool> looked;
    bool passed = co_await passShieldGate(manager, mv, target, looked);
    // Nobody was there to authenticate, or the person refused. In the first case the audit's
    // finding is the answer, so an icon already standing in Visible gives true without a drag; in
    // the second `looked` is empty and the answer is false.
    if (!passed)
        co_return looked.value_or(false);
    std::optional<Targets> prepared = co_await prepareAcross(manager, mv);
    if (!prepared)
        co_return false;
    Targets targets = *prepared;
    const MoveWorkflow::DragContext context = workflow.makeDragContext(mv.pointer);
    const AccessibilityService::MoveResolutionSafety safety = MenuBarMoveSteps::proveIdentity(
        movedIcon(mv, context), mv.request.preferredCenterX,
        kMenuBarAlwaysHiddenIconMoveWorkflowLog,
        "Refusing ambiguous always-hidden move target for %{private}s; exact identity could not "
        "be proven");
    // `safe` decides whether to drag at all, while `exact` is passed on to the later checks. An
    // icon that is safe but not exact is dragged, yet the classified-zone confirmation then
    // refuses to vouch for it.
    if (!safety.safe) {
        co_await workflow.restoreAfterMove(mv.wasHidden);
        co_return false;
    }
    // The lambda captures by reference. That holds because this coroutine stays suspended, with
    // its frame intact, until dragAndSettle has finished; the lambda must not be kept beyond that.
    bool moved = co_await dragAndSettle(manager, mv, context, target, safety.exact, [&] {
        return dragAcross(manager, mv, context, targets, safety.exact);
    });
    if (moved && !into)
        postVisibleLaneCrowding(mv.request, targets);
    // Cancellation is not checked from here on, so a cancelled move still gets its bar restored
    // and the caches refreshed. The snapshot comes before the restore, while the sections are
    // still shown.
    co_await MenuBarMoveSteps::snapshotGeometry(manager);
    co_await workflow.restoreAfterMove(mv.wasHidden);
    co_await MenuBarMoveSteps::pause(0.3);
    co_await manager.moveTaskCoordinator().refreshMenuBarCachesAfterMove();
    co_return moved;
}

/// The drags from Always Hidden to Hidden: at the HID tap, a retry at the session tap after
/// 0.2 s, and the fresh zone classification.
platform::Async<bool> dragToHidden(MenuBarManager& manager, const AlwaysHiddenMove& mv,
                                   const MoveWorkflow::DragContext& context,
                                   MoveWorkflow::AlwaysHiddenToHiddenTargets targets, bool exact) {
    // The chain of dragAcross without its recheck: each step runs only if the ones before it
    // failed. `targets` is a copy here, so positions read for the retry do not reach the caller.
    MoveWorkflow& workflow = manager.alwaysHiddenIconMoveWorkflow();
    bool moved = false;
    if (!platform::isCancelled()) {
        // The main separator is passed as the separator of the lane and the right edge of the
        // always-hidden one as its other edge, which keeps the drop short of Visible.
        bool first = co_await drag(iconMove(mv, context, false, Lane::hiddenFromAlwaysHidden,
                                            targets.mainSepOrigin, targets.ahRight, Tap::hid));
        moved = first;
    }
    if (!moved && !platform::isCancelled()) {
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.info("AH-to-Hidden move retry with session tap...");
        co_await MenuBarMoveSteps::pause(0.2);
        // Both edges are replaced together, so the lane never mixes an old position with a new
        // one. When no fresh pair can be read, the retry uses the pair from before the first drag.
        if (auto retry = workflow.liveAlwaysHiddenToHiddenTargets()) {
            targets = *retry;
            kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
                "Re-resolved AH-to-Hidden targets for retry: ahRight=%f, mainSepOrigin=%f",
                targets.ahRight, targets.mainSepOrigin);
        }
        if (!platform::isCancelled()) {
            bool retried =
                co_await drag(iconMove(mv, context, false, Lane::hiddenFromAlwaysHidden,
                                       targets.mainSepOrigin, targets.ahRight, Tap::session));
            moved = retried;
        }
    }
    if (!moved && !platform::isCancelled()) {
        bool confirmed = co_await workflow.verifyHiddenClassifiedZone(mv.request, exact);
        moved = confirmed;
    }
    co_return moved;
}

/// From Always Hidden to Hidden: across the always-hidden separator only.
platform::Async<bool> moveToHidden(MenuBarManager& manager, AlwaysHiddenMove& mv) {
    MoveWorkflow& workflow = manager.alwaysHiddenIconMoveWorkflow();
    std::optional<bool> looked;
    bool passed = co_await passShieldGate(manager, mv, Zone::hidden, looked);
    // Without anybody to authenticate, this direction fails at once: Hidden cannot be told from
    // Always Hidden while both are concealed, so the gate sets `looked` to false.
    if (!passed)
        co_return looked.value_or(false);

    co_await workflow.prepareOutboundMove(mv.request, mv.wasHidden);
    co_await manager.hidingService->showAll();
    co_await MenuBarMoveSteps::pause(1.5);
    bool ready = co_await workflow.ensureLiveMoveGeometry(mv.request, true, false);
    if (!ready) {
        co_await workflow.restoreAfterMove(mv.wasHidden);
        co_return false;
    }
    // These targets are read once, without the repair pass that prepareAcross makes. If they are
    // missing, the move ends after the restore.
    auto targets = workflow.liveAlwaysHiddenToHiddenTargets();
    if (!targets) {
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.error(
            "Cannot resolve AH separator position for AH-to-Hidden move");
        co_await workflow.restoreAfterMove(mv.wasHidden);
        co_return false;
    }
    const MoveWorkflow::DragContext context = workflow.makeDragContext(mv.pointer);
    const AccessibilityService::MoveResolutionSafety safety = MenuBarMoveSteps::proveIdentity(
        movedIcon(mv, context), mv.request.preferredCenterX,
        kMenuBarAlwaysHiddenIconMoveWorkflowLog,
        "Refusing ambiguous AH-to-Hidden move target for %{private}s; exact identity could not "
        "be proven");
    if (!safety.safe) {
        co_await workflow.restoreAfterMove(mv.wasHidden);
        co_return false;
    }
    bool moved = co_await dragAndSettle(manager, mv, context, Zone::hidden, safety.exact, [&] {
        return dragToHidden(manager, mv, context, *targets, safety.exact);
    });
    co_await MenuBarMoveSteps::snapshotGeometry(manager);
    // The two outcomes tidy up in opposite orders. A successful move refreshes the caches before
    // the restore, while the sections are shown and Hidden can still be told from Always Hidden;
    // refreshing after it could lose that distinction. moveAcross, by contrast, restores first and
    // refreshes afterwards.
    if (moved) {
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
            "Capturing AH-to-Hidden move snapshot before re-hide");
        co_await manager.moveTaskCoordinator().refreshMenuBarCachesAfterMove();
        co_await workflow.restoreAfterMove(mv.wasHidden);
        AccessibilityService::shared()->preserveFreshPositionCacheAfterManualMove();
        co_return true;
    }
    co_await workflow.restoreAfterMove(mv.wasHidden);
    co_await MenuBarMoveSteps::pause(0.3);
    // After a failure the cached positions are dropped. The notification follows the drop, so that
    // an observer reading positions in answer to it does not meet the old ones.
    AccessibilityService::shared()->invalidateMenuBarItemPositionCache();
    platform::NotificationCenter::defaultCenter().post(
        MenuBarMoveTaskCoordinator::kIconsDidChangeNotification);
    co_return false;
}

/// The move, and a reason for a failure none of its steps gave.
platform::Async<bool> performAlwaysHiddenMove(MenuBarManager& manager, AlwaysHiddenMove mv,
                                              Zone target) {
    bool moved = false;
    // Only Hidden has a path of its own, since its lane is bounded by both separators; the other
    // two zones share moveAcross, which tells them apart by toAlwaysHidden. Both paths may change
    // the centre in this coroutine's own copy of the move.
    if (target == Zone::hidden) {
        bool done = co_await moveToHidden(manager, mv);
        moved = done;
    } else {
        bool done = co_await moveAcross(manager, mv);
        moved = done;
    }
    // Also reached when the gate ended the move before a drag context was made. The default
    // context is enough here: the icon's identity and the origin of the move come from the
    // request.
    if (!moved)
        MenuBarMoveSteps::explainFailure(movedIcon(mv, {}), target);
    co_return moved;
}

}  // namespace

// Answers whether the move was started, not whether the icon arrived; that is the result of the
// task. A caller that has already waited for the always-hidden separator says so and skips the
// wait. The result of the wait is discarded, and canStartMove decides whether to go on.
bool MenuBarAlwaysHiddenIconMoveWorkflow::moveIconAlwaysHidden(Request request, bool toAlwaysHidden,
                                                               bool alwaysHiddenSeparatorAwaited) {
    const bool imprecise =
        MenuBarMoveQueueWorkflow::isImpreciseIdentity(request.menuExtraId, request.statusItemIndex);
    MenuBarMoveQueueWorkflow& queue = manager.moveQueueWorkflow();
    if (!alwaysHiddenSeparatorAwaited)
        (void)queue.waitForAlwaysHiddenSeparator(
            kOperation, toAlwaysHidden, MenuBarMoveQueueWorkflow::kAlwaysHiddenSeparatorAttempts);
    if (!queue.canStartMove(kOperation, true, imprecise))
        return false;
    AlwaysHiddenMove mv;
    mv.toAlwaysHidden = toAlwaysHidden;
    mv.wasHidden = manager.hidingService->state.get() == HidingState::hidden;
    // Every direction's shield reveals hidden icons, the move in too.
    mv.needsAuthentication = MenuBarMoveShieldGate::needsAuthentication(manager, mv.wasHidden);
    mv.pointer = AccessibilityMenuBarDragService::currentPointerEventLocation();
    // A move in pins the icon and a move out unpins it. The mutation must be built before
    // `request` is moved into `mv` below, because it reads the same strings.
    auto mutation = toAlwaysHidden
                        ? MenuBarMoveTaskCoordinator::QueuedAlwaysHiddenMutation::pin(
                              request.bundleID, request.menuExtraId, request.statusItemIndex)
                        : MenuBarMoveTaskCoordinator::QueuedAlwaysHiddenMutation::unpin(
                              request.bundleID, request.menuExtraId, request.statusItemIndex);
    mv.request = std::move(request);
    mv.name();
    return manager.moveTaskCoordinator().startMoveTask(
        kOperation, std::move(mutation),
        [mv](MenuBarManager& owner) {
            // The coroutine takes the move by value, so its frame owns a copy that survives every
            // suspension. Passing a reference to the captured one would tie it to the lifetime of
            // the lambda.
            return performAlwaysHiddenMove(owner, mv,
                                           mv.toAlwaysHidden ? Zone::alwaysHidden : Zone::visible);
        },
        mv.request.bundleID);
}

// Starts the move and, like moveIconAlwaysHidden, answers only whether it was started. It does not
// wait for the always-hidden separator first. An icon leaving for Hidden is unpinned just as one
// leaving for Visible is.
bool MenuBarAlwaysHiddenIconMoveWorkflow::moveIconFromAlwaysHiddenToHidden(Request request) {
    const bool imprecise =
        MenuBarMoveQueueWorkflow::isImpreciseIdentity(request.menuExtraId, request.statusItemIndex);
    if (!manager.moveQueueWorkflow().canStartMove(kToHiddenOperation, true, imprecise))
        return false;
    // toAlwaysHidden keeps its default of false, as in a move out to Visible; the Zone given to
    // performAlwaysHiddenMove is what separates the two outward directions.
    AlwaysHiddenMove mv;
    mv.wasHidden = manager.hidingService->state.get() == HidingState::hidden;
    mv.needsAuthentication = MenuBarMoveShieldGate::needsAuthentication(manager, mv.wasHidden);
    mv.pointer = AccessibilityMenuBarDragService::currentPointerEventLocation();
    auto mutation = MenuBarMoveTaskCoordinator::QueuedAlwaysHiddenMutation::unpin(
        request.bundleID, request.menuExtraId, request.statusItemIndex);
    mv.request = std::move(request);
    mv.name();
    return manager.moveTaskCoordinator().startMoveTask(
        kToHiddenOperation, std::move(mutation),
        [mv](MenuBarManager& owner) { return performAlwaysHiddenMove(owner, mv, Zone::hidden); },
        mv.request.bundleID);
}

// ---- Classified-zone confirmation
// ----------------------------------------------------------------

platform::Async<bool> MenuBarAlwaysHiddenIconMoveWorkflow::verifyClassifiedZone(
    Request request, bool toAlwaysHidden, bool identityIsUnique) {
    // With several items of one owner and no exact identity, a sibling already in the zone could
    // be taken for the moved icon and turn a failed move into a success. Such a move is therefore
    // refused without looking.
    if (!identityIsUnique) {
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
            "Skipping always-hidden classified-zone fallback for ambiguous multi-item "
            "identity");
        co_return false;
    }
    // The verifier gets a weak pointer, so the check does not keep the manager alive by itself.
    // weak_from_this needs a manager owned by a shared_ptr and gives an empty pointer otherwise.
    const std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    const MenuBarMoveVerifier::Identity identity{request.bundleID, request.menuExtraId,
                                                 request.statusItemIndex};
    const Zone zone = toAlwaysHidden ? Zone::alwaysHidden : Zone::visible;
    bool found = co_await MenuBarMoveVerifier::confirmZone(weak, identity, zone);
    if (found)
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
            "Always-hidden move accepted after classification verification (%s)",
            toAlwaysHidden ? "alwaysHidden" : "visible");
    co_return found;
}

platform::Async<bool> MenuBarAlwaysHiddenIconMoveWorkflow::verifyHiddenClassifiedZone(
    Request request, bool identityIsUnique) {
    // The same rule as in verifyClassifiedZone: an icon that cannot be told from its siblings is
    // not confirmed by finding one of them in Hidden.
    if (!identityIsUnique) {
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
            "Skipping AH-to-Hidden classified-zone fallback for ambiguous multi-item "
            "identity");
        co_return false;
    }
    const std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    // `request` was taken by value, so these fields are read from this coroutine's own frame and
    // do not depend on the caller's object.
    const MenuBarMoveVerifier::Identity identity{request.bundleID, request.menuExtraId,
                                                 request.statusItemIndex};
    bool found = co_await MenuBarMoveVerifier::confirmZone(weak, identity, Zone::hidden);
    if (found)
        kMenuBarAlwaysHiddenIconMoveWorkflowLog.info(
            "AH-to-Hidden move accepted after classification verification");
    co_return found;
}

}  // namespace tovelin
