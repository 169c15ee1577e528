#include "triggers/KeyboardShortcutsService.h"

#include "app/MenuBarManager.h"
#include "app/TovelinSettingsWindow.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "KeyboardShortcutsService"};

constexpr std::uint32_t kCommand = 0x100000, kOption = 0x80000, kShift = 0x20000;
constexpr std::uint32_t kBackslash = 42, kSpace = 49;

std::string defaultsKey(const std::string& name) {
    return "KeyboardShortcuts_" + name;
}

platform::Async<void> toggleHidden(std::weak_ptr<MenuBarManager> weak) {
    if (auto manager = weak.lock())
        co_await manager->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::automation);
}

}  // namespace

std::shared_ptr<KeyboardShortcutsService> KeyboardShortcutsService::shared() {
    return platform::Registry::instance<KeyboardShortcutsService>(
        [] { return std::make_shared<KeyboardShortcutsService>(); });
}

const std::vector<std::string>& KeyboardShortcutsService::names() {
    static const std::vector<std::string> all{"toggleHiddenItems", "showHiddenItems", "hideItems",
                                              "openSettings", "searchMenuBar"};
    return all;
}

void KeyboardShortcutsService::registerHandlers() {
    std::weak_ptr<KeyboardShortcutsService> weak = weak_from_this();
    // The visibility handlers act through the manager link, and do nothing once it is gone.
    auto withManager = [weak](std::function<void(MenuBarManager&)> act) {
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
             // The browse mode the settings choose.
             auto service = weak.lock();
             auto manager = service ? service->menuBarManager.lock() : nullptr;
             bool secondMenuBar = manager && manager->settings.peek().useSecondMenuBar;
             SearchWindowController::shared()->toggle(
                 secondMenuBar ? SearchWindowController::Mode::secondMenuBar
                               : SearchWindowController::Mode::findIcon);
         }},
    };
    for (const auto& name : names()) {
        handlers_[name].push_back([name, task = work.at(name)] {
            kLog.info("Hotkey: %{public}s", name);
            if (auto* loop = platform::MainLoop::current())
                loop->post(task);
        });
    }
}

void KeyboardShortcutsService::installDefaultShortcuts() {
    auto defaults = platform::UserDefaults::standard();
    if (defaults.boolean(defaultsInitializedKey).value_or(false))
        return;
    const std::vector<std::pair<std::string, Shortcut>> table{
        {"toggleHiddenItems", {kBackslash, kCommand}},
        {"showHiddenItems", {kBackslash, kCommand | kShift}},
        {"hideItems", {kBackslash, kCommand | kOption}},
        {"searchMenuBar", {kSpace, kCommand | kShift}},
    };
    for (const auto& [name, combination] : table)
        if (!shortcut(name))
            setShortcut(name, combination);
    (void)defaults.set(defaultsInitializedKey, true);
}

std::optional<KeyboardShortcutsService::Shortcut> KeyboardShortcutsService::shortcut(
    const std::string& name) {
    auto stored = platform::UserDefaults::standard().object(defaultsKey(name));
    if (!stored)
        return std::nullopt;
    const auto* dictionary = stored->ifDictionary();
    if (!dictionary)
        return std::nullopt;
    auto number = [&](const char* key) -> std::optional<std::uint32_t> {
        auto found = dictionary->find(key);
        if (found == dictionary->end())
            return std::nullopt;
        auto value = found->second.asDouble();
        if (!value || *value < 0)
            return std::nullopt;
        return static_cast<std::uint32_t>(*value);
    };
    auto keyCode = number("keyCode");
    auto modifiers = number("modifierFlags");
    if (!keyCode || !modifiers)
        return std::nullopt;
    return Shortcut{*keyCode, *modifiers};
}

void KeyboardShortcutsService::setShortcut(const std::string& name,
                                           std::optional<Shortcut> combination) {
    auto defaults = platform::UserDefaults::standard();
    if (!combination) {
        (void)defaults.removeObject(defaultsKey(name));
        return;
    }
    platform::PropertyList::Dictionary entry{
        {"keyCode", platform::PropertyList(static_cast<std::int64_t>(combination->keyCode))},
        {"modifierFlags",
         platform::PropertyList(static_cast<std::int64_t>(combination->modifiers))}};
    (void)defaults.set(defaultsKey(name), platform::PropertyList(std::move(entry)));
}

void KeyboardShortcutsService::keyReleased(const std::string& name) {
    auto found = handlers_.find(name);
    if (found == handlers_.end())
        return;
    auto handlers = found->second;
    for (auto& handler : handlers)
        handler();
}

std::size_t KeyboardShortcutsService::handlerCount(const std::string& name) const {
    auto found = handlers_.find(name);
    return found == handlers_.end() ? 0 : found->second.size();
}

}  // namespace tovelin
