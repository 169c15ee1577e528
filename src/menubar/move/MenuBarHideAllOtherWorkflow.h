#pragma once
// The hide-all-other rule: with `hideAllOtherMenuBarItems` on, every icon that is not on the
// visible allow-list (`hideAllOtherVisibleItemIds`) belongs out of Visible. After settings changes
// and application launches the rule is audited (what is out of place is logged); the
// visibility-intent replay after wake and recovery may enforce it by Command-drags.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it, and keeps its pending enforcement in the manager's `hideAllOtherRuleEnforcementTask`. The
// operations the manager calls are virtual so that tests can stand in for the workflow; the
// audit and the physical enforcement join it with the move engine. Main thread.
#include <optional>
#include <string>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarHideAllOtherWorkflow {
  public:
    explicit MenuBarHideAllOtherWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarHideAllOtherWorkflow() = default;

    /// Moves icons that are not allow-listed out of Visible when `physicalMovesPermitted`, else
    /// audits; true when the rule holds afterwards. Refused (false) while the manager's gate
    /// refuses to enforce the visibility intent.
    virtual platform::Async<bool> enforceHideAllOtherRule(
        std::string reason, bool physicalMovesPermitted,
        std::optional<MenuBarPhysicalMoveOrigin> origin);

    /// With the rule on and the external-monitor policy not applying: replaces the manager's
    /// pending enforcement with one that waits `delay` seconds and then enforces the rule (an
    /// audit), for the launched application `bundleID` when given.
    virtual void scheduleHideAllOtherEnforcement(std::string reason,
                                                 std::optional<std::string> bundleID, double delay);

    MenuBarManager& manager;
};

}  // namespace tovelin
