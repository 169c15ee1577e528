/*
 * Free functions through which code holding the manager reaches the hiding service and the own
 * status items. They take the manager by reference and keep no state of their own, so the manager
 * has to outlive each call, including the two that are awaited.
 */
#pragma once
// The manager's calls into the own status items and the hiding service, gathered while those
// services are being completed; each forwards to the service of the same name.
#include <functional>
#include <memory>
#include <optional>

#include "menubar/statusitems/HidingState.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/StatusItem.h"
#include "platform/runtime/Task.h"
#include "settings/TovelinLayoutSnapshot.h"

namespace tovelin {
// A forward declaration is enough because the manager appears here only by reference, which spares
// users of this header the manager's own header.
class MenuBarManager;
}

namespace tovelin::statusitemcalls {

// Gives a copy of the current state, not something to observe.
HidingState hidingServiceState(MenuBarManager& manager);
// True while the service is animating or in a transition.
bool isHidingServiceBusy(MenuBarManager& manager);
// This and hide() return a task, and the manager reference must stay valid until it has finished.
platform::Async<void> show(MenuBarManager& manager);
platform::Async<void> hide(MenuBarManager& manager);
void cancelRehide(MenuBarManager& manager);
void scheduleRehide(MenuBarManager& manager, double delay);
void setAlwaysHiddenDelimiterItem(MenuBarManager& manager,
                                  std::shared_ptr<platform::appkit::StatusItem> item);
void applyStateToDelimiters(MenuBarManager& manager);

void updateSpacers(MenuBarManager& manager);
void applyDividerStyle(MenuBarManager& manager);
void updateMainIconStyle(MenuBarManager& manager);
void refreshMainStatusItemImage(MenuBarManager& manager);
void ensureAlwaysHiddenSeparator(MenuBarManager& manager, bool enabled);
// The result can be null, so test it before use.
std::shared_ptr<platform::appkit::StatusItem> controllerAlwaysHiddenSeparator(
    MenuBarManager& manager);
// `prepare` may be empty; otherwise it is called once, before this returns, so it can refer to the
// caller's local variables.
void recreateItemsFromPersistedLayout(MenuBarManager& manager, std::function<void()> prepare,
                                      bool reanchor);
void resetPersistentStatusItemState(MenuBarManager& manager, bool seedAlwaysHidden,
                                    std::optional<platform::appkit::Screen> screen);
TovelinLayoutSnapshot captureLayoutSnapshot(MenuBarManager& manager);
void applyLayoutSnapshot(MenuBarManager& manager, const TovelinLayoutSnapshot& snapshot);

}  // namespace tovelin::statusitemcalls
