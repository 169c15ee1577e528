/*
 * Judges menu bar icons against an allow-list: an icon on the list belongs in Visible, and any
 * other that is not exempt belongs left of the separator. Switching on reveals hidden icons first,
 * then classifies them, then stores the visible ones and the rule flag. Enforcement passes a row
 * of entry checks, measures the separators once into `Measurements`, and hands that snapshot to
 * the audit or to the physical pass. The work runs as coroutines, so code that resumes after a
 * wait must make sure that the manager still exists. Scheduled runs always ask for an audit, so
 * they never move an icon.
 */
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"

#include <algorithm>
#include <cmath>

#include "app/MenuBarManager.h"
#include "browse/SearchService.h"
#include "menubar/move/MenuBarMoveShieldGate.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/ax/Accessibility.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarHideAllOtherWorkflowLog{"com.tovelin.app",
                                                       "MenuBarHideAllOtherWorkflow"};

using HideWorkflow = MenuBarHideAllOtherWorkflow;

// The parameters are taken by value because the coroutine outlives the call that spawned it. Once
// locked, the manager is held to the end, across both waits below.
platform::Async<void> enableTask(std::weak_ptr<MenuBarManager> weak,
                                 std::function<void(bool)> completion) {
    auto manager = weak.lock();
    if (!manager) {
        if (completion)
            completion(false);
        co_return;
    }
    HidingService& hiding = *manager->hidingService;
    bool revealFailed = false;
    // The reveal has to come before the classification, because the allow-list is built from what
    // the classification reports as visible.
    if (hiding.state.get() == HidingState::hidden) {
        bool revealed = co_await manager->visibilityWorkflow().showHiddenItemsNow(
            MenuBarRevealTrigger::settingsButton);
        // A false answer counts as a failure only if the bar is also not expanded; a bar that is
        // expanded by now is good enough to read.
        if (!revealed && hiding.state.get() != HidingState::expanded) {
            kMenuBarHideAllOtherWorkflowLog.error(
                "Hide-all-other enabled while hidden items could not be revealed; preserving the "
                "existing visible allow-list");
            revealFailed = true;
        }
    }
    std::shared_ptr<SearchService> search = SearchService::shared();
    SearchClassifiedApps classified = co_await search->refreshClassifiedAppsFromKnownOwners();
    // A failed reveal does not stop here: the flag is passed on, so the rule is still switched on
    // but the stored list is left alone.
    manager->hideAllOtherWorkflow().refreshVisibleAllowList(classified.visible, revealFailed,
                                                            completion);
}

platform::Async<void> scheduledEnforcement(std::weak_ptr<MenuBarManager> weak, std::string reason,
                                           std::optional<std::string> bundleID, double delay) {
    if (weak.expired())
        co_return;
    // Only the weak pointer lives through the wait, so a pending enforcement does not keep the
    // manager alive. It is locked again afterwards.
    bool slept = co_await platform::sleep(platform::seconds(delay));
    (void)slept;  // a cancelled wait ends early and the enforcement runs at once
    auto manager = weak.lock();
    if (!manager)
        co_return;
    // With moves not permitted no origin is required, and the call can only end in an audit.
    bool held = co_await manager->hideAllOtherWorkflow().enforceHideAllOtherRuleFor(
        reason, bundleID, false, std::nullopt);
    (void)held;
}

}  // namespace

// ---- The rule -----------------------------------------------------------------------------------

bool MenuBarHideAllOtherWorkflow::isExemptFromHideAllOther(
    const std::string& bundleID, const std::optional<std::string>& menuExtraId,
    const std::string& name) {
    // The trailing dot limits the match to identifiers below this prefix; the next test has no dot
    // and so also accepts longer variants of its identifier.
    if (bundleID.starts_with("com.tovelin."))
        return true;
    if (bundleID.starts_with("com.surteesstudios.Bartender"))
        return true;
    if (menuExtraId && (*menuExtraId == "com.apple.menuextra.clock" ||
                        *menuExtraId == "com.apple.menuextra.controlcenter"))
        return true;
    // Both parts must match. The bundle identifier alone would exempt every other item of the same
    // owner, and those are still judged by the rule.
    return bundleID == "com.apple.controlcenter" && name == "Control Center";
}

bool MenuBarHideAllOtherWorkflow::isAllowListed(const RunningApp& app,
                                                const std::set<std::string>& allowList) {
    // A bundle identifier in the list covers all icons of that application, while a unique
    // identifier covers just the one.
    return allowList.contains(app.uniqueId()) || allowList.contains(app.bundleId);
}

