#pragma once
// The menu-bar appearance overlay: one transparent, click-through panel laid exactly over the
// menu bar of the screen that shows our status items, whose content is `MenuBarOverlayView`. The
// service creates the panel the first time the overlay is enabled (never before, never again),
// keeps it on the right screen and in the right size as screens, Spaces, sessions and wake change,
// follows the system's light or dark appearance and Reduce Transparency, and orders the panel out
// whenever `MenuBarAppearanceSuppressionPolicy` says something else occupies the menu bar. While
// enabled, a 0.5 s timer re-checks; a refresh schedule re-checks at 0.15, 0.5, 1.5 and 3 s (each
// schedule cancelling the last). When a suppression ends with the icons hidden, the status items'
// positions are checked 0.75 s later, since a full-screen Space may have moved them.
//
// The panel sits at the status-bar level minus one (under the status items) when it draws glass,
// at the status-bar level otherwise, and ignores the mouse: it never covers a status item nor
// takes a click meant for one.
//
// The manager creates the one instance and pushes the settings on launch and after every settings
// change; after a structural status-item recovery it repositions and schedules refreshes. The
// operations it calls are virtual so that tests can stand in for the service. Nothing is torn
// down: the service lives as long as the manager. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Panel.h"
#include "platform/appkit/Screen.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/NotificationCenter.h"
#include "settingsui/MenuBarAppearanceSettings.h"
#include "settingsui/MenuBarAppearanceSuppressionPolicy.h"
#include "settingsui/MenuBarOverlayView.h"

namespace tovelin {

class MenuBarManager;

/// Trims white space and line breaks; the empty text gives none, any other the standardized
/// absolute path ("." and ".." resolved) that the file URL names.
std::optional<std::string> standardizedFileURL(std::string_view path);

class MenuBarAppearanceService : public std::enable_shared_from_this<MenuBarAppearanceService> {
  public:
    static constexpr int kGlassLevel = 24;  // status-bar level minus 1
    static constexpr int kPlainLevel = 25;  // status-bar level
    static constexpr double kReconciliationInterval = 0.5;
    static constexpr double kRefreshDelays[] = {0.15, 0.5, 1.5, 3.0};
    static constexpr double kPostSuppressionValidationDelay = 0.75;

    virtual ~MenuBarAppearanceService();

    /// Enabled: creates the overlay when missing, starts its reconciliation and pushes the
    /// settings; disabled: pushes the settings, stops the reconciliation and takes the overlay off
    /// the screen (observers and panel stay).
    virtual void updateAppearance(const MenuBarAppearanceSettings& settings);
    /// Puts the overlay over the current menu-bar frame.
    virtual void repositionOverlay();
    /// Cancels pending overlay refreshes, checks now and schedules new checks.
    virtual void scheduleOverlayRefreshes();
    /// A PNG of the overlay as drawn; false when it is not on screen or the path is unusable.
    bool writeOverlaySnapshot(const std::string& path);

    /// The manager whose status items locate the menu bar (set by the manager).
    std::weak_ptr<MenuBarManager> menuBarManager;

    std::shared_ptr<platform::appkit::Panel> overlayWindow;
    std::shared_ptr<MenuBarOverlayViewModel> overlayViewModel;
    std::optional<OverlaySuppressionReason> lastOverlaySuppressionReason;
    std::vector<platform::Timer> pendingOverlayRefreshWorkItems;
    std::optional<platform::Timer> pendingPostSuppressionValidationWorkItem;
    std::optional<platform::Timer> visibilityReconciliationTimer;

    // Internal operations, open to tests.
    void createOverlayWindow();
    void setupObservers();
    void startVisibilityReconciliationTimer();
    void updateOverlayWindowLevel();
    void updateOverlayVisibility();
    void applyOverlayAppearance();
    void cancelPendingOverlayRefreshes();
    void schedulePostSuppressionValidation(OverlaySuppressionReason endedReason);
    std::optional<platform::appkit::Screen> menuBarScreen() const;
    platform::Rect menuBarFrame() const;

  private:
    std::weak_ptr<MenuBarAppearanceService> weakSelf();
    void repositionAndRefresh();

    std::optional<platform::ObserverToken> screenObserver;
    std::optional<platform::ObserverToken> appearanceObserver;
    std::optional<platform::ObserverToken> accessibilityObserver;
    std::optional<platform::ObserverToken> appActivationObserver;
    std::optional<platform::ObserverToken> activeSpaceObserver;
    std::optional<platform::ObserverToken> didWakeObserver;
    std::optional<platform::ObserverToken> screensDidWakeObserver;
    std::optional<platform::ObserverToken> sessionDidBecomeActiveObserver;
};

}  // namespace tovelin
