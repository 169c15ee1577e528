#pragma once
// Moves of another application's icon across the always-hidden separator: into Always Hidden, out
// of it to Visible, and from it to Hidden. Each runs as the one move task and carries the pin
// change the move settles (a pin for a move in, an unpin for a move out), shows every section
// first (after authentication when the icons are hidden and the settings guard them; a move the
// system makes on its own with nobody to answer only looks), proves that the live separator
// geometry can be trusted (repairing the always-hidden separator up to three times), drags at the
// HID tap, retries at the session tap, and lets a fresh zone classification have the last word.
//
// The shared steps (the outbound preparation, the geometry readiness and repair, the drag context
// and the restore of the hidden state) and the classified-zone confirmations are members here; the
// two task bodies are in the source.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it and nothing between moves. Main thread; the drag runs off the main loop, which the task
// awaits.
#include <cstdint>
#include <optional>
#include <string>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarAlwaysHiddenIconMoveWorkflow {
  public:
    /// One move into or out of Always Hidden; the first four fields name the icon.
    struct Request {
        std::string bundleID;
        std::optional<std::string> menuExtraId;
        std::optional<std::int64_t> statusItemIndex;
        std::optional<double> preferredCenterX;
        MenuBarPhysicalMoveOrigin physicalMoveOrigin =
            MenuBarPhysicalMoveOrigin::explicitUserAction;
        bool operator==(const Request&) const = default;
    };

    /// What every drag of one move shares.
    struct DragContext {
        /// The screen that shows our own status items (AppKit frame), when known.
        std::optional<platform::Rect> referenceScreenFrame;
        /// Where the pointer goes back after the drag (event coordinates).
        platform::Point originalMouseLocation;
    };

    /// The lane of a move from Always Hidden to Hidden: right of the always-hidden separator's
    /// right edge, left of the separator's origin.
    struct AlwaysHiddenToHiddenTargets {
        double ahRight = 0;
        double mainSepOrigin = 0;
    };

    explicit MenuBarAlwaysHiddenIconMoveWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarAlwaysHiddenIconMoveWorkflow() = default;

    /// Into Always Hidden (`toAlwaysHidden`) or out of it to Visible; true when the move task
    /// started. `alwaysHiddenSeparatorAwaited`: the caller already waited for the separator.
    bool moveIconAlwaysHidden(Request request, bool toAlwaysHidden,
                              bool alwaysHiddenSeparatorAwaited);
    /// From Always Hidden to Hidden; true when the move task started.
    bool moveIconFromAlwaysHiddenToHidden(Request request);

    // ---- Preparation and repair ------------------------------------------------------------
    /// Before a move out of Always Hidden: the icon's pins go at once, and hidden icons are
    /// brought back to the expanded state for the shield that follows.
    platform::Async<void> prepareOutboundMove(Request request, bool wasHidden);
    /// Back from show-all, and hidden again when the icons were (unless the external-monitor
    /// policy keeps them shown).
    platform::Async<void> restoreAfterMove(bool wasHidden);
    /// The icon on screen (and, for a move to Hidden, live targets; for a move in, a live inbound
    /// boundary), after up to three repairs of the always-hidden separator.
    platform::Async<bool> ensureLiveMoveGeometry(Request request, bool alwaysHiddenToHidden,
                                                 bool inbound);
    bool isSourceOnScreen(const Request& request);
    std::optional<AlwaysHiddenToHiddenTargets> liveAlwaysHiddenToHiddenTargets();
    /// The inbound boundary exists and lies clear of the camera housing.
    bool isInboundBoundaryLive();
    /// Recreates the own status items when the separator has no live frame.
    platform::Async<void> ensureLiveMainSeparator();
    void recoverStatusItemsForMove();
    /// Removes and creates the always-hidden separator again at its seed for the status items'
    /// screen.
    void recreateAlwaysHiddenSeparator();
    DragContext makeDragContext(platform::Point pointer);

    // ---- Classified-zone confirmation ------------------------------------------------------
    /// Whether a fresh classification finds the icon in Always Hidden (a move in) or Visible.
    platform::Async<bool> verifyClassifiedZone(Request request, bool toAlwaysHidden,
                                               bool identityIsUnique);
    /// Whether it finds the icon in Hidden.
    platform::Async<bool> verifyHiddenClassifiedZone(Request request, bool identityIsUnique);

    MenuBarManager& manager;
};

}  // namespace tovelin
