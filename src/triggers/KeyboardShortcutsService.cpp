/*
 * Ties five named system-wide shortcuts to the program's actions and gives four of them a default
 * combination once. Both methods meet in the shortcut registry under the same names:
 * registerHandlers attaches what a key release does, installDefaultShortcuts stores which keys
 * trigger it. The manager is looked up at each release.
 */
#include "triggers/KeyboardShortcutsService.h"

#include <functional>
#include <map>

#include "app/MenuBarManager.h"
#include "app/TovelinSettingsWindow.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/system/ShortcutRegistry.h"

namespace tovelin {

namespace {

const platform::Logger kKeyboardShortcutsServiceLog{"com.tovelin.app", "KeyboardShortcutsService"};

using platform::system::KeyCombination;

// One bit per modifier, joined with |: Command and Shift together are 0x120000.
constexpr std::uint32_t kCommand = 0x100000, kOption = 0x80000, kShift = 0x20000;
constexpr std::uint32_t kBackslash = 42, kSpace = 49;

platform::Async<void> toggleHidden(std::weak_ptr<MenuBarManager> weak) {
    // The locked pointer lives in the coroutine's frame, so the manager stays alive until the
    // toggle has finished.
    if (auto manager = weak.lock())
        co_await manager->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::automation);
}

}  // namespace

std::shared_ptr<KeyboardShortcutsService> KeyboardShortcutsService::shared() {
    return platform::Registry::instance<KeyboardShortcutsService>(
        [] { return std::make_shared<KeyboardShortcutsService>(); });
}

// Every name here needs an entry in the work map of registerHandlers, whose at() throws for a
// missing one.
const std::vector<std::string>& KeyboardShortcutsService::names() {
    static const std::vector<std::string> all{"toggleHiddenItems", "showHiddenItems", "hideItems",
                                              "openSettings", "searchMenuBar"};
    return all;
}

void KeyboardShortcutsService::registerHandlers() {
    std::weak_ptr<KeyboardShortcutsService> weak = weak_from_this();
    // The visibility work acts through the manager link, and does nothing once it is gone.
    auto withManager = [weak](std::function<void(MenuBarManager&)> act) {
        // Both links are locked when the key is released, so handlers may be registered before
        // menuBarManager is set.
        return [weak, act] {
            auto service = weak.lock();
            auto manager = service ? service->menuBarManager.lock() : nullptr;
            if (manager)
                act(*manager);
        };
    };
    std::map<std::string, std::function<void()>> work{
        {"toggleHiddenItems",
         withManager([](MenuBarManager& m) { platform::spawn(toggleHidden, m.weak_from_this()); })},
        {"showHiddenItems",
         withManager([](MenuBarManager& m) { m.visibilityWorkflow().showHiddenItems(); })},
        {"hideItems",
         withManager([](MenuBarManager& m) { m.visibilityWorkflow().hideHiddenItems(); })},
        {"openSettings", [] { openSettingsWindow(std::nullopt); }},
        {"searchMenuBar",
         [weak] {
             // No mode of its own: the browse mode the settings choose.
             auto service = weak.lock();
             auto manager = service ? service->menuBarManager.lock() : nullptr;
             // Without a manager this is false, so the shortcut still works and opens the findIcon
             // mode.
             bool secondMenuBar = manager && manager->settings.peek().useSecondMenuBar;
             SearchWindowController::shared()->toggle(
                 secondMenuBar ? SearchWindowController::Mode::secondMenuBar
                               : SearchWindowController::Mode::findIcon);
         }},
    };
    auto registry = platform::system::ShortcutRegistry::current();
    for (const auto& name : names()) {
        // The handler copies the name and its task, because the map is gone once this method
        // returns. Posting makes the action a main-loop task of its own instead of running it
        // inside the registry's callback.
        registry->onKeyUp(name, [name, task = work.at(name)] {
            kKeyboardShortcutsServiceLog.info("Hotkey: %{public}s", name);
            platform::mainLoop().post(task);
        });
    }
}

void KeyboardShortcutsService::installDefaultShortcuts() {
    auto defaults = platform::UserDefaults::standard();
    // A flag that was never stored counts as false, so the first run goes on.
    if (defaults.boolean(defaultsInitializedKey).value_or(false))
        return;
    auto registry = platform::system::ShortcutRegistry::current();
    // openSettings has no entry and so starts without a combination.
    const std::vector<std::pair<std::string, KeyCombination>> table{
        {"toggleHiddenItems", {kBackslash, kCommand}},
        {"showHiddenItems", {kBackslash, kCommand | kShift}},
        {"hideItems", {kBackslash, kCommand | kOption}},
        {"searchMenuBar", {kSpace, kCommand | kShift}},
    };
    for (const auto& [name, combination] : table) {
        // A combination already stored under the name is kept. Since the flag is set afterwards, a
        // default that is later removed does not come back at the next call.
        if (!registry->shortcut(name))
            registry->setShortcut(combination, name);
    }
    (void)defaults.set(defaultsInitializedKey, true);
}

}  // namespace tovelin
