#pragma once
// Moves of an icon into Always Hidden, out of it to Visible and from it to Hidden, each by a
// verified Command-drag with all sections shown first.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. Main thread.
#include <cstdint>
#include <optional>
#include <string>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"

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

    explicit MenuBarAlwaysHiddenIconMoveWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarAlwaysHiddenIconMoveWorkflow() = default;

    /// Into Always Hidden (`toAlwaysHidden`) or out of it to Visible; true when the move task
    /// started. `alwaysHiddenSeparatorAwaited`: the caller already waited for the separator.
    bool moveIconAlwaysHidden(Request request, bool toAlwaysHidden,
                              bool alwaysHiddenSeparatorAwaited);
    /// From Always Hidden to Hidden; true when the move task started.
    bool moveIconFromAlwaysHiddenToHidden(Request request);

    MenuBarManager& manager;
};

}  // namespace tovelin