MenuBarHideAllOtherWorkflow::HideAllOtherZone MenuBarHideAllOtherWorkflow::zone(
    const MenuBarItemPosition& item, double separatorX,
    std::optional<double> alwaysHiddenBoundaryX) {
    // For x = 100, a width of 30 gives a centre of 115, a width of 0 is raised to 1 and gives
    // 100.5, and a missing width gives 111.
    const double centre =
        item.app.width ? item.x + std::max(*item.app.width, 1.0) / 2 : item.x + 11;
    // This test must come first, since an icon left of this boundary would normally pass the
    // separator test too. With the boundary at 300, a centre of 293 is Always Hidden and 294 is
    // not. The finite check matters because an infinite boundary would claim every icon.
    if (alwaysHiddenBoundaryX && std::isfinite(*alwaysHiddenBoundaryX) &&
        centre < *alwaysHiddenBoundaryX - 6)
        return HideAllOtherZone::alwaysHidden;
    // The comparison is strict: with the separator at 500, a centre of 493 is Hidden, while 494
    // already counts as Visible.
    if (centre < separatorX - 6)
        return HideAllOtherZone::hidden;
    return HideAllOtherZone::visible;
}

int MenuBarHideAllOtherWorkflow::automaticMoveBudget(std::size_t candidates) {
    const std::size_t twice = 2 * candidates;
    // Two candidates give 4, raised to 6; ten give 20; twenty give 40, cut to 24. Zero candidates
    // still get 6.
    return static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(twice, 6), 24));
}

// ---- Switching the rule on ----------------------------------------------------------------------

void MenuBarHideAllOtherWorkflow::enableHideAllOther(std::function<void(bool)> completion) {
    manager.hideAllOtherRuleEnforcementTask.cancel();
    platform::spawn(enableTask, manager.weak_from_this(), std::move(completion));
}

void MenuBarHideAllOtherWorkflow::refreshVisibleAllowList(
    const std::vector<RunningApp>& visible, bool revealFailed,
    const std::function<void(bool)>& completion) {
    // A refusal here is only logged. The list and the flag are still written below, because they
    // record the wish and do not depend on the anchors.
    if (!manager.canEnforceVisibilityIntent("enableHideAllOther-refresh"))
        kMenuBarHideAllOtherWorkflowLog.error(
            "Hide-all-other enabled; live enforcement will wait until menu bar anchors are "
            "healthy");
    std::set<std::string> allowed;
    for (const RunningApp& app : visible) {
        // Exempt icons are kept out of the list because the rule never judges them by it. The set
        // also drops duplicate identities.
        if (!isExemptFromHideAllOther(app.bundleId, app.menuExtraIdentifier, app.name))
            allowed.insert(app.uniqueId());
    }
    if (!revealFailed) {
        if (!allowed.empty()) {
            // The list is replaced, not merged: an identity stored earlier but not visible now is
            // dropped.
            manager.settings.modify([&](TovelinSettings& s) {
                s.hideAllOtherVisibleItemIds.assign(allowed.begin(), allowed.end());
            });
        } else if (!manager.settings.peek().hideAllOtherVisibleItemIds.empty()) {
            // An empty scan is not taken as a wish to hide everything, so a list that already has
            // entries survives it.
            kMenuBarHideAllOtherWorkflowLog.info(
                "Hide-all-other refresh found no visible items; preserving the existing visible "
                "allow-list");
        } else {
            kMenuBarHideAllOtherWorkflowLog.info(
                "Hide-all-other rule enabled with an empty visible allow-list; all non-exempt new "
                "items will be hidden");
        }
    }
    manager.settings.modify([](TovelinSettings& s) { s.hideAllOtherMenuBarItems = true; });
    // Saving comes last so that one save covers both the list and the flag.
    manager.saveSettings();
    if (completion)
        completion(true);
}

// ---- Scheduling and the entry checks ------------------------------------------------------------

void MenuBarHideAllOtherWorkflow::scheduleHideAllOtherEnforcement(
    std::string reason, std::optional<std::string> bundleID, double delay) {
    if (!manager.settings.peek().hideAllOtherMenuBarItems)
        return;
    // The policy is tested again when the enforcement runs, since it may change during the delay.
    if (manager.shouldSkipHideForExternalMonitor()) {
        kMenuBarHideAllOtherWorkflowLog.info(
            "Hide-all-other enforcement skipped by external monitor policy (%{public}s)", reason);
        return;
    }
    manager.hideAllOtherRuleEnforcementTask.cancel();
    manager.hideAllOtherRuleEnforcementTask =
        platform::spawn(scheduledEnforcement, manager.weak_from_this(), reason, bundleID, delay);
}

