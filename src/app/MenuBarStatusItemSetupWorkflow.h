#pragma once
// The set-up of the program's own status items, run once by the deferred start-up: creates them
// through the status bar controller, wires the main icon's click action, its tracking area and the
// status menu, hands the separators to the hiding service with its fire-time guard, observes the
// items' visibility, re-wires recreated items, and performs the first hide once they settle.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. The operations the manager calls are virtual so that tests can stand in for the workflow;
// the first hide and the rewiring join it with the status items. Main thread.
namespace tovelin {

class MenuBarManager;

class MenuBarStatusItemSetupWorkflow {
  public:
    explicit MenuBarStatusItemSetupWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarStatusItemSetupWorkflow() = default;

    virtual void setupStatusItems();
    /// Observes the visibility of the main icon, the separator and the always-hidden separator.
    virtual void observeStatusItemVisibility();
    /// The main icon is always kept visible: a stored `hideMainIcon` is turned off and saved; the
    /// own items are made visible.
    virtual void applyMainIconVisibility();

    MenuBarManager& manager;
};

}  // namespace tovelin
