#pragma once
// The five named system-wide shortcuts ("toggleHiddenItems", "showHiddenItems", "hideItems",
// "openSettings", "searchMenuBar"): what a release of each one does, and the default key
// combinations given once per user. The launch gives the service its manager link, registers the
// handlers, then installs the defaults.
//
// The shortcut registry (storing combinations, the system-wide hot keys, the recorder) is the
// platform's part; until it exists the service keeps the handlers itself and `keyReleased` stands
// for the registry's call-back, and the combinations are stored one user-defaults entry per name
// ("KeyboardShortcuts_" + name: a dictionary of "keyCode" and "modifierFlags"). Main
// thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovelin {

class MenuBarManager;

class KeyboardShortcutsService : public std::enable_shared_from_this<KeyboardShortcutsService> {
  public:
    static std::shared_ptr<KeyboardShortcutsService> shared();

    struct Shortcut {
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        bool operator==(const Shortcut&) const = default;
    };
    static constexpr const char* defaultsInitializedKey = "KeyboardShortcutsDefaultsInitialized";
    static const std::vector<std::string>& names();

    /// Installs one key-release handler per name, in order; every call adds another.
    void registerHandlers();
    /// The defaults, unless "KeyboardShortcutsDefaultsInitialized" says they were written.
    void installDefaultShortcuts();

    /// The stored combination of a name.
    static std::optional<Shortcut> shortcut(const std::string& name);
    static void setShortcut(const std::string& name, std::optional<Shortcut> shortcut);

    /// The registry's call-back: the name's hot key was released. Runs every handler of it.
    void keyReleased(const std::string& name);
    std::size_t handlerCount(const std::string& name) const;

    std::weak_ptr<MenuBarManager> menuBarManager;

  private:
    std::map<std::string, std::vector<std::function<void()>>> handlers_;
};

}  // namespace tovelin
