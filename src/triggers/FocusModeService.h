#pragma once
// The Focus-mode reveal trigger: starting reads the current Focus first, then watches its changes;
// a change to a configured Focus asks the manager's profile workflow to carry out the trigger's
// action (reasons "focus:" plus the Focus name, or "focus-off").
// Created by the manager and handed it by the deferred set-up. The operations the manager calls
// are virtual so that tests can stand in for the service; this holds the monitor's state, and the
// watching joins it with the reveal triggers. Main thread.
#include <memory>

namespace tovelin {

class MenuBarManager;

class FocusModeService {
  public:
    virtual ~FocusModeService() = default;

    virtual void startMonitoring() { isMonitoring = true; }
    virtual void stopMonitoring() { isMonitoring = false; }

    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;
    bool isMonitoring = false;
};

}  // namespace tovelin
