// The manager's share of putting the hidden state back after a disturbance: whether to re-apply
// it now, defer it or leave it to auto-rehide; whether a replay may move icons or only audit
// them; and the 45-second wake window of the hide-all-other allow-list replay.
#include "app/MenuBarManager.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/VisibilityReplayRules.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarManager"};

bool isWakeReplayReason(const std::string& reason) {
    return reason.starts_with("healthy-validation-wake-resume") ||
           reason.starts_with("status-item-recreate-wake-resume");
}

bool allowListActive(const TovelinSettings& settings) {
    return settings.hideAllOtherMenuBarItems && !settings.hideAllOtherVisibleItemIds.empty();
}

platform::Date now() {
    return platform::mainLoop().wallNow();
}

}  // namespace

bool canReapplyHiddenState(HidingState hidingState, bool skipForExternalMonitor,
                           const StatusItemHealthSnapshot& s, bool allowListActive) {
    if (s.moveInProgress || hidingState != HidingState::hidden || skipForExternalMonitor ||
        s.structure != StatusItemStructure::ready || !s.windowsValid)
        return false;
    if (s.separatorAnchorSource == MenuBarAnchorSource::live &&
        s.mainAnchorSource == MenuBarAnchorSource::live)
        return true;
    return !allowListActive && s.hidingPhase == StatusItemHidingPhase::hidden &&
           s.separatorAnchorSource == MenuBarAnchorSource::cached &&
           s.mainAnchorSource == MenuBarAnchorSource::live &&
           (s.geometryConfidence == StatusItemGeometryConfidence::cached ||
            s.geometryConfidence == StatusItemGeometryConfidence::shielded);
}

bool shouldStartRehideAfterAutoRehideEnabled(bool previousAutoRehide, bool newAutoRehide,
                                             HidingState hidingState, bool isRevealPinned,
                                             bool skipForExternalMonitor, bool isMenuOpen) {
    return !previousAutoRehide && newAutoRehide && hidingState == HidingState::expanded &&
           !isRevealPinned && !skipForExternalMonitor && !isMenuOpen;
}

bool MenuBarManager::isHideAllOtherAllowListActive() {
    return statusItemRecoveryWorkflow().pendingDeferredWakeRestoreReason.has_value() &&
           allowListActive(settings.peek());
}

void MenuBarManager::rearmAutoRehideAfterRecoveryReplay(const std::string& reason) {
    if ((reason == "wakeResume" || reason == "wake-resume") && allowListActive(settings.peek()) &&
        statusItemRecoveryWorkflow().isWakeVisibleAllowListReplayPending(now())) {
        kLog.info(
            "Deferring post-wake auto-rehide until Hide All Other visible allow-list replay "
            "completes (%{public}s)",
            reason);
        scheduleVisibilityIntentReplay("healthy-validation-wake-resume");
        return;
    }
    if (settings.peek().autoRehide && hidingService->state.get() == HidingState::expanded &&
        !isRevealPinned.get() && !shouldSkipHideForExternalMonitor()) {
        kLog.info("Auto-rehide rearmed after recovery replay (%{public}s)", reason);
        hidingService->scheduleRehide(0.5);
    }
}

void MenuBarManager::reapplyHiddenState() {
    hidingService->applyStateToDelimiters();
    attachAlwaysHiddenSeparator();
}

void MenuBarManager::restoreHiddenStateAfterRecoveryWarmup(
    const StatusItemHealthSnapshot& snapshot) {
    HidingState state = hidingService->state.get();
    bool skip = shouldSkipHideForExternalMonitor();
    if (state != HidingState::hidden || skip) {
        pendingRecoveryHideRestore = false;
        kLog.info("Skipping post-recovery hidden state restore because hide is no longer allowed");
        return;
    }
    bool active = allowListActive(settings.peek());
    if (active && statusItemRecoveryWorkflow().isWakeVisibleAllowListReplayPending(now())) {
        pendingRecoveryHideRestore = true;
        kLog.info(
            "Deferring post-recovery hidden state warmup until wake visible allow-list "
            "replay completes");
        return;
    }
    if (canReapplyHiddenState(state, skip, snapshot, active)) {
        pendingRecoveryHideRestore = false;
        reapplyHiddenState();
        kLog.info("Restored hidden state after post-recovery geometry warmup");
        return;
    }
    pendingRecoveryHideRestore = true;
    kLog.error(
        "Deferring hidden state restore until status-item anchors are live "
        "(structure=%{public}s, main=%{public}s, separator=%{public}s)",
        rawValue(snapshot.structure), rawValue(snapshot.mainAnchorSource),
        rawValue(snapshot.separatorAnchorSource));
}

