#pragma once
// The set-up of the program's own status items, run once by the deferred start-up: it takes the
// items the status bar controller creates, points the main icon's clicks at the action workflow,
// gives it the hover tracking area, builds the status menu, hands the separators to the hiding
// service, watches the items' visibility, re-wires the items the controller recreates, and runs the
// first hide 0.5 s later: after the separator's geometry has warmed up it stores the screen width,
// takes a health snapshot and either recovers broken items (revealing the icons), skips the hide
// for a logged reason, or hides. Every path ends by scheduling a start-up position validation.
//
// An own item's visibility loss is reported a loop turn after it happened; a report about an item
// that was removed or replaced meanwhile (the desktop ends an item's observations silently when it
// is removed, and our own recovery replaces the items) starts no recovery.
//
// It also starts the position follower (StatusItemPositionFollower.h): the own items' stored
// positions follow their slots when a person drops another application's icon next to them.
//
// A move an earlier process was killed in the middle of left its record (MenuBarMoveRecord.h):
// the set-up reads it with the items, before any move can start and write its own, and the first
// hide takes the icon back before the order repair and the hide judge the layout. Where the
// layout needs a recovery first, the record is dropped with a log line: a drag made against
// geometry that is being rebuilt could move icons nobody asked to move.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. The operations the manager calls are virtual so that tests can stand in for the workflow.
// Main thread.
#include <optional>
#include <string>

#include "menubar/move/MenuBarMoveRecord.h"
#include "menubar/statusitems/StatusItemPositionFollower.h"
#include "platform/appkit/StatusItem.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarStatusItemSetupWorkflow {
  public:
    /// Which own item an observation or a log line concerns.
    enum class ObservedStatusItem { mainIcon, separator, alwaysHiddenSeparator };

    explicit MenuBarStatusItemSetupWorkflow(MenuBarManager& manager)
        : manager(manager), positionFollower(manager) {}
    virtual ~MenuBarStatusItemSetupWorkflow() = default;

    /// Creates and wires everything, then schedules the first hide.
    virtual void setupStatusItems();
    /// Replaces the visibility observations of the main icon, the separator and the
    /// always-hidden separator.
    virtual void observeStatusItemVisibility();
    /// The main icon is always kept visible: a stored `hideMainIcon` is turned off and saved; the
    /// own items are made visible and the main icon re-targeted.
    virtual void applyMainIconVisibility();
    /// Re-attaches the items the controller recreated.
    virtual void rewireRecreatedStatusItems(
        const std::shared_ptr<platform::appkit::StatusItem>& main,
        const std::shared_ptr<platform::appkit::StatusItem>& separator);
    /// The first hide, 0.5 s after the set-up.
    platform::Async<void> performInitialHide();

    MenuBarManager& manager;
    std::optional<platform::appkit::KeyValueObservation> mainStatusItemVisibilityObservation;
    std::optional<platform::appkit::KeyValueObservation> separatorItemVisibilityObservation;
    std::optional<platform::appkit::KeyValueObservation> alwaysHiddenSeparatorVisibilityObservation;
    /// Keeps the own items' stored positions on their slots when other icons are dropped next
    /// to them; started by the set-up.
    StatusItemPositionFollower positionFollower;
    /// The record of a move cut short that the set-up found, until the first hide takes it back
    /// (or, when the status items needed recovery first, the first validation that finds them
    /// sound).
    std::optional<MenuBarMoveRecord::Record> cutShortMove;
    /// The same record while its take-back waits for the moves under way to end: a move of its
    /// icon that starts meanwhile drops it (that move says where the icon goes now).
    std::optional<MenuBarMoveRecord::Record> cutShortMoveAwaitingItsTurn;
    /// The record of a failed move whose icon's owner stopped answering as its way back looked
    /// for it, while the program waits for the icon to answer again; a move of its icon drops it.
    std::optional<MenuBarMoveRecord::Record> moveAwaitingItsIcon;
    /// Takes back the move cut short the set-up found, if it is still to be taken back.
    platform::Async<void> takeBackCutShortMove();

  private:
    void configureMainButton(const std::shared_ptr<platform::appkit::StatusItem>& item);
    void installMainIconHoverTrackingArea(
        const std::shared_ptr<platform::appkit::StatusItem>& item);
    void scheduleInitialHide();
    /// Every status-menu item with an action gets the action workflow as its target.
    void retargetStatusMenuItems();
};

}  // namespace tovelin
