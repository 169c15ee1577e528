#pragma once
// The Wi-Fi network reveal trigger: while monitoring, every SSID or link event of the wireless
// framework while the Mac is on a listed network (exact, case-sensitive names) asks the manager's
// profile workflow to carry out the trigger's action (reason "network"). There is no edge state
// and no check at start: the network the Mac is on when the trigger is switched on counts only at
// the next event. Repeated applications of one profile are filtered by the profile workflow.
//
// The service is the shared client's event delegate. The framework calls it on a thread of its
// own; each callback only takes the interface name and posts a main-thread task, so every read
// of the settings and the manager happens on the main thread. An interrupted connection is only
// logged; an invalidated one clears `isMonitoring` and registers again at once. A failed
// registration leaves the trigger off until the next start request.
//
// Created by the manager and handed it by the deferred set-up. Start and stop are virtual so that
// tests can stand in for the service. Main thread, except the delegate callbacks.
#include <memory>
#include <string>

#include "platform/system/WiFi.h"

namespace tovelin {

class MenuBarManager;

class NetworkTriggerService : public platform::system::WiFiEventDelegate,
                              public std::enable_shared_from_this<NetworkTriggerService> {
  public:
    NetworkTriggerService() = default;
    NetworkTriggerService(const NetworkTriggerService&) = delete;
    NetworkTriggerService& operator=(const NetworkTriggerService&) = delete;

    /// Registers for the SSID and link events; does nothing while monitoring.
    virtual void startMonitoring();
    /// Stops every event; does nothing while not monitoring.
    virtual void stopMonitoring();
    /// One check of the current network (main thread).
    void checkCurrentNetwork();

    // The framework's delegate callbacks (a Wi-Fi thread): each posts its work to the main loop.
    void ssidDidChangeForWiFiInterface(const std::string& interfaceName) override;
    void linkDidChangeForWiFiInterface(const std::string& interfaceName) override;
    void clientConnectionInterrupted() override;
    void clientConnectionInvalidated() override;

    /// The shared client of the process: events and the current interface.
    platform::system::WiFiClient wifiClient = platform::system::WiFiClient::shared();
    /// Both registrations succeeded and have not been stopped.
    bool isMonitoring = false;
    /// Set by the deferred set-up; never owning.
    std::weak_ptr<MenuBarManager> menuBarManager;

  private:
    /// Runs `work` on the main loop while the service lives.
    void onMain(void (*work)(NetworkTriggerService&, const std::string&), std::string interface);
};

}  // namespace tovelin
