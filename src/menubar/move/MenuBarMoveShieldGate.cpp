/*
 * Decides from the icons' hidden state and the current setting whether a prompt is due, and runs
 * it under the manager's isAuthenticating flag.
 */
#include "menubar/move/MenuBarMoveShieldGate.h"

#include "app/MenuBarManager.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"

namespace tovelin {

bool MenuBarMoveShieldGate::needsAuthentication(MenuBarManager& manager, bool wasHidden) {
    return wasHidden && manager.settings.peek().requireAuthToShowHiddenIcons;
}

platform::Async<bool> MenuBarMoveShieldGate::authenticate(MenuBarManager& manager) {
    if (manager.isAuthenticating)
        co_return false;
    // Set before the wait: other main-thread code can run while this coroutine is suspended, and a
    // second call must find it true.
    manager.isAuthenticating = true;
    bool granted = co_await manager.visibilityWorkflow().authenticate(
        MenuBarVisibilityWorkflow::kAuthenticationReason);
    manager.isAuthenticating = false;
    co_return granted;
}

}  // namespace tovelin
