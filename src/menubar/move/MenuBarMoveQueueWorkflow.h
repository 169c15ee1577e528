#pragma once
// The door of every icon move: the move gate (screens, the hiding service, the own status
// items, the bootstrap anchor, the always-hidden separator, another running move), the wait for
// the always-hidden separator, and the dispatch of a browse view's zone move to the standard or
// the Always Hidden move.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. Main thread. Its operations join it with the move engine.
namespace tovelin {

class MenuBarManager;

class MenuBarMoveQueueWorkflow {
  public:
    explicit MenuBarMoveQueueWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarMoveQueueWorkflow() = default;

    MenuBarManager& manager;
};

}  // namespace tovelin
