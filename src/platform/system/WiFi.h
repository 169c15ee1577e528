#pragma once
// The wireless framework's client (CWWiFiClient): one per process, shared. It names the default
// Wi-Fi interface and the network that interface is joined to, and tells its event delegate of
// changes: the network name (SSID) and the link, for the event types it was asked to monitor,
// and of the connection to the Wi-Fi subsystem being interrupted or invalidated. The delegate is
// called on a thread of the Wi-Fi subsystem, never the main one; it should hand the work on.
// Asking to monitor an event type, or to stop, can fail with the framework's error. Any thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace tovelin::platform::system {

/// The framework's event types, with its numbers.
enum class WiFiEventType : int {
    none = 0,
    powerDidChange = 1,
    ssidDidChange = 2,
    bssidDidChange = 3,
    countryCodeDidChange = 4,
    linkDidChange = 5,
    linkQualityDidChange = 6,
    modeDidChange = 7,
    scanCacheUpdated = 8,
};

/// What the client tells; each call comes on a Wi-Fi thread.
class WiFiEventDelegate {
  public:
    virtual ~WiFiEventDelegate() = default;
    virtual void ssidDidChangeForWiFiInterface(const std::string& interfaceName) {
        (void)interfaceName;
    }
    virtual void linkDidChangeForWiFiInterface(const std::string& interfaceName) {
        (void)interfaceName;
    }
    virtual void clientConnectionInterrupted() {}
    virtual void clientConnectionInvalidated() {}
};

/// A Wi-Fi interface as read now.
class WiFiInterface {
  public:
    explicit WiFiInterface(std::string name) : name_(std::move(name)) {}
    const std::string& interfaceName() const { return name_; }
    /// The joined network's name; none while not joined (or when the system withholds it).
    std::optional<std::string> ssid() const;

  private:
    std::string name_;
};

class WiFiClient {
  public:
    /// The process's client.
    static WiFiClient shared() { return {}; }

    /// The delegate, held weakly: a delegate that is gone hears nothing.
    void setDelegate(std::weak_ptr<WiFiEventDelegate> delegate) const;
    Result<void> startMonitoringEvent(WiFiEventType type) const;
    Result<void> stopMonitoringAllEvents() const;
    /// The default interface; none on a Mac without Wi-Fi.
    std::optional<WiFiInterface> interface() const;
};

}  // namespace tovelin::platform::system
