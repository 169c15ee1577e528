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
#include "platform/events/EventTypes.h"

namespace tovelin::platform::events {

struct GlobalMonitorToken {
    std::uint64_t value = 0;
    bool operator==(const GlobalMonitorToken&) const = default;
};

std::optional<GlobalMonitorToken> addGlobalMonitorForEvents(
    appkit::EventMask mask, std::function<void(const appkit::Event&)> handler);
/// Stops the monitor; an event already on its way to it is not delivered.
void removeGlobalMonitor(GlobalMonitorToken token);

/// The AppKit event a monitor (or the application's event handling) sees for a Quartz event:
/// the same type number and button, the modifier bits of the flags, one click for a press, the
/// key code, the scroll deltas and the timestamp, and as its location the global AppKit point
/// `appKitLocation` (an event outside any window carries screen coordinates).
appkit::Event appKitEvent(const Event& event, Point appKitLocation);

}  // namespace tovelin::platform::events
