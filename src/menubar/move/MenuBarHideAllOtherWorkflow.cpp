#include "menubar/move/MenuBarHideAllOtherWorkflow.h"

#include "app/MenuBarManager.h"

namespace tovelin {

platform::Async<bool> MenuBarHideAllOtherWorkflow::enforceHideAllOtherRule(
    std::string reason, bool physicalMovesPermitted,
    std::optional<MenuBarPhysicalMoveOrigin> origin) {
    (void)physicalMovesPermitted;
    (void)origin;
    co_return manager.canEnforceVisibilityIntent(reason);
}

namespace {

platform::Async<void> runScheduledEnforcement(std::weak_ptr<MenuBarManager> weakManager,
                                              std::string reason, double delay) {
    co_await platform::sleep(platform::seconds(delay));
    if (platform::isCancelled())
        co_return;
    auto manager = weakManager.lock();
    if (!manager)
        co_return;
    bool held = co_await manager->hideAllOtherWorkflow().enforceHideAllOtherRule(reason, false,
                                                                                 std::nullopt);
    (void)held;
}

}  // namespace

void MenuBarHideAllOtherWorkflow::scheduleHideAllOtherEnforcement(
    std::string reason, std::optional<std::string> bundleID, double delay) {
    (void)bundleID;
    if (!manager.settings.peek().hideAllOtherMenuBarItems ||
        manager.shouldSkipHideForExternalMonitor())
        return;
    manager.hideAllOtherRuleEnforcementTask.cancel();
    manager.hideAllOtherRuleEnforcementTask =
        platform::spawn(runScheduledEnforcement, manager.weak_from_this(), reason, delay);
}

}  // namespace tovelin
