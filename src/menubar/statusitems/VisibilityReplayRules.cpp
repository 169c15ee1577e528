/*
 * Decides, from a reason string and a reading of the menu bar's state, what a replay of the hidden
 * state may do. Reasons are matched by prefix, so the strings built here and the prefixes tested
 * here have to stay in step. The answers feed one another: a reason rewritten as a wake is then
 * recognised as a wake replay, which in turn opens physical moves or marks the restore as
 * deferred. The functions share no state and change nothing, so a caller must pass values that
 * belong to the same moment.
 */
#include "menubar/statusitems/VisibilityReplayRules.h"

namespace tovelin {

bool isWakeReplayReason(std::string_view reason) {
    return reason.starts_with("healthy-validation-wake-resume") ||
           reason.starts_with("status-item-recreate-wake-resume");
}

// With a wake pending, "healthy-validation-screen-parameters-changed" becomes
// "healthy-validation-wake-resume-healthy-validation-screen-parameters-changed". The new front is
// what isWakeReplayReason looks for, and the old reason stays readable behind it. A second pass
// changes nothing, because the result no longer begins with the screen-change prefix.
std::string wakeAwareValidationReason(const std::string& reason, bool wakePending) {
    if (wakePending && reason.starts_with("healthy-validation-screen-parameters-changed") &&
        !isWakeReplayReason(reason))
        return "healthy-validation-wake-resume-" + reason;
    return reason;
}

bool hasHideAllOtherAllowList(const TovelinSettings& settings) {
    return settings.hideAllOtherMenuBarItems && !settings.hideAllOtherVisibleItemIds.empty();
}

// A conjunction, so one unmet condition rejects the snapshot. Despite the name the separator must
// be cached, not live: a snapshot with both anchors live returns false here and is accepted by
// canReapplyHiddenState instead.
bool hasLiveStatusItemAnchors(const StatusItemHealthSnapshot& s) {
    // An undetermined visibility counts as visible; only a known false fails.
    auto visibleOrUnknown = [](const std::optional<bool>& visible) { return !visible || *visible; };
    return s.structure == StatusItemStructure::ready && s.windowsValid &&
           s.hidingPhase == StatusItemHidingPhase::hidden &&
           s.mainAnchorSource == MenuBarAnchorSource::live &&
           s.separatorAnchorSource == MenuBarAnchorSource::cached &&
           visibleOrUnknown(s.mainItemVisible) && visibleOrUnknown(s.separatorVisible) &&
           s.hasScreens && s.separatorOriginX && s.mainLeftEdgeX &&
           s.geometryConfidence == StatusItemGeometryConfidence::cached;
}

bool canReapplyHiddenState(HidingState hidingState, bool skipForExternalMonitor,
                           const StatusItemHealthSnapshot& s, bool allowListActive) {
    // These vetoes come first because they hold for both routes below, including the one with two
    // live anchors.
    if (s.moveInProgress || hidingState != HidingState::hidden || skipForExternalMonitor ||
        s.structure != StatusItemStructure::ready || !s.windowsValid)
        return false;
    // Two live anchors suffice whatever the confidence, the snapshot's hiding phase or the
    // allow-list.
    if (s.separatorAnchorSource == MenuBarAnchorSource::live &&
        s.mainAnchorSource == MenuBarAnchorSource::live)
        return true;
    // With a cached separator the snapshot's own phase must also say hidden, and an active
    // allow-list closes this route altogether.
    return !allowListActive && s.hidingPhase == StatusItemHidingPhase::hidden &&
           s.separatorAnchorSource == MenuBarAnchorSource::cached &&
           s.mainAnchorSource == MenuBarAnchorSource::live &&
           (s.geometryConfidence == StatusItemGeometryConfidence::cached ||
            s.geometryConfidence == StatusItemGeometryConfidence::shielded);
}

// Reacts to the change, not the value: true to true starts nothing, false to true does if the
// other conditions hold.
bool shouldStartRehideAfterAutoRehideEnabled(bool previousAutoRehide, bool newAutoRehide,
                                             HidingState hidingState, bool isRevealPinned,
                                             bool skipForExternalMonitor, bool isMenuOpen) {
    return !previousAutoRehide && newAutoRehide && hidingState == HidingState::expanded &&
           !isRevealPinned && !skipForExternalMonitor && !isMenuOpen;
}

VisibilityReplayMode visibilityReplayMode(std::string_view reason,
                                          StatusItemGeometryConfidence confidence, bool liveAnchors,
                                          bool wakeWindowOpen, bool allowListActive) {
    bool confidenceLive = confidence == StatusItemGeometryConfidence::live;
    bool wakeReplay = isWakeReplayReason(reason);
    if (!reason.starts_with("wake-resume")) {
        // hasLiveStatusItemAnchors demands cached confidence, so confidenceLive lets in the live
        // readings that it turns down.
        bool wakeRepair =
            (liveAnchors || confidenceLive) && wakeWindowOpen && allowListActive && wakeReplay;
        // A start-up repair needs neither the wake window nor an allow-list, but cached anchors do
        // not suffice for it.
        bool startupRepair =
            confidenceLive && reason.starts_with("healthy-validation-startup-follow-up");
        if (wakeRepair || startupRepair)
            return {true, MenuBarPhysicalMoveOrigin::systemWakeRecovery, true, false};
    }
    // A wake replay that missed a condition ends here: "healthy-validation-wake-resume" with the
    // window closed gives {false, nullopt, false, true}.
    return {false, std::nullopt, false, wakeReplay};
}

RecoveryRehide recoveryReplayRehide(std::string_view reason, bool allowListActive,
                                    bool wakeWindowOpen, bool autoRehide, HidingState hidingState,
                                    bool isRevealPinned, bool skipForExternalMonitor) {
    // Whole strings are compared here, not prefixes. This test must precede the rearm test, or a
    // wake with expanded icons would rearm the rehide before the allow-list replay has run.
    if ((reason == "wakeResume" || reason == "wake-resume") && allowListActive && wakeWindowOpen)
        return RecoveryRehide::awaitAllowListReplay;
    if (autoRehide && hidingState == HidingState::expanded && !isRevealPinned &&
        !skipForExternalMonitor)
        return RecoveryRehide::rearm;
    return RecoveryRehide::nothing;
}

}  // namespace tovelin
