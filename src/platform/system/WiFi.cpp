/*
 * Answers Wi-Fi questions and relays Wi-Fi events by asking the current WiFiWorld afresh on each
 * call. The only thing kept between calls is an interface's name, so two calls can meet different
 * worlds, or none. Events travel the other way, from the handler that setDelegate leaves with the
 * world to the delegate.
 */
#include "platform/system/WiFi.h"

#include "platform/desktop/WiFiWorld.h"

namespace tovelin::platform::system {

using desktop::WiFiEvent;
using desktop::WiFiWorld;

// An interface whose name differs from the world's reads as not joined. So does one in a world
// without an interface, since an empty optional never equals a string.
std::optional<std::string> WiFiInterface::ssid() const {
    auto world = WiFiWorld::current();
    if (!world || world->interfaceName() != name_)
        return std::nullopt;
    return world->ssid();
}

void WiFiClient::setDelegate(std::weak_ptr<WiFiEventDelegate> delegate) const {
    auto world = WiFiWorld::current();
    if (!world)
        return;
    world->setEventHandler([delegate](WiFiEvent event, const std::string& interfaceName) {
        // The lock keeps the delegate alive until its callback returns, even if its owner lets go
        // meanwhile.
        auto target = delegate.lock();
        if (!target)
            return;
        switch (event) {
            case WiFiEvent::ssidDidChange:
                target->ssidDidChangeForWiFiInterface(interfaceName);
                break;
            case WiFiEvent::linkDidChange:
                target->linkDidChangeForWiFiInterface(interfaceName);
                break;
            case WiFiEvent::connectionInterrupted:
                target->clientConnectionInterrupted();
                break;
            case WiFiEvent::connectionInvalidated:
                target->clientConnectionInvalidated();
                break;
        }
    });
}

Result<void> WiFiClient::startMonitoringEvent(WiFiEventType type) const {
    auto world = WiFiWorld::current();
    if (!world)
        return fail(WiFiWorld::refusalError());
    return world->startMonitoring(static_cast<int>(type));
}

Result<void> WiFiClient::stopMonitoringAllEvents() const {
    auto world = WiFiWorld::current();
    // With no world there is nothing to stop, so this succeeds where starting reports the refusal.
    if (!world)
        return {};
    return world->stopMonitoringAll();
}

std::optional<WiFiInterface> WiFiClient::interface() const {
    auto world = WiFiWorld::current();
    if (!world)
        return std::nullopt;
    auto name = world->interfaceName();
    if (!name)
        return std::nullopt;
    return WiFiInterface(*name);
}

}  // namespace tovelin::platform::system
