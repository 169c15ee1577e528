#pragma once
// Runs one icon move at a time as the manager's `activeMoveTask`: prepares the move (pin
// enforcement, the separator-repair follow-up and auto-rehide cancelled, the browse window marked
// busy, cache warm-up suspended), runs its body, applies or reverts the pin change it carries,
// arms the auto-rehide again when it was armed and the icons are still revealed, and tells the
// browse window that the move finished.
//
// A move counts as running from the moment its task is stored until its own finish, cancelled or
// not: the move gate asks `isMoveRunning`, so a cancelled move still holds the door until its
// body has stopped dragging and undone its shield. Each move has an id; the finish clears the
// manager's `activeMoveTask` and the browse window's busy mark only while they are still its own.
//
// A caller that makes several moves one after another under a reveal of its own and puts the
// sections back after the last (the hide-all-other enforcement) holds a `MoveSeries` for its
// length: a hide or an auto-rehide asked meanwhile waits for the whole series (`areMovesUnderWay`),
// not only for the move under way, so that the series' put-back never undoes it.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. Main thread. The task holds the manager weakly while it waits to run.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "menubar/move/MenuBarMoveVerifier.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarMoveTaskCoordinator {
  public:
    /// The in-process notification after icons were moved.
    static constexpr const char* kIconsDidChangeNotification = "com.tovelin.menuBarIconsDidChange";
    /// Posted when a move started from the browse window finished.
    static constexpr const char* kIconMoveDidFinishNotification =
        "SearchWindowController.iconMoveDidFinish";

    /// A pin or unpin the move settles when it ends.
    struct QueuedAlwaysHiddenMutation {
        enum class Kind { pin, unpin };
        Kind kind = Kind::pin;
        std::string bundleID;
        std::optional<std::string> menuExtraId;
        std::optional<std::int64_t> statusItemIndex;

        static QueuedAlwaysHiddenMutation pin(std::string bundleID,
                                              std::optional<std::string> menuExtraId,
                                              std::optional<std::int64_t> statusItemIndex) {
            return {Kind::pin, std::move(bundleID), std::move(menuExtraId), statusItemIndex};
        }
        static QueuedAlwaysHiddenMutation unpin(std::string bundleID,
                                                std::optional<std::string> menuExtraId,
                                                std::optional<std::int64_t> statusItemIndex) {
            return {Kind::unpin, std::move(bundleID), std::move(menuExtraId), statusItemIndex};
        }
        bool operator==(const QueuedAlwaysHiddenMutation&) const = default;
    };

    /// The move's own work: whether the icon moved. A plain function that returns the coroutine
    /// (captures go in as its arguments).
    using MoveBody = std::function<platform::Async<bool>(MenuBarManager&)>;

    explicit MenuBarMoveTaskCoordinator(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarMoveTaskCoordinator() = default;

    /// Starts the move task and stores it as the manager's `activeMoveTask`; true. Callers ask
    /// the move gate first, and name the owner of the icon the move is for.
    bool startMoveTask(std::string operation, std::optional<QueuedAlwaysHiddenMutation> mutation,
                       MoveBody body, std::string iconOwner = {});
    /// The owner of the icon the latest move task started for (empty when it named none): who
    /// watches for the move a request of theirs started tells it from one the program started
    /// meanwhile for another icon.
    const std::string& latestMoveOwner() const { return latestMoveOwner_; }
    /// The move under way failed with its icon (by its identity) read in `zone`, all sections
    /// shown: its finish settles the pin by it.
    void noteWhereTheIconStands(std::string identity, MenuBarMoveVerifier::Zone zone) {
        standing_ = {std::move(identity), zone};
    }
    /// A move task is stored and has not finished (whether or not it was cancelled).
    bool isMoveRunning() const { return activeMoveID_.has_value(); }
    /// How many move tasks have started so far: a caller that planned from what it read can tell
    /// whether a move (the person's among them) began since.
    std::uint64_t movesStarted() const { return nextMoveID_ - 1; }

    /// Held while a series of moves runs; released when it is destroyed (also with a task frame
    /// destroyed unresumed), whether or not the coordinator is still there.
    class MoveSeries {
      public:
        explicit MoveSeries(std::shared_ptr<int> held) : held_(std::move(held)) { ++*held_; }
        MoveSeries(MoveSeries&& other) noexcept = default;
        MoveSeries(const MoveSeries&) = delete;
        MoveSeries& operator=(const MoveSeries&) = delete;
        MoveSeries& operator=(MoveSeries&&) = delete;
        ~MoveSeries() {
            if (held_)
                --*held_;
        }

      private:
        std::shared_ptr<int> held_;
    };
    [[nodiscard]] MoveSeries beginMoveSeries() { return MoveSeries(seriesHeld_); }
    bool isMoveSeriesRunning() const { return *seriesHeld_ > 0; }
    /// A move runs, or a series of moves is under way (between two of its moves too).
    bool areMovesUnderWay() const { return isMoveRunning() || isMoveSeriesRunning(); }

    /// True when an auto-rehide was armed: the move cancels it, and its finish arms it again.
    bool prepareForMove();
    /// `moveID` names the move that finishes; only its own task and busy mark are cleared. With
    /// `rehideWasArmed` the auto-rehide is armed again while the icons are still revealed.
    /// `pinnedBefore`: the icon of a move out of Always Hidden was pinned when the move began.
    void finishMove(bool success, const std::optional<QueuedAlwaysHiddenMutation>& mutation,
                    std::uint64_t moveID, bool rehideWasArmed, bool pinnedBefore);

    /// Removes the identity's pins; failing that, the owner's bundle-only pin (never for Control
    /// Center, whose items share one bundle). True when a pin was removed.
    bool unpinAfterMove(const std::string& bundleID, const std::optional<std::string>& menuExtraId,
                        std::optional<std::int64_t> statusItemIndex);

    /// Drops the item-position cache, rescans the known owners and tells the browse views.
    platform::Async<void> refreshMenuBarCachesAfterMove();

    MenuBarManager& manager;

  private:
    /// After a failed move out of Always Hidden: whether its icon stands there still (where that
    /// cannot be read, whether it was pinned when the move began).
    bool stillInAlwaysHidden(const QueuedAlwaysHiddenMutation& mutation, bool pinnedBefore);
    void rearmRehide();
    static platform::Async<bool> runMoveTask(std::weak_ptr<MenuBarManager> weak,
                                             std::string operation,
                                             std::optional<QueuedAlwaysHiddenMutation> mutation,
                                             MoveBody body, std::uint64_t moveID);

    std::optional<std::uint64_t> activeMoveID_;
    std::uint64_t nextMoveID_ = 1;
    std::string latestMoveOwner_;
    std::optional<std::pair<std::string, MenuBarMoveVerifier::Zone>> standing_;
    std::shared_ptr<int> seriesHeld_ = std::make_shared<int>(0);
};

}  // namespace tovelin