void MenuBarManager::reapplyHiddenStateAfterHealthyValidation(const std::string& reason) {
    HidingState state = hidingService->state.get();
    bool skip = shouldSkipHideForExternalMonitor();
    if (state != HidingState::hidden || skip) {
        pendingRecoveryHideRestore = false;
        return;
    }
    bool active = allowListActive(settings.peek());
    if (active && isWakeReplayReason(reason) &&
        statusItemRecoveryWorkflow().isWakeVisibleAllowListReplayPending(now())) {
        pendingRecoveryHideRestore = true;
        kLog.info(
            "Deferring hidden state after wake until Hide All Other visible allow-list "
            "replay completes (%{public}s)",
            reason);
        return;
    }
    StatusItemHealthSnapshot snapshot = statusItemRecoveryWorkflow().statusItemHealthSnapshot();
    if (canReapplyHiddenState(state, skip, snapshot, active)) {
        pendingRecoveryHideRestore = false;
        reapplyHiddenState();
        kLog.info("Reapplied hidden state after healthy validation (%{public}s)", reason);
        return;
    }
    pendingRecoveryHideRestore = true;
    kLog.error(
        "Deferring hidden state after healthy validation until status-item anchors are "
        "live (%{public}s, structure=%{public}s, main=%{public}s, separator=%{public}s)",
        reason, rawValue(snapshot.structure), rawValue(snapshot.mainAnchorSource),
        rawValue(snapshot.separatorAnchorSource));
}

std::pair<bool, std::optional<MenuBarPhysicalMoveOrigin>>
MenuBarManager::shouldDowngradeVisibilityReplayToAudit(const std::string& reason) {
    StatusItemHealthSnapshot snapshot = statusItemRecoveryWorkflow().statusItemHealthSnapshot();
    bool confidenceLive = snapshot.geometryConfidence == StatusItemGeometryConfidence::live;
    bool active = allowListActive(settings.peek());
    bool windowOpen = statusItemRecoveryWorkflow().isWakeVisibleAllowListReplayPending(now());
    bool wakeReplay = isWakeReplayReason(reason);
    if (!reason.starts_with("wake-resume")) {
        bool wakeRepair = (hasLiveStatusItemAnchors(snapshot) || confidenceLive) && windowOpen &&
                          active && wakeReplay;
        bool startupRepair =
            confidenceLive && reason.starts_with("healthy-validation-startup-follow-up");
        if (wakeRepair || startupRepair) {
            AccessibilityService::shared()->automaticMoveGate.arm(6, now(), 30);
            return {true, MenuBarPhysicalMoveOrigin::systemWakeRecovery};
        }
    }
    if (wakeReplay) {
        statusItemRecoveryWorkflow().pendingDeferredWakeRestoreReason = reason;
        kLog.error(
            "Visibility replay downgraded to audit-only (%{public}s): geometry confidence is "
            "%{public}s",
            reason, rawValue(snapshot.geometryConfidence));
    }
    return {false, std::nullopt};
}

void MenuBarManager::restoreHiddenStateAfterFailedIntentReplay(const std::string& reason) {
    if (!pendingRecoveryHideRestore) {
        clearExpiredWakeVisibleAllowListReplay();
        return;
    }
    pendingRecoveryHideRestore = false;
    if (hidingService->state.get() != HidingState::hidden || shouldSkipHideForExternalMonitor()) {
        kLog.info(
            "Skipping hidden-state replay failure fallback because hide is no longer allowed");
    } else {
        reapplyHiddenState();
        kLog.error("Restored hidden state after visibility intent replay failed (%{public}s)",
                   reason);
    }
    clearExpiredWakeVisibleAllowListReplay();
}

void MenuBarManager::markHideAllOtherAllowListReplayPending(const std::string& reason,
                                                            bool onlyWhileHidden) {
    if (!allowListActive(settings.peek()))
        return;
    if (onlyWhileHidden && hidingService->state.get() != HidingState::hidden)
        return;
    statusItemRecoveryWorkflow().markWakeVisibleAllowListReplayPending(reason, now(), true);
}

void MenuBarManager::clearExpiredWakeVisibleAllowListReplay() {
    auto& until = statusItemRecoveryWorkflow().pendingWakeVisibleAllowListReplayUntil;
    if (until && now() > *until)
        until.reset();
}

std::string MenuBarManager::wakeAwareValidationReason(const std::string& reason, bool wakePending) {
    if (wakePending && reason.starts_with("healthy-validation-screen-parameters-changed") &&
        !isWakeReplayReason(reason))
        return "healthy-validation-wake-resume-" + reason;
    return reason;
}

bool MenuBarManager::hasLiveStatusItemAnchors(const StatusItemHealthSnapshot& s) {
    auto visibleOrUnknown = [](const std::optional<bool>& visible) { return !visible || *visible; };
    return s.structure == StatusItemStructure::ready && s.windowsValid &&
           s.hidingPhase == StatusItemHidingPhase::hidden &&
           s.mainAnchorSource == MenuBarAnchorSource::live &&
           s.separatorAnchorSource == MenuBarAnchorSource::cached &&
           visibleOrUnknown(s.mainItemVisible) && visibleOrUnknown(s.separatorVisible) &&
           s.hasScreens && s.separatorOriginX && s.mainLeftEdgeX &&
           s.geometryConfidence == StatusItemGeometryConfidence::cached;
}

}  // namespace tovelin
