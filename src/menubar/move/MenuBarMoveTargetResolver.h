#pragma once
// Where a move's drag aims: the always-hidden boundary for a move into Always Hidden, the
// separator's right edge and the main icon's left edge for a move out of it, waiting for live
// geometry first, and the re-check of a Visible move against fresh geometry.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. Main thread. Its operations join it with the move engine.
namespace tovelin {

class MenuBarManager;

class MenuBarMoveTargetResolver {
  public:
    explicit MenuBarMoveTargetResolver(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarMoveTargetResolver() = default;

    MenuBarManager& manager;
};

}  // namespace tovelin
