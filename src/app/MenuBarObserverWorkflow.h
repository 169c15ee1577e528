#pragma once
// The one place where the manager reacts to change. It is the only consumer of assignments to the
// manager's `settings`: each one gets exactly one full pass that applies the record to every
// service and status item, in a fixed order, and then saves it (no debouncing: one pass per
// assignment, delivered on a later loop turn). It also owns every workspace, screen and
// display-reconfiguration observer: application activation and launch, Space changes, sleep and
// wake, the user session, screen parameters and the display callback, each turned into a fixed
// set of reactions (refresh or drop the cached separator geometry, schedule or invalidate a
// status-item position validation, enforce the external-monitor policy, re-arm auto-rehide).
//
// Created by the manager on first use; holds it by a plain reference, and its observers hold the
// manager weakly (a delivery that finds it gone does nothing). `setupObservers` runs once, from
// the deferred set-up. Every reaction runs on the main thread; the display callback arrives on
// another thread and only hands the report to a main-loop task.
#include <cstdint>
#include <string>
#include <vector>

#include "menubar/move/MenuBarOperationCoordinator.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Published.h"
#include "platform/system/DisplayServices.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class MenuBarManager;

class MenuBarObserverWorkflow {
  public:
    using Context = MenuBarOperationCoordinator::PositionValidationContext;

    /// The change flags of a display reconfiguration report.
    struct DisplayFlags {
        static constexpr std::uint32_t beginConfiguration = 1u << 0;
        static constexpr std::uint32_t moved = 1u << 1;
        static constexpr std::uint32_t setMain = 1u << 2;
        static constexpr std::uint32_t setMode = 1u << 3;
        static constexpr std::uint32_t add = 1u << 4;
        static constexpr std::uint32_t remove = 1u << 5;
        static constexpr std::uint32_t enabled = 1u << 8;
        static constexpr std::uint32_t disabled = 1u << 9;
        static constexpr std::uint32_t mirror = 1u << 10;
        static constexpr std::uint32_t unmirror = 1u << 11;
        static constexpr std::uint32_t desktopShapeChanged = 1u << 12;
        /// The flags of a change that concerns the status items' screens.
        static constexpr std::uint32_t relevantChanges = 0x1D3E;
    };

    /// What a display reconfiguration report leads to.
    enum class DisplayReaction {
        invalidateOnBegin,
        invalidateOnDisable,  // and the next relevant change counts as a wake
        wake,
        screenChange,
        none,
    };
    /// The report's flags in order: begin, disabled, a relevant change (a wake when it carries
    /// the enabled flag or follows a disable), anything else nothing.
    static DisplayReaction displayReaction(std::uint32_t flags, bool resumePendingAfterDisable);

    /// The fingerprint rule of a screen change: no screens or an unchanged configuration validate
    /// as a wake resume, a changed one as a screen-parameters change. Gives the context and the
    /// fingerprint to remember ("no-screens" never replaces the last real one).
    static std::pair<Context, std::string> screenChangeContext(const std::string& current,
                                                               const std::string& last);

    explicit MenuBarObserverWorkflow(MenuBarManager& manager) : manager(manager) {}
    ~MenuBarObserverWorkflow();
    MenuBarObserverWorkflow(const MenuBarObserverWorkflow&) = delete;
    MenuBarObserverWorkflow& operator=(const MenuBarObserverWorkflow&) = delete;

    /// Installs, in order: the hiding-state mirror, the settings subscription, the activation
    /// observer, the two hidden-section notifications, the system observers with the display
    /// callback, and the two launch observers.
    void setupObservers();
    /// One full pass of a settings assignment, ending in `MenuBarManager::saveSettings`.
    void handleSettingsChange(const TovelinSettings& settings);

    void setupSystemObservers();
    void setupApplicationLaunchObservers();
    void installDisplayReconfigurationObserver();

    void handleApplicationActivated(const platform::Notification& notification);
    void handleApplicationLaunchedForPins(const platform::Notification& notification);
    void handleApplicationLaunchedForHideAllOther(const platform::Notification& notification);
    /// An application launched or quit: its icons came into the menu bar or left it.
    void handleMenuBarIconsChanged(const platform::Notification& notification);
    void handleScreenParametersChanged();
    void handleSleep(const std::string& reason, const std::string& message);
    void handleActiveSpaceChanged();
    void handleWake(const std::string& label);
    void handleSessionDidBecomeActive();
    void handleDisplayReconfiguration(std::uint32_t display, std::uint32_t flags);
    void invalidatePendingValidation(const std::string& reason, std::uint32_t display,
                                     std::uint32_t flags);

    MenuBarManager& manager;
    std::vector<platform::Subscription> subscriptions;
    std::vector<platform::ObserverToken> observers;
    TovelinSettings previousObservedSettings;
    bool displayReconfigurationObserverInstalled = false;
    bool displayResumePendingAfterDisable = false;
    std::string lastObservedDisplayFingerprint;

  private:
    /// Classifies with the fingerprint rule, remembers the fingerprint and gives the context.
    Context classifyScreenChange();
    platform::system::DisplayReconfigurationRegistration displayRegistration_;
};

}  // namespace tovelin
