#pragma once
// Per-icon hotkeys: one system-wide key combination per entry of the settings' `iconHotkeys` (a
// bundle identifier and its `KeyboardShortcutData`), registered with the shortcut registry under
// "iconHotkey-" plus the bundle identifier, so all icons of one application share one hotkey. A
// release reveals the hidden icons (trigger hotkey) and, only when that reveal really revealed
// them, brings the application to the front.
//
// Every settings save rebuilds all registrations from the settings: the names registered before
// are reset (their stored combinations and hot keys go) and lose their handlers, then each entry
// is registered again with exactly one handler, however often this runs. One process-wide instance,
// created on first use; the manager's deferred set-up hands it the manager. The registration is
// virtual so that tests can stand in for the service. Main thread.
#include <memory>
#include <set>
#include <string>

namespace tovelin {

class MenuBarManager;
struct KeyboardShortcutData;
struct TovelinSettings;

class IconHotkeysService : public std::enable_shared_from_this<IconHotkeysService> {
  public:
    static std::shared_ptr<IconHotkeysService> shared();
    virtual ~IconHotkeysService() = default;

    /// "iconHotkey-" + the bundle identifier.
    static std::string shortcutName(const std::string& bundleID);

    /// Unregisters every per-icon hotkey, then registers one per entry of `settings.iconHotkeys`.
    virtual void registerHotkeys(const TovelinSettings& settings);
    void unregisterAll();
    void registerHotkey(const std::string& bundleID, const KeyboardShortcutData& shortcut);
    /// Brings the first running application with the identifier to the front.
    void activateApp(const std::string& bundleID);
    /// One release of a per-icon hotkey (the registry's handler posts it).
    void handleHotkey(const std::string& bundleID);

    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;
    /// The bundle identifiers whose names are registered now.
    std::set<std::string> registeredShortcuts;
};

}  // namespace tovelin
