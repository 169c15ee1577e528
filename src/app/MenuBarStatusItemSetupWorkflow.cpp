/*
 * Clears a stored hideMainIcon flag and makes the three own status items visible. The flag lives
 * in two settings objects, the manager's and the settings controller's, and both are changed
 * before the controller saves.
 */
#include "app/MenuBarStatusItemSetupWorkflow.h"

#include "app/MenuBarManager.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarStatusItemSetupWorkflow"};

}  // namespace

void MenuBarStatusItemSetupWorkflow::setupStatusItems() {}

void MenuBarStatusItemSetupWorkflow::observeStatusItemVisibility() {}

void MenuBarStatusItemSetupWorkflow::applyMainIconVisibility() {
    if (manager.settings.peek().hideMainIcon) {
        manager.settings.modify([](TovelinSettings& s) { s.hideMainIcon = false; });
        // save() is called on the controller, so its settings need the flag cleared before that
        // call.
        manager.settingsController->settings.modify(
            [](TovelinSettings& s) { s.hideMainIcon = false; });
        manager.settingsController->save();
        kLog.info("hideMainIcon is deprecated - forcing visible main icon");
    }
    for (const auto& item :
         {manager.mainStatusItem(), manager.separatorItem(), manager.alwaysHiddenSeparatorItem()}) {
        // An item may be null, and is then skipped.
        if (item)
            item->setVisible(true);
    }
}

}  // namespace tovelin
