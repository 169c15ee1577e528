#include "menubar/move/MenuBarMoveTaskCoordinator.h"

#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/RunningApp.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarMoveTaskCoordinatorLog{"com.tovelin.app",
                                                      "MenuBarMoveTaskCoordinator"};

}  // namespace

bool MenuBarMoveTaskCoordinator::startMoveTask(std::string operation,
                                               std::optional<QueuedAlwaysHiddenMutation> mutation,
                                               MoveBody body, std::string iconOwner) {
    const std::uint64_t moveID = nextMoveID_++;
    activeMoveID_ = moveID;
    latestMoveOwner_ = std::move(iconOwner);
    manager.activeMoveTask =
        platform::spawn(runMoveTask, manager.weak_from_this(), std::move(operation),
                        std::move(mutation), std::move(body), moveID);
    return true;
}

platform::Async<bool> MenuBarMoveTaskCoordinator::runMoveTask(
    std::weak_ptr<MenuBarManager> weak, std::string operation,
    std::optional<QueuedAlwaysHiddenMutation> mutation, MoveBody body, std::uint64_t moveID) {
    // Held for the length of the move: its finish must run, whatever the body does meanwhile.
    std::shared_ptr<MenuBarManager> manager = weak.lock();
    if (!manager)
        co_return false;
    MenuBarMoveTaskCoordinator& coordinator = manager->moveTaskCoordinator();
    const bool rehideWasArmed = coordinator.prepareForMove();
    const bool pinnedBefore =
        mutation && mutation->kind == QueuedAlwaysHiddenMutation::Kind::unpin &&
        manager->alwaysHiddenPinWorkflow().isPinned(mutation->bundleID, mutation->menuExtraId,
                                                    mutation->statusItemIndex);
    kMenuBarMoveTaskCoordinatorLog.info("%{public}s task started", operation);
    bool moved = co_await body(*manager);
    const bool success = moved && !platform::isCancelled();
    manager->moveTaskCoordinator().finishMove(success, mutation, moveID, rehideWasArmed,
                                              pinnedBefore);
    co_return success;
}

bool MenuBarMoveTaskCoordinator::prepareForMove() {
    // Whatever an earlier move left unread explains nothing of this one.
    AccessibilityMenuBarMoveFailureStore::shared()->clear();
    standing_.reset();
    const bool rehideWasArmed = manager.hidingService->isRehideArmed();
    manager.alwaysHiddenPinEnforcementTask.cancel();
    manager.alwaysHiddenPinEnforcementTask = {};
    ++manager.alwaysHiddenSeparatorRepairGeneration;
    manager.alwaysHiddenSeparatorRepairFollowUpTask.cancel();
    manager.alwaysHiddenSeparatorRepairFollowUpTask = {};
    SearchWindowController::shared()->isMoveInProgress = true;
    manager.hidingService->cancelRehide();
    AccessibilityService::shared()->beginCacheWarmupSuppression();
    return rehideWasArmed;
}

bool MenuBarMoveTaskCoordinator::stillInAlwaysHidden(const QueuedAlwaysHiddenMutation& mutation,
                                                     bool pinnedBefore) {
    // A failed move out of Always Hidden pins the icon where it stayed; one an earlier move
    // already took out (a request asked again from an older look at the bar) stands elsewhere,
    // and a pin would send it back. Where nobody can read its place, the pin it had is put back.
    if (standing_ &&
        standing_->first ==
            menuBarItemIdentity(mutation.bundleID, mutation.menuExtraId, mutation.statusItemIndex))
        return standing_->second == MenuBarMoveVerifier::Zone::alwaysHidden;
    MenuBarFailedMoveRestore::Icon icon;
    icon.bundleID = mutation.bundleID;
    icon.menuExtraId = mutation.menuExtraId;
    icon.statusItemIndex = mutation.statusItemIndex;
    const std::optional<MenuBarFailedMoveRestore::Zone> now =
        MenuBarFailedMoveRestore::zoneNow(manager, icon);
    return now ? *now == MenuBarFailedMoveRestore::Zone::alwaysHidden : pinnedBefore;
}

