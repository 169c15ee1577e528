#pragma once
// The registry of named global shortcuts (the keyboard-shortcut package the system uses): a name
// stands for one key combination the user chose, stored in the user defaults
// ("KeyboardShortcuts_" + name: a dictionary of "keyCode" and "modifierFlags"), and registered with
// the window server as a system-wide hot key while the name has a combination and at least one
// handler. A release of the combination — wherever the focus is, also while another application is
// in front — runs every handler of the name on the main thread, once per release. A combination
// another application holds cannot be registered: it is stored, and simply never fires.
//
// Setting a name's combination replaces what it had (the stored value and the hot key); resetting
// names removes both; removing a name's handlers leaves its combination stored. A menu item bound
// to a name shows its combination as the item's key equivalent and follows every change. While a
// recorder records (ShortcutRecorder.h) no shortcut fires, so the keys reach the recorder.
//
// `current()` is the process's registry; the desktop's start installs a fresh one. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Published.h"

namespace tovelin::platform::appkit {
class MenuItem;
}
namespace tovelin::platform::desktop {
class HotKeyWorld;
}

namespace tovelin::platform::system {

/// A key combination: the virtual key code and the modifier bits (Command 0x100000, Option
/// 0x80000, Control 0x40000, Shift 0x20000).
struct KeyCombination {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    bool operator==(const KeyCombination&) const = default;

    /// What the key types on a US keyboard ("\\" for 42, " " for 49); empty when it types none.
    std::string keyCharacter() const;
    /// The combination as menus show it: the modifier symbols, then the key ("⇧⌘Space", "⌘\").
    std::string description() const;
};

class ShortcutRegistry : public std::enable_shared_from_this<ShortcutRegistry> {
  public:
    static std::shared_ptr<ShortcutRegistry> current();
    static std::shared_ptr<ShortcutRegistry> install(std::shared_ptr<ShortcutRegistry> registry);

    ShortcutRegistry() = default;
    ~ShortcutRegistry();
    ShortcutRegistry(const ShortcutRegistry&) = delete;
    ShortcutRegistry& operator=(const ShortcutRegistry&) = delete;

    /// The stored combination of a name.
    std::optional<KeyCombination> shortcut(const std::string& name) const;
    /// Stores (or, with none, removes) the name's combination and registers it.
    void setShortcut(std::optional<KeyCombination> combination, const std::string& name);
    /// Removes the names' stored combinations and their hot keys.
    void reset(const std::vector<std::string>& names);
    /// Runs `handler` (main thread) on every release of the name's combination.
    void onKeyUp(const std::string& name, std::function<void()> handler);
    /// Removes every handler of the name (and its hot key with them).
    void removeHandlers(const std::string& name);
    std::size_t handlerCount(const std::string& name) const;
    /// The name's combination is registered as a hot key now (stored, handled and not refused).
    bool isRegistered(const std::string& name) const;
    /// The combination the name's hot key is registered as now; none when it is not registered.
    std::optional<KeyCombination> registeredCombination(const std::string& name) const;
    /// The item shows the name's combination as its key equivalent from now on.
    void bindMenuItem(const std::string& name, const std::shared_ptr<appkit::MenuItem>& item);
    /// While set, no shortcut fires and no hot key is held (a recorder is listening).
    void setRecording(bool recording);
    bool isRecording() const { return recording_; }

    /// A name whose combination changed (set, cleared or reset).
    Signal<std::string>& shortcutChanged() { return changed_; }

  private:
    struct Entry {
        std::vector<std::function<void()>> handlers;
        std::optional<std::uint64_t> hotKey;
        /// Where the hot key was registered: it is given back there, not to whichever desktop
        /// is current when it goes (none, at process exit).
        std::weak_ptr<desktop::HotKeyWorld> registeredWith;
        std::optional<KeyCombination> registeredAs;
        std::vector<std::weak_ptr<appkit::MenuItem>> items;
    };
    /// Registers, replaces or drops the name's hot key to match what is stored and handled.
    void updateRegistration(const std::string& name);
    void updateMenuItems(const std::string& name);
    void released(const std::string& name);

    std::map<std::string, Entry> entries_;
    bool recording_ = false;
    Signal<std::string> changed_;
};

}  // namespace tovelin::platform::system
