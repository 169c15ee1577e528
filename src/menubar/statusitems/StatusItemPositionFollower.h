#pragma once
// Keeps the own status items' stored positions on their slots. The status bar orders items by
// the positions it holds for them, and when a person Command-drags an icon it takes every item's
// distance from the right end as its new position. Our items move too when another application's
// icon is dropped next to them (the separator shifts by the icon's width); AppKit stores their new
// distances at the drop, but what the bar does once the drop is made (an icon launched, quit,
// shown or hidden right of ours while the frames settle) moves items without re-keying them, and
// a position stored behind AppKit's back only orders an item until the next drop. A stored
// position that is no longer the item's key would bring the separator back elsewhere at the next
// start and move the icon beside it to its other side, so the follower measures our items once
// the bar has settled and writes what differs.
//
// So the follower watches the menu bar through a system-wide event monitor: a Command-drag that
// starts on another application's item in a menu bar and ends there with Command held is a drop.
// Once the bar has settled it writes, for the main icon, the separator, the always-hidden
// separator and the spacers, their distance from the right end of the menu bar they stand in —
// what AppKit writes for the dragged application's items, and what the bar keys every other icon
// by, those a hiding separator pushed past the screen's left end included — into both places the
// positions are kept. Nothing else moves a stored position here: a launch, a quit or a hide
// changes where items stand but not the positions the bar orders them by, so writing distances
// then would only scramble the order.
//
// A Command-drag that picked nothing up (it began on an item under the camera housing, or on one
// whose owner did not take the drag) leaves every item's position as it was: the follower then
// writes nothing, since a distance written without a drop is no position the bar orders by (an
// item recreated from it would come back in another slot once launches shifted the bar). Whether
// anything came up is told by the window server's status-item windows, taken when the drag began,
// while it is dragged (a lifted item's window follows the pointer: it stands under it, moved by a
// distance no other window moved) and once the bar settled (a drop changes their order). Windows
// that slid meanwhile (our separator lengthened or shortened, an icon launched beside them) lift
// nothing. An item let go in the very slot it left is a drop all the same: the bar takes every
// item's distance as its position then too, and our stored positions must follow.
//
// A move's own Command-drag may run while a person presses, drags and lets go in one of our
// windows (a tile of the Icon Panel): those plain events away from every menu bar belong to
// another hand and leave the drag under way as it was, so its drop is still followed.
//
// A drop of one of our own items reaches us as our own events (an in-application monitor sees
// them): AppKit writes the dropped item's position and those of our items whose slot changed,
// but an item of ours that kept its slot keeps a stored position that only ordered it (a seed,
// an older distance) while the bar now orders every item by its distance; the follower writes it.
//
// A launch or a quit does move the main icon away from the distance stored for it (the bar packs
// items from its right end; its stored position only orders it): the follower records where the
// bar put it then, with the position it was stored at, so the health's drift test weighs the
// main icon against where the bar really put it and does not take icons launched right of it for
// drift (the next start would throw the layout away). A drop records it too.
//
// Owned by the status-item set-up, started once with the items. Main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/appkit/Event.h"
#include "platform/events/GlobalMonitor.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin {

class MenuBarManager;

class StatusItemPositionFollower {
  public:
    /// Whether a Command-press in a menu bar is under way.
    bool commandDragUnderWay() const { return commandDown_; }
    /// How long a drop's frames may slide before the follower gives up waiting, in seconds.
    static constexpr double kSettleLimit = 1.5;
    static constexpr double kSettlePause = 0.05;

    explicit StatusItemPositionFollower(MenuBarManager& manager) : manager(manager) {}
    ~StatusItemPositionFollower();
    StatusItemPositionFollower(const StatusItemPositionFollower&) = delete;
    StatusItemPositionFollower& operator=(const StatusItemPositionFollower&) = delete;

    /// Installs the system-wide monitor (once); false when the system refused it.
    bool start();
    void stop();
    bool isRunning() const { return monitor_.has_value(); }

