// The manager's share of putting the hidden state back after a disturbance: whether to re-apply
// it now, defer it or leave it to auto-rehide; whether a replay may move icons or only audit
// them; and the 45-second wake window of the hide-all-other allow-list replay.
#include "app/MenuBarManager.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "menubar/statusitems/VisibilityReplayRules.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarManagerVisibilityReplayLog{"com.tovelin.app", "MenuBarManager"};

bool allowListActive(const TovelinSettings& settings) {
    return hasHideAllOtherAllowList(settings);
}

}  // namespace

// Needs both a deferred wake restore reason and an allow-list in the settings. The settings alone
// do not make this true, so the methods below that care for the list itself call allowListActive
// directly.
bool MenuBarManager::isHideAllOtherAllowListActive() {
    return statusItemRecoveryWorkflow().pendingDeferredWakeRestoreReason.has_value() &&
           allowListActive(settings.peek());
}

// The choice is made by recoveryReplayRehide from the settings, the hiding state, the pin and the
// external-monitor rule; this method only carries it out. Asking for the wake window here also
// drops it once it has expired, so a stale window cannot hold the rehide back.
void MenuBarManager::rearmAutoRehideAfterRecoveryReplay(const std::string& reason) {
    switch (recoveryReplayRehide(reason, allowListActive(settings.peek()),
                                 statusItemRecoveryWorkflow().isWakeVisibleAllowListReplayPending(
                                     platform::mainLoop().wallNow()),
                                 settings.peek().autoRehide, hidingService->state.get(),
                                 isRevealPinned.get(), shouldSkipHideForExternalMonitor())) {
        case RecoveryRehide::awaitAllowListReplay:
            kMenuBarManagerVisibilityReplayLog.info(
                "Deferring post-wake auto-rehide until Hide All Other visible allow-list replay "
                "completes (%{public}s)",
                reason);
            // The rehide is not armed on this path. Another intent replay is scheduled instead, so
            // that the allow-listed icons are handled before anything hides again.
            scheduleVisibilityIntentReplay("healthy-validation-wake-resume");
            return;
        case RecoveryRehide::rearm:
            kMenuBarManagerVisibilityReplayLog.info(
                "Auto-rehide rearmed after recovery replay (%{public}s)", reason);
            hidingService->scheduleRehide(0.5);
            return;
        case RecoveryRehide::nothing:
            return;
    }
}

// The shared last step of the three restore paths below. It checks nothing itself: callers must
// first have established that the state is hidden and that the external-monitor rule permits
// hiding.
void MenuBarManager::reapplyHiddenState() {
    hidingService->applyStateToDelimiters();
    attachAlwaysHiddenSeparator();
}

// Ends in one of three ways: hiding is no longer wanted and the pending flag is dropped, the
// restore is carried out and the flag is dropped, or it has to wait and the flag is set. The flag
// is what restoreHiddenStateAfterFailedIntentReplay later reads to decide whether a restore is
// still owed.
void MenuBarManager::restoreHiddenStateAfterRecoveryWarmup(
    const StatusItemHealthSnapshot& snapshot) {
    HidingState state = hidingService->state.get();
    bool skip = shouldSkipHideForExternalMonitor();
    if (state != HidingState::hidden || skip) {
        pendingRecoveryHideRestore = false;
        kMenuBarManagerVisibilityReplayLog.info(
            "Skipping post-recovery hidden state restore because hide is no longer allowed");
        return;
    }
    bool active = allowListActive(settings.peek());
    if (active && statusItemRecoveryWorkflow().isWakeVisibleAllowListReplayPending(
                      platform::mainLoop().wallNow())) {
        // Hiding now would come ahead of the allow-list replay, so the restore is recorded as
        // owed. This test stands before the anchor test: even live anchors do not cut the wait
        // short.
        pendingRecoveryHideRestore = true;
        kMenuBarManagerVisibilityReplayLog.info(
            "Deferring post-recovery hidden state warmup until wake visible allow-list "
            "replay completes");
        return;
    }
    if (canReapplyHiddenState(state, skip, snapshot, active)) {
        pendingRecoveryHideRestore = false;
        reapplyHiddenState();
        kMenuBarManagerVisibilityReplayLog.info(
            "Restored hidden state after post-recovery geometry warmup");
        return;
    }
    pendingRecoveryHideRestore = true;
    kMenuBarManagerVisibilityReplayLog.error(
        "Deferring hidden state restore until status-item anchors are live "
        "(structure=%{public}s, main=%{public}s, separator=%{public}s)",
        rawValue(snapshot.structure), rawValue(snapshot.mainAnchorSource),
        rawValue(snapshot.separatorAnchorSource));
}

