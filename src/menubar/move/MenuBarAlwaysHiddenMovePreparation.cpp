// The steps the Always Hidden moves share: taking the icon's pin away before it leaves, proving the
// live geometry and repairing the always-hidden separator when it cannot be trusted, the drag
// context, and putting the hidden state back.
#include <cmath>

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarMoveSteps.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryCache.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

// Proves that a drag has live geometry to aim at, repairs the status items when it has not, and
// does the work before and after the drag: unpinning, hiding again and recording the drag context.
// ensureLiveMoveGeometry runs the loop of test, repair and new test, built on the three probes for
// the icon, the targets and the inbound boundary. A repair replaces status items, so the cached
// frames are dropped and the new separator is handed on before anything is measured again. The
// coroutines hold the manager by shared pointer across their suspensions, since the workflow
// itself has only a reference.
const platform::Logger kMenuBarAlwaysHiddenMovePreparationLog{
    "com.tovelin.app", "MenuBarAlwaysHiddenIconMoveWorkflow"};

// Rounds of repair, not of testing: a call that never finds live geometry rebuilds the separator
// three times before it gives up.
constexpr int kGeometryRepairs = 3;
constexpr double kRepairPause = 0.4;

/// The icon on screen, and what the mode needs besides: live targets from Always Hidden to Hidden,
/// a live inbound boundary for a move in.
bool geometryReady(MenuBarAlwaysHiddenIconMoveWorkflow& workflow,
                   const MenuBarAlwaysHiddenIconMoveWorkflow::Request& request,
                   bool alwaysHiddenToHidden, bool inbound) {
    // The flags only add conditions. With both false, as in a move out to Visible, an icon on
    // screen is enough.
    if (!workflow.isSourceOnScreen(request))
        return false;
    if (alwaysHiddenToHidden && !workflow.liveAlwaysHiddenToHiddenTargets())
        return false;
    return !inbound || workflow.isInboundBoundaryLive();
}

}  // namespace

// The pin goes before the icon does, because the audit counts a pinned icon found outside Always
// Hidden as misplaced. An icon without a pin is no failure: unpin then returns false and the
// preparation goes on. The request is taken by value so that it outlives the suspension.
platform::Async<void> MenuBarAlwaysHiddenIconMoveWorkflow::prepareOutboundMove(Request request,
                                                                               bool wasHidden) {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    if (owner->alwaysHiddenPinWorkflow().unpin(request.bundleID, request.menuExtraId,
                                               request.statusItemIndex))
        kMenuBarAlwaysHiddenMovePreparationLog.info(
            "Temporarily removed always-hidden pin before outbound move");
    if (wasHidden)
        co_await owner->hidingService->restoreFromShowAll();
}

// Show-all is undone whatever the state was before the move. Hiding follows only when the bar was
// hidden at the start and the external monitor policy allows it, so a bar the person had open
// stays open.
platform::Async<void> MenuBarAlwaysHiddenIconMoveWorkflow::restoreAfterMove(bool wasHidden) {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    co_await owner->hidingService->restoreFromShowAll();
    if (wasHidden && !owner->shouldSkipHideForExternalMonitor())
        co_await owner->hidingService->hide();
}

