#pragma once
// Places one icon right before or after another one by a verified Command-drag.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. Main thread. Its operations join it with the move engine; until then a reorder is refused.
#include <cstdint>
#include <optional>
#include <string>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"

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
        bool placeAfterTarget = false;
        MenuBarPhysicalMoveOrigin physicalMoveOrigin =
            MenuBarPhysicalMoveOrigin::explicitUserAction;
        bool operator==(const Request&) const = default;
    };

    explicit MenuBarIconReorderWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarIconReorderWorkflow() = default;

    /// Starts the reorder move (it becomes the manager's `activeMoveTask`); false when the move
    /// gate refused it.
    virtual bool reorderIcon(const Request& request);

    MenuBarManager& manager;
};

}  // namespace tovelin