// Follows the same three outcomes as the warmup path, with two differences: it waits for the
// allow-list replay only when the reason is a wake one, and it takes its own snapshot. With a
// non-wake reason and an open wake window it therefore goes straight on to the anchor test.
void MenuBarManager::reapplyHiddenStateAfterHealthyValidation(const std::string& reason) {
    HidingState state = hidingService->state.get();
    bool skip = shouldSkipHideForExternalMonitor();
    if (state != HidingState::hidden || skip) {
        pendingRecoveryHideRestore = false;
        return;
    }
    bool active = allowListActive(settings.peek());
    if (active && isWakeReplayReason(reason) &&
        statusItemRecoveryWorkflow().isWakeVisibleAllowListReplayPending(
            platform::mainLoop().wallNow())) {
        pendingRecoveryHideRestore = true;
        kMenuBarManagerVisibilityReplayLog.info(
            "Deferring hidden state after wake until Hide All Other visible allow-list "
            "replay completes (%{public}s)",
            reason);
        return;
    }
    // Taken only after the cheap exits above, since a snapshot reads both items' windows and may
    // also advance the manager's bootstrap phase.
    StatusItemHealthSnapshot snapshot = statusItemRecoveryWorkflow().statusItemHealthSnapshot();
    if (canReapplyHiddenState(state, skip, snapshot, active)) {
        pendingRecoveryHideRestore = false;
        reapplyHiddenState();
        kMenuBarManagerVisibilityReplayLog.info(
            "Reapplied hidden state after healthy validation (%{public}s)", reason);
        return;
    }
    pendingRecoveryHideRestore = true;
    kMenuBarManagerVisibilityReplayLog.error(
        "Deferring hidden state after healthy validation until status-item anchors are "
        "live (%{public}s, structure=%{public}s, main=%{public}s, separator=%{public}s)",
        reason, rawValue(snapshot.structure), rawValue(snapshot.mainAnchorSource),
        rawValue(snapshot.separatorAnchorSource));
}

// The first value returned is true when physical moves are allowed, so a replay limited to
// auditing gets false there. The second is the origin to attach to such moves. The call also has
// effects: it may arm the automatic move gate and record a deferred wake restore.
std::pair<bool, std::optional<MenuBarPhysicalMoveOrigin>>
MenuBarManager::shouldDowngradeVisibilityReplayToAudit(const std::string& reason) {
    StatusItemHealthSnapshot snapshot = statusItemRecoveryWorkflow().statusItemHealthSnapshot();
    VisibilityReplayMode mode = visibilityReplayMode(
        reason, snapshot.geometryConfidence, tovelin::hasLiveStatusItemAnchors(snapshot),
        statusItemRecoveryWorkflow().isWakeVisibleAllowListReplayPending(
            platform::mainLoop().wallNow()),
        allowListActive(settings.peek()));
    if (mode.armsMoveBudget)
        AccessibilityService::shared()->automaticMoveGate.arm(6, platform::mainLoop().wallNow(),
                                                              30);
    if (mode.defersWakeRestore) {
        // Recording the reason is also what lets isHideAllOtherAllowListActive report true while
        // the settings hold an allow-list.
        statusItemRecoveryWorkflow().pendingDeferredWakeRestoreReason = reason;
        kMenuBarManagerVisibilityReplayLog.error(
            "Visibility replay downgraded to audit-only (%{public}s): geometry confidence is "
            "%{public}s",
            reason, rawValue(snapshot.geometryConfidence));
    }
    return {mode.allowPhysicalMoves, mode.origin};
}

// The fallback for a restore that was put off in favour of a replay: if the replay fails, the
// icons would otherwise stay out of the state the manager believes in. It hides without asking for
// live anchors, unlike the two methods above.
void MenuBarManager::restoreHiddenStateAfterFailedIntentReplay(const std::string& reason) {
    if (!pendingRecoveryHideRestore) {
        clearExpiredWakeVisibleAllowListReplay();
        return;
    }
    // Cleared before either branch, so one failed replay settles the debt and a second failure
    // does not restore again.
    pendingRecoveryHideRestore = false;
    if (hidingService->state.get() != HidingState::hidden || shouldSkipHideForExternalMonitor()) {
        kMenuBarManagerVisibilityReplayLog.info(
            "Skipping hidden-state replay failure fallback because hide is no longer allowed");
    } else {
        reapplyHiddenState();
        kMenuBarManagerVisibilityReplayLog.error(
            "Restored hidden state after visibility intent replay failed (%{public}s)", reason);
    }
    clearExpiredWakeVisibleAllowListReplay();
}

void MenuBarManager::markHideAllOtherAllowListReplayPending(const std::string& reason,
                                                            bool onlyWhileHidden) {
    // Without an allow-list there is nothing to replay and no window is opened. With
    // onlyWhileHidden, an expanded bar is left alone too, as its icons are already in view.
    if (!allowListActive(settings.peek()))
        return;
    if (onlyWhileHidden && hidingService->state.get() != HidingState::hidden)
        return;
    statusItemRecoveryWorkflow().markWakeVisibleAllowListReplayPending(
        reason, platform::mainLoop().wallNow(), true);
}

// A window whose deadline is exactly now is kept; only a later time clears it, the same comparison
// that isWakeVisibleAllowListReplayPending makes.
void MenuBarManager::clearExpiredWakeVisibleAllowListReplay() {
    auto& until = statusItemRecoveryWorkflow().pendingWakeVisibleAllowListReplayUntil;
    if (until && platform::mainLoop().wallNow() > *until)
        until.reset();
}

std::string MenuBarManager::wakeAwareValidationReason(const std::string& reason, bool wakePending) {
    // The namespace must be spelled out: inside the class the bare name finds this member first,
    // and the call would recurse without end.
    return tovelin::wakeAwareValidationReason(reason, wakePending);
}

bool MenuBarManager::hasLiveStatusItemAnchors(const StatusItemHealthSnapshot& s) {
    return tovelin::hasLiveStatusItemAnchors(s);
}

}  // namespace tovelin
