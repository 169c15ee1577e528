#pragma once
// The standard move of another application's icon between Visible and Hidden by a synthesized
// Command-drag. `moveIcon` asks the move gate, records the state before the move and starts the
// move task; the task shows every section when the icons are hidden (the shield, after
// authentication where revealing needs it), proves the icon's identity, resolves the drop targets
// and climbs the ladder: a drag at the HID tap, for Visible a recheck against fresh geometry, a
// retry at the session tap after 0.2 s, a last drag with every section shown, and finally a fresh
// zone classification. Every path that raised the shield takes it down exactly once; the
// completion warms the separator geometry, refreshes the caches and tells the browse views.
//
// Each step is logged at debug level ("Standard move step: …"), so a move that ends where it
// should not names the rung it reached. A cancelled move drags no more: it goes straight to the
// teardown and the completion.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it and nothing between moves. Main thread; the drag itself runs off the main loop, which the
// task awaits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"

namespace tovelin {

class MenuBarManager;

class MenuBarStandardIconMoveWorkflow {
  public:
    /// One move between Visible and Hidden.
    struct Request {
        std::string bundleID;
        std::optional<std::string> menuExtraId;
        std::optional<std::int64_t> statusItemIndex;
        /// Where the caller last saw the icon's centre.
        std::optional<double> preferredCenterX;
        /// True: Visible to Hidden; false: Hidden to Visible.
        bool toHidden = false;
        /// A separator x to use instead of the live one.
        std::optional<double> separatorOverrideX;
        /// After a successful move to Hidden, remove a stale always-hidden pin of the icon.
        bool clearAlwaysHiddenPinAfterMove = false;
        MenuBarPhysicalMoveOrigin physicalMoveOrigin =
            MenuBarPhysicalMoveOrigin::explicitUserAction;
        bool operator==(const Request&) const = default;
    };

    /// The crowding notification of a move to Visible and its user-info keys.
    static constexpr const char* kVisibleLaneCrowdingNotification =
        "MenuBarManager.visibleLaneCrowdingNotification";

    explicit MenuBarStandardIconMoveWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarStandardIconMoveWorkflow() = default;

    /// True when the move task started (its value is the verified outcome), false when the move
    /// gate refused.
    bool moveIcon(Request request);

    /// No status-item recovery runs and none is dormant.
    bool canAttemptSeparatorRecovery();
    /// Recreates the own status items from their persisted layout and drops the caches.
    void recoverSeparatorForMove();
    /// Removes the icon's pins (its identity's, else its owner's bundle pin, never for Control
    /// Center); logs `logText` when one went.
    void clearStaleAlwaysHiddenPin(const Request& request, std::string_view logText);

    /// The drift rule of a move to Hidden: the resolved separator (its left edge, + 20 for its
    /// right edge) lies more than 140 points left of where it was before the move.
    static bool hiddenTargetDrifted(std::optional<double> baselineRightEdge, double separatorX);

    MenuBarManager& manager;
};

}  // namespace tovelin
