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

const platform::Logger kIconHotkeysServiceLog{"com.tovelin.app", "IconHotkeysService"};

platform::Async<void> revealThenActivate(std::weak_ptr<IconHotkeysService> weakService,
                                         std::weak_ptr<MenuBarManager> weakManager,
                                         std::string bundleID) {
    bool revealed = co_await MenuBarVisibilityWorkflow::showHiddenItemsAfterRunningMoves(
        std::move(weakManager), MenuBarRevealTrigger::hotkey, "Hotkey reveal");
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
    // Most saves leave the hotkeys as they were. A registration that already holds its entry's
    // combination, stored and in force with its one handler, is the registration the entry would
    // get anew, so it stays: every rewrite of a combination is a preferences write. The others go
    // first, so a combination one entry gave up is free before another entry takes it.
    std::set<std::string> kept;
    for (const auto& [bundleID, shortcut] : settings.iconHotkeys)
        if (holds(bundleID, shortcut))
            kept.insert(bundleID);
    unregisterAllBut(kept);
    for (const auto& [bundleID, shortcut] : settings.iconHotkeys) {
        if (kept.contains(bundleID))
            kIconHotkeysServiceLog.info("Registered hotkey for %s", bundleID);
        else
            registerHotkey(bundleID, shortcut);
    }
}

bool IconHotkeysService::holds(const std::string& bundleID,
                               const KeyboardShortcutData& shortcut) const {
    if (!registeredShortcuts.contains(bundleID))
        return false;
    auto registry = platform::system::ShortcutRegistry::current();
    const std::string name = shortcutName(bundleID);
    const platform::system::KeyCombination combination{
        shortcut.keyCode, static_cast<std::uint32_t>(shortcut.modifiers)};
    return registry->handlerCount(name) == 1 && registry->shortcut(name) == combination &&
           registry->registeredCombination(name) == combination;
}

void IconHotkeysService::unregisterAll() {
    unregisterAllBut({});
}

void IconHotkeysService::unregisterAllBut(const std::set<std::string>& kept) {
    auto registry = platform::system::ShortcutRegistry::current();
    // Taken out first: a reset tells the registry's listeners, who may register again meanwhile.
    std::set<std::string> registered = std::exchange(registeredShortcuts, {});
    for (const auto& bundleID : registered) {
        if (kept.contains(bundleID)) {
            registeredShortcuts.insert(bundleID);
            continue;
        }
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
    kIconHotkeysServiceLog.info("Registered hotkey for %s", bundleID);
}

void IconHotkeysService::handleHotkey(const std::string& bundleID) {
    kIconHotkeysServiceLog.info("Per-icon hotkey triggered for %s", bundleID);
    auto manager = menuBarManager.lock();
    if (!manager)
        return;
    platform::spawn(revealThenActivate, weak_from_this(), menuBarManager, bundleID);
}

void IconHotkeysService::activateApp(const std::string& bundleID) {
    auto running = platform::appkit::RunningApplication::runningApplications(bundleID);
    if (running.empty()) {
        kIconHotkeysServiceLog.error("App not running: %s", bundleID);
        return;
    }
    running.front().activate(0);
    kIconHotkeysServiceLog.info("Activated app: %s", bundleID);
}

}  // namespace tovelin
