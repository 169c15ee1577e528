#pragma once
// Places one icon directly before (left of) or after (right of) another by one synthesized
// Command-drag from the centre of the source to just outside the target's edge. It runs as the
// one move task, shows the hidden icons for the drag when needed (after authentication when the
// settings ask for it) and hides them again afterwards. It does not read the icons back to verify
// the new order: its result says whether the drag was posted.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it and nothing between reorders. Main thread; the two drag attempts run off the main loop, which
// the task awaits.
#include <cstdint>
#include <optional>
#include <string>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "menubar/scan/RunningApp.h"
#include "platform/geometry/Geometry.h"

namespace tovelin {

class MenuBarManager;

class MenuBarIconReorderWorkflow {
  public:
    struct Request {
        std::string sourceBundleID;
        std::optional<std::string> sourceMenuExtraID;
        std::optional<std::int64_t> sourceStatusItemIndex;
        std::string targetBundleID;
        std::optional<std::string> targetMenuExtraID;
        std::optional<std::int64_t> targetStatusItemIndex;
        /// True: right of the target; false: left of it.
        bool placeAfterTarget = false;
        MenuBarPhysicalMoveOrigin physicalMoveOrigin =
            MenuBarPhysicalMoveOrigin::explicitUserAction;
        bool operator==(const Request&) const = default;

        /// The request that places `source` beside `target`, each named by its bundle, menu
        /// extra and status-item index: every caller fills it the same way.
        static Request between(const RunningApp& source, const RunningApp& target,
                               bool placeAfterTarget, MenuBarPhysicalMoveOrigin origin);
    };

    explicit MenuBarIconReorderWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarIconReorderWorkflow() = default;

    /// True when the move task started (its value: the drag was posted); false when the move
    /// gate refused.
    /// The browse views' tests stand in for it.
    virtual bool reorderIcon(const Request& request);

    /// Where the drag lets go: a quarter of the target's width (at least 8 points) beyond its
    /// right edge, or before its left edge.
    static double dropX(const platform::Rect& targetFrame, bool placeAfterTarget);

    MenuBarManager& manager;
};

}  // namespace tovelin
