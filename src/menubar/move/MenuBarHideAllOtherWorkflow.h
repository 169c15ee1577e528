#pragma once
// The hide-all-other rule: with `hideAllOtherMenuBarItems` on, only the icons of the visible
// allow-list (`hideAllOtherVisibleItemIds`) belong in Visible; every other icon that is not exempt
// belongs in Hidden or Always Hidden. Switching the rule on builds the allow-list from the icons
// visible at that moment. After settings changes and application launches the rule is audited (what
// stands on the wrong side is logged, nothing moves); the visibility-intent replay after wake and
// recovery may enforce it physically, by Command-drags, within a budget of automatic moves.
//
// The pure rules (exemption, allow-list test, zone rule, the budget) are static so every place
// that judges an icon uses the same ones. Created by the manager on first use and kept for its
// life; it holds the manager without owning it, and keeps its pending enforcement in the manager's
// `hideAllOtherRuleEnforcementTask`. The operations the manager calls are virtual so that tests can
// stand in for the workflow. Main thread.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "menubar/scan/MenuBarItemPosition.h"
#include "menubar/scan/RunningApp.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarHideAllOtherWorkflow {
  public:
    /// Where the zone rule puts one icon.
    enum class HideAllOtherZone { alwaysHidden, hidden, visible };

    /// What the enforcement measured before anything moved.
    struct Measurements {
        std::set<std::string> allowList;
        double separatorX = 0;
        std::optional<double> alwaysHiddenBoundaryX;
    };

    explicit MenuBarHideAllOtherWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarHideAllOtherWorkflow() = default;

    /// Switches the rule on with the icons visible now as its allow-list; `completion` gets true
    /// once the rule is on and saved, false when the manager is gone. Returns at once.
    void enableHideAllOther(std::function<void(bool)> completion = {});
    /// Writes the allow-list from the Visible icons (unless the reveal failed) and the rule flag,
    /// saves, reports true.
    void refreshVisibleAllowList(const std::vector<RunningApp>& visible, bool revealFailed,
                                 const std::function<void(bool)>& completion);

    /// Moves icons that are not allow-listed out of Visible (and allow-listed ones back) when
    /// `physicalMovesPermitted`, else audits; true when the rule holds afterwards. Refused (false)
    /// while the manager's gate refuses to enforce the visibility intent.
    virtual platform::Async<bool> enforceHideAllOtherRule(
        std::string reason, bool physicalMovesPermitted,
        std::optional<MenuBarPhysicalMoveOrigin> origin);
    /// The same for the icons of one launched application, when given.
    platform::Async<bool> enforceHideAllOtherRuleFor(
        std::string reason, std::optional<std::string> launchedBundleID,
        bool physicalMovesPermitted, std::optional<MenuBarPhysicalMoveOrigin> origin);

    /// With the rule on and the external-monitor policy not applying: replaces the manager's
    /// pending enforcement with one that waits `delay` seconds and then audits the rule, for the
    /// launched application `bundleID` when given.
    virtual void scheduleHideAllOtherEnforcement(std::string reason,
                                                 std::optional<std::string> bundleID, double delay);

    /// Reads the menu bar and logs what stands on the wrong side; never moves anything.
    platform::Async<bool> auditHideAllOtherRule(Measurements measurements,
                                                std::optional<std::string> launchedBundleID,
                                                std::string reason);
    /// Command-drags every non-exempt icon to its side of the rule and verifies the result.
    platform::Async<bool> enforcePhysically(Measurements measurements, std::string reason,
                                            std::optional<std::string> launchedBundleID,
                                            MenuBarPhysicalMoveOrigin origin);

    // ---- The rule ---------------------------------------------------------------------------
    /// Our own items, the Bartender manager's, the clock and the Control Center entry.
    static bool isExemptFromHideAllOther(const std::string& bundleID,
                                         const std::optional<std::string>& menuExtraId,
                                         const std::string& name);
    /// The allow-list holds the icon's identity string or its owner's bundle identifier.
    static bool isAllowListed(const RunningApp& app, const std::set<std::string>& allowList);
    /// Left of the always-hidden boundary minus 6 points: Always Hidden; else left of the
    /// separator minus 6: Hidden; else Visible. The centre uses the width (at least 1, 22 without).
    static HideAllOtherZone zone(const MenuBarItemPosition& item, double separatorX,
                                 std::optional<double> alwaysHiddenBoundaryX);
    /// The automatic-move budget of a physical pass over `candidates` icons: 2n within 6 to 24.
    static int automaticMoveBudget(std::size_t candidates);

    MenuBarManager& manager;
    /// The identities whose moves the last physical enforcement left failed (empty after one that
    /// completed): the replay stops trying again when the same moves fail once more.
    std::set<std::string> lastFailedMoves;
};

}  // namespace tovelin
