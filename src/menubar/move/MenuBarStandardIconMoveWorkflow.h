#pragma once
// The standard move of an icon between Visible and Hidden by a verified Command-drag.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. Main thread. Its operations join it with the move engine.
namespace tovelin {

class MenuBarManager;

class MenuBarStandardIconMoveWorkflow {
  public:
    explicit MenuBarStandardIconMoveWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarStandardIconMoveWorkflow() = default;

    MenuBarManager& manager;
};

}  // namespace tovelin
