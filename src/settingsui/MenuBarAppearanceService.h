#pragma once
// The menu-bar appearance overlay: a borderless window over the menu bar that tints it, draws its
// shadow, border and rounded corners from `MenuBarAppearanceSettings`, and a 0.5 s reconciliation
// timer that keeps it over the current menu-bar frame. The manager creates the one instance (no
// overlay window yet) and pushes the settings into it on launch and after every settings change.
//
// The operations the manager calls are virtual so that tests can stand in for the service; this
// keeps the pushed settings and whether the overlay is up, and the window itself joins it with the
// appearance settings. Main thread.
#include <optional>

#include "settingsui/MenuBarAppearanceSettings.h"

namespace tovelin {

class MenuBarAppearanceService {
  public:
    virtual ~MenuBarAppearanceService() = default;

    /// Enabled: creates the overlay when missing, starts its reconciliation and pushes the
    /// settings; disabled: pushes the settings, stops the reconciliation and takes the overlay off
    /// the screen.
    virtual void updateAppearance(const MenuBarAppearanceSettings& settings) {
        currentSettings = settings;
        isOverlayShown = settings.isEnabled;
    }
    /// Puts the overlay over the current menu-bar frame.
    virtual void repositionOverlay() {}
    /// Cancels pending overlay refreshes and schedules new ones.
    virtual void scheduleOverlayRefreshes() {}

    std::optional<MenuBarAppearanceSettings> currentSettings;
    bool isOverlayShown = false;
};

}  // namespace tovelin