platform::Async<bool> MenuBarHideAllOtherWorkflow::enforceHideAllOtherRule(
    std::string reason, bool physicalMovesPermitted,
    std::optional<MenuBarPhysicalMoveOrigin> origin) {
    bool held = co_await enforceHideAllOtherRuleFor(std::move(reason), std::nullopt,
                                                    physicalMovesPermitted, origin);
    co_return held;
}

platform::Async<bool> MenuBarHideAllOtherWorkflow::enforceHideAllOtherRuleFor(
    std::string reason, std::optional<std::string> launchedBundleID, bool physicalMovesPermitted,
    std::optional<MenuBarPhysicalMoveOrigin> origin) {
    // This strong reference keeps the manager, and with it this workflow, alive while the
    // authentication below is awaited.
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    // Every later `*origin` relies on this check: past it, permitted moves imply that an origin is
    // present.
    if (physicalMovesPermitted && !origin) {
        kMenuBarHideAllOtherWorkflowLog.error(
            "Physical menu bar moves rejected without an explicit user/automation origin");
        co_return false;
    }
    if (owner->moveTaskCoordinator().isMoveRunning()) {
        kMenuBarHideAllOtherWorkflowLog.debug(
            "Hide-all-other enforcement skipped while icon move is in progress (%{public}s)",
            reason);
        co_return false;
    }
    // True here means there is nothing to hold, as with the external monitor policy below. The
    // checks that return false mean the rule could not be confirmed.
    if (!owner->settings.peek().hideAllOtherMenuBarItems)
        co_return true;
    if (!owner->canEnforceVisibilityIntent(reason))
        co_return false;
    if (owner->shouldSkipHideForExternalMonitor()) {
        kMenuBarHideAllOtherWorkflowLog.info(
            "Hide-all-other enforcement skipped by external monitor policy (%{public}s)", reason);
        co_return true;
    }
    (void)AccessibilityService::shared();
    if (!platform::ax::isProcessTrusted()) {
        kMenuBarHideAllOtherWorkflowLog.debug(
            "Hide-all-other enforcement skipped (no Accessibility permission)");
        co_return false;
    }
    Measurements measurements;
    const auto& ids = owner->settings.peek().hideAllOtherVisibleItemIds;
    // Copied into a set before any wait, so later changes to the settings do not alter the list
    // during this run.
    measurements.allowList = std::set<std::string>(ids.begin(), ids.end());
    MenuBarGeometryResolver& geometry = owner->geometryResolver();
    // The right edge is preferred and the origin is used only when it is absent. With neither, no
    // icon can be given a zone, so the run ends with false.
    std::optional<double> separator = geometry.getSeparatorRightEdgeX(true);
    if (!separator)
        separator = geometry.getSeparatorOriginX(true);
    if (!separator) {
        kMenuBarHideAllOtherWorkflowLog.error(
            "Hide-all-other enforcement (%{public}s): separator position unavailable", reason);
        co_return false;
    }
    measurements.separatorX = *separator;
    // This may be empty; `zone` then never answers Always Hidden and everything left of the
    // separator is Hidden.
    measurements.alwaysHiddenBoundaryX = geometry.liveAlwaysHiddenSeparatorBoundaryX(false);
    if (physicalMovesPermitted &&
        MenuBarMoveShieldGate::needsAuthentication(
            *owner, owner->hidingService->state.get() == HidingState::hidden)) {
        // Showing every section reveals what the settings guard. The replay after a wake has
        // nobody to ask: it only looks. Anyone else is asked once for the whole enforcement (its
        // moves then start from shown icons and ask nothing more); a refusal reveals nothing.
        if (MenuBarMoveShieldGate::nobodyToAnswer(*origin)) {
            kMenuBarHideAllOtherWorkflowLog.info(
                "Hide-all-other physical enforcement kept to an audit (%{public}s): the hidden "
                "icons need authentication to be shown (origin=%{public}s)",
                reason, rawValue(*origin));
            // Clearing the permission sends the run into the audit branch below instead of ending
            // it.
            physicalMovesPermitted = false;
        } else {
            bool granted = co_await MenuBarMoveShieldGate::authenticate(*owner);
            if (!granted) {
                kMenuBarHideAllOtherWorkflowLog.info(
                    "Hide-all-other physical enforcement not made (%{public}s): authentication "
                    "failed or was cancelled",
                    reason);
                co_return false;
            }
        }
    }
    // The audit and the physical enforcement hold the manager only for each of their steps:
    // an ended process ends them.
    std::weak_ptr<MenuBarManager> weak = owner;
    owner.reset();
    // Releasing `owner` may have destroyed the manager and this object with it, so this test must
    // precede any further member call.
    if (weak.expired())
        co_return false;
    if (!physicalMovesPermitted) {
        bool held =
            co_await auditHideAllOtherRule(std::move(measurements), launchedBundleID, reason);
        co_return held;
    }
    bool held =
        co_await enforcePhysically(std::move(measurements), reason, launchedBundleID, *origin);
    co_return held;
}

