/*
 * Hands the automatic-check setting to the updater and runs the check a user asks for, after
 * recording its time in the settings.
 */
#include "app/MenuBarActionWorkflow.h"

#include "app/MenuBarManager.h"
#include "app/UpdateService.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarActionWorkflow"};

}  // namespace

void MenuBarActionWorkflow::applyAutomaticUpdateCheckSetting() {
    UpdateService& updates = *manager.updateService;
    // With the channel off or no controller there is no updater to tell, and the setting simply
    // stays in the record.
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
    // Saved before the check starts, so the time is handed to the store whatever the check
    // answers.
    manager.saveSettings();
    platform::appkit::Application::shared()->activate(true);
    manager.updateService->checkForUpdates();
}

}  // namespace tovelin
