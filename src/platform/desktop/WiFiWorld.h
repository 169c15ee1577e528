#pragma once
// The Mac's Wi-Fi as the wireless framework sees it: the default interface ("en0", or none on a
// Mac without Wi-Fi), the network it is joined to (its name, or none), and this process's client
// of the framework: which event types it monitors and where its events go. The system facade
// (system/WiFi.h) reads and registers through here; tests and the scenario (docs/scenario.md,
// "wifi") move the Mac between networks.
//
// Joining a network changes the name and brings the link up: an SSID event, then a link event.
// Leaving takes the link down, then the name goes: a link event, then an SSID event. A link that
// drops and comes back on the same network is a link event alone. Each event reaches the client
// only for a type it monitors, on a thread of the Wi-Fi subsystem (never the main one), one at a
// time in the order they happened. The connection to the subsystem can be interrupted (the client
// is told, its registrations stay) or invalidated (it is told, and its registrations are gone).
//
// Faults: monitoring of an event type, or stopping, is refused with an error. Registrations are
// counted. Any thread.
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform::desktop {

/// The framework's event type numbers.
namespace WiFiEventType {
inline constexpr int ssidDidChange = 2;
inline constexpr int linkDidChange = 5;
}  // namespace WiFiEventType

enum class WiFiEvent { ssidDidChange, linkDidChange, connectionInterrupted, connectionInvalidated };

class WiFiWorld : public std::enable_shared_from_this<WiFiWorld> {
  public:
    static std::shared_ptr<WiFiWorld> of(const std::shared_ptr<Desktop>& desktop);
    static std::shared_ptr<WiFiWorld> current();

    explicit WiFiWorld(const std::shared_ptr<Desktop>& desktop);
    WiFiWorld(const WiFiWorld&) = delete;
    WiFiWorld& operator=(const WiFiWorld&) = delete;

    /// The scenario's "wifi": {"interface": name or null, "ssid": name or null, "refuse": [event
    /// types], "changes": [{"after": seconds, "do": "join" (with "ssid"), "leave", "link",
    /// "interrupt" or "invalidate"}]}. Nothing changes when it is malformed.
    Result<void> loadFromJson(const nlohmann::json& wifi);
    /// The scenario's timed changes, as loaded.
    std::vector<std::pair<double, nlohmann::json>> scheduledChanges() const;
    /// One change of the timeline; false when it names nothing known.
    bool perform(const nlohmann::json& change);

    // ---- What the client reads and asks ---------------------------------------------------
    std::optional<std::string> interfaceName() const;
    /// The default interface's network; none without an interface or while not joined.
    std::optional<std::string> ssid() const;
    Result<void> startMonitoring(int eventType);
    Result<void> stopMonitoringAll();
    std::set<int> monitoredEvents() const;
    /// Where this process's events go (on a Wi-Fi thread); empty: nowhere.
    void setEventHandler(std::function<void(WiFiEvent, const std::string& interfaceName)> handler);

    // ---- The Mac's side ------------------------------------------------------------------
    void join(const std::string& ssid);
    void leave();
    void dropLink();
    void interruptConnection();
    void invalidateConnection();
    /// None: this Mac has no Wi-Fi interface (joined networks are forgotten).
    void setInterface(std::optional<std::string> name);

    // ---- Faults and counts -----------------------------------------------------------------
    /// Monitoring of this event type is refused with an error (none: allowed again).
    void refuseMonitoring(int eventType, bool refuse = true);
    void refuseStop(bool refuse = true);
    /// How often monitoring of this type was asked for, refused ones included.
    std::size_t registrationCount(int eventType) const;
    std::size_t stopCount() const;

    /// The error the framework answers a refused request with.
    static Error refusalError();

  private:
    /// Queues events for the client and makes sure the Wi-Fi thread delivers them in order.
    void deliverLocked(std::vector<WiFiEvent> events);
    void drain();

    mutable std::mutex mutex_;
    std::optional<std::string> interface_ = "en0";
    std::optional<std::string> ssid_;
    std::set<int> monitored_;
    std::set<int> refused_;
    bool refuseStop_ = false;
    std::map<int, std::size_t> registrations_;
    std::size_t stops_ = 0;
    std::shared_ptr<std::function<void(WiFiEvent, const std::string&)>> handler_;
    std::deque<std::pair<WiFiEvent, std::string>> pending_;
    bool draining_ = false;
    std::vector<std::pair<double, nlohmann::json>> changes_;
};

}  // namespace tovelin::platform::desktop
