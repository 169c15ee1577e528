#pragma once
// Moves of an icon into Always Hidden, out of it to Visible and from it to Hidden, each by a
// verified Command-drag with all sections shown first.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. Main thread. Its operations join it with the move engine.
namespace tovelin {

class MenuBarManager;

class MenuBarAlwaysHiddenIconMoveWorkflow {
  public:
    explicit MenuBarAlwaysHiddenIconMoveWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarAlwaysHiddenIconMoveWorkflow() = default;

    MenuBarManager& manager;
};

}  // namespace tovelin
