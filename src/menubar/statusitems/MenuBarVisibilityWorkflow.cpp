#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"

#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarVisibilityWorkflow"};

platform::Async<void> revealForAutomation(std::weak_ptr<MenuBarManager> weak) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    bool revealed =
        co_await manager->visibilityWorkflow().showHiddenItemsNow(MenuBarRevealTrigger::automation);
    (void)revealed;
}

platform::Async<void> hideNow(std::weak_ptr<MenuBarManager> weak) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    manager->isRevealPinned.set(false);
    manager->hidingService->cancelRehide();
    co_await manager->hidingService->hide();
}

}  // namespace

void MenuBarVisibilityWorkflow::showHiddenItems() {
    kLog.info("showHiddenItems() requested");
    platform::spawn(revealForAutomation, manager.weak_from_this());
}

void MenuBarVisibilityWorkflow::hideHiddenItems() {
    kLog.info("hideHiddenItems() requested");
    platform::spawn(hideNow, manager.weak_from_this());
}

platform::Async<bool> MenuBarVisibilityWorkflow::showHiddenItemsNow(MenuBarRevealTrigger trigger) {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    bool wasHidden = manager.hidingService->state.get() == HidingState::hidden;
    if (wasHidden && manager.settings.peek().requireAuthToShowHiddenIcons) {
        if (manager.isAuthenticating)
            co_return false;
        bool granted = co_await authenticate("Show hidden menu bar icons");
        if (!granted || weak.expired())
            co_return false;
    }
    if (wasHidden)
        manager.lastMenuBarRevealTrigger = trigger;
    co_await manager.hidingService->show();
    if (weak.expired())
        co_return false;
    co_await manager.geometryResolver().warmSeparatorCache(4);
    auto owner = weak.lock();
    if (!owner)
        co_return false;
    const TovelinSettings& settings = owner->settings.peek();
    bool searchReveal =
        trigger == MenuBarRevealTrigger::search || trigger == MenuBarRevealTrigger::findIcon;
    if (owner->shouldSkipHideForExternalMonitor()) {
        owner->hidingService->cancelRehide();
    } else if (settings.autoRehide && !searchReveal && !owner->isRevealPinned.get()) {
        owner->hidingService->scheduleRehide(settings.rehideDelay);
    }
    co_return wasHidden;
}

platform::Async<void> MenuBarVisibilityWorkflow::toggleHiddenItems(MenuBarRevealTrigger trigger) {
    if (manager.hidingService->state.get() == HidingState::hidden) {
        bool revealed = co_await showHiddenItemsNow(trigger);
        (void)revealed;
        co_return;
    }
    manager.isRevealPinned.set(false);
    manager.hidingService->cancelRehide();
    co_await manager.hidingService->hide();
}

platform::Async<bool> MenuBarVisibilityWorkflow::authenticate(std::string reason) {
    // Without a way to ask the device owner nothing is revealed that needs the owner's consent.
    kLog.info("Authentication unavailable; refusing (%{public}s)", reason);
    co_return false;
}

void MenuBarVisibilityWorkflow::restoreApplicationMenus(const std::string& reason) {
    if (!manager.isAppMenuSuppressed)
        return;
    manager.isAppMenuSuppressed = false;
    manager.appToReactivateAfterSuppression.reset();
    kLog.info("Restored application menus (%{public}s)", reason);
}

void MenuBarVisibilityWorkflow::updateAppMenuSuppression() {}

std::string MenuBarVisibilityWorkflow::hideBlockingReason() {
    if (manager.isMenuOpen.get())
        return "statusMenuOpen";
    if (SearchWindowController::shared()->isBrowseSessionActive)
        return "browseSessionActive";
    if (manager.activeMoveTask.valid() && !manager.activeMoveTask.isDone())
        return "moveInProgress";
    return "none";
}

}  // namespace tovelin