// True means the geometry was live when last measured, either at once or after a repair; false
// means no drag may start. If the second repair succeeds, the log shows retries 1 and 2 and the
// last branch of round 2 returns true.
platform::Async<bool> MenuBarAlwaysHiddenIconMoveWorkflow::ensureLiveMoveGeometry(
    Request request, bool alwaysHiddenToHidden, bool inbound) {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    for (int n = 1; n <= kGeometryRepairs; ++n) {
        // In the first round this spares a working menu bar any rebuild.
        if (geometryReady(*this, request, alwaysHiddenToHidden, inbound))
            co_return true;
        kMenuBarAlwaysHiddenMovePreparationLog.error(
            "Always-hidden move geometry is not live after showAll; recreating AH separator "
            "before retry %{public}ld",
            static_cast<long>(n));
        // Only the move to Hidden aims between both separators, so only it needs the main one. It
        // comes first because its repair recreates the status items, and the always-hidden
        // separator is then rebuilt against them.
        if (alwaysHiddenToHidden)
            co_await ensureLiveMainSeparator();
        recreateAlwaysHiddenSeparator();
        // The rebuild emptied the geometry cache, so the sections are shown and given a pause
        // before the caches are warmed. Warming earlier could store frames from before the new
        // item took its place.
        co_await owner->hidingService->showAll();
        co_await MenuBarMoveSteps::pause(kRepairPause);
        co_await owner->geometryResolver().warmSeparatorCache(16);
        co_await owner->geometryResolver().warmAlwaysHiddenSeparatorCache(16);
        co_await owner->moveTaskCoordinator().refreshMenuBarCachesAfterMove();
        // These are geometryReady's conditions spelled out, so that the first one failing gets its
        // own log line. A condition added there needs a branch here too, or this chain returns
        // true without testing it.
        if (!isSourceOnScreen(request)) {
            kMenuBarAlwaysHiddenMovePreparationLog.error(
                "Outbound always-hidden source stayed off-screen after AH separator repair attempt "
                "%{public}ld",
                static_cast<long>(n));
        } else if (alwaysHiddenToHidden && !liveAlwaysHiddenToHiddenTargets()) {
            kMenuBarAlwaysHiddenMovePreparationLog.error(
                "Outbound AH-to-Hidden targets stayed unavailable after AH separator repair "
                "attempt %{public}ld",
                static_cast<long>(n));
        } else if (inbound && !isInboundBoundaryLive()) {
            kMenuBarAlwaysHiddenMovePreparationLog.error(
                "Inbound always-hidden boundary stayed unavailable after AH separator repair "
                "attempt %{public}ld",
                static_cast<long>(n));
        } else {
            co_return true;
        }
    }
    kMenuBarAlwaysHiddenMovePreparationLog.error(
        "Always-hidden move geometry stayed unavailable after repeated AH separator repair; "
        "aborting move before drag");
    co_return false;
}

bool MenuBarAlwaysHiddenIconMoveWorkflow::isSourceOnScreen(const Request& request) {
    auto frame = AccessibilityService::shared()->getMenuBarIconFrame(
        request.bundleID, request.menuExtraId, request.statusItemIndex, request.preferredCenterX);
    if (!frame)
        return false;
    std::optional<platform::Rect> reference;
    if (auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                       manager.separatorItem()))
        reference = screen->frame();
    // The centre decides, not the edges. When no screen could be resolved, the policy is asked
    // without a reference frame.
    return AccessibilityInteractionPolicy::isPointOnScreen(frame->center(), reference);
}

// The targets are the two edges of the Hidden section: the always-hidden boundary on the left and
// the main separator's left edge on the right. Readings of 900 and 960 give a pair; 960 and 960
// leave no room between them and give none.
std::optional<MenuBarAlwaysHiddenIconMoveWorkflow::AlwaysHiddenToHiddenTargets>
MenuBarAlwaysHiddenIconMoveWorkflow::liveAlwaysHiddenToHiddenTargets() {
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    std::optional<double> ahRight = geometry.liveAlwaysHiddenSeparatorBoundaryX(false);
    if (!ahRight)
        return std::nullopt;
    std::optional<platform::Rect> separator = geometry.liveSeparatorFrame();
    if (!separator)
        return std::nullopt;
    const double mainSepOrigin = separator->minX();
    // The finite checks are not redundant: minus infinity would pass the comparison as a left
    // edge.
    if (!std::isfinite(*ahRight) || !std::isfinite(mainSepOrigin) || !(*ahRight < mainSepOrigin)) {
        kMenuBarAlwaysHiddenMovePreparationLog.error(
            "Ignoring invalid live AH-to-Hidden geometry: ahRight=%{public}f, "
            "mainSepOrigin=%{public}f",
            *ahRight, mainSepOrigin);
        return std::nullopt;
    }
    return AlwaysHiddenToHiddenTargets{*ahRight, mainSepOrigin};
}

