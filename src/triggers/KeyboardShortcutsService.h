#pragma once
// The five named system-wide shortcuts ("toggleHiddenItems", "showHiddenItems", "hideItems",
// "openSettings", "searchMenuBar"): what a release of each one does, and the default key
// combinations given once per installation. The shortcut registry (platform/system) stores the
// combinations, holds the hot keys and calls the handlers on key release; the user records them in
// the Shortcuts tab.
//
// The launch gives the service its manager link, registers the handlers (once per process: every
// call adds another handler per name), then installs the defaults. Each handler logs its line and
// posts its work to the main loop, so the work never runs inside the registry's call-back; the
// visibility ones act through the manager link and do nothing once it is gone. Main thread.
#include <memory>
#include <string>
#include <vector>

namespace tovelin {

class MenuBarManager;

class KeyboardShortcutsService : public std::enable_shared_from_this<KeyboardShortcutsService> {
  public:
    static std::shared_ptr<KeyboardShortcutsService> shared();

    static constexpr const char* defaultsInitializedKey = "KeyboardShortcutsDefaultsInitialized";
    /// In the order the handlers are installed.
    static const std::vector<std::string>& names();

    /// Installs one key-release handler per name with the registry, in order.
    void registerHandlers();
    /// Gives "toggleHiddenItems", "showHiddenItems", "hideItems" and "searchMenuBar" their
    /// defaults where they have no combination, unless "KeyboardShortcutsDefaultsInitialized"
    /// says that was done; then sets it.
    void installDefaultShortcuts();

    std::weak_ptr<MenuBarManager> menuBarManager;
};

}  // namespace tovelin
