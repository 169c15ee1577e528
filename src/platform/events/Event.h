#pragma once
// Synthesized input events, as Quartz event services make them: mouse, scroll and key events with
// flags, a location in event coordinates (origin at the top-left corner of the primary screen, y
// down) and a button number, created (creation may fail, as the platform's can) and posted at the
// HID or the session event tap. A posted event reaches the simulated desktop as a person's input
// would, at once and in the posting thread: mouse events move the pointer, a Command-drag of a
// status item moves it in the menu bar, a click on a status item reaches its owner, and global
// event monitors see it (platform/events/GlobalMonitor.h). Also the pointer position and the
// cursor's hide counter. Any thread; nothing here throws.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/geometry/Geometry.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform::events {

/// Quartz event type numbers.
enum class EventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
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
    /// The source it was made with; none for an event made without one.
    std::optional<EventSourceState> source;
    Instant timestamp;

    bool isMouse() const;
    bool isKey() const;
};

/// Whether this process can make events at all (always, unless a test made creation fail).
std::optional<EventSource> createEventSource(EventSourceState state);
/// A mouse event of a mouse type; none when creation fails (a fault) or the type is no mouse type.
std::optional<Event> createMouseEvent(const std::optional<EventSource>& source, EventType type,
                                      Point location, MouseButton button);
std::optional<Event> createScrollWheelEvent(const std::optional<EventSource>& source, double deltaY,
                                            double deltaX = 0);
std::optional<Event> createKeyboardEvent(const std::optional<EventSource>& source, int keyCode,
                                         bool keyDown);
/// Posts the event at a tap. It takes effect before this returns (a stalled post, a fault,
/// blocks the calling thread first, on the runtime clock).
void post(EventTapLocation tap, const Event& event);

/// The pointer position in event coordinates.
Point pointerLocation();
/// Moves the pointer without an event. Returns 0 (the platform's success).
int warpMouseCursorPosition(Point eventPoint);
/// The cursor's hide counter: each hide adds one, each show takes one away down to 0; the cursor
/// shows at 0. Return 0 (success).
int hideCursor(std::uint32_t display);
int showCursor(std::uint32_t display);
/// The main display's number (the primary screen's), 0 without screens.
std::uint32_t mainDisplayID();

}  // namespace tovelin::platform::events
