#pragma once
// Per-icon hotkeys: one system-wide key combination per entry of the settings' `iconHotkeys` (a
// bundle identifier and its `KeyboardShortcutData`), registered with the shortcut registry under
// "iconHotkey-" plus the bundle identifier, so all icons of one application share one hotkey. A
// release reveals the hidden icons (trigger hotkey) and, only when that reveal really revealed
// them, brings the application to the front.
//
// Every settings save brings all registrations in line with the settings: the names registered
// before whose entry went or changed are reset (their stored combinations and hot keys go) and
// lose their handlers, then each such entry is registered again with exactly one handler, however
// often this runs; a registration that already holds its entry's combination is left as it is
// (the end is the same, without rewriting the stored combination at every save). One process-wide
// instance, created on first use; the manager's deferred set-up hands it the manager. The
// registration is virtual so that tests can stand in for the service. Main thread.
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

    /// Leaves every per-icon hotkey registered as one entry of `settings.iconHotkeys` says: the
    /// others are unregistered, the missing ones registered.
    virtual void registerHotkeys(const TovelinSettings& settings);
    void unregisterAll();
    /// Unregisters every per-icon hotkey but those of the bundle identifiers `kept`.
    void unregisterAllBut(const std::set<std::string>& kept);
    /// The bundle's hotkey is registered with this combination, stored and in force, with its one
    /// handler.
    bool holds(const std::string& bundleID, const KeyboardShortcutData& shortcut) const;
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
