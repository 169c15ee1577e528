#pragma once
// The application-launch and low-battery reveal triggers. The manager creates the one instance
// while it creates its services; creating it starts observing application launches at once, and
// the launch trigger acts only once the deferred set-up has handed it the manager. The battery
// check runs every 60 s while it is started. When a trigger fires it asks the manager's profile
// workflow to carry out its action (reasons "app-launch:" plus the bundle identifier, "battery").
//
// The operations the manager calls are virtual so that tests can stand in for the service. This
// holds the monitors' state; the triggers' evaluation joins it with the reveal triggers. Main
// thread.
#include <memory>

namespace tovelin {

class MenuBarManager;

class TriggerService {
  public:
    TriggerService() { isObservingAppLaunches = true; }
    virtual ~TriggerService() = default;

    virtual void startBatteryMonitor() { isBatteryMonitorRunning = true; }
    virtual void stopBatteryMonitor() { isBatteryMonitorRunning = false; }

    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;
    bool isObservingAppLaunches = false;
    bool isBatteryMonitorRunning = false;
};

}  // namespace tovelin
