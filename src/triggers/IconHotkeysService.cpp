#include "triggers/IconHotkeysService.h"

#include "platform/runtime/Registry.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

std::shared_ptr<IconHotkeysService> IconHotkeysService::shared() {
    return platform::Registry::instance<IconHotkeysService>(
        [] { return std::make_shared<IconHotkeysService>(); });
}

void IconHotkeysService::registerHotkeys(const TovelinSettings& settings) {
    registeredNames.clear();
    for (const auto& [bundleID, shortcut] : settings.iconHotkeys) {
        (void)shortcut;
        registeredNames.push_back("iconHotkey-" + bundleID);
    }
}

}  // namespace tovelin
