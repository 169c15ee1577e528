#pragma once
// The pure rules of putting the hidden state back after a disturbance of the menu bar: whether the
// hidden state may be re-applied from a health snapshot, and whether switching auto-rehide on from
// the settings starts the hide timer at once.
#include "menubar/statusitems/HidingState.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"

namespace tovelin {

/// No move runs, the icons are hidden and may be, the items are ready and attached, and either
/// both anchors are live or (without an active hide-all-other allow-list) the trustworthy hidden
/// form: separator cached, main icon live, confidence cached or shielded.
bool canReapplyHiddenState(HidingState hidingState, bool skipForExternalMonitor,
                           const StatusItemHealthSnapshot& snapshot, bool allowListActive);

/// Auto-rehide went from off to on while the icons are shown, the reveal is not pinned, the
/// external-monitor policy does not apply and the status menu is closed.
bool shouldStartRehideAfterAutoRehideEnabled(bool previousAutoRehide, bool newAutoRehide,
                                             HidingState hidingState, bool isRevealPinned,
                                             bool skipForExternalMonitor, bool isMenuOpen);

}  // namespace tovelin
