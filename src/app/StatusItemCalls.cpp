/*
 * Reads and writes the hiding service's state on behalf of the manager. Nothing is kept here: each
 * change lands in the service that the manager holds, which must exist before these functions are
 * called.
 */
#include "app/StatusItemCalls.h"

#include "app/MenuBarManager.h"
#include "menubar/statusitems/HidingService.h"

namespace tovelin::statusitemcalls {

HidingState hidingServiceState(MenuBarManager& manager) {
    // Returns the state's value at the time of the call; later changes do not reach the caller.
    return manager.hidingService->state.get();
}

bool isHidingServiceBusy(MenuBarManager& manager) {
    // Either flag alone counts as busy, so a caller has to see both cleared before this gives
    // false.
    return manager.hidingService->isAnimating || manager.hidingService->isTransitioning;
}

platform::Async<void> show(MenuBarManager& manager) {
    // The new state is in place by the time the awaiting caller resumes, as nothing in this
    // coroutine suspends in between.
    manager.hidingService->state.set(HidingState::expanded);
    co_return;
}

platform::Async<void> hide(MenuBarManager& manager) {
    manager.hidingService->state.set(HidingState::hidden);
    co_return;
}

void cancelRehide(MenuBarManager& manager) {
    // Advancing the counter makes any generation number noted earlier differ from the current one.
    ++manager.hidingService->rehideGeneration;
}

void scheduleRehide(MenuBarManager& manager, double delay) {
    (void)delay;
    ++manager.hidingService->rehideGeneration;
}

void setAlwaysHiddenDelimiterItem(MenuBarManager&, std::shared_ptr<platform::appkit::StatusItem>) {}
void applyStateToDelimiters(MenuBarManager&) {}
void updateSpacers(MenuBarManager&) {}
void applyDividerStyle(MenuBarManager&) {}
void updateMainIconStyle(MenuBarManager&) {}
void refreshMainStatusItemImage(MenuBarManager&) {}
void ensureAlwaysHiddenSeparator(MenuBarManager&, bool) {}

std::shared_ptr<platform::appkit::StatusItem> controllerAlwaysHiddenSeparator(MenuBarManager&) {
    return nullptr;
}

void recreateItemsFromPersistedLayout(MenuBarManager&, std::function<void()> prepare, bool) {
    // An empty function is allowed; calling one would throw std::bad_function_call.
    if (prepare)
        prepare();
}

void resetPersistentStatusItemState(MenuBarManager&, bool,
                                    std::optional<platform::appkit::Screen>) {}

TovelinLayoutSnapshot captureLayoutSnapshot(MenuBarManager&) {
    return {};
}

void applyLayoutSnapshot(MenuBarManager&, const TovelinLayoutSnapshot&) {}

}  // namespace tovelin::statusitemcalls
