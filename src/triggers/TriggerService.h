#pragma once
// The application-launch and low-battery reveal triggers. Neither shows anything itself: when one
// fires it asks the manager's profile workflow to carry out its action (reasons "app-launch:" plus
// the bundle identifier, and "battery").
//
// - Application launch: the manager's initializer starts the observation of the workspace's
//   launch notifications right after creating the service, and it lasts for the process; whether
//   the trigger is on is decided per notification. Every launch of a listed application fires
//   (exact, case-sensitive identifiers); repeated applications of one profile are filtered by the
//   profile workflow.
// - Low battery: while started, a check every 60 s (the first 60 s after the start) reads the
//   first power source's level. The trigger is edge-triggered: it fires when a check first sees
//   the level at or below the threshold, and again only after a check saw it above. That edge
//   state survives stopping and starting the monitor. Nothing polls while it is stopped.
//
// The manager creates the one instance and the deferred set-up hands it the manager; every check
// and every launch is a no-op without that link. The start and stop are virtual so that tests can
// stand in for the service. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/MainLoop.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin {

class MenuBarManager;

class TriggerService : public std::enable_shared_from_this<TriggerService> {
  public:
    TriggerService() = default;
    virtual ~TriggerService();
    TriggerService(const TriggerService&) = delete;
    TriggerService& operator=(const TriggerService&) = delete;

    /// Observes the workspace's launch notifications (on the main queue) for the rest of the
    /// process; a second call does nothing.
    void startObservingAppLaunches();
    /// One launch notification.
    void handleAppLaunch(const platform::Notification& notification);

    /// Schedules the 60 s check unless it runs already.
    virtual void startBatteryMonitor();
    /// Drops the check; the edge state stays.
    virtual void stopBatteryMonitor();
    bool isBatteryMonitorRunning() const { return batteryCheckTimer.isValid(); }
    /// One check (fires on the edge into the threshold).
    void checkBattery();
    /// The first power source's level in whole percent (current × 100 / maximum, truncated), or
    /// −1 when there is no readable source.
    static long batteryPercentage();

    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;
    bool isObservingAppLaunches = false;
    /// The last completed check saw the level at or below the threshold.
    bool wasBelowThreshold = false;

  private:
    std::vector<platform::ObserverToken> cancellables;
    platform::Timer batteryCheckTimer;
};

}  // namespace tovelin
