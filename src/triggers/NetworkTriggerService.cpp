/*
 * Turns Wi-Fi events into a check of the current network, and a match into the trigger's action.
 * Each delegate callback goes through onMain(), which posts a plain function to the main loop;
 * SSID and link events both end there in checkCurrentNetwork(), which reads the settings afresh
 * and asks the client for the network name, since the event brings only an interface name. The
 * isMonitoring flag guards start and stop alike, so whatever wants to register again must clear it
 * first.
 */
#include "triggers/NetworkTriggerService.h"

#include <algorithm>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {

namespace {

const platform::Logger kNetworkTriggerServiceLog{"com.tovelin.app", "NetworkTrigger"};

using platform::system::WiFiEventType;

}  // namespace

void NetworkTriggerService::startMonitoring() {
    if (isMonitoring)
        return;
    // Set ahead of the registrations, so that an event arriving right after them finds its
    // delegate. weak_from_this() gives a usable pointer only while a shared_ptr owns the service.
    wifiClient.setDelegate(weak_from_this());
    // A registration that succeeded before a failure is not undone.
    auto ssid = wifiClient.startMonitoringEvent(WiFiEventType::ssidDidChange);
    if (!ssid) {
        kNetworkTriggerServiceLog.error("Failed to start WiFi monitoring: %s",
                                        ssid.error().description());
        return;
    }
    auto link = wifiClient.startMonitoringEvent(WiFiEventType::linkDidChange);
    if (!link) {
        kNetworkTriggerServiceLog.error("Failed to start WiFi monitoring: %s",
                                        link.error().description());
        return;
    }
    // Reached only when both registrations succeeded; after either failure the flag stays false,
    // so a later call tries both again.
    isMonitoring = true;
    kNetworkTriggerServiceLog.info("Started WiFi monitoring");
}

void NetworkTriggerService::stopMonitoring() {
    if (!isMonitoring)
        return;
    // A failure is logged but does not keep the flag set, so the next start registers both events
    // anew.
    if (auto stopped = wifiClient.stopMonitoringAllEvents(); !stopped)
        kNetworkTriggerServiceLog.error("Failed to stop WiFi monitoring: %s",
                                        stopped.error().description());
    isMonitoring = false;
    kNetworkTriggerServiceLog.info("Stopped WiFi monitoring");
}

void NetworkTriggerService::checkCurrentNetwork() {
    auto manager = menuBarManager.lock();
    if (!manager)
        return;
    // A copy, so the list, the action and the profile id used below come from one state of the
    // settings, even if the action changes them.
    const TovelinSettings settings = manager->settings.get();
    if (!settings.showOnNetworkChange)
        return;
    auto interface = wifiClient.interface();
    // No interface and an interface without a network both give an empty name and end the check
    // here.
    auto name = interface ? interface->ssid() : std::nullopt;
    if (!name) {
        kNetworkTriggerServiceLog.debug("No WiFi network connected");
        return;
    }
    if (std::find(settings.triggerNetworks.begin(), settings.triggerNetworks.end(), *name) ==
        settings.triggerNetworks.end()) {
        kNetworkTriggerServiceLog.debug("Network '%{private}s' not in trigger list", *name);
        return;
    }
    kNetworkTriggerServiceLog.info("Connected to trigger network: %{private}s", *name);
    manager->profileWorkflow().performTriggerAction(settings.networkTriggerAction,
                                                    settings.networkTriggerProfileId, "network");
}

// The function pointer admits only lambdas without captures, so the service reaches the work as an
// argument, after the weak pointer was locked on the main loop. The interface name is taken by
// value because the task runs after the callback has returned. Without a current main loop the
// event is dropped.
void NetworkTriggerService::onMain(void (*work)(NetworkTriggerService&, const std::string&),
                                   std::string interface) {
    std::weak_ptr<NetworkTriggerService> weak = weak_from_this();
    platform::MainLoop* loop = platform::MainLoop::current();
    if (!loop)
        return;
    loop->post([weak, work, interface = std::move(interface)] {
        if (auto service = weak.lock())
            work(*service, interface);
    });
}

void NetworkTriggerService::ssidDidChangeForWiFiInterface(const std::string& interfaceName) {
    onMain(
        [](NetworkTriggerService& service, const std::string& name) {
            kNetworkTriggerServiceLog.info("SSID changed on interface: %s", name);
            service.checkCurrentNetwork();
        },
        interfaceName);
}

void NetworkTriggerService::linkDidChangeForWiFiInterface(const std::string& interfaceName) {
    onMain(
        [](NetworkTriggerService& service, const std::string& name) {
            kNetworkTriggerServiceLog.debug("Link state changed on interface: %s", name);
            service.checkCurrentNetwork();
        },
        interfaceName);
}

void NetworkTriggerService::clientConnectionInterrupted() {
    onMain(
        [](NetworkTriggerService&, const std::string&) {
            kNetworkTriggerServiceLog.error("WiFi subsystem connection interrupted");
        },
        {});
}

void NetworkTriggerService::clientConnectionInvalidated() {
    onMain(
        [](NetworkTriggerService& service, const std::string&) {
            kNetworkTriggerServiceLog.error(
                "WiFi subsystem connection invalidated - restarting monitoring");
            // With the flag still set, startMonitoring() would return at once and register
            // nothing.
            service.isMonitoring = false;
            service.startMonitoring();
        },
        {});
}

}  // namespace tovelin
