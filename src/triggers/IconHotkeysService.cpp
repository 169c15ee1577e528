#include "triggers/IconHotkeysService.h"

#include <utility>

#include "app/MenuBarManager.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/system/ShortcutRegistry.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "IconHotkeysService"};

platform::Async<void> revealThenActivate(std::weak_ptr<IconHotkeysService> weakService,
                                         std::weak_ptr<MenuBarManager> weakManager,
                                         std::string bundleID) {
    auto manager = weakManager.lock();
    if (!manager)
        co_return;
    bool revealed =
        co_await manager->visibilityWorkflow().showHiddenItemsNow(MenuBarRevealTrigger::hotkey);
    auto service = weakService.lock();
    if (revealed && service)
        service->activateApp(bundleID);
}

}  // namespace

std::shared_ptr<IconHotkeysService> IconHotkeysService::shared() {
    return platform::Registry::instance<IconHotkeysService>(
        [] { return std::make_shared<IconHotkeysService>(); });
}

std::string IconHotkeysService::shortcutName(const std::string& bundleID) {
    return "iconHotkey-" + bundleID;
}

void IconHotkeysService::registerHotkeys(const TovelinSettings& settings) {
    unregisterAll();
    for (const auto& [bundleID, shortcut] : settings.iconHotkeys)
        registerHotkey(bundleID, shortcut);
}

void IconHotkeysService::unregisterAll() {
    auto registry = platform::system::ShortcutRegistry::current();
    // Taken out first: a reset tells the registry's listeners, who may register again meanwhile.
    const std::set<std::string> registered = std::exchange(registeredShortcuts, {});
    for (const auto& bundleID : registered) {
        registry->reset({shortcutName(bundleID)});
        registry->removeHandlers(shortcutName(bundleID));
    }
}

void IconHotkeysService::registerHotkey(const std::string& bundleID,
                                        const KeyboardShortcutData& shortcut) {
    auto registry = platform::system::ShortcutRegistry::current();
    const std::string name = shortcutName(bundleID);
    registry->setShortcut(
        platform::system::KeyCombination{shortcut.keyCode,
                                         static_cast<std::uint32_t>(shortcut.modifiers)},
        name);
    // A name registered anew without a reset first (twice in one settings record) keeps one.
    registry->removeHandlers(name);
    std::weak_ptr<IconHotkeysService> weak = weak_from_this();
    registry->onKeyUp(name, [weak, bundleID] {
        platform::mainLoop().post([weak, bundleID] {
            if (auto service = weak.lock())
                service->handleHotkey(bundleID);
        });
    });
    registeredShortcuts.insert(bundleID);
    kLog.info("Registered hotkey for %s", bundleID);
}

void IconHotkeysService::handleHotkey(const std::string& bundleID) {
    kLog.info("Per-icon hotkey triggered for %s", bundleID);
    auto manager = menuBarManager.lock();
    if (!manager)
        return;
    platform::spawn(revealThenActivate, weak_from_this(), menuBarManager, bundleID);
}

void IconHotkeysService::activateApp(const std::string& bundleID) {
    auto running = platform::appkit::RunningApplication::runningApplications(bundleID);
    if (running.empty()) {
        kLog.error("App not running: %s", bundleID);
        return;
    }
    running.front().activate(0);
    kLog.info("Activated app: %s", bundleID);
}

}  // namespace tovelin