// ---- The audit ----------------------------------------------------------------------------------

platform::Async<bool> MenuBarHideAllOtherWorkflow::auditHideAllOtherRule(
    Measurements measurements, std::optional<std::string> launchedBundleID, std::string reason) {
    // Nothing of the manager is used past the first scan; an ended process ends the audit.
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    std::vector<MenuBarItemPosition> items =
        co_await AccessibilityService::shared()->refreshMenuBarItems();
    if (weak.expired())
        co_return false;
    // Two views are compared: the scan gives positions to measure against the separators, and the
    // classification gives the sections as the search service sees them.
    std::shared_ptr<SearchService> search = SearchService::shared();
    SearchClassifiedApps classified = co_await search->refreshClassifiedAppsFromKnownOwners();
    if (weak.expired())
        co_return false;
    const std::set<std::string>& allowList = measurements.allowList;
    // With an empty list no icon can be allow-listed, so this check has nothing to find. It covers
    // all applications, even when `launchedBundleID` is given.
    if (!allowList.empty()) {
        std::set<std::string> visibleKeys;
        for (const RunningApp& app : classified.visible) {
            for (const std::string& key : {app.uniqueId(), app.bundleId})
                if (!key.empty())
                    visibleKeys.insert(key);
        }
        std::set<std::string> outside;
        for (const auto* list : {&classified.hidden, &classified.alwaysHidden}) {
            for (const RunningApp& app : *list) {
                // An identity classified both as visible and as hidden counts as visible and is
                // not reported.
                if (isAllowListed(app, allowList) && !visibleKeys.contains(app.uniqueId()))
                    outside.insert(app.uniqueId());
            }
        }
        if (!outside.empty()) {
            std::string joined;
            for (const std::string& id : outside)
                joined += (joined.empty() ? "" : ",") + id;
            // Which applications the person keeps visible is theirs: the identities stay private.
            kMenuBarHideAllOtherWorkflowLog.error(
                "Hide-all-other audit found %{public}ld allow-listed visible item(s) outside "
                "Visible without moving the cursor (%{public}s): %{private}s",
                static_cast<long>(outside.size()), reason, joined);
            co_return false;
        }
    }
    long misplaced = 0;
    for (const MenuBarItemPosition& item : items) {
        // From here on a given launched application narrows the audit to its own icons.
        if (launchedBundleID && item.app.bundleId != *launchedBundleID)
            continue;
        if (isExemptFromHideAllOther(item.app.bundleId, item.app.menuExtraIdentifier,
                                     item.app.name))
            continue;
        const bool allowed = isAllowListed(item.app, allowList);
        const bool visible = zone(item, measurements.separatorX,
                                  measurements.alwaysHiddenBoundaryX) == HideAllOtherZone::visible;
        // Both directions count. With the separator at 500, an unlisted icon centred at 610 is
        // misplaced, and so is a listed one centred at 410. Hidden and Always Hidden are treated
        // alike, as not visible.
        if (allowed != visible)
            ++misplaced;
    }
    if (misplaced > 0) {
        kMenuBarHideAllOtherWorkflowLog.error(
            "Hide-all-other audit found %{public}ld item(s) outside the allow-list intent "
            "without moving the cursor (%{public}s)",
            misplaced, reason);
        co_return false;
    }
    kMenuBarHideAllOtherWorkflowLog.info(
        "Hide-all-other enforcement audited without physical moves (%{public}s); explicit user or "
        "automation move required for cursor-moving repair",
        reason);
    // Also reached when no icon was left to judge, for example when the launched application has
    // none in the menu bar.
    co_return true;
}

}  // namespace tovelin
