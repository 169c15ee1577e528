#include "menubar/statusitems/MenuBarActionWorkflow.h"

#include "app/MenuBarManager.h"
#include "app/UpdateService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarActionWorkflow"};

}  // namespace

void MenuBarActionWorkflow::statusItemClicked() {
    platform::spawn(
        [](std::weak_ptr<MenuBarManager> weak) -> platform::Async<void> {
            if (auto manager = weak.lock())
                co_await manager->visibilityWorkflow().toggleHiddenItems(
                    MenuBarRevealTrigger::click);
        },
        manager.weak_from_this());
}

void MenuBarActionWorkflow::applyAutomaticUpdateCheckSetting() {
    UpdateService& updates = *manager.updateService;
    if (updates.updateChannelEnabled && updates.updaterController) {
        updates.updaterController->updater().setAutomaticallyChecksForUpdates(
            manager.settings.peek().checkForUpdatesAutomatically);
    }
}

void MenuBarActionWorkflow::userDidClickCheckForUpdates(const void* sender) {
    (void)sender;
    kLog.info("User requested update check");
    manager.settings.modify(
        [](TovelinSettings& s) { s.lastUpdateCheck = platform::mainLoop().wallNow(); });
    manager.saveSettings();
    platform::appkit::Application::shared()->activate(true);
    manager.updateService->checkForUpdates();
}

}  // namespace tovelin
