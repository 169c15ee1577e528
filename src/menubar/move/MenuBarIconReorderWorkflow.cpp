#include "menubar/move/MenuBarIconReorderWorkflow.h"

#include <algorithm>

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveShieldGate.h"
#include "menubar/move/MenuBarMoveSteps.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/ax/Accessibility.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Threads.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarIconReorderWorkflowLog{"com.tovelin.app",
                                                      "MenuBarIconReorderWorkflow"};

using Request = MenuBarIconReorderWorkflow::Request;

struct Reorder {
    Request request;
    bool wasHidden = false;
    bool needsAuthentication = false;
    bool exactSource = false;  // only an icon known by an exact identity is dragged back
    platform::Point pointer;   // event coordinates
};

/// One attempt, on a background thread: the budget, the trust, both frames on screen, the drag.
bool attempt(const Request& r, platform::Point pointer, std::optional<platform::Rect> screenFrame,
             std::shared_ptr<AccessibilityService> service) {
    AccessibilityMenuBarDragService dragService(*service);
    AccessibilityMenuBarMoveFailureStore::shared()->clear();
    if (!service->automaticMoveGate.allowsAutomaticMove(r.physicalMoveOrigin,
                                                        platform::wallNow())) {
        kMenuBarIconReorderWorkflowLog.error(
            "🔧 Automatic reorder blocked by consent gate (origin=systemWakeRecovery)");
        return false;
    }
    if (!platform::ax::isProcessTrusted()) {
        kMenuBarIconReorderWorkflowLog.error("🔧 Accessibility permission not granted");
        return false;
    }
    auto source = service->getMenuBarIconFrameOnScreen(
        r.sourceBundleID, r.sourceMenuExtraID, r.sourceStatusItemIndex, std::nullopt, 0.05, 20);
    if (!source) {
        kMenuBarIconReorderWorkflowLog.error("🔧 reorderMenuBarIcon: source frame unavailable");
        return false;
    }
    auto target = service->getMenuBarIconFrameOnScreen(
        r.targetBundleID, r.targetMenuExtraID, r.targetStatusItemIndex, std::nullopt, 0.05, 20);
    if (!target) {
        kMenuBarIconReorderWorkflowLog.error("🔧 reorderMenuBarIcon: target frame unavailable");
        return false;
    }
    const double x = MenuBarIconReorderWorkflow::dropX(*target, r.placeAfterTarget);
    // The menu bar puts an icon let go under the camera housing in the first place clear of it,
    // which may lie in another section: such a drop would not place it next to the target.
    if (AccessibilityInteractionPolicy::isUnderCameraHousing(x, screenFrame,
                                                             ScreenSnapshot::current().screens)) {
        kMenuBarIconReorderWorkflowLog.error(
            "🔧 reorderMenuBarIcon: drop point under the camera housing (x=%{public}f)", x);
        return false;
    }
    const platform::Point from =
        AccessibilityInteractionPolicy::eventPoint(screenFrame, source->center());
    const platform::Point to =
        AccessibilityInteractionPolicy::eventPoint(screenFrame, {x, target->midY()});
    // A reorder cancelled while it looked for the frames (its script's deadline passed) drags
    // nothing after the cancel: the bar its caller reads then stays as it is.
    if (platform::isCancelled())
        return false;
    if (!dragService.performCmdDrag(AccessibilityMenuBarDragService::Tap::hid, from, to, pointer))
        return false;
    service->automaticMoveGate.recordAutomaticMove(r.physicalMoveOrigin, platform::wallNow());
    return true;
}

/// One attempt on a background thread, which the drag blocks.
platform::Task<bool> startAttempt(Request request, platform::Point pointer,
                                  std::optional<platform::Rect> screenFrame) {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    return platform::background([request, pointer, screenFrame, service] {
        return attempt(request, pointer, screenFrame, service);
    });
}

