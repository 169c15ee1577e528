#pragma once
// The values of synthesized input events, as Quartz event services number them: event types,
// buttons, taps, flags, sources and the event itself, with its location in event coordinates
// (origin at the top-left corner of the primary screen, y down). A plain header: the events
// facade (Event.h) makes and posts these, and the simulated desktop receives them; it includes
// neither. Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/events/EventTypeTable.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform::events {

/// Quartz event type numbers (the table's shared rows).
enum class EventType : std::uint32_t {
    null = 0,
#define TOVELIN_EVENT_TYPE_ENUMERATOR(name, number, button) name = number,
    TOVELIN_SHARED_EVENT_TYPES(TOVELIN_EVENT_TYPE_ENUMERATOR)
#undef TOVELIN_EVENT_TYPE_ENUMERATOR
};

enum class MouseButton : std::uint32_t { left = 0, right = 1, center = 2 };

/// Where an event enters the system: 0 the HID tap (as from the hardware), 1 the session tap.
enum class EventTapLocation : int { hid = 0, session = 1, annotatedSession = 2 };
/// "hid", "session", "annotatedSession".
std::string_view name(EventTapLocation tap);

/// Event flags with the platform's bit values.
using EventFlags = std::uint64_t;
namespace flag {
inline constexpr EventFlags alphaShift = 0x10000;
inline constexpr EventFlags shift = 0x20000;
inline constexpr EventFlags control = 0x40000;
inline constexpr EventFlags alternate = 0x80000;
inline constexpr EventFlags command = 0x100000;
inline constexpr EventFlags numericPad = 0x200000;
inline constexpr EventFlags secondaryFn = 0x800000;
}  // namespace flag

enum class EventSourceState : int {
    privateState = -1,
    combinedSessionState = 0,
    hidSystemState = 1,
};

struct EventSource {
    EventSourceState state = EventSourceState::combinedSessionState;
};

struct Event {
    EventType type = EventType::null;
    Point location;  // event coordinates
    MouseButton button = MouseButton::left;
    EventFlags flags = 0;
    /// Scroll deltas in lines; positive y scrolls up.
    double scrollDeltaY = 0;
    double scrollDeltaX = 0;
    int keyCode = -1;
    /// Key events: the text the key types (the event's Unicode string), empty when unset.
    std::string characters;
    /// Key events: a repeat of a key held down.
    bool autorepeat = false;
    /// Mouse presses: the click state (2 for the second click of a double click).
    int clickState = 1;
    /// The source it was made with; none for an event made without one.
    std::optional<EventSourceState> source;
    /// The process that posted it (the event's source-process field), set by the window server
    /// as the event is posted; 0 for the devices' own input.
    int sourcePid = 0;
    Instant timestamp;

    bool isMouse() const;
    bool isKey() const;
};

}  // namespace tovelin::platform::events