void MenuBarMoveTaskCoordinator::finishMove(
    bool success, const std::optional<QueuedAlwaysHiddenMutation>& mutation, std::uint64_t moveID,
    bool rehideWasArmed, bool pinnedBefore) {
    if (mutation) {
        const bool into = mutation->kind == QueuedAlwaysHiddenMutation::Kind::pin;
        if (into != success) {
            (void)unpinAfterMove(mutation->bundleID, mutation->menuExtraId,
                                 mutation->statusItemIndex);
        } else if (into || stillInAlwaysHidden(*mutation, pinnedBefore)) {
            (void)manager.alwaysHiddenPinWorkflow().pin(mutation->bundleID, mutation->menuExtraId,
                                                        mutation->statusItemIndex);
        }
    }
    if (success) {
        manager.alwaysHiddenPinEnforcementTask.cancel();
        manager.alwaysHiddenPinEnforcementTask = {};
    }
    manager.lastManualZoneMoveSettledAt = platform::wallNow();
    const bool own = activeMoveID_ == moveID;
    if (own) {
        activeMoveID_.reset();
        manager.activeMoveTask = {};
    }
    AccessibilityService::shared()->endCacheWarmupSuppression(false);
    if (rehideWasArmed)
        rearmRehide();
    if (manager.dividerStyleAfterMove)
        manager.updateDividerStyle();
    if (!own)
        return;
    auto browse = SearchWindowController::shared();
    const bool wasBusy = browse->isMoveInProgress;
    browse->isMoveInProgress = false;
    if (wasBusy)
        platform::NotificationCenter::defaultCenter().post(kIconMoveDidFinishNotification);
}

void MenuBarMoveTaskCoordinator::rearmRehide() {
    // The icons a person revealed stay shown only as long as the reveal allowed: the move held
    // the rehide back, and gives it its whole delay again from its end. A move that hid the icons
    // again, a pinned reveal and the external-monitor policy arm nothing.
    const TovelinSettings& settings = manager.settings.peek();
    if (manager.hidingService->state.get() != HidingState::expanded || !settings.autoRehide ||
        manager.isRevealPinned.get() || manager.shouldSkipHideForExternalMonitor())
        return;
    kMenuBarMoveTaskCoordinatorLog.info("Re-arming auto-rehide after the move (%fs)",
                                        settings.rehideDelay);
    manager.hidingService->scheduleRehide(settings.rehideDelay);
}

bool MenuBarMoveTaskCoordinator::unpinAfterMove(const std::string& bundleID,
                                                const std::optional<std::string>& menuExtraId,
                                                std::optional<std::int64_t> statusItemIndex) {
    MenuBarAlwaysHiddenPinWorkflow& pins = manager.alwaysHiddenPinWorkflow();
    if (pins.unpin(bundleID, menuExtraId, statusItemIndex))
        return true;
    if (bundleID.starts_with("com.apple.controlcenter"))
        return false;
    // The owner's pins of the icon under an older identity go too (a status-item index it was
    // pinned by before it had an Accessibility identifier). A pin of another Accessibility
    // identifier names another icon of the owner (identifiers are unique among its items): it
    // stays, or moving one icon would drop its sibling's pin.
    const bool identified = menuExtraId && !menuExtraId->empty();
    return pins.unpin(bundleID, identified ? menuExtraId : std::nullopt, std::nullopt);
}

platform::Async<void> MenuBarMoveTaskCoordinator::refreshMenuBarCachesAfterMove() {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    service->invalidateMenuBarItemPositionCache();
    auto positions = co_await service->refreshKnownOwnerPositions();
    (void)positions;
    platform::NotificationCenter::defaultCenter().post(kIconsDidChangeNotification);
}

}  // namespace tovelin
