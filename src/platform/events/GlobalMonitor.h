#pragma once
// System-wide event monitors: a handler that sees copies of the input that goes to other
// applications — a person's and synthesized alike — but never the events that go to this
// application (its status items and windows), and key events only while this process is trusted
// for Accessibility. Handlers run on the main thread, in arrival order; a monitor cannot change
// or consume what it sees. Installing may fail (a fault), which answers none. Any thread.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/appkit/Event.h"

namespace tovelin::platform::events {

struct GlobalMonitorToken {
    std::uint64_t value = 0;
    bool operator==(const GlobalMonitorToken&) const = default;
};

std::optional<GlobalMonitorToken> addGlobalMonitorForEvents(
    appkit::EventMask mask, std::function<void(const appkit::Event&)> handler);
/// Stops the monitor; an event already on its way to it is not delivered.
void removeGlobalMonitor(GlobalMonitorToken token);

}  // namespace tovelin::platform::events
