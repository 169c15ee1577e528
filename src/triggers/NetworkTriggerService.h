#pragma once
// The Wi-Fi network reveal trigger: while monitoring, a change to one of the configured networks
// asks the manager's profile workflow to carry out the trigger's action (reason "network").
// Starting or stopping twice is harmless.
// Created by the manager and handed it by the deferred set-up. The operations the manager calls
// are virtual so that tests can stand in for the service; this holds the monitor's state, and the
// watching joins it with the reveal triggers. Main thread.
#include <memory>

namespace tovelin {

class MenuBarManager;

class NetworkTriggerService {
  public:
    virtual ~NetworkTriggerService() = default;

    virtual void startMonitoring() { isMonitoring = true; }
    virtual void stopMonitoring() { isMonitoring = false; }

    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;
    bool isMonitoring = false;
};

}  // namespace tovelin
