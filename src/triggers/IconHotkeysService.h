#pragma once
// Per-icon hotkeys: one global hotkey per `iconHotkeys` entry of the settings, named
// "iconHotkey-" plus the owner's bundle identifier, that activates that icon. One process-wide
// instance (created on first use); the manager re-registers the hotkeys after every save. The
// registration is virtual so that tests can stand in for the service; binding the keys joins it
// with the reveal triggers. Main thread.
#include <memory>
#include <string>
#include <vector>

namespace tovelin {

class MenuBarManager;
struct TovelinSettings;

class IconHotkeysService {
  public:
    static std::shared_ptr<IconHotkeysService> shared();
    virtual ~IconHotkeysService() = default;

    /// Unregisters every per-icon hotkey, then registers one per entry of `settings.iconHotkeys`.
    virtual void registerHotkeys(const TovelinSettings& settings);

    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;
    /// The names of the hotkeys registered now.
    std::vector<std::string> registeredNames;
};

}  // namespace tovelin
