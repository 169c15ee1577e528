#pragma once
// The rules of putting the hidden state and the user's visibility intent back after macOS
// disturbed the menu bar (wake, a display or Space change, a recreation of the own items): which
// reasons are wake replays, when a screen change shortly after a wake is replayed as one, when the
// hidden state may be re-applied from a snapshot, whether a replay may move icons physically or
// only audit them, and what happens to auto-rehide after a recovery replay. Pure: the manager's
// replay operations read the state and act on these answers.
#include <optional>
#include <string>
#include <string_view>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "menubar/statusitems/HidingState.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

/// The reason begins with "healthy-validation-wake-resume" or "status-item-recreate-wake-resume".
bool isWakeReplayReason(std::string_view reason);

/// A healthy validation after a screen change while the wake window is open is replayed as a wake:
/// "healthy-validation-wake-resume-" in front; every other reason unchanged.
std::string wakeAwareValidationReason(const std::string& reason, bool wakePending);

/// The hide-all-other rule is on and its visible allow-list is not empty.
bool hasHideAllOtherAllowList(const TovelinSettings& settings);

/// The trustworthy form of the hidden state: ready, attached, visible (or undetermined) items on
/// a screen, hidden, main icon live, separator cached, both edges known, confidence cached.
bool hasLiveStatusItemAnchors(const StatusItemHealthSnapshot& snapshot);

/// No move runs, the icons are hidden and may be, the items are ready and attached, and either
/// both anchors are live or (without an active allow-list) the hidden form: separator cached, main
/// icon live, confidence cached or shielded.
bool canReapplyHiddenState(HidingState hidingState, bool skipForExternalMonitor,
                           const StatusItemHealthSnapshot& snapshot, bool allowListActive);

/// Auto-rehide went from off to on while the icons are shown, the reveal is not pinned, the
/// external-monitor policy does not apply and the status menu is closed.
bool shouldStartRehideAfterAutoRehideEnabled(bool previousAutoRehide, bool newAutoRehide,
                                             HidingState hidingState, bool isRevealPinned,
                                             bool skipForExternalMonitor, bool isMenuOpen);

/// Whether a visibility replay enforces the hide-all-other rule by moving icons or only audits it.
struct VisibilityReplayMode {
    bool allowPhysicalMoves = false;
    std::optional<MenuBarPhysicalMoveOrigin> origin;
    /// The automatic-move budget is armed (6 moves for 30 s) for the physical replay.
    bool armsMoveBudget = false;
    /// An audit-only wake replay: its reason becomes the deferred wake restore reason (logged).
    bool defersWakeRestore = false;
};
/// Physical with origin `systemWakeRecovery` for a wake replay with trustworthy anchors (or live
/// confidence) while the wake window is open and the allow-list active, and for a start-up
/// follow-up with live confidence; never for a reason beginning "wake-resume". Otherwise an audit.
VisibilityReplayMode visibilityReplayMode(std::string_view reason,
                                          StatusItemGeometryConfidence confidence, bool liveAnchors,
                                          bool wakeWindowOpen, bool allowListActive);

/// What a recovery replay does to auto-rehide.
enum class RecoveryRehide {
    /// A wake while the allow-list replay is pending: the replay runs first, no rehide yet.
    awaitAllowListReplay,
    /// Re-armed after 0.5 s.
    rearm,
    nothing,
};
RecoveryRehide recoveryReplayRehide(std::string_view reason, bool allowListActive,
                                    bool wakeWindowOpen, bool autoRehide, HidingState hidingState,
                                    bool isRevealPinned, bool skipForExternalMonitor);

}  // namespace tovelin
