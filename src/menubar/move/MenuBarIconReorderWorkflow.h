#pragma once
// Places one icon right before or after another one by a verified Command-drag.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. Main thread. Its operations join it with the move engine.
namespace tovelin {

class MenuBarManager;

class MenuBarIconReorderWorkflow {
  public:
    explicit MenuBarIconReorderWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarIconReorderWorkflow() = default;

    MenuBarManager& manager;
};

}  // namespace tovelin
