#pragma once
// The target of the main icon's click action and the status menu's delegate: a left click toggles
// the hidden icons (or opens the browse window), an Option-click opens the browse window, a right
// click opens the status menu, whose items show, hide, arrange, apply profiles, check for updates
// and quit.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. The operations the manager calls are virtual so that tests can stand in for the workflow;
// the click handling and the status menu join it with the status items. Main thread.
#include <memory>

namespace tovelin {

class MenuBarManager;

class MenuBarActionWorkflow {
  public:
    explicit MenuBarActionWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarActionWorkflow() = default;

    /// The main icon's click action: a click toggles the hidden icons.
    virtual void statusItemClicked();
    /// Hands `checkForUpdatesAutomatically` to the update framework when the update channel is
    /// enabled and its controller exists.
    virtual void applyAutomaticUpdateCheckSetting();
    /// "Check for Updates...": stamps `lastUpdateCheck`, saves, activates the application and
    /// starts a user-initiated check. `sender` is none from the Dock menu.
    virtual void userDidClickCheckForUpdates(const void* sender);

    MenuBarManager& manager;
};

}  // namespace tovelin