platform::Async<bool> performReorder(MenuBarManager& manager, Reorder reorder) {
    HidingService& hiding = *manager.hidingService;
    if (reorder.needsAuthentication) {
        if (MenuBarMoveShieldGate::nobodyToAnswer(reorder.request.physicalMoveOrigin)) {
            // Nobody is there to answer an automatic reorder's prompt: nothing is revealed.
            kMenuBarIconReorderWorkflowLog.info(
                "Reorder of %{private}s not made: revealing the hidden icons needs authentication "
                "and an automatic reorder (origin=systemWakeRecovery) has nobody to answer",
                reorder.request.sourceBundleID);
            co_return false;
        }
        bool shown = co_await manager.visibilityWorkflow().showHiddenItemsNow(
            MenuBarRevealTrigger::findIcon);
        if (!shown)
            co_return false;
    }
    if (reorder.wasHidden) {
        co_await hiding.showAll();
        co_await MenuBarMoveSteps::pause(0.3);
    } else {
        co_await MenuBarMoveSteps::pause(0.05);
    }
    std::optional<platform::Rect> screenFrame;
    if (auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                       manager.separatorItem()))
        screenFrame = screen->frame();

    // A reorder keeps the icon in its section: a drop let go a slot off, next to a separator,
    // lands it in the neighbouring one, which a posted drag alone would report as a reorder.
    const Request& r = reorder.request;
    const MenuBarFailedMoveRestore::Icon icon{r.sourceBundleID,        r.sourceMenuExtraID,
                                              r.sourceStatusItemIndex, r.physicalMoveOrigin,
                                              reorder.pointer,         screenFrame};
    const std::optional<MenuBarFailedMoveRestore::Zone> startZone =
        MenuBarFailedMoveRestore::zoneNow(manager, icon);
    const MenuBarFailedMoveRestore::Sections othersBefore =
        co_await MenuBarFailedMoveRestore::sectionsNow(manager);
    auto crossed = [&] {
        if (!startZone)
            return false;
        const auto now = MenuBarFailedMoveRestore::zoneNow(manager, icon);
        return now && *now != *startZone;
    };

    platform::Task<bool> first = startAttempt(reorder.request, reorder.pointer, screenFrame);
    bool moved = co_await first;
    if (moved && crossed()) {
        kMenuBarIconReorderWorkflowLog.info("reorderIcon: %{private}s landed in another section",
                                            r.sourceBundleID);
        moved = false;
    }
    // Outside a showAll an icon that crossed into Always Hidden is off screen: neither the retry
    // nor the way back could pick it up.
    bool shownAll = reorder.wasHidden;
    if (!moved && !shownAll && manager.alwaysHiddenSeparatorItem() &&
        MenuBarFailedMoveRestore::zoneNow(manager, icon) ==
            MenuBarFailedMoveRestore::Zone::alwaysHidden) {
        co_await hiding.showAll();
        co_await MenuBarMoveSteps::pause(0.3);
        shownAll = true;
    }
    if (!moved && !platform::isCancelled()) {
        kMenuBarIconReorderWorkflowLog.info("reorderIcon retry...");
        co_await MenuBarMoveSteps::pause(0.2);
        platform::Task<bool> second = startAttempt(reorder.request, reorder.pointer, screenFrame);
        bool retried = co_await second;
        moved = retried && !crossed();
    }
    // A reorder reported failed leaves the icon in the section it stood in, by the road the
    // moves take back: a drop a slot off beside the camera housing can leave it under the housing
    // or left of it, where no drag of the way back may start.
    if (!moved && startZone && !platform::isCancelled())
        (void)co_await MenuBarMoveSteps::takeBackCutShort(manager, icon, *startZone, std::nullopt,
                                                          reorder.exactSource);
    if (!moved && !platform::isCancelled())
        co_await MenuBarFailedMoveRestore::putBackCarried(manager, icon, othersBefore);

    co_await MenuBarMoveSteps::snapshotGeometry(manager);

    const bool skipHide = manager.shouldSkipHideForExternalMonitor();
    if (shownAll)
        co_await hiding.restoreFromShowAll();
    if (reorder.wasHidden && !skipHide)
        co_await hiding.hide();
    co_await MenuBarMoveSteps::pause(0.3);
    co_await manager.moveTaskCoordinator().refreshMenuBarCachesAfterMove();
    co_return moved;
}

}  // namespace

MenuBarIconReorderWorkflow::Request MenuBarIconReorderWorkflow::Request::between(
    const RunningApp& source, const RunningApp& target, bool placeAfterTarget,
    MenuBarPhysicalMoveOrigin origin) {
    Request request;
    request.sourceBundleID = source.bundleId;
    request.sourceMenuExtraID = source.menuExtraIdentifier;
    request.sourceStatusItemIndex = source.statusItemIndex;
    request.targetBundleID = target.bundleId;
    request.targetMenuExtraID = target.menuExtraIdentifier;
    request.targetStatusItemIndex = target.statusItemIndex;
    request.placeAfterTarget = placeAfterTarget;
    request.physicalMoveOrigin = origin;
    return request;
}

double MenuBarIconReorderWorkflow::dropX(const platform::Rect& target, bool placeAfterTarget) {
    const double offset = std::max(target.width() * 0.25, 8.0);
    return placeAfterTarget ? target.maxX() + offset : target.minX() - offset;
}

bool MenuBarIconReorderWorkflow::reorderIcon(const Request& request) {
    const bool imprecise = MenuBarMoveQueueWorkflow::isImpreciseIdentity(
                               request.sourceMenuExtraID, request.sourceStatusItemIndex) ||
                           MenuBarMoveQueueWorkflow::isImpreciseIdentity(
                               request.targetMenuExtraID, request.targetStatusItemIndex);
    if (!manager.moveQueueWorkflow().canStartMove("reorderIcon", false, imprecise))
        return false;
    Reorder reorder;
    reorder.wasHidden = manager.hidingService->state.get() == HidingState::hidden;
    reorder.needsAuthentication =
        MenuBarMoveShieldGate::needsAuthentication(manager, reorder.wasHidden);
    reorder.exactSource = !MenuBarMoveQueueWorkflow::isImpreciseIdentity(
        request.sourceMenuExtraID, request.sourceStatusItemIndex);
    reorder.pointer = AccessibilityMenuBarDragService::currentPointerEventLocation();
    reorder.request = request;
    return manager.moveTaskCoordinator().startMoveTask(
        "reorderIcon", std::nullopt,
        [reorder](MenuBarManager& owner) { return performReorder(owner, reorder); },
        request.sourceBundleID);
}

}  // namespace tovelin
