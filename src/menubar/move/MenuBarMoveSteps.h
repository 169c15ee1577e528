#pragma once
// The steps every move of another application's icon shares, whichever workflow makes it (the
// standard move between Visible and Hidden, the moves across the always-hidden separator):
// proving the icon's identity before any drag, the desktop's word on the move once its drags have
// settled, with the way back for a move that failed, and the separator geometry measured while
// every section is shown.
//
// The word is the desktop's, never the drags' alone: a move is done when the icon stands in the
// section asked and no other icon stands in another section than before the first drag (an icon
// the drags carried is taken back first). A move whose drags said otherwise ends as the desktop
// shows it; one that failed takes the icon back where it stood and leaves a reason a person can
// read, naming the icons, in the failure store. A move that is done has its drop followed by our
// own items' stored positions before it answers, so that what it answered survives an end of the
// program at any moment after.
//
// Main thread, inside the one move task while every section the move showed is still shown; the
// drags run in the drag service, which the task awaits.
#include <optional>
#include <string>

#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/move/MenuBarHousingRoad.h"
#include "menubar/move/MenuBarMoveRecord.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

namespace MenuBarMoveSteps {

using Zone = MenuBarFailedMoveRestore::Zone;
using Icon = MenuBarFailedMoveRestore::Icon;

/// Whether the icon may be moved (its identity proven) and whether it is exact; `refusal` is the
/// move's own log line (in its own category) for an identity it may not move, with one
/// %{private}s for the bundle.
AccessibilityService::MoveResolutionSafety proveIdentity(const Icon& icon,
                                                         std::optional<double> preferredCenterX,
                                                         const platform::Logger& log,
                                                         const char* refusal);

/// What the move saw before its first drag, and the road it took past the camera housing.
struct Before {
    Icon icon;
    /// The icon's section, when it could be read.
    std::optional<Zone> zone;
    /// Every other icon's section.
    MenuBarFailedMoveRestore::Sections sections;
    MenuBarHousingRoad::Road road;
    /// The drag of the road, for its way back.
    MenuBarHousingRoad::IconMove hop;
    /// The record written for the move, when one was.
    std::optional<MenuBarMoveRecord::Record> record;
    /// The disk refused that record: a stop between two of the move's drags would leave the icon
    /// where the first put it, with nothing for the next start to take back.
    bool recordRefused = false;
};

/// Reads what the move to `target` must leave as it was: the icon's section and every other
/// icon's; and writes the record of the move under way (MenuBarMoveRecord), which `settle`
/// removes (none for an icon that already stands in `target`, which no drag needs to take there).
platform::Async<Before> readBefore(MenuBarManager& manager, Icon icon, Zone target);

/// The desktop's word on a move to `target` whose drags answered `dragged`; the way back when it
/// failed. A cancelled move drags no more towards `target`, but what its drags did is judged all
/// the same, and taken back where it failed: its icon ends in the section asked or in the one it
/// stood in.
platform::Async<bool> settle(MenuBarManager& manager, const Before& before, Zone target, bool exact,
                             bool dragged);

/// At a start after a move a kill cut short, and after a reorder reported failed: takes `icon`
/// back into `from` from wherever it stands now, as a failed move's way back does: past the camera
/// housing first where it must (out from under it; through the Hidden lane on its way to Visible),
/// then one drag, which lets go at `dropX` when given, with the front application's menus off the
/// bar while they cover the icon. True when the icon stands in `from` at the end.
platform::Async<bool> takeBackCutShort(MenuBarManager& manager, Icon icon, Zone from,
                                       std::optional<double> dropX, bool exact);

/// After a move that failed before its drags (or was refused its reveal): says so, naming the
/// icon, unless one of its steps already said why.
void explainFailure(const Icon& icon, Zone target);

/// Measured while every section is shown, so that the geometry cache keeps the separators'
/// places once the separator is back at its hiding length. Without an always-hidden section
/// there is no always-hidden separator to measure, and no time is spent waiting for one.
platform::Async<void> snapshotGeometry(MenuBarManager& manager);

/// Waits `seconds` between a move's steps. A cancelled wait ends early and the move goes on: no
/// wait is a cancellation point of its own.
platform::Async<void> pause(double seconds);

/// "Visible", "Hidden", "Always Hidden".
const char* sectionName(Zone zone);

}  // namespace MenuBarMoveSteps

}  // namespace tovelin
