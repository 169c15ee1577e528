#include "settingsui/MenuBarSpacingService.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/Preferences.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarSpacing"};

void removeGlobalPreference(const char* key) {
    using platform::Preferences;
    auto preferences = Preferences::current();
    // The results are not inspected: the system default returns either way once read again.
    (void)preferences->setValue(key, std::nullopt, Preferences::kAnyApplication,
                                Preferences::Host::current);
    preferences->synchronize(Preferences::kAnyApplication, Preferences::Host::current);
}

}  // namespace

void MenuBarSpacingService::resetAllSpacing() {
    removeGlobalPreference(kSpacingKey);
    removeGlobalPreference(kSelectionPaddingKey);
    kLog.info("Reset all menu bar spacing to system defaults");
}

void MenuBarSpacingService::postRefreshNotifications() {
    auto& center = platform::DistributedNotificationCenter::defaultCenter();
    for (const char* name :
         {"com.apple.controlcenter.settingschanged", "com.apple.systemuiserver.spacingchanged",
          "com.apple.menubar.settingschanged", "NSStatusItemSpacingChanged"}) {
        center.post(name);
    }
    kLog.debug("Posted graceful refresh notifications");
}

}  // namespace tovelin
