#pragma once
// Runs one icon move at a time as the manager's `activeMoveTask`: prepares the move (pin
// enforcement, the separator-repair follow-up and auto-rehide cancelled, cache warm-up
// suspended), runs its body, applies or reverts the pin change it carries, and tells the browse
// window that the move finished.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. Main thread. Its operations join it with the move engine.
namespace tovelin {

class MenuBarManager;

class MenuBarMoveTaskCoordinator {
  public:
    explicit MenuBarMoveTaskCoordinator(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarMoveTaskCoordinator() = default;

    MenuBarManager& manager;
};

}  // namespace tovelin