bool MenuBarAlwaysHiddenIconMoveWorkflow::isInboundBoundaryLive() {
    // Beside the camera housing or left of it, the boundary is still where the sections meet:
    // the drop goes clear of the housing, and a re-seed that keeps every icon's section could not
    // move it anyway.
    return manager.geometryResolver().inboundAlwaysHiddenBoundaryX(true).has_value();
}

// Does nothing while the main separator has a live frame, so each repair round can call it. It
// reports no result; the caller learns the outcome by measuring again.
platform::Async<void> MenuBarAlwaysHiddenIconMoveWorkflow::ensureLiveMainSeparator() {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    if (owner->geometryResolver().liveSeparatorFrame())
        co_return;
    kMenuBarAlwaysHiddenMovePreparationLog.error(
        "AH-to-Hidden move is missing a live main separator after showAll; recreating status "
        "items before AH separator repair");
    recoverStatusItemsForMove();
    co_await MenuBarMoveSteps::pause(kRepairPause);
    co_await owner->hidingService->showAll();
    co_await owner->geometryResolver().warmSeparatorCache(24);
    co_await owner->geometryResolver().warmAlwaysHiddenSeparatorCache(24);
    co_await owner->moveTaskCoordinator().refreshMenuBarCachesAfterMove();
}

void MenuBarAlwaysHiddenIconMoveWorkflow::recoverStatusItemsForMove() {
    manager.statusItemRecoveryWorkflow().performStatusItemRecovery(
        StatusItemRecoveryAction::make(StatusItemRecoveryAction::Kind::recreateFromPersistedLayout,
                                       StatusItemGeometryClass::invalidStatusItems),
        "ah-to-hidden-target-repair", std::nullopt, 0, manager.positionValidationGeneration, true);
    // Frames stored for the replaced items would otherwise answer the next measurement.
    manager.geometryCache->invalidateAll();
    AccessibilityService::shared()->invalidateMenuBarItemCaches(std::nullopt);
}

void MenuBarAlwaysHiddenIconMoveWorkflow::recreateAlwaysHiddenSeparator() {
    manager.geometryCache->invalidateAll();
    // Without a controller no item is rebuilt, but the geometry cache is already empty, so the
    // next reading is still a fresh one.
    if (!manager.statusBarControllerStorage)
        return;
    StatusBarController& controller = *manager.statusBarControllerStorage;
    // Re-seeded where no icon changes section: the new item goes back to the slot the old one
    // held. Only a separator without a usable position of its own starts afresh, left of every
    // icon.
    if (const auto held = StatusBarController::usableAlwaysHiddenSeparatorPosition())
        kMenuBarAlwaysHiddenMovePreparationLog.info(
            "Recreating the AH separator at its own position (%{public}f)", *held);
    controller.recreateAlwaysHiddenSeparator(manager.statusItemScreenResolver().resolveScreen(
        manager.mainStatusItem(), manager.separatorItem()));
    // The manager and the hiding service are each told of the new item. Leaving one out would have
    // it go on working with the replaced separator. A missing item is passed on as no delimiter,
    // not as a delimiter around null.
    manager.setAlwaysHiddenSeparatorItem(controller.alwaysHiddenSeparatorItem);
    manager.hidingService->setAlwaysHiddenDelimiterItem(
        controller.alwaysHiddenSeparatorItem
            ? std::optional<DelimiterItem>(controller.alwaysHiddenSeparatorItem)
            : std::nullopt);
    // Emptied a second time, since a frame stored during the rebuild could still describe the old
    // item.
    manager.geometryCache->invalidateAll();
    AccessibilityService::shared()->invalidateMenuBarItemCaches(std::nullopt);
}

// The pointer is recorded as given, so the caller must read it before the drag moves the cursor.
// Without a resolved screen the reference frame keeps its default.
MenuBarAlwaysHiddenIconMoveWorkflow::DragContext
MenuBarAlwaysHiddenIconMoveWorkflow::makeDragContext(platform::Point pointer) {
    DragContext context;
    if (auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                       manager.separatorItem()))
        context.referenceScreenFrame = screen->frame();
    context.originalMouseLocation = pointer;
    return context;
}

}  // namespace tovelin