    /// Every status item's window in the window server's list and its bounds, by window number;
    /// none when the list cannot be read.
    using BarWindows = std::map<std::int64_t, platform::PropertyList>;
    static std::optional<BarWindows> barWindows();

    /// Once the own items' frames stop moving, writes their distances from the right end as
    /// their stored positions (only those that differ), unless nothing was `pickedUp` and the
    /// bar's windows stand in the order they stood in at `atDragStart` (nothing was dropped). A
    /// later call supersedes an earlier one.
    void followSlotsOnceSettled(std::optional<BarWindows> atDragStart = std::nullopt,
                                bool pickedUp = false);

    /// The last Command-drag lifted nothing and left the bar as it stood (the system ignored
    /// it): it dropped nothing, and the bar's keys are those of the drop before it.
    void takeBackLastDrop();

    /// Writes the own items' distances from the right end of their screen now (those that
    /// differ from what is stored, and, with `inBarThen`, only those whose windows it lists:
    /// the items a drop re-keyed), less the room of the other applications' icons that came into
    /// the bar right of each since the last drop the follower saw, plus that of those that left
    /// it from there (the drop's keys are what the bar orders by); the number written.
    int writeCurrentPositions(const std::optional<BarWindows>& inBarThen = std::nullopt);

    /// Records where the bar puts the main icon now
    /// (`StatusBarController::recordMainIconPlacement`); false when its slot cannot be read.
    bool recordMainPlacement();

    /// Once the main icon stops moving after a launch or a quit, records where the bar put it,
    /// unless a Command-drag or a move is under way then. A later call supersedes an earlier one.
    void recordPlacementOnceSettled();
    std::uint64_t placementGeneration() const { return placementGeneration_; }

    /// How many Command presses in a menu bar the follower saw, on any item (ours included), that
    /// another hand than this program's made: a person's, or another program's. Our own drags'
    /// presses are told apart by the event's source process, not by counting them: a press of
    /// ours can land off every menu bar (the screens changed under a drag), and a count of all
    /// presses would then let a person's press pass for it. None while the follower does not run
    /// (nobody watches the presses).
    std::optional<std::uint64_t> othersCommandPressesSeen() const {
        return isRunning() ? std::optional(othersCommandPresses_) : std::nullopt;
    }
    /// The same count as it stood at this program's latest Command press (in a menu bar or not).
    std::uint64_t othersCommandPressesAtOurLastPress() const {
        return othersCommandPressesAtOurLastPress_;
    }

    /// Advanced by every follow request: an older wait stands down.
    std::uint64_t generation() const { return generation_; }

    MenuBarManager& manager;

    /// One event the system-wide monitor saw.
    void handle(const platform::appkit::Event& event);

  private:
    std::optional<platform::events::GlobalMonitorToken> monitor_;
    std::optional<platform::appkit::Event::MonitorToken> localMonitor_;
    std::vector<platform::ObserverToken> launchObservers_;
    std::uint64_t placementGeneration_ = 0;
    bool commandDown_ = false;
    bool dragged_ = false;
    bool pickedUp_ = false;
    std::optional<BarWindows> atDragStart_;
    /// What a drop left: the bar's windows then, which of them were ours (by the name each item
    /// is stored under), and the lengths our fixed-length items had been given, by window (the
    /// keys a drop gives are the bar's layout with those lengths, whatever a window still sliding
    /// to its new length showed).
    struct Drop {
        std::optional<BarWindows> bar;
        std::map<std::int64_t, std::string> ours;
        std::map<std::int64_t, double> ourLengths;
    };
    /// The last drop seen, and the one before it.
    Drop lastDrop_;
    Drop dropBefore_;
    std::uint64_t generation_ = 0;
    std::uint64_t othersCommandPresses_ = 0;
    std::uint64_t othersCommandPressesAtOurLastPress_ = 0;
};

}  // namespace tovelin
