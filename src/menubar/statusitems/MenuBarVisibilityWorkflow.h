#pragma once
// The visibility policy: every reveal or hide request (the main icon, pointer gestures, shortcuts,
// script and URL commands, App Intents, search activation, automatic triggers) passes through it
// on its way to the hiding service. A reveal asks for authentication first when the settings
// require it (five failures lock prompting out for 30 s), records why the icons were revealed,
// shows them, warms the separator geometry and arms auto-rehide; a hide clears a pinned reveal.
// It also suppresses the front application's menus for the duration of an inline reveal.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. The operations the manager calls are virtual so that tests can stand in for the workflow;
// the menu suppression and the hide-blocking reasons join it with the status items. Main thread.
#include <string>

#include "menubar/statusitems/MenuBarRevealTrigger.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarVisibilityWorkflow {
  public:
    explicit MenuBarVisibilityWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarVisibilityWorkflow() = default;

    /// Starts a task that reveals with the trigger `automation`; returns at once.
    virtual void showHiddenItems();
    /// Starts a task that clears a pinned reveal, cancels the rehide and hides; returns at once.
    virtual void hideHiddenItems();
    /// Reveals (through the authentication gate when the icons are hidden and it is required);
    /// true only when the zone was hidden before and is shown now.
    virtual platform::Async<bool> showHiddenItemsNow(MenuBarRevealTrigger trigger);
    /// Reveals when hidden, else hides (clearing a pinned reveal).
    virtual platform::Async<void> toggleHiddenItems(MenuBarRevealTrigger trigger);
    /// The device-owner prompt with `reason`; true on success. Refuses without prompting during
    /// the lockout after five failed attempts.
    virtual platform::Async<bool> authenticate(std::string reason);
    /// Ends the application-menu suppression of an inline reveal; nothing when none is active.
    virtual void restoreApplicationMenus(const std::string& reason);
    /// Starts or ends that suppression for the current hiding state and settings.
    virtual void updateAppMenuSuppression();
    /// What keeps auto-rehide from hiding now ("none" when nothing does): the status menu open,
    /// a browse session, a running move.
    virtual std::string hideBlockingReason();

    MenuBarManager& manager;
};

}  // namespace tovelin
